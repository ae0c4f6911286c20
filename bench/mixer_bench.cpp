// Mixer speed in nanoseconds per voice-frame: 8 and 32 voices on looping
// samples, with steady gains and with every frame inside a gain ramp, and on
// the short loops of chip sounds, where a voice reaches its loop end every 16
// to 64 frames and the work of each stretch counts as much as the frames; through
// each kind of loop: 0 plain, 1 AVX2, 2 AVX-512 with its sample window,
// 3 AVX-512 with a load per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mixer/mix_span.h"
#include "mixer/mixer.h"
#include "song/song.h"

namespace {

constexpr int32_t block_frames = 884;

struct MixerBench {
    std::vector<int16_t> data;
    Sample sample{};
    std::vector<float> out;

    MixerBench(int voices, bool short_loop = false)
    {
        std::mt19937 random(7);
        data.resize(40001);
        for (int16_t& value : data)
            value = static_cast<int16_t>(std::uniform_int_distribution<int>(-20000, 20000)(random));
        // The chip sound: 64 samples looping over their first 32.
        sample = short_loop ? Sample{data.data(), 64, 0, 32, 64, 0, loop_forward, 128, 0}
                            : Sample{data.data(), 40000, 4000, 36000, 64, 0, loop_forward, 128, 0};
        out.assign(2 * block_frames, 0.0f);

        mixer_configure(44100);
        for (int i = 0; i < voices; ++i) {
            Voice& voice = mixer.voice_table[i];
            voice.sample = &sample;
            voice.direction = 1;
            voice.position = short_loop ? i : 1000 * i;
            // From about a fifth of a sample per frame (8363 Hz) to above one;
            // on the short loop from a half to two samples per frame.
            const uint32_t rate = short_loop ? 22050 + 66150 * static_cast<uint32_t>(i) / static_cast<uint32_t>(voices)
                                             : 4000 + 1500 * static_cast<uint32_t>(i);
            const uint64_t step = (uint64_t{rate} << 32) / 44100;
            voice.step = static_cast<int32_t>(step >> 32);
            voice.step_frac = static_cast<uint32_t>(step);
            voice.gain_left = 100 + i;
            voice.gain_right = 150 - i;
            voice.current_gain_left = voice.gain_left * 256;
            voice.current_gain_right = voice.gain_right * 256;
        }
    }
};

// The loops of the benchmark's second argument; false where the processor has none such.
bool use_loops(benchmark::State& state)
{
    constexpr MixLoops kinds[] = {MixLoops::plain, MixLoops::avx2, MixLoops::avx512, MixLoops::avx512};
    const int64_t kind = state.range(1);
    if (kinds[kind] > fastest_mix_loops()) {
        state.SkipWithError("the processor lacks these loops");
        return false;
    }
    mix_loops = kinds[kind];
    mix_with_window = kind != 3;
    return true;
}

void report(benchmark::State& state, int voices, int64_t frames_per_pass)
{
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * frames_per_pass * voices) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steady gains: one block per pass.
void steady_gains(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    if (!use_loops(state))
        return;
    MixerBench bench(voices);
    for (auto _ : state) {
        mix_voices(bench.out.data(), block_frames);
        benchmark::ClobberMemory();
    }
    report(state, voices, block_frames);
}

// Every frame ramps: new targets before each run of one ramp's length.
void ramping_gains(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    if (!use_loops(state))
        return;
    MixerBench bench(voices);
    int32_t swing = 0;
    for (auto _ : state) {
        swing ^= 40;
        for (int i = 0; i < voices; ++i)
            mixer.voice_table[i].gain_left = 100 + i + swing;
        mix_voices(bench.out.data(), mixer.ramp_frames);
        benchmark::ClobberMemory();
    }
    report(state, voices, mixer.ramp_frames);
}

// Steady gains on short loops: one block per pass.
void short_loops(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    if (!use_loops(state))
        return;
    MixerBench bench(voices, true);
    for (auto _ : state) {
        mix_voices(bench.out.data(), block_frames);
        benchmark::ClobberMemory();
    }
    report(state, voices, block_frames);
}

}  // namespace

BENCHMARK(steady_gains)->ArgNames({"voices", "loops"})->ArgsProduct({{8, 32}, {0, 1, 2, 3}});
BENCHMARK(short_loops)->ArgNames({"voices", "loops"})->ArgsProduct({{8}, {0, 1, 2, 3}});
BENCHMARK(ramping_gains)->ArgNames({"voices", "loops"})->ArgsProduct({{8, 32}, {0, 1, 2, 3}});
