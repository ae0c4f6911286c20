// A song image as a FastTracker 2 module: the patterns, instruments and
// samples as a tracker must read them to play what the player plays, so that
// songtool convert gives the image back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xm/xm_module.h"

// A sample that has data, as the player decodes it.
struct ExportedSample {
    unsigned instrument = 0;  // 1-based
    unsigned sample = 0;      // 0-based
    uint8_t codec = 0;        // the image's source format row
    uint8_t gain = 0;
    uint8_t crossfade = 0;
    uint32_t frames = 0;     // in the module
    uint32_t left_out = 0;   // decoded samples after the loop end, which nothing plays

    // Whether converting the module back with the default codec stores the
    // block the image holds: A-law samples decode and re-encode to the same
    // codes, unless gain or crossfade changed the decoded values or samples
    // after the loop were left out.
    bool comes_back_exactly() const;
};

struct ImageExport {
    XmModule module;
    std::vector<ExportedSample> samples;
    std::vector<std::string> notes;  // where the module cannot say exactly what the image does
};

// The module of an image that check_song_image accepts, named name. Throws
// std::bad_alloc when the system refuses the memory for the song.
ImageExport export_image(const uint8_t* image, const std::string& name);
