// The mixer's inner loops: one voice over a stretch of frames in which nothing
// happens but mixing (no end point, no ramp end, no change of gains' rule).
#pragma once

#include <cstdint>

struct MixSpan {
    float* out;            // the stretch's first frame, left float first
    const int16_t* data;   // the sample; data[0..length] may be read
    uint32_t length;       // reads outside 0..length give 0
    uint64_t position;     // 32.32 position of the first frame, lowest bit clear
    uint64_t step;         // two's-complement 32.32 advance per frame, lowest bit clear
};

// The stretch with the same gains on every frame (float gain scale, 1.0 = unit).
void mix_span_fixed(const MixSpan& span, int32_t frames, double gain_left, double gain_right);

// The stretch with running gains: frame k uses gains[] after k additions of
// steps[]; gains[] holds the running gains after the last frame on return.
void mix_span_ramp(const MixSpan& span, int32_t frames, double gains[2], const double steps[2]);

// The loops the stretches go through. Every kind gives the same bits as the
// plain one; the fastest one the processor has is chosen at start-up.
enum class MixLoops { plain, simd128, avx2, avx512 };
extern MixLoops mix_loops;

// The fastest loops this processor runs.
MixLoops fastest_mix_loops();

// Whether the AVX-512 loops fetch a pass's samples through one window load
// where the step allows; without it, through one load per frame. On from the
// start; tests turn it off to check the loads per frame.
extern bool mix_with_window;
