// The counters behind a driver's real-time report: the CPU time its render
// thread spends per block, and the device underruns it recovered from.
//
// Threads: AddBlock comes from one thread only (the render thread), CountXrun
// from the I/O thread; every read may come from any thread at any time. No
// lock and no allocation, so the real-time threads can count.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

// The CPU time the calling thread has used, in nanoseconds.
inline uint64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

class CRealtimeCounters {
public:
    // One rendered block and the CPU time it took. A single writer: the
    // worst is kept without compare-and-swap.
    void AddBlock(uint64_t cpu_ns) {
        blocks_.store(blocks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        cpu_ns_.store(cpu_ns_.load(std::memory_order_relaxed) + cpu_ns, std::memory_order_relaxed);
        if (cpu_ns > worst_ns_.load(std::memory_order_relaxed))
            worst_ns_.store(cpu_ns, std::memory_order_relaxed);
    }
    void CountXrun() { xruns_.fetch_add(1, std::memory_order_relaxed); }

    uint64_t Blocks() const { return blocks_.load(std::memory_order_relaxed); }
    uint64_t CpuNs() const { return cpu_ns_.load(std::memory_order_relaxed); }
    uint64_t WorstNs() const { return worst_ns_.load(std::memory_order_relaxed); }
    uint64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

    // Only while no thread counts.
    void Reset() {
        blocks_.store(0);
        cpu_ns_.store(0);
        worst_ns_.store(0);
        xruns_.store(0);
    }

private:
    std::atomic<uint64_t> blocks_{0};
    std::atomic<uint64_t> cpu_ns_{0};
    std::atomic<uint64_t> worst_ns_{0};
    std::atomic<uint64_t> xruns_{0};
};

}  // namespace ovix::OVIX_SFX_NS
