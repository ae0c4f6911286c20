// The banner a player built around a converted module prints, made from the
// module itself when its maker gives no banner of their own: the same shape
// as the built-in one (name, running time, size), with the codecs added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/convert/xm_convert.h"
#include "tools/render/playback_survey.h"
#include "tools/xm/xm_module.h"

struct BannerFacts {
    std::string title;    // the module's song name; the file's name stands in when it is blank
    std::string tracker;  // what wrote the module, as the module says
    std::string source;   // the module's file name
    uint64_t pass_frames = 0;  // one pass at 44100 Hz
    bool came_round = true;    // false: the pass is longer than pass_frames
    std::size_t size_bytes = 0;  // the size line's: the program's, or the image's until the program is built
    std::map<std::string, unsigned> codecs;  // codec name -> samples stored with it
};

std::string song_banner(const BannerFacts& facts);

// The facts of a module converted from the file `input`, with its image's
// size.
BannerFacts module_banner_facts(const std::string& input, const XmModule& module, const Conversion& conversion,
                                const PlaybackSurvey& survey, std::size_t image_bytes);
// The facts of a song image read from the file `input`: no title or tracker
// (the file's name stands in), the codecs of its samples.
BannerFacts image_banner_facts(const std::string& input, const std::vector<uint8_t>& image,
                               const PlaybackSurvey& survey);
