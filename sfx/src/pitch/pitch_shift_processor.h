// Phase-vocoder pitch shifting: every channel of a block is changed in place
// so that a steady tone of frequency f comes out at f times the ratio, at the
// same tempo. Frames of N samples every N/M samples are windowed, transformed,
// moved bin by bin to their index times the ratio, resynthesised and
// overlap-added; the output lags the input by N samples.
//
// The vocoder computes in the build's bus sample type: double in the 64-bit
// build, single precision in the 32-bit one, where its sums of products are
// fused multiply-adds (see VocoderMath).
//
// Threads: Process is called by one thread at a time (the owning effect, under
// its host's lock), which also writes pitchRatio between calls. With two or
// more channels on a multi-processor device the channels of a block run on
// the processor's own worker pool, each worker in the calling thread's
// rounding mode; the caller waits until all are done.
#pragma once

#include <cmath>
#include <cstdint>

#include "oxalib/fast_math.h"
#include "oxalib/interfaces.h"
#include "oxalib/thread_pool.h"
#include "sfx/build.h"
#include "sfx/effect.h"

namespace ovix::OVIX_SFX_NS {

// The number type of the vocoder, its ratio and its state.
using pitch_t = bus_sample_t;

// The per-bin arithmetic of the vocoder for one number type. The double
// steps round after every operation; the single-precision ones fuse each
// product with the term it is added to, and take their constants as floats.
template <class T>
struct VocoderMath;

template <>
struct VocoderMath<double> {
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kTwoPi = 2.0 * kPi;
    template <int32_t M>
    static constexpr double kExpected = kTwoPi / M;  // advance per hop of a tone on bin 1
    template <int32_t M>
    static constexpr double kToBins = M / kTwoPi;

    static double Magnitude(double re, double im) { return 2.0 * std::sqrt(re * re + im * im); }
    // The phase advance beyond the bin's expected one.
    static double Advance(double phase, double k, double expected, double last) {
        return phase - (k * expected + last);
    }
    // Even multiples of pi taken off a finite deviation.
    static double Unwrap(double d) {
        int32_t q = static_cast<int32_t>(d / kPi);
        if (q & 1) q += q >= 0 ? 1 : -1;
        return d - kPi * q;
    }
    static double TrueFrequency(double k, double d, double toBins, double spacing) {
        return (d * toBins + k) * spacing;
    }
    static double NextPhase(double frequency, double l, double spacing, double factor,
                            double expected, double sum) {
        return (frequency - l * spacing) * factor + (l * expected + sum);
    }
    static double Accumulate(double sum, double window, double y) { return sum + y * window; }
    static double Atan2(double y, double x) { return oxa::math::fast_atan2(y, x); }
    static void SinCos(double x, double* sine, double* cosine) {
        oxa::math::fast_sincos(sine, cosine, x);
    }
};

template <>
struct VocoderMath<float> {
    static constexpr float kPi = 3.1415927f;
    static constexpr float kTwoPi = kPi + kPi;
    static constexpr float kInvPi = 1.0f / kPi;
    template <int32_t M>
    static constexpr float kExpected = kTwoPi*(1.0f / static_cast<float>(M));
    template <int32_t M>
    static constexpr float kToBins = static_cast<float>(M) / kTwoPi;

    // re*re rounded, im*im fused into the sum; doubled by adding the root.
    static float Magnitude(float re, float im) {
        const float r = std::sqrt(std::fma(im, im, re * re));
        return r + r;
    }
    static float Advance(float phase, float k, float expected, float last) {
        return phase - std::fma(k, expected, last);
    }
    static float Unwrap(float d) {
        int32_t q = static_cast<int32_t>(d * kInvPi);
        if (q & 1) q += q >= 0 ? 1 : -1;
        return std::fma(-kPi, static_cast<float>(q), d);
    }
    static float TrueFrequency(float k, float d, float toBins, float spacing) {
        return std::fma(d, toBins, k) * spacing;
    }
    static float NextPhase(float frequency, float l, float spacing, float factor, float expected,
                           float sum) {
        return std::fma(std::fma(-l, spacing, frequency), factor, std::fma(l, expected, sum));
    }
    static float Accumulate(float sum, float window, float y) { return std::fma(window, y, sum); }
    static float Atan2(float y, float x) { return oxa::math::fast_atan2f(y, x); }
    static void SinCos(float x, float* sine, float* cosine) {
        oxa::math::fast_sincosf(sine, cosine, x);
    }
};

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
    pitch_t pitchRatio = 1;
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
        (kBins + 3) & ~3;  // keeps the next array 16-byte aligned in either build

    struct SChannelState {
        alignas(16) pitch_t inputFifo[N];
        alignas(16) pitch_t outputFifo[N];
        alignas(16) pitch_t spectrum[2 * N];
        alignas(16) pitch_t prevPhase[kBinsPadded];
        alignas(16) pitch_t phaseAccum[kBinsPadded];
        alignas(16) pitch_t overlapAccum[2 * N];
        alignas(16) pitch_t binFrequency[N];
        alignas(16) pitch_t binMagnitude[N];
        alignas(16) pitch_t shiftedFrequency[N];
        alignas(16) pitch_t shiftedMagnitude[N];
        alignas(16) pitch_t analysisWindow[N];
        alignas(16) pitch_t synthesisWindow[N];
        pitch_t sampleRate;
        int32_t fillPos;
        // The channel's transform tables: work indices and twiddle/cosine table.
        alignas(16) pitch_t fftTable[N / 2];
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
                              Sample* output, pitch_t ratio);

    uint32_t ChannelCount() const { return channelCount_; }
    uint32_t WorkerCount() const { return pool.size(); }
    const SChannelState* Channel(uint32_t i) const { return channelStates[i]; }

    SChannelState** channelStates = nullptr;
    oxa::threads::asyncproc_pool pool;
    SRenderBlock block{};

private:
    static void ProcessFrame(SChannelState* s, pitch_t ratio, pitch_t binWidth,
                             pitch_t phaseFactor);

    uint32_t channelCount_ = 0;
    bool valid_ = true;
    pitch_t ratio_ = 1;     // the ratio of the running Process call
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
