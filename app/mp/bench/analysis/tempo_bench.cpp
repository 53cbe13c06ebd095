// The tempo measurement's speed in seconds of audio per second of wall time
// on one core: the tempo listener fed a 60 s click track at 44.1 kHz (made
// by sox) in the bus's 200 ms blocks, beside bpm-tools over the same file
// (`sox … -t raw -e float - | bpm`, both processes' start included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/tempo_analysis.h"

namespace ovix::mp::analysis {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;
constexpr uint32_t kBlock = kRate / 5;

std::string ClickTrackPath() {
    return "/tmp/kestrov-tempo-bench-" + std::to_string(getpid()) + ".wav";
}

// A 120 beats-per-minute click track as a WAV file; false when sox failed.
bool WriteClickTrack(const std::string& path) {
    const std::string command = "sox -D -n -r " + std::to_string(kRate) + " -c 1 -b 16 " + path +
                                " synth 0.001 sine 1000 pad 0 0.499 repeat 119";
    return std::system(command.c_str()) == 0;
}

// The same track as float samples.
std::vector<float> ReadClickTrack(const std::string& path) {
    std::vector<float> samples;
    const std::string command = "sox " + path + " -t raw -e floating-point -b 32 -";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return samples;
    float buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
        samples.insert(samples.end(), buffer, buffer + n);
    ::pclose(pipe);
    return samples;
}

void BM_TempoListener(benchmark::State& state) {
    const std::string path = ClickTrackPath();
    if (!WriteClickTrack(path)) {
        state.SkipWithError("sox failed");
        return;
    }
    const std::vector<float> samples = ReadClickTrack(path);
    std::remove(path.c_str());
    if (samples.size() != size_t{kRate} * kSeconds) {
        state.SkipWithError("no click track");
        return;
    }
    for (auto _ : state) {
        CMasterMixBpmAnalysisCallback<float> listener(1, kRate);
        for (size_t at = 0; at < samples.size(); at += kBlock) {
            const float* block[1] = {samples.data() + at};
            listener.Take(block, kBlock);
        }
        benchmark::DoNotOptimize(listener.Complete());
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TempoListener)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BpmTools(benchmark::State& state) {
    const std::string path = ClickTrackPath();
    if (!WriteClickTrack(path)) {
        state.SkipWithError("sox failed");
        return;
    }
    const std::string command = "taskset -c 0 sh -c 'sox " + path +
                                " -t raw -r 44100 -e float -c 1 - | bpm' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox or bpm failed");
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["audio_s_per_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BpmTools)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ovix::mp::analysis
