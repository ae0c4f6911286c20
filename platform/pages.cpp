#include "platform/pages.h"

#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Taken from the C library's heap rather than one mapping per block: a song
// is hundreds of small blocks, and mapping and unmapping each one cost more
// than decoding the samples. The blocks keep what the callers rely on: whole
// pages, page-aligned, zero-filled.
namespace {

std::size_t system_page_bytes()
{
#if defined(__wasm__)
    // WebAssembly's 64 KiB pages are its memory's unit of growth, not of
    // protection; blocks of that size would waste most of it.
    return 4096;
#else
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
#endif
}

}  // namespace

void* page_alloc(std::size_t bytes)
{
    const std::size_t page = system_page_bytes();
    if (bytes > SIZE_MAX - page)
        return nullptr;
    const std::size_t whole = (bytes + page - 1) / page * page;
    void* block = std::aligned_alloc(page, whole);
    if (!block)
        return nullptr;
#if defined(MADV_POPULATE_WRITE)
    // Pages the process has not touched yet are made present in one call: a
    // fault for each of them, as the zeroing below would take, costs more.
    // A system without this leaves the faults to the zeroing.
    if (whole > page)
        madvise(block, whole, MADV_POPULATE_WRITE);
#endif
    std::memset(block, 0, whole);
    return block;
}

void page_release(void* block)
{
    std::free(block);
}
