// The player's background services: the updater that runs the frames while
// the surface is gone, and the stop of the background threads at shut-down.
#include "online/install.h"
#include "online/task_processor.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/state/frame_timers.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/task_queue.h"
#include "shares/web_files.h"

namespace ovix::mp {

namespace {

constexpr int32_t kUpdaterRunning = 1;
constexpr int32_t kUpdaterFailed = 0;

// At shut-down the web files' parked connections close with their handles,
// before the task processor that sweeps them stops.
void ResetWebFileClient() { fs::ClearWebHandles(); }

}  // namespace

int32_t CPlayerCore::StartPassiveUpdater() {
    return CorePart().Tasks().StartUpdater() ? kUpdaterRunning : kUpdaterFailed;
}

void CPlayerCore::StopPassiveUpdater() { CorePart().Tasks().StopUpdater(); }

int32_t CPlayerCore::GetFrameIntervalBackground() const {
    // Only the background updater is woken by posted work and the engine's
    // reports; a platform pacing the frames itself keeps the short beat.
    if (!IsPlaying() || CorePart().Tasks().Updater() == nullptr)
        return static_cast<int32_t>(BackgroundFrameInterval(Suspended(), IsPlaying()));
    SBackgroundPlayFacts facts;
    facts.stepping = CorePorts().LevelRampRunning() || SeekPending() || SkipPending() ||
                     PendingOpen() != 0 || EngineReportWaits();
    const core::SIntervalTimer& clock = Timer(frame::kClockTimer);
    for (int index = 0; index < core::kTimerCount; ++index) {
        const core::SIntervalTimer& timer = Timer(index);
        // The position ticker moves what the surface shows, and the save
        // beside it is checked only at its tick; the seek timer's beat
        // matters only while a seek waits (then the frames step anyway).
        if (index == frame::kPositionTimer || index == frame::kPositionSaveTimer ||
            index == frame::kPendingSeekTimer || timer.period <= 0)
            continue;
        // While it plays the state poll answers "not idle" without looking,
        // and once that answer is in, a poll changes nothing: the play's end
        // brings the short interval back, and the frame after it polls at
        // once (the timer is overdue by then). Until then the poll rides on
        // the clock's frames instead of waking one of its own.
        if (index == frame::kPollTimer && IdlePollResult() == 0) continue;
        int32_t left = std::max(0, timer.period - timer.elapsed);
        // The poll and the settings check keep the clock's beat once they
        // are taken with its tick. One due less than the short interval
        // before the tick waits for it: its own frame would put the clock's
        // off by the short interval, and the check then before it again at
        // its next turn, a frame of its own every turn.
        if ((index == frame::kPollTimer || index == frame::kSettingsTimer) && clock.period > 0) {
            const int32_t clockLeft = std::max(0, clock.period - clock.elapsed);
            if (clockLeft >= left && clockLeft - left < static_cast<int32_t>(kBackgroundFrameMs))
                left = clockLeft;
        }
        facts.nextDueMs = std::min(facts.nextDueMs, static_cast<uint32_t>(left));
    }
    facts.nextDueMs = std::min(facts.nextDueMs, TaskQueue().NextDueMs());
    return static_cast<int32_t>(BackgroundPlayingInterval(facts));
}

void CPlayerCore::StopBackgroundServices() {
    ResetWebFileClient();
    StopPassiveUpdater();
    if (CTaskProcessor* processor = online::GetTaskProcessor()) processor->Stop();
}

}  // namespace ovix::mp
