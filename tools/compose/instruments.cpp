#include "tools/compose/instruments.h"

#include <cmath>

#include "tools/compose/synth.h"

namespace {

// A note plays its sample at 8363 Hz when written as C-4 and the relative
// note is 0; each sound is synthesised at the rate it is played at.
constexpr double middle_c_rate = 8363.0;

ImageEnvelope envelope(std::initializer_list<EnvelopePoint> points, int sustain = -1, int loop_start = -1,
                       int loop_end = -1)
{
    ImageEnvelope result;
    for (const EnvelopePoint& point : points)
        result.points[result.count++] = point;
    result.type = envelope_on;
    if (sustain >= 0) {
        result.sustain = static_cast<uint8_t>(sustain);
        result.type |= envelope_sustain;
    }
    if (loop_start >= 0) {
        result.loop_start = static_cast<uint8_t>(loop_start);
        result.loop_end = static_cast<uint8_t>(loop_end);
        result.type |= envelope_loop;
    }
    return result;
}

// Panning runs from 0 (right) to 255 (left).
ImageInstrument instrument(ImageSample sample, uint8_t volume, int8_t relative_note, uint8_t panning = 128)
{
    sample.volume = volume;
    sample.relative_note = relative_note;
    sample.panning = panning;
    ImageInstrument result;
    result.samples.push_back(std::move(sample));
    return result;
}

void auto_vibrato(ImageInstrument& target, uint8_t sweep, uint8_t depth, uint8_t rate)
{
    target.vibrato_type = 0;
    target.vibrato_sweep = sweep;
    target.vibrato_depth = depth;
    target.vibrato_rate = rate;
}

// A sample that loops over all of its values: whole cycles, or noise.
ImageSample looping_sample(const Wave& values, double peak)
{
    return alaw_sample(scaled_to_peak(values, peak), 0, static_cast<uint32_t>(values.size()));
}

ImageInstrument make_kick()
{
    // Played an octave down: the sweep needs no more bandwidth.
    const double rate = middle_c_rate / 2;
    const int length = int(0.2 * rate);
    Wave hit;
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        const double frequency = 44 + 200 * std::exp(-t / 0.028);
        const double body = std::sin(phase) * std::exp(-t / 0.11);
        phase += 2 * M_PI * frequency / rate;
        const double click = std::sin(2 * M_PI * 900 * t) * std::exp(-t / 0.002) * 0.5;
        const double tail = i > length - 60 ? (length - i) / 60.0 : 1.0;
        hit.push_back(std::tanh(1.8 * (body + click)) / std::tanh(1.8) * tail);
    }
    return instrument(alaw_sample(scaled_to_peak(hit, 30000)), 64, -12);
}

ImageInstrument make_snare()
{
    // Played an octave up so the noise reaches 8 kHz; after the burst a
    // stretch of steady noise loops and the envelope fades it.
    const double rate = middle_c_rate * 2;
    const int burst = int(0.04 * rate);
    const int tail = 384;
    Noise white(0x5EED1);
    Wave hit;
    double phase = 0, previous = 0;
    for (int i = 0; i < burst + tail; ++i) {
        const double t = std::min(i, burst) / rate;
        phase += 2 * M_PI * (170 + 60 * std::exp(-t / 0.01)) / rate;
        const double tone = i < burst ? std::sin(phase) * std::exp(-t / 0.025) : 0.0;
        const double raw = white.next();
        const double bright = raw - 0.6 * previous;  // tilts the noise upwards
        previous = raw;
        const double noise_level = 0.35 + 0.4 * std::exp(-t / 0.012);
        hit.push_back(0.75 * tone + noise_level * bright);
    }
    ImageInstrument result = instrument(alaw_sample(scaled_to_peak(hit, 30000), burst, burst + tail), 64, 12);
    result.volume_envelope = envelope({{0, 64}, {3, 60}, {6, 38}, {12, 14}, {20, 0}});
    return result;
}

ImageInstrument make_hihat()
{
    Noise white(0xBEA7);
    Wave hiss;
    double previous = 0;
    for (int i = 0; i < 384; ++i) {
        const double raw = white.next();
        hiss.push_back(raw - previous);  // differences keep the highs
        previous = raw;
    }
    ImageInstrument result = instrument(looping_sample(hiss, 20000), 40, 24, 100);
    result.volume_envelope = envelope({{0, 64}, {1, 40}, {3, 16}, {6, 5}, {10, 0}});
    return result;
}

ImageInstrument make_noise(uint32_t length)
{
    Noise white(0xC4A5);
    Wave hiss;
    double previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const double raw = white.next();
        hiss.push_back(0.7 * raw + 0.3 * previous);  // a touch darker than white
        previous = raw;
    }
    ImageInstrument result = instrument(looping_sample(hiss, 22000), 48, 12);
    // Held it stays (risers, wind); released at once it is a crash.
    result.volume_envelope = envelope({{0, 64}, {6, 50}, {24, 26}, {60, 10}, {120, 0}}, 0);
    result.panning_envelope = envelope({{0, 32}, {24, 20}, {48, 44}, {72, 32}}, -1, 0, 3);
    result.fadeout = 300;
    return result;
}

ImageInstrument make_bass()
{
    // Six cycles that grow darker like a closing filter, then the last one loops.
    constexpr int cycle = 64;
    Wave sound;
    for (int c = 0; c <= 6; ++c) {
        const double brightness = 2.6 + 9.0 * std::exp(-c / 1.6);
        std::vector<double> amplitudes;
        for (int k = 1; k <= 24; ++k)
            amplitudes.push_back(std::exp(-(k - 1) / brightness) / k * (k == 1 ? 1.4 : 1.0));
        append(sound, harmonic_cycle(cycle, amplitudes));
    }
    ImageSample sample = alaw_sample(scaled_to_peak(sound, 17000), 6 * cycle, 7 * cycle);
    ImageInstrument result = instrument(sample, 48, 12);
    result.volume_envelope = envelope({{0, 64}, {3, 56}, {12, 44}, {30, 38}});
    result.fadeout = 1500;
    return result;
}

ImageInstrument make_square()
{
    ImageInstrument result = instrument(looping_sample(pulse_cycle(32, 0.5, 15), 12000), 40, 0, 164);
    result.volume_envelope = envelope({{0, 64}, {4, 44}, {14, 32}, {40, 24}});
    result.fadeout = 1000;
    return result;
}

ImageInstrument make_pulse()
{
    ImageInstrument result = instrument(looping_sample(pulse_cycle(32, 0.25, 15), 16000), 52, 0);
    result.volume_envelope = envelope({{0, 50}, {2, 64}, {8, 52}, {40, 46}});
    result.fadeout = 700;
    auto_vibrato(result, 40, 6, 26);
    return result;
}

ImageInstrument make_saw()
{
    ImageInstrument result = instrument(looping_sample(saw_cycle(32, 15), 15000), 50, 0);
    result.volume_envelope = envelope({{0, 56}, {2, 64}, {10, 50}, {40, 44}});
    result.fadeout = 700;
    auto_vibrato(result, 30, 5, 24);
    return result;
}

ImageInstrument make_pad()
{
    // Sixteen-sample cycles (played an octave down) whose pulse width swings
    // round once over the loop.
    constexpr int cycles = 32;
    Wave sound;
    for (int c = 0; c < cycles; ++c)
        append(sound, pulse_cycle(16, 0.30 - 0.16 * std::cos(2 * M_PI * c / cycles), 7));
    ImageInstrument result = instrument(looping_sample(sound, 13000), 34, -12);
    result.volume_envelope = envelope({{0, 0}, {12, 36}, {36, 60}, {60, 64}, {100, 32}, {160, 0}}, 3);
    result.panning_envelope = envelope({{0, 32}, {40, 18}, {80, 46}, {120, 32}}, -1, 0, 3);
    result.fadeout = 200;
    auto_vibrato(result, 0, 3, 10);
    return result;
}

ImageInstrument make_bell()
{
    // A bright FM attack over sixteen cycles that settles into the looped cycle.
    constexpr int cycle = 32;
    constexpr int attack_cycles = 16;
    Wave sound;
    for (int i = 0; i < (attack_cycles + 1) * cycle; ++i) {
        const double t = std::min(i, attack_cycles * cycle) / double(attack_cycles * cycle);
        const double theta = 2 * M_PI * (i % cycle) / cycle;
        const double body_index = 0.3 + 1.6 * (1 - t) * (1 - t);
        const double tine_index = 2.0 * (1 - t) * (1 - t);
        const double tine = 0.4 * (1 - t) * std::sin(4 * theta + tine_index * std::sin(theta));
        sound.push_back(std::sin(theta + body_index * std::sin(theta)) + tine);
    }
    ImageSample sample = alaw_sample(scaled_to_peak(sound, 16000), attack_cycles * cycle, (attack_cycles + 1) * cycle);
    ImageInstrument result = instrument(sample, 44, 0, 150);
    result.volume_envelope = envelope({{0, 64}, {3, 48}, {12, 28}, {40, 12}, {90, 0}});
    result.fadeout = 500;
    return result;
}

ImageInstrument make_triangle()
{
    ImageInstrument result = instrument(looping_sample(triangle_cycle(32), 15000), 48, 0);
    result.volume_envelope = envelope({{0, 64}, {6, 58}, {30, 50}});
    result.fadeout = 600;
    auto_vibrato(result, 50, 8, 22);
    return result;
}

ImageInstrument make_choir()
{
    // Harmonics shaped by the formants of an open vowel.
    constexpr int cycle = 64;
    const double fundamental = middle_c_rate / cycle;
    const double formants[][3] = {{800, 160, 1.0}, {1150, 200, 0.6}, {2900, 400, 0.12}};
    // Sixteen harmonics: played in the fourth octave they reach 7 kHz.
    std::vector<double> amplitudes;
    for (int k = 1; k <= 16; ++k) {
        double a = 0.15 / k;
        for (const auto& f : formants)
            a += f[2] * std::exp(-std::pow((k * fundamental - f[0]) / f[1], 2));
        amplitudes.push_back(a);
    }
    ImageInstrument result = instrument(looping_sample(harmonic_cycle(cycle, amplitudes), 14000), 44, 12);
    result.volume_envelope = envelope({{0, 0}, {20, 50}, {40, 64}, {80, 0}}, 2);
    // Leans a little to one side while held and swings across when released.
    result.panning_envelope = envelope({{0, 32}, {30, 26}, {70, 40}}, 1);
    result.fadeout = 300;
    auto_vibrato(result, 20, 10, 20);
    return result;
}

// Both chords open and close in sixteenths for as long as they are held.
ImageEnvelope chord_gate()
{
    return envelope({{0, 64}, {2, 56}, {3, 10}, {6, 0}}, -1, 0, 3);
}

ImageInstrument make_minor_chord()
{
    // Harmonics 10, 12 and 15 are a root, minor third and fifth; the written
    // note is the root.
    std::vector<double> amplitudes(30, 0.0);
    const std::pair<int, double> partials[] = {{5, 0.5}, {10, 1.0}, {12, 0.8}, {15, 0.8},
                                               {20, 0.4}, {24, 0.3}, {30, 0.25}};
    for (const auto& [k, a] : partials)
        amplitudes[k - 1] = a;
    ImageInstrument result = instrument(looping_sample(harmonic_cycle(64, amplitudes), 13000), 32, -28, 100);
    result.samples[0].finetune = 20;
    result.volume_envelope = chord_gate();
    result.fadeout = 2500;
    return result;
}

ImageInstrument make_major_chord()
{
    // Harmonics 4, 5 and 6 are a root, major third and fifth.
    std::vector<double> amplitudes(24, 0.0);
    const std::pair<int, double> partials[] = {{2, 0.5}, {4, 1.0}, {5, 0.8}, {6, 0.8},
                                               {8, 0.4}, {10, 0.3}, {12, 0.25}, {16, 0.1}};
    for (const auto& [k, a] : partials)
        amplitudes[k - 1] = a;
    ImageInstrument result = instrument(looping_sample(harmonic_cycle(64, amplitudes), 13000), 32, -12, 100);
    result.volume_envelope = chord_gate();
    result.fadeout = 2500;
    return result;
}

}  // namespace

std::vector<ImageInstrument> make_instruments(uint32_t noise_length)
{
    std::vector<ImageInstrument> instruments = {
        make_kick(),  make_snare(), make_hihat(),    make_noise(noise_length), make_bass(),
        make_square(), make_pulse(), make_saw(),     make_pad(),               make_bell(),
        make_triangle(), make_choir(), make_minor_chord(), make_major_chord(),
    };
    // The rest hold one sample without data each.
    ImageInstrument empty;
    empty.samples.emplace_back();
    instruments.resize(instrument_count, empty);
    return instruments;
}
