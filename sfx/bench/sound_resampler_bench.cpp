// The per-sound resampler of one engine build (this file is built once per
// build): a stereo sound on a stereo bus through the pair chain, and a
// four-channel sound channel by channel on the calling thread and on the
// worker pool, 44.1 to 48 kHz in blocks of 1024 frames; and the sweep of run
// lengths and channel counts that finds where the pool pays off. Doubles in
// the 64-bit build, floats in the 32-bit one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "resample/processor_count.h"
#include "resample/sound_resampler.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;
using Core = engine::CResampleCoreR8BT;
using Sample = Core::Sample;
using Pair = Core::Pair;

constexpr int32_t kBlock = 1024;

engine::SAudioFormat Format(uint32_t channels, uint32_t rate) {
    engine::SAudioFormat f{};
    f.sampleKind = 3;
    f.channels = channels;
    f.sampleRate = rate;
    return f;
}

struct CoreDeleter {
    void operator()(Core* c) const { c->Destroy(); }
};

void BM_SoundResamplerPairs(benchmark::State& state) {
    const uint32_t quality = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<Core, CoreDeleter> core(
        static_cast<Core*>(engine::CreateSoundResampler(quality)));
    const auto mix = Format(2, 48000), snd = Format(2, 44100);
    core->Setup(&mix, &snd, kBlock, 44100.0 / 48000.0);
    int64_t pos = 0;
    for (auto _ : state) {
        Pair* in = nullptr;
        Core::Processor_X2::GetInputBuffer(core->pairedHolder, &in);
        for (int32_t i = 0; i < kBlock; ++i) {
            const Sample v = static_cast<Sample>(0.5 * std::sin(0.01 * double(pos + i)));
            in[i] = Pair(v, v);
        }
        pos += kBlock;
        void* out = nullptr;
        benchmark::DoNotOptimize(core->Process(2, in, kBlock, &out));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_SoundResamplerChannels(benchmark::State& state) {
    const uint32_t quality = static_cast<uint32_t>(state.range(0));
    const bool pool = state.range(1) != 0;
    engine::resample::SetProcessorCountForTesting(pool ? 4 : 1);
    std::unique_ptr<Core, CoreDeleter> core(
        static_cast<Core*>(engine::CreateSoundResampler(quality)));
    const auto mix = Format(4, 48000), snd = Format(4, 44100);
    core->Setup(&mix, &snd, kBlock, 44100.0 / 48000.0);
    engine::resample::SetProcessorCountForTesting(0);
    int64_t pos = 0;
    for (auto _ : state) {
        Sample* in[4];
        Core::Processor_MC::GetInputBuffers(core->perChannel, in, 4);
        for (int c = 0; c < 4; ++c)
            for (int32_t i = 0; i < kBlock; ++i)
                in[c][i] = static_cast<Sample>(0.5 * std::sin(0.01 * (c + 1) * double(pos + i)));
        pos += kBlock;
        void* out = nullptr;
        benchmark::DoNotOptimize(core->Process(4, in, kBlock, &out));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Where the worker pool pays off: runs of `frames` frames of `channels`
// channels, 44.1 to 48 kHz, on the pool (every run, whatever its length)
// against the calling thread. The wall time per run decides: the smallest
// frames x channels at which the pool's is the lower is the break-even that
// kLeastPooledSamples keeps. The CPU time of every thread shows what the
// wake-ups cost besides.
void BM_PoolBreakEven(benchmark::State& state) {
    const uint32_t quality = static_cast<uint32_t>(state.range(0));
    const auto channels = static_cast<int32_t>(state.range(1));
    const auto frames = static_cast<int32_t>(state.range(2));
    const bool pool = state.range(3) != 0;
    engine::resample::SetProcessorCountForTesting(pool ? 8 : 1);
    std::unique_ptr<Core, CoreDeleter> core(
        static_cast<Core*>(engine::CreateSoundResampler(quality)));
    const auto mix = Format(static_cast<uint32_t>(channels), 48000),
               snd = Format(static_cast<uint32_t>(channels), 44100);
    core->Setup(&mix, &snd, frames, 44100.0 / 48000.0);
    engine::resample::SetProcessorCountForTesting(0);
    core->leastPooledSamples = 0;
    if (pool != (core->perChannel->pool != nullptr)) {
        state.SkipWithError("the pool could not be had");
        return;
    }
    // The runs' input made beforehand: the chain works in its input buffer, so
    // each run copies it in, as the mix kernels stage theirs.
    std::vector<Sample> source(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            source[static_cast<size_t>(c * frames + i)] =
                static_cast<Sample>(0.5 * std::sin(0.01 * (c + 1) * double(i)));
    for (auto _ : state) {
        Sample* in[Core::kMaxChannels];
        Core::Processor_MC::GetInputBuffers(core->perChannel, in, channels);
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(in[c], source.data() + static_cast<size_t>(c * frames),
                        sizeof(Sample) * static_cast<size_t>(frames));
        void* out = nullptr;
        benchmark::DoNotOptimize(core->Process(channels, in, frames, &out));
    }
    state.counters["samples"] = double(frames) * channels;
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_PoolBreakEven)
    ->ArgsProduct({{6, 7}, {3, 6, 8}, {64, 128, 256, 512, 1024, 2048, 4096, 8192}, {0, 1}})
    ->ArgNames({"quality", "channels", "frames", "pool"})
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SoundResamplerPairs)->Arg(6)->Arg(7)->Arg(10)->ArgName("quality");
BENCHMARK(BM_SoundResamplerChannels)
    ->ArgsProduct({{6, 7}, {0, 1}})
    ->ArgNames({"quality", "pool"})
    ->UseRealTime();

}  // namespace
