/*
 * Measures a track as it passes through the bus and derives a DC offset and a gain from it. Each
 * block goes through Take, which updates the running minimum, maximum and sum and, when a loudness
 * meter exists, hands it the same samples interleaved. Complete is for after the last block: it
 * takes the gain from the meter if there is one, otherwise from the peak. The sample type is fixed
 * at creation to match the bus width.
 */
#include "analysis/gain_analysis.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace ovix::mp::analysis {

namespace {

// The bus never carries more channels than this; more are not read.
constexpr uint32_t kMaxChannels = 8;
// A peak at or below this counts as silence: the gain stays 1.
constexpr double kSilentPeak = 1e-8;

// IEEE minNum and maxNum: a not-a-number sample leaves the running value.
template <class T>
T MinNum(T a, T b) {
    // A not-a-number in `a` would stay, so the running value must start as a number.
    return std::isnan(b) ? a : (b < a ? b : a);
}
template <class T>
T MaxNum(T a, T b) {
    return std::isnan(b) ? a : (b > a ? b : a);
}

// The two overloads let Take call the meter's entry for its own sample type. `frames` counts
// samples per channel, not the interleaved total.
int AddFrames(ebur128_state* meter, const float* samples, size_t frames) {
    return ebur128_add_frames_float(meter, samples, frames);
}
int AddFrames(ebur128_state* meter, const double* samples, size_t frames) {
    return ebur128_add_frames_double(meter, samples, frames);
}

}  // namespace

struct SLoudnessMeter {
    ebur128_state* state = nullptr;
};

void SLoudnessMeterFree::operator()(SLoudnessMeter* meter) const {
    if (meter == nullptr) return;
    if (meter->state != nullptr) ebur128_destroy(&meter->state);
    delete meter;
}

template <class T>
CGainSummary<T>::CGainSummary(uint32_t channels, uint32_t rate, const SGainRequest& request)
    : channels_(std::min(channels, kMaxChannels)), request_(request) {
    if (request.r128 && channels_ != 0 && rate != 0) {
        ebur128_state* state = ebur128_init(channels_, rate, EBUR128_MODE_I);
        // When the meter cannot be created meter_ stays null, and Complete then reports r128 as
        // false and may use the peak.
        if (state != nullptr) meter_.reset(new SLoudnessMeter{state});
    }
}

template <class T>
void CGainSummary<T>::OnOutputData(uint64_t, ovix::sfx::bus_sample_t** channels, uint32_t frames) {
    if (channels == nullptr) return;
    // Valid only while T has the width of the bus's samples, which CreateGainListener selects from
    // busBits.
    Take(reinterpret_cast<const T* const*>(channels), frames);
}

template <class T>
void CGainSummary<T>::Take(const T* const* channels, uint32_t frames) {
    const uint32_t n = channels_;
    if (frames == 0 || n == 0) return;
    // Counts the samples of all channels, as sum_ does: 512 stereo frames add 1024.
    samples_ += uint64_t{frames} * n;
    T lo = minimum_, hi = maximum_, sum = sum_;
    if (meter_ != nullptr) {
        // The bus delivers one array per channel while the meter wants frames in sequence, so
        // sample i of channel c goes to i * n + c.
        interleaved_.resize(size_t{frames} * n);
        for (uint32_t c = 0; c < n; ++c) {
            const T* in = channels[c];
            for (uint32_t i = 0; i < frames; ++i) {
                const T s = in[i];
                interleaved_[size_t{i} * n + c] = s;
                lo = MinNum(lo, s);
                hi = MaxNum(hi, s);
                sum += s;
            }
        }
        AddFrames(meter_->state, interleaved_.data(), frames);
    } else {
        for (uint32_t c = 0; c < n; ++c) {
            const T* in = channels[c];
            for (uint32_t i = 0; i < frames; ++i) {
                lo = MinNum(lo, in[i]);
                hi = MaxNum(hi, in[i]);
                sum += in[i];
            }
        }
    }
    minimum_ = lo;
    maximum_ = hi;
    sum_ = sum;
}

template <class T>
bool CGainSummary<T>::Complete(float referenceLufs, SGainResult& out) {
    const float lo = static_cast<float>(minimum_);
    const float hi = static_cast<float>(maximum_);
    const float sum = static_cast<float>(sum_);
    out = SGainResult{};
    out.r128 = meter_ != nullptr;
    if (samples_ != 0) {
        double dc = 0;
        if (request_.dcoff) {
            // The offset is the negated mean, to be added to the samples. The peak below is taken
            // after that shift: a mean of 0.1 with extremes -0.7 and 0.9 gives a peak of 0.8 and a
            // gain of 1.25.
            dc = -(static_cast<double>(sum) / static_cast<double>(samples_));
            out.dcOffset = static_cast<float>(dc);
        }
        if (request_.ngain && meter_ == nullptr) {
            const double peak = std::max(std::fabs(dc + lo), std::fabs(dc + hi));
            if (peak > kSilentPeak) out.gain = static_cast<float>(1.0 / peak);
        }
    }
    if (meter_ != nullptr) {
        // A loudness the meter cannot give (a failed call, silence or a
        // track shorter than one gating block reads as minus infinity) is
        // no gain to store: the job fails rather than store a made-up one.
        double loudness = 0;
        if (ebur128_loudness_global(meter_->state, &loudness) != EBUR128_SUCCESS ||
            !std::isfinite(loudness))
            return false;
        const float lufs = static_cast<float>(loudness);
        // Decibels to a linear factor, 10^(dB / 20): a track at -12 against a reference of -18
        // gets about 0.5.
        out.gain = std::pow(10.0f, (referenceLufs - lufs) * 0.05f);
        if (!std::isfinite(out.gain)) return false;
    }
    return true;
}

// The member bodies are in this source file, so both sample types must be instantiated here for
// other files to link.
template class CGainSummary<float>;
template class CGainSummary<double>;

std::unique_ptr<IGainListener> CreateGainListener(uint32_t channels, uint32_t rate,
                                                  uint32_t busBits, const SGainRequest& request) {
    // Any width other than 32 is read as double.
    if (busBits == 32) return std::make_unique<CGainSummary<float>>(channels, rate, request);
    return std::make_unique<CGainSummary<double>>(channels, rate, request);
}

}  // namespace ovix::mp::analysis
