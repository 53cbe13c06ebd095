/*
 * Measures loudness as a running sum of squared samples that carries over between calls, then
 * moves a small state machine one step per Process call. Configure turns the two times into block
 * counts, so they hold only if each call brings about one window of frames. Until Configure
 * succeeds with a nonzero window, nothing is measured and the sum stays 0.
 */
#include "mixer/silence_detector.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "oxalib/fast_math.h"

namespace ovix::OVIX_SFX_NS {

bool CSilenceDetector::Configure(float threshold, uint32_t reopenTime, uint32_t closeTime,
                                 uint32_t rate, uint32_t window) {
    threshold_ = threshold;
    if (window == 0) {
        reopenCount_ = closeCount_ = 0;
    } else {
        // 32-bit arithmetic: the products wrap, the first division truncates
        // toward zero on the signed value, the second is unsigned.
        const int32_t reopen = static_cast<int32_t>(reopenTime * rate) / 1000;
        const int32_t close = static_cast<int32_t>(closeTime * rate) / 1000;
        reopenCount_ = static_cast<uint32_t>(reopen) / window;
        // Rounds down to whole blocks: 500 ms at 48000 Hz is 24000 frames, which gives 23 blocks
        // of 1024.
        closeCount_ = static_cast<uint32_t>(close) / window;
    }
    bool ok = true;
    try {
        ring_.assign(static_cast<size_t>(window) + 1, level_t{0});
    } catch (const std::bad_alloc&) {
        ring_.clear();
        // A zero window keeps Process away from the emptied ring.
        window = 0;
        ok = false;
    }
    position_ = 0;
    window_ = window;
    inverseWindow_ = window == 0 ? level_t{1} : level_t{1} / static_cast<level_t>(window);
    sum_ = 0;
    return ok;
}

uint32_t CSilenceDetector::Process(const bus_sample_t* const* channels, uint32_t frames) {
    const uint32_t n = window_;
    // Without a window or a first channel the old sum stands, yet the state machine below still
    // advances on it.
    if (n != 0 && channels != nullptr && channels[0] != nullptr) {
        const bus_sample_t* x = channels[0];
        level_t* ring = ring_.data();
        uint32_t p = position_;
        level_t sum = sum_;
        for (uint32_t i = 0; i < frames; ++i) {
            const level_t v = x[i];
            const level_t s = v * v;
            const level_t old = ring[(p + 1) % n];
            // The position may rest at n between calls, so it wraps before the write.
            if (p >= n) p = 0;
            ring[p] = s;
            ++p;
            // The 32-bit build adds the new square before taking the old one off.
            if constexpr (kWideBuild)
                sum = std::max(sum + (s - old), level_t{0});
            else
                sum = std::max((sum + s) - old, level_t{0});
        }
        position_ = p;
        sum_ = sum;
    }
    float level;
    if constexpr (kWideBuild)
        level = static_cast<float>(20.0 * oxa::math::fast_log10(std::sqrt(sum_ * inverseWindow_)));
    else
        level = 20.0f * oxa::math::fast_log10f(std::sqrt(sum_ * inverseWindow_));
    // Strict: a level equal to the threshold counts as loud.
    const bool quiet = threshold_ > level;

    switch (state_) {
        case kInitial:
            // A loud first block opens the output at once; a quiet one opens it
            // too, so the closing count starts from a delivered state.
            state_ = kOpen;
            break;
        case kReopening:
            if (quiet) {
                state_ = kClosed;
            } else if (++counter_ >= reopenCount_) {
                state_ = kOpen;
            }
            break;
        case kOpen:
            if (quiet) {
                state_ = kClosing;
                // This quiet block is already the first one counted. With closeCount_ at 23, the
                // 23rd quiet block in a row closes the output; a count of 0 or 1 still takes two.
                counter_ = 1;
            }
            break;
        case kClosing:
            if (!quiet) {
                state_ = kOpen;
            } else if (++counter_ >= closeCount_) {
                state_ = kClosed;
            }
            break;
        case kClosed:
            if (!quiet) {
                state_ = kReopening;
                counter_ = 1;
            }
            break;
        // An unknown state set through set_state stays as it is and delivers the output.
        default:
            return 0;
    }
    return HoldsOutput() ? 1u : 0u;
}

}  // namespace ovix::OVIX_SFX_NS
