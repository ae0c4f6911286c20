// One frame of one voice: the interpolation and the addition that every loop
// of the mixer makes, the plain and vector loops and the mixer's own frames
// at the end points alike.
#pragma once

#include <cstdint>

#include "mixer/mix_span.h"

// Every sample position of a stretch is the first one plus whole steps: the
// lowest fraction bit that each frame drops is already gone from both.
inline int32_t whole_part(uint64_t position)
{
    return static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
}

// The interpolated sample at the position: exact in double precision, since
// the 31-bit weight times a 17-bit difference needs at most 48 bits. Checked,
// reads outside 0..length give 0.
template <bool checked>
inline double sample_at(const MixSpan& span, uint64_t position)
{
    const int32_t i = whole_part(position);
    int32_t s0;
    int32_t s1;
    if constexpr (checked) {
        // Without branches: at the end points of a short loop the whole part
        // falls below 0 or stays inside as the fractions happen to go.
        const auto read = [&](int64_t at) {
            const bool inside = static_cast<uint64_t>(at) <= span.length;
            return span.data[inside ? at : 0] & -int32_t{inside};
        };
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
