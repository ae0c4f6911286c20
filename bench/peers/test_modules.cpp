// Writes the XM modules that bench/versus renders beside the real ones: 8 and
// 32 channels, each with chip-style instruments (single-cycle waves on short
// loops, so the mixer reaches a loop end every few frames) and with long
// sampled instruments (long forward and ping-pong loops). Every channel keeps
// playing, with arpeggio, vibrato, slides and volume changes, as dense songs do.
//
//   test_modules FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/xm_builder.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Deterministic choices, the same modules on every machine.
struct Choices {
    // The generator's whole state: the same seed gives the same modules.
    uint32_t state;
    // A 32-bit linear congruential step that wraps mod 2^32. The low eight bits repeat with short
    // periods, so they are dropped before the remainder is taken. below must not be 0.
    uint32_t next(uint32_t below)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    }
};

// One cycle of length samples, looped forward over all of it: shape 0 square, 1 saw, 2 sine, any
// other a pulse. For example, 0.8 becomes lround(26213.6) = 26214.
XmFileSample wave_sample(int shape, int length)
{
    XmFileSample sample;
    for (int i = 0; i < length; ++i) {
        const double phase = static_cast<double>(i) / length;
        double value = 0;
        switch (shape) {
        case 0: value = phase < 0.5 ? 0.8 : -0.8; break;                   // square
        case 1: value = 1.6 * phase - 0.8; break;                          // saw
        case 2: value = 0.8 * std::sin(2 * pi * phase); break;             // sine
        default: value = phase < 0.25 ? 0.7 : (phase < 0.5 ? -0.3 : -0.1);  // pulse
        }
        sample.data.push_back(static_cast<int16_t>(std::lround(value * 32767)));
    }
    sample.loop_start = 0;
    sample.loop_length = static_cast<uint32_t>(length);
    sample.loop_bits = stored_loop_forward;
    sample.relative_note = 24;  // a 32-sample cycle sounds in the right octave
    return sample;
}

// A noisy decaying tone of 12000 to 19999 samples, with a second partial at 3.01 times the pitch.
// It loops over its last two thirds, forward for even kinds and ping-pong for odd ones.
XmFileSample long_sample(int kind, Choices& choices)
{
    XmFileSample sample;
    const int length = 12000 + static_cast<int>(choices.next(8000));
    const double cycle = 20 + kind * 7;
    for (int i = 0; i < length; ++i) {
        // Falls from 1 to about 0.24, e^(-1/0.7), at the last sample. The noise, at most 1000/8000
        // = 0.125, fades with it, and the sum is clamped to [-1, 1] before scaling.
        const double decay = std::exp(-static_cast<double>(i) / (length * 0.7));
        const double tone = std::sin(2 * pi * i / cycle) + 0.3 * std::sin(2 * pi * i / (cycle / 3.01));
        const double noise = (static_cast<double>(choices.next(2001)) - 1000) / 8000;
        sample.data.push_back(static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, 0.6 * decay * tone + noise * decay)) * 32767)));
    }
    sample.loop_start = static_cast<uint32_t>(length / 3);
    sample.loop_length = static_cast<uint32_t>(length - length / 3);
    sample.loop_bits = kind % 2 == 0 ? stored_loop_forward : stored_loop_pingpong;
    return sample;
}

// Only enveloped instruments get the sustained volume envelope, the fadeout and the automatic
// vibrato; the rest keep what xm_instrument_with gives.
XmFileInstrument instrument_for(XmFileSample sample, bool enveloped)
{
    XmFileInstrument instrument = xm_instrument_with(std::move(sample));
    if (enveloped) {
        XmEnvelope& envelope = instrument.volume_envelope;
        const EnvelopePoint points[] = {{0, 64}, {8, 48}, {40, 32}, {120, 12}};
        envelope.count = 4;
        for (int i = 0; i < 4; ++i)
            envelope.points[i] = points[i];
        envelope.sustain = 2;
        envelope.type = envelope_on | envelope_sustain;
        instrument.fadeout = 512;
        instrument.vibrato_type = 0;
        instrument.vibrato_depth = 4;
        instrument.vibrato_rate = 20;
        instrument.vibrato_sweep = 10;
    }
    return instrument;
}

// Four patterns of 64 rows in which every channel plays.
void add_patterns(XmFile& file, int instruments, Choices& choices)
{
    // Arpeggio, vibrato, slides up and down, volume slide and tone portamento; the two empty pairs
    // leave a quarter of the notes without an effect.
    const uint8_t effects[][2] = {{0x0, 0x37}, {0x4, 0x46}, {0x1, 0x04}, {0x2, 0x03},
                                  {0xA, 0x02}, {0x3, 0x10}, {0x0, 0x00}, {0x0, 0x00}};
    for (int p = 0; p < 4; ++p) {
        XmFilePattern pattern = xm_pattern(64, file.channels);
        for (int channel = 0; channel < file.channels; ++channel) {
            // A note every 2 to 4 rows, offset by channel: channel 4 plays every 3 rows from row
            // 1, so the channels strike on different rows.
            const int every = 2 + channel % 3;
            for (int row = channel % every; row < 64; row += every) {
                PatternCell& cell = xm_cell(pattern, file.channels, row, channel);
                cell.note = static_cast<uint8_t>(25 + choices.next(48));
                cell.instrument = static_cast<uint8_t>(1 + (channel + p) % instruments);
                // One time in three, the volume column sets a volume of 24 to 63, since column
                // values 0x10 to 0x50 stand for volumes 0 to 64.
                if (choices.next(3) == 0)
                    cell.volume = static_cast<uint8_t>(0x10 + 24 + choices.next(40));
                const auto& effect = effects[choices.next(8)];
                cell.effect = effect[0];
                cell.param = effect[1];
            }
        }
        file.patterns.push_back(std::move(pattern));
    }
    // Six orders: each pattern once, then patterns 1 and 2 again.
    file.orders = {0, 1, 2, 3, 1, 2};
}

// Chip-style: four single-cycle waves; otherwise six long sampled instruments.
XmFile test_module(bool chip, uint16_t channels)
{
    XmFile file;
    file.name = std::string(chip ? "chip " : "long ") + std::to_string(channels) + " channels";
    file.channels = channels;
    // The seeds differ by kind and channel count: 57 and 225 for the chip modules, 89 and 353 for
    // the long ones.
    Choices choices{channels * (chip ? 7u : 11u) + 1};
    const int instruments = chip ? 4 : 6;
    for (int kind = 0; kind < instruments; ++kind) {
        XmFileSample sample = chip ? wave_sample(kind, 32) : long_sample(kind, choices);
        // Chip kinds 0 and 2 and long kinds 0 and 3 are enveloped. The long samples draw from
        // choices before add_patterns does, so changing them changes the patterns.
        file.instruments.push_back(instrument_for(std::move(sample), kind % (chip ? 2 : 3) == 0));
    }
    add_patterns(file, instruments, choices);
    return file;
}

// True only when every byte is written and fclose, which flushes, succeeds; the file is closed
// even after a short write.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: test_modules FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        XmFile file;
    } modules[] = {{"chip8", test_module(true, 8)}, {"chip32", test_module(true, 32)},
                   {"long8", test_module(false, 8)}, {"long32", test_module(false, 32)}};
    for (const auto& module : modules) {
        const std::string path = folder + "/" + module.name + ".xm";
        // Stops at the first failing file, and the files written before it remain.
        if (!write_file(path, build_xm(module.file))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
