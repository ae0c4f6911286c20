// The render thread's work per block: the embedded song's ticks, the mix and
// the 16-bit conversion of one 20 ms block, through the offline path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/embedded_image.h"

static void BM_RenderBlock(benchmark::State& state)
{
    audio_configure(44100);
    Song* song = song_load(embedded_image().data());
    offline_start(song, starting_global_volume);
    for (auto _ : state)
        benchmark::DoNotOptimize(offline_render_block());
    // A block is 884 frames, about 20 ms of sound.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations() * audio.block_frames),
                                                  benchmark::Counter::kIsRate);
    playback_stop();
    song_free(song);
}
BENCHMARK(BM_RenderBlock)->Unit(benchmark::kMicrosecond);

// The 16-bit conversion of one block of mixed sound, limits and rounding
// included.
static void BM_FloatToPcm16(benchmark::State& state)
{
    constexpr int32_t frames = 884;
    std::vector<float> mixed(2 * frames);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<float>((static_cast<int64_t>(i) * 7919) % 80000 - 40000) + 0.25f;
    std::vector<int16_t> pcm(2 * frames);
    for (auto _ : state) {
        float_to_pcm16(pcm.data(), mixed.data(), frames);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloatToPcm16);
