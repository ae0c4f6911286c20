// A FastTracker 2 module played as songtool plays it: converted with the
// default settings and rendered by the player's block renderer.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved stereo frames at render_rate; throws std::invalid_argument
// when the module cannot be read or converted.
std::vector<int16_t> render_converted(const std::vector<uint8_t>& module, uint64_t frames);
