// The host's UI event queue: work the core asks for from any thread (the
// now-playing hand-over, the screen saver) that must run on the main thread.
// A post replaces a queued event of its kind and arms a drain 50 ms later;
// each drain counts the delayed events down by the time since the previous
// drain and runs what is ready, and re-arms while events remain. The clock is
// the caller's: every call takes "now" in monotonic milliseconds, so tests
// drive the queue with their own.
//
// Threads: Post* from any thread (they take the queue's mutex and the armed
// drains' mutex only); NextDrainMs, RunDue and Clear on the main thread, and
// handlers run there one at a time, outside both mutexes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "oxautil/eventobject.h"

namespace ovix::mp::host {

class CUiEventQueue {
public:
    // The handler an event carries, run by the drain.
    using Handler = void (*)(CUiEventQueue& queue, const oxautil::EventObject& event);

    // Publishes the now-playing information; 100 ms after the last request.
    struct SNowPlayingEvent {
        static constexpr uint32_t ID = 1;
        Handler handler;
        uint8_t unused[16];
    };
    // Keeps the screen awake (1) or lets it sleep again (0).
    struct SWakeLockEvent {
        static constexpr uint32_t ID = 2;
        Handler handler;
        uint8_t keep_awake;
        uint8_t unused[15];
    };
    static constexpr uint32_t kNowPlayingDelayMs = 100;
    static constexpr int64_t kDrainStepMs = 50;

    // What the handlers do on this machine; set before the first post.
    std::function<void()> on_now_playing;
    std::function<void(bool keep_awake)> on_wake_lock;
    // Called after every post, from the posting thread: wakes the main loop.
    std::function<void()> on_posted;

    CUiEventQueue() = default;
    // Drops what is still queued without running it.
    ~CUiEventQueue() { Clear(); }
    CUiEventQueue(const CUiEventQueue&) = delete;
    CUiEventQueue& operator=(const CUiEventQueue&) = delete;

    void PostNowPlaying(int64_t now_ms);
    void PostWakeLock(bool keep_awake, int64_t now_ms);

    // The earliest armed drain, -1 when none is armed.
    int64_t NextDrainMs() const;
    // Runs every armed drain whose time has come, in time order.
    void RunDue(int64_t now_ms);
    // Empties the queue and the armed drains without running anything.
    void Clear();

    // Events queued now, ready and delayed.
    size_t Queued();
    size_t ArmedDrains() const;

private:
    void Post(oxautil::EventObject* event, uint32_t delay_ms, int64_t now_ms);
    void Drain(int64_t now_ms);
    void Arm(int64_t at_ms);

    oxautil::EventQueue events_;
    mutable std::mutex armed_mutex_;  // guards armed_
    std::multiset<int64_t> armed_;    // times of the armed drains
    int64_t drained_at_ = 0;          // the previous drain, main thread only
};

// The files a share names (platform callback 17): after the prefix
// "multiple_uri://", the "|"-separated items, each percent-decoded (items
// that are empty or do not decode are skipped); otherwise the whole text as
// one path, as it stands.
std::vector<std::string> SharedFiles(const char* text);

// Monotonic milliseconds, the host's one clock for its loop and queue.
int64_t MonotonicMs();

}  // namespace ovix::mp::host
