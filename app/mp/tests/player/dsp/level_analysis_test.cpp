// When the level analysis runs, as a table of the player's states, the
// count of live-level dialogs, and the automatic gain's side in the player:
// the preamp's correction by a posted excess (merged posts keep the larger)
// and the step of its meter.
#include "player/dsp/level_analysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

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
    EXPECT_EQ(player.Analysis().liveLevelDialogs, 1);
    player.AddAnalysisClient(false);
    player.AddAnalysisClient(false);
    EXPECT_EQ(player.Analysis().liveLevelDialogs, 0);
}

TEST(LevelAnalysis, TheAutomaticGainLowersThePreampByTheExcessDownToMinus30Db) {
    const struct {
        float preampDb, excessDb, want;
    } cases[] = {
        {-25.0f, 10.0f, -30.0f},  // the floor
        {0.0f, 3.5f, -3.5f},     {-2.0f, 0.25f, -2.25f},
        {-30.0f, 1.0f, -30.0f},  {6.0f, 40.0f, -30.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AgpCorrectedPreampDb(c.preampDb, c.excessDb), c.want)
            << c.preampDb << " " << c.excessDb;
}

// The task the worker's hook posts: two posts before it runs are one task
// with the larger excess; its body sets the preamp only while the automatic
// gain may.
TEST(LevelAnalysis, ThePostedExcessCorrectsThePreampOnlyWhileTheAutomaticGainMay) {
    PlayerLockScope lock;
    const struct {
        const char* name;
        bool agp;
        bool trackGainWithoutOwnGain;
        bool rampRuns;
        int32_t preampMb;
        int32_t want;
    } cases[] = {
        {"on", true, false, false, -2500, -3000},
        {"on, small excess", true, false, false, -200, -1200},
        {"off", false, false, false, -2500, -2500},
        {"a track level without its own gain", true, true, false, -200, -200},
        {"a preamp ramp runs", true, false, true, -200, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer player;
        player.MutableSettings().AGP = c.agp;
        player.MutableDspOptions().trackGainInForce = c.trackGainWithoutOwnGain;
        player.DspPart().TakeTrackGain(0, 1.0f, 0.0f, false);
        player.SetPreampGain(c.preampMb, false, true);
        // (After the level is set: setting one ends a running ramp.)
        if (c.rampRuns) player.PlaybackPart().StartGainRamp(1000, 1.0f, 0.5f);
        player.PostPeakOvershoot(4.0f);
        player.PostPeakOvershoot(10.0f);
        player.PostPeakOvershoot(2.0f);
        oxautil::EventObject* task =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskAgpCorrection);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskAgpCorrection), nullptr)
            << "one task for the three posts";
        player.PeakOvershootTask(task);
        ReleaseTask(task);
        EXPECT_EQ(player.SoundGainMb(), c.want);
    }
}

TEST(LevelAnalysis, TheAutomaticGainMeterHoldsItsPeakAndLetsItFall) {
    // Scale figure 20: a level of L dB shows 2 x 20 x (L + 30) / 60 segments
    // (truncated); the hold falls by 20 a second.
    const struct {
        float levelDb;
        uint32_t frameMs;
        int32_t shown;
        float holdAfter;
    } steps[] = {
        {0.0f, 100, 20, 18.0f},     // 40 x 30 / 60
        {-30.0f, 100, 18, 16.0f},   // lower: the hold shows, falling
        {-45.0f, 500, 16, 6.0f},    // below the range counts as -30
        {12.4f, 0, 28, 28.0f},      // 40 x 42 / 60 = 28
        {80.0f, 50, 40, 39.0f},     // above the range counts as 30
        {-29.6f, 1000, 39, 19.0f},  // rounds to -30: 0, below the hold
    };
    float hold = 0.0f;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.levelDb);
        EXPECT_EQ(AgpMeterStep(s.levelDb, 20, s.frameMs, hold), s.shown);
        EXPECT_FLOAT_EQ(hold, s.holdAfter);
    }
}

}  // namespace
}  // namespace ovix::mp
