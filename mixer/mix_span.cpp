#include "mixer/mix_span.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define MIX_HAS_AVX2_LOOPS 1
#endif

namespace {

// Every sample position of a stretch is the first one plus whole steps: the
// lowest fraction bit that each frame drops is already gone from both.
inline int32_t whole_part(uint64_t position)
{
    return static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
}

// The interpolated sample at the position: exact in double precision, since
// the 31-bit weight times a 17-bit difference needs at most 48 bits.
template <bool checked>
inline double sample_at(const MixSpan& span, uint64_t position)
{
    const int32_t i = whole_part(position);
    int32_t s0;
    int32_t s1;
    if constexpr (checked) {
        const auto read = [&](int64_t at) { return at >= 0 && at <= span.length ? span.data[at] : 0; };
        s0 = read(i);
        s1 = read(int64_t{i} + 1);
    } else {
        s0 = span.data[i];
        s1 = span.data[i + 1];
    }
    const double weight = static_cast<double>(static_cast<uint32_t>(position) >> 1) * 0x1p-31;
    return s0 + weight * (s1 - s0);
}

inline void add_frame(float* frame, double x, double gain_left, double gain_right)
{
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + x * gain_left);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + x * gain_right);
}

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
bool reads_inside(const MixSpan& span, int32_t frames)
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

// Both neighbours of the position in one 32-bit load, the first in the low half.
inline int32_t sample_pair(const int16_t* data, uint64_t position)
{
    int32_t pair;
    std::memcpy(&pair, data + whole_part(position), sizeof pair);
    return pair;
}

// Four frames per pass, every product and sum the scalar loop's own, lane by
// lane. The samples are fetched by plain loads: gathers are slower on some
// processors.
template <bool ramp>
__attribute__((target("avx2"))) int32_t avx2_frames(const MixSpan& span, int32_t frames, double gains[2],
                                                     const double steps[2])
{
    const uint64_t step = span.step;
    uint64_t position = span.position;
    // The same positions in vector lanes, for the interpolation weights.
    __m256i positions = _mm256_set_epi64x(static_cast<int64_t>(position + 3 * step),
                                          static_cast<int64_t>(position + 2 * step),
                                          static_cast<int64_t>(position + step), static_cast<int64_t>(position));
    const __m256i advance = _mm256_set1_epi64x(static_cast<int64_t>(4 * step));
    const __m256i fraction_mask = _mm256_set1_epi64x(0xFFFFFFFE);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i one_bits = _mm256_castpd_si256(one);
    const int16_t* data = span.data;
    float* out = span.out;

    __m128d gain = _mm_setr_pd(gains[0], gains[1]);
    const __m128d gain_step = _mm_setr_pd(steps[0], steps[1]);
    __m256d gains_01 = _mm256_set_m128d(gain, gain);
    __m256d gains_23 = gains_01;

    int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        const __m128i pair =
            _mm_setr_epi32(sample_pair(data, position), sample_pair(data, position + step),
                           sample_pair(data, position + 2 * step), sample_pair(data, position + 3 * step));
        position += 4 * step;
        // The fraction's upper 31 bits as the mantissa of 1 + t; less 1 leaves t exactly.
        const __m256i weight_mantissa = _mm256_slli_epi64(_mm256_and_si256(positions, fraction_mask), 20);
        const __m256d weight = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(weight_mantissa, one_bits)), one);
        positions = _mm256_add_epi64(positions, advance);
        const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
        const __m128i difference = _mm_sub_epi32(_mm_srai_epi32(pair, 16), s0);
        const __m256d x =
            _mm256_add_pd(_mm256_cvtepi32_pd(s0), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(difference)));

        if constexpr (ramp) {
            const __m128d g1 = _mm_add_pd(gain, gain_step);
            const __m128d g2 = _mm_add_pd(g1, gain_step);
            const __m128d g3 = _mm_add_pd(g2, gain_step);
            gains_01 = _mm256_set_m128d(g1, gain);
            gains_23 = _mm256_set_m128d(g3, g2);
            gain = _mm_add_pd(g3, gain_step);
        }

        float* frame = out + 2 * k;
        const __m256 mixed = _mm256_loadu_ps(frame);
        __m256d frames_01 = _mm256_cvtps_pd(_mm256_castps256_ps128(mixed));
        __m256d frames_23 = _mm256_cvtps_pd(_mm256_extractf128_ps(mixed, 1));
        frames_01 = _mm256_add_pd(frames_01, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x50), gains_01));
        frames_23 = _mm256_add_pd(frames_23, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xFA), gains_23));
        _mm256_storeu_ps(frame, _mm256_set_m128(_mm256_cvtpd_ps(frames_23), _mm256_cvtpd_ps(frames_01)));
    }
    if constexpr (ramp)
        _mm_storeu_pd(gains, gain);
    return k;
}

// Asked of the processor directly: the compiler's own probe is several times
// the size of this, which matters in a program that ships its song.
bool processor_has_avx2()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    // The system must keep the 256-bit registers across thread switches.
    unsigned saved_low = 0, saved_high = 0;
    __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned sse_and_avx_state = 6;
    if ((saved_low & sse_and_avx_state) != sse_and_avx_state)
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

#else

template <bool ramp>
int32_t avx2_frames(const MixSpan&, int32_t, double[2], const double[2])
{
    return 0;
}

bool processor_has_avx2()
{
    return false;
}

#endif

}  // namespace

bool mix_with_avx2 = processor_has_avx2();

void mix_span_fixed(const MixSpan& span, int32_t frames, double gain_left, double gain_right)
{
    if (frames <= 0)
        return;
    if (!reads_inside(span, frames)) {
        scalar_fixed<true>(span, 0, frames, gain_left, gain_right);
        return;
    }
    int32_t done = 0;
    if (mix_with_avx2) {
        double gains[2] = {gain_left, gain_right};
        const double no_steps[2] = {0.0, 0.0};
        done = avx2_frames<false>(span, frames, gains, no_steps);
    }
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
    const int32_t done = mix_with_avx2 ? avx2_frames<true>(span, frames, gains, steps) : 0;
    scalar_ramp<false>(span, done, frames, gains, steps);
}
