// The wake alarm in the player, on injected wall and frame clocks in the
// Europe/Berlin zone, the moments checked against GNU date: armed on the
// Saturday evening before the clocks go forward it rings at seven on the
// Sunday; on a chosen weekday the ringing shows the interface, arms the
// alarm for the next day and starts the wake playback (the recorder's start,
// logged), and a play time of one minute posts the stop command 60000 ms
// later; on another weekday it only arms again. A cancel keeps the time of
// day; stored times below zero or far past a day arm nothing or arm far off,
// by arithmetic. The output check stops the sound of a failed output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "kestrov/testing.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

constexpr char kZone[] = "Europe/Berlin";

int64_t g_wall = 0;
uint64_t g_frame = 0;
int64_t InjectedWall() { return g_wall; }
uint64_t InjectedFrame() { return g_frame; }

// The calendar time of a local date and time in the zone, as date reads it.
int64_t DateSays(const std::string& local) {
    std::string out;
    EXPECT_TRUE(
        kt::RunCapture({"env", std::string("TZ=") + kZone, "date", "-d", local, "+%s"}, out))
        << local;
    return std::stoll(out);
}

// The queued commands as (id, flags, first argument, delay), taken out.
struct SQueued {
    int32_t id, flags, first;
    uint32_t delay;
    bool operator==(const SQueued& o) const {
        return id == o.id && flags == o.flags && first == o.first && delay == o.delay;
    }
};
std::vector<SQueued> TakeCommands(CPlayer& player) {
    std::vector<SQueued> out;
    while (oxautil::EventObject* task =
               posts::TakeFirstQueued(player.GetTaskQueue(), kTaskExecuteCommand)) {
        SCommandRecord r{};
        if (GetTaskArgs<kTaskExecuteCommand>(task, r))
            out.push_back({r.command, static_cast<int32_t>(r.flags), r.first, task->delay});
        ReleaseTask(task);
    }
    return out;
}

class WakeTimer : public ::testing::Test {
protected:
    void SetUp() override {
        g_frame = 5000000;
        player.CorePart().SetWallClock(&InjectedWall);
        player.CorePart().SetFrameClock(&InjectedFrame);
        player.CorePart().RestartFrameClock(g_frame);
        player.MutableSettings().OptWakeTimer = true;
        player.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    }
    // One frame at the wall clock `wall`: the player's one-second step.
    void SecondAt(int64_t wall) {
        g_wall = wall;
        player.CorePart().StampWallClock();
        player.CorePart().RestartFrameClock(g_frame);
        player.CheckWakeTimer();
    }
    kt::TimeZoneScope zone{kZone};
    CPlayer player;
};

TEST_F(WakeTimer, ArmedTheEveningBeforeTheClocksGoForwardItRingsAtSevenOnSunday) {
    g_wall = DateSays("2027-03-27 22:00:00");
    player.MutableSettings().Weekdays = 64;
    player.SetWakeTimer(7 * 3600, true, true);
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-03-28 07:00"));
    EXPECT_EQ(player.RowValues().wakeTime, 7 * 3600);
}

TEST_F(WakeTimer, OnAChosenDayTheRingingStartsThePlaybackAndItsPlayTimeEndsIt) {
    player.MutableSettings().Weekdays = 64;  // Sundays
    player.MutableRowValues().wakeDuration = 1;
    g_wall = DateSays("2027-03-28 06:59:50");
    player.SetWakeTimer(7 * 3600, false, true);
    const int64_t seven = DateSays("2027-03-28 07:00:00");
    ASSERT_EQ(player.NextWakeAlarm(), seven);
    TakeCommands(player);

    SecondAt(seven - 1);
    EXPECT_EQ(player.NextWakeAlarm(), seven) << "not yet";
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(), 0u);
    EXPECT_EQ(player.PlaybackPart().Marks().playRequestTime, 0u);
    player.ScreensPart().VisibilityStep().Set(frame::kUiHidden);
    SecondAt(seven);
    EXPECT_EQ(player.InterfaceVisibility(), frame::kUiVisible) << "the interface shows";
    // The host is asked once to bring its window back.
    EXPECT_TRUE(player.TakeShowRequest());
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-03-29 07:00")) << "armed for Monday";
    // The wake action asks for playback; it never opens an input.
    EXPECT_NE(player.PlaybackPart().Marks().playRequestTime, 0u);
    EXPECT_EQ(CRecorder::Instance(), nullptr);
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(), g_frame + 60000);

    // The play time runs on the frame clock: the stop comes 60000 ms on.
    g_frame += 59999;
    SecondAt(seven + 60);
    EXPECT_TRUE(TakeCommands(player).empty());
    g_frame += 1;
    SecondAt(seven + 61);
    EXPECT_EQ(TakeCommands(player), (std::vector<SQueued>{{0, 1, 3, 1}}));
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(), 0u);
    g_frame += 60000;
    SecondAt(seven + 121);
    EXPECT_TRUE(TakeCommands(player).empty()) << "once";
}

TEST_F(WakeTimer, OnAnotherDayItOnlyArmsAgain) {
    player.MutableSettings().Weekdays = 63;  // Monday to Saturday
    player.MutableRowValues().wakeDuration = 30;
    g_wall = DateSays("2027-03-28 06:59:50");
    player.SetWakeTimer(7 * 3600, false, true);
    player.ScreensPart().VisibilityStep().Set(frame::kUiHidden);
    SecondAt(DateSays("2027-03-28 07:00:00"));
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-03-29 07:00"));
    EXPECT_EQ(player.InterfaceVisibility(), frame::kUiHidden);
    EXPECT_FALSE(player.TakeShowRequest()) << "nothing to show on another day";
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(), 0u);
    // Every day: the Monday ringing acts, and its 30 minutes are 1800000 ms.
    player.MutableSettings().Weekdays = 127;
    // A window minimised meanwhile (its surface gone, the interface kept):
    // the host is asked to bring it back.
    player.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    player.SetInBackground(true);
    SecondAt(DateSays("2027-03-29 07:00:00"));
    EXPECT_TRUE(player.TakeShowRequest());
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-03-30 07:00"));
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(), g_frame + 1800000);
}

TEST_F(WakeTimer, ACancelKeepsTheTimeOfDaySoArmingAgainRingsTheSameMoment) {
    g_wall = DateSays("2027-06-01 12:00:00");
    player.SetWakeTimer(6 * 3600 + 30 * 60, false, true);
    const int64_t armed = player.NextWakeAlarm();
    EXPECT_EQ(armed, DateSays("2027-06-02 06:30"));
    player.CancelWakeTimer(true);
    EXPECT_EQ(player.NextWakeAlarm(), 0);
    EXPECT_EQ(player.RowValues().wakeTime, 6 * 3600 + 30 * 60);
    SecondAt(armed + 5);
    EXPECT_EQ(player.NextWakeAlarm(), 0) << "a cancelled alarm does not ring";
    g_wall = DateSays("2027-06-01 12:00:00");
    player.SetWakeTimer(player.RowValues().wakeTime, false, true);
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-06-02 06:30"));
    // The current minute has passed: tomorrow.
    g_wall = DateSays("2027-06-02 06:30:00");
    player.SetWakeTimer(6 * 3600 + 30 * 60, false, true);
    EXPECT_EQ(player.NextWakeAlarm(), DateSays("2027-06-03 06:30"));
}

TEST_F(WakeTimer, StoredTimesOutOfTheDayArmByArithmetic) {
    g_wall = DateSays("2027-06-01 12:00:00");
    const int64_t midnight = DateSays("2027-06-01 00:00:00");
    player.SetWakeTimer(-5, false, true);
    EXPECT_EQ(player.NextWakeAlarm(), 0) << "no wake time";
    player.SetWakeTimer(1000000000000LL, false, true);
    EXPECT_EQ(player.NextWakeAlarm(), midnight + 1000000000000LL);
    player.SetWakeTimer(std::numeric_limits<int64_t>::max(), false, true);
    EXPECT_EQ(player.NextWakeAlarm(), std::numeric_limits<int64_t>::max()) << "saturated";
    SecondAt(DateSays("2038-01-20 00:00:00"));
    EXPECT_EQ(player.NextWakeAlarm(), std::numeric_limits<int64_t>::max()) << "never rings";
    // A play time too long to count ends never rather than soon.
    player.MutableSettings().Weekdays = 127;
    player.MutableRowValues().wakeDuration = std::numeric_limits<int64_t>::max();
    g_wall = DateSays("2027-06-01 06:59:59");
    player.SetWakeTimer(7 * 3600, false, true);
    SecondAt(DateSays("2027-06-01 07:00:00"));
    EXPECT_EQ(player.PlaybackPart().TimerMarks().WakeStopAt(),
              std::numeric_limits<uint64_t>::max());
    // Without the wake timer option nothing is armed.
    player.MutableSettings().OptWakeTimer = false;
    player.PlaybackPart().SetNextWakeAlarm(0);
    player.SetWakeTimer(7 * 3600, false, true);
    EXPECT_EQ(player.NextWakeAlarm(), 0);
}

TEST_F(WakeTimer, TheOutputCheckStopsTheSoundOfAFailedOutput) {
    player.PlaybackPart().SetPlaying(true);
    // No refresh asked: nothing.
    player.PlaybackPart().OutputDevice().name = "hw:0";
    player.PlaybackPart().OutputDevice().driver = 3;
    player.PollOutputDevice();
    EXPECT_TRUE(player.IsPlaying());
    // Asked, with no open device: the state refreshes, playing stays.
    player.PlaybackPart().OutputDevice().name.clear();
    player.PlaybackPart().OutputDevice().driver = 0;
    player.CorePart().AskOutputRefresh();
    player.PollOutputDevice();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsAudioActive());
    EXPECT_FALSE(player.CorePart().TakeOutputRefresh());
    // Asked with an ALSA device open: the sound stops.
    player.PlaybackPart().OutputDevice().name = "hw:0";
    player.PlaybackPart().OutputDevice().driver = 3;
    player.CorePart().AskOutputRefresh();
    player.PollOutputDevice();
    EXPECT_FALSE(player.IsPlaying());
    // The screens read the play as stopped too.
    EXPECT_FALSE(player.IsAudioActive());
}

}  // namespace
}  // namespace ovix::mp
