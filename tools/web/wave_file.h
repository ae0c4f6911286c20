// The page's "Download WAV": a song image rendered offline as songtool render
// renders it, in a 16-bit stereo 44100 Hz WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One pass (as --loops 1, cut at 600 s) when seconds is 0, else that many
// seconds; false, with nothing written, when memory runs out. progress hears
// the frames rendered so far after every block.
bool render_wave(const uint8_t* image, double seconds, std::vector<uint8_t>& wave,
                 const std::function<void(uint64_t frames)>& progress);
