/*
 * Builds the 44-byte RIFF/WAVE header for 16-bit stereo PCM: four tags at fixed offsets, then
 * numeric fields written byte by byte, least significant first, so the result does not depend on
 * the host's byte order.
 */
#include "tools/render/wave_header.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint16_t channels = 2;
constexpr uint16_t frame_bytes = 4;

void put_u32(std::array<uint8_t, wave_header_bytes>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_u16(std::array<uint8_t, wave_header_bytes>& out, std::size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::array<uint8_t, wave_header_bytes> wave_header(uint32_t rate, uint32_t data_bytes)
{
    std::array<uint8_t, wave_header_bytes> out{};
    const std::string_view tags[] = {"RIFF", "WAVE", "fmt ", "data"};
    const std::size_t tag_offsets[] = {0, 8, 12, 36};
    for (int i = 0; i < 4; ++i)
        std::copy(tags[i].begin(), tags[i].end(), out.begin() + tag_offsets[i]);
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data, so
    // 176400 data bytes give 176436.
    put_u32(out, 4, static_cast<uint32_t>(wave_header_bytes - 8) + data_bytes);
    put_u32(out, 16, 16);
    put_u16(out, 20, 1);  // PCM
    put_u16(out, 22, channels);
    put_u32(out, 24, rate);
    // Byte rate: 44100 frames times 4 bytes is 176400.
    put_u32(out, 28, rate * frame_bytes);
    put_u16(out, 32, frame_bytes);
    put_u16(out, 34, 16);
    put_u32(out, 40, data_bytes);
    return out;
}
