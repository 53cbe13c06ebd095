// The sleep timer's minute display and expiry, and the three level ramps
// advanced by frame deltas, on a player without an engine.
#include "player/playback/level_ramps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"

namespace ovix::mp {
namespace {

using namespace frame;

// What the bus carries of the sleep-timer events.
std::vector<int64_t> g_sleepValues;
void OnSleepValue(void*, const void* argument) {
    g_sleepValues.push_back(static_cast<const SEventArg*>(argument)->value);
}

TEST(SleepTimer, DisplayShowsWholeMinutesWithHalfMinutesRoundingUp) {
    struct Case {
        int32_t leftMs;
        int32_t minutes;
    };
    const Case cases[] = {{45000, 1}, {59999, 1}, {1000, 1},   {60000, 1}, {89999, 1},
                          {90000, 2}, {95000, 2}, {150000, 3}, {999, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftMs);
        CPlayer player;
        player.SubscribeOnBus("DEVENT_TYPE__TIMER_SLEEP_VALUE", &OnSleepValue);
        g_sleepValues.clear();
        player.CorePart().SetTimer(kSleepTimer, {c.leftMs + 5000, 5000});
        playback::UpdateSleepTimerDisplay(player);
        EXPECT_EQ(player.PlaybackPart().TimerMarks().SleepMinutesShown(), c.minutes);
        EXPECT_EQ(g_sleepValues, std::vector<int64_t>{c.minutes});
        // The same minute again is not sent again.
        playback::UpdateSleepTimerDisplay(player);
        EXPECT_EQ(g_sleepValues.size(), 1u);
        player.Shutdown();
    }
}

// What the playing-now card and the top controls read of the timer.
TEST(SleepTimer, TimeLeftIsThePeriodLessWhatHasRun) {
    struct Case {
        int32_t period, elapsed, left;
    };
    const Case cases[] = {
        {0, 0, 0},      {0, 4000, 0}, {-5, 0, 0}, {60000, 15000, 45000}, {5940000, 0, 5940000},
        {1000, 1200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.elapsed));
        CPlayer player;
        player.CorePart().SetTimer(kSleepTimer, {c.period, c.elapsed});
        EXPECT_EQ(player.GetSleepTimerLeftMs(), c.left);
        player.Shutdown();
    }
}

TEST(SleepTimer, ExpiryFadesTheOutputOutOverFiveSecondsThenStopsAndRestoresTheLevel) {
    CPlayer player;
    player.ScreensPart().VisibilityStep().Set(kUiVisible);
    player.ArmTimer(kSleepTimer, 1000);
    player.ArmTimer(kSleepDisplayTimer, 1000);
    playback::OnSleepTimerExpired(player);
    for (int index : {kSleepTimer, kSleepNoticeTimer, kSleepBlinkTimer, kSleepDisplayTimer})
        EXPECT_EQ(player.Timer(index).period, 0) << index;
    EXPECT_EQ(player.PlaybackPart().TimerMarks().SleepMinutesShown(), -1);
    // The output fade of the playback modes carries it.
    ASSERT_EQ(player.PlaybackPart().Fade().durationMs, 5000);
    EXPECT_FLOAT_EQ(player.PlaybackPart().Fade().from, 1.0f);
    EXPECT_FLOAT_EQ(player.PlaybackPart().Fade().to, 0.0f);
    // Its end lets a playing sound go out the output's next block first, as
    // a stop's fade does (none plays here: it ends at once).
    EXPECT_TRUE(player.PlaybackPart().Fade().holdsSound);
    player.PlaybackPart().StepFade(2500);
    EXPECT_EQ(player.PlaybackPart().Fade().elapsedMs, 2500);
    player.PlaybackPart().StepFade(2500);
    // The completion ran: the fade is gone, and the interface rests in its
    // standby state (where the clock shows when its feature is on).
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 0);
    EXPECT_EQ(player.PlaybackPart().Fade().completion, nullptr);
    EXPECT_EQ(player.InterfaceVisibility(), kUiHidden);
    player.Shutdown();
}

TEST(LevelRamps, VolumeAndGainRampsAreLinearInTheFrameDeltas) {
    CPlayer player;
    player.PlaybackPart().StartVolumeRamp(1000, 1.0f, 0.0f);
    playback::UpdateVolumeRamp(player, 100);
    playback::UpdateVolumeRamp(player, 150);
    EXPECT_FLOAT_EQ(player.MasterVolume(), 0.75f);
    EXPECT_EQ(player.MasterVolumeMb(), -250);  // 2000 x log10(0.75)
    playback::UpdateVolumeRamp(player, 800);
    EXPECT_FLOAT_EQ(player.MasterVolume(), 0.0f);
    EXPECT_EQ(player.MasterVolumeMb(), -75800);
    EXPECT_EQ(player.PlaybackPart().VolumeRamp().duration, 0);
    // Ended: further frames change nothing.
    player.DspPart().SetMasterVolume(0.3f);
    playback::UpdateVolumeRamp(player, 16);
    EXPECT_FLOAT_EQ(player.MasterVolume(), 0.3f);

    player.PlaybackPart().StartGainRamp(400, 0.5f, 1.0f);
    playback::UpdateSoundGainRamp(player, 100);
    EXPECT_FLOAT_EQ(player.SoundGain(), 0.625f);
    playback::UpdateSoundGainRamp(player, 1000);
    EXPECT_FLOAT_EQ(player.SoundGain(), 1.0f);
    EXPECT_EQ(player.SoundGainMb(), 0);
    player.Shutdown();
}

// The automatic gain's preamp change: a ramp the frames carry from the
// preamp in force to the target, over a second or half the crossfades.
TEST(LevelRamps, AgpGainRampsThePreampAlongTheFrames) {
    struct Case {
        bool crossfade;
        int32_t fadeIn, fadeOut;
        int32_t duration;
    };
    const Case cases[] = {{false, 3000, 1000, 1000}, {true, 3000, 1000, 2000}, {true, 1, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        CPlayer player;
        player.PlaybackModes().crossfadeMode = c.crossfade;
        player.PlaybackModes().fadesOn = true;
        player.MutableSettings().CrossfadeIn = c.fadeIn;
        player.MutableSettings().CrossfadeOut = c.fadeOut;
        player.SetPreampGain(0, false, true);
        player.SetAgpGain(true, -20.0f);  // to 0.1 of the level
        ASSERT_EQ(player.PlaybackPart().GainRamp().duration, c.duration);
        EXPECT_FLOAT_EQ(player.SoundGain(), 1.0f);  // nothing moved yet
        playback::UpdateSoundGainRamp(player, static_cast<uint32_t>(c.duration / 2));
        EXPECT_NEAR(player.SoundGain(), 0.55f, 1e-5f);
        playback::UpdateSoundGainRamp(player, static_cast<uint32_t>(c.duration));
        EXPECT_FLOAT_EQ(player.SoundGain(), 0.1f);
        EXPECT_EQ(player.SoundGainMb(), -2000);
        EXPECT_EQ(player.PlaybackPart().GainRamp().duration, 0);
        player.Shutdown();
    }
    // Without the ramp, or a level set meanwhile: at once, and no ramp goes on.
    CPlayer player;
    player.SetPreampGain(0, false, true);
    player.SetAgpGain(false, -6.0f);
    EXPECT_EQ(player.SoundGainMb(), -600);
    EXPECT_EQ(player.PlaybackPart().GainRamp().duration, 0);
    player.SetAgpGain(true, 0.0f);
    ASSERT_NE(player.PlaybackPart().GainRamp().duration, 0);
    player.SetPreampGain(-300, false, true);
    EXPECT_EQ(player.PlaybackPart().GainRamp().duration, 0);
    playback::UpdateSoundGainRamp(player, 2000);
    EXPECT_EQ(player.SoundGainMb(), -300);
    player.Shutdown();
}

int g_completions = 0;
void CountCompletion(void*, int32_t argument) { g_completions += argument; }

TEST(LevelRamps, OutputRampStartRules) {
    CPlayer player;
    g_completions = 0;
    // Duration 0 means 500 ms.
    EXPECT_TRUE(player.StartVolumeFade(0, &CountCompletion, 1, nullptr, 1.0f, 0.2f));
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 500);
    // While one runs no other fade starts.
    EXPECT_FALSE(player.StartVolumeFade(3000, &CountCompletion, 10, nullptr, 0.0f, 1.0f));
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 500);
    EXPECT_FLOAT_EQ(player.PlaybackPart().Fade().to, 0.2f);
    // Play ends a running fade at once: the completion runs.
    player.EndRunningFade();
    EXPECT_EQ(g_completions, 1);
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 0);
    // Levels that do not differ start nothing.
    EXPECT_FALSE(player.StartVolumeFade(1000, &CountCompletion, 1, nullptr, 0.5f, 0.5f));
    EXPECT_EQ(player.PlaybackPart().Fade().durationMs, 0);
    player.EndRunningFade();
    EXPECT_EQ(g_completions, 1);
    player.Shutdown();
}

}  // namespace
}  // namespace ovix::mp
