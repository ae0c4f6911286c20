// Vibrato and tremolo: a waveform read at a running phase of 64 steps per cycle.
#pragma once

struct Channel;

// Sets this tick's period delta from the vibrato waveform at the current phase;
// the phase is left where it is.
void vibrato(Channel* channel);

// Moves the vibrato phase on by its speed, after the vibrato of a later tick.
void advance_vibrato(Channel* channel);

// Sets this tick's volume delta from the tremolo waveform, keeping the volume
// with it within 0..64, and moves the tremolo phase on.
void tremolo(Channel* channel);
