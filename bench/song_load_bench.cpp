// Start-up cost of the song: parsing the embedded image and decoding every
// sample, then releasing it all.
#include <benchmark/benchmark.h>

#include "song/song.h"
#include "song/song_image.h"

static void BM_SongLoadAndFree(benchmark::State& state)
{
    for (auto _ : state) {
        Song* song = song_load(SongImage);
        benchmark::DoNotOptimize(song);
        song_free(song);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SongImageSize));
}
BENCHMARK(BM_SongLoadAndFree)->Unit(benchmark::kMicrosecond);
