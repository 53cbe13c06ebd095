#include "pitch/pitch_shift_processor.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <new>

#include "oxalib/fast_math.h"
#include "oxalib/memory.h"
#include "resample/processor_count.h"
#include "resample/real_fft.h"

namespace ovix::OVIX_SFX_NS {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// A ratio that is not a positive finite number would make no sense as a
// frequency factor (and once truncated to an index, no safe one): it acts as 1.
double UsableRatio(double r) { return std::isfinite(r) && r > 0.0 ? r : 1.0; }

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
        s->sampleRate = static_cast<double>(sampleRate);
        s->fillPos = N - kHop;
        const double synthesisFactor = 4.0 / (static_cast<double>(N) * M);
        for (int32_t k = 0; k < N; ++k) {
            const double w = 0.5 - 0.5 * std::cos(kTwoPi * k / N);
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
                                                  double ratio) {
    if (frames < 1) return;
    ratio = UsableRatio(ratio);
    const double binWidth = s->sampleRate / N;
    const double invRate = 1.0 / s->sampleRate;
    const double phaseFactor = static_cast<double>(N) * (kTwoPi / M) * invRate;
    for (int32_t i = 0; i < frames; ++i) {
        const double x = static_cast<double>(input[i]);
        // A sample that is not finite would poison the channel's phases: it
        // enters as silence.
        s->inputFifo[s->fillPos] = std::isfinite(x) ? x : 0.0;
        output[i] = static_cast<Sample>(s->outputFifo[s->fillPos - (N - kHop)]);
        s->fillPos += 1;
        if (s->fillPos < N) continue;
        s->fillPos = N - kHop;
        ProcessFrame(s, ratio, binWidth, phaseFactor);
    }
}

template <int32_t N, int32_t M>
void CPitchShiftProcessorVFP<N, M>::ProcessFrame(SChannelState* s, double ratio, double binWidth,
                                                 double phaseFactor) {
    constexpr double kExpected = kTwoPi / M;  // phase advance per frame of a tone on bin 1
    constexpr double kToBins = M / kTwoPi;
    constexpr int32_t kHalf = N / 2;
    double* spectrum = s->spectrum;

    for (int32_t j = 0; j < N; ++j) spectrum[j] = s->inputFifo[j] * s->analysisWindow[j];
    r8b::RealDFT<double>(N, 1, spectrum, s->fftWorkIndices, s->fftTable);
    spectrum[N] = spectrum[1];
    spectrum[1] = 0.0;
    spectrum[N + 1] = 0.0;

    bool broken = false;  // a phase that is not a finite number
    for (int32_t k = 0; k <= kHalf; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        const double magnitude = 2.0 * std::sqrt(re * re + im * im);
        const double phase = oxa::math::fast_atan2(-im, re);
        double d = phase - (k * kExpected + s->prevPhase[k]);
        s->prevPhase[k] = phase;
        if (std::isfinite(d)) {
            int32_t q = static_cast<int32_t>(d / kPi);
            if (q & 1) q += q >= 0 ? 1 : -1;
            d -= kPi * q;
        } else {
            broken = true;
            d = 0.0;
        }
        s->binFrequency[k] = (d * kToBins + k) * binWidth;
        s->binMagnitude[k] = magnitude;
    }

    std::memset(s->shiftedFrequency, 0, sizeof(s->shiftedFrequency));
    std::memset(s->shiftedMagnitude, 0, sizeof(s->shiftedMagnitude));
    for (int32_t k = 0; k <= kHalf; ++k) {
        // Compared before truncation: a huge ratio must not become an index.
        const double target = k * ratio;
        if (target > kHalf) break;
        const int32_t t = static_cast<int32_t>(target);
        s->shiftedMagnitude[t] += s->binMagnitude[k];
        s->shiftedFrequency[t] = s->binFrequency[k] * ratio;
    }

    for (int32_t k = 0; k <= kHalf; ++k) {
        const double accumulated = (s->shiftedFrequency[k] - k * binWidth) * phaseFactor +
                                   (k * kExpected + s->phaseAccum[k]);
        // Kept within one turn, so neither precision nor the fast sine's
        // quadrant count decays in long playback (or after a huge jump).
        s->phaseAccum[k] = std::remainder(accumulated, kTwoPi);
        if (!std::isfinite(accumulated)) broken = true;
    }
    if (broken) {
        // Start the phases afresh rather than carry a non-finite value forever.
        std::memset(s->prevPhase, 0, sizeof(s->prevPhase));
        std::memset(s->phaseAccum, 0, sizeof(s->phaseAccum));
    }
    for (int32_t k = 0; k <= kHalf; ++k) {
        double sine, cosine;
        oxa::math::fast_sincos(&sine, &cosine, s->phaseAccum[k]);
        spectrum[2 * k] = s->shiftedMagnitude[k] * cosine;
        spectrum[2 * k + 1] = -s->shiftedMagnitude[k] * sine;
    }

    spectrum[1] = spectrum[N];
    spectrum[N] = 0.0;
    spectrum[N + 1] = 0.0;
    r8b::RealDFT<double>(N, -1, spectrum, s->fftWorkIndices, s->fftTable);

    for (int32_t j = 0; j < N; ++j) s->overlapAccum[j] += spectrum[j] * s->synthesisWindow[j];
    std::memcpy(s->outputFifo, s->overlapAccum, sizeof(double) * kHop);
    std::memmove(s->overlapAccum, s->overlapAccum + kHop, sizeof(double) * N);
    std::memmove(s->inputFifo, s->inputFifo + kHop, sizeof(double) * (N - kHop));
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
        SChannelState*, int32_t, const double*, double*, double);       \
    template void CPitchShiftProcessorVFP<N, M>::ProcessBuffer<float>(  \
        SChannelState*, int32_t, const float*, float*, double);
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
