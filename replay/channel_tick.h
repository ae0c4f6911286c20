// One channel's work on one tick: what the effect handlers of both tick phases
// read and change. Effects are dispatched through const tables of handlers, one
// table per phase, indexed by the effect number.
#pragma once

#include <cstdint>

#include "song/effect_numbers.h"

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
