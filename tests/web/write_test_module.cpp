// Writes the XM module that the web page's tests drop into the page: four
// channels, two patterns played three times, a looped 16-bit tone and an
// 8-bit noise, with vibrato, a volume slide, a portamento and panning, so
// that the page's conversion and render have something of each to get
// right. With --loops, a module for the mixer's edge cases instead: loops
// shorter than a frame's step, ping-pong loops long and short, a sample
// played off its end at high pitch, and a gain ramp on every row.
// Usage: write_test_module [--loops] OUT.xm
#include <cstdio>
#include <cstring>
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

// A wave of `length` samples that no two neighbours share, for any
// interpolation error to show.
std::vector<int16_t> wave(std::size_t length, int scale)
{
    std::vector<int16_t> data(length);
    uint32_t state = 777;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<int16_t>(static_cast<int>(i % 16) * scale - 8 * scale + static_cast<int>(state >> 26));
    }
    return data;
}

// Channel 0: a 3-sample loop from low notes to ones whose step passes the
// loop many times a frame. Channel 1: a ping-pong loop sliding up in pitch,
// then down. Channel 2: a 2-sample ping-pong loop with vibrato. Channel 3: a
// sample without a loop, played to its end at high notes. The volume column
// sets a new gain on every row, each starting a ramp.
XmFile loops_module()
{
    XmFilePattern pattern = xm_pattern(rows, channels);
    constexpr uint8_t short_loop_notes[] = {25, 61, 85, 96, 37, 73};
    for (int row = 0; row < rows; ++row) {
        const auto volume = uint8_t(0x10 + row * 23 % 0x41);
        const bool even = row % 2 == 0;
        const bool fourth = row % 4 == 0;
        xm_cell(pattern, channels, row, 0) = {uint8_t(even ? short_loop_notes[row / 2 % 6] : 0), uint8_t(even), volume,
                                              0, 0};
        xm_cell(pattern, channels, row, 1) = {0, 0, uint8_t(0x60 - volume), uint8_t(row < rows / 2 ? 0x1 : 0x2), 0x18};
        xm_cell(pattern, channels, row, 2) = {0, 0, volume, 0x4, 0x8C};
        xm_cell(pattern, channels, row, 3) = {uint8_t(fourth ? 72 + row / 4 * 3 : 0), uint8_t(fourth ? 4 : 0),
                                              uint8_t(0x50 - row), 0x8, uint8_t(row * 8)};
    }
    xm_cell(pattern, channels, 0, 1).note = 73;
    xm_cell(pattern, channels, 0, 1).instrument = 2;
    xm_cell(pattern, channels, 0, 2).note = 30;
    xm_cell(pattern, channels, 0, 2).instrument = 3;

    XmFile file;
    file.name = "web page loops";
    file.channels = channels;
    file.speed = 3;
    file.orders = {0, 0};
    file.patterns = {pattern};
    file.instruments = {
        xm_instrument_with(XmFileSample{.name = "short loop", .data = wave(12, 900), .loop_start = 9, .loop_length = 3,
                                        .loop_bits = 1, .relative_note = 24}),
        xm_instrument_with(XmFileSample{.name = "ping-pong", .data = wave(300, 1500), .loop_start = 100,
                                        .loop_length = 200, .loop_bits = 2}),
        xm_instrument_with(XmFileSample{.name = "short ping-pong", .data = wave(6, 2000), .sixteen_bit = false,
                                        .loop_start = 4, .loop_length = 2, .loop_bits = 2, .relative_note = 12}),
        xm_instrument_with(XmFileSample{.name = "one shot", .data = wave(500, 1200), .relative_note = 12}),
    };
    return file;
}

XmFile test_module()
{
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
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool loops = argc == 3 && std::strcmp(argv[1], "--loops") == 0;
    if (argc != 2 && !loops) {
        std::fprintf(stderr, "usage: write_test_module [--loops] OUT.xm\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const std::vector<uint8_t> bytes = build_xm(loops ? loops_module() : test_module());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "write_test_module: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
