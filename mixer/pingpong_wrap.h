// Where a voice goes on once a step has carried it past an edge of a
// ping-pong loop, worked out in one go whatever the step.
#pragma once

#include <cstdint>

struct PingpongStep {
    uint64_t position;  // 32.32, the integer part two's complement
    int32_t direction;  // 1 forward, 2 backward
};

// The 32.32 distance left over from whole rounds of 2 x length. Only the
// whole parts take part, and the distances here lie below 2^63, so that one
// 32-bit division serves, the cheaper one.
inline uint64_t past_whole_rounds(uint64_t distance, uint32_t loop_length)
{
    const uint32_t whole = static_cast<uint32_t>(distance >> 32) % (2 * loop_length);
    return uint64_t{whole} << 32 | static_cast<uint32_t>(distance);
}

// Reflects the position at the edge ahead of it (the loop end going forward,
// with direction 1, the loop start going backward, with any other direction)
// and then at the edges in turn for as long as it lies beyond the one it is
// heading for. A reflection at edge e takes position p to 2e - p less one unit
// of 2^-32 sample: just as far inside as it was outside, on the mirrored
// side of the sample boundary. A step longer than the loop needs many of
// them; every two take 2 x length off the overshoot, so they are counted by
// a division instead of made one by one. The loop's end lies below 2^31 and
// its length is at least 1.
inline PingpongStep pingpong_wrap(uint64_t position, int32_t direction, uint32_t loop_start, uint32_t loop_length)
{
    const uint64_t start = uint64_t{loop_start} << 32;
    const uint64_t length = uint64_t{loop_length} << 32;
    const uint64_t end = start + length;
    // The first reflection wraps as the position's 64 bits do.
    if (direction == 1) {
        position = (end << 1) - 1 - position;
        if (static_cast<int64_t>(position) >= static_cast<int64_t>(start))
            return {position, 2};
        // Below the start by `under` units: from the start onward, one
        // reflection at the start and possibly one at the end.
        const uint64_t under = start - position;
        // Only a first reflection that wrapped past the signed range lands
        // this far; mirrored at the start it wraps back below the end.
        if (under - 1 >= (uint64_t{1} << 63) - start)
            return {start + under - 1, 1};
        const uint64_t left = past_whole_rounds(under - 1, loop_length) + 1;
        if (left <= length)
            return {start + left - 1, 1};
        return {start + 2 * length - left, 2};
    }
    position = (start << 1) - 1 - position;
    if (static_cast<int64_t>(position) < static_cast<int64_t>(end))
        return {position, 1};
    const uint64_t over = position - end + 1;
    const uint64_t left = past_whole_rounds(over - 1, loop_length) + 1;
    if (left <= length)
        return {end - left, 2};
    return {end - 2 * length + left - 1, 1};
}
