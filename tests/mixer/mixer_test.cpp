#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mixer/mix_plan.h"
#include "mixer/mix_span.h"
#include "mixer/mixer.h"
#include "mixer/voice.h"
#include "song/song.h"
#include "tests/mixer/loop_choices.h"
#include "tests/mixer/mixer_check.h"
#include "tests/mixer/reference_mixer.h"

namespace {

class MixerTest : public testing::Test {
protected:
    void SetUp() override { mixer_configure(44100); }
    void TearDown() override
    {
        mix_loops = saved_loops_;
        mix_with_window = saved_window_;
    }

    // Voice 0 on the sample at the position, at unit gain on both sides with no ramp.
    static Voice& play(const Sample& sample, int32_t position, uint32_t fraction, int32_t step, uint32_t step_frac)
    {
        Voice& voice = mixer.voice_table[0];
        voice.sample = &sample;
        voice.position = position;
        voice.position_frac = fraction;
        voice.step = step;
        voice.step_frac = step_frac;
        voice.direction = 1;
        voice.gain_left = voice.gain_right = 255;
        voice.current_gain_left = voice.current_gain_right = 255 * 256;
        return voice;
    }

private:
    MixLoops saved_loops_ = mix_loops;
    bool saved_window_ = mix_with_window;
};

TEST_F(MixerTest, SettingsFromTheRate)
{
    EXPECT_EQ(mixer.ramp_frames, 128);
    EXPECT_EQ(mixer.ramp_scale, 0.0078125f);
    EXPECT_EQ(mixer.voice_table[200].index, 200);
    EXPECT_EQ(mixer.voice_table[200].step, 1);
    EXPECT_EQ(mixer.voice_table[200].direction, 0);
    mixer_configure(48000);
    EXPECT_EQ(mixer.ramp_frames, 139);
    EXPECT_EQ(mixer.ramp_scale, static_cast<float>(1.0 / 139));
}

TEST_F(MixerTest, RampsLastRampFramesWhateverTheChange)
{
    auto owned = looped(std::vector<int16_t>(101, 1000), 0, 100, loop_forward);
    for (int32_t change : {1, 255}) {
        SCOPED_TRACE(change);
        Voice& voice = play(owned->sample, 0, 0, 0, 1u << 30);
        voice.current_gain_left = voice.current_gain_right = 0;
        voice.gain_left = voice.gain_right = change;
        std::vector<float> out(2 * 200);
        mix_voices(out.data(), 127);
        EXPECT_EQ(voice.ramp_remaining, 1);
        EXPECT_NE(voice.current_gain_left, change * 256);
        mix_voices(out.data(), 1);
        EXPECT_EQ(voice.ramp_remaining, 0);
        EXPECT_EQ(voice.current_gain_left, change * 256);
        EXPECT_EQ(voice.ramp_step_left, 0.0f);
    }
}

// The voice update gives gains beyond 255 and below 0 (an envelope level out
// of 0..64, or one moved ahead of its first point): a ramp still runs
// straight from the gain in effect to the target and ends on it.
TEST_F(MixerTest, RampsStraightBetweenAnyGains)
{
    struct Case {
        int32_t from;
        int32_t to;
    } cases[] = {{-128, 64}, {64, -128}, {-255, -1}, {0, -1000000}, {-1000000, 1000000}, {1000000, -1000000}};
    constexpr int16_t level = 1000;
    auto owned = looped(std::vector<int16_t>(101, level), 0, 100, loop_forward);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Voice& voice = play(owned->sample, 0, 0, 0, 1u << 30);
        voice.current_gain_left = voice.current_gain_right = c.from * 256;
        voice.gain_left = voice.gain_right = c.to;
        std::vector<float> out(2 * static_cast<std::size_t>(mixer.ramp_frames));
        mix_voices(out.data(), mixer.ramp_frames);

        const double from = level * (c.from / 255.0);
        const double to = level * (c.to / 255.0);
        const double slack = 1e-4 * std::abs(to - from) + 1e-3;
        EXPECT_NEAR(out[0], from, slack);
        EXPECT_NEAR(out[out.size() - 2], to, std::abs(to - from) / mixer.ramp_frames + slack);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out[i] >= std::min(from, to) - slack && out[i] <= std::max(from, to) + slack)
                << "frame " << i / 2 << ": " << out[i];
        EXPECT_EQ(voice.ramp_remaining, 0);
        EXPECT_EQ(voice.current_gain_left, c.to * 256);
    }
}

TEST_F(MixerTest, EndPoints)
{
    std::vector<int16_t> data(9);
    for (int i = 0; i < 8; ++i)
        data[i] = static_cast<int16_t>(100 * (i + 1));

    // Without a loop the voice stops and its remaining frames stay silent.
    auto once = looped(data, 0, 8, loop_none);
    Voice& voice = play(once->sample, 6, 0, 1, 0);
    std::vector<float> out(2 * 4);
    mix_voices(out.data(), 4);
    EXPECT_EQ(voice.sample, nullptr);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.position_frac, 0u);
    EXPECT_EQ(out, (std::vector<float>{700, 700, 800, 800, 0, 0, 0, 0}));

    // Ping-pong: a position that lands exactly on the loop end turns back just below it.
    auto pingpong = looped(data, 2, 4, loop_pingpong);
    play(pingpong->sample, 5, 0, 1, 0);
    mix_voices(out.data(), 1);
    EXPECT_EQ(voice.direction, 2);
    EXPECT_EQ(voice.position, 5);
    EXPECT_EQ(voice.position_frac, 0xFFFFFFFFu);

    // A forward loop from 0 brings a position just short of its end to just
    // below 0, the loop's first sample, rather than far outside the sample.
    auto forward = looped(data, 0, 4, loop_forward);
    play(forward->sample, 3, 0xFFFFFFFF, 1, 0);
    mix_voices(out.data(), 1);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.position_frac, 0xFFFFFFFEu);

    // A forward loop shorter than the step wraps several times at once.
    play(forward->sample, 3, 0, 9, 0);
    mix_voices(out.data(), 1);
    EXPECT_EQ(voice.position, 0);

    // A loop of length 0 and a sample without data stop at once, reading nothing.
    auto empty_loop = looped(data, 3, 0, loop_forward);
    Sample no_data{};
    no_data.loop_start = 10;
    no_data.loop_length = 100;
    no_data.loop_mode = loop_forward;
    for (const Sample* sample : {&empty_loop->sample, &no_data}) {
        std::vector<float> silent(2 * 4);
        play(*sample, 3, 0, 1, 0);
        mix_voices(silent.data(), 4);
        EXPECT_EQ(voice.sample, nullptr);
        EXPECT_EQ(silent, std::vector<float>(2 * 4));
    }
}

TEST_F(MixerTest, StepsOfAWholeSampleRangeAreLimited)
{
    std::vector<int16_t> data(2001);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int16_t>(i * 7);
    auto owned = looped(data, 0, 2000, loop_forward);
    std::vector<float> limited(2 * 50);
    std::vector<float> huge(2 * 50);
    play(owned->sample, 5, 0, 255, 0xFFFFFFFF);
    mix_voices(limited.data(), 50);
    const Voice after_limited = mixer.voice_table[0];
    play(owned->sample, 5, 0, 300000, 0);
    mix_voices(huge.data(), 50);
    EXPECT_EQ(limited, huge);
    EXPECT_EQ(mixer.voice_table[0].position, after_limited.position);
}

TEST_F(MixerTest, NoFramesMixNothing)
{
    auto owned = looped(std::vector<int16_t>(11, 5), 0, 10, loop_forward);
    Voice& voice = play(owned->sample, 2, 0, 1, 0);
    float out[2] = {1.0f, 2.0f};
    mix_voices(out, 0);
    mix_voices(out, -3);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(voice.position, 2);
}

// Random samples, voices and runs: the engine against the plain definition.
class RandomVoices {
public:
    explicit RandomVoices(uint64_t seed) : random_(seed) { make_samples(); }

    void fill_table(Voice* voices)
    {
        for (int i = 0; i < mixed_voice_count; ++i)
            voices[i] = random_voice(i);
    }

    // What the voice update does between runs: now and then new targets.
    void retarget(Voice* voices)
    {
        for (int i = 0; i < mixed_voice_count; ++i) {
            if (chance(0.2)) {
                voices[i].gain_left = uniform(0, 255);
                voices[i].gain_right = uniform(0, 255);
            }
        }
    }

    // What a new note leaves on the channel's other voice once its ramp has
    // ended: every gain 0, the position still moving.
    void fade_out(Voice* voices)
    {
        for (int i = 0; i < mixed_voice_count; ++i) {
            if (chance(0.6)) {
                voices[i].gain_left = voices[i].gain_right = 0;
                voices[i].current_gain_left = voices[i].current_gain_right = 0;
                voices[i].ramp_remaining = 0;
            }
        }
    }

    int32_t run_length()
    {
        return chance(0.1) ? uniform(0, 3) : uniform(1, 700);
    }

    float noise() { return static_cast<float>(uniform(-40000, 40000)) * 0.37f; }

private:
    int32_t uniform(int64_t low, int64_t high)
    {
        return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(random_));
    }
    uint32_t bits() { return static_cast<uint32_t>(random_()); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void add_sample(uint32_t length, uint32_t loop_start, uint32_t loop_length, uint8_t mode)
    {
        auto owned = std::make_unique<OwnedSample>();
        owned->data.resize(length + 1);
        for (uint32_t i = 0; i < length; ++i)
            owned->data[i] = static_cast<int16_t>(uniform(-32768, 32767));
        owned->sample = Sample{owned->data.data(), length, loop_start, loop_length, 64, 0, mode, 128, 0};
        samples_.push_back(std::move(owned));
    }

    void make_samples()
    {
        for (int i = 0; i < 40; ++i) {
            const auto length = static_cast<uint32_t>(uniform(0, 3000));
            const uint32_t loop_start = length == 0 || chance(0.3) ? 0 : uniform(0, length - 1);
            const uint32_t room = length - loop_start;
            uint32_t loop_length = 0;
            if (room > 0)
                loop_length = chance(0.2) ? uniform(1, std::min<uint32_t>(room, 3)) : uniform(1, room);
            const int kind = uniform(0, 9);
            if (kind < 3)
                add_sample(length, 0, length, loop_none);
            else if (kind < 6)
                add_sample(length, loop_start, loop_length, loop_forward);
            else if (kind < 9)
                add_sample(length, loop_start, loop_length, loop_pingpong);
            else
                add_sample(length, loop_start, 0, static_cast<uint8_t>(chance(0.5) ? loop_forward : 6));
        }
        auto without_data = std::make_unique<OwnedSample>();
        without_data->sample.loop_start = 4;
        without_data->sample.loop_length = 30;
        without_data->sample.loop_mode = loop_pingpong;
        samples_.push_back(std::move(without_data));
    }

    Voice random_voice(int index)
    {
        Voice v{};
        v.index = index;
        if (chance(0.1))
            return v;
        const Sample& sample = samples_[uniform(0, samples_.size() - 1)]->sample;
        const uint32_t end = sample.loop_start + sample.loop_length;
        v.sample = &sample;
        v.direction = (sample.loop_mode & loop_pingpong) && chance(0.5) ? 2 : 1;
        const int where = uniform(0, 9);
        if (where < 7 && end > sample.loop_start)
            v.position = uniform(sample.loop_start, end - 1);
        else if (where < 8)
            v.position = v.direction == 1 ? static_cast<int32_t>(end) : static_cast<int32_t>(sample.loop_start);
        else
            v.position = uniform(-4, end + 4);
        v.position_frac = chance(0.1) ? (chance(0.5) ? 0 : 0xFFFFFFFF) : bits();

        const int speed = uniform(0, 9);
        if (speed == 0) {
            v.step = 0;
            v.step_frac = uniform(1, 1 << 12);  // below 2^-20 sample per frame
        } else if (speed < 7) {
            v.step = uniform(0, 1);
            v.step_frac = bits();
        } else if (speed < 9) {
            v.step = uniform(2, 300);
            v.step_frac = bits();
        } else {
            v.step = 1;
            v.step_frac = 0;
        }

        v.gain_left = uniform(0, 255);
        v.gain_right = uniform(0, 255);
        const int gains = uniform(0, 3);
        if (gains == 0) {
            v.current_gain_left = v.gain_left * 256;
            v.current_gain_right = v.gain_right * 256;
        } else if (gains == 1) {
            // What an interrupted ramp can leave: the targets plus a fraction of a unit.
            v.current_gain_left = v.gain_left * 256 + uniform(0, 255);
            v.current_gain_right = v.gain_right * 256 + uniform(0, 255);
        } else {
            v.current_gain_left = uniform(0, 255 * 256);
            v.current_gain_right = uniform(0, 255 * 256);
        }
        if (gains == 3) {
            // A ramp in progress, continuing or with targets changed since.
            v.ramp_remaining = uniform(1, mixer.ramp_frames);
            v.ramp_target_left = chance(0.7) ? v.gain_left : uniform(0, 255);
            v.ramp_target_right = v.gain_right;
            v.ramp_step_left = static_cast<float>(uniform(-255, 255) / 255.0 * mixer.ramp_scale);
            v.ramp_step_right = static_cast<float>(uniform(-255, 255) / 255.0 * mixer.ramp_scale);
        }
        return v;
    }

    std::mt19937_64 random_;
    std::vector<std::unique_ptr<OwnedSample>> samples_;
};

// Runs of random voices through the engine and the plain definition side by
// side, over a bus of noise; `faded` fades out most voices before each trial;
// `recorded` records each run's mixing and mixes the recording afterwards.
void check_against_definition(bool faded, bool recorded = false)
{
    for (const LoopChoice& choice : loop_choices()) {
        choice.select();
        RandomVoices random(20240611);
        Voice expected[mixed_voice_count];
        for (int trial = 0; trial < 120; ++trial) {
            random.fill_table(mixer.voice_table);
            if (faded)
                random.fade_out(mixer.voice_table);
            std::memcpy(static_cast<void*>(expected), mixer.voice_table, sizeof expected);
            for (int run = 0; run < 4; ++run) {
                const int32_t frames = random.run_length();
                std::vector<float> out(2 * static_cast<std::size_t>(frames) + 2);
                for (float& value : out)
                    value = random.noise();
                std::vector<float> reference = out;
                if (recorded) {
                    MixPlan plan;
                    mix_plan_record(&plan, out.data());
                    mix_voices(out.data(), frames);
                    mix_plan_record(nullptr);
                    mix_plan_run(plan, out.data());
                } else {
                    mix_voices(out.data(), frames);
                }
                reference_mix_voices(expected, reference.data(), frames, mixer.ramp_frames, mixer.ramp_scale);

                const std::string where = std::string(choice.name) + " trial " + std::to_string(trial) +
                                          " run " + std::to_string(run) + " frames " + std::to_string(frames);
                for (std::size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(reference[i]))
                        << where << " float " << i;
                for (int v = 0; v < mixed_voice_count; ++v)
                    ASSERT_EQ(describe(mixer.voice_table[v]), describe(expected[v])) << where << " voice " << v;
                random.retarget(mixer.voice_table);
                std::memcpy(static_cast<void*>(expected), mixer.voice_table, sizeof expected);
            }
        }
    }
}

TEST_F(MixerTest, MatchesTheDefinitionBitForBit)
{
    check_against_definition(false);
}

// Faded-out voices are not added, only moved on: the same bus, positions,
// loop directions and stops as adding their zeros.
TEST_F(MixerTest, FadedOutVoicesMatchTheDefinition)
{
    check_against_definition(true);
}

// Mixing recorded on one thread and done later gives the same bus, and moves
// the voices on as mixing at once does.
TEST_F(MixerTest, RecordedMixingMatchesTheDefinition)
{
    check_against_definition(false, true);
    check_against_definition(true, true);
}

}  // namespace

