// The WebAssembly SIMD loops: two frames per pass. A vector holds two
// doubles, so a pass works on its two frames as the lanes of each vector: the
// interpolation, then the left and the right side apart. (Four frames per
// pass, and SSE2 intrinsics through emscripten's translation, measured slower
// under V8.)
#include "mixer/vector_loops.h"

#ifdef MIX_HAS_SIMD128_LOOPS

#include <wasm_simd128.h>

template <bool ramp>
int32_t simd128_frames(const MixSpan& span, int32_t frames, double gains[2], const double steps[2])
{
    const uint64_t step = span.step;
    uint64_t position = span.position;
    // The two frames' fractions in the upper halves of the lanes, where each
    // pass's advance drops the whole part's carry.
    v128_t fractions =
        wasm_i64x2_make(static_cast<int64_t>(position << 32), static_cast<int64_t>((position + step) << 32));
    const v128_t advance = wasm_i64x2_splat(static_cast<int64_t>(2 * step << 32));
    const v128_t one = wasm_f64x2_splat(1.0);
    // Multiply-adds of a sample pair (s0, s1) that give 2 s0 - s1 and s1 - s0.
    const v128_t to_base = wasm_i16x8_make(2, -1, 2, -1, 2, -1, 2, -1);
    const v128_t to_difference = wasm_i16x8_make(-1, 1, -1, 1, -1, 1, -1, 1);
    const int16_t* data = span.data;

    // Each side's gains for the pass's two frames. A ramp adds its step twice
    // to both lanes per pass: lane by lane, the plain loop's additions.
    v128_t left_gains = wasm_f64x2_splat(gains[0]);
    v128_t right_gains = wasm_f64x2_splat(gains[1]);
    const v128_t left_step = wasm_f64x2_splat(steps[0]);
    const v128_t right_step = wasm_f64x2_splat(steps[1]);
    if constexpr (ramp) {
        left_gains = wasm_f64x2_make(gains[0], gains[0] + steps[0]);
        right_gains = wasm_f64x2_make(gains[1], gains[1] + steps[1]);
    }

    float* frame = span.out;
    float* const end = frame + 4 * (frames / 2);
    for (; frame != end; frame += 4) {
        // One 32-bit lane load per frame: WebAssembly has no gather.
        const uint64_t next = position + step;
        v128_t pairs = wasm_v128_load32_zero(data + whole_part(position));
        pairs = wasm_v128_load32_lane(data + whole_part(next), pairs, 1);
        position = next + step;
        // The fraction's upper 31 bits (its lowest bit is clear) as the
        // mantissa of 1 + t. Then s0 + t (s1 - s0) is (2 s0 - s1) + (1 + t)(s1 - s0):
        // the product takes at most 48 bits and the sum, x, 47, so both are
        // exact, as the plain loop's product and sum are, and x is its x. This
        // form needs no sign extension of the pair and no subtraction of 1:
        // shifts and shuffles are what hold the loop back under V8.
        const v128_t one_plus_t = wasm_v128_or(wasm_u64x2_shr(fractions, 12), one);
        fractions = wasm_i64x2_add(fractions, advance);
        const v128_t base = wasm_f64x2_convert_low_i32x4(wasm_i32x4_dot_i16x8(pairs, to_base));
        const v128_t difference = wasm_f64x2_convert_low_i32x4(wasm_i32x4_dot_i16x8(pairs, to_difference));
        const v128_t x = wasm_f64x2_add(base, wasm_f64x2_mul(one_plus_t, difference));

        // The floats as left 0, left 1, right 0, right 1, and back.
        const v128_t floats = wasm_v128_load(frame);
        const v128_t sides = wasm_i32x4_shuffle(floats, floats, 0, 2, 1, 3);
        const v128_t left = wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(sides), wasm_f64x2_mul(x, left_gains));
        const v128_t right = wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(sides, sides, 1, 1)),
                                            wasm_f64x2_mul(x, right_gains));
        wasm_v128_store(frame, wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(left),
                                                  wasm_f32x4_demote_f64x2_zero(right), 0, 4, 1, 5));
        if constexpr (ramp) {
            left_gains = wasm_f64x2_add(wasm_f64x2_add(left_gains, left_step), left_step);
            right_gains = wasm_f64x2_add(wasm_f64x2_add(right_gains, right_step), right_step);
        }
    }
    if constexpr (ramp) {
        gains[0] = wasm_f64x2_extract_lane(left_gains, 0);
        gains[1] = wasm_f64x2_extract_lane(right_gains, 0);
    }
    return frames & ~1;
}

template int32_t simd128_frames<false>(const MixSpan&, int32_t, double[2], const double[2]);
template int32_t simd128_frames<true>(const MixSpan&, int32_t, double[2], const double[2]);

#endif
