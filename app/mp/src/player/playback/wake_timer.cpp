// The wake alarm: its time of day armed for the next ringing, the
// one-second check that rings it, and its cancel. On a chosen weekday a
// ringing shows the interface, arms the alarm for the next day, starts the
// wake playback and, with a play time, stops it that many minutes later; on
// any other day it only arms the alarm again.
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/wake_alarm.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"

namespace ovix::mp {

using namespace frame;

namespace {

// Settings-dirty bit of the wake alarm's row ("SETTING__WAKE").
constexpr uint32_t kWakeRowBit = 15;
// The stop command a wake play time ends with: command 0 with flags 1 and
// first argument 3 (stop and rewind; a running recording ends), 1 ms on.
constexpr int32_t kWakeStopCommand = 0;
constexpr uint32_t kWakeStopFlags = 1;
constexpr int32_t kWakeStopArgument = 3;
constexpr int32_t kWakeStopDelayMs = 1;

void LogWake(const char* format, int64_t value) {
    oxalcp::CLog* log = util::GetLogger();
    if (log == nullptr) return;
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    log->print(oxalcp::level_information, "MP", "%s", line);
}

// The wake action resumes the player's playback. It never opens an input:
// the wake settings hold no choice to record, and an alarm that turned the
// microphone on unasked would listen in on the room it wakes. A muted
// output is unmuted first: an alarm that resumed into silence would wake
// no one while saying it rang.
void StartWakeAction(CPlayerPlayback& player) {
    oxalcp::CLog* log = util::GetLogger();
    if (player.PlayState().Muted()) {
        player.SetMute(false, true);
        if (log != nullptr)
            log->print(oxalcp::level_information, "MP", "wake alarm: the output is unmuted");
    }
    const bool started = player.Play(0);
    if (log != nullptr)
        log->print(oxalcp::level_information, "MP",
                   started ? "wake alarm: playback resumes" : "wake alarm: nothing to play");
}

}  // namespace

void CPlayerPlayback::SetWakeTimer(int64_t time, bool store, bool armed) {
    if (!PlaybackPorts().Settings().OptWakeTimer) return;
    PlaybackPorts().SetWakeTime(time);
    // A disarmed alarm keeps its time of day for the dialog but rings nowhere.
    const bool rings = time > 0 && armed;
    PlaybackPart().SetNextWakeAlarm(
        rings ? static_cast<int64_t>(wake::NextWakeAlarmAt(
                    static_cast<std::time_t>(PlaybackPorts().WallClockNow()), time))
              : 0);
    if (PlaybackPorts().InterfaceBuilt()) {
        const SEventArg state{kEventArgBool, PlayState().NextWakeAlarm() != 0 ? 1 : 0};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &state);
    }
    if (PlayState().NextWakeAlarm() != 0) {
        LogWake("wake alarm armed for %" PRId64, PlayState().NextWakeAlarm());
        const wake::SWakeClock clock = wake::LocalClockOf(
            static_cast<std::time_t>(PlayState().NextWakeAlarm()), wake::WakeClockOf(time));
        platform::ScheduleWakeAlarm(true, clock.hour, clock.minute);
    } else {
        platform::ScheduleWakeAlarm(false, 0, 0);
    }
    if (store) PlaybackPorts().SetDirtyFlag(kWakeRowBit);
}

void CPlayerPlayback::CancelWakeTimer(bool store) {
    // The time of day stays: arming it again rings at the same time.
    PlaybackPart().SetNextWakeAlarm(0);
    if (PlaybackPorts().InterfaceBuilt() && !PlaybackPorts().InterfaceSuspended()) {
        const SEventArg off{kEventArgBool, 0};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &off);
    }
    platform::ScheduleWakeAlarm(false, 0, 0);
    if (store) PlaybackPorts().SetDirtyFlag(kWakeRowBit);
}

void CPlayerPlayback::CheckWakeTimer() {
    if (PlaybackPart().TimerMarks().TakeWakeStopDue(PlaybackPorts().LastFrameTime()))
        PlaybackPorts().PostCommand(kWakeStopCommand, kWakeStopFlags, kWakeStopArgument, 0,
                                    kWakeStopDelayMs);
    if (PlayState().NextWakeAlarm() == 0) return;
    int64_t now = PlaybackPorts().GetTimestamp();
    if (now == 0) now = PlaybackPorts().WallClockNow();
    if (now < PlayState().NextWakeAlarm()) return;
    const uint32_t weekday =
        wake::LocalWeekdayBit(static_cast<std::time_t>(PlayState().NextWakeAlarm()));
    const bool chosen = (static_cast<uint32_t>(PlaybackPorts().Settings().Weekdays) & weekday) != 0;
    LogWake(chosen ? "wake alarm rang at %" PRId64 : "wake alarm passed at %" PRId64, now);
    if (!chosen) {
        SetWakeTimer(PlaybackPorts().RowValues().wakeTime, true, true);
        return;
    }
    // An interface hidden, or one whose surface is gone (a window hidden
    // or minimised), is brought back: the host shows its window again.
    if (PlaybackPorts().InterfaceVisibility() == kUiHidden || PlaybackPorts().InBackground())
        PlaybackPorts().AskToShowInterface();
    if (PlaybackPorts().InterfaceVisibility() == kUiHidden)
        PlaybackPorts().SetUiVisibility(kUiVisible);
    if (PlaybackPorts().InterfaceVisibility() == kUiVisible)
        LogWake("wake alarm: the interface shows (%" PRId64 ")", now);
    SetWakeTimer(PlaybackPorts().RowValues().wakeTime, true, true);
    PlaybackPart().TimerMarks().ArmWakeStop(PlaybackPorts().LastFrameTime(),
                                            PlaybackPorts().RowValues().wakeDuration);
    StartWakeAction(*this);
}

}  // namespace ovix::mp
