/*
 * Renders a song image into a complete WAV file held in memory.
 */
#include "tools/web/wave_file.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "tools/render/song_render.h"
#include "tools/render/wave_header.h"

namespace {

constexpr double one_pass_limit_seconds = 600;

}  // namespace

bool render_wave(const uint8_t* image, double seconds, std::vector<uint8_t>& wave,
                 const std::function<void(uint64_t frames)>& progress)
{
    RenderLimits limits;
    // Any seconds of 0 or below gives one pass cut at 600 s.
    limits.loops = seconds > 0 ? 0 : 1;
    limits.max_frames =
        static_cast<uint64_t>(std::llround((seconds > 0 ? seconds : one_pass_limit_seconds) * render_rate));
    // A zeroed header is reserved first and overwritten once the data size is known.
    wave.assign(wave_header_bytes, 0);
    try {
        render_song(image, limits, [&](const int16_t* frames, std::size_t count) {
            std::size_t at = wave.size();
            // Each frame holds two samples of two bytes each, so 512 frames add 2048 bytes.
            wave.resize(at + 2 * count * sizeof(int16_t));
            for (std::size_t i = 0; i < 2 * count; ++i, at += 2) {
                // Written little-endian, low byte first, as WAV requires.
                wave[at] = static_cast<uint8_t>(frames[i]);
                wave[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(frames[i]) >> 8);
            }
            return true;
        },
        [&](const RenderResult& done) { progress(done.frames); });
    } catch (const std::bad_alloc&) {
        // Cleared so that no partial wave is left after a failure.
        wave.clear();
        return false;
    }
    const auto header = wave_header(render_rate, static_cast<uint32_t>(wave.size() - wave_header_bytes));
    std::copy(header.begin(), header.end(), wave.begin());
    return true;
}
