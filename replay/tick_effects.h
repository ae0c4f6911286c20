// The ticks of a row after its first: the running effects of every channel.
#pragma once

struct Song;

// Advances every channel of the row being played by one tick and hands it to its voice.
void process_tick_effects(Song* song);
