// The render thread's work for the player's displays, once per block: the
// waveform capture's feed and the output analysis.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "services/dsp_data_listener.h"
#include "services/waveform_capture.h"

namespace ovix::mp::util {
namespace {

void BM_WaveformFeed(benchmark::State& state) {
    CWaveformCapture capture;
    capture.SetEnabled(true);
    std::vector<float> left(512, 0.5f), right(512, -0.25f);
    const float* planes[2] = {left.data(), right.data()};
    for (auto _ : state) {
        capture.FeedFloat(planes, 512, 2, 48000, 1.0f);
        capture.ClearFull();
    }
}
BENCHMARK(BM_WaveformFeed);

}  // namespace
}  // namespace ovix::mp::util

// The render thread's share of the output analysis, per period of 512
// stereo frames at 48 kHz: what OnOutputData costs it with the listener on
// the bus and its analyser thread measuring levels and spectra, beside the
// plain copy of the period that a bare delay line would cost, and beside no
// listener at all. Most periods find the analyser busy with the last window
// and return at once; a period that stores its samples costs about a copy.
namespace ovix::mp {
namespace {

struct SPeriod {
    std::vector<float> left, right;
    float* planes[2];
    SPeriod() : left(512), right(512) {
        for (size_t i = 0; i < 512; ++i) {
            left[i] = static_cast<float>(0.1 * std::sin(0.13 * static_cast<double>(i)));
            right[i] = -left[i];
        }
        planes[0] = left.data();
        planes[1] = right.data();
    }
};

void BM_PeriodWithoutListener(benchmark::State& state) {
    SPeriod p;
    sfx::IOutputListener* listener = nullptr;
    for (auto _ : state) {
        if (listener != nullptr) listener->OnOutputData(0, p.planes, 512);
        benchmark::DoNotOptimize(p.planes);
    }
}
BENCHMARK(BM_PeriodWithoutListener);

void BM_PeriodPlainCopy(benchmark::State& state) {
    SPeriod p;
    std::vector<float> ring(4096 * 2);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(ring.data() + at, p.left.data(), 512 * sizeof(float));
        std::memcpy(ring.data() + 4096 + at, p.right.data(), 512 * sizeof(float));
        at = (at + 512) % 4096;
        benchmark::DoNotOptimize(ring.data());
    }
}
BENCHMARK(BM_PeriodPlainCopy);

void RunListener(benchmark::State& state, bool dop) {
    SPeriod p;
    CDSPDataListener listener;
    listener.Setup(dop ? 176400 : 48000, 2, 32, dop, 512);
    CDSPAsync& analyser = listener.Analyser();
    analyser.SetLevelWanted(true);
    analyser.SetSpectrumWanted(true);
    analyser.UpdateRunState();
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        while (!done.load()) {
            analyser.Request(CDSPAsync::kRequestLevel | CDSPAsync::kRequestSpectrum);
            analyser.WaitForResult(10);
        }
    });
    for (auto _ : state) {
        listener.OnOutputData(0, p.planes, 512);
        benchmark::DoNotOptimize(p.planes);
    }
    done = true;
    consumer.join();
    state.counters["levels"] = analyser.GetLevelCounter();
}

// The period that the intake stores and hands over as a window (the
// analyser consumes each window between iterations, outside the timing):
// the most a period costs the render thread.
void BM_PeriodStoredWindow(benchmark::State& state) {
    SPeriod p;
    CDSPAsync analyser;
    analyser.SetFormat(48000, 2);
    analyser.SetLevelWanted(true);
    analyser.SetSpectrumWanted(true);
    for (auto _ : state) {
        state.PauseTiming();
        analyser.Request(CDSPAsync::kRequestLevel | CDSPAsync::kRequestSpectrum);
        analyser.RunOnce();
        state.ResumeTiming();
        analyser.PushSamplesFloat(p.planes, 512);
    }
}
BENCHMARK(BM_PeriodStoredWindow);

void BM_PeriodWithListener(benchmark::State& state) { RunListener(state, false); }
BENCHMARK(BM_PeriodWithListener);

void BM_PeriodWithListenerDop(benchmark::State& state) { RunListener(state, true); }
BENCHMARK(BM_PeriodWithListenerDop);

}  // namespace
}  // namespace ovix::mp
