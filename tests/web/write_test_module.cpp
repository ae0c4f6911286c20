// Writes the XM module that the web page's tests drop into the page: four
// channels, two patterns played three times, a looped 16-bit tone and an
// 8-bit noise, with vibrato, a volume slide, a portamento and panning, so
// that the page's conversion and render have something of each to get
// right. Usage: write_test_module OUT.xm
#include <cstdio>
#include <fstream>

#include "tests/support/xm_builder.h"

namespace {

constexpr uint16_t channels = 4;
constexpr int rows = 32;

// A triangle wave, one period in 64 samples: no library function whose last
// bit could differ between machines.
std::vector<int16_t> tone()
{
    std::vector<int16_t> data(64 * 32);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int phase = static_cast<int>(i % 64);
        data[i] = static_cast<int16_t>((phase < 32 ? phase * 2 - 32 : 96 - phase * 2) * 700);
    }
    return data;
}

std::vector<int16_t> noise()
{
    std::vector<int16_t> data(6000);
    uint32_t state = 12345;
    for (int16_t& value : data) {
        state = state * 1103515245u + 12345u;
        value = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
    }
    return data;
}

XmFilePattern melody(int first_note)
{
    XmFilePattern pattern = xm_pattern(rows, channels);
    for (int row = 0; row < rows; row += 4) {
        xm_cell(pattern, channels, row, 0) = {uint8_t(first_note + row / 4 % 5 * 2), 1, 0, 0, 0};
        xm_cell(pattern, channels, row + 2, 2) = {uint8_t(first_note - 12), 2, 0x30, 0, 0};
    }
    xm_cell(pattern, channels, 0, 1) = {uint8_t(first_note + 7), 1, 0, 0x4, 0x46};    // vibrato
    xm_cell(pattern, channels, 8, 1) = {0, 0, 0, 0xA, 0x02};                          // volume slide down
    xm_cell(pattern, channels, 16, 3) = {uint8_t(first_note + 12), 1, 0xC4, 0, 0};    // panned right
    xm_cell(pattern, channels, 20, 3) = {uint8_t(first_note + 19), 0, 0, 0x3, 0x10};  // portamento
    xm_cell(pattern, channels, 24, 1) = {0, 0, 0, 0xE, 0xC0};                         // EC0, which the player leaves out
    xm_cell(pattern, channels, 28, 3) = {97, 0, 0, 0, 0};                             // key off
    return pattern;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_test_module OUT.xm\n");
        return 2;
    }
    XmFile file;
    file.name = "web page test";
    file.channels = channels;
    file.orders = {0, 1, 0};
    file.patterns = {melody(49), melody(54)};
    XmFileInstrument tone_instrument = xm_instrument_with(
        XmFileSample{.name = "tone", .data = tone(), .loop_start = 0, .loop_length = 64 * 32, .loop_bits = 1});
    XmFileInstrument noise_instrument =
        xm_instrument_with(XmFileSample{.name = "noise", .data = noise(), .sixteen_bit = false, .volume = 40});
    file.instruments = {tone_instrument, noise_instrument};
    const std::vector<uint8_t> bytes = build_xm(file);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "write_test_module: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
