// The player's heartbeat: the per-frame update with its interval timers and
// one-second tick, and the choice of the frame interval the platform gets.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <utility>

#include "analysis/recorder/recorder.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/ports/core_ports.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/ports/update_target.h"
#include "player/state/engine_options.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "sfx/sound.h"

namespace ovix::mp {

namespace {

using namespace frame;

constexpr int32_t kPlayingIntervalMs = 500;
// While playing, the base interval is kept unless the position lies well
// inside the track.
constexpr double kInnerFractionLow = 0.05;
constexpr double kInnerFractionHigh = 0.95;

// Whether one of the main screen's visual widgets (the waveform, the level
// needle, the spectrum page) exists.
bool VisualWidgetExists() { return ui::VisualWidgetShown(); }

// The other answers of the main screen and the GUI manager come with the
// screens.

// The background particles' "WDGIntensity" option (0 to 100).
int32_t WidgetIntensity(const CPlayerState& player) {
    return static_cast<int32_t>(player.CorePorts().RowValues().WDGIntensity);
}

// The album art pulses with the music while its "ArtPulsation" strength is
// away from 0. (No visual widget of this player counts pulses of its own, so
// that strength is the only source of the pulse.)
constexpr float kPulsationOff = 1e-6f;
bool VisualPulseActive(const CPlayerState& player) {
    return std::fabs(player.CorePorts().RowValues().ArtPulsation) > kPulsationOff;
}

// The interval choice takes no animation state of the toolkit's windows:
// what moves on screen asks for its frame interval through the requests. The
// drawing pause asks the screen itself whether anything moves
// (ScreenKeepsDrawing: the running animators among it).
bool ActiveWindowAnimating() { return false; }

// Whether the output failed for good (its driver could not write: the
// device gone, the file full): its status word says so, or a test without an
// engine raised the request.
bool OutputAsksForRefresh(CPlayerState& player) {
    const bool failed = (sfx::mini::System::Instance().OutputStatus(dsp::kPlayerBackend) &
                         sfx::mini::kOutputStatusFailed) != 0;
    return player.CorePart().TakeOutputRefresh() || failed;
}

// Not on Linux: no USB device is driven directly (the sound card is ALSA's),
// so there is no hardware volume of one to adopt as the volume level.
void FollowHardwareVolume() {}

}  // namespace

void CPlayerState::AttachCorePart(std::unique_ptr<core::ICorePorts> ports) {
    corePart_.reset();
    corePorts_ = std::move(ports);
    corePart_ = std::make_unique<core::CCorePart>(*corePorts_);
}

int64_t CPlayerCore::WallClockNow() const { return CorePart().WallClockNow(); }

uint64_t CPlayerCore::LastFrameTime() const { return CorePart().LastFrameTime(); }

uint32_t CPlayerCore::FrameDelta() const { return CorePart().FrameDelta(); }

int64_t CPlayerCore::RunTime() const { return CorePart().RunTime(); }

int32_t CPlayerCore::BaseFrameInterval() const { return CorePart().BaseFrameInterval(); }

int64_t CPlayerCore::SharedNow() const { return CorePart().SharedNow(); }

void CPlayerCore::RestartFrameClock() { CorePart().RestartFrameClock(CorePart().ReadFrameClock()); }

void CPlayerCore::DropFrameRequests() { CorePart().DropFrameRequests(); }

bool CPlayerCore::IsDrawingPaused() const { return CorePart().IsDrawingPaused(); }

void CPlayerCore::SetDrawingPaused(bool paused) { CorePart().SetDrawingPaused(paused); }

const core::SIntervalTimer& CPlayerCore::Timer(int index) const { return CorePart().Timer(index); }
const SEngineOptions& CPlayerCore::EngineOptions() const { return CorePorts().EngineOptions(); }

void CPlayerCore::ArmTimer(int index, int32_t periodMs) { CorePart().ArmTimer(index, periodMs); }

void CPlayerCore::StopTimer(int index) { CorePart().StopTimer(index); }

void CPlayerCore::SetTimerPeriod(int index, int32_t periodMs) {
    CorePart().SetTimerPeriod(index, periodMs);
}

void CPlayerCore::RechooseFrameRateLater() { CorePart().RechooseFrameRateLater(); }

uint8_t CPlayerCore::IdlePollResult() const { return CorePart().IdlePollResult(); }

bool CPlayerCore::TakePollResult(uint8_t result) { return CorePart().TakePollResult(result); }

void CPlayerCore::ForgetPollResult() { CorePart().ForgetPollResult(); }

bool CPlayerCore::Suspended() const { return CorePart().Suspended(); }

bool CPlayerCore::Closing() const { return CorePart().Closing(); }

bool CPlayerCore::Resting() const { return CorePart().Resting(); }

bool CPlayerCore::TakeDueTimer(int index) { return CorePart().TakeDueTimer(index); }

bool CPlayerCore::TakeDueTimerOnClockBeat(int index) {
    return CorePart().TakeDueTimerOnClockBeat(index);
}

int64_t CPlayerCore::GetTimestamp() const { return CorePart().Timestamp(); }

void CPlayerCore::OnFrame() {
    TakeBackFailedSettingsCommits();
    core::CCorePart& part = CorePart();
    const uint32_t frameDelta =
        part.BeginFrame(part.ReadFrameClock(), !CorePorts().InterfaceSuspended());
    part.AdvanceTimers(frameDelta);

    const bool clockFired = TakeDueTimer(kClockTimer);
    if (clockFired) part.StampWallClock();

    TaskQueue().RunPendingTasks(frameDelta, [this](oxautil::EventObject* task) {
        const auto* header = static_cast<const STaskHeader*>(task->event_data);
        if (header->body == nullptr) return false;
        // A task that may change the picture (a touch, a command from the
        // desktop, a new size) ends the pause before it runs, so that this
        // frame draws what it changed.
        if (IsDrawingPaused() && !TaskDrawsNothing(task->event_type)) RearmFrameTimer();
        RunTask(task);
        return true;
    });

    const int32_t visibility = CorePorts().InterfaceVisibility();
    if (visibility == kUiVisible || (visibility == kUiHidden && IsPlaying()))
        CorePorts().UpdatePlayback();

    // A file output's play that has just stopped at the list's end is seen
    // at the frame, not at the half-second poll, so that its suspension
    // follows at once.
    const bool fileOutputStopped = OutputKind() == kOutputFile && StoppedAtListEnd() &&
                                   part.IdlePollResult() != core::kPollIdle &&
                                   PollPlaybackState() == core::kPollIdle;
    if (TakeDueTimerOnClockBeat(kPollTimer) || fileOutputStopped) {
        const auto result = static_cast<uint8_t>(PollPlaybackState());
        if (part.TakePollResult(result)) {
            ArmTimer(kIdleSuspendTimer, result != 0 ? IdleSuspendDelayMs() : 0);
            CorePorts().UpdateMeterWidgets();
            RechooseFrameRateLater();
        }
    }
    if (TakeDueTimer(kIdleSuspendTimer)) RefreshState();
    if (TakeDueTimerOnClockBeat(kSettingsTimer)) SaveSettings(false);
    if (clockFired) OnSecondTick();

    if (!CorePorts().InterfaceSuspended()) part.UpdateTargets(part.FrameDelta());
    if (TakeDueTimer(kFrameRateTimer)) ChooseFrameInterval(0);
    // What began to move during the pause without a task (an animation a
    // listener started, a finger that stays down, a picture still loading)
    // is drawn from this frame on.
    if (IsDrawingPaused() && CorePorts().InterfaceBuilt() && CorePorts().ScreenKeepsDrawing())
        RearmFrameTimer();
}

void CPlayerCore::RefreshState() {
    StopTimer(kIdleSuspendTimer);
    core::CCorePart& part = CorePart();
    if (part.Suspended()) {
        part.Rest();
        return;
    }
    if (PollPlaybackState() == 0) return;

    part.SetSuspended(true);
    CorePart().Suspension().NoteSuspended(CurrentSound(), CorePart().LastFrameTime());
    StopOutput(false);
    // The file is complete from here: what waits for it (a script) can.
    if (OutputKind() == kOutputFile && StoppedAtListEnd()) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "the file output stops at the list's end");
    }
    // Replaced sounds waiting for their release go now.
    RunQueuedTasksNow(kTaskSoundRelease);
    CorePorts().ResetAnalysis(false);

    if (!Closing()) {
        // A stop with fade-out puts the output level back itself when its
        // fade ends, so none is left lowered here.
        part.ForgetPollResult();
        part.Rest();
        ScheduleNetOutputCheck(true, 0);
        if ((EngineOptions().USBReleaseIdle || CorePorts().InterfaceVisibility() != kUiVisible) &&
            !CorePorts().StateRestoring())
            CloseUsbDevice();
        EnterBackgroundKeepAlive();
        // Network use is given up at rest only in the background, where a
        // resume gives it back (and the run-state change gives it up the
        // same way); in the foreground nothing would give it back, and the
        // FTP share and the network features would stay off after the
        // first rest.
        if (NetworkAvailable() && AppRunState() == 1) SetNetworkAvailable(false);
        if (CorePorts().RowValues().PlayLock) PostWakeLockUpdate();
    }
    platform::CheckAudioRoute(part.Suspended());
}

void CPlayerCore::PollAndRefresh() {
    if (CorePart().TakePollResult(static_cast<uint8_t>(PollPlaybackState())))
        RechooseFrameRateLater();
    RefreshState();
}

void CPlayerCore::PollOutputDevice() {
    if (!OutputAsksForRefresh(*this) || (Suspended() && !IsPlaying())) return;
    PollAndRefresh();
    CorePorts().HandleFailedOutput();
}

void CPlayerCore::OnSecondTick() {
    core::ICorePorts& ports = CorePorts();
    ports.CheckWakeTimer();
    if (!CorePorts().InterfaceSuspended()) CorePart().CountSecond();
    ports.CheckPreopenNext();
    UpdateScanIndicator(-1);
    ports.UpdateLongOpIndicator(-1);
    ports.UpdateBusyIndicator(-1);
    ports.UpdateMeterWidgets();
    ports.IdleStep();
    if (IsPlaying()) ports.ReportNowPlayingPosition();
    PollOutputDevice();
    if (CRecorder* recorder = CRecorder::Instance()) recorder->CheckCapture();
    if (!Suspended() || IsPlaying()) FollowHardwareVolume();
    CorePart().TickSecondObjects();
}

int32_t CPlayerCore::ChooseFrameInterval(int32_t requestedMs) {
    const core::ICorePorts& screen = CorePorts();
    const int32_t base = CorePorts().Settings().ActiveFPSSleepTime;
    int32_t d;
    if (CorePart().FramesRest()) {
        d = kRestIntervalMs;
    } else {
        d = (screen.InterfaceSuspended() || screen.MainScreenRestsOnPage(1)) ? base
                                                                             : kRestIntervalMs;
    }
    if (WidgetIntensity(*this) >= 2 && d == kRestIntervalMs) {
        d = 2 * base;
    } else if (IsPlaying() && VisualPulseActive(*this) && !screen.InterfaceSuspended() &&
               screen.MainScreenRestsOnPage(0)) {
        d = 2 * base;
    }
    if (d > base && !screen.InterfaceSuspended() && VisualWidgetExists() &&
        screen.MainScreenRestsOnPage(0) && screen.IsAudioActive()) {
        d = base;
    }
    if (screen.InterfaceVisibility() != kUiVisible || screen.InterfaceLocked()) d = kRestIntervalMs;
    if (CorePorts().InBackground()) {
        d = kRestIntervalMs;
    } else if (!screen.InterfaceSuspended() && ActiveWindowAnimating()) {
        d = base;
    }
    if (IsPlaying()) {
        if (d >= kRestIntervalMs) d = kPlayingIntervalMs;
        const double fraction = CorePorts().PlaybackFraction();
        if (d < base && !(fraction > kInnerFractionLow && fraction < kInnerFractionHigh)) d = base;
    }
    d = CorePart().CapByRequests(d);
    const int32_t e = (requestedMs != 0 && requestedMs < d) ? requestedMs : d;
    if (e == GetAppliedFrameInterval()) return e;
    SetAppliedFrameInterval(e);
    StopTimer(kFrameRateTimer);
    UpdateDrawingPause();
    return e;
}

void CPlayerCore::UpdateDrawingPause() {
    if (GetAppliedFrameInterval() != kRestIntervalMs || !CorePorts().InterfaceBuilt()) {
        SetDrawingPaused(false);
        return;
    }
    // Said once per run: a watcher of the log waits on it for a quiet screen.
    static std::atomic<bool> restLogged{false};
    if (!restLogged.exchange(true)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "the frames came to rest");
    }
    core::ICorePorts& screen = CorePorts();
    bool candidate = screen.ScreenLetsDrawingPause();
    if (!candidate && !screen.InterfaceLocked()) {
        candidate = !IsPlaying() && !(screen.IsTopControlsOpen() && Timer(kSleepTimer).period > 0);
    }
    SetDrawingPaused(candidate && !screen.ScreenKeepsDrawing() && !screen.IsLongOperationRunning());
}

void CPlayerCore::RequestFrameInterval(uint64_t& handle, int32_t ms) {
    CorePart().RequestFrameInterval(handle, ms);
}

void CPlayerCore::MarkRampStart(uint64_t& startedAt) {
    startedAt = ServicesNow();
    WakeBackgroundFrames();
}

void CPlayerCore::CancelFrameInterval(uint64_t& handle) { CorePart().CancelFrameInterval(handle); }

void CPlayerCore::RequestSkipFrames() {
    core::CCorePart& part = CorePart();
    part.RequestSkipFrames(part.BaseFrameInterval());
}

void CPlayerCore::EndSkipFrames() { CorePart().EndSkipFrames(); }

bool CPlayerCore::SkipFramesHeld() const { return CorePart().SkipFramesHeld(); }

void CPlayerCore::RearmFrameTimer() {
    if (!IsDrawingPaused()) return;
    SetDrawingPaused(false);
    // A different remembered interval makes the next choice apply again.
    SetAppliedFrameInterval(GetAppliedFrameInterval() + 1);
    RechooseFrameRateLater();
}

void CPlayerCore::SetActiveFrameInterval(int32_t ms) {
    CorePorts().StoreSetting(&SSettingsBlock::ActiveFPSSleepTime, ms);
    CorePart().SetBaseFrameInterval(ms);
    ChooseFrameInterval(0);
}

void CPlayerCore::AddUpdateTarget(IUpdateTarget* target) { CorePart().AddUpdateTarget(target); }

void CPlayerCore::RemoveUpdateTarget(IUpdateTarget* target) {
    CorePart().RemoveUpdateTarget(target);
}

void CPlayerCore::AddUpdateTargetWithInterval(IUpdateTarget* target) {
    if (target == nullptr) return;
    AddUpdateTarget(target);
    RequestFrameInterval(target->frameIntervalHandle, target->wantedFrameIntervalMs);
}

void CPlayerCore::RemoveUpdateTargetWithInterval(IUpdateTarget* target) {
    if (target == nullptr || !target->registered) return;
    RemoveUpdateTarget(target);
    CancelFrameInterval(target->frameIntervalHandle);
}

// This player's main screen places no scan indicator (no layout of it names
// one), so a scan's blink has no widget to reach.
void CPlayerCore::UpdateScanIndicator(int32_t) {}

}  // namespace ovix::mp
