// The tempo measurement of the tempo worker: an output listener on the
// worker's own offline bus that folds the mix to mono (the mean of the first
// two channels; a mono bus is taken as it is, further channels are ignored)
// and feeds the tempo detector.
//
// Threads: OnOutputData runs on the thread that pumps the offline bus (the
// worker's own); Complete runs on the same thread after the render loop ended
// and the sound stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/bpm_detector.h"
#include "sfx/mix.h"

namespace ovix::mp::analysis {

class ITempoListener : public ovix::sfx::IOutputListener {
public:
    // The track's tempo in whole beats per minute (the estimate truncated),
    // 0 when there is none. Called once.
    virtual int32_t Complete() = 0;
};

// The listener for a bus of `channels` at `rate`, its samples float for a
// 32-bit bus and double otherwise. The caller owns it: the bus's Destroy
// does nothing, so the detector outlives the bus and is finished after the
// render.
std::unique_ptr<ITempoListener> CreateTempoListener(uint32_t channels, uint32_t rate,
                                                    uint32_t busBits);

// The listener per sample type; public for the tests, which feed blocks
// without a bus.
template <class T>
class CMasterMixBpmAnalysisCallback final : public ITempoListener {
public:
    CMasterMixBpmAnalysisCallback(uint32_t channels, uint32_t rate);
    void Destroy() override {}
    void OnOutputData(uint64_t passId, ovix::sfx::bus_sample_t** channels,
                      uint32_t frames) override;
    // The same on planar samples of the type.
    void Take(const T* const* channels, uint32_t frames);
    int32_t Complete() override;
    const CBpmDetector& Detector() const { return detector_; }

private:
    uint32_t channels_;
    std::vector<T> mono_;
    CBpmDetector detector_;
};

extern template class CMasterMixBpmAnalysisCallback<float>;
extern template class CMasterMixBpmAnalysisCallback<double>;

}  // namespace ovix::mp::analysis
