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
#include "oxalib/thread.h"
#include "player/player.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/ports/update_target.h"
#include "player/state/engine_options.h"
#include "player/state/frame_timers.h"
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

// Whether the main screen rests on its first (0) or second (1) page.
bool MainScreenRestsOnPage(const CPlayer& player, int page) {
    return page == 0 ? player.IsScreenPage0() : player.IsScreenPage1();
}

// Whether one of the main screen's visual widgets (the waveform, the level
// needle, the spectrum page) exists.
bool VisualWidgetExists() { return ui::VisualWidgetShown(); }

// The other answers of the main screen and the GUI manager come with the
// screens.

// The background particles' "WDGIntensity" option (0 to 100).
int32_t WidgetIntensity(const CPlayer& player) {
    return static_cast<int32_t>(player.rowValues.WDGIntensity);
}

// The album art pulses with the music while its "ArtPulsation" strength is
// away from 0. (No visual widget of this player counts pulses of its own, so
// that strength is the only source of the pulse.)
constexpr float kPulsationOff = 1e-6f;
bool VisualPulseActive(const CPlayer& player) {
    return std::fabs(player.rowValues.ArtPulsation) > kPulsationOff;
}

// The interval choice takes no animation state of the toolkit's windows:
// what moves on screen asks for its frame interval through the requests. The
// drawing pause asks the screen itself whether anything moves
// (ScreenKeepsDrawing: the running animators among it).
bool ActiveWindowAnimating() { return false; }

// The playback position as a fraction of the track; -1 without a sound.
double PlaybackFraction(CPlayer& player) {
    if (player.GetCurrentSoundSlot() == nullptr) return -1.0;
    return player.GetPositionFraction() / 10000.0;
}

// The position report to the platform's now-playing display.
void ReportNowPlayingPosition(CPlayer& player) {
    ovix::sfx::SSoundPlaybackInfo info{};
    if (player.GetPlaybackInfo(player.GetCurrentSoundSlot(), info, false))
        platform::SetNowPlayingPosition(info.positionMs, info.remainingMs, false, 1.0f);
}

// Whether the output failed for good (its driver could not write: the
// device gone, the file full): its status word says so, or a test without an
// engine raised the request.
bool OutputAsksForRefresh(CPlayer& player) {
    const bool failed = (sfx::mini::System::Instance().OutputStatus(dsp::kPlayerBackend) &
                         sfx::mini::kOutputStatusFailed) != 0;
    return std::exchange(player.outputRefreshAsked, false) || failed;
}

// Not on Linux: no USB device is driven directly (the sound card is ALSA's),
// so there is no hardware volume of one to adopt as the volume level.
void FollowHardwareVolume() {}

// The direct USB output's device kind; this host drives none directly.
constexpr uint32_t kDirectUsbDeviceKind = 17;

}  // namespace

int64_t CPlayerCore::WallClockNow() const {
    return wallClock != nullptr ? wallClock() : static_cast<int64_t>(std::time(nullptr));
}

bool CPlayerCore::TakeDueTimer(int index) {
    if (index < 0 || index >= kTimerCount) return false;
    SIntervalTimer& timer = timers[index];
    if (timer.period == 0 || timer.elapsed < timer.period) return false;
    const bool counted = timer.elapsed > 0;
    timer.elapsed = 0;
    return counted;
}

bool CPlayerCore::TakeDueTimerOnClockBeat(int index) {
    if (!TakeDueTimer(index)) return false;
    const SIntervalTimer& clock = timers[kClockTimer];
    SIntervalTimer& timer = timers[index];
    const int32_t beat = std::min(clock.period, timer.period);
    if (index != kClockTimer && beat > 0 &&
        (clock.period % timer.period == 0 || timer.period % clock.period == 0))
        timer.elapsed = clock.elapsed % beat;
    return true;
}

int64_t CPlayerCore::GetTimestamp() const { return timestamp.load(std::memory_order_acquire); }

void CPlayerCore::OnFrame() {
    TakeBackFailedSettingsCommits();
    if (!uiSuspended) ++frameCount;

    const uint64_t now = frameClock != nullptr ? frameClock() : oxa::time::monotonic_ms();
    frameDelta = static_cast<uint32_t>(now - lastFrameTime);
    lastFrameTime = now;
    const int64_t room = std::numeric_limits<int32_t>::max();
    for (SIntervalTimer& timer : timers) {
        if (timer.period >= 1)
            timer.elapsed = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(timer.elapsed) + frameDelta, room));
    }
    runTime += frameDelta;
    sharedRunTime.fetch_add(frameDelta, std::memory_order_relaxed);
    sharedNow.store(static_cast<int64_t>(now), std::memory_order_release);

    clockFired = TakeDueTimer(kClockTimer);
    if (clockFired) timestamp.store(WallClockNow(), std::memory_order_release);

    taskQueue->RunPendingTasks(frameDelta, [this](oxautil::EventObject* task) {
        const auto* header = static_cast<const STaskHeader*>(task->event_data);
        if (header->body == nullptr) return false;
        // A task that may change the picture (a touch, a command from the
        // desktop, a new size) ends the pause before it runs, so that this
        // frame draws what it changed.
        if (IsDrawingPaused() && !TaskDrawsNothing(task->event_type)) RearmFrameTimer();
        RunTask(task);
        return true;
    });

    if (uiVisibility == kUiVisible || (uiVisibility == kUiHidden && playing))
        Self().UpdatePlayback();

    // A file output's play that has just stopped at the list's end is seen
    // at the frame, not at the half-second poll, so that its suspension
    // follows at once.
    const bool fileOutputStopped = outputKind == kOutputFile && stoppedAtListEnd &&
                                   idlePollResult != kPollIdle && PollPlaybackState() == kPollIdle;
    if (TakeDueTimerOnClockBeat(kPollTimer) || fileOutputStopped) {
        const auto result = static_cast<uint8_t>(PollPlaybackState());
        if (result != idlePollResult) {
            idlePollResult = result;
            timers[kIdleSuspendTimer] = {result != 0 ? IdleSuspendDelayMs() : 0, 0};
            Self().UpdateMeterWidgets();
            timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
        }
    }
    if (TakeDueTimer(kIdleSuspendTimer)) RefreshState();
    if (TakeDueTimerOnClockBeat(kSettingsTimer)) SaveSettings(false);
    if (clockFired) OnSecondTick();

    if (!uiSuspended) {
        // A listener may remove itself (or another) while it is called.
        for (size_t i = 0; i < frameListeners.size();) {
            IUpdateTarget* listener = frameListeners[i];
            if (listener != nullptr) listener->Update(frameDelta);
            if (i < frameListeners.size() && frameListeners[i] == listener) ++i;
        }
    }
    if (TakeDueTimer(kFrameRateTimer)) ChooseFrameInterval(0);
    // What began to move during the pause without a task (an animation a
    // listener started, a finger that stays down, a picture still loading)
    // is drawn from this frame on.
    if (IsDrawingPaused() && guiRoot != nullptr && Self().ScreenKeepsDrawing()) RearmFrameTimer();
}

void CPlayerCore::RefreshState() {
    timers[kIdleSuspendTimer] = {0, 0};
    if (suspended) {
        if (!resting) {
            resting = true;
            timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
        }
        return;
    }
    if (PollPlaybackState() == 0) return;

    suspended = true;
    suspendedSound = currentSound;
    suspendedAt = lastFrameTime;
    StopOutput(false);
    // The file is complete from here: what waits for it (a script) can.
    if (outputKind == kOutputFile && stoppedAtListEnd) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "the file output stops at the list's end");
    }
    // Replaced sounds waiting for their release go now.
    RunQueuedTasksNow(kTaskSoundRelease);
    Self().ResetAnalysis(false);

    if (!closing) {
        // A stop with fade-out puts the output level back itself when its
        // fade ends, so none is left lowered here.
        idlePollResult = kIdlePollUnknown;
        if (!resting) {
            resting = true;
            timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
        }
        ScheduleNetOutputCheck(true, 0);
        if ((engine.USBReleaseIdle || uiVisibility != kUiVisible) && !services.restoringState)
            CloseUsbDevice();
        EnterBackgroundKeepAlive();
        // Network use is given up at rest only in the background, where a
        // resume gives it back (and the run-state change gives it up the
        // same way); in the foreground nothing would give it back, and the
        // FTP share and the network features would stay off after the
        // first rest.
        if (services.networkAvailable && services.appRunState == 1) SetNetworkAvailable(false);
        if (services.playLock) PostWakeLockUpdate();
    }
    platform::CheckAudioRoute(suspended);
}

void CPlayerCore::PollAndRefresh() {
    const auto result = static_cast<uint8_t>(PollPlaybackState());
    if (result != idlePollResult) {
        idlePollResult = result;
        timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
    }
    RefreshState();
}

void CPlayerCore::PollOutputDevice() {
    if (!OutputAsksForRefresh(Self()) || (suspended && !playing)) return;
    PollAndRefresh();
    // The open device's record: nothing more while none is open.
    if (openDeviceName.empty() && openDeviceDriver == 0) return;
    if (openDeviceDriver == kDirectUsbDeviceKind) {
        Self().ReopenOutputDevice(true);
        return;
    }
    if (playing) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "the output failed: the playback stops");
    }
    Self().StopSoundState(true);
    playing = false;
}

void CPlayerCore::OnSecondTick() {
    Self().CheckWakeTimer();

    if (!uiSuspended) {
        SFrameStats& s = frameStats;
        const int32_t window = frameTimeWindowSec;
        if (window == 0) {
            frameCount = 0;
            s.averageFrameMs = 0;
        } else {
            const int32_t n = frameCount;
            if (s.windowSeconds < window) {
                ++s.windowSeconds;
                s.windowFrames += n;
            } else {
                s.previousAverage = s.previousAverage != 0
                                        ? (s.windowFrames + s.previousAverage) / 2
                                        : s.windowFrames;
                s.windowSeconds = 1;
                s.windowFrames = n;
            }
            s.totalFrames += n;
            ++s.totalSeconds;
            s.highestFps = std::max(s.highestFps, n);
            frameCount = 0;
            const int32_t perSecond = s.windowFrames / s.windowSeconds;
            const int32_t m =
                s.previousAverage == 0 ? perSecond : (perSecond + s.previousAverage / window) / 2;
            s.averageFrameMs = m != 0 ? 1000 / m : 0;
        }
    }

    Self().CheckPreopenNext();
    UpdateScanIndicator(-1);
    Self().UpdateLongOpIndicator(-1);
    Self().UpdateBusyIndicator(-1);
    Self().UpdateMeterWidgets();
    Self().IdleStep();
    if (playing) ReportNowPlayingPosition(Self());
    PollOutputDevice();
    if (CRecorder* recorder = CRecorder::Instance()) recorder->CheckCapture();
    if (!suspended || playing) FollowHardwareVolume();
    for (const SSecondTickEntry& entry : secondTickObjects) {
        if (entry.object != nullptr) entry.object->OnSecondTick();
    }
}

int32_t CPlayerCore::ChooseFrameInterval(int32_t requestedMs) {
    const int32_t base = settings.ActiveFPSSleepTime;
    int32_t d;
    if (resting || idlePollResult == kPollIdle) {
        d = kRestIntervalMs;
    } else {
        d = (uiSuspended || MainScreenRestsOnPage(Self(), 1)) ? base : kRestIntervalMs;
    }
    if (WidgetIntensity(Self()) >= 2 && d == kRestIntervalMs) {
        d = 2 * base;
    } else if (playing && VisualPulseActive(Self()) && !uiSuspended &&
               MainScreenRestsOnPage(Self(), 0)) {
        d = 2 * base;
    }
    if (d > base && !uiSuspended && VisualWidgetExists() && MainScreenRestsOnPage(Self(), 0) &&
        Self().IsAudioActive()) {
        d = base;
    }
    if (uiVisibility != kUiVisible || uiLockCount != 0) d = kRestIntervalMs;
    if (inBackground) {
        d = kRestIntervalMs;
    } else if (!uiSuspended && ActiveWindowAnimating()) {
        d = base;
    }
    if (playing) {
        if (d >= kRestIntervalMs) d = kPlayingIntervalMs;
        const double fraction = PlaybackFraction(Self());
        if (d < base && !(fraction > kInnerFractionLow && fraction < kInnerFractionHigh)) d = base;
    }
    if (!frameIntervalRequests.empty()) d = std::min(d, frameIntervalRequests.front().second);
    const int32_t e = (requestedMs != 0 && requestedMs < d) ? requestedMs : d;
    if (e == GetAppliedFrameInterval()) return e;
    SetAppliedFrameInterval(e);
    timers[kFrameRateTimer] = {0, 0};
    UpdateDrawingPause();
    return e;
}

void CPlayerCore::UpdateDrawingPause() {
    if (GetAppliedFrameInterval() != kRestIntervalMs || guiRoot == nullptr) {
        SetDrawingPaused(false);
        return;
    }
    // Said once per run: a watcher of the log waits on it for a quiet screen.
    static std::atomic<bool> restLogged{false};
    if (!restLogged.exchange(true)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "the frames came to rest");
    }
    bool candidate = Self().ScreenLetsDrawingPause();
    if (!candidate && uiLockCount == 0) {
        candidate = !playing && !(Self().IsTopControlsOpen() && timers[kSleepTimer].period > 0);
    }
    SetDrawingPaused(candidate && !Self().ScreenKeepsDrawing() && !Self().IsLongOperationRunning());
}

void CPlayerCore::RequestFrameInterval(uint64_t& handle, int32_t ms) {
    if (handle != 0) CancelFrameInterval(handle);
    // Before the interface is built nothing moves on screen to ask for it.
    if (guiRoot == nullptr) return;
    const uint32_t id = frameRequestCounter++;
    if (frameIntervalRequests.size() < kFrameRequestLimit) {
        frameIntervalRequests.emplace_back(id, ms);
        std::stable_sort(frameIntervalRequests.begin(), frameIntervalRequests.end(),
                         [](const auto& a, const auto& b) {
                             return static_cast<uint32_t>(a.second) <
                                    static_cast<uint32_t>(b.second);
                         });
    }
    ChooseFrameInterval(ms);
    handle = (static_cast<uint64_t>(static_cast<uint32_t>(ms)) << 32) | id;
}

void CPlayerCore::MarkRampStart(uint64_t& startedAt) {
    startedAt = ServicesNow();
    WakeBackgroundFrames();
}

void CPlayerCore::CancelFrameInterval(uint64_t& handle) {
    if (handle == 0) return;
    const auto id = static_cast<uint32_t>(handle);
    auto found = std::find_if(frameIntervalRequests.begin(), frameIntervalRequests.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (found != frameIntervalRequests.end()) {
        // Erasing keeps the rest in order; the longer interval takes effect
        // when the frame-rate timer fires.
        frameIntervalRequests.erase(found);
        timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
    }
    handle = 0;
}

void CPlayerCore::RearmFrameTimer() {
    if (!IsDrawingPaused()) return;
    SetDrawingPaused(false);
    // A different remembered interval makes the next choice apply again.
    SetAppliedFrameInterval(GetAppliedFrameInterval() + 1);
    timers[kFrameRateTimer] = {kRechooseDelayMs, 0};
}

void CPlayerCore::SetActiveFrameInterval(int32_t ms) {
    settings.ActiveFPSSleepTime = ms;
    baseFrameInterval = ms;
    ChooseFrameInterval(0);
}

void CPlayerCore::AddUpdateTarget(IUpdateTarget* target) {
    if (target == nullptr || target->registered) return;
    target->registered = true;
    frameListeners.push_back(target);
}

void CPlayerCore::RemoveUpdateTarget(IUpdateTarget* target) {
    if (target == nullptr || !target->registered) return;
    target->registered = false;
    frameListeners.erase(std::remove(frameListeners.begin(), frameListeners.end(), target),
                         frameListeners.end());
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
