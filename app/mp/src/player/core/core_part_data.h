// The core part's own data: the frame clock and the wall clock (each a test may drive), the run
// time and the readings other threads take of them, the frame-time statistic of the one-second
// tick, the drawing pause, the interval timers, the idle poll's answer with the suspension and the
// rest, the settings areas waiting for their save, the audio session, the application's run state
// with its keep-alive output and whether the player closes, the FTP server's place and whether its
// last share job might share with the source it serves, whether the network is available and a
// USB open or close runs, the news items waiting, the store page, the frame-interval requests, the
// objects the frame and the second tick call, the table of settings the platform shell reads by
// name; the suspension's marks (suspension_marks.h), the USB device's descriptor
// (device_descriptor.h), an output refresh asked without an engine, and the task machinery (the
// task queue, the event bus, the background updater and what it runs, the player's context:
// task_machinery.h), which goes first at the part's end. Only the core's operations and the
// player's construction include this header; the other parts read it through the core's calls in
// core/core_part.h. What the part asks of the rest of the player goes through its port
// (ports/core_ports.h), and nothing else.
//
// Threads: the main thread, under the global player lock, except the
// readings marked for any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/core/core_values.h"
#include "player/core/device_descriptor.h"
#include "player/core/suspension_marks.h"
#include "player/core/task_machinery.h"

namespace ovix {
class IDestroyable;
}
namespace oxautil {
class EventObject;
}
namespace ovix::mp {
class CPlayerCore;
class ISecondTickObject;
class IUpdateTarget;
}  // namespace ovix::mp

namespace ovix::mp::core {

class ICorePorts;

// The frame-time statistic the one-second tick keeps: the frames of the
// current window and of the window before, the totals, the most frames one
// second counted and the average frame time it works out (ms, 0 without a
// window).
struct SFrameStats {
    int32_t windowSeconds = 0;
    int32_t windowFrames = 0;
    int32_t previousAverage = 0;
    int64_t totalFrames = 0;
    int64_t totalSeconds = 0;
    int32_t highestFps = 0;
    int32_t averageFrameMs = 0;
};

class CCorePart {
public:
    explicit CCorePart(ICorePorts& ports);
    ~CCorePart();
    CCorePart(const CCorePart&) = delete;
    CCorePart& operator=(const CCorePart&) = delete;

    ICorePorts& Ports() const { return ports_; }

    // ---- the clocks ----
    // The monotonic clock the frame reads (ms) and the wall clock (Unix
    // seconds) the one-second tick and the wake alarm read; null: the
    // system's. Tests drive their own.
    using FrameClock = uint64_t (*)();
    using WallClock = int64_t (*)();
    void SetFrameClock(FrameClock clock) { frameClock_ = clock; }
    void SetWallClock(WallClock clock) { wallClock_ = clock; }
    uint64_t ReadFrameClock() const;
    int64_t WallClockNow() const;
    // A frame begins at `now` (the frame clock): the time since the frame
    // before is its delta, the run time counts it, and the other threads'
    // reading moves to `now`. A frame of a shown interface (`counted`) counts
    // towards the second's frames. Answers the delta.
    uint32_t BeginFrame(uint64_t now, bool counted);
    // The clock goes on from `now` without a delta: the frame after it counts
    // from there (the construction, a start after a long pause).
    void RestartFrameClock(uint64_t now);
    uint64_t LastFrameTime() const { return lastFrameTime_; }
    uint32_t FrameDelta() const { return frameDelta_; }
    // Milliseconds of frames since the construction.
    int64_t RunTime() const { return runTime_; }
    // The frame clock's reading at the last frame; any thread. Tests that
    // drive the device's clock without frames move it themselves.
    int64_t SharedNow() const { return sharedNow_.load(std::memory_order_acquire); }
    void SetSharedNow(int64_t ms) { sharedNow_.store(ms, std::memory_order_release); }
    // The wall clock's reading at the last clock tick (Unix seconds); any
    // thread.
    void StampWallClock() { timestamp_.store(WallClockNow(), std::memory_order_release); }
    int64_t Timestamp() const { return timestamp_.load(std::memory_order_acquire); }

    // ---- the frame interval's base and the frame-time statistic ----
    int32_t BaseFrameInterval() const { return baseFrameInterval_; }
    void SetBaseFrameInterval(int32_t ms) { baseFrameInterval_ = ms; }
    // The statistic's window (seconds; 0: nothing averaged).
    int32_t FrameTimeWindow() const { return frameTimeWindowSec_; }
    void SetFrameTimeWindow(int32_t seconds) { frameTimeWindowSec_ = seconds; }
    // One second has passed: its counted frames go into the statistic and
    // the count starts again.
    void CountSecond();
    const SFrameStats& FrameStats() const { return frameStats_; }
    // The frames counted since the last second.
    int32_t FrameCount() const { return frameCount_; }

    // ---- the drawing pause ----
    // Whether drawing pauses; any thread (the frame-interval query reports
    // it to the platform).
    bool IsDrawingPaused() const { return pausedFrames_.load() != 0; }
    // Starts a pause (one running goes on with its count) or ends it.
    void SetDrawingPaused(bool paused);
    // The frame entry's step before the frame's update: whether this frame
    // draws. A pause draws its first two frames, so that what moved last
    // reaches the screen, and none after them.
    bool StepDrawingPause();

    // ---- the interval timers ----
    // The player's interval timers (frame::k...Timer, state/frame_timers.h,
    // names each by its use). An index past the table names none: it reads
    // as a disarmed timer, is never due, and changing it does nothing.
    const SIntervalTimer& Timer(int index) const;
    // The timer counts from 0 with `periodMs` (0 disarms it).
    void ArmTimer(int index, int32_t periodMs) { SetTimer(index, {periodMs, 0}); }
    void StopTimer(int index) { SetTimer(index, {}); }
    // The timer as given, with the time it has counted (tests start one part
    // way through).
    void SetTimer(int index, SIntervalTimer timer);
    // A new period; the time counted goes on.
    void SetTimerPeriod(int index, int32_t periodMs);
    // The timer counts from 0 again, its period kept.
    void RestartTimer(int index);
    // A frame's delta counted on every armed timer (a period of at least 1),
    // each held below the 32-bit limit.
    void AdvanceTimers(uint32_t deltaMs);
    // The timer rule: true when the timer's period is not 0 and its elapsed
    // time reached it with some time counted; a due timer starts counting
    // from 0 again.
    bool TakeDueTimer(int index);
    // TakeDueTimer for a timer whose period divides the clock timer's or is
    // a whole number of its periods: a due timer starts again from the
    // clock's place in its second (its half for a half-second period), so
    // its next time falls on a tick of the clock. Frames that rest until
    // their next work (the background updater's) then serve both at once,
    // not each a few milliseconds after the other. It is never later than a
    // start from 0.
    bool TakeDueTimerOnClockBeat(int index);
    // The frame interval is chosen again once the rechoice delay has passed
    // (the frame-rate timer armed anew).
    void RechooseFrameRateLater();

    // ---- the idle poll, the suspension and the rest ----
    // The playback-state poll's answer the player last acted on (kPollIdle:
    // nothing plays, 0: something does); kIdlePollUnknown until one is
    // taken, and again when the next one is to act whatever it says.
    uint8_t IdlePollResult() const { return idlePollResult_; }
    // A poll's answer that differs from the one kept is kept; answers
    // whether it differed (the caller then has what follows the play state,
    // the frame interval's rechoice last, done).
    bool TakePollResult(uint8_t result);
    // The answer kept as given (tests set the poll's answer so).
    void SetIdlePollResult(uint8_t result) { idlePollResult_ = result; }
    void ForgetPollResult() { idlePollResult_ = kIdlePollUnknown; }
    // Suspended: the idle delay passed with nothing to play and the output
    // stopped, until a resume.
    bool Suspended() const { return suspended_; }
    void SetSuspended(bool on) { suspended_ = on; }
    // At rest: the frames slow down once the player suspended. The rest
    // begins once, and then has the interval chosen again; user activity
    // ends it, and the poll reads as playing until the next one is taken, so
    // that the short interval comes back at once. EndRest answers whether
    // the player rested.
    bool Resting() const { return resting_; }
    void Rest();
    bool EndRest();
    // The frames go at the rest interval: at rest, or with nothing playing.
    bool FramesRest() const { return resting_ || idlePollResult_ == kPollIdle; }

    // ---- the settings areas waiting for their save ----
    // One bit an area (settings::kArea*); a bit past 31 marks nothing. A
    // save takes the marks, and one that fails puts them back.
    uint32_t DirtyAreas() const { return dirtyAreas_; }
    void MarkDirtyArea(uint32_t bit) {
        if (bit < 32) dirtyAreas_ |= 1u << bit;
    }
    void MarkDirtyAreas(uint32_t mask) { dirtyAreas_ |= mask; }
    uint32_t TakeDirtyAreas() { return std::exchange(dirtyAreas_, 0u); }

    // ---- the audio session ----
    const SAudioSession& AudioSession() const { return audioSession_; }
    // A new state at `now`: becoming active stamps the time and clears the
    // resume mark; a lost or lowered session resumes playback with it if it
    // was `playing`.
    void SetAudioSession(int32_t state, int64_t now, bool playing);
    // The record as given (tests start from one).
    void RestoreAudioSession(const SAudioSession& session) { audioSession_ = session; }

    // ---- the application's run state and its keep-alive output ----
    // The platform's run state as last noted (0 active, 1 inactive, 2 at
    // work in the background).
    int32_t AppRunState() const { return appRunState_; }
    void NoteAppRunState(int32_t state) { appRunState_ = state; }
    // The silent output that keeps the application working in the
    // background, owned: it is held once, and whoever takes it destroys it
    // (a second one offered while one is held is refused, and stays the
    // caller's). The part never destroys it itself.
    bool HoldsKeepAlive() const { return keepAlive_ != nullptr; }
    // A closing part holds none: the shut-down's release of it is the last,
    // so none is left behind that nobody destroys.
    bool HoldKeepAlive(ovix::IDestroyable* output);
    ovix::IDestroyable* TakeKeepAlive() { return std::exchange(keepAlive_, nullptr); }
    // Whether the player closes: its shut-down (its own, or the process's
    // mark) has begun and nothing new is to start; set once, never cleared in
    // its life (tests put it back). Atomic: the process's shut-down query
    // reads it from workers' threads while the main thread sets it.
    bool Closing() const { return closing_.load(std::memory_order_acquire); }
    void SetClosing(bool on) { closing_.store(on, std::memory_order_release); }

    // ---- the built-in FTP server ----
    // Where it serves: a report with an address keeps it and its port, one
    // without clears both.
    const SFtpServerPlace& FtpServerPlace() const { return ftpServerPlace_; }
    void NoteFtpServerPlace(const uint8_t* address, uint16_t port);
    // Whether the last share job posted might share (1 or 0; -1 while none
    // was posted).
    int8_t FtpShareAllowed() const { return ftpShareAllowed_; }
    void NoteFtpShareAllowed(bool allowed) { ftpShareAllowed_ = allowed ? 1 : 0; }
    // The source it serves ("FTPSrvSource"; 0 none). A note answers whether
    // it changed: only a change posts a share job.
    int32_t FtpServerSource() const { return ftpServerSource_; }
    bool NoteFtpServerSource(int32_t sourceId) {
        return std::exchange(ftpServerSource_, sourceId) != sourceId;
    }

    // ---- the network's availability, the USB device's open ----
    // Whether the player treats the network as available (the platform's
    // last reachability report is the host part's). A note answers whether
    // it changed: only a change has the outputs and services follow.
    bool NetworkAvailable() const { return networkAvailable_; }
    bool NoteNetworkAvailable(bool available) {
        return std::exchange(networkAvailable_, available) != available;
    }
    // A USB open or close runs (its scope raises the mark and drops it on
    // every way out).
    bool UsbBusy() const { return usbBusy_; }
    void SetUsbBusy(bool busy) { usbBusy_ = busy; }

    // ---- the news, the store page ----
    // The items the news store holds after the last feed, notice or
    // dismissal; a note answers whether any wait for their notice.
    int32_t NewsItems() const { return newsItems_; }
    bool NoteNewsItems(int32_t count) {
        newsItems_ = count;
        return count > 0;
    }
    // The product's store page the store link opens: a product setting, the
    // default (kDefaultStoreUrl) until one is set; empty: none opens.
    const std::string& StoreUrl() const { return storeUrl_; }
    void SetStoreUrl(std::string url) { storeUrl_ = std::move(url); }

    // ---- the frame-interval requests ----
    // At most this many requests are held; one past it is answered with a
    // handle but holds nothing.
    static constexpr size_t kFrameRequestLimit = 128;
    // Frames at least every `ms` while the request stands: the handle set
    // (the interval in its upper half, the request's id in its lower; a held
    // one is replaced) and the interval chosen again with `ms` as its cap.
    // Before the interface is built nothing is asked and the handle stays 0.
    void RequestFrameInterval(uint64_t& handle, int32_t ms);
    // The request withdrawn and its handle cleared; a held one has the
    // interval chosen again after the rechoice delay, so that it grows back.
    void CancelFrameInterval(uint64_t& handle);
    // `ms` shortened to the shortest interval a request holds.
    int32_t CapByRequests(int32_t ms) const;
    // The interface goes: its requests with it (their handles are its own).
    void DropFrameRequests() { frameRequests_.clear(); }
    // The held requests {id, interval ms}, shortest first.
    const std::vector<std::pair<uint32_t, int32_t>>& FrameRequests() const {
        return frameRequests_;
    }
    // A held skip (fast forward or back) keeps frames at `ms` while it runs
    // (one request, a new one replacing it); the skip's end, or a transport
    // step dropping the interface's hold, gives it back.
    void RequestSkipFrames(int32_t ms) { RequestFrameInterval(skipRequest_, ms); }
    void EndSkipFrames() { CancelFrameInterval(skipRequest_); }
    bool SkipFramesHeld() const { return skipRequest_ != 0; }

    // ---- what the frame and the second tick call ----
    // A target gets every frame's delta while it is on the list (once, until
    // it is removed; its `registered` mark says so).
    void AddUpdateTarget(IUpdateTarget* target);
    void RemoveUpdateTarget(IUpdateTarget* target);
    // Hands the delta to each target on the list; one may remove itself or
    // another while it is called.
    void UpdateTargets(uint32_t deltaMs);
    size_t UpdateTargetCount() const { return updateTargets_.size(); }
    // An engine device object ticked once a second, with the output kind that
    // registered it, until the shut-down releases it.
    void AddSecondTickObject(int32_t outputKind, ISecondTickObject* object);
    void TickSecondObjects();
    void ReleaseSecondTickObjects();
    size_t SecondTickObjectCount() const { return secondTickObjects_.size(); }

    // ---- the suspension, the USB device, the output's refresh ----
    CSuspensionMarks& Suspension() { return suspension_; }
    const CSuspensionMarks& Suspension() const { return suspension_; }
    CDeviceDescriptor& DeviceDescriptor() { return deviceDescriptor_; }
    const CDeviceDescriptor& DeviceDescriptor() const { return deviceDescriptor_; }
    // A failed output's refresh raised without an engine (the engine's own
    // comes through the output's status word); the one-second output check
    // takes it once.
    void AskOutputRefresh() { outputRefreshAsked_ = true; }
    bool TakeOutputRefresh() { return std::exchange(outputRefreshAsked_, false); }

    // ---- the settings the platform shell reads by name ----
    using NamedSettingReader = void (*)(const CPlayerCore&, std::string&);
    // The reader of a name the player announces (a later one for the same
    // name is ignored); the one of `name`, or null.
    void AddNamedSetting(const char* name, NamedSettingReader reader);
    NamedSettingReader FindNamedSetting(const char* name) const;

    // ---- the task machinery ----
    CTaskMachinery& Tasks() { return tasks_; }
    const CTaskMachinery& Tasks() const { return tasks_; }
    // A task's body run now through the port; an exception it throws is
    // logged, not passed on to the caller. A task without a payload runs
    // nothing. The caller still owns the task.
    void RunTask(oxautil::EventObject* task);
    // Every queued task of the type taken out and run now, each released
    // after its run.
    void RunQueuedNow(uint32_t type);

private:
    struct SSecondTickEntry {
        int32_t outputKind = 0;
        ISecondTickObject* object = nullptr;
    };

    ICorePorts& ports_;
    FrameClock frameClock_ = nullptr;
    WallClock wallClock_ = nullptr;
    uint64_t lastFrameTime_ = 0;
    uint32_t frameDelta_ = 0;
    int64_t runTime_ = 0;
    std::atomic<int64_t> sharedNow_{0};
    std::atomic<int64_t> timestamp_{0};
    int32_t baseFrameInterval_ = 16;
    int32_t frameTimeWindowSec_ = 2;
    int32_t frameCount_ = 0;
    // 0 while drawing is wanted; a pause starts the count at 1, and frames
    // draw while it counts up to kPausedFramesDrawn + 1.
    static constexpr int32_t kPausedFramesDrawn = 2;
    std::atomic<int32_t> pausedFrames_{0};
    SFrameStats frameStats_;
    std::array<SIntervalTimer, kTimerCount> timers_{};
    uint8_t idlePollResult_ = kIdlePollUnknown;
    bool suspended_ = false;
    bool resting_ = false;
    uint32_t dirtyAreas_ = 0;
    SAudioSession audioSession_;
    int32_t appRunState_ = 0;
    ovix::IDestroyable* keepAlive_ = nullptr;
    std::atomic<bool> closing_{false};
    SFtpServerPlace ftpServerPlace_;
    int8_t ftpShareAllowed_ = -1;
    int32_t ftpServerSource_ = 0;
    bool networkAvailable_ = false;
    bool usbBusy_ = false;
    int32_t newsItems_ = 0;
    std::string storeUrl_ = kDefaultStoreUrl;
    uint32_t frameRequestCounter_ = 1;
    std::vector<std::pair<uint32_t, int32_t>> frameRequests_;
    uint64_t skipRequest_ = 0;
    std::vector<IUpdateTarget*> updateTargets_;
    std::vector<SSecondTickEntry> secondTickObjects_;
    CSuspensionMarks suspension_;
    CDeviceDescriptor deviceDescriptor_;
    bool outputRefreshAsked_ = false;
    // By the name's hash; filled once, at construction.
    std::unordered_map<uint32_t, NamedSettingReader> namedSettings_;
    // Last, so that it goes first: the tasks it still holds are released
    // while the rest of the part is whole.
    CTaskMachinery tasks_;
};

}  // namespace ovix::mp::core
