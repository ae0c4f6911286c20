#include "output/heard_history.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t block_bytes = 3528;

PositionRecord report(int32_t elapsed_ms)
{
    return {static_cast<uint8_t>(elapsed_ms / 100), static_cast<uint8_t>(elapsed_ms % 64), elapsed_ms};
}

LevelRecord levels_of(int32_t elapsed_ms)
{
    LevelRecord levels{};
    levels.channel[31] = static_cast<uint8_t>(elapsed_ms);
    levels.bpm = 125;
    return levels;
}

// Block k, 20 ms long, ends at 20 (k + 1) ms.
void add_blocks(int first, int count)
{
    for (int k = first; k < first + count; ++k)
        heard_history_add(block_bytes, report(20 * (k + 1)), levels_of(20 * (k + 1)));
}

// The elapsed time of the block found at `heard_bytes`, or -1.
int32_t found(uint32_t heard_bytes)
{
    PositionRecord position{};
    LevelRecord levels{};
    if (!heard_history_find(heard_bytes, &position, &levels))
        return -1;
    EXPECT_EQ(levels.channel[31], static_cast<uint8_t>(position.elapsed_ms)) << "reports of different blocks";
    EXPECT_EQ(levels.bpm, 125);
    return position.elapsed_ms;
}

TEST(HeardHistory, FindsTheBlockHoldingTheByteHeardWhileItIsKept)
{
    heard_history_reset();
    EXPECT_EQ(found(0), -1) << "nothing rendered yet";
    add_blocks(0, 40);
    const struct {
        uint32_t heard_bytes;
        int32_t elapsed_ms;
    } cases[] = {
        {0, -1},                            // block 0: rendered 40 blocks ago, no longer kept
        {7 * block_bytes + block_bytes - 4, -1},
        {8 * block_bytes, 180},             // the oldest kept
        {20 * block_bytes + 4, 420},
        {39 * block_bytes + block_bytes - 4, 800},
        {40 * block_bytes, -1},             // not rendered yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.heard_bytes), c.elapsed_ms) << c.heard_bytes;
    heard_history_reset();
    EXPECT_EQ(found(20 * block_bytes), -1) << "forgotten by the reset";
}

// The count of bytes played wraps at 2^32, mid-block as 2^32 is no whole
// number of blocks; the block across the wrap is still found on both sides.
TEST(HeardHistory, FollowsTheCountAcrossItsWrap)
{
    heard_history_reset();
    const uint32_t blocks_before_wrap = UINT32_MAX / block_bytes;  // the block holding byte 2^32 - 4
    for (uint32_t k = 0; k < blocks_before_wrap - 2; ++k)
        heard_history_add(block_bytes, report(0), levels_of(0));
    add_blocks(1000, 5);  // blocks_before_wrap - 2 onward
    const uint32_t straddling_start = blocks_before_wrap * block_bytes;
    EXPECT_EQ(found(straddling_start), 20 * 1003);
    EXPECT_EQ(found(UINT32_MAX - 3), 20 * 1003);
    EXPECT_EQ(found(straddling_start + block_bytes - 4), 20 * 1003);
    EXPECT_EQ(found(straddling_start + block_bytes), 20 * 1004);
}

}  // namespace
