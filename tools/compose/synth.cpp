/*
 * Builds single-cycle waveforms and noise as doubles, then turns them into A-law encoded samples.
 * The cycle builders sum harmonics, and all but triangle_cycle are scaled to a peak of 1 by
 * scaled_to_peak. Callers can join and level waves with append and scaled_to_peak. alaw_sample
 * then clamps, rounds and encodes each value.
 */
#include "tools/compose/synth.h"

#include <algorithm>
#include <cmath>

#include "tools/codecs/g711_encode.h"

Wave harmonic_cycle(int length, const std::vector<double>& amplitudes)
{
    Wave cycle(length, 0.0);
    for (int i = 0; i < length; ++i)
        for (std::size_t k = 0; k < amplitudes.size(); ++k)
            cycle[i] += amplitudes[k] * std::sin(2.0 * M_PI * double(k + 1) * i / length);
    return scaled_to_peak(cycle, 1.0);
}

Wave pulse_cycle(int length, double duty, int harmonics)
{
    // The Fourier series of a pulse, faded towards its top harmonic so the
    // edges ring less (a gentle Lanczos window).
    Wave cycle(length, 0.0);
    for (int k = 1; k <= harmonics; ++k) {
        // A sinc window, sin(πk/(H+1))/(πk/(H+1)): with H=3 and k=2 it is sin(π/2)/(π/2) ≈ 0.64,
        // falling towards 0 at the top harmonic.
        const double window = k == 1 ? 1.0 : std::sin(M_PI * k / (harmonics + 1)) / (M_PI * k / (harmonics + 1));
        // This is the pulse's Fourier amplitude, sin(πk·duty)/k; at duty 0.5 the even harmonics
        // vanish.
        const double a = window * std::sin(M_PI * k * duty) / k;
        for (int i = 0; i < length; ++i)
            cycle[i] += a * std::cos(2.0 * M_PI * k * (double(i) / length - duty / 2));
    }
    return scaled_to_peak(cycle, 1.0);
}

Wave saw_cycle(int length, int harmonics)
{
    std::vector<double> amplitudes;
    for (int k = 1; k <= harmonics; ++k) {
        const double window = std::sin(M_PI * k / (harmonics + 1)) / (M_PI * k / (harmonics + 1));
        amplitudes.push_back(window / k);
    }
    return harmonic_cycle(length, amplitudes);
}

Wave triangle_cycle(int length)
{
    Wave cycle(length);
    for (int i = 0; i < length; ++i) {
        const double phase = double(i) / length;
        // Rises from 0 to 1 over the first quarter, falls to -1 at three quarters, then climbs
        // back to 0, so its peak is already 1 and it needs no scaling.
        cycle[i] = phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
    }
    return cycle;
}

double Noise::next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Dividing by 2^31 and subtracting 1 maps a value in 0..2^32-1 onto -1 up to just under 1.
    return double(state_) / 2147483648.0 - 1.0;
}

void append(Wave& to, const Wave& from, double gain)
{
    for (double value : from)
        to.push_back(value * gain);
}

Wave scaled_to_peak(const Wave& wave, double peak)
{
    double largest = 0;
    for (double value : wave)
        largest = std::max(largest, std::fabs(value));
    Wave scaled(wave);
    if (largest > 0)
        for (double& value : scaled)
            value *= peak / largest;
    return scaled;
}

ImageSample alaw_sample(const Wave& values, uint32_t loop_start, uint32_t loop_end)
{
    ImageSample sample;
    for (double value : values) {
        // Values are in 16-bit sample units, not ±1: they are clamped and rounded, and each
        // becomes one A-law byte.
        const long rounded = std::lround(std::clamp(value, -32768.0, 32767.0));
        sample.codec_bytes.push_back(alaw_encode(static_cast<int16_t>(rounded)));
    }
    sample.decoded_bytes = static_cast<uint32_t>(values.size() * 2);
    sample.loop_start = loop_start;
    sample.loop_end = loop_end;
    // A loop_end of 0 means no loop; any other value makes a forward loop.
    sample.type = loop_end ? stored_loop_forward : 0;
    return sample;
}
