// One channel's work on one tick: what the effect handlers of both tick phases
// read and change. Effects are dispatched through const tables of handlers, one
// table per phase, indexed by the effect number.
#pragma once

#include <cstdint>

struct Channel;
struct Instrument;
struct PatternCell;
struct Sample;
struct Song;

struct ChannelTick {
    Song& song;
    Channel& channel;
    const PatternCell& cell;
    const Instrument& instrument;  // chosen for this tick: the channel's, or the empty one
    Sample& sample;                // the key map's choice for the channel's note, or the silent one
    uint8_t x;                     // high and low nibble of the effect parameter
    uint8_t y;
    // The first tick of a row only: whether a position jump came earlier in the
    // row, and the channel's volume, period and panning before the row, which a
    // note delay puts back.
    bool* jump_seen = nullptr;
    int32_t row_start_volume = 0;
    int32_t row_start_period = 0;
    int32_t row_start_panning = 0;
};

using EffectHandler = void (*)(ChannelTick& tick);

// Effect numbers 0..35 are the letters 0-9 and A-Z; higher numbers do nothing.
inline constexpr int effect_table_size = 36;

// Effect numbers the row and tick code refer to by name.
enum EffectNumber : uint8_t {
    effect_tone_portamento = 3,
    effect_tone_portamento_volume_slide = 5,
    effect_tremolo = 7,
    effect_key_off = 20,
};
