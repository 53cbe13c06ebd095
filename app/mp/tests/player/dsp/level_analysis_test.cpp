// When the level analysis runs, as a table of the player's states, and the
// count of live-level dialogs.
#include "player/dsp/level_analysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "player/core/player_lock.h"
#include "player/player.h"

namespace ovix::mp {
namespace {

SAnalysisInputs Visible() {
    SAnalysisInputs in;
    in.interfaceBuilt = true;
    return in;
}

TEST(LevelAnalysis, WhenItRuns) {
    struct Case {
        const char* name;
        std::function<void(SAnalysisInputs&)> state;
        bool run;
    };
    const std::vector<Case> cases = {
        {"visible, AGP off, nothing shown", [](SAnalysisInputs&) {}, false},
        {"a live-level dialog is open", [](SAnalysisInputs& in) { in.liveLevelDialogs = 1; }, true},
        {"the meters page", [](SAnalysisInputs& in) { in.screenPage1 = true; }, true},
        {"the meters page while the meters are blocked",
         [](SAnalysisInputs& in) {
             in.screenPage1 = true;
             in.metersBlocked = true;
         },
         false},
        {"album art without pulsation", [](SAnalysisInputs& in) { in.screenPage0 = true; }, false},
        {"pulsating album art",
         [](SAnalysisInputs& in) {
             in.screenPage0 = true;
             in.artPulsation = 0.5f;
         },
         true},
        {"hidden, AGP off", [](SAnalysisInputs& in) { in.interfaceHidden = true; }, false},
        {"hidden, AGP on",
         [](SAnalysisInputs& in) {
             in.interfaceHidden = true;
             in.agp = true;
         },
         true},
        {"not built, AGP on, a stored gain not measured as RMS",
         [](SAnalysisInputs& in) {
             in.interfaceBuilt = false;
             in.agp = true;
             in.storedGainInForce = true;
         },
         false},
        {"AGP on, paused while idle and not playing",
         [](SAnalysisInputs& in) {
             in.agp = true;
             in.pauseWhenIdle = true;
         },
         false},
        {"AGP on, paused while idle and playing",
         [](SAnalysisInputs& in) {
             in.agp = true;
             in.pauseWhenIdle = true;
             in.playing = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SAnalysisInputs in = Visible();
        c.state(in);
        EXPECT_EQ(ChooseAnalysis(in).run, c.run);
    }
}

TEST(LevelAnalysis, TheGainResetRampsBackOncePerLaterTrack) {
    SAnalysisInputs in = Visible();
    in.agp = true;
    in.agpResetGain = true;
    in.trackId = 11;
    // The first track after a start: noted, no ramp.
    SAnalysisChoice c = ChooseAnalysis(in);
    EXPECT_TRUE(c.trackChanged);
    EXPECT_FALSE(c.rampBack);
    EXPECT_EQ(c.newAgpTrack, 11u);
    // The same track again: nothing.
    in.lastAgpTrack = 11;
    EXPECT_FALSE(ChooseAnalysis(in).trackChanged);
    // A later track ramps back.
    in.trackId = 12;
    c = ChooseAnalysis(in);
    EXPECT_TRUE(c.rampBack);
    EXPECT_EQ(c.newAgpTrack, 12u);
    // Kept gain, or a stored gain not measured as RMS: no reset.
    in.keepGain = true;
    EXPECT_FALSE(ChooseAnalysis(in).trackChanged);
    in.keepGain = false;
    in.storedGainInForce = true;
    EXPECT_FALSE(ChooseAnalysis(in).trackChanged);
    in.storedGainIsRms = true;
    EXPECT_TRUE(ChooseAnalysis(in).trackChanged);
}

TEST(LevelAnalysis, CountingOutMoreDialogsThanInLeavesZero) {
    PlayerLockScope lock;
    CPlayer player;
    player.AddAnalysisClient(true);
    EXPECT_EQ(player.analysis.liveLevelDialogs, 1);
    player.AddAnalysisClient(false);
    player.AddAnalysisClient(false);
    EXPECT_EQ(player.analysis.liveLevelDialogs, 0);
}

}  // namespace
}  // namespace ovix::mp
