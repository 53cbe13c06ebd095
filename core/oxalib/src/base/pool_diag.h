#pragma once
// Read-only views of the pool registry, for the allocator's own tests.

#include <cstddef>

#include "oxalib/memory.h"

namespace oxa::memory::detail {

// The pool that produced a block of oxa::memory::allocate.
mempool* owner_of_block(const void* block);
// The calling thread's pool, or null when it has none yet.
mempool* current_pool();
// Whether pool is still registered (not yet destroyed).
bool pool_registered(const mempool* pool);
// Whether the registry is currently set up.
bool registry_exists();

}  // namespace oxa::memory::detail
