// The floor under the mixing loops: the arithmetic that defines one voice's
// frame, and nothing else, at this processor's throughput. Per frame: two
// conversions of the samples and the weight's subtraction, a product and a
// sum for the interpolated sample; per side, the bus float widened, a product
// and a sum, and the rounding back to float; per pass the two shuffles that
// put each sample beside itself. No loads, stores or position arithmetic:
// inputs come from registers the compiler must take as changed on every pass
// and results go to registers it must take as used, and eight passes stand
// independent, so that only throughput counts. Reported as steady_gains is,
// in ns per voice-frame: loops 1 AVX2 (four frames a pass), 2 AVX-512 (eight).
#include <benchmark/benchmark.h>

#include "mixer/mix_span.h"

#if defined(__x86_64__)
// GCC 12 warns about the operand its own AVX-512 intrinsics leave undefined
// on purpose (its bug 105593).
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace {

constexpr int passes = 8;
constexpr int64_t rounds = 1024;

__attribute__((target("avx2"))) void avx2_floor(benchmark::State& state)
{
    __m128i s0[passes], difference[passes];
    __m256d weight_bits[passes];
    __m256 bus[passes];
    for (int p = 0; p < passes; ++p) {
        s0[p] = _mm_set1_epi32(100 + p);
        difference[p] = _mm_set1_epi32(-3 * p);
        weight_bits[p] = _mm256_set1_pd(1.25 + p * 0.01);
        bus[p] = _mm256_set1_ps(static_cast<float>(p));
    }
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d gains = _mm256_setr_pd(0.5, 0.25, 0.5, 0.25);
    for (auto _ : state) {
        for (int64_t round = 0; round < rounds; ++round) {
            for (int p = 0; p < passes; ++p) {
                __asm__ volatile("" : "+x"(s0[p]), "+x"(difference[p]), "+x"(weight_bits[p]), "+x"(bus[p]));
                const __m256d weight = _mm256_sub_pd(weight_bits[p], one);
                const __m256d x = _mm256_add_pd(_mm256_cvtepi32_pd(s0[p]),
                                                _mm256_mul_pd(weight, _mm256_cvtepi32_pd(difference[p])));
                const __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(bus[p]));
                const __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(bus[p], 1));
                const __m256d mixed_low = _mm256_add_pd(low, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x50), gains));
                const __m256d mixed_high = _mm256_add_pd(high, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xFA), gains));
                const __m256 result = _mm256_set_m128(_mm256_cvtpd_ps(mixed_high), _mm256_cvtpd_ps(mixed_low));
                __asm__ volatile("" : : "x"(result));
            }
        }
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rounds * passes * 4) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

__attribute__((target("avx512f,avx512dq,avx512vl"))) void avx512_floor(benchmark::State& state)
{
    __m256i s0[passes], difference[passes];
    __m512d weight_bits[passes];
    __m256 bus[passes][2];
    for (int p = 0; p < passes; ++p) {
        s0[p] = _mm256_set1_epi32(100 + p);
        difference[p] = _mm256_set1_epi32(-3 * p);
        weight_bits[p] = _mm512_set1_pd(1.25 + p * 0.01);
        bus[p][0] = bus[p][1] = _mm256_set1_ps(static_cast<float>(p));
    }
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d gains = _mm512_setr_pd(0.5, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.25);
    for (auto _ : state) {
        for (int64_t round = 0; round < rounds; ++round) {
            for (int p = 0; p < passes; ++p) {
                __asm__ volatile("" : "+v"(s0[p]), "+v"(difference[p]), "+v"(weight_bits[p]), "+v"(bus[p][0]),
                                 "+v"(bus[p][1]));
                const __m512d weight = _mm512_sub_pd(weight_bits[p], one);
                const __m512d x = _mm512_add_pd(_mm512_cvtepi32_pd(s0[p]),
                                                _mm512_mul_pd(weight, _mm512_cvtepi32_pd(difference[p])));
                const __m512d mixed_0123 =
                    _mm512_add_pd(_mm512_cvtps_pd(bus[p][0]), _mm512_mul_pd(_mm512_unpacklo_pd(x, x), gains));
                const __m512d mixed_4567 =
                    _mm512_add_pd(_mm512_cvtps_pd(bus[p][1]), _mm512_mul_pd(_mm512_unpackhi_pd(x, x), gains));
                const __m256 low = _mm512_cvtpd_ps(mixed_0123);
                const __m256 high = _mm512_cvtpd_ps(mixed_4567);
                __asm__ volatile("" : : "v"(low), "v"(high));
            }
        }
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rounds * passes * 8) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void mixing_floor(benchmark::State& state)
{
    const MixLoops kind = state.range(0) == 1 ? MixLoops::avx2 : MixLoops::avx512;
    if (kind > fastest_mix_loops()) {
        state.SkipWithError("the processor lacks these loops");
        return;
    }
    if (kind == MixLoops::avx2)
        avx2_floor(state);
    else
        avx512_floor(state);
}

}  // namespace

BENCHMARK(mixing_floor)->ArgNames({"loops"})->Arg(1)->Arg(2);

#endif
