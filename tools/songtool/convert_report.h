// What songtool convert tells of a converted module, as text: the warnings
// and the report, which the web page shows as the terminal would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/convert/tracker_effects.h"
#include "tools/convert/tracker_level.h"
#include "tools/convert/xm_convert.h"
#include "tools/render/playback_survey.h"
#include "tools/xm/xm_module.h"

// One pass is measured up to this length.
inline constexpr uint64_t survey_limit_frames = 600 * 44100;

struct ConvertFacts {
    std::string input;   // how the module is named
    std::string output;  // how the image is named
    const XmModule* module = nullptr;
    const Conversion* conversion = nullptr;
    const PlaybackSurvey* survey = nullptr;
    const std::vector<uint8_t>* image = nullptr;
    std::size_t module_bytes = 0;
    const TrackerLevelEdit* level_edit = nullptr;      // null without --tracker-level
    const TrackerEffectsEdit* effects_edit = nullptr;  // null without --tracker-effects
};

// The warning lines ("IN.xm: warning: ..."), each ending in a newline.
std::string convert_warnings(const ConvertFacts& facts);
// The report: module, table of samples, notes, one pass's length, where the
// player sounds different from trackers, and the image's size.
std::string convert_report(const ConvertFacts& facts);

// The codecs of an image's samples with their counts: "alaw 3, gsm 1".
std::string codec_summary(const ImageSong& song);
