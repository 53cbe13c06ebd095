// Phase-vocoder pitch shifting per frame size and oversampling: one second of
// stereo audio at 48 kHz per iteration in blocks of 1024 frames (items =
// frames), on the calling thread (one processor) and on the processor's own
// worker pool. Built once per engine build: sfx64_pitch_bench runs the
// double vocoder, sfx32_pitch_bench the single-precision one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pitch/pitch_shift_processor.h"
#include "resample/processor_count.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using Sample = sfxns::bus_sample_t;

void BM_PitchShift(benchmark::State& state, uint32_t n, uint32_t m, bool pool) {
    sfxns::resample::SetProcessorCountForTesting(pool ? 0 : 1);
    sfxns::IPitchShiftProcessor* p = sfxns::CreatePitchShiftProcessor(n, m, 2, 48000);
    sfxns::resample::SetProcessorCountForTesting(0);
    p->pitchRatio = static_cast<sfxns::pitch_t>(std::pow(2.0, 3.0 / 12.0));
    std::vector<Sample> left(1024), right(1024);
    Sample* ptrs[2] = {left.data(), right.data()};
    uint64_t t = 0;
    for (auto _ : state) {
        for (int b = 0; b < 48000 / 1024; ++b) {
            for (int i = 0; i < 1024; ++i, ++t)
                left[i] = right[i] =
                    static_cast<Sample>(0.5 * std::sin(0.05 * static_cast<double>(t)));
            sfxns::SRenderBlock in{ptrs, 1024, 2, 0}, out{};
            p->Process(&in, &out);
            benchmark::DoNotOptimize(left.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (48000 / 1024) * 1024);
    p->Destroy();
}

const bool kRegistered = [] {
    for (uint32_t n : {1024u, 2048u, 4096u, 8192u}) {
        for (uint32_t m : {4u, 32u}) {
            for (bool pool : {false, true}) {
                const std::string name = "PitchShift/N" + std::to_string(n) + "/M" +
                                         std::to_string(m) + (pool ? "/pool" : "/serial");
                benchmark::RegisterBenchmark(name.c_str(), BM_PitchShift, n, m, pool)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    return true;
}();

}  // namespace
