// The frame loop's pacing: the rate each frame asks for, the boost from idle
// with its forced redraw, and the poll timeout that follows.
#include "linux/frame_pacing.h"

#include <gtest/gtest.h>

namespace ovix::mp::host {
namespace {

TEST(FramePacing, WantedRateFollowsTheUnusedPartOfTheInterval) {
    struct Case {
        const char* name;
        bool drew;
        int64_t started;
        int32_t interval;
        int64_t now;
        int32_t rate;
    };
    const Case cases[] = {
        {"nothing drawn: idle", false, 0, 16, 6, -1},
        {"16 ms wanted, 6 ms used: 1000 / 10", true, 0, 16, 6, 100},
        {"frame longer than the interval", true, 0, 16, 20, 60},
        {"interval used exactly", true, 100, 16, 116, 60},
        {"1 ms left", true, 0, 16, 15, 1000},
        {"1000 ms while nothing plays", true, 0, 1000, 0, 1},
        {"33 ms: integer division", true, 0, 33, 0, 30},
        {"interval 0", true, 5, 0, 5, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WantedFrameRate(c.drew, c.started, c.interval, c.now), c.rate);
    }
}

TEST(FramePacing, BoostRaisesTheRateAndFromIdleForcesOneRedraw) {
    struct Case {
        int32_t before;
        bool shown;
        int32_t after;
        bool forced;
    };
    const Case cases[] = {
        {-1, true, 100, true},   {0, true, 100, true},    {1, true, 100, true},
        {2, true, 100, false},   {60, true, 100, false},  {99, true, 100, false},
        {100, true, 100, false}, {120, true, 120, false}, {-1, false, -1, false},
        {60, false, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.before << " shown " << c.shown);
        CFramePacer pacer;
        // A paced frame first, so that no earlier boost is outstanding.
        pacer.FrameStarting(false);
        pacer.FrameDone(c.before);
        const int32_t sched = pacer.SchedId();
        pacer.Boost(c.shown);
        EXPECT_EQ(pacer.Rate(), c.after);
        EXPECT_EQ(pacer.ForcedRedrawDue(c.shown), c.forced);
        EXPECT_EQ(pacer.SchedId(), sched + (c.forced ? 1 : 0));
    }
}

TEST(FramePacing, AForcedRedrawRunsOnceUntilAPacedFrameFollows) {
    CFramePacer pacer;
    pacer.FrameStarting(false);
    pacer.FrameDone(WantedFrameRate(false, 0, 16, 1));  // drew nothing: idle
    ASSERT_EQ(pacer.Rate(), CFramePacer::kIdle);
    EXPECT_FALSE(pacer.ForcedRedrawDue(true));
    EXPECT_EQ(pacer.TimeoutMs(0, 1), -1);  // sleeps until something wakes it

    pacer.Boost(true);
    EXPECT_TRUE(pacer.ForcedRedrawDue(true));
    EXPECT_FALSE(pacer.ForcedRedrawDue(false));  // hidden: no redraw
    // The forced frame does not count as the loop's own.
    pacer.FrameStarting(true);
    pacer.FrameDone(100);
    pacer.ForcedRedrawDone();
    EXPECT_FALSE(pacer.ForcedRedrawDue(true));
    EXPECT_NE(pacer.SchedId(), pacer.UpdateId());
    // The next paced frame catches up with the boost.
    pacer.FrameStarting(false);
    EXPECT_EQ(pacer.SchedId(), pacer.UpdateId());
    // A second boost at 100 changes nothing.
    pacer.FrameDone(100);
    pacer.Boost(true);
    EXPECT_FALSE(pacer.ForcedRedrawDue(true));
}

TEST(FramePacing, TimeoutIsWhatIsLeftOfThePeriodNeverShorterThanTheDisplays) {
    struct Case {
        int32_t rate;
        int64_t last;
        int64_t now;
        int timeout;
    };
    const Case cases[] = {
        {-1, 0, 5, -1},
        {30, 0, 3, 30},
        {30, 0, 33, 0},
        {60, 0, 0, 16},
        {60, 0, 16, 0},
        {1, 1000, 1500, 500},
        {2, 0, 400, 100},
        // Faster than the display: its own rate.
        {100, 0, 3, 13},
        {100, 0, 10, 6},
        {100, 0, 50, 0},
        {1000, 7, 7, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " now " << c.now);
        CFramePacer pacer;
        pacer.FrameDone(c.rate);
        EXPECT_EQ(pacer.TimeoutMs(c.last, c.now), c.timeout);
    }
}

}  // namespace
}  // namespace ovix::mp::host
