#include "player/tasks/background_updater.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/tasks/player_lock.h"
#include "services/app_log.h"

namespace ovix::mp {

namespace {

constexpr const char* kThreadName = "mp:main_bg";
// The frames run below the normal priority: level 6 of 0..12, the default policy.
constexpr int kThreadPriority = 6;
constexpr int kKeepPolicy = 0;
// The base class's flag byte for this worker.
constexpr uint8_t kUpdaterFlags = 1;

// What ends the updater's wait besides its interval: a wake or the stop;
// and what interrupts it without ending it: awaited tasks. It lives as long
// as the process, as a wake may come from a thread that outlives the
// updater.
struct SFrameWake {
    std::mutex mutex;
    std::condition_variable signal;
    bool woken = false;
    bool awaited = false;
    bool stopping = false;
};
SFrameWake& FrameWake() {
    static SFrameWake* const wake = new SFrameWake;
    return *wake;
}

// Waits up to `interval_ms` for a wake or the stop; a wake is used up. A
// wake ends the wait only after the short interval: within it only the
// stop does. Awaited tasks are run as they come (`run_awaited`, without the
// wake's lock), and the wait goes on to the same end. A wait that no wake
// comes into sleeps once, to its end: the short interval's end is waited
// for only by a wake that came within it, so a resting frame costs the
// thread one wake-up, not two.
void WaitForWake(uint32_t interval_ms, const std::function<void()>& run_awaited) {
    using Clock = std::chrono::steady_clock;
    SFrameWake& wake = FrameWake();
    const Clock::time_point start = Clock::now();
    const Clock::time_point least =
        start + std::chrono::milliseconds(std::min(interval_ms, kBackgroundFrameMs));
    const Clock::time_point end = start + std::chrono::milliseconds(interval_ms);
    std::unique_lock<std::mutex> lock(wake.mutex);
    for (;;) {
        // Within the short interval a wake only moves the wait's end there.
        const bool held = wake.woken && Clock::now() < least;
        const bool signalled = wake.signal.wait_until(lock, held ? least : end, [&wake, held] {
            return wake.stopping || wake.awaited || (!held && wake.woken);
        });
        if (wake.stopping) break;
        if (wake.awaited) {
            wake.awaited = false;
            lock.unlock();
            run_awaited();
            lock.lock();
            continue;
        }
        if (held) break;
        if (!signalled) break;
        // Woken: at once when the short interval is over, else at its end.
        if (Clock::now() >= least) break;
    }
    wake.woken = false;
}

}  // namespace

void WakeBackgroundFrames() {
    SFrameWake& wake = FrameWake();
    {
        std::lock_guard<std::mutex> lock(wake.mutex);
        wake.woken = true;
    }
    wake.signal.notify_all();
}

void WakeForAwaitedTasks() {
    SFrameWake& wake = FrameWake();
    {
        std::lock_guard<std::mutex> lock(wake.mutex);
        wake.awaited = true;
    }
    wake.signal.notify_all();
}

CPlayerPassiveUpdater::CPlayerPassiveUpdater(IBackgroundFrameHost& host, Waiter waiter)
    : util::thread::CThread(0, kThreadName), host_(host), waiter_(std::move(waiter)) {
    flags_ = kUpdaterFlags;
}

CPlayerPassiveUpdater::~CPlayerPassiveUpdater() { Stop(); }

bool CPlayerPassiveUpdater::RunOnce() {
    uint32_t interval = kBackgroundFrameMs;
    try {
        PlayerLockScope lock;
        host_.RunFrame();
        interval = host_.GetFrameIntervalBackground();
    } catch (const std::exception& e) {
        // A frame that throws must not end the thread: the next one may succeed.
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "background frame failed: %s", e.what());
    }
    if (waiter_) {
        waiter_(interval);
    } else {
        WaitForWake(interval, [this] {
            try {
                PlayerLockScope lock;
                host_.RunAwaitedTasks();
            } catch (const std::exception& e) {
                if (oxalcp::CLog* log = util::GetLogger())
                    log->error("MP", "background awaited tasks failed: %s", e.what());
            }
        });
    }
    return true;
}

void CPlayerPassiveUpdater::Stop() {
    SFrameWake& wake = FrameWake();
    {
        std::lock_guard<std::mutex> lock(wake.mutex);
        wake.stopping = true;
    }
    wake.signal.notify_all();
    util::thread::CThread::Stop();
    std::lock_guard<std::mutex> lock(wake.mutex);
    wake.stopping = false;
}

void CPlayerPassiveUpdater::OnStart() {
    if (oxa::threads::thread* self = oxa::threads::current_thread())
        self->set_priority(kThreadPriority, kKeepPolicy);
    MarkMainThread();
}

void CPlayerPassiveUpdater::OnStop() { SetMainThread(false); }

}  // namespace ovix::mp
