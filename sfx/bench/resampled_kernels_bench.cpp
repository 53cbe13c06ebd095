// Resampling mix kernels: time per source frame for every sample family
// (0 16-bit, 1 packed 24-bit, 2 32-bit integer, 3 float, 4 double), mode and
// path at the channel layouts that matter (source/bus 2/2 and 6/2 on the
// paired resampler, 1/2 and 8/8 on the per-channel one, and 1/2 on the
// paired one, which the set-up never builds but the family still has).
//
//   Kernel/...             the kernel around a resampler that costs nothing
//                          (its output is its input), i.e. conversion,
//                          conditioning, feed and output step alone;
//   WithResampler/...      mode 0 and 7 through the engine's resampler,
//                          44.1 kHz into 48 kHz;
//   ResamplerAlone/...     the same resampler runs without a kernel: what a
//                          caller pays anyway, the floor for the line above.
//
// Built for both engine builds (sfx64_kernels_bench, sfx32_kernels_bench).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "filter/biquad.h"
#include "kernels/mix_job.h"
#include "kernels/mix_kernels.h"
#include "kernels/resampled_kernels.h"
#include "resample/sound_resampler.h"
#include "voice/volume_matrix.h"

namespace {

using namespace ovix::OVIX_SFX_NS;
using Pair = CResampleCoreR8BT::Pair;
using ResampleSample = CResampleCoreR8BT::Sample;

// Length of the bus block, the source block and the stub's input buffers alike, so a full source
// block fits the stub.
constexpr int32_t kFrames = 512;

// Hands its input back as output: no resampling cost at all.
class PassResampler : public CResampleCoreR8BT {
public:
    // Creates just the holder for the wanted path and sizes its input buffers. Process tells the
    // two paths apart by whether pairedHolder is null.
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
    // Publishes the input pointers as output, through outputs and in the holder's own fields.
    // Nothing is copied, so the output lasts only until the inputs are refilled. Returning frames
    // means one output frame per input frame, whatever the two sample rates are.
    int32_t Process(int32_t count, void* inputs, int32_t frames, void** outputs) override {
        if (pairedHolder != nullptr) {
            pairedHolder->output = static_cast<Pair*>(inputs);
            *outputs = pairedHolder->output;
        } else {
            for (int32_t c = 0; c < count && c < channels; ++c) {
                perChannel->outputs[c] = static_cast<ResampleSample**>(inputs)[c];
            }
            *outputs = perChannel->outputs;
        }
        processedChannels = count;
        return frames;
    }
};

// Expects a family of 0 to 4 and a mode of 0 to 7; the lookup does no range check.
MixKernelFn KernelOf(int family, MixKernelPath path, uint32_t mode) {
// The macros paste names together: Int16 and PairedWide give MixKernelInt16PairedWide_ plus the
// step, repeated by OVIX_MIX_KERNEL_MODES for the modes of a row.
#define RSK_ENTRY(Family, Path, Step) &MixKernel##Family##Path##_##Step,
#define RSK_PATH(Family, Path) {OVIX_MIX_KERNEL_MODES(RSK_ENTRY, Family, Path)},
// The rows have to stand in the order of MixKernelPath, whose value serves as the index.
#define RSK_FAMILY(Family)                 \
    {                                      \
        RSK_PATH(Family, PerChannelWide)   \
        RSK_PATH(Family, PerChannelNarrow) \
        RSK_PATH(Family, PairedWide)       \
        RSK_PATH(Family, PairedNarrow)     \
    }
    static const MixKernelFn table[5][4][8] = {RSK_FAMILY(Int16), RSK_FAMILY(Int24),
                                               RSK_FAMILY(Int32), RSK_FAMILY(Float),
                                               RSK_FAMILY(Double)};
#undef RSK_FAMILY
#undef RSK_PATH
#undef RSK_ENTRY
    // Path values start at 1 and rows at 0: value 3 reads row 2, the PairedWide kernels.
    return table[family][static_cast<uint32_t>(path) - 1][mode];
}

// Sample kind and width of a family index.
struct FamilyFormat {
    int32_t kind;
    uint16_t bits;
};
// Indexed by the same family number as KernelOf's table and the switch in PutSine; a change of
// order has to be made in all three.
constexpr FamilyFormat kFamilies[5] = {{kSampleKindSigned, 16},
                                       {kSampleKindSigned, 24},
                                       {kSampleKindSigned, 32},
                                       {kSampleKindFloat, 32},
                                       {kSampleKindFloat, 64}};

// A sine of amplitude 0.37 in the family's layout.
void PutSine(std::vector<uint8_t>& out, int family, double x) {
    const double v = 0.37 * std::sin(x);
    uint64_t bits = 0;
    int bytes = kFamilies[family].bits / 8;
    switch (family) {
        case 0:
            // The cast truncates toward zero: the peak 0.37 * 32768 = 12124.16 becomes 12124, or
            // 0x2F5C. Going through int64_t keeps negative values defined and gives their two's
            // complement bits, whose low bytes are the sample.
            bits = static_cast<uint64_t>(static_cast<int64_t>(v * 32768.0));
            break;
        case 1:
            bits = static_cast<uint64_t>(static_cast<int64_t>(v * 8388608.0));
            break;
        case 2:
            bits = static_cast<uint64_t>(static_cast<int64_t>(v * 2147483648.0));
            break;
        case 3:
            bits = std::bit_cast<uint32_t>(static_cast<float>(v));
            break;
        default:
            bits = std::bit_cast<uint64_t>(v);
            break;
    }
    // Low byte first and without padding: 12124 is stored as 5C 2F, and a 24-bit sample takes
    // three bytes.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// One sound towards one bus, with every record a kernel may read.
struct Setup {
    // The records point at one another and into the vectors here, so a Setup must not be copied or
    // moved and has to outlive the kernel calls. The benchmarks still fill in block.resampler,
    // block.frames and, for filter modes, block.filters.
    Setup(int32_t s, int32_t b, int family = 0) : S(s), B(b) {
        bus.channels = static_cast<uint32_t>(b);
        bus.sampleRate = 48000;
        src.channels = static_cast<uint32_t>(s);
        src.sampleRate = 44100;
        src.bitsPerSample = kFamilies[family].bits;
        src.sampleKind = kFamilies[family].kind;
        render.format = bus;
        render.frames = kFrames;
        for (int32_t c = 0; c < b; ++c) {
            buffers.emplace_back(kFrames, 0.0);
            // When buffers grows it moves its inner vectors, which keep their heap storage, so
            // pointers taken earlier stay valid.
            render.channelBuffers[c] = buffers.back().data();
        }
        // Eleven rows of eleven: bus channel x and source channel y use entry x * 11 + y, so bus 1
        // and source 5 read entry 16, a gain of 0.16.
        matrix.gains.assign(121, 0.0);
        for (size_t i = 0; i < matrix.gains.size(); ++i)
            matrix.gains[i] = static_cast<bus_sample_t>(0.01 * double(i % 17));
        for (int32_t x = 0; x < b; ++x) {
            for (int32_t y = 0; y < s; ++y) render.gainIndex[x][y] = uint32_t(x * 11 + y);
        }
        for (int32_t c = 0; c < s; ++c) {
            params.gain[c] = static_cast<bus_sample_t>(0.7 + 0.01 * c);
            // One filter per source channel; filters owns them, and filterPtrs is the plain array
            // handed to a kernel.
            auto* f = new filter::CSoftwareFilter_PassT<bus_sample_t>();
            f->b0 = 0.2, f->b1 = 0.4, f->b2 = 0.2, f->f1 = 0.3, f->f2 = -0.1;
            filters.emplace_back(f);
            filterPtrs.push_back(f);
        }
        // i counts interleaved samples, not frames, so neighbouring channels carry the same sine
        // 0.01 apart in phase.
        for (size_t i = 0; i < size_t(kFrames) * s; ++i) PutSine(samples, family, 0.01 * double(i));
        // Taken after the fill, because push_back may move the bytes.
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
    std::vector<std::vector<bus_sample_t>> buffers;
    std::vector<std::unique_ptr<mix_filter_t>> filters;
    std::vector<mix_filter_t*> filterPtrs;
    std::vector<uint8_t> samples;
};

// The path of a layout; `paired` as the resampler set-up decides it unless
// forced.
MixKernelPath PathFor(int32_t s, int32_t b, bool forcePaired = false) {
    const bool paired = forcePaired || (b == 2 && s > 1);  // the resampler set-up's rule
    // Equal channel counts go to the wide kernels. A 1/2 layout fails s > 1 above, so it is
    // per-channel narrow unless forced.
    if (s >= b) return paired ? MixKernelPath::PairedWide : MixKernelPath::PerChannelWide;
    return paired ? MixKernelPath::PairedNarrow : MixKernelPath::PerChannelNarrow;
}

void RunPasses(benchmark::State& state, Setup& setup, MixKernelFn kernel) {
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t pos = 0;
        for (int call = 0; call < 4; ++call) {
            // Set afresh for each call, as the kernel gets the block by pointer; framesConsumed
            // then tells how much of it was used.
            setup.block.frames = kFrames;
            const int32_t r = kernel(&setup.render, &setup.params, &setup.block, &pos);
            frames += setup.block.framesConsumed;
            if (r == 0) break;
        }
        benchmark::DoNotOptimize(setup.buffers[0].data());
    }
    // kInvert turns frames per second into seconds per frame: 1,000,000 frames in 0.002 s show as
    // 2 ns.
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Kernel(benchmark::State& state) {
    const int family = int(state.range(0));
    const uint32_t mode = uint32_t(state.range(1));
    const int32_t s = int32_t(state.range(2)), b = int32_t(state.range(3));
    Setup setup(s, b, family);
    const MixKernelPath path = PathFor(s, b, state.range(4) != 0);
    const bool paired = path == MixKernelPath::PairedWide || path == MixKernelPath::PairedNarrow;
    // The stub is built from the chosen path, so that its holder is of the kind the kernel works
    // with.
    PassResampler resampler(paired, b);
    setup.block.resampler = &resampler;
    if (mode & kMixModeFilter) setup.block.filters = setup.filterPtrs.data();
    RunPasses(state, setup, KernelOf(family, path, mode));
}

void BM_WithResampler(benchmark::State& state) {
    const int family = int(state.range(0));
    const uint32_t mode = uint32_t(state.range(1));
    const int32_t s = int32_t(state.range(2)), b = int32_t(state.range(3));
    Setup setup(s, b, family);
    IResampler* core = CreateSoundResampler(1);
    // Setup decides between pairs and single channels, and PathFor below must reach the same
    // answer, since it picks the kernel. The forced flag in range(4) is not read, as this
    // benchmark is registered without forced layouts.
    core->Setup(&setup.bus, &setup.src, kFrames, 44100.0 / 48000.0);
    setup.block.resampler = core;
    if (mode & kMixModeFilter) setup.block.filters = setup.filterPtrs.data();
    RunPasses(state, setup, KernelOf(family, PathFor(s, b), mode));
    core->Destroy();
}

void BM_ResamplerAlone(benchmark::State& state) {
    const int32_t s = int32_t(state.range(0)), b = int32_t(state.range(1));
    Setup setup(s, b);
    IResampler* core = CreateSoundResampler(1);
    core->Setup(&setup.bus, &setup.src, kFrames, 44100.0 / 48000.0);
    auto* c = static_cast<CResampleCoreR8BT*>(core);
    // Comes out as the smaller channel count: 1 for 1/2, 2 for 6/2 and 8 for 8/8.
    const int32_t run = PathFor(s, b) == MixKernelPath::PerChannelNarrow ? s : b;
    ResampleSample* inputs[8] = {};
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
        // Counts source frames fed, as RunPasses counts those consumed, so per_frame can be
        // compared between the benchmarks.
        frames += kFrames;
    }
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    core->Destroy();
}

// Layouts (source, bus, paired forced): 2/2 and 6/2 paired wide, 1/2
// per-channel narrow, 8/8 per-channel wide, 1/2 paired narrow.
struct Layout {
    int64_t s, bus, forcePaired;
};
constexpr Layout kLayouts[] = {{2, 2, 0}, {6, 2, 0}, {1, 2, 0}, {8, 8, 0}, {1, 2, 1}};

void FamilyLayouts(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> modes,
                   bool forced) {
    for (int64_t family = 0; family < 5; ++family) {
        for (int64_t m : modes) {
            for (const Layout& l : kLayouts) {
                // A real core set up for 1/2 works per channel, so the forced paired layout is
                // left to the stub.
                if (l.forcePaired != 0 && !forced) continue;
                // The benchmarks read these by position as range(0) to range(4); the names below
                // follow the same order.
                b->Args({family, m, l.s, l.bus, l.forcePaired});
            }
        }
    }
    b->ArgNames({"family", "mode", "src", "bus", "paired"});
}

void Layouts(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> modes) {
    for (auto [s, bus] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{6, 2}, std::pair{8, 8}}) {
        // The mode is only a label here, since BM_ResamplerAlone reads just the first two values.
        for (int64_t m : modes) b->Args({s, bus, m});
    }
    b->ArgNames({"src", "bus", "mode"});
}

// Five families, eight modes and five layouts make 200 cases; the next registration makes 5 * 2 *
// 4 = 40.
BENCHMARK(BM_Kernel)->Apply([](auto* b) { FamilyLayouts(b, {0, 1, 2, 3, 4, 5, 6, 7}, true); });
BENCHMARK(BM_WithResampler)->Apply([](auto* b) { FamilyLayouts(b, {0, 7}, false); });
BENCHMARK(BM_ResamplerAlone)->Apply([](auto* b) { Layouts(b, {0}); });

}  // namespace
