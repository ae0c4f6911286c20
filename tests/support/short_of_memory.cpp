// Linked into a copy of the player for the tests: its memory runs out after
// as many blocks as MARIGAUNT_MEMORY_BLOCKS says, as on a system that refuses.
#include <cstdlib>

#include "song/memory.h"

namespace {

[[maybe_unused]] const bool limited = [] {
    if (const char* blocks = std::getenv("MARIGAUNT_MEMORY_BLOCKS"))
        mem_refuse_after(std::strtoull(blocks, nullptr, 10));
    return true;
}();

}  // namespace
