// Mixer voices: one sample playing at one pitch with one pair of gains.
#pragma once

#include <cstdint>

struct Sample;

struct Voice {
    int32_t index;  // own place in the voice table
    int32_t volume;     // status copies of what the gains were derived from
    int32_t frequency;
    int32_t panning;
    int32_t mix_volume;
    int32_t mix_panning;
    int32_t start_offset;  // where the next trigger starts the sample
    const Sample* sample;  // null: idle, not mixed
    int32_t gain_left;     // target gains, 255 = unit gain; below 0 under an envelope level below 0
    int32_t gain_right;
    int32_t position;        // 32.32 play position in samples
    uint32_t position_frac;
    uint32_t step_frac;      // 32.32 samples advanced per output frame
    int32_t step;
    int32_t direction;  // 1 forward, anything else backward
    int32_t ramp_target_left;  // the targets the running ramp was set up for
    int32_t ramp_target_right;
    int32_t current_gain_left;  // gain in effect, 256 per target unit
    int32_t current_gain_right;
    float ramp_step_left;  // added to the float gain (1.0 = 255) after each ramp frame
    float ramp_step_right;
    int32_t ramp_remaining;  // frames left in the ramp, 0 when none runs
};

inline constexpr int voice_table_size = 256;
// Channel n plays on voices n and n + 32; nothing above them is mixed.
inline constexpr int mixed_voice_count = 64;
inline constexpr int partner_distance = 32;
