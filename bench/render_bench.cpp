// The render thread's work per block: the embedded song's ticks, the mix and
// the 16-bit conversion of one 20 ms block, through the offline path.
#include <benchmark/benchmark.h>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "song/song_image.h"

static void BM_RenderBlock(benchmark::State& state)
{
    audio_configure(44100);
    Song* song = song_load(SongImage);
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
