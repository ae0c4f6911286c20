// The ping-pong wrap in one go gives exactly what reflecting one edge at a
// time gives, the way the mixer did it before and the definition it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "mixer/pingpong_wrap.h"

namespace {

// One reflection at a time: first at the edge ahead, then at whichever edge
// the position lies beyond in its direction, comparing whole samples as
// signed 32-bit numbers.
PingpongStep reflect_one_at_a_time(uint64_t position, int32_t direction, uint32_t loop_start, uint32_t loop_length)
{
    const uint32_t loop_end = loop_start + loop_length;
    const auto reflect = [&](uint32_t edge, int32_t new_direction) {
        position = (uint64_t{edge} << 33) - 1 - position;
        direction = new_direction;
    };
    const auto whole = [&] { return static_cast<int32_t>(static_cast<uint32_t>(position >> 32)); };
    if (direction == 1)
        reflect(loop_end, 2);
    else
        reflect(loop_start, 1);
    while (true) {
        if (direction == 1 && whole() >= static_cast<int32_t>(loop_end))
            reflect(loop_end, 2);
        else if (direction != 1 && whole() < static_cast<int32_t>(loop_start))
            reflect(loop_start, 1);
        else
            return {position, direction};
    }
}

uint64_t at(int64_t whole, uint32_t fraction)
{
    return static_cast<uint64_t>(whole) << 32 | fraction;
}

void expect_same(uint64_t position, int32_t direction, uint32_t loop_start, uint32_t loop_length)
{
    const PingpongStep want = reflect_one_at_a_time(position, direction, loop_start, loop_length);
    const PingpongStep got = pingpong_wrap(position, direction, loop_start, loop_length);
    ASSERT_TRUE(got.position == want.position && got.direction == want.direction)
        << "loop " << loop_start << "+" << loop_length << ", position 0x" << std::hex << position << std::dec
        << " direction " << direction << ": got 0x" << std::hex << got.position << std::dec << " direction "
        << got.direction << ", want 0x" << std::hex << want.position << std::dec << " direction " << want.direction;
}

}  // namespace

// Positions at and around both edges, on either side of them by up to a
// step (255 samples) and by many loop lengths, in both directions, the
// fraction at its ends and in between, and the extremes of the integer part
// where the first reflection wraps around 2^64.
TEST(PingpongWrap, EqualsReflectingOneEdgeAtATime)
{
    const uint32_t starts[] = {0, 1, 7, 1000, 0x7FFF0000};
    const uint32_t lengths[] = {1, 2, 3, 16, 255, 256, 257, 4096, 0xFFFF};
    const uint32_t fractions[] = {0, 1, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const int64_t offsets[] = {-600, -256, -255, -2, -1, 0, 1, 2, 254, 255, 256, 600};
    for (uint32_t start : starts)
        for (uint32_t length : lengths)
            for (int64_t edge : {int64_t{start}, int64_t{start} + length})
                for (int64_t offset : offsets)
                    for (uint32_t fraction : fractions)
                        for (int32_t direction : {1, 2, 0, -1})
                            expect_same(at(edge + offset, fraction), direction, start, length);

    // Far from the loop, where a long loop keeps the reflections few.
    const uint32_t long_loops[][2] = {{0, 0x01000000}, {5, 0x00F00000}, {0x40000000, 0x3FFFFFFF}};
    for (const auto& loop : long_loops)
        for (int64_t whole : {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{-1}, int64_t{INT32_MAX} - 1,
                              int64_t{INT32_MAX}})
            for (uint32_t fraction : fractions)
                for (int32_t direction : {1, 2})
                    expect_same(at(whole, fraction), direction, loop[0], loop[1]);
}

TEST(PingpongWrap, EqualsReflectingOneEdgeAtATimeOnRandomStates)
{
    std::mt19937_64 random(2024);
    for (int trial = 0; trial < 200000; ++trial) {
        const auto length = static_cast<uint32_t>(1 + random() % (trial % 2 ? 8 : 70000));
        const auto start = static_cast<uint32_t>(random() % (uint64_t{0x7FFFFFFF} - length + 1));
        const int64_t edge = random() % 2 ? int64_t{start} : int64_t{start} + length;
        // Up to 256 loop lengths (a step of 255 samples over a loop of one) either side.
        const int64_t reach = 256 * int64_t{length} + 256;
        const int64_t offset = static_cast<int64_t>(random() % (2 * uint64_t(reach) + 1)) - reach;
        const auto fraction = static_cast<uint32_t>(random());
        const int32_t direction = random() % 2 ? 1 : 2;
        expect_same(at(edge + offset, fraction), direction, start, length);
    }
}
