// Resampling mix kernels: time per source frame for every mode and path at
// the channel layouts that matter (source/bus 2/2 and 6/2 on the paired
// resampler, 1/2 and 8/8 on the per-channel one).
//
//   Kernel/...             the kernel around a resampler that costs nothing
//                          (its output is its input), i.e. conditioning,
//                          feed and output step alone;
//   WithResampler/...      mode 0 and 7 through the engine's resampler,
//                          44.1 kHz into 48 kHz;
//   ResamplerAlone/...     the same resampler runs without a kernel: what a
//                          caller pays anyway, the floor for the line above.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "filter/biquad.h"
#include "kernels/mix_job.h"
#include "kernels/resampled_kernels.h"
#include "resample/sound_resampler.h"
#include "voice/volume_matrix.h"

namespace {

using namespace ovix::sfx64;
using Pair = CResampleCoreR8BT::Pair;

constexpr int32_t kFrames = 512;

// Hands its input back as output: no resampling cost at all.
class PassResampler : public CResampleCoreR8BT {
public:
    PassResampler(bool paired, int32_t busChannels) : CResampleCoreR8BT(1) {
        channels = busChannels;
        blockFrames = kFrames;
        if (paired) {
            pairedHolder = new Processor_X2(this);
            pairedHolder->input.resize(kFrames);
        } else {
            perChannel = new Processor_MC(this);
            for (int32_t c = 0; c < busChannels; ++c) perChannel->inputs[c].resize(kFrames);
        }
    }
    int32_t Process(int32_t count, void* inputs, int32_t frames, void** outputs) override {
        if (pairedHolder != nullptr) {
            pairedHolder->output = static_cast<Pair*>(inputs);
            *outputs = pairedHolder->output;
        } else {
            for (int32_t c = 0; c < count && c < channels; ++c) {
                perChannel->outputs[c] = static_cast<double**>(inputs)[c];
            }
            *outputs = perChannel->outputs;
        }
        processedChannels = count;
        return frames;
    }
};

MixKernelFn KernelOf(MixKernelPath path, uint32_t mode) {
#define RSK_ROW(Path)                                                                     \
    {                                                                                     \
        MixKernelInt16##Path##_Direct, MixKernelInt16##Path##_GainDirect,                 \
            MixKernelInt16##Path##_FilterDirect, MixKernelInt16##Path##_GainFilterDirect, \
            MixKernelInt16##Path##_Matrix, MixKernelInt16##Path##_GainMatrix,             \
            MixKernelInt16##Path##_FilterMatrix, MixKernelInt16##Path##_GainFilterMatrix  \
    }
    static const MixKernelFn table[4][8] = {RSK_ROW(PerChannelWide), RSK_ROW(PerChannelNarrow),
                                            RSK_ROW(PairedWide), RSK_ROW(PairedNarrow)};
#undef RSK_ROW
    return table[static_cast<uint32_t>(path) - 1][mode];
}

// One sound towards one bus, with every record a kernel may read.
struct Setup {
    Setup(int32_t s, int32_t b) : S(s), B(b) {
        bus.channels = static_cast<uint32_t>(b);
        bus.sampleRate = 48000;
        src.channels = static_cast<uint32_t>(s);
        src.sampleRate = 44100;
        src.bitsPerSample = 16;
        render.format = bus;
        render.frames = kFrames;
        for (int32_t c = 0; c < b; ++c) {
            buffers.emplace_back(kFrames, 0.0);
            render.channelBuffers[c] = buffers.back().data();
        }
        matrix.gains.assign(121, 0.0);
        for (size_t i = 0; i < matrix.gains.size(); ++i) matrix.gains[i] = 0.01 * double(i % 17);
        for (int32_t x = 0; x < b; ++x) {
            for (int32_t y = 0; y < s; ++y) render.gainIndex[x][y] = uint32_t(x * 11 + y);
        }
        for (int32_t c = 0; c < s; ++c) {
            params.gain[c] = 0.7 + 0.01 * c;
            auto* f = new filter::CSoftwareFilter_PassT<double>();
            f->b0 = 0.2, f->b1 = 0.4, f->b2 = 0.2, f->f1 = 0.3, f->f2 = -0.1;
            filters.emplace_back(f);
            filterPtrs.push_back(f);
        }
        samples.resize(size_t(kFrames) * s);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = int16_t(12000.0 * std::sin(0.01 * double(i)));
        }
        block.data = samples.data();
        block.format = &src;
        block.matrix = &matrix;
    }

    int32_t S, B;
    SAudioFormat bus{}, src{};
    SMixBusBlock render{};
    SMixParams params{};
    SSourceBlock block{};
    mix_matrix_t matrix;
    std::vector<std::vector<double>> buffers;
    std::vector<std::unique_ptr<mix_filter_t>> filters;
    std::vector<mix_filter_t*> filterPtrs;
    std::vector<int16_t> samples;
};

MixKernelPath PathFor(int32_t s, int32_t b) {
    const bool paired = b == 2 && s > 1;  // the resampler set-up's rule
    if (s >= b) return paired ? MixKernelPath::PairedWide : MixKernelPath::PerChannelWide;
    return paired ? MixKernelPath::PairedNarrow : MixKernelPath::PerChannelNarrow;
}

void RunPasses(benchmark::State& state, Setup& setup, MixKernelFn kernel) {
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t pos = 0;
        for (int call = 0; call < 4; ++call) {
            setup.block.frames = kFrames;
            const int32_t r = kernel(&setup.render, &setup.params, &setup.block, &pos);
            frames += setup.block.framesConsumed;
            if (r == 0) break;
        }
        benchmark::DoNotOptimize(setup.buffers[0].data());
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Kernel(benchmark::State& state) {
    const int32_t s = int32_t(state.range(0)), b = int32_t(state.range(1));
    const uint32_t mode = uint32_t(state.range(2));
    Setup setup(s, b);
    const MixKernelPath path = PathFor(s, b);
    const bool paired = path == MixKernelPath::PairedWide || path == MixKernelPath::PairedNarrow;
    PassResampler resampler(paired, b);
    setup.block.resampler = &resampler;
    if (mode & kMixModeFilter) setup.block.filters = setup.filterPtrs.data();
    RunPasses(state, setup, KernelOf(path, mode));
}

void BM_WithResampler(benchmark::State& state) {
    const int32_t s = int32_t(state.range(0)), b = int32_t(state.range(1));
    const uint32_t mode = uint32_t(state.range(2));
    Setup setup(s, b);
    IResampler* core = CreateSoundResampler(1);
    core->Setup(&setup.bus, &setup.src, kFrames, 44100.0 / 48000.0);
    setup.block.resampler = core;
    if (mode & kMixModeFilter) setup.block.filters = setup.filterPtrs.data();
    RunPasses(state, setup, KernelOf(PathFor(s, b), mode));
    core->Destroy();
}

void BM_ResamplerAlone(benchmark::State& state) {
    const int32_t s = int32_t(state.range(0)), b = int32_t(state.range(1));
    Setup setup(s, b);
    IResampler* core = CreateSoundResampler(1);
    core->Setup(&setup.bus, &setup.src, kFrames, 44100.0 / 48000.0);
    auto* c = static_cast<CResampleCoreR8BT*>(core);
    const int32_t run = PathFor(s, b) == MixKernelPath::PerChannelNarrow ? s : b;
    double* inputs[8] = {};
    void* in = nullptr;
    if (c->pairedHolder != nullptr) {
        in = c->pairedHolder->input.data();
    } else {
        CResampleCoreR8BT::Processor_MC::GetInputBuffers(c->perChannel, inputs, b);
        in = inputs;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        void* out = nullptr;
        benchmark::DoNotOptimize(core->Process(run, in, kFrames, &out));
        frames += kFrames;
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    core->Destroy();
}

void Layouts(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> modes) {
    for (auto [s, bus] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{6, 2}, std::pair{8, 8}}) {
        for (int64_t m : modes) b->Args({s, bus, m});
    }
    b->ArgNames({"src", "bus", "mode"});
}

BENCHMARK(BM_Kernel)->Apply([](auto* b) { Layouts(b, {0, 1, 2, 3, 4, 5, 6, 7}); });
BENCHMARK(BM_WithResampler)->Apply([](auto* b) { Layouts(b, {0, 7}); });
BENCHMARK(BM_ResamplerAlone)->Apply([](auto* b) { Layouts(b, {0}); });

}  // namespace
