// The loudness measurement's speed in seconds of audio per second of wall
// time on one core: the gain summary with its EBU R128 meter (and without
// one, the peak mode) fed 10 s of stereo noise at 44.1 kHz in the bus's
// 200 ms blocks, beside ffmpeg's ebur128 filter over the same samples
// (`ffmpeg -af ebur128 -f null -`, process start included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/gain_analysis.h"

namespace ovix::mp::analysis {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kFrames = kRate * kSeconds;
constexpr uint32_t kBlock = kRate / 5;

// Uniform noise at about -10 dBFS from a fixed-seed generator, per channel.
std::vector<std::vector<float>> Noise() {
    std::vector<std::vector<float>> planes(2, std::vector<float>(kFrames));
    uint32_t seed = 12345;
    for (auto& plane : planes)
        for (float& s : plane) {
            seed = seed * 1664525u + 1013904223u;
            s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.6f;
        }
    return planes;
}

void Measure(benchmark::State& state, bool r128) {
    const auto planes = Noise();
    for (auto _ : state) {
        CGainSummary<float> summary(2, kRate, {true, true, r128});
        for (uint32_t at = 0; at < kFrames; at += kBlock) {
            const float* block[2] = {planes[0].data() + at, planes[1].data() + at};
            summary.Take(block, kBlock);
        }
        SGainResult result;
        benchmark::DoNotOptimize(summary.Complete(-14.0f, result));
        benchmark::DoNotOptimize(result);
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_R128Summary(benchmark::State& state) { Measure(state, true); }
BENCHMARK(BM_R128Summary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakSummary(benchmark::State& state) { Measure(state, false); }
BENCHMARK(BM_PeakSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same samples as a 32-bit float WAV for ffmpeg.
std::string WriteNoiseWav() {
    const auto planes = Noise();
    const std::string path = "/tmp/kestrov-loudness-bench-" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return {};
    auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = kFrames * 2 * 4;
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (uint32_t i = 0; i < kFrames; ++i) {
        std::fwrite(&planes[0][i], 4, 1, f);
        std::fwrite(&planes[1][i], 4, 1, f);
    }
    std::fclose(f);
    return path;
}

void BM_FfmpegEbur128(benchmark::State& state) {
    const std::string wav = WriteNoiseWav();
    if (wav.empty()) {
        state.SkipWithError("no scratch file");
        return;
    }
    const std::string command = "taskset -c 0 ffmpeg -nostdin -hide_banner -nostats -i " + wav +
                                " -threads 1 -af ebur128=framelog=verbose -f null - 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    std::remove(wav.c_str());
    state.counters["audio_s_per_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegEbur128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ovix::mp::analysis
