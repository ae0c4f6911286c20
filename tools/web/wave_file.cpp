#include "tools/web/wave_file.h"

#include <cmath>
#include <new>
#include <string_view>

#include "tools/render/song_render.h"

namespace {

constexpr double one_pass_limit_seconds = 600;
constexpr std::size_t header_bytes = 44;
constexpr uint32_t frame_bytes = 4;

void put_u32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_u16(std::vector<uint8_t>& out, std::size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The RIFF header of 16-bit PCM, 2 channels, for data_bytes of frames.
void write_header(std::vector<uint8_t>& out, uint32_t data_bytes)
{
    const std::string_view tags[] = {"RIFF", "WAVE", "fmt ", "data"};
    const std::size_t tag_offsets[] = {0, 8, 12, 36};
    for (int i = 0; i < 4; ++i)
        std::copy(tags[i].begin(), tags[i].end(), out.begin() + tag_offsets[i]);
    put_u32(out, 4, static_cast<uint32_t>(header_bytes - 8) + data_bytes);
    put_u32(out, 16, 16);
    put_u16(out, 20, 1);  // PCM
    put_u16(out, 22, 2);
    put_u32(out, 24, render_rate);
    put_u32(out, 28, render_rate * frame_bytes);
    put_u16(out, 32, frame_bytes);
    put_u16(out, 34, 16);
    put_u32(out, 40, data_bytes);
}

}  // namespace

bool render_wave(const uint8_t* image, double seconds, std::vector<uint8_t>& wave,
                 const std::function<void(uint64_t frames)>& progress)
{
    RenderLimits limits;
    limits.loops = seconds > 0 ? 0 : 1;
    limits.max_frames =
        static_cast<uint64_t>(std::llround((seconds > 0 ? seconds : one_pass_limit_seconds) * render_rate));
    wave.assign(header_bytes, 0);
    try {
        render_song(image, limits, [&](const int16_t* frames, std::size_t count) {
            std::size_t at = wave.size();
            wave.resize(at + 2 * count * sizeof(int16_t));
            for (std::size_t i = 0; i < 2 * count; ++i, at += 2) {
                wave[at] = static_cast<uint8_t>(frames[i]);
                wave[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(frames[i]) >> 8);
            }
            return true;
        },
        [&](const RenderResult& done) { progress(done.frames); });
    } catch (const std::bad_alloc&) {
        wave.clear();
        return false;
    }
    write_header(wave, static_cast<uint32_t>(wave.size() - header_bytes));
    return true;
}
