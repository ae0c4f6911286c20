/*
 * Takes every buffer from the page allocator, counting the blocks handed out so that a test can
 * make mem_alloc refuse after any number of them.
 */
#include "song/memory.h"

#include <cstdint>

#include "platform/pages.h"

namespace {

std::size_t blocks_left = SIZE_MAX;

}  // namespace

void* mem_alloc(std::size_t size)
{
    if (size == 0)
        return nullptr;
    if (blocks_left == 0)
        return nullptr;
    --blocks_left;
    return page_alloc(size);
}

void mem_free(void* block)
{
    page_release(block);
}

std::size_t mem_refuse_after(std::size_t count)
{
    const std::size_t left = blocks_left;
    blocks_left = count;
    return left;
}
