// The AVX-512 loops: eight frames per pass.
#include "mixer/vector_loops.h"

#ifdef MIX_HAS_AVX512_LOOPS

// GCC 12 warns about the operand that its own AVX-512 intrinsics leave
// undefined on purpose (its bug 105593); clang has no such warning.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace {

// Lane j of a pass carries frame lane_frame[j]: then one unpack within 128-bit
// lanes puts every frame's sample beside itself, for its left and right float.
constexpr int lane_frame[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// A window of 32 samples covers a pass when its eight positions, and the
// neighbour of the last, span at most 31 whole samples from the first whole
// part: whatever the first fraction, when 7 steps are at most 30 samples.
constexpr uint64_t window_step_limit = (uint64_t{30} << 32) / 7;

// Each lane's sample pair, s0 in the low half, by one load per lane.
MIX_AVX512 inline __m256i pairs_per_lane(const int16_t* data, uint64_t position, uint64_t step)
{
    const auto at = [&](int lane) { return sample_pair(data, position + lane_frame[lane] * step); };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// Each lane's sample pair from one load of the 32 samples from `base`, the
// pass's lowest whole part, on: lane j takes the window's samples at its own
// whole part less the base and at the one after. Samples past the end of the
// data are not loaded, and no lane reads them.
MIX_AVX512 inline __m256i pairs_in_window(const MixSpan& span, __m512i positions, int32_t base)
{
    const uint64_t room = uint64_t{span.length} + 1 - static_cast<uint32_t>(base);
    const __mmask32 loaded = room >= 32 ? ~__mmask32{0} : (__mmask32{1} << room) - 1;
    const __m512i window = _mm512_maskz_loadu_epi16(loaded, span.data + base);
    // Words 2j and 2j + 1 take the low word of lane j's whole part.
    const __m512i whole_words = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 30, 26, 26, 22,
                                                 22, 18, 18, 14, 14, 10, 10, 6, 6, 2, 2);
    const uint32_t base_word = static_cast<uint16_t>(base);
    const __m512i first_and_next = _mm512_set1_epi32(static_cast<int32_t>((base_word - 1) << 16 | base_word));
    const __m512i offsets = _mm512_sub_epi16(_mm512_permutexvar_epi16(whole_words, positions), first_and_next);
    return _mm512_castsi512_si256(_mm512_permutexvar_epi16(offsets, window));
}

// Up to eight frames from their sample pairs, weights and gains; lane order as
// in lane_frame, gains for frames 0..3 and 4..7 as left, right pairs. Only the
// floats of the first `count` frames are read and written.
template <bool whole>
MIX_AVX512 inline void mix_pass(float* frame, __m256i pairs, __m512d weight, __m512d gains_0123, __m512d gains_4567,
                                int32_t count)
{
    const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
    const __m256i difference = _mm256_sub_epi32(_mm256_srai_epi32(pairs, 16), s0);
    const __m512d x = _mm512_add_pd(_mm512_cvtepi32_pd(s0), _mm512_mul_pd(weight, _mm512_cvtepi32_pd(difference)));
    // Masked loads and stores only for a last, partial pass: they cost more.
    const auto used = static_cast<uint32_t>((uint32_t{1} << 2 * count) - 1);
    const auto used_0123 = static_cast<__mmask8>(used);
    const auto used_4567 = static_cast<__mmask8>(used >> 8);
    const __m256 floats_0123 = whole ? _mm256_loadu_ps(frame) : _mm256_maskz_loadu_ps(used_0123, frame);
    const __m256 floats_4567 = whole ? _mm256_loadu_ps(frame + 8) : _mm256_maskz_loadu_ps(used_4567, frame + 8);
    const __m512d added_0123 =
        _mm512_add_pd(_mm512_cvtps_pd(floats_0123), _mm512_mul_pd(_mm512_unpacklo_pd(x, x), gains_0123));
    const __m512d added_4567 =
        _mm512_add_pd(_mm512_cvtps_pd(floats_4567), _mm512_mul_pd(_mm512_unpackhi_pd(x, x), gains_4567));
    if constexpr (whole) {
        _mm256_storeu_ps(frame, _mm512_cvtpd_ps(added_0123));
        _mm256_storeu_ps(frame + 8, _mm512_cvtpd_ps(added_4567));
    } else {
        _mm256_mask_storeu_ps(frame, used_0123, _mm512_cvtpd_ps(added_0123));
        _mm256_mask_storeu_ps(frame + 8, used_4567, _mm512_cvtpd_ps(added_4567));
    }
}

MIX_AVX512 inline __m512d four_gains(__m128d g0, __m128d g1, __m128d g2, __m128d g3)
{
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_set_m128d(g1, g0)), _mm256_set_m128d(g3, g2), 1);
}

// Whole passes, and with the window a last pass over the frames left, its
// other lanes neither read nor written: short stretches are mostly such ends.
template <bool ramp, bool windowed>
MIX_AVX512 int32_t frames_by_pass(const MixSpan& span, int32_t frames, double gains[2], const double steps[2])
{
    const uint64_t step = span.step;
    const bool backward = static_cast<int64_t>(step) < 0;
    uint64_t position = span.position;
    const __m512i lanes = _mm512_setr_epi64(lane_frame[0], lane_frame[1], lane_frame[2], lane_frame[3],
                                            lane_frame[4], lane_frame[5], lane_frame[6], lane_frame[7]);
    __m512i positions = _mm512_add_epi64(_mm512_set1_epi64(static_cast<int64_t>(position)),
                                         _mm512_mullo_epi64(lanes, _mm512_set1_epi64(static_cast<int64_t>(step))));
    const __m512i advance = _mm512_set1_epi64(static_cast<int64_t>(8 * step));
    const __m512i fraction_mask = _mm512_set1_epi64(0xFFFFFFFE);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i one_bits = _mm512_castpd_si512(one);

    __m128d gain = _mm_setr_pd(gains[0], gains[1]);
    const __m128d gain_step = _mm_setr_pd(steps[0], steps[1]);
    __m512d gains_0123 = _mm512_setr_pd(gains[0], gains[1], gains[0], gains[1], gains[0], gains[1], gains[0], gains[1]);
    __m512d gains_4567 = gains_0123;

    // One pass over `count` frames from k.
    const auto pass = [&]<bool whole>(int32_t k, int32_t count) MIX_AVX512 {
        __m256i pairs;
        if constexpr (windowed) {
            // The window starts at the pass's lowest whole part: the first
            // frame's going forward, the last one's going back.
            const uint64_t lowest = backward ? position + static_cast<uint64_t>(count - 1) * step : position;
            pairs = pairs_in_window(span, positions, whole_part(lowest));
        } else {
            pairs = pairs_per_lane(span.data, position, step);
        }
        position += 8 * step;
        // The fraction's upper 31 bits as the mantissa of 1 + t; less 1 leaves t exactly.
        const __m512i weight_mantissa = _mm512_slli_epi64(_mm512_and_si512(positions, fraction_mask), 20);
        const __m512d weight = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(weight_mantissa, one_bits)), one);
        positions = _mm512_add_epi64(positions, advance);

        if constexpr (ramp) {
            __m128d g[8];
            g[0] = gain;
            for (int i = 1; i < 8; ++i)
                g[i] = _mm_add_pd(g[i - 1], gain_step);
            gains_0123 = four_gains(g[0], g[1], g[2], g[3]);
            gains_4567 = four_gains(g[4], g[5], g[6], g[7]);
            gain = _mm_add_pd(g[7], gain_step);
            if constexpr (!whole) {
                gain = g[0];
                for (int i = 0; i < count; ++i)
                    gain = _mm_add_pd(gain, gain_step);
            }
        }
        mix_pass<whole>(span.out + 2 * k, pairs, weight, gains_0123, gains_4567, count);
    };

    const int32_t whole_passes_end = frames & ~7;
    for (int32_t k = 0; k < whole_passes_end; k += 8)
        pass.template operator()<true>(k, 8);
    int32_t done = whole_passes_end;
    if (windowed && done < frames) {
        pass.template operator()<false>(done, frames - done);
        done = frames;
    }
    if constexpr (ramp)
        _mm_storeu_pd(gains, gain);
    return done;
}

}  // namespace

template <bool ramp>
MIX_AVX512 int32_t avx512_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2],
                                 bool window)
{
    const uint64_t step_size = static_cast<int64_t>(span.step) < 0 ? uint64_t{0} - span.step : span.step;
    if (window && step_size <= window_step_limit)
        return frames_by_pass<ramp, true>(span, frames, gains, steps);
    return frames_by_pass<ramp, false>(span, frames, gains, steps);
}

template int32_t avx512_frames<false>(const MixSpan&, int32_t, double[2], const double[2], bool);
template int32_t avx512_frames<true>(const MixSpan&, int32_t, double[2], const double[2], bool);

#endif
