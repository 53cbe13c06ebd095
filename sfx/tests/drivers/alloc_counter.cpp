// Replaces the global operator new to count allocations made on the driver
// threads while a test asks for it.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drivers_test_support.h"

// The replacements below take memory from malloc and give it back to free,
// which GCC cannot see through when the calls are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_count{0};

void CountIfDriverThread() {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return;
    if (std::strcmp(name, "sfx:drv_render") == 0 || std::strcmp(name, "sfx:drv_play") == 0)
        g_count.fetch_add(1);
}
}  // namespace

namespace drivers_test {
void SetCountDriverThreadAllocations(bool on) { g_counting.store(on); }
uint64_t DriverThreadAllocations() { return g_count.load(); }
}  // namespace drivers_test

void* operator new(std::size_t size) {
    CountIfDriverThread();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    CountIfDriverThread();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
