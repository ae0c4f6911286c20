/*
 * Takes whole blocks of committed read-write memory from the system and gives them back.
 */
#include "platform/pages.h"

#include <windows.h>

void* page_alloc(std::size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
}

void page_release(void* block)
{
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}
