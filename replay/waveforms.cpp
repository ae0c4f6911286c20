/*
 * Builds one 64-entry table per waveform at start-up and reads it at a channel's signed phase.
 * vibrato turns the reading into a period delta and tremolo into a volume delta, and both set an
 * update flag on the channel. vibrato leaves its phase for advance_vibrato to move, while tremolo
 * moves its own.
 */
#include "replay/waveforms.h"

#include <array>
#include <cstdint>

#include "replay/channel.h"
#include "replay/portable_math.h"

namespace {

enum WaveShape { wave_sine, wave_ramp, wave_square, wave_shape_count };

constexpr int phases = 64;

// W(p) for the phases -32..31, stored at p mod 64; every value is 0..256.
using WaveTable = std::array<std::array<int32_t, phases>, wave_shape_count>;

WaveTable make_wave_table()
{
    WaveTable table{};
    for (int index = 0; index < phases; ++index) {
        // Indexes 32..63 hold the phases -32..-1, so each phase sits at its value mod 64.
        const int phase = index < phases / 2 ? index : index - phases;
        table[wave_sine][index] = effect_sine(index);
        // Negative phases mirror the positive ones less 1: phase -1 gives 7, and phase -32 gives
        // 255.
        table[wave_ramp][index] = phase >= 0 ? 8 * phase : -8 * phase - 1;
        table[wave_square][index] = 255;
    }
    return table;
}

const WaveTable wave_table = make_wave_table();

// The shape chosen by the two low bits of a control nibble.
constexpr WaveShape vibrato_shapes[4] = {wave_sine, wave_ramp, wave_square, wave_square};
constexpr WaveShape tremolo_shapes[4] = {wave_sine, wave_ramp, wave_square, wave_sine};

int32_t wave_value(WaveShape shape, int8_t phase)
{
    // The cast to uint8_t turns phase -1 into 255, whose remainder 63 is where that phase is
    // stored.
    return wave_table[shape][static_cast<uint8_t>(phase) % phases];
}

// Phases run from -32 to 31 and wrap.
int8_t advanced_phase(int8_t phase, uint8_t speed)
{
    // For example, phase 30 at speed 5 sums to 35 and wraps to -29.
    int8_t next = static_cast<int8_t>(phase + speed);
    if (next > 31)
        next = static_cast<int8_t>(next - 64);
    return next;
}

}  // namespace

void vibrato(Channel* channel)
{
    const int8_t phase = channel->vibrato_pos;
    const int32_t value = wave_value(vibrato_shapes[channel->wave_control & 3], phase);
    // Whole multiples of 4 period units, up to 120.
    const int32_t delta = (value * channel->vibrato_depth >> 5) & ~3;
    // The first half of the cycle lowers the pitch.
    channel->period_delta = phase >= 0 ? -delta : delta;
    channel->update_flags |= update_pitch;
}

void advance_vibrato(Channel* channel)
{
    channel->vibrato_pos = advanced_phase(channel->vibrato_pos, channel->vibrato_speed);
}

void tremolo(Channel* channel)
{
    const int8_t phase = channel->tremolo_pos;
    // For example, volume 60, a square value of 255 and depth 4 give 1020 >> 6 = 15; on the rising
    // half this is cut to 4 so that the sum stays at 64.
    int32_t delta = wave_value(tremolo_shapes[channel->wave_control >> 4 & 3], phase) * channel->tremolo_depth >> 6;
    if (phase >= 0) {
        if (channel->volume + delta > 64)
            delta = 64 - channel->volume;
        channel->volume_delta = delta;
    } else {
        if (channel->volume - delta < 0)
            delta = channel->volume;
        channel->volume_delta = -delta;
    }
    channel->tremolo_pos = advanced_phase(channel->tremolo_pos, channel->tremolo_speed);
    channel->update_flags |= update_volume;
}
