// The loudness and DC-offset measurement of the gain worker: an output
// listener on the worker's own offline bus that keeps a running summary of
// every mixed sample (minimum, maximum, sum) and, when the loudness mode was
// asked for, feeds an EBU R128 meter (libebur128) with the interleaved block.
//
// Threads: OnOutputData runs on the thread that pumps the offline bus (the
// worker's own); Complete runs on the same thread after the render loop ended
// and the sound stopped, so no block arrives while it reads the summary.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sfx/mix.h"

namespace ovix::mp::analysis {

// What one gain job asks for and what it gives back.
struct SGainRequest {
    bool ngain = false;  // measure the gain
    bool dcoff = false;  // measure the DC offset
    bool r128 = false;   // the gain from the integrated loudness instead of the peak
};
struct SGainResult {
    bool r128 = false;  // the stored gain came from the loudness meter
    float gain = 1.0f;
    float dcOffset = 0.0f;
};

// Owns a libebur128 meter (its state type is the library's own).
struct SLoudnessMeter;
struct SLoudnessMeterFree {
    void operator()(SLoudnessMeter* meter) const;
};
using LoudnessMeterPtr = std::unique_ptr<SLoudnessMeter, SLoudnessMeterFree>;

class IGainListener : public ovix::sfx::IOutputListener {
public:
    // Fills the result from the summary; false when no value may be stored
    // (the loudness could not be measured: silence, a track shorter than one
    // gating block, a failed meter call).
    virtual bool Complete(float referenceLufs, SGainResult& out) = 0;
};

// The listener for a bus of `channels` at `rate`, its samples float for a
// 32-bit bus and double otherwise. The caller owns it: the bus's Destroy
// does nothing, so the summary outlives the bus it was installed on and is
// read after the render. With r128 and a meter that cannot be made the
// listener measures the peak and reports r128 false.
std::unique_ptr<IGainListener> CreateGainListener(uint32_t channels, uint32_t rate,
                                                  uint32_t busBits, const SGainRequest& request);

// The summary kept per sample type; public for the tests, which feed blocks
// without a bus.
template <class T>
class CGainSummary final : public IGainListener {
public:
    CGainSummary(uint32_t channels, uint32_t rate, const SGainRequest& request);
    void Destroy() override {}
    void OnOutputData(uint64_t passId, ovix::sfx::bus_sample_t** channels,
                      uint32_t frames) override;
    // The same on planar samples of the type.
    void Take(const T* const* channels, uint32_t frames);
    bool Complete(float referenceLufs, SGainResult& out) override;
    bool HasMeter() const { return meter_ != nullptr; }

private:
    uint32_t channels_;
    SGainRequest request_;
    T minimum_ = 0;
    T maximum_ = 0;
    T sum_ = 0;
    uint64_t samples_ = 0;
    LoudnessMeterPtr meter_;
    std::vector<T> interleaved_;
};

extern template class CGainSummary<float>;
extern template class CGainSummary<double>;

}  // namespace ovix::mp::analysis
