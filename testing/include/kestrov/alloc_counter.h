// Counts the allocations a test's own thread makes while it is armed: a
// render callback, a delivery hook, anything that must not allocate.
//
// A program that links kestrov_alloc_counter gets global operator new and
// delete (every form) over malloc and free that count on armed threads; it
// must not define its own. Other tests link nothing of it.
#pragma once

namespace kestrov::testing {

// Arms or disarms counting on the calling thread.
void CountAllocationsOnThisThread(bool on);
// Allocations made by armed threads since the last reset.
long CountedAllocations();
void ResetCountedAllocations();

// Counting armed on this thread for the scope's life.
class AllocationCountScope {
public:
    AllocationCountScope() { CountAllocationsOnThisThread(true); }
    ~AllocationCountScope() { CountAllocationsOnThisThread(false); }
    AllocationCountScope(const AllocationCountScope&) = delete;
    AllocationCountScope& operator=(const AllocationCountScope&) = delete;
};

}  // namespace kestrov::testing
