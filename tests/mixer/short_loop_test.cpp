// Loops about as long as a step or shorter: the voice meets an end point on
// nearly every frame, or on every one, and each frame is a segment of its
// own. These are the dearest voices to mix, and the mixer goes its own quick
// way with them; it must still match the plain definition bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mixer/mix_span.h"
#include "mixer/mixer.h"
#include "mixer/voice.h"
#include "song/song.h"
#include "tests/mixer/loop_choices.h"
#include "tests/mixer/mixer_check.h"
#include "tests/mixer/reference_mixer.h"

namespace {

// Steps as 32.32 numbers, around the loop length and the largest step.
std::vector<uint64_t> steps_around(uint32_t loop_length)
{
    const uint64_t length = uint64_t{loop_length} << 32;
    return {length - (uint64_t{1} << 20), length - 1, length, length + 1, length + (uint64_t{1} << 20),
            length + (length >> 1) + 12345, 2 * length + 1, (uint64_t{255} << 32) + 0xFFFF0000,
            uint64_t{300} << 32};
}

// How the voice's gains stand when the run starts.
enum class Gains { steady, fraction_left, ramp_starting, ramp_running, below_zero };

void set_gains(Voice& voice, Gains gains, int seed)
{
    voice.gain_left = 40 + seed % 200;
    voice.gain_right = 250 - seed % 190;
    voice.current_gain_left = voice.gain_left * 256;
    voice.current_gain_right = voice.gain_right * 256;
    switch (gains) {
    case Gains::steady:
        break;
    case Gains::fraction_left:  // what an interrupted ramp leaves
        voice.current_gain_left += 77;
        voice.current_gain_right += 200;
        break;
    case Gains::ramp_starting:
        voice.current_gain_left = 0;
        voice.current_gain_right = 255 * 256 - seed;
        break;
    case Gains::ramp_running:
        voice.current_gain_left = 3000 + seed;
        voice.ramp_target_left = voice.gain_left;
        voice.ramp_target_right = voice.gain_right;
        voice.ramp_step_left = static_cast<float>((voice.gain_left - 11.0) / 255.0 * mixer.ramp_scale);
        voice.ramp_step_right = -static_cast<float>(19.0 / 255.0 * mixer.ramp_scale);
        voice.ramp_remaining = 1 + seed % mixer.ramp_frames;
        break;
    case Gains::below_zero:  // an envelope level under 0
        voice.gain_left = -30;
        voice.current_gain_left = 20 * 256;
        break;
    }
}

TEST(ShortLoops, MixLikeTheDefinitionBitForBit)
{
    const MixLoops saved_loops = mix_loops;
    const bool saved_window = mix_with_window;
    mixer_configure(44100);
    std::mt19937_64 random(77);

    std::vector<std::unique_ptr<OwnedSample>> samples;
    for (uint32_t loop_length : {1u, 2u, 3u})
        for (uint32_t loop_start : {0u, 5u})
            for (uint8_t mode : {loop_forward, loop_pingpong}) {
                // The loop ends one sample before the data, as in a sample whose last one lies beyond it.
                std::vector<int16_t> data(loop_start + loop_length + 2);
                for (int16_t& value : data)
                    value = static_cast<int16_t>(random());
                samples.push_back(looped(std::move(data), loop_start, loop_length, mode));
            }

    const Gains all_gains[] = {Gains::steady, Gains::fraction_left, Gains::ramp_starting, Gains::ramp_running,
                               Gains::below_zero};
    // Short runs and a block's worth, which cross a ramp's end.
    const int32_t runs[] = {1, 2, 3, 130, 882};

    for (const LoopChoice& choice : loop_choices()) {
        choice.select();
        for (const auto& owned : samples) {
            const Sample& sample = owned->sample;
            for (uint64_t step : steps_around(sample.loop_length)) {
                // All the voices at once: each its own gains, direction and position in the loop.
                mixer_clear_voices();
                for (int v = 0; v < mixed_voice_count; ++v) {
                    Voice& voice = mixer.voice_table[v];
                    voice.sample = &sample;
                    voice.step = static_cast<int32_t>(step >> 32);
                    voice.step_frac = static_cast<uint32_t>(step);
                    voice.direction = sample.loop_mode == loop_pingpong && v % 2 ? 2 : 1;
                    const uint64_t offset = random() % (uint64_t{sample.loop_length} << 32);
                    const uint64_t position = (uint64_t{sample.loop_start} << 32) + offset;
                    voice.position = static_cast<int32_t>(position >> 32);
                    voice.position_frac = v % 8 == 7 ? 0xFFFFFFFF : static_cast<uint32_t>(position);
                    set_gains(voice, all_gains[v % std::size(all_gains)], v);
                }
                Voice expected[mixed_voice_count];
                std::memcpy(static_cast<void*>(expected), mixer.voice_table, sizeof expected);

                for (int32_t frames : runs) {
                    std::vector<float> out(2 * static_cast<std::size_t>(frames));
                    for (float& value : out)
                        value = static_cast<float>(static_cast<int32_t>(random() % 80001) - 40000) * 0.37f;
                    std::vector<float> reference = out;
                    mix_voices(out.data(), frames);
                    reference_mix_voices(expected, reference.data(), frames, mixer.ramp_frames, mixer.ramp_scale);

                    const std::string where = std::string(choice.name) + " loop " +
                                              std::to_string(sample.loop_start) + "+" +
                                              std::to_string(sample.loop_length) + " mode " +
                                              std::to_string(sample.loop_mode) + " step " + std::to_string(step) +
                                              " frames " + std::to_string(frames);
                    for (std::size_t i = 0; i < out.size(); ++i)
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(reference[i]))
                            << where << " float " << i;
                    for (int v = 0; v < mixed_voice_count; ++v)
                        ASSERT_EQ(describe(mixer.voice_table[v]), describe(expected[v])) << where << " voice " << v;
                }
            }
        }
    }
    mix_loops = saved_loops;
    mix_with_window = saved_window;
}

}  // namespace
