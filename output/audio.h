// The output device: 16-bit stereo PCM at the rate asked for.
#pragma once

#include <cstdint>

void audio_open(uint32_t rate);
// Stops and closes the device; its status becomes the program's exit status.
int audio_close();
