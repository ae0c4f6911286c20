// Every kind of mixing loop against the plain one, bit for bit, stretch by
// stretch: steps from tiny to large in both directions, every short length,
// several starting fractions, fixed gains and ramps, and stretches that end
// at the edges of the sample or run past them.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "mixer/mix_span.h"
#include "tests/mixer/loop_choices.h"

namespace {

constexpr uint32_t sample_length = 300;
constexpr int32_t guard_frames = 9;

// 32.32 steps, lowest bit clear as the mixer leaves them.
constexpr uint64_t steps_forward[] = {
    uint64_t{1} << 12,                // 2^-20 sample: the same pair for many frames
    0x2E6D1A4Aull,                    // 0.18: an 8 kHz sample at 44.1 kHz
    0xBA0000FEull,                    // 0.73
    uint64_t{1} << 32,                // exactly one sample
    0x17FFFFFFEull,                   // just below 1.5
    0x1FFFFFFFEull,                   // just below 2
    (uint64_t{30} << 32) / 7 & ~1ull,  // the longest step one window covers
    ((uint64_t{30} << 32) / 7 + 2) & ~1ull,  // the shortest it does not
    0x466666666ull,                   // 4.4: one frame's neighbour would be the window's 33rd sample
    0x74CCCCCCCull,                   // 7.3
    0xFFFFFFFFFEull,                  // just below 256, the mixer's limit
};

constexpr int32_t lengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                               47, 64, 100};

constexpr uint32_t fractions[] = {0, 2, 0x7FFFFFFE, 0xC0000000, 0xFFFFFFFE};

struct Mixed {
    std::vector<float> out;
    double gains[2];
};

class MixSpanTest : public testing::Test {
protected:
    MixSpanTest()
    {
        std::mt19937 random(4711);
        // data[0..length] and no more, as the loader leaves a sample.
        data_.resize(sample_length + 1);
        for (int16_t& value : data_)
            value = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(random));
        noise_.resize(2 * (100 + guard_frames));
        for (float& value : noise_)
            value = static_cast<float>(std::uniform_int_distribution<int>(-60000, 60000)(random)) * 0.61f;
    }

    void TearDown() override
    {
        mix_loops = saved_loops_;
        mix_with_window = saved_window_;
    }

    // One stretch through the chosen loops, into noise with guard frames after it.
    Mixed mix(const LoopChoice& choice, uint64_t position, uint64_t step, int32_t frames, bool ramp) const
    {
        choice.select();
        Mixed result{std::vector<float>(noise_.begin(), noise_.begin() + 2 * (frames + guard_frames)), {}};
        const MixSpan span{result.out.data(), data_.data(), sample_length, position, step};
        if (ramp) {
            // Gains as a ramp has them: single-precision values, one going down.
            result.gains[0] = static_cast<double>(0.7137255f);
            result.gains[1] = static_cast<double>(0.0313725f);
            const double steps[2] = {static_cast<double>(-0.0006740196f), static_cast<double>(0.0028799019f)};
            mix_span_ramp(span, frames, result.gains, steps);
        } else {
            result.gains[0] = static_cast<double>(0.39215687f);
            result.gains[1] = static_cast<double>(1.0f);
            mix_span_fixed(span, frames, result.gains[0], result.gains[1]);
        }
        return result;
    }

    // Every loop of this processor against the plain one on the stretch.
    void expect_as_plain(uint64_t position, uint64_t step, int32_t frames)
    {
        for (bool ramp : {false, true}) {
            const Mixed plain = mix(loop_choices().front(), position, step, frames, ramp);
            for (const LoopChoice& choice : loop_choices()) {
                const Mixed mixed = mix(choice, position, step, frames, ramp);
                const std::string where = std::string(choice.name) + (ramp ? " ramp" : " fixed") + " position " +
                                          std::to_string(position) + " step " + std::to_string(step) + " frames " +
                                          std::to_string(frames);
                for (std::size_t i = 0; i < plain.out.size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(mixed.out[i]), std::bit_cast<uint32_t>(plain.out[i]))
                        << where << " float " << i;
                for (int side = 0; side < 2; ++side)
                    ASSERT_EQ(std::bit_cast<uint64_t>(mixed.gains[side]), std::bit_cast<uint64_t>(plain.gains[side]))
                        << where << " gain " << side;
            }
        }
    }

private:
    std::vector<int16_t> data_;
    std::vector<float> noise_;
    MixLoops saved_loops_ = mix_loops;
    bool saved_window_ = mix_with_window;
};

// The advance per frame going back: the step's two's complement.
uint64_t backward(uint64_t step)
{
    return uint64_t{0} - step;
}

TEST_F(MixSpanTest, EveryStepLengthAndFractionAsThePlainLoop)
{
    for (uint64_t step : steps_forward) {
        for (int32_t frames : lengths) {
            for (uint32_t fraction : fractions) {
                // From early in the sample forward, and from late in it back.
                ASSERT_NO_FATAL_FAILURE(expect_as_plain(uint64_t{3} << 32 | fraction, step, frames));
                ASSERT_NO_FATAL_FAILURE(
                    expect_as_plain(uint64_t{sample_length - 4} << 32 | fraction, backward(step), frames));
            }
        }
    }
}

// Stretches whose last read is the sample's last one (data[length]) or the
// first (data[0]), and stretches one frame further, which read outside the
// sample and are mixed through the checked loop.
TEST_F(MixSpanTest, StretchesAtTheEdgesOfTheSample)
{
    for (uint64_t step : steps_forward) {
        for (int32_t frames : lengths) {
            if (frames == 0)
                continue;
            const uint64_t travel = static_cast<uint64_t>(frames - 1) * step;
            for (uint32_t fraction : fractions) {
                for (uint64_t beyond : {uint64_t{0}, uint64_t{1} << 32}) {
                    const uint64_t last_forward = (uint64_t{sample_length - 1} << 32 | fraction) + beyond;
                    ASSERT_NO_FATAL_FAILURE(expect_as_plain(last_forward - travel, step, frames));
                    const uint64_t last_backward = uint64_t{fraction} - beyond;
                    ASSERT_NO_FATAL_FAILURE(expect_as_plain(last_backward + travel, backward(step), frames));
                }
            }
        }
    }
}

}  // namespace
