/*
 * Checks the page allocator: blocks are whole zero-filled pages, zero bytes give null and freeing
 * null is accepted. mem_refuse_after grants a set number of requests, refuses the rest until
 * reset, and returns how many grants were left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "song/memory.h"

TEST(Memory, BlocksAreZeroFilledWholePages)
{
    auto* block = static_cast<unsigned char*>(mem_alloc(10));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page_bytes, 0u);
    for (std::size_t i = 0; i < page_bytes; ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
    std::memset(block, 0xAB, page_bytes);  // the whole page is ours
    mem_free(block);

    // Three pages plus one byte rounds up to four pages, and the last byte of the fourth is
    // checked.
    auto* large = static_cast<unsigned char*>(mem_alloc(3 * page_bytes + 1));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[4 * page_bytes - 1], 0);
    mem_free(large);
}

TEST(Memory, ZeroBytesAndNull)
{
    EXPECT_EQ(mem_alloc(0), nullptr);
    mem_free(nullptr);
}

// The tests' stand-in for a system out of memory.
TEST(Memory, RefusesEveryRequestAfterTheGrantedBlocks)
{
    mem_refuse_after(2);
    void* first = mem_alloc(10);
    void* second = mem_alloc(10);
    EXPECT_EQ(mem_alloc(10), nullptr);
    EXPECT_EQ(mem_alloc(10), nullptr);
    EXPECT_EQ(mem_refuse_after(SIZE_MAX), 0u);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    void* third = mem_alloc(10);
    EXPECT_NE(third, nullptr);
    // Resetting to SIZE_MAX and using one grant leaves SIZE_MAX − 1.
    EXPECT_EQ(mem_refuse_after(SIZE_MAX), SIZE_MAX - 1);
    for (void* block : {first, second, third})
        mem_free(block);
}
