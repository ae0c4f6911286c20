#include "mixer/mix_span.h"

#include "mixer/mix_frame.h"
#include "mixer/vector_loops.h"

#ifdef MIX_HAS_AVX2_LOOPS
#include <cpuid.h>
#endif

namespace {

template <bool checked>
void scalar_fixed(const MixSpan& span, int32_t first, int32_t frames, double gain_left, double gain_right)
{
    uint64_t position = span.position + static_cast<uint64_t>(first) * span.step;
    for (int32_t k = first; k < frames; ++k, position += span.step)
        add_frame(span.out + 2 * k, sample_at<checked>(span, position), gain_left, gain_right);
}

template <bool checked>
void scalar_ramp(const MixSpan& span, int32_t first, int32_t frames, double gains[2], const double steps[2])
{
    uint64_t position = span.position + static_cast<uint64_t>(first) * span.step;
    for (int32_t k = first; k < frames; ++k, position += span.step) {
        add_frame(span.out + 2 * k, sample_at<checked>(span, position), gains[0], gains[1]);
        gains[0] += steps[0];
        gains[1] += steps[1];
    }
}

// True when every frame reads inside 0..length: the positions move one way,
// so the first and the last frame bound all the others.
inline bool reads_inside(const MixSpan& span, int32_t frames)
{
    int64_t travel;
    int64_t last;
    const int64_t first = static_cast<int64_t>(span.position);
    if (__builtin_mul_overflow(int64_t{frames - 1}, static_cast<int64_t>(span.step), &travel) ||
        __builtin_add_overflow(first, travel, &last))
        return false;
    const int64_t low = (first < last ? first : last) >> 32;
    const int64_t high = (first < last ? last : first) >> 32;
    return low >= 0 && high < int64_t{span.length};
}

#ifdef MIX_HAS_AVX2_LOOPS

// Asked of the processor directly: the compiler's own probe is several times
// the size of this, which matters in a program that ships its song.
MixLoops processor_loops()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return MixLoops::plain;
    // The system must keep the vector registers across thread switches: those
    // of 256 bits for AVX2, and also the mask registers and those of 512 bits
    // for AVX-512.
    unsigned saved_low = 0, saved_high = 0;
    __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned sse_and_avx_state = 0x06;
    if ((saved_low & sse_and_avx_state) != sse_and_avx_state || !__get_cpuid_count(7, 0, &a, &b, &c, &d) ||
        !(b & bit_AVX2))
        return MixLoops::plain;
#ifdef MIX_HAS_AVX512_LOOPS
    constexpr unsigned avx512_state = 0xE0;
    constexpr unsigned avx512_parts = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
    if ((saved_low & avx512_state) == avx512_state && (b & avx512_parts) == avx512_parts)
        return MixLoops::avx512;
#endif
    return MixLoops::avx2;
}

#elif defined(MIX_HAS_SIMD128_LOOPS)

// A WebAssembly module with SIMD instructions loads only where they run.
MixLoops processor_loops()
{
    return MixLoops::simd128;
}

#else

MixLoops processor_loops()
{
    return MixLoops::plain;
}

#endif

}  // namespace

MixLoops fastest_mix_loops()
{
    return processor_loops();
}

MixLoops mix_loops = fastest_mix_loops();
bool mix_with_window = true;

namespace {

// The vector loops' share of the stretch: the frames they mixed (none where
// the processor has no vector loops).
template <bool ramp>
int32_t vector_frames([[maybe_unused]] const MixSpan& span, [[maybe_unused]] int32_t frames,
                      [[maybe_unused]] double gains[2], [[maybe_unused]] const double steps[2])
{
    switch (mix_loops) {
#ifdef MIX_HAS_AVX512_LOOPS
    case MixLoops::avx512:
        return avx512_frames<ramp>(span, frames, gains, steps, mix_with_window);
#endif
#ifdef MIX_HAS_AVX2_LOOPS
    case MixLoops::avx2:
        return avx2_frames<ramp>(span, frames, gains, steps);
#endif
#ifdef MIX_HAS_SIMD128_LOOPS
    case MixLoops::simd128:
        return simd128_frames<ramp>(span, frames, gains, steps);
#endif
    default:
        return 0;
    }
}

}  // namespace

void mix_span_fixed(const MixSpan& span, int32_t frames, double gain_left, double gain_right)
{
    if (frames <= 0)
        return;
    if (!reads_inside(span, frames)) {
        scalar_fixed<true>(span, 0, frames, gain_left, gain_right);
        return;
    }
    double gains[2] = {gain_left, gain_right};
    const double no_steps[2] = {0.0, 0.0};
    const int32_t done = vector_frames<false>(span, frames, gains, no_steps);
    scalar_fixed<false>(span, done, frames, gain_left, gain_right);
}

void mix_span_ramp(const MixSpan& span, int32_t frames, double gains[2], const double steps[2])
{
    if (frames <= 0)
        return;
    if (!reads_inside(span, frames)) {
        scalar_ramp<true>(span, 0, frames, gains, steps);
        return;
    }
    const int32_t done = vector_frames<true>(span, frames, gains, steps);
    scalar_ramp<false>(span, done, frames, gains, steps);
}
