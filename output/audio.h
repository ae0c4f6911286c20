// The output device: 16-bit stereo PCM at the rate asked for.
#pragma once

#include <cstdint>

// Output frames per second, as given to audio_open or audio_configure.
extern uint32_t sample_rate;

// Opens the device at the rate and fixes everything derived from it.
void audio_open(uint32_t rate);
// Fixes the rate and the settings derived from it, and clears the voices,
// without a device: what rendering needs, for audio_open and offline use.
void audio_configure(uint32_t rate);
// Stops and closes the device; its status becomes the program's exit status.
int audio_close();
