// DSD conversion in both directions for one engine build (this file is built
// once per build): the bus's PCM-to-DSD converter at DSD64, DSD256 and DSD512
// for stereo (paired form) and 5.1 (one worker per channel), and the
// DSD-to-PCM converter of DSD carried in FLAC at DSD64 and DSD256 into 88.2
// and 176.4 kHz, stereo (paired resampler) and 5.1 (one resampler per
// channel, on its worker pool). Double buses and double designs in the 64-bit
// build, float buses in the 32-bit one.
//
// Counters: wall_rt is wall-clock time per second of audio (below 1 keeps up
// with real time); cpu_rt is processor time of all threads per second of
// audio; cpu_rt_per_core divides that by the threads that share the work.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "dsd/pcm_to_dsd.h"
#include "pcm_to_dsd_bench.h"
#include "resample/dsd_to_pcm.h"

namespace {

using kestrov_bench::Timing;

namespace engine = ovix::OVIX_SFX_NS;
using engine::bus_sample_t;

constexpr uint32_t kDsdBytes = 4096;  // DSD bytes per channel and block (DSD to PCM)

void BM_PcmToDsd(benchmark::State& state) {
    kestrov_bench::PcmToDsd<engine::CProcessorPCMToDSD, engine::SAudioFormat, bus_sample_t>(state);
}

// One block of every channel through the converter, as the FLAC format runs
// it: the paired group on this thread, single channels on the pool when the
// converter has one.
struct DsdBlock final : oxa::threads::asyncproc_pool::func {
    engine::CProcessorDSDToPCM* conv = nullptr;
    const std::vector<std::vector<uint8_t>>* dsd = nullptr;
    float* out = nullptr;
    uint32_t capacity = 0;
    std::atomic<uint32_t> frames{0};

    void process(uint32_t channel) override {
        conv->UnpackChannel(nullptr, channel, (*dsd)[channel].data(), kDsdBytes, 1, true);
        frames.store(conv->ResampleChannel(out, capacity, channel, kDsdBytes * 8));
    }
};

void BM_DsdToPcm(benchmark::State& state) {
    const auto multiple = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<uint32_t>(state.range(1));
    const auto rate = static_cast<uint32_t>(state.range(2));
    engine::CProcessorDSDToPCM conv;
    if (conv.Setup(kestrov_bench::DsdBusFormat<engine::SAudioFormat>(channels, rate), kDsdBytes * 8,
                   multiple) != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Random DSD bytes: the decimation tables and the resampler do the same
    // work whatever the bits are.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> dsd(channels, std::vector<uint8_t>(kDsdBytes));
    for (auto& c : dsd)
        for (auto& b : c) b = static_cast<uint8_t>(rng());
    const uint32_t capacity = kDsdBytes;  // frames: far more than one block yields
    std::vector<float> out(static_cast<size_t>(capacity) * channels);
    DsdBlock block;
    block.conv = &conv;
    block.dsd = &dsd;
    block.out = out.data();
    block.capacity = capacity;
    Timing t;
    for (auto _ : state) {
        if (conv.channelLayout == 2) {
            conv.UnpackStereo(nullptr, dsd[0].data(), dsd[1].data(), kDsdBytes, 1, true);
            benchmark::DoNotOptimize(conv.ResampleStereo(out.data(), capacity, kDsdBytes * 8));
        } else if (conv.Pool() != nullptr) {
            conv.Pool()->run(&block);
        } else {
            for (uint32_t c = 0; c < channels; ++c) block.process(c);
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double dsdRate = 44100.0 * multiple;
    const double threads = conv.Pool() != nullptr ? channels : 1.0;
    t.Report(state, static_cast<double>(state.iterations()) * kDsdBytes * 8 / dsdRate, threads);
}

BENCHMARK(BM_PcmToDsd)->Apply(kestrov_bench::PcmToDsdRates);
BENCHMARK(BM_DsdToPcm)
    ->ArgsProduct({{64, 256}, {2, 6}, {88200, 176400}})
    ->ArgNames({"dsd", "channels", "rate"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
