// Sound synthesis for the composed song: single-cycle waveforms, noise and
// drum hits as 16-bit sample values, and their A-law storage.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/image/image_writer.h"

using Wave = std::vector<double>;

// One cycle of `length` samples built from harmonics: amplitude k-1 belongs to
// harmonic k, all in sine phase. Peak-normalised to 1.
Wave harmonic_cycle(int length, const std::vector<double>& amplitudes);

// Band-limited classic shapes, one cycle each, peak 1.
Wave pulse_cycle(int length, double duty, int harmonics);
Wave saw_cycle(int length, int harmonics);
Wave triangle_cycle(int length);

// Repeatable white noise in -1..1; each seed gives its own sequence.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next();

private:
    uint32_t state_;
};

// Appends the samples of `from`, multiplied by `gain`.
void append(Wave& to, const Wave& from, double gain = 1.0);

// Scales so that the largest magnitude becomes `peak` (in 16-bit units).
Wave scaled_to_peak(const Wave& wave, double peak);

// Stores 16-bit values as an A-law sample, looping forward over
// loop_start..loop_end when loop_end is not 0.
ImageSample alaw_sample(const Wave& values, uint32_t loop_start = 0, uint32_t loop_end = 0);
