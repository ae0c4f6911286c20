// A module rendered by libxmp, a module player of its own, at 44100 Hz
// stereo 16-bit with plain linear interpolation and full stereo separation,
// the way the player mixes.
#pragma once

#include <cstdint>
#include <vector>

struct LibxmpRender {
    std::vector<int16_t> frames;         // interleaved stereo
    std::vector<uint32_t> tick_frames;   // the length of each tick played
};

// At least frames frames, in whole ticks; throws std::runtime_error when
// libxmp cannot load or play the module.
LibxmpRender render_with_libxmp(const std::vector<uint8_t>& module, uint64_t frames);
