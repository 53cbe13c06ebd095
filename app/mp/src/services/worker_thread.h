// The base of the player's long-running workers (background updater, analysis,
// file-system watch, remote console, background tasks, SMB context, Chromecast
// clients): a named thread that waits a fixed interval, runs one pass of work
// and repeats while the pass asks for more.
//
// Threads: Start, RequestStop and Stop come from the main thread (or the
// player's start and stop path) while the worker runs; Stop joins and must not
// be called from the worker itself. RunOnce, OnStart and OnStop run on the
// worker thread.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"

namespace ovix::mp::util::thread {

class CThread : public oxa::noncopyable {
public:
    class thread_worker;

    // A null name gives "mp:wrk[%p]" with this object's address. The name is
    // kept to 31 characters.
    explicit CThread(int32_t interval_ms, const char* name = nullptr);
    // Subclasses stop the thread in their own destructors (RunOnce is theirs).
    virtual ~CThread();

    // One pass of work; true to go on, false to end the thread.
    virtual bool RunOnce() = 0;
    // Called first on the new thread, and after the loop ended.
    virtual void OnStart() {}
    virtual void OnStop() {}
    // Called on the thread after each pass, outside it (a pause or a stop
    // asked meanwhile is seen next): a worker that is told when it has work
    // waits for it here instead of at every interval. The base returns at once.
    virtual void WaitForWork() {}
    // Any thread: ends a WaitForWork early; the stop calls it.
    virtual void WakeForWork() {}

    // Starts the thread; a second Start while one exists does nothing. True.
    bool Start();
    // Asks the thread to stop (wakes every wait); does not wait.
    void RequestStop();
    // Asks the thread to stop, joins it and frees it; nothing when stopped.
    void Stop();

    const char* GetName() const { return name_; }
    int32_t GetInterval() const { return interval_; }
    thread_worker* GetWorker() const { return worker_; }
    bool IsStarted() const { return thread_ != nullptr; }

protected:
    // From WaitForWork: its wait already took the interval (it waited for a
    // time the interval after its work came), so the next pass follows at
    // once. Applies to the next pass only.
    void SkipNextInterval() { skipInterval_ = true; }

    // Free for the subclass's own state; the base never reads it.
    uint8_t flags_ = 0;

private:
    thread_worker* worker_ = nullptr;
    oxa::threads::thread* thread_ = nullptr;
    char name_[32] = {};
    int32_t interval_ = 0;
    bool skipInterval_ = false;  // the worker thread's own
};

// What a worker that is told when it has work waits on between passes: a
// count of posts. Post neither waits nor locks, so a render callback may
// post; the wait takes every post made meanwhile in one go.
class CWorkSignal : public oxa::noncopyable {
public:
    CWorkSignal() { ::sem_init(&posts_, 0, 0); }
    ~CWorkSignal() { ::sem_destroy(&posts_); }

    void Post() { ::sem_post(&posts_); }
    // Until a post or `ms` ms have passed; then takes every post left.
    void Wait(uint64_t ms);
    // Takes the posts left from before without waiting.
    void Drain();

private:
    sem_t posts_;
};

// The thread body that runs a CThread's loop.
class CThread::thread_worker final : public oxa::threads::thread_func {
public:
    explicit thread_worker(CThread* owner) : owner_(owner) {}

    void on_start() override { owner_->OnStart(); }
    void on_stop() override { owner_->OnStop(); }
    std::uint32_t run() override;

    // Pauses the worker. With `wait`, then polls until no pass is in progress,
    // sleeping 1 and 0 ms alternately, at most 5001 sleeps (about 2.5 s);
    // returns then even when the pass still runs. resume() lets it go on.
    void StopAndWait(bool wait);
    bool IsBusy() const { return busy_.load(std::memory_order_acquire) == 1; }

private:
    CThread* owner_;
    std::atomic<uint32_t> busy_{0};  // 1 while a pass is in progress
};

}  // namespace ovix::mp::util::thread

namespace ovix::mp::util {

// The per-thread clean-up every player thread runs when it ends: the engine's
// thread clean-up (when an engine is bound), the foundation's per-thread state,
// the hooks registered below (the SFTP source's connections), OpenSSL's thread
// state. Signature of a thread-exit callback.
void EngineThreadCleanup(void* thread, void* argument);

// Hooks of higher layers that hold per-thread state (the SFTP source); run by
// EngineThreadCleanup in the order added. Main thread, at start-up.
using ThreadCleanupHook = void (*)();
void AddThreadCleanupHook(ThreadCleanupHook hook);
void RemoveThreadCleanupHook(ThreadCleanupHook hook);

}  // namespace ovix::mp::util
