// Start-up cost of the song: parsing the embedded image and decoding every
// sample, then releasing it all.
#include <benchmark/benchmark.h>

#include "song/song.h"
#include "tests/support/embedded_image.h"

static void BM_SongLoadAndFree(benchmark::State& state)
{
    for (auto _ : state) {
        Song* song = song_load(embedded_image().data());
        benchmark::DoNotOptimize(song);
        song_free(song);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * embedded_image().size()));
}
BENCHMARK(BM_SongLoadAndFree)->Unit(benchmark::kMicrosecond);
