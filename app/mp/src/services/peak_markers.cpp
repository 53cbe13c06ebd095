/*
 * Moves each marker by the time elapsed between Step calls and keeps fractional levels, which
 * MarkerSegment rounds on reading, while IdleStep advances a phase of its own.
 */
#include "services/peak_markers.h"

#include <algorithm>
#include <cmath>

namespace ovix::mp {

void SPeakMarkers::Clear() { *this = SPeakMarkers{}; }

void SPeakMarkers::Step(const float* bar_levels, int32_t count, uint64_t now, float bar_factor) {
    const float elapsed = now > lastStep ? static_cast<float>(now - lastStep) : 0.0f;
    lastStep = now;
    if (bar_levels == nullptr) return;
    count = std::min(count, kBars);
    for (int32_t i = 0; i < count; ++i) {
        float e = bar_levels[i] - 1;
        const float d = levels[i];
        if (d > e) {
            // Past the hold, a 16 ms step with a factor of 1 lowers the marker by one segment.
            e = now - times[i] <= kHoldMs ? d : d - elapsed * 0.0625f * bar_factor;
        } else {
            times[i] = now;  // a new peak: the hold starts again
        }
        levels[i] = std::max(e, 0.0f);
    }
}

int32_t SPeakMarkers::MarkerSegment(int32_t bar) const {
    return bar >= 0 && bar < kBars ? static_cast<int32_t>(std::lround(levels[bar])) : 0;
}

int32_t SPeakMarkers::IdleStep(int32_t segments) {
    const int32_t b = idlePhase;
    idlePhase = b + 1 < segments ? b + 1 : 0;
    // With 4 segments the phases 0 to 3 give 3, 2, 1, 0; a phase left over from taller bars gives
    // the top segment.
    const int32_t k = b < segments ? segments - 1 - b : segments - 1;
    return k < 0 ? -1 : k;
}

}  // namespace ovix::mp
