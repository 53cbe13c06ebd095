// Lock hot paths beside what a user would pick instead (std::mutex, std::atomic_flag spin).

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

#include "oxalib/lists.h"
#include "oxalib/mutex.h"

namespace {

template <class Lock>
void BM_LockUnlock(benchmark::State& state) {
    static Lock lock;
    static long counter = 0;
    for (auto _ : state) {
        lock.lock();
        ++counter;
        lock.unlock();
    }
    benchmark::DoNotOptimize(counter);
}

// A plain test-and-set spin lock: the usual hand-written alternative.
struct tas_lock {
    std::atomic_flag f = ATOMIC_FLAG_INIT;
    void lock() {
        while (f.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { f.clear(std::memory_order_release); }
};

BENCHMARK(BM_LockUnlock<oxa::threads::spin_lock>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockUnlock<tas_lock>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockUnlock<oxa::threads::mutex>)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_LockUnlock<std::mutex>)->ThreadRange(1, 8)->UseRealTime();

struct rec : oxa::object_pool::cache_links {
    char payload[64];
};

// Recycling a record versus a fresh heap allocation.
void BM_CacheAcquireRelease(benchmark::State& state) {
    static oxa::object_pool::cache<rec> cache(64);
    for (auto _ : state) {
        rec* r = cache.acquire();
        benchmark::DoNotOptimize(r);
        cache.release(r);
    }
}
void BM_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        rec* r = new rec;
        benchmark::DoNotOptimize(r);
        delete r;
    }
}
BENCHMARK(BM_CacheAcquireRelease)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_NewDelete)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
