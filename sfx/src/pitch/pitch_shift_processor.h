// Phase-vocoder pitch shifting: every channel of a block is changed in place
// so that a steady tone of frequency f comes out at f times the ratio, at the
// same tempo. Frames of N samples every N/M samples are windowed, transformed,
// moved bin by bin to their index times the ratio, resynthesised and
// overlap-added; the output lags the input by N samples.
//
// Threads: Process is called by one thread at a time (the owning effect, under
// its host's lock), which also writes pitchRatio between calls. With two or
// more channels on a multi-processor device the channels of a block run on
// the processor's own worker pool, each worker in the calling thread's
// rounding mode; the caller waits until all are done.
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "oxalib/thread_pool.h"
#include "sfx/build.h"
#include "sfx/effect.h"

namespace ovix::OVIX_SFX_NS {

class IPitchShiftProcessor : public ovix::IDestroyable {
public:
    // Processes in place the first min(in->channels, processor channels)
    // channels over in->frames frames, then sets out's channel array, frame
    // count and channel count to in's.
    virtual void Process(const SRenderBlock* in, SRenderBlock* out) = 0;
    // Processes one channel of the block stored by the running Process.
    virtual void ProcessChannel(uint32_t index) = 0;

    // The factor applied to every frequency; 1 after construction. A value
    // that is not a positive finite number is taken as 1.
    double pitchRatio = 1.0;
};

// A processor for frame size N (1024, 2048, 4096, 8192) and oversampling M
// (4, 8, 16, 32), `channels` channels at `sampleRate` Hz; null for any other
// N or M or without memory. The caller destroys it with Destroy.
IPitchShiftProcessor* CreatePitchShiftProcessor(uint32_t frameSize, uint32_t oversampling,
                                                uint32_t channels, uint32_t sampleRate);

template <int32_t N, int32_t M>
class CPitchShiftProcessorVFP : public IPitchShiftProcessor,
                                public oxa::threads::asyncproc_pool::func {
public:
    static constexpr int32_t kHop = N / M;
    static constexpr int32_t kBins = N / 2 + 1;
    static constexpr int32_t kBinsPadded =
        (kBins + 1) & ~1;  // keeps the next array 16-byte aligned

    struct SChannelState {
        alignas(16) double inputFifo[N];
        alignas(16) double outputFifo[N];
        alignas(16) double spectrum[2 * N];
        alignas(16) double prevPhase[kBinsPadded];
        alignas(16) double phaseAccum[kBinsPadded];
        alignas(16) double overlapAccum[2 * N];
        alignas(16) double binFrequency[N];
        alignas(16) double binMagnitude[N];
        alignas(16) double shiftedFrequency[N];
        alignas(16) double shiftedMagnitude[N];
        alignas(16) double analysisWindow[N];
        alignas(16) double synthesisWindow[N];
        double sampleRate;
        int32_t fillPos;
        // The channel's transform tables: work indices and twiddle/cosine table.
        alignas(16) double fftTable[N / 2];
        int32_t fftWorkIndices[80];
    };

    CPitchShiftProcessorVFP(uint32_t channels, uint32_t sampleRate);
    ~CPitchShiftProcessorVFP() override;

    // False when a channel state could not be allocated; such a processor
    // must not be used.
    bool IsValid() const { return valid_; }

    void Destroy() override { delete this; }
    void Process(const SRenderBlock* in, SRenderBlock* out) override;
    void ProcessChannel(uint32_t index) override;
    void process(uint32_t index) override;

    // The per-channel phase vocoder; input and output may be the same buffer.
    template <class Sample>
    static void ProcessBuffer(SChannelState* state, int32_t frames, const Sample* input,
                              Sample* output, double ratio);

    uint32_t ChannelCount() const { return channelCount_; }
    uint32_t WorkerCount() const { return pool.size(); }
    const SChannelState* Channel(uint32_t i) const { return channelStates[i]; }

    SChannelState** channelStates = nullptr;
    oxa::threads::asyncproc_pool pool;
    SRenderBlock block{};

private:
    static void ProcessFrame(SChannelState* s, double ratio, double binWidth, double phaseFactor);

    uint32_t channelCount_ = 0;
    bool valid_ = true;
    double ratio_ = 1.0;    // the ratio of the running Process call
    int roundingMode_ = 0;  // the calling thread's, for the workers
};

#define OVIX_PITCH_EXTERN(N)                              \
    extern template class CPitchShiftProcessorVFP<N, 4>;  \
    extern template class CPitchShiftProcessorVFP<N, 8>;  \
    extern template class CPitchShiftProcessorVFP<N, 16>; \
    extern template class CPitchShiftProcessorVFP<N, 32>;
OVIX_PITCH_EXTERN(1024)
OVIX_PITCH_EXTERN(2048)
OVIX_PITCH_EXTERN(4096)
OVIX_PITCH_EXTERN(8192)
#undef OVIX_PITCH_EXTERN

}  // namespace ovix::OVIX_SFX_NS
