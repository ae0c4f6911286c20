// Unpacking the embedded song's image, packed, as the player does once at
// start-up (the target: under 2 ms); and packing it, for the packer's speed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "song/unpack.h"
#include "tools/io/file_io.h"
#include "tools/pack/packer.h"

namespace {

// Read from SOURCE_DIR's assets on the first call and kept for the whole run; a failed read aborts
// the process.
const std::vector<uint8_t>& song_image()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_whole_file(SOURCE_DIR "/assets/song.img", bytes, error))
            std::abort();
        return bytes;
    }();
    return image;
}

}  // namespace

static void BM_UnpackSongImage(benchmark::State& state)
{
    // Packing and the output buffer are set up outside the timed loop, so only unpacking is
    // measured.
    const std::vector<uint8_t> packed = pack_image(song_image());
    const auto out = std::make_unique<uint8_t[]>(song_image().size());
    for (auto _ : state) {
        const UnpackResult result = unpack(packed.data(), packed.size(), out.get(), song_image().size());
        benchmark::DoNotOptimize(result);
        // A fault skips the benchmark rather than report a time for a broken unpack.
        if (result.fault != UnpackFault::none)
            state.SkipWithError("the packed song does not unpack");
    }
    // Both benchmarks count unpacked bytes, so their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * song_image().size()));
}
BENCHMARK(BM_UnpackSongImage)->Unit(benchmark::kMicrosecond);

static void BM_PackSongImage(benchmark::State& state)
{
    // Each pass packs the whole image anew, and DoNotOptimize keeps the result from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(pack_image(song_image()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * song_image().size()));
}
BENCHMARK(BM_PackSongImage)->Unit(benchmark::kMillisecond);
