// The silence detector of a master bus: measures the level of the first
// channel over a window of one block and decides, block by block, whether the
// output is delivered or held back.
//
// Owned by the master bus; used on the rendering thread and reconfigured
// under the master mix's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class CSilenceDetector {
public:
    enum State : uint32_t { kInitial = 0, kReopening = 1, kOpen = 2, kClosing = 3, kClosed = 4 };

    // Threshold in dB, times in ms, window = block length in frames. Clears
    // the sum and the ring; keeps the state and the counter. Answers false
    // when the ring cannot be sized (the detector then measures nothing).
    bool Configure(float threshold, uint32_t reopenTime, uint32_t closeTime, uint32_t rate,
                   uint32_t window);

    // Answers 1 when this block's output is to be held back.
    uint32_t Process(const bus_sample_t* const* channels, uint32_t frames);

    // Whether the output is held back (states 1 and 4).
    bool HoldsOutput() const { return state_ == kReopening || state_ == kClosed; }

    uint32_t state() const { return state_; }
    void set_state(uint32_t s) { state_ = s; }
    uint32_t reopenCount() const { return reopenCount_; }
    uint32_t closeCount() const { return closeCount_; }
    double sum() const { return static_cast<double>(sum_); }

private:
    // The measurement runs in the bus sample type: double in the 64-bit
    // build, float (with the float logarithm) in the 32-bit one.
    using level_t = bus_sample_t;
    level_t sum_ = 0;
    level_t inverseWindow_ = 1;
    std::vector<level_t> ring_;  // window + 1 squared samples
    uint32_t window_ = 0;
    uint32_t position_ = 0;
    uint32_t state_ = kInitial;
    float threshold_ = 0.0f;
    uint32_t reopenCount_ = 0;
    uint32_t closeCount_ = 0;
    uint32_t counter_ = 0;
};

}  // namespace ovix::OVIX_SFX_NS
