#include "analysis/tempo_analysis.h"

#include <cmath>

namespace ovix::mp::analysis {

template <class T>
CMasterMixBpmAnalysisCallback<T>::CMasterMixBpmAnalysisCallback(uint32_t channels, uint32_t rate)
    : channels_(channels), detector_(static_cast<float>(rate)) {}

template <class T>
void CMasterMixBpmAnalysisCallback<T>::OnOutputData(uint64_t, ovix::sfx::bus_sample_t** channels,
                                                    uint32_t frames) {
    if (channels == nullptr) return;
    Take(reinterpret_cast<const T* const*>(channels), frames);
}

template <class T>
void CMasterMixBpmAnalysisCallback<T>::Take(const T* const* channels, uint32_t frames) {
    if (frames == 0 || channels_ == 0) return;
    if (channels_ == 1) {
        detector_.Feed(channels[0], frames);
        return;
    }
    // The buffer grows to the largest block once and is reused.
    if (mono_.size() < frames) mono_.resize(frames);
    const T* left = channels[0];
    const T* right = channels[1];
    for (uint32_t i = 0; i < frames; ++i) mono_[i] = (left[i] + right[i]) * T(0.5);
    detector_.Feed(mono_.data(), frames);
}

template <class T>
int32_t CMasterMixBpmAnalysisCallback<T>::Complete() {
    const float tempo = detector_.Finish();
    // The estimate lies within the scored range, so it fits; a value that
    // does not is no tempo.
    if (!std::isfinite(tempo) || tempo < 0.0f || tempo > 1.0e6f) return 0;
    // The nearest whole number: the estimate of a tempo between two hops
    // lies just below it as often as above (140 read as 139.9).
    return static_cast<int32_t>(std::lround(tempo));
}

template class CMasterMixBpmAnalysisCallback<float>;
template class CMasterMixBpmAnalysisCallback<double>;

std::unique_ptr<ITempoListener> CreateTempoListener(uint32_t channels, uint32_t rate,
                                                    uint32_t busBits) {
    if (busBits == 32)
        return std::make_unique<CMasterMixBpmAnalysisCallback<float>>(channels, rate);
    return std::make_unique<CMasterMixBpmAnalysisCallback<double>>(channels, rate);
}

}  // namespace ovix::mp::analysis
