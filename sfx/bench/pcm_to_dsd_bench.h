// The bus's PCM-to-DSD converter timed per second of audio, for the
// benchmarks of either engine build: a bus of kDsdBusFrames frames per block
// at a sixteenth of the DSD rate, stereo in the paired form, more channels
// with one worker each.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_timing.h"

namespace kestrov_bench {

constexpr uint32_t kDsdBusFrames = 1024;  // bus frames per block

// The bus format the converter is set up for: 24 bits in 32 at `rate`.
template <class Format>
Format DsdBusFormat(uint32_t channels, uint32_t rate) {
    Format f{};
    f.channels = channels;
    f.bitsPerSample = 32;
    f.validBits = 24;
    f.sampleRate = rate;
    f.blockAlign = 4 * channels;
    return f;
}

// A sine at -6 dBFS plus a little noise per channel, one block long.
template <class Sample>
std::vector<std::vector<Sample>> DsdTestSignal(uint32_t channels, double rate) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    std::vector<std::vector<Sample>> v(channels, std::vector<Sample>(kDsdBusFrames));
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kDsdBusFrames; ++i) {
            v[c][i] = static_cast<Sample>(
                0.49 * std::sin(2.0 * M_PI * (440.0 + 100.0 * c) * i / rate) + noise(rng));
        }
    }
    return v;
}

// Arguments: the DSD multiple of 44.1 kHz and the channel count.
template <class Converter, class Format, class Sample>
void PcmToDsd(benchmark::State& state) {
    const auto multiple = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<uint32_t>(state.range(1));
    const uint32_t dsdRate = multiple * 44100;
    const uint32_t busRate = dsdRate / 16;
    Converter conv;
    const Format out = DsdBusFormat<Format>(channels, busRate);
    if (!conv.Setup(dsdRate, out, kDsdBusFrames, 0)) {
        state.SkipWithError("set-up failed");
        return;
    }
    const auto signal = DsdTestSignal<Sample>(channels, busRate);
    std::vector<const Sample*> ptrs;
    for (const auto& c : signal) ptrs.push_back(c.data());
    std::vector<uint8_t> buffer(static_cast<size_t>(kDsdBusFrames) * out.blockAlign);
    Timing t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(conv.Process(nullptr, ptrs.data(), &out, buffer.data(),
                                              static_cast<uint32_t>(buffer.size()), nullptr, 1.0));
    }
    const double threads = conv.Pool() != nullptr ? channels : 1.0;
    t.Report(state, static_cast<double>(state.iterations()) * kDsdBusFrames / busRate, threads);
}

// DSD64, DSD256 and DSD512, stereo and 5.1.
inline void PcmToDsdRates(benchmark::internal::Benchmark* b) {
    for (int multiple : {64, 256, 512}) {
        for (int channels : {2, 6}) b->Args({multiple, channels});
    }
    b->ArgNames({"dsd", "channels"})->UseRealTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace kestrov_bench
