// The pool allocator beside glibc malloc/free: allocate and free on one
// thread, and blocks allocated on one thread and freed on another.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "oxalib/memory.h"

namespace {

struct pool_heap {
    static void* allocate(size_t n) { return oxa::memory::allocate(n); }
    static void free(void* p) { oxa::memory::free(p); }
};

struct system_heap {
    static void* allocate(size_t n) { return std::malloc(n); }
    static void free(void* p) { std::free(p); }
};

// One block allocated and freed at a time.
template <class Heap>
void BM_AllocFree(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = Heap::allocate(n);
        benchmark::DoNotOptimize(p);
        Heap::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// A working set of blocks of mixed sizes, freed in a scattered order.
template <class Heap>
void BM_AllocFreeBatch(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    constexpr int kBatch = 256;
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = Heap::allocate(n + (i % 7) * (n / 8));
        for (int i = 0; i < kBatch; ++i) Heap::free(blocks[(i * 97) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// A producer thread allocates batches of blocks and hands them over to the
// benchmark thread, which frees them: every free goes to another thread's heap.
template <class Heap>
void BM_CrossThreadFree(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    constexpr size_t kBatch = 1024;
    constexpr size_t kQueued = 4;
    struct batch {
        void* blocks[kBatch];
    };
    std::vector<batch> ring(kQueued);
    std::mutex m;  // guards head, tail and stop
    std::condition_variable cv;
    size_t head = 0, tail = 0;  // batches produced / consumed
    bool stop = false;
    std::thread producer([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stop || head - tail < kQueued; });
                if (stop) return;
            }
            batch& b = ring[head % kQueued];
            for (size_t i = 0; i < kBatch; ++i) b.blocks[i] = Heap::allocate(n);
            {
                std::lock_guard<std::mutex> lock(m);
                ++head;
            }
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return head != tail; });
        }
        batch& b = ring[tail % kQueued];
        for (size_t i = 0; i < kBatch; ++i) Heap::free(b.blocks[i]);
        {
            std::lock_guard<std::mutex> lock(m);
            ++tail;
        }
        cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    producer.join();
    for (; tail != head; ++tail) {
        for (void* p : ring[tail % kQueued].blocks) Heap::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

#define OXA_SIZES ->Arg(16)->Arg(64)->Arg(256)->Arg(1000)->Arg(4000)->Arg(20000)->Arg(100000)

BENCHMARK(BM_AllocFree<pool_heap>) OXA_SIZES;
BENCHMARK(BM_AllocFree<system_heap>) OXA_SIZES;
// Each thread allocates and frees its own batches, side by side.
#define OXA_THREADS ->Threads(1)->Threads(4)->Threads(8)

BENCHMARK(BM_AllocFreeBatch<pool_heap>) OXA_SIZES OXA_THREADS;
BENCHMARK(BM_AllocFreeBatch<system_heap>) OXA_SIZES OXA_THREADS;
BENCHMARK(BM_CrossThreadFree<pool_heap>) OXA_SIZES->UseRealTime();
BENCHMARK(BM_CrossThreadFree<system_heap>) OXA_SIZES->UseRealTime();

}  // namespace
