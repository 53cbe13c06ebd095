// The waveform capture's feed as the render thread calls it, once per block.
#include <benchmark/benchmark.h>

#include <vector>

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
