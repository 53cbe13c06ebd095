// The background updater "mp:main_bg": while the rendering surface is gone the
// platform stops calling for frames, yet playback, timers and queued tasks must
// go on, so this thread runs the player's frames in their place at a slow pace.
//
// Threads: the player creates, starts, stops and deletes the updater on its
// main thread; RunOnce, OnStart and OnStop run on the updater thread. Between
// frames the updater waits without the global player lock, so that entry points
// get it.
#pragma once

#include <cstdint>
#include <functional>

#include "services/worker_thread.h"

namespace ovix::mp {

// Frame intervals of the background updater.
inline constexpr uint32_t kBackgroundFrameMs = 20;
// While the player rests (idle-suspended, paused with nothing playing).
inline constexpr uint32_t kBackgroundRestFrameMs = 1000;

// The interval the background frames keep: the rest interval only while the
// player is idle-suspended and nothing plays.
constexpr uint32_t BackgroundFrameInterval(bool idle_suspended, bool playing) {
    return idle_suspended && !playing ? kBackgroundRestFrameMs : kBackgroundFrameMs;
}

// What a playing player's background frames wait for. Nobody sees these
// frames, so while nothing moves in small steps the next frame comes when
// the next piece of work falls due rather than 50 times a second; the
// engine's reports and work posted from other threads wake the frames
// sooner (WakeBackgroundFrames).
struct SBackgroundPlayFacts {
    // A level ramp or fade, a seek, skip or open waiting, or ready work:
    // the frames keep their short interval.
    bool stepping = false;
    // Milliseconds until the next timer or delayed task falls due.
    uint32_t nextDueMs = kBackgroundRestFrameMs;
};
constexpr uint32_t BackgroundPlayingInterval(const SBackgroundPlayFacts& facts) {
    if (facts.stepping || facts.nextDueMs <= kBackgroundFrameMs) return kBackgroundFrameMs;
    return facts.nextDueMs < kBackgroundRestFrameMs ? facts.nextDueMs : kBackgroundRestFrameMs;
}

// What the updater runs: the player's frame and its background interval.
// Both are called on the updater thread under the global player lock.
class IBackgroundFrameHost {
public:
    virtual ~IBackgroundFrameHost() = default;
    virtual void RunFrame() = 0;
    // The wait before the next frame in ms (the player's GetFrameIntervalBackground).
    virtual uint32_t GetFrameIntervalBackground() = 0;
    // The queued work a caller on another thread blocks on (an own device's
    // request waiting for its answer), run between frames.
    virtual void RunAwaitedTasks() {}
};

// Ends the background updater's wait, so that work posted from another
// thread (an own device's request waiting for its answer, an engine's
// report) runs at the next frame instead of after the rest interval. The
// frame still comes no sooner than the short interval after the last one,
// so work that posts more work every frame cannot make the frames spin.
// Any thread; a wake while no updater waits ends its next wait early once.
void WakeBackgroundFrames();

// Work was queued that a caller on another thread blocks on: the updater
// runs the host's awaited tasks at once, between two frames and without a
// frame of their own, so that the caller waits for the work alone and not
// for the next frame (up to the short interval for each request); the
// frames keep their pace. Any thread; a call while no updater waits is
// served at its next wait.
void WakeForAwaitedTasks();

class CPlayerPassiveUpdater final : public util::thread::CThread {
public:
    // Waits up to ms for a stop request; true when one came. Tests substitute
    // their own; the default waits on the worker's stop event.
    using Waiter = std::function<bool(uint32_t ms)>;

    // The host must outlive the updater.
    explicit CPlayerPassiveUpdater(IBackgroundFrameHost& host, Waiter waiter = {});
    ~CPlayerPassiveUpdater() override;

    // One frame under the global player lock, then the wait without it. Always
    // true: only a stop ends the thread.
    bool RunOnce() override;
    // Lowers the thread's priority and marks it as the player's main thread.
    void OnStart() override;
    // Ends the wait, then stops and joins the thread.
    void Stop();
    // Clears the main-thread mark and runs the per-thread engine clean-up.
    void OnStop() override;

private:
    IBackgroundFrameHost& host_;
    Waiter waiter_;
};

}  // namespace ovix::mp
