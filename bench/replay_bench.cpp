// Replayer cost per tick on the embedded song: row processing, tick effects,
// envelopes and the voice update of every channel, without mixing.
#include <benchmark/benchmark.h>

#include "output/audio.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/embedded_image.h"

static void BM_SongTick(benchmark::State& state)
{
    audio_configure(44100);
    Song* song = song_load(embedded_image().data());
    song_start(song, starting_global_volume);
    for (auto _ : state)
        song_tick(song);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    song_free(song);
}
BENCHMARK(BM_SongTick)->Unit(benchmark::kNanosecond);
