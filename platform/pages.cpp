#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// munmap needs the length, so each allocation carries one hidden page in front
// of the block that records the mapping's full length.
namespace {

std::size_t system_page_bytes()
{
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

}  // namespace

void* page_alloc(std::size_t bytes)
{
    const std::size_t page = system_page_bytes();
    if (bytes > SIZE_MAX - 2 * page)
        return nullptr;
    const std::size_t mapped = (bytes + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<std::size_t*>(base) = mapped;
    return static_cast<unsigned char*>(base) + page;
}

void page_release(void* block)
{
    if (!block)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - system_page_bytes();
    munmap(base, *reinterpret_cast<std::size_t*>(base));
}
