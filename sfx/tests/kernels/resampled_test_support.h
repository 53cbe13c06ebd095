// Test doubles of the resampling kernel tests: a deterministic resampler with
// the sound resampler's layout, and the records of one sound's mix job.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "filter/biquad.h"
#include "kernels/mix_job.h"
#include "kernels/resampled_kernels.h"
#include "resample/sound_resampler.h"
#include "voice/volume_matrix.h"

namespace rsk_test {

using namespace ovix::OVIX_SFX_NS;
using Pair = CResampleCoreR8BT::Pair;
using ResampleSample = CResampleCoreR8BT::Sample;  // double or float, by build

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

// The records of one sound towards one bus, owning their buffers.
struct MixJob {
    MixJob(int32_t sourceChannels, int32_t busChannels, int32_t frames) {
        busFormat.channels = static_cast<uint32_t>(busChannels);
        busFormat.sampleRate = 48000;
        sourceFormat.channels = static_cast<uint32_t>(sourceChannels);
        sourceFormat.bitsPerSample = 16;
        sourceFormat.sampleKind = kSampleKindSigned;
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
            filters.emplace_back(new filter::CSoftwareFilter_PassT<double>());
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
};

}  // namespace rsk_test
