// The vector loops behind mix_span_fixed and mix_span_ramp. Each mixes the
// stretch's first frames in whole passes, every product, sum and rounding the
// plain loop's own, lane by lane, and returns how many it mixed; the plain
// loop mixes the rest. With a ramp, gains[] holds the running gains after the
// frames mixed; without one, gains[] are the fixed gains and steps[] is unused.
// Only for stretches whose every read lies inside 0..length.
#pragma once

#include <cstdint>
#include <cstring>

#include "mixer/mix_frame.h"
#include "mixer/mix_span.h"

#if defined(__x86_64__) || defined(__i386__)
#define MIX_HAS_AVX2_LOOPS 1
// The AVX-512 loops are left out of 32-bit programs: the 32-bit Windows player
// is small and mixes in real time, where the AVX2 loops are already far ahead.
#if defined(__x86_64__)
#define MIX_HAS_AVX512_LOOPS 1
#endif
#endif
#if defined(__wasm_simd128__)
#define MIX_HAS_SIMD128_LOOPS 1
#endif

// Both neighbours of the position in one 32-bit load, the first in the low half.
inline int32_t sample_pair(const int16_t* data, uint64_t position)
{
    int32_t pair;
    std::memcpy(&pair, data + whole_part(position), sizeof pair);
    return pair;
}

#ifdef MIX_HAS_AVX2_LOOPS
#define MIX_AVX2 __attribute__((target("avx2")))
// Four frames per pass.
template <bool ramp>
MIX_AVX2 int32_t avx2_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2]);
#endif

#ifdef MIX_HAS_AVX512_LOOPS
#define MIX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
// Eight frames per pass; with `window`, the samples of a pass come from one
// vector load where the stretch's step lets one window cover them.
template <bool ramp>
MIX_AVX512 int32_t avx512_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2],
                                 bool window);
#endif

#ifdef MIX_HAS_SIMD128_LOOPS
// Two frames per pass, in WebAssembly's 128-bit vectors.
template <bool ramp>
int32_t simd128_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2]);
#endif
