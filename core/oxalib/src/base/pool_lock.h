#pragma once
// The lock of one page allocator. Private to the allocator so that it can be
// swapped without touching the allocator's users.

#include "oxalib/mutex.h"

namespace oxa::memory::detail {

using pool_mutex = oxa::threads::mutex;
using pool_guard = oxa::threads::unique_lock<pool_mutex>;

}  // namespace oxa::memory::detail
