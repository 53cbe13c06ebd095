// The counting operator new and delete of kestrov/alloc_counter.h.
#include "kestrov/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements take memory from malloc and give it back to free, which
// GCC cannot see through when the calls are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Armed per thread, so allocations on other threads stay out of the count unless they arm
// themselves.
thread_local bool t_armed = false;
// One total shared by every armed thread; disarming leaves it as it is, so it can be read
// afterwards.
std::atomic<long> g_counted{0};

// malloc(0) may return null, which the throwing operator new would take for exhausted memory, so a
// request of 0 bytes asks for 1.
void* Allocate(std::size_t size) {
    // Counts the request before malloc runs, so a failed one counts too. Relaxed order is enough:
    // the counter publishes no other data.
    if (t_armed) g_counted.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (t_armed) g_counted.fetch_add(1, std::memory_order_relaxed);
    // The size is rounded up below: 20 bytes aligned to 16 give (20 + 15) / 16 * 16 = 32.
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment.
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

namespace kestrov::testing {

void CountAllocationsOnThisThread(bool on) { t_armed = on; }
long CountedAllocations() { return g_counted.load(); }
void ResetCountedAllocations() { g_counted.store(0); }

}  // namespace kestrov::testing

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array counts once and fails with the same bad_alloc.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
// Memory from malloc and aligned_alloc alike goes back through free, so the forms below ignore
// size and alignment. Releases never lower the count.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// Runs when a constructor throws inside a new (std::nothrow) expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
