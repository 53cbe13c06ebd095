#include "pitch/pitch_shift_processor.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <new>

#include "oxalib/memory.h"
#include "resample/processor_count.h"
#include "resample/real_fft.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Math = VocoderMath<pitch_t>;

// A ratio that is not a positive finite number would make no sense as a
// frequency factor (and once truncated to an index, no safe one): it acts as 1.
pitch_t UsableRatio(pitch_t r) { return std::isfinite(r) && r > 0 ? r : pitch_t(1); }

}  // namespace

template <int32_t N, int32_t M>
CPitchShiftProcessorVFP<N, M>::CPitchShiftProcessorVFP(uint32_t channels, uint32_t sampleRate) {
    pitchRatio = 1.0;
    if (channels > 0) {
        channelStates = static_cast<SChannelState**>(
            oxa::memory::aligned_allocate(sizeof(SChannelState*) * channels, 16));
        if (channelStates == nullptr) {
            valid_ = false;
            return;
        }
        std::memset(channelStates, 0, sizeof(SChannelState*) * channels);
    }
    channelCount_ = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        auto* s =
            static_cast<SChannelState*>(oxa::memory::aligned_allocate(sizeof(SChannelState), 16));
        if (s == nullptr) {
            valid_ = false;
            return;
        }
        std::memset(static_cast<void*>(s), 0, sizeof(SChannelState));
        s->sampleRate = static_cast<pitch_t>(sampleRate);
        s->fillPos = N - kHop;
        // The Hann window is computed in double in either build and rounded
        // to the vocoder's type; the synthesis scale 4/(N M) is a power of two.
        constexpr double kTwoPiOverN = 2.0 * 3.14159265358979323846 / N;
        constexpr auto synthesisFactor = static_cast<pitch_t>(4.0 / (static_cast<double>(N) * M));
        for (int32_t k = 0; k < N; ++k) {
            const auto w = static_cast<pitch_t>(0.5 - 0.5 * std::cos(k * kTwoPiOverN));
            s->analysisWindow[k] = w;
            s->synthesisWindow[k] = w * synthesisFactor;
        }
        channelStates[c] = s;
    }
    const uint32_t processors = resample::ProcessorCount();
    if (channels >= 2 && processors >= 2) pool.start(std::min(processors, channels));
}

template <int32_t N, int32_t M>
CPitchShiftProcessorVFP<N, M>::~CPitchShiftProcessorVFP() {
    pool.stop();
    for (uint32_t c = 0; c < channelCount_; ++c) oxa::memory::aligned_free(channelStates[c]);
    oxa::memory::aligned_free(channelStates);
}

template <int32_t N, int32_t M>
void CPitchShiftProcessorVFP<N, M>::Process(const SRenderBlock* in, SRenderBlock* out) {
    if (in == nullptr) return;
    const uint32_t n = valid_ ? std::min(in->channels, channelCount_) : 0;
    block = *in;
    ratio_ = UsableRatio(pitchRatio);
    if (n > 0) {
        if (n <= pool.size()) {
            roundingMode_ = std::fegetround();
            pool.run_n(this, n);
        } else {
            for (uint32_t i = 0; i < n; ++i) ProcessChannel(i);
        }
    }
    if (out != nullptr) {
        out->data = in->data;
        out->frames = in->frames;
        out->channels = in->channels;
    }
}

template <int32_t N, int32_t M>
void CPitchShiftProcessorVFP<N, M>::ProcessChannel(uint32_t index) {
    if (index >= channelCount_ || block.data == nullptr) return;
    bus_sample_t* samples = block.data[index];
    ProcessBuffer(channelStates[index], static_cast<int32_t>(block.frames), samples, samples,
                  ratio_);
}

template <int32_t N, int32_t M>
void CPitchShiftProcessorVFP<N, M>::process(uint32_t index) {
    // Workers compute in the rounding mode of the thread that called Process,
    // so that the pool and the calling thread give the same bits.
    const int saved = std::fegetround();
    const bool change = saved != roundingMode_ && roundingMode_ >= 0;
    if (change) std::fesetround(roundingMode_);
    ProcessChannel(index);
    if (change) std::fesetround(saved);
}

template <int32_t N, int32_t M>
template <class Sample>
void CPitchShiftProcessorVFP<N, M>::ProcessBuffer(SChannelState* s, int32_t frames,
                                                  const Sample* input, Sample* output,
                                                  pitch_t ratio) {
    if (frames < 1) return;
    ratio = UsableRatio(ratio);
    const pitch_t binWidth = s->sampleRate * (pitch_t(1) / N);
    const pitch_t invRate = pitch_t(1) / s->sampleRate;
    const pitch_t phaseFactor = static_cast<pitch_t>(N) * Math::kExpected<M> * invRate;
    for (int32_t i = 0; i < frames; ++i) {
        const auto x = static_cast<pitch_t>(input[i]);
        // A sample that is not finite would poison the channel's phases: it
        // enters as silence.
        s->inputFifo[s->fillPos] = std::isfinite(x) ? x : pitch_t(0);
        output[i] = static_cast<Sample>(s->outputFifo[s->fillPos - (N - kHop)]);
        s->fillPos += 1;
        if (s->fillPos < N) continue;
        s->fillPos = N - kHop;
        ProcessFrame(s, ratio, binWidth, phaseFactor);
    }
}

template <int32_t N, int32_t M>
void CPitchShiftProcessorVFP<N, M>::ProcessFrame(SChannelState* s, pitch_t ratio, pitch_t binWidth,
                                                 pitch_t phaseFactor) {
    constexpr pitch_t kExpected = Math::kExpected<M>;
    constexpr pitch_t kToBins = Math::kToBins<M>;
    constexpr int32_t kHalf = N / 2;
    pitch_t* spectrum = s->spectrum;

    for (int32_t j = 0; j < N; ++j) spectrum[j] = s->inputFifo[j] * s->analysisWindow[j];
    r8b::RealDFT<pitch_t>(N, 1, spectrum, s->fftWorkIndices, s->fftTable);
    spectrum[N] = spectrum[1];
    spectrum[1] = 0;
    spectrum[N + 1] = 0;

    bool broken = false;  // a phase that is not a finite number
    for (int32_t k = 0; k <= kHalf; ++k) {
        const pitch_t re = spectrum[2 * k];
        const pitch_t im = spectrum[2 * k + 1];
        const pitch_t magnitude = Math::Magnitude(re, im);
        const pitch_t phase = Math::Atan2(-im, re);
        const auto bin = static_cast<pitch_t>(k);
        pitch_t d = Math::Advance(phase, bin, kExpected, s->prevPhase[k]);
        s->prevPhase[k] = phase;
        if (std::isfinite(d)) {
            d = Math::Unwrap(d);
        } else {
            broken = true;
            d = 0;
        }
        s->binFrequency[k] = Math::TrueFrequency(bin, d, kToBins, binWidth);
        s->binMagnitude[k] = magnitude;
    }

    std::memset(s->shiftedFrequency, 0, sizeof(s->shiftedFrequency));
    std::memset(s->shiftedMagnitude, 0, sizeof(s->shiftedMagnitude));
    for (int32_t k = 0; k <= kHalf; ++k) {
        // The target index, truncated, ends the loop beyond the last bin; it
        // is compared before the truncation so that a huge ratio never
        // becomes an index.
        const pitch_t target = static_cast<pitch_t>(k) * ratio;
        if (!(target < static_cast<pitch_t>(kHalf + 1))) break;
        const auto t = static_cast<int32_t>(target);
        s->shiftedMagnitude[t] += s->binMagnitude[k];
        s->shiftedFrequency[t] = s->binFrequency[k] * ratio;
    }

    for (int32_t k = 0; k <= kHalf; ++k) {
        const pitch_t accumulated =
            Math::NextPhase(s->shiftedFrequency[k], static_cast<pitch_t>(k), binWidth, phaseFactor,
                            kExpected, s->phaseAccum[k]);
        // Kept within one turn, so neither precision nor the fast sine's
        // quadrant count decays in long playback (or after a huge jump). The
        // turns are taken off in double: a single-precision 2 pi would shift
        // the phase a little with every turn and drift it over time.
        s->phaseAccum[k] = static_cast<pitch_t>(
            std::remainder(static_cast<double>(accumulated), VocoderMath<double>::kTwoPi));
        if (!std::isfinite(accumulated)) broken = true;
    }
    if (broken) {
        // Start the phases afresh rather than carry a non-finite value forever.
        std::memset(s->prevPhase, 0, sizeof(s->prevPhase));
        std::memset(s->phaseAccum, 0, sizeof(s->phaseAccum));
    }
    for (int32_t k = 0; k <= kHalf; ++k) {
        pitch_t sine, cosine;
        Math::SinCos(s->phaseAccum[k], &sine, &cosine);
        spectrum[2 * k] = cosine * s->shiftedMagnitude[k];
        spectrum[2 * k + 1] = -(s->shiftedMagnitude[k] * sine);
    }

    spectrum[1] = spectrum[N];
    spectrum[N] = 0;
    spectrum[N + 1] = 0;
    r8b::RealDFT<pitch_t>(N, -1, spectrum, s->fftWorkIndices, s->fftTable);

    for (int32_t j = 0; j < N; ++j)
        s->overlapAccum[j] =
            Math::Accumulate(s->overlapAccum[j], s->synthesisWindow[j], spectrum[j]);
    std::memcpy(s->outputFifo, s->overlapAccum, sizeof(pitch_t) * kHop);
    std::memmove(s->overlapAccum, s->overlapAccum + kHop, sizeof(pitch_t) * N);
    std::memmove(s->inputFifo, s->inputFifo + kHop, sizeof(pitch_t) * (N - kHop));
}

IPitchShiftProcessor* CreatePitchShiftProcessor(uint32_t frameSize, uint32_t oversampling,
                                                uint32_t channels, uint32_t sampleRate) {
    IPitchShiftProcessor* p = nullptr;
    bool valid = false;
    auto make = [&](auto* typed) {
        if (typed != nullptr) valid = typed->IsValid();
        p = typed;
    };
#define OVIX_PITCH_CASE(NN, MM)                \
    if (frameSize == NN && oversampling == MM) \
        make(new (std::nothrow) CPitchShiftProcessorVFP<NN, MM>(channels, sampleRate));
#define OVIX_PITCH_CASES(NN) \
    OVIX_PITCH_CASE(NN, 4) OVIX_PITCH_CASE(NN, 8) OVIX_PITCH_CASE(NN, 16) OVIX_PITCH_CASE(NN, 32)
    OVIX_PITCH_CASES(1024)
    OVIX_PITCH_CASES(2048)
    OVIX_PITCH_CASES(4096)
    OVIX_PITCH_CASES(8192)
#undef OVIX_PITCH_CASES
#undef OVIX_PITCH_CASE
    if (p != nullptr && !valid) {
        p->Destroy();
        p = nullptr;
    }
    return p;
}

#define OVIX_PITCH_INSTANTIATE_NM(N, M)                                 \
    template class CPitchShiftProcessorVFP<N, M>;                       \
    template void CPitchShiftProcessorVFP<N, M>::ProcessBuffer<double>( \
        SChannelState*, int32_t, const double*, double*, pitch_t);      \
    template void CPitchShiftProcessorVFP<N, M>::ProcessBuffer<float>(  \
        SChannelState*, int32_t, const float*, float*, pitch_t);
#define OVIX_PITCH_INSTANTIATE(N)    \
    OVIX_PITCH_INSTANTIATE_NM(N, 4)  \
    OVIX_PITCH_INSTANTIATE_NM(N, 8)  \
    OVIX_PITCH_INSTANTIATE_NM(N, 16) \
    OVIX_PITCH_INSTANTIATE_NM(N, 32)
OVIX_PITCH_INSTANTIATE(1024)
OVIX_PITCH_INSTANTIATE(2048)
OVIX_PITCH_INSTANTIATE(4096)
OVIX_PITCH_INSTANTIATE(8192)
#undef OVIX_PITCH_INSTANTIATE
#undef OVIX_PITCH_INSTANTIATE_NM

}  // namespace ovix::OVIX_SFX_NS
