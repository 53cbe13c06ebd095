// Orientation rules: forced display modes, the window's family, the sides a
// forced mode asks for, and the view size the core gets.
#include "linux/orientation.h"

#include <gtest/gtest.h>

namespace ovix::mp::host {
namespace {

// A current orientation that the mask allows is kept, and one outside it is replaced by an allowed
// one, except that with nothing forced an unknown current gives 0.
TEST(Orientation, ForcedModesAllowAndForce) {
    struct Case {
        int32_t mode, current;
        uint32_t mask;
        int32_t forced;
    };
    // Bit n of the mask allows orientation n: mode 2 gives 6, bits 1 and 2, so current 2 stays
    // while current 3 becomes 1. Mode 3 allows 4 alone (16), so even current 3 turns to 4. Modes
    // outside 1 to 4 allow all four (30), and currents 0 and 7, which have no bit there, give 0.
    const Case cases[] = {
        {1, 3, 2, 1},  {1, 1, 2, 1},  {2, 2, 6, 2},  {2, 3, 6, 1},   {2, 1, 6, 1},  {3, 1, 16, 4},
        {3, 3, 16, 4}, {4, 3, 24, 3}, {4, 4, 24, 4}, {4, 1, 24, 4},  {0, 3, 30, 3}, {0, 2, 30, 2},
        {0, 0, 30, 0}, {0, 7, 30, 0}, {5, 1, 30, 1}, {-1, 4, 30, 4},
    };
    for (const Case& c : cases) {
        // The rows share the same checks, so the trace tells which one failed.
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " current " << c.current);
        const SForcedOrientation f = ForcedOrientation(c.mode, c.current);
        EXPECT_EQ(f.mask, c.mask);
        EXPECT_EQ(f.orientation, c.forced);
    }
}

TEST(Orientation, TheWindowsShapeChoosesTheFamily) {
    EXPECT_EQ(OrientationOfSize(480, 800), kPortrait);
    EXPECT_EQ(OrientationOfSize(800, 480), kLandscapeRight);
    // Equal sides count as landscape; only a height above the width makes a portrait.
    EXPECT_EQ(OrientationOfSize(600, 600), kLandscapeRight);
    EXPECT_EQ(OrientationOfSize(1080, 1920), kPortrait);
}

TEST(Orientation, AForcedModeOfTheOtherFamilySwapsTheSides) {
    struct Case {
        int32_t mode, width, height;
        int32_t want_width, want_height;
    };
    // Sides are swapped, never scaled, and modes 0 and 9 force nothing, so they leave the size
    // alone.
    const Case cases[] = {
        {1, 800, 480, 480, 800},  // portrait forced on a landscape window
        {2, 800, 480, 480, 800}, {3, 480, 800, 800, 480}, {4, 480, 800, 800, 480},
        {1, 480, 800, 480, 800},  // already of the family
        {3, 800, 480, 800, 480}, {0, 480, 800, 480, 800}, {0, 800, 480, 800, 480},
        {9, 480, 800, 480, 800}, {1, 600, 600, 600, 600},  // a square cannot be taller
        {3, 600, 600, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " " << c.width << "x" << c.height);
        const SWindowSize size = WindowSizeForMode(c.mode, c.width, c.height);
        EXPECT_EQ(size.width, c.want_width);
        EXPECT_EQ(size.height, c.want_height);
    }
}

TEST(Orientation, OnlyFlipsWithinAFamilyKeepTheScreen) {
    struct Case {
        int32_t from, to;
        bool flip;
    };
    // Staying at the same orientation is no flip, nor is leaving 0, which belongs to neither
    // family.
    const Case cases[] = {{1, 2, true},  {2, 1, true},  {3, 4, true},  {4, 3, true},
                          {1, 1, false}, {3, 3, false}, {1, 3, false}, {2, 4, false},
                          {0, 1, false}, {4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        EXPECT_EQ(FlipsWithinFamily(c.from, c.to), c.flip);
    }
}

TEST(Orientation, ViewSizePutsTheLargerSideAcrossForLandscapes) {
    // The same 480x800 input goes in each time, so only the mode decides which side lies across.
    EXPECT_EQ(ViewSizeFor(1, 480, 800).width_px, 480);
    EXPECT_EQ(ViewSizeFor(1, 480, 800).height_px, 800);
    EXPECT_EQ(ViewSizeFor(2, 480, 800).width_px, 480);
    EXPECT_EQ(ViewSizeFor(3, 480, 800).width_px, 800);
    EXPECT_EQ(ViewSizeFor(4, 480, 800).height_px, 480);
    EXPECT_EQ(ViewSizeFor(0, 480, 800).width_px, 480);
}

}  // namespace
}  // namespace ovix::mp::host
