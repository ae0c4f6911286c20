// Instrument envelopes and the fade-out, advanced once per tick for every
// channel: the volume envelope scales the voice volume (0..64), the panning
// envelope moves the voice panning (0..64, 32 = no shift).
#pragma once

#include <cstdint>

struct Channel;
struct Instrument;

// Advances each enabled, unfinished envelope of the instrument by one tick, the
// volume envelope first.
void step_envelopes(Channel* channel, const Instrument* instrument);

// Lxx: puts the volume envelope at `position` ticks, when the instrument has one.
void set_envelope_position(Channel* channel, const Instrument* instrument, int32_t position);

// On the first tick of a row: a released note without volume envelope is silent
// at once, until the next instrument reset.
void silence_released_note(Channel* channel, const Instrument* instrument);

// After key-off the fade-out factor falls by the instrument's rate every tick.
void fade_out(Channel* channel, const Instrument* instrument);
