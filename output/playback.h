// Render scheduling: starting and stopping the playback of a song.
#pragma once

#include <cstdint>

struct Song;

// Prepares the song's playback state and starts sound.
void playback_start(Song* song, int32_t global_volume);
// Ends playback; the song may be released afterwards.
void playback_stop();
// Returns once no block is being rendered.
void wait_while_rendering();
