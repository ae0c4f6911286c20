// Every dynamic buffer is a zero-filled run of whole pages from the platform's
// page allocator, released whole.
#pragma once

#include <cstddef>

inline constexpr std::size_t page_bytes = 4096;

// A zero-filled block of at least size bytes, rounded up to whole pages;
// null for 0 bytes or when the system refuses.
void* mem_alloc(std::size_t size);
// Returns a block from mem_alloc to the system; null is ignored.
void mem_free(void* block);

// For tests of running out of memory: mem_alloc hands out `count` more blocks
// and then refuses every request as the system would, until this is called
// again (mem_refuse_after(SIZE_MAX) lifts it). Returns the blocks the earlier
// setting had left, so that a test can count what a piece of work asks for.
std::size_t mem_refuse_after(std::size_t count);
