// PCM-to-DSD conversion speed: the converter at DSD64, DSD256 and DSD512 for
// stereo (paired form) and 5.1 (one worker per channel), beside what one would
// otherwise reach for: libswresample's default upsampler to the DSD rate
// feeding the same modulator, all on one thread.
//
// Counters: wall_rt is wall-clock time per second of audio (below 1 keeps up
// with real time); cpu_rt is processor time of all threads per second of
// audio; cpu_rt_per_core divides that by the threads that share the work.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "dsd/dsd_modulator.h"
#include "dsd/pcm_to_dsd.h"
#include "mixer/audio_render.h"
#include "pcm_to_dsd_bench.h"

namespace {

using kestrov_bench::Timing;

using namespace ovix::sfx64;

constexpr uint32_t kFrames = kestrov_bench::kDsdBusFrames;

SAudioFormat Format(uint32_t channels, uint32_t rate) {
    return kestrov_bench::DsdBusFormat<SAudioFormat>(channels, rate);
}

void BM_PcmToDsd(benchmark::State& state) {
    kestrov_bench::PcmToDsd<CProcessorPCMToDSD, SAudioFormat, double>(state);
}

// The alternative: libswresample upsamples every channel to the DSD rate (its
// default filter), then the same modulator packs the words, on one thread.
void BM_SwresampleThenModulate(benchmark::State& state) {
    const auto multiple = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<uint32_t>(state.range(1));
    const int dsdRate = static_cast<int>(multiple * 44100);
    const int busRate = dsdRate / 16;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(channels));
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_DBLP, dsdRate, &layout, AV_SAMPLE_FMT_DBLP,
                            busRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        state.SkipWithError("swresample set-up failed");
        return;
    }
    const auto signal = kestrov_bench::DsdTestSignal<double>(channels, busRate);
    std::vector<const uint8_t*> in;
    for (const auto& c : signal) in.push_back(reinterpret_cast<const uint8_t*>(c.data()));
    const int capacity = static_cast<int>(kFrames) * 16 + 256;
    std::vector<std::vector<double>> up(channels, std::vector<double>(capacity));
    std::vector<uint8_t*> outPtrs;
    for (auto& c : up) outPtrs.push_back(reinterpret_cast<uint8_t*>(c.data()));
    std::vector<uint8_t> buffer(static_cast<size_t>(kFrames + 32) * 4 * channels);
    std::vector<dsd::SIntegrators> integrators(channels, dsd::SIntegrators{});
    dsd::SChannelDither gen{22222, 5555555, 0};
    uint8_t marker = 0x05;
    Timing t;
    for (auto _ : state) {
        const int n = swr_convert(swr, outPtrs.data(), capacity, in.data(), kFrames);
        const dsd::SDopTarget target{buffer.data(), channels, 4, kFrames + 32};
        uint8_t m = marker;
        for (uint32_t c = 0; c < channels && n > 0; ++c) {
            m = marker;
            dsd::ModulateChannel(up[c].data(), static_cast<uint32_t>(n), c, target, integrators[c],
                                 m, false, gen);
        }
        marker = m;
        benchmark::DoNotOptimize(buffer.data());
    }
    t.Report(state, static_cast<double>(state.iterations()) * kFrames / busRate, 1.0);
    swr_free(&swr);
}

// A whole output step of a master bus opened for DSD64 output as a master
// mix opens it (bus at 88,200 Hz, 900 frames per block, two DoP frames per bus
// frame): post-processing and the converter, into the driver's buffer. Beside
// it (dsd = 0) the same bus converted to 24-in-32 PCM, what plain PCM output
// would cost instead.
void BM_MasterOutputStep(benchmark::State& state) {
    const bool dsd = state.range(0) != 0;
    const auto channels = static_cast<uint32_t>(state.range(1));
    const uint32_t busRate = 88200;
    SAudioFormat f = Format(channels, busRate);
    f.sampleKind = 0;
    AudioRender bus;
    if (bus.Open(&f, 98000, 0, nullptr, dsd ? 2822400 : 0, 0) != 0) {
        state.SkipWithError("bus set-up failed");
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(bus.frames);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < frames; ++i) {
            bus.channelBuffers[c][i] =
                0.49 * std::sin(2.0 * M_PI * (440.0 + 100.0 * c) * i / busRate) + noise(rng);
        }
    }
    const uint32_t dopFrames = dsd ? 2 * frames : frames;
    std::vector<uint8_t> buffer(static_cast<size_t>(dopFrames) * f.blockAlign);
    Timing t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bus.RenderOutput(buffer.data(), static_cast<uint32_t>(buffer.size()), f, 1.0));
    }
    const double threads =
        dsd && bus.PcmToDsd() != nullptr && bus.PcmToDsd()->Pool() != nullptr ? channels : 1.0;
    t.Report(state, static_cast<double>(state.iterations()) * frames / busRate, threads);
}

BENCHMARK(BM_PcmToDsd)->Apply(kestrov_bench::PcmToDsdRates);
BENCHMARK(BM_SwresampleThenModulate)->Apply(kestrov_bench::PcmToDsdRates);
BENCHMARK(BM_MasterOutputStep)
    ->ArgsProduct({{1, 0}, {2, 6}})
    ->ArgNames({"dsd", "channels"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
