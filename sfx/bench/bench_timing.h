// Real-time factors of a benchmark run: wall and process CPU time per second
// of audio, and CPU per worker thread.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

namespace kestrov_bench {

inline double ProcessSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Started at construction; Report sets the counters wall_rt, cpu_rt and
// cpu_rt_per_core for `audioSeconds` of audio processed by `threads` workers.
struct Timing {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = ProcessSeconds();

    void Report(benchmark::State& state, double audioSeconds, double threads) const {
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const double cpu_s = ProcessSeconds() - cpu;
        state.counters["wall_rt"] = wall_s / audioSeconds;
        state.counters["cpu_rt"] = cpu_s / audioSeconds;
        state.counters["cpu_rt_per_core"] = cpu_s / audioSeconds / threads;
    }
};

}  // namespace kestrov_bench
