// The replayer's own sines and powers of two against the C library of this
// build, over every input the replayer can hand them: the renders stay the
// ones made with the C library, and the web build, whose library differs,
// plays the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "replay/portable_math.h"
#include "replay/voice_update.h"

namespace {

// As set_pitch turns a period difference into octaves.
float octaves_of(int64_t exponent)
{
    constexpr double octaves_per_period_unit = 1.0f / 768.0f;
    return static_cast<float>(static_cast<int32_t>(exponent) * octaves_per_period_unit);
}

double library_exp2_fraction(float x)
{
    return std::exp2(static_cast<double>(x - std::trunc(x)));
}

TEST(PortableMath, AutoVibratoSineEqualsTheLibrarysAtEveryPosition)
{
    for (int32_t position = 0; position < 256; ++position)
        ASSERT_EQ(auto_vibrato_sine(position),
                  static_cast<int32_t>(std::nearbyint(std::sin(position * vibrato_phase_step) * 64.0)))
            << "position " << position;
}

TEST(PortableMath, EffectSineEqualsTheLibrarysAtEveryPhase)
{
    for (int32_t index = 0; index < 64; ++index) {
        const int32_t phase = index < 32 ? index : index - 64;
        ASSERT_EQ(effect_sine(index),
                  static_cast<int32_t>(std::nearbyint(std::fabs(std::sin(phase * sine_phase_step)) * 256.0)))
            << "phase " << phase;
    }
}

// pow2 takes x = octaves_of(period difference) for any 32-bit difference.
// Its own 2^(x - trunc x) is rounded better than glibc's exp2 (a double
// apart a few thousand times), but the float pow2 returns is glibc's for
// every x: each one with |x| < 170 is met here, and beyond that the result
// is infinite or 0 whatever the fraction, as at the ends of the range.
TEST(PortableMath, Pow2EqualsTheLibrarysForEveryPeriodDifference)
{
    const auto library_pow2 = [](float x) {
        const float whole = std::trunc(x);
        const int octaves = static_cast<int>(std::fmax(-2000.0f, std::fmin(2000.0f, whole)));
        return static_cast<float>(std::ldexp(library_exp2_fraction(x), octaves));
    };
    for (int64_t exponent = -(int64_t{1} << 17); exponent <= (int64_t{1} << 17); ++exponent)
        ASSERT_EQ(pow2(octaves_of(exponent)), library_pow2(octaves_of(exponent))) << exponent;
    for (const int64_t exponent : {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{-1} << 24, int64_t{1} << 24,
                                   int64_t{INT32_MAX} - 1, int64_t{INT32_MAX}})
        ASSERT_EQ(pow2(octaves_of(exponent)), library_pow2(octaves_of(exponent))) << exponent;
}

}  // namespace
