// How far the player's clock moves from the trackers' at a tempo. The player
// rounds a tick's 2.5 s / BPM to the nearest frame; FastTracker 2 and libxmp
// cut the fraction off, so at tempos whose fraction is a half or more every
// player tick is one frame longer and the song falls behind.
#pragma once

#include <cstdint>

// A tick in frames at 44100 Hz: the player's and the trackers'.
int32_t player_tick_frames(int32_t bpm);
int32_t tracker_tick_frames(int32_t bpm);

// Milliseconds the player is behind a tracker after one minute of the
// tracker's playing at this tempo (0 where the ticks agree).
double drift_ms_per_minute(int32_t bpm);
