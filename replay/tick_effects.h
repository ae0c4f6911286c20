// The ticks of a row after its first: the running effects of every channel.
#pragma once

struct Channel;
struct Song;

// Advances every channel of the row being played by one tick and hands it to its voice.
void process_tick_effects(Song* song);

// Moves the period toward the tone-portamento target by 4 x the speed, stopping on it.
void tone_portamento(Channel* channel);

// Tremor: the channel sounds for tremor_on ticks, then is muted for tremor_off ticks.
void tremor(Channel* channel);
