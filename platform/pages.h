// Page allocation: whole zero-filled pages, each allocation released as a
// whole by its address alone.
#pragma once

#include <cstddef>

// At least bytes bytes of zero-filled pages, page-aligned; null when refused.
void* page_alloc(std::size_t bytes);
// Releases an allocation of page_alloc; null is ignored.
void page_release(void* block);
