#pragma once
// Batched operations on a page allocator: several elements under one hold of
// its mutex. The per-thread block cache fills and drains itself through them.

#include <cstddef>
#include <cstdint>

#include "oxalib/memory.h"

struct pfixed_access {
    // Up to count elements of n bytes each into out; answers how many were made.
    static size_t allocate_batch(PFixedAllocator& a, uint64_t n, void** out, size_t count);
    static void free_batch(PFixedAllocator& a, void* const* elements, size_t count);
};
