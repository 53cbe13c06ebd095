// The analysis panels' rules over every panel mode and layout: which panels a
// refresh makes, when the main screen coming back closes the level meter and
// when a track change makes it again.
#include "player/analysis_panels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ovix::mp {
namespace {

// Failure messages print these by position, so "layout 3" is kFixed; reordering the list changes
// what those numbers mean.
enum ELayout { kPortrait, kWide, kSquare, kFixed, kNearSquare, kNearSquareFixed };

// Assigns all four flags for every value, so nothing rests on their defaults. kPortrait sets none
// of them, and kNearSquareFixed is the only value that sets two, fixed and nearSquare.
SLayoutTests Layout(ELayout l) {
    SLayoutTests t;
    t.wide = l == kWide;
    t.square = l == kSquare;
    t.fixed = l == kFixed || l == kNearSquareFixed;
    t.nearSquare = l == kNearSquare || l == kNearSquareFixed;
    return t;
}

// Leaves the waveform flag at its default. The waveform test needs that default to be false, since
// it expects a first call to ask for the waveform before it sets the flag itself.
SAnalysisPanelState State(int32_t mode, ELayout l, bool controls, bool level) {
    SAnalysisPanelState s;
    s.mode = mode;
    s.layout = Layout(l);
    s.playControls = controls;
    s.levelDisplay = level;
    return s;
}

// -1 and 6 sit just outside the range and the INT32 limits at its extremes. A bad mode falls back
// to 0 rather than to the nearest valid one, so 6 gives 0 and not 5.
TEST(AnalysisPanels, TheModeTakesZeroToFiveAndNothingElse) {
    for (int32_t m = 0; m <= 5; ++m) EXPECT_EQ(m, AnalysisPanelMode(m));
    for (int32_t bad : {-1, 6, 255, INT32_MIN, INT32_MAX}) EXPECT_EQ(0, AnalysisPanelMode(bad));
}

// nearSquare alone does not restrict a layout, but fixed does even when nearSquare is set with it,
// which is why both near-square values are checked.
TEST(AnalysisPanels, OnlyTheWideSquareAndFixedLayoutsAreRestricted) {
    EXPECT_FALSE(Layout(kPortrait).Restricted());
    EXPECT_FALSE(Layout(kNearSquare).Restricted());
    for (ELayout l : {kWide, kSquare, kFixed, kNearSquareFixed})
        EXPECT_TRUE(Layout(l).Restricted());
}

TEST(AnalysisPanels, TheWaveformComesInEveryModeButTheMeterAlone) {
    for (int32_t m = 0; m <= 5; ++m)
        for (ELayout l : {kPortrait, kWide, kSquare, kFixed, kNearSquare, kNearSquareFixed})
            for (bool controls : {false, true}) {
                SAnalysisPanelState s = State(m, l, controls, false);
                // Covers 72 combinations, 6 modes by 6 layouts by 2 control states: neither the
                // layout nor the play controls may affect the waveform.
                EXPECT_EQ(m != 5, AnalysisPanelsToMake(s).waveform) << m << " " << l;
                s.waveform = true;
                EXPECT_FALSE(AnalysisPanelsToMake(s).waveform);
            }
}

// The level meter a refresh makes, for a player without one.
TEST(AnalysisPanels, TheLevelMeterComesWhereTheLayoutLeavesItRoom) {
    struct SCase {
        ELayout layout;
        bool controls;
        // Modes 3 and 4 never make a meter. Mode 0 makes one only in the unrestricted layouts:
        // with the controls away, kPortrait gives true in column 0 and kWide gives false.
        bool made[6];  // by mode 0..5
    };
    const SCase cases[] = {
        // Its own place in portrait and near-square: every mode with a meter.
        {kPortrait, false, {true, true, true, false, false, true}},
        {kPortrait, true, {true, true, true, false, false, true}},
        {kNearSquare, true, {true, true, true, false, false, true}},
        // Beside the play controls' place: only while they are away.
        {kWide, false, {false, true, true, false, false, true}},
        {kWide, true, {false, false, false, false, false, false}},
        {kSquare, false, {false, true, true, false, false, true}},
        {kSquare, true, {false, false, false, false, false, false}},
        {kFixed, false, {false, true, true, false, false, true}},
        {kFixed, true, {false, false, false, false, false, false}},
        {kNearSquareFixed, false, {false, true, true, false, false, true}},
        {kNearSquareFixed, true, {false, false, false, false, false, false}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m) {
            SAnalysisPanelState s = State(m, c.layout, c.controls, false);
            EXPECT_EQ(c.made[m], AnalysisPanelsToMake(s).levelDisplay)
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
            // A meter already present must suppress the request whatever the first answer was, so
            // a repeated refresh cannot ask for a second one.
            s.levelDisplay = true;
            EXPECT_FALSE(AnalysisPanelsToMake(s).levelDisplay);
        }
}

// With the controls away a restricted layout closes the meter in modes 0, 3 and 4, exactly those
// in which a track change would not make it. With the controls shown it closes in every mode.
TEST(AnalysisPanels, TheMainScreenComingBackClosesTheMeterBesideThePlayControls) {
    struct SCase {
        ELayout layout;
        bool controls;
        bool level;
        bool closes[6];
    };
    // The kFixed row without a meter still expects true throughout: the answer follows layout,
    // controls and mode, and does not require a meter to exist.
    const SCase cases[] = {
        {kPortrait, true, true, {false, false, false, false, false, false}},
        {kNearSquare, true, true, {false, false, false, false, false, false}},
        {kWide, true, true, {true, true, true, true, true, true}},
        {kWide, false, true, {true, false, false, true, true, false}},
        {kSquare, true, true, {true, true, true, true, true, true}},
        {kSquare, false, true, {true, false, false, true, true, false}},
        {kFixed, true, false, {true, true, true, true, true, true}},
        {kFixed, false, true, {true, false, false, true, true, false}},
        {kNearSquareFixed, true, true, {true, true, true, true, true, true}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m)
            EXPECT_EQ(c.closes[m], LevelDisplayCloses(State(m, c.layout, c.controls, c.level)))
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
}

// In the restricted layouts these rows match the refresh table. The unrestricted ones differ:
// kPortrait in mode 1 gets a meter from a refresh but none from this rule.
TEST(AnalysisPanels, ATrackChangeBringsTheMeterBackOnceThePlayControlsAreAway) {
    struct SCase {
        ELayout layout;
        bool controls;
        bool makes[6];
    };
    const SCase cases[] = {
        // The plain layouts leave the meter to the refresh.
        {kPortrait, false, {false, false, false, false, false, false}},
        {kNearSquare, false, {false, false, false, false, false, false}},
        {kWide, false, {false, true, true, false, false, true}},
        {kWide, true, {false, false, false, false, false, false}},
        {kSquare, false, {false, true, true, false, false, true}},
        {kSquare, true, {false, false, false, false, false, false}},
        {kFixed, false, {false, true, true, false, false, true}},
        {kFixed, true, {false, false, false, false, false, false}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m) {
            // Starts without a meter so that the table alone decides the first answer; the flag is
            // then set to show that an existing meter overrides even a true entry.
            SAnalysisPanelState s = State(m, c.layout, c.controls, false);
            EXPECT_EQ(c.makes[m], LevelDisplayMakes(s))
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
            s.levelDisplay = true;
            EXPECT_FALSE(LevelDisplayMakes(s)) << "a meter that is there is not made again";
        }
}

}  // namespace
}  // namespace ovix::mp
