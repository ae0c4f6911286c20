// What the mixer tests share: samples that own their data, and a voice
// written out field by field to compare it with the plain definition's.
#pragma once

#include <bit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/voice.h"
#include "song/song.h"

inline std::string describe(const Voice& v)
{
    std::ostringstream text;
    text << "index " << v.index << " volume " << v.volume << " frequency " << v.frequency << " panning " << v.panning
         << " mix " << v.mix_volume << '/' << v.mix_panning << " start " << v.start_offset << " sample "
         << v.sample << " gains " << v.gain_left << '/' << v.gain_right << " position " << v.position << '+'
         << v.position_frac << " step " << v.step << '+' << v.step_frac << " direction " << v.direction
         << " targets " << v.ramp_target_left << '/' << v.ramp_target_right << " current " << v.current_gain_left
         << '/' << v.current_gain_right << " ramp steps " << std::bit_cast<uint32_t>(v.ramp_step_left) << '/'
         << std::bit_cast<uint32_t>(v.ramp_step_right) << " remaining " << v.ramp_remaining;
    return text.str();
}

// A sample with its own data: data[0..length] readable, as the loader leaves it.
struct OwnedSample {
    std::vector<int16_t> data;
    Sample sample{};
};

inline std::unique_ptr<OwnedSample> looped(std::vector<int16_t> data, uint32_t loop_start, uint32_t loop_length,
                                           uint8_t mode)
{
    auto owned = std::make_unique<OwnedSample>();
    owned->data = std::move(data);
    owned->sample.data = owned->data.data();
    owned->sample.length = static_cast<uint32_t>(owned->data.size() - 1);
    owned->sample.loop_start = loop_start;
    owned->sample.loop_length = loop_length;
    owned->sample.loop_mode = mode;
    return owned;
}
