// Conversion cost per sample codec: encoding one second of a sample at 44100
// samples per second. The ADPCM encoders search every block's header values,
// so they are the ones to watch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tools/codecs/sample_codec.h"

namespace {

std::vector<int16_t> one_second()
{
    std::vector<int16_t> samples(44100);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lrint(9000 * std::sin(0.03 * double(i)) +
                                                     4000 * std::sin(0.0071 * double(i) * double(i % 97))));
    return samples;
}

void BM_EncodeSecond(benchmark::State& state)
{
    const uint8_t row = static_cast<uint8_t>(state.range(0));
    const std::vector<int16_t> samples = one_second();
    for (auto _ : state)
        benchmark::DoNotOptimize(encode_with_codec(row, samples));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
    state.SetLabel(codec_name(row));
}

}  // namespace

BENCHMARK(BM_EncodeSecond)
    ->Arg(codec_alaw)
    ->Arg(codec_mulaw)
    ->Arg(codec_ms_adpcm)
    ->Arg(codec_ima_adpcm)
    ->Arg(codec_gsm)
    ->Unit(benchmark::kMillisecond);
