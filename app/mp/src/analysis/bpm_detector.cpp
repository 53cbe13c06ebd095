/*
 * Turns a stream of mono samples into one tempo. Feed collects samples into hops, and each
 * completed hop runs ProcessFrame, which adds one value to each of three equally long series.
 * Finish flushes what is left and calls Estimate, which works on those series alone, so the
 * samples themselves need not be kept. All lags and periods are counted in hops and become beats
 * per minute through HopsPerMinute. A zero hop_ marks a detector that cannot measure: feeding it
 * does nothing and its result is 0.
 */
#include "analysis/bpm_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ovix::mp::analysis {

namespace {

// Frames of 20 ms; a hop is half a frame.
constexpr float kFrameSeconds = 0.02f;
// The two bands in Hz.
constexpr float kLowBandTop = 400.0f;
constexpr float kHighBandFrom = 9000.0f;
// One hertz wide so that it normally picks a single bin: at 44100 Hz with 882-sample frames both
// edges land on bin 180.
constexpr float kHighBandTo = 9001.0f;
// How much each series counts in the combined autocorrelation.
constexpr float kLowFluxWeight = 1.0f;
constexpr float kHighFluxWeight = 0.5f;
constexpr float kRmsWeight = 0.1f;
// The tempo the scores lean towards, and how fast the lean falls off on
// either side of it.
constexpr float kPreferredTempo = 130.0f;
constexpr float kSlowerFalloff = 0.01f;
// With these slopes both ends of the range lose about half: 55 is 75 below and 190 is 60 above,
// each giving 0.75, and 1 - 0.75^2.4 is about 0.5.
constexpr float kFasterFalloff = 0.0125f;
constexpr float kFalloffPower = 2.4f;

// The autocorrelation of a series at lags 0 to lags - 1, each lag's sum
// divided by the number of products in it.
void Autocorrelate(const std::vector<float>& x, int32_t lags, std::vector<float>& out) {
    const size_t m = x.size();
    out.assign(static_cast<size_t>(lags), 0.0f);
    for (int32_t tau = 0; tau < lags && static_cast<size_t>(tau) < m; ++tau) {
        float sum = 0.0f;
        for (size_t j = static_cast<size_t>(tau); j < m; ++j) sum += x[j] * x[j - tau];
        // Longer lags have fewer products, so a plain sum would shrink with the lag and favour
        // short periods. The loop condition keeps this divisor at 1 or more; lags past the series
        // stay 0.
        out[static_cast<size_t>(tau)] = sum / static_cast<float>(m - static_cast<size_t>(tau));
    }
}

}  // namespace

CBpmDetector::CBpmDetector(float sampleRate)
    : rate_(sampleRate), frameSize_(static_cast<int32_t>(sampleRate * kFrameSeconds)) {
    hop_ = frameSize_ / 2;
    // A rate too low for a frame of two samples measures nothing.
    if (frameSize_ < 2 || hop_ < 1 || !(rate_ > 0.0f)) {
        // FeedSamples and Finish test hop_ before they touch the buffers, which stay empty here.
        frameSize_ = 0;
        hop_ = 0;
        return;
    }
    const float n = std::trunc(sampleRate * kFrameSeconds);
    // Bin k lies at k * rate / n Hz. At 44100 Hz n is 882, so 400 Hz is bin 8 and the low band
    // takes the nine bins 0 to 8.
    const auto lowBins = static_cast<int32_t>(std::ceil(n * kLowBandTop) / rate_) + 1;
    const auto highFirst = static_cast<int32_t>(std::floor(kHighBandFrom * n) / rate_);
    const auto highLast = static_cast<int32_t>(std::ceil(kHighBandTo * n) / rate_);
    SetupBand(low_, 0, lowBins, frameSize_);
    SetupBand(high_, highFirst, highLast - highFirst + 1, frameSize_);
    frame_.assign(static_cast<size_t>(frameSize_), 0.0f);
    hopBuffer_.assign(static_cast<size_t>(hop_), 0.0f);
}

void CBpmDetector::SetupBand(SBand& band, int32_t firstBin, int32_t bins, int32_t window) {
    band.window = window;
    band.windowed = true;
    band.bins = std::max(bins, 0);
    const size_t size = static_cast<size_t>(band.bins) * static_cast<size_t>(window);
    band.sine.assign(size, 0.0f);
    band.cosine.assign(size, 0.0f);
    band.previous.assign(static_cast<size_t>(band.bins), 0.0f);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // Not zero, because the constructor turns away frames shorter than two samples.
    const auto span = static_cast<float>(window - 1);
    for (int32_t k = 0; k < band.bins; ++k) {
        for (int32_t i = 0; i < window; ++i) {
            const auto fi = static_cast<float>(i);
            // The four-term Blackman-Harris window, symmetric form.
            const float w = band.windowed ? 0.35875f - 0.48829f * std::cos(kTwoPi * fi / span) +
                                                0.14128f * std::cos(2.0f * kTwoPi * fi / span) -
                                                0.01168f * std::cos(3.0f * kTwoPi * fi / span)
                                          : 1.0f;
            const float angle =
                kTwoPi * static_cast<float>(firstBin + k) * fi / static_cast<float>(window);
            const size_t at =
                static_cast<size_t>(k) * static_cast<size_t>(window) + static_cast<size_t>(i);
            // The window is multiplied into the tables, so BandFlux needs only one dot product per
            // table row.
            band.sine[at] = w * std::sin(angle);
            band.cosine[at] = w * std::cos(angle);
        }
    }
}

float CBpmDetector::HopsPerMinute() const {
    return hop_ > 0 ? rate_ * 60.0f / static_cast<float>(hop_) : 0.0f;
}

int32_t CBpmDetector::LagRange(size_t length) const {
    // At 6000 hops per minute this starts at 1745 lags; a series of 500 hops halves it to 872 and
    // then 436.
    auto lags = static_cast<int32_t>(
        HopsPerMinute() * static_cast<float>(4 * kBeatsPerBar) / kMinTempo + 0.5f);
    while (lags > 0 && static_cast<size_t>(lags) > length) lags /= 2;
    return lags;
}

void CBpmDetector::Feed(const float* samples, size_t count) { FeedSamples(samples, count); }
void CBpmDetector::Feed(const double* samples, size_t count) { FeedSamples(samples, count); }

template <class T>
void CBpmDetector::FeedSamples(const T* samples, size_t count) {
    if (hop_ == 0 || samples == nullptr) return;
    const auto hop = static_cast<size_t>(hop_);
    // The front of frame_ holds the older samples and the last hop_ places take the new ones. An
    // odd frame size makes the older part one sample longer than a hop.
    const auto keep = static_cast<size_t>(frameSize_ - hop_);
    size_t at = 0;
    // Frames depend only on the sample stream, not on how callers split it into blocks. Fewer than
    // hop samples remain after the loop, so they fit in hopBuffer_.
    while (hopFill_ + (count - at) >= hop) {
        float* tail = frame_.data() + keep;
        std::copy_n(hopBuffer_.data(), hopFill_, tail);
        const size_t take = hop - hopFill_;
        for (size_t i = 0; i < take; ++i) tail[hopFill_ + i] = static_cast<float>(samples[at + i]);
        at += take;
        hopFill_ = 0;
        ProcessFrame();
        // Slides the frame by one hop for the next round. The ranges overlap when the frame size
        // is odd, hence memmove.
        std::memmove(frame_.data(), frame_.data() + hop, keep * sizeof(float));
    }
    for (; at < count; ++at) hopBuffer_[hopFill_++] = static_cast<float>(samples[at]);
}

float CBpmDetector::BandFlux(SBand& band) {
    const auto n = static_cast<size_t>(band.window);
    const float* x = frame_.data();
    float flux = 0.0f;
    for (int32_t k = 0; k < band.bins; ++k) {
        const float* s = band.sine.data() + static_cast<size_t>(k) * n;
        const float* c = band.cosine.data() + static_cast<size_t>(k) * n;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i) {
            re += static_cast<double>(x[i]) * s[i];
            im += static_cast<double>(x[i]) * c[i];
        }
        const auto magnitude = static_cast<float>(std::sqrt(re * re + im * im));
        float& previous = band.previous[static_cast<size_t>(k)];
        // Falls count as much as rises: a magnitude going from 3 to 5 or from 5 to 3 adds 4. The
        // stored magnitudes start at 0, so the first frame adds its full magnitudes.
        flux += std::sqrt(std::fabs(magnitude * magnitude - previous * previous));
        previous = magnitude;
    }
    return flux;
}

void CBpmDetector::ProcessFrame() {
    // Must run once per hop, in order: BandFlux compares with the frame before, and Estimate reads
    // the three series by the same hop index.
    float energy = 0.0f;
    for (const float x : frame_) energy += x * x;
    rms_.push_back(std::sqrt(energy / static_cast<float>(frameSize_)));
    lowFlux_.push_back(BandFlux(low_));
    highFlux_.push_back(BandFlux(high_));
}

float CBpmDetector::Finish() {
    if (hop_ == 0) return 0.0f;
    if (hopFill_ != 0) {
        float* tail = frame_.data() + (frameSize_ - hop_);
        std::copy_n(hopBuffer_.data(), hopFill_, tail);
        // Clears the rest of the hop, which still holds samples of the previous frame.
        std::fill(tail + hopFill_, tail + hop_, 0.0f);
        hopFill_ = 0;
        ProcessFrame();
    }
    const float tempo = Estimate();
    return std::isfinite(tempo) ? tempo : 0.0f;
}

float CBpmDetector::Estimate() {
    candidates_.clear();
    const float perMinute = HopsPerMinute();
    const size_t m = lowFlux_.size();
    const int32_t lags = LagRange(m);
    if (lags <= 0) return 0.0f;

    std::vector<float> combined(static_cast<size_t>(lags), 0.0f);
    std::vector<float> a;
    const struct {
        const std::vector<float>* series;
        float weight;
    } parts[] = {{&lowFlux_, kLowFluxWeight}, {&highFlux_, kHighFluxWeight}, {&rms_, kRmsWeight}};
    for (const auto& part : parts) {
        Autocorrelate(*part.series, lags, a);
        float top = 0.0f;
        for (const float v : a) top = std::max(top, v);
        // A series nowhere positive adds nothing.
        if (!(top > 0.0f)) continue;
        // Scaling each series by its own peak makes the weights comparable whatever the signal's
        // level, so a combined value is at most 1.6.
        for (size_t i = 0; i < a.size(); ++i) combined[i] += part.weight * (a[i] / top);
    }

    // A fast tempo is a short period: at 6000 hops per minute the range runs from 32 to 109 hops.
    const auto shortest = static_cast<int32_t>(perMinute / kMaxTempo + 0.5f);
    const auto longest = static_cast<int32_t>(perMinute / kMinTempo + 0.5f);
    // Too few lags to reach the slowest beat gives no estimate. At 6000 hops per minute that means
    // a track under 109 hops, about 1.1 seconds.
    if (lags < longest || longest < shortest) return 0.0f;

    // The largest combined value over [from, to).
    auto windowMax = [&combined](int32_t from, int32_t to) {
        float best = combined[static_cast<size_t>(std::max(from, 0))];
        for (int32_t i = std::max(from, 0); i < to; ++i)
            best = std::max(best, combined[static_cast<size_t>(i)]);
        return best;
    };
    const auto count = static_cast<size_t>(longest - shortest + 1);
    std::vector<float> score(count, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        const int32_t period = shortest + static_cast<int32_t>(i);
        if (period >= lags) continue;
        // A bar multiple counts no more than the beat itself shows: a period
        // of three quarters or half the beat has no correlation at its own
        // lag but meets the beat's multiples at whole bars, and took the
        // estimate from slow tracks (100 read as 133, 75 as 150).
        const float beat = combined[static_cast<size_t>(period)];
        float s = beat;
        // Looks at 4, 8 and 16 beats while the window fits in the lags. For period 50 the windows
        // cover lags 199 to 201, 398 to 403 and 796 to 807, widening because a rounding error in
        // the period grows with the multiple.
        for (int32_t bars = kBeatsPerBar; bars * period + bars / 2 <= lags; bars *= 2)
            s += std::min(beat, windowMax(bars * period - bars / 4, bars * period + bars / 2));
        score[i] = s;
    }

    const auto [lo, hi] = std::minmax_element(score.begin(), score.end());
    const float low = *lo, high = *hi;
    // Stretches the scores to 0 to 1 before the lean multiplies them. Equal scores all become 0,
    // which leaves no peak and so no estimate.
    for (float& s : score) s = high > low ? (s - low) / (high - low) : 0.0f;

    for (size_t i = 0; i < count; ++i) {
        const float tempo = perMinute / static_cast<float>(shortest + static_cast<int32_t>(i));
        const float falloff = tempo < kPreferredTempo ? kSlowerFalloff : kFasterFalloff;
        const float lean = std::max(
            0.0f, 1.0f - std::pow(std::fabs(kPreferredTempo - tempo) * falloff, kFalloffPower));
        score[i] *= lean;
    }

    if (count < 3) return 0.0f;
    std::vector<size_t> peaks;
    // Only strict inner maxima count, so the shortest and longest periods and flat tops are not
    // candidates.
    for (size_t i = 1; i + 1 < count; ++i)
        if (score[i] > score[i - 1] && score[i] > score[i + 1]) peaks.push_back(i);
    if (peaks.empty()) return 0.0f;
    // Best first; of equal scores the longer period (the slower tempo).
    std::sort(peaks.begin(), peaks.end(), [&score](size_t x, size_t y) {
        return score[x] > score[y] || (score[x] == score[y] && x > y);
    });

    for (const size_t peak : peaks) {
        const int32_t period = shortest + static_cast<int32_t>(peak);
        int32_t found = 0;
        float sum = 0.0f;
        // The first position of the window's largest value above 0, as
        // beats of this period.
        auto refine = [&](int32_t from, int32_t to, int32_t beats) {
            float best = 0.0f;
            int32_t at = -1;
            for (int32_t i = std::max(from, 0); i < to; ++i) {
                if (combined[static_cast<size_t>(i)] > best) {
                    best = combined[static_cast<size_t>(i)];
                    at = i;
                }
            }
            if (at < 0) return;
            ++found;
            // Far multiples give fractions of a hop. With peaks at lags 50, 201, 402 and 804 the
            // periods are 50, 50.25, 50.25 and 50.25; their mean of 50.1875 reads as 119.55 beats
            // per minute, where 50 alone gives 120.
            sum += static_cast<float>(at) / static_cast<float>(beats);
        };
        if (period < lags) refine(period, period + 1, 1);
        for (int32_t bars = kBeatsPerBar; bars * period + bars / 2 <= lags; bars *= 2)
            refine(bars * period - bars / 4, bars * period + bars / 2, bars);
        const float refined =
            found >= 1 ? sum / static_cast<float>(found) : static_cast<float>(period);
        // Kept in score order, not tempo order, so the front is the estimate.
        candidates_.push_back(perMinute / refined);
    }
    return candidates_.front();
}

}  // namespace ovix::mp::analysis
