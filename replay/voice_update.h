// Where channel state reaches the mixer: pitch, volume, panning and note
// starts become the settings of the channel's voice.
#pragma once

#include <cstdint>

struct Channel;
struct Instrument;
struct Sample;
struct Song;

// Pushes what the channel's update flags name to its voice; a trigger starts
// `sample`, moving the channel to its partner voice while the old one fades.
void update_voice(Channel* channel, const Sample* sample, const Song* song);

// Adds the instrument's auto-vibrato to the channel's period delta for this tick.
void auto_vibrato(Channel* channel, const Instrument* instrument);

// 2 to the power x.
float pow2(float x);
