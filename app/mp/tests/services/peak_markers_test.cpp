// The analyser's peak markers: the one-second hold, the fall and its floor,
// a new peak restarting the hold, and the idle sweep's order.
#include "services/peak_markers.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovix::mp {
namespace {

TEST(PeakMarkers, HoldThenFall) {
    SPeakMarkers m;
    // Bar 0 peaks at 10 segments (marker 9) at t = 100 and drops to 0;
    // bar 1 keeps rising.
    struct Step {
        uint64_t now;
        float bar0, bar1;
        float marker0, marker1;
    } steps[] = {
        {100, 10, 2, 9, 1},  // new peaks
        {600, 0, 4, 9, 3},   // held (500 ms)
        {1100, 0, 6, 9, 5},  // held (exactly 1000 ms)
        {1116, 0, 8, 8, 7},  // falls 16 ms x 0.0625 x 1
        {1132, 1, 9, 7, 8},  // a level below the marker does not catch it
        {1260, 0, 9, 0, 8},  // falls 8 segments: floored at 0
        {1276, 0, 9, 0, 8},  // a level at the marker is a new peak
        {2276, 0, 0, 0, 8},  // bar 1 held since 1276
        {2292, 0, 0, 0, 7},
    };
    for (const Step& s : steps) {
        const float bars[2] = {s.bar0, s.bar1};
        m.Step(bars, 2, s.now, 1);
        EXPECT_FLOAT_EQ(s.marker0, m.levels[0]) << s.now;
        EXPECT_FLOAT_EQ(s.marker1, m.levels[1]) << s.now;
    }
    // The layout's bar factor scales the fall.
    SPeakMarkers f;
    const float peak[1] = {21}, zero[1] = {0};
    f.Step(peak, 1, 0, 2);
    f.Step(zero, 1, 1000, 2);
    f.Step(zero, 1, 1040, 2);
    EXPECT_FLOAT_EQ(20 - 40 * 0.0625f * 2, f.levels[0]);
    EXPECT_EQ(15, f.MarkerSegment(0));
    f.Clear();
    EXPECT_EQ(0, f.levels[0]);
    EXPECT_EQ(0u, f.lastStep);
}

TEST(PeakMarkers, IdleSweepWalksDown) {
    SPeakMarkers m;
    std::vector<int32_t> lit;
    for (int i = 0; i < 14; ++i) lit.push_back(m.IdleStep(12));
    EXPECT_EQ((std::vector<int32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 10}), lit);
    // Fewer segments than the phase: the top segment, then from the start.
    m.idlePhase = 20;
    EXPECT_EQ(3, m.IdleStep(4));
    EXPECT_EQ(3, m.IdleStep(4));
    EXPECT_EQ(-1, m.IdleStep(0)) << "bars without segments light nothing";
}

}  // namespace
}  // namespace ovix::mp
