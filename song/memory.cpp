#include "song/memory.h"

#include "platform/pages.h"

void* mem_alloc(std::size_t size)
{
    if (size == 0)
        return nullptr;
    return page_alloc(size);
}

void mem_free(void* block)
{
    page_release(block);
}
