// Test doubles of the resampling kernel tests: a deterministic resampler with
// the sound resampler's layout, and the records of one sound's mix job.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "filter/biquad.h"
#include "kernels/mix_job.h"
#include "kernels/mix_kernels.h"
#include "kernels/resampled_kernels.h"
#include "resample/sound_resampler.h"
#include "voice/volume_matrix.h"

namespace rsk_test {

using namespace ovix::OVIX_SFX_NS;
using Pair = CResampleCoreR8BT::Pair;
using ResampleSample = CResampleCoreR8BT::Sample;  // double or float, by build

// The bits of a bus sample, so that +0 and -0 compare unequal.
inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// Sample-and-hold resampler: a run of f frames yields f * num / den frames,
// output frame i repeating input frame i * den / num. It keeps its output in
// buffers of its own until the next run, as the real one does.
class TestResampler : public CResampleCoreR8BT {
public:
    TestResampler(bool paired, int32_t busChannels, int32_t n, int32_t num, int32_t den)
        : CResampleCoreR8BT(1), num_(num), den_(den) {
        channels = busChannels;
        blockFrames = n;
        if (paired) {
            pairedHolder = new Processor_X2(this);
            pairedHolder->input.resize(n);
        } else {
            perChannel = new Processor_MC(this);
            for (int32_t c = 0; c < busChannels; ++c) perChannel->inputs[c].resize(n);
        }
    }

    int32_t Process(int32_t count, void* inputs, int32_t frames, void** outputs) override {
        runs.emplace_back(count, frames);
        const int32_t produced = frames * num_ / den_;
        if (pairedHolder != nullptr) {
            const Pair* in = static_cast<const Pair*>(inputs);
            pairOut_.resize(static_cast<size_t>(produced) + 1);
            for (int32_t i = 0; i < produced; ++i) pairOut_[i] = in[i * den_ / num_];
            pairedHolder->output = pairOut_.data();
            *outputs = pairedHolder->output;
        } else {
            ResampleSample* const* in = static_cast<ResampleSample* const*>(inputs);
            for (int32_t c = 0; c < count && c < channels; ++c) {
                out_[c].resize(static_cast<size_t>(produced) + 1);
                for (int32_t i = 0; i < produced; ++i) out_[c][i] = in[c][i * den_ / num_];
                perChannel->outputs[c] = out_[c].data();
            }
            *outputs = perChannel->outputs;
        }
        processedChannels = count;
        return produced;
    }

    // Presets held output: `frames` frames of channel c valued base + 100 c + i
    // (per-channel) or lanes base + i and base + 1000 + i (paired).
    void HoldOutput(int32_t frames, int32_t offset, int32_t processed, double base) {
        if (pairedHolder != nullptr) {
            using Lane = decltype(Pair().v[0] + 0);
            pairOut_.assign(static_cast<size_t>(frames), Pair(Lane(0)));
            for (int32_t i = 0; i < frames; ++i)
                pairOut_[i] = Pair(static_cast<Lane>(base + i), static_cast<Lane>(base + 1000 + i));
            pairedHolder->output = pairOut_.data();
        } else {
            for (int32_t c = 0; c < channels; ++c) {
                out_[c].assign(static_cast<size_t>(frames), 0.0);
                for (int32_t i = 0; i < frames; ++i)
                    out_[c][i] = static_cast<ResampleSample>(base + 100 * c + i);
                perChannel->outputs[c] = out_[c].data();
            }
        }
        outputFrames = frames;
        outputOffset = offset;
        processedChannels = processed;
    }

    std::vector<std::pair<int32_t, int32_t>> runs;  // (channels, frames) of every run

private:
    int32_t num_;
    int32_t den_;
    std::vector<ResampleSample> out_[8];
    std::vector<Pair> pairOut_;
};

// The kernel of (path, mode).
inline MixKernelFn Kernel(MixKernelPath path, uint32_t mode) {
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

// The kernel of (family, path, mode), unit step included.
inline MixKernelFn KernelOf(MixSampleFamily family, MixKernelPath path, uint32_t mode) {
#define RSK_ENTRY(Family, Path, Step) &MixKernel##Family##Path##_##Step,
#define RSK_PATH(Family, Path) {OVIX_MIX_KERNEL_MODES(RSK_ENTRY, Family, Path)},
#define RSK_FAMILY(Family)                 \
    {                                      \
        RSK_PATH(Family, Unit)             \
        RSK_PATH(Family, PerChannelWide)   \
        RSK_PATH(Family, PerChannelNarrow) \
        RSK_PATH(Family, PairedWide)       \
        RSK_PATH(Family, PairedNarrow)     \
    }
    static const MixKernelFn table[5][kMixPathCount][kMixModeCount] = {
        RSK_FAMILY(Int16), RSK_FAMILY(Int24), RSK_FAMILY(Int32), RSK_FAMILY(Float),
        RSK_FAMILY(Double)};
#undef RSK_FAMILY
#undef RSK_PATH
#undef RSK_ENTRY
    return table[static_cast<uint32_t>(family) - 1][static_cast<uint32_t>(path)][mode];
}

inline constexpr MixSampleFamily kAllFamilies[] = {MixSampleFamily::Int16, MixSampleFamily::Int24,
                                                   MixSampleFamily::Int32, MixSampleFamily::Float,
                                                   MixSampleFamily::Double};

inline const char* FamilyName(MixSampleFamily family) {
    switch (family) {
        case MixSampleFamily::Int16:
            return "int16";
        case MixSampleFamily::Int24:
            return "int24";
        case MixSampleFamily::Int32:
            return "int32";
        case MixSampleFamily::Float:
            return "float";
        case MixSampleFamily::Double:
            return "double";
        default:
            return "none";
    }
}

// Appends one sample in the family's layout, least significant byte first:
// `integer` for the integer families, `real` for the float ones (a float
// sample is `real` rounded to float).
inline void PutSample(std::vector<uint8_t>& out, MixSampleFamily family, int64_t integer,
                      double real) {
    uint64_t bits = static_cast<uint64_t>(integer);
    int bytes = 0;
    switch (family) {
        case MixSampleFamily::Int16:
            bytes = 2;
            break;
        case MixSampleFamily::Int24:
            bytes = 3;
            break;
        case MixSampleFamily::Int32:
            bytes = 4;
            break;
        case MixSampleFamily::Float:
            bits = std::bit_cast<uint32_t>(static_cast<float>(real));
            bytes = 4;
            break;
        default:
            bits = std::bit_cast<uint64_t>(real);
            bytes = 8;
            break;
    }
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The 16-bit sample v as its equal in another family: 256 v packed, 65536 v
// in 32 bits, v / 32768 as a float or a double (all exact).
inline void PutEquivalent(std::vector<uint8_t>& out, MixSampleFamily family, int16_t v) {
    const int64_t shift = family == MixSampleFamily::Int24   ? 8
                          : family == MixSampleFamily::Int32 ? 16
                                                             : 0;
    PutSample(out, family, static_cast<int64_t>(v) * (int64_t{1} << shift), v * 0x1p-15);
}

// The records of one sound towards one bus, owning their buffers.
struct MixJob {
    MixJob(int32_t sourceChannels, int32_t busChannels, int32_t frames,
           MixSampleFamily family = MixSampleFamily::Int16) {
        busFormat.channels = static_cast<uint32_t>(busChannels);
        busFormat.sampleRate = 48000;
        sourceFormat.channels = static_cast<uint32_t>(sourceChannels);
        const bool real = family == MixSampleFamily::Float || family == MixSampleFamily::Double;
        sourceFormat.bitsPerSample = family == MixSampleFamily::Int24    ? 24
                                     : family == MixSampleFamily::Int16  ? 16
                                     : family == MixSampleFamily::Double ? 64
                                                                         : 32;
        sourceFormat.sampleKind = real ? kSampleKindFloat : kSampleKindSigned;
        sourceFormat.sampleRate = 44100;
        render.format = busFormat;
        render.frames = frames;
        for (auto& row : render.gainIndex) {
            for (auto& e : row) e = 0xFFFFFFFFu;  // never read outside the job's channels
        }
        bus.resize(static_cast<size_t>(busChannels));
        for (auto& b : bus) b.assign(static_cast<size_t>(frames), 0.0);
        for (size_t b = 0; b < bus.size(); ++b) render.channelBuffers[b] = bus[b].data();
        matrix = std::make_unique<mix_matrix_t>();
        block.format = &sourceFormat;
        block.matrix = matrix.get();
        for (int32_t s = 0; s < sourceChannels; ++s) params.gain[s] = 1.0;
    }

    void AddFilters() {
        for (uint32_t s = 0; s < sourceFormat.channels; ++s) {
            filters.emplace_back(new filter::CSoftwareFilter_PassT<bus_sample_t>());
            filterPtrs.push_back(filters.back().get());
        }
        block.filters = filterPtrs.data();
    }

    // Points the block at a private copy of exactly `frames` frames, so that
    // a read past them is a fault the sanitizer sees.
    void SetSource(const int16_t* samples, int32_t frames) {
        source.assign(samples, samples + static_cast<size_t>(frames) * sourceFormat.channels);
        block.data = source.empty() ? nullptr : source.data();
        block.frames = frames;
    }

    // The same from bytes in the source format's layout (`frames` whole
    // frames at `bytes`).
    void SetSourceBytes(const uint8_t* bytes, int32_t frames) {
        const size_t size =
            static_cast<size_t>(frames) * sourceFormat.channels * (sourceFormat.bitsPerSample / 8u);
        sourceBytes.assign(bytes, bytes + size);
        block.data = sourceBytes.empty() ? nullptr : sourceBytes.data();
        block.frames = frames;
    }

    int32_t Call(MixKernelFn kernel, int32_t& position) {
        return kernel(&render, &params, &block, &position);
    }

    SAudioFormat busFormat{};
    SAudioFormat sourceFormat{};
    SMixBusBlock render{};
    SMixParams params{};
    SSourceBlock block{};
    std::vector<std::vector<bus_sample_t>> bus;
    std::unique_ptr<mix_matrix_t> matrix;
    std::vector<std::unique_ptr<mix_filter_t>> filters;
    std::vector<mix_filter_t*> filterPtrs;
    std::vector<int16_t> source;
    std::vector<uint8_t> sourceBytes;
};

}  // namespace rsk_test
