// What a musician hears differently from the tracker a module was written
// in: the player's design, kept as it is, told with the module's numbers.
#pragma once

#include <string>
#include <vector>

#include "tools/render/playback_survey.h"
#include "tools/xm/xm_module.h"

// "m:ss.s" for a number of 44100 Hz frames.
std::string play_time(uint64_t frames);

// One line per difference that applies to this module, from the module as
// converted and a survey of its image's first pass.
std::vector<std::string> tracker_differences(const XmModule& module, const PlaybackSurvey& survey);
