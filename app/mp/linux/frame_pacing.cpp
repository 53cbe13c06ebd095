#include "linux/frame_pacing.h"

#include <algorithm>

namespace ovix::mp::host {
namespace {

constexpr int32_t kOverrunRate = 60;  // a frame that used its whole interval
constexpr int64_t kMsPerSecond = 1000;

}  // namespace

int32_t WantedFrameRate(bool drew, int64_t started_ms, int32_t interval_ms, int64_t now_ms) {
    if (!drew) return CFramePacer::kIdle;
    const int64_t left = started_ms + interval_ms - now_ms;
    if (left < 1) return kOverrunRate;
    return static_cast<int32_t>(kMsPerSecond / left);
}

void CFramePacer::FrameStarting(bool forced) {
    if (!forced) update_id_ = sched_id_;
}

void CFramePacer::Boost(bool surface_shown) {
    if (!surface_shown) return;
    if (rate_ <= 1) {
        ++sched_id_;
        rate_ = kBoostRate;
        forced_drawn_ = false;
    } else if (rate_ < kBoostRate) {
        rate_ = kBoostRate;
    }
}

int CFramePacer::TimeoutMs(int64_t last_frame_ms, int64_t now_ms) const {
    if (rate_ <= 0) return -1;
    // A display link never runs faster than the display: the wanted rate
    // counts a frame's own time twice (1000 / what it left of its interval),
    // and without this bound frames that take half their interval would
    // follow each other at once.
    const int64_t due = last_frame_ms + kMsPerSecond / std::min(rate_, kDisplayRate);
    if (due <= now_ms) return 0;
    return static_cast<int>(due - now_ms);
}

}  // namespace ovix::mp::host
