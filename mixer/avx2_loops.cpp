// The AVX2 loops: four frames per pass.
#include "mixer/vector_loops.h"

#ifdef MIX_HAS_AVX2_LOOPS

#include <immintrin.h>

// The samples are fetched by plain loads: gathers are slower on some
// processors.
template <bool ramp>
MIX_AVX2 int32_t avx2_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2])
{
    // Positions are fixed point with the whole sample in the upper 32 bits; this scalar copy moves
    // the fetches along, and the lane copy below gives the weights.
    const uint64_t step = span.step;
    uint64_t position = span.position;
    // The same positions in vector lanes, for the interpolation weights.
    __m256i positions = _mm256_set_epi64x(static_cast<int64_t>(position + 3 * step),
                                          static_cast<int64_t>(position + 2 * step),
                                          static_cast<int64_t>(position + step), static_cast<int64_t>(position));
    const __m256i advance = _mm256_set1_epi64x(static_cast<int64_t>(4 * step));
    // Clears the whole part and the lowest fraction bit, as sample_at drops it, so the weights
    // match the plain loop's bit for bit.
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
    // Only whole passes of four frames: the frames from k on are left to the plain loop, which the
    // caller runs from the returned count.
    for (; k + 4 <= frames; k += 4) {
        const __m128i pair =
            _mm_setr_epi32(sample_pair(data, position), sample_pair(data, position + step),
                           sample_pair(data, position + 2 * step), sample_pair(data, position + 3 * step));
        position += 4 * step;
        // The fraction's upper 31 bits as the mantissa of 1 + t; less 1 leaves t exactly.
        const __m256i weight_mantissa = _mm256_slli_epi64(_mm256_and_si256(positions, fraction_mask), 20);
        const __m256d weight = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(weight_mantissa, one_bits)), one);
        positions = _mm256_add_epi64(positions, advance);
        // Each lane holds s0 in its low half and s1 in its high half; shifting up and back
        // sign-extends s0, and the difference needs at most 17 bits.
        const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
        const __m128i difference = _mm_sub_epi32(_mm_srai_epi32(pair, 16), s0);
        const __m256d x =
            _mm256_add_pd(_mm256_cvtepi32_pd(s0), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(difference)));

        if constexpr (ramp) {
            // Adding the step frame by frame rounds the same way as the plain ramp's running sum,
            // so a plain tail continues exactly.
            const __m128d g1 = _mm_add_pd(gain, gain_step);
            const __m128d g2 = _mm_add_pd(g1, gain_step);
            const __m128d g3 = _mm_add_pd(g2, gain_step);
            gains_01 = _mm256_set_m128d(g1, gain);
            gains_23 = _mm256_set_m128d(g3, g2);
            gain = _mm_add_pd(g3, gain_step);
        }

        // Frames are interleaved left, right floats, so four frames are eight floats; they are
        // widened to double so each sum rounds once, as in add_frame.
        float* frame = out + 2 * k;
        const __m256 mixed = _mm256_loadu_ps(frame);
        __m256d frames_01 = _mm256_cvtps_pd(_mm256_castps256_ps128(mixed));
        __m256d frames_23 = _mm256_cvtps_pd(_mm256_extractf128_ps(mixed, 1));
        // 0x50 picks x0, x0, x1, x1 to line up with L0, R0, L1, R1; 0xFA does the same for frames
        // 2 and 3.
        frames_01 = _mm256_add_pd(frames_01, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x50), gains_01));
        frames_23 = _mm256_add_pd(frames_23, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xFA), gains_23));
        _mm256_storeu_ps(frame, _mm256_set_m128(_mm256_cvtpd_ps(frames_23), _mm256_cvtpd_ps(frames_01)));
    }
    // Hands back the gain of frame k for the plain loop to continue from.
    if constexpr (ramp)
        _mm_storeu_pd(gains, gain);
    return k;
}

template int32_t avx2_frames<false>(const MixSpan&, int32_t, double[2], const double[2]);
template int32_t avx2_frames<true>(const MixSpan&, int32_t, double[2], const double[2]);

#endif
