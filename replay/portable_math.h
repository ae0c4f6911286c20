// The replayer's sines and powers of two, worked out here rather than taken
// from the C library, whose results differ by an ulp or two from one library
// to another (glibc, musl in the web build): every build plays the same bits.
// Each equals what glibc gives over every input the replayer can hand it,
// which the tests check against the C library of the native build.
#pragma once

#include <cstdint>

// Just below 2 pi / 256 in single precision: one auto-vibrato cycle is 256 steps.
inline constexpr double vibrato_phase_step = 0.0245436877f;
// Just below 2 pi / 128, doubled: one vibrato or tremolo cycle is 64 phase steps.
inline constexpr double sine_phase_step = 2 * 0.049087375;

// sin(position x vibrato_phase_step) x 64, to the nearest integer, for the
// auto-vibrato positions 0..255.
int32_t auto_vibrato_sine(int32_t position);

// |sin(phase x sine_phase_step)| x 256, to the nearest integer, for the phases
// -32..31 stored at phase mod 64.
int32_t effect_sine(int32_t index);

// 2^r, rounded to the nearest double, for -1 < r < 1.
double exp2_fraction(double r);
