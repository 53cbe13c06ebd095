// Worker threads: start, pause, stop and the per-thread clean-up; the driver
// session's path to the main thread.
#include "services/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "services/driver_session.h"

namespace ovix::mp::util {
namespace {

using thread::CThread;

class Counter : public CThread {
public:
    explicit Counter(int32_t interval, int passes_until_end = -1, const char* name = "mp:test")
        : CThread(interval, name), until_end_(passes_until_end) {}
    ~Counter() override { Stop(); }

    bool RunOnce() override {
        const int n = ++passes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            changed.notify_all();
        }
        if (hold_ms > 0) oxa::threads::sleep(hold_ms);
        return until_end_ < 0 || n < until_end_;
    }
    void OnStart() override { started = true; }
    void OnStop() override { stopped = true; }

    // Waits until at least n passes ran (bounded, so a fault fails instead of hanging).
    bool WaitPasses(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return passes >= n; });
    }

    std::atomic<int> passes{0};
    std::atomic<bool> started{false}, stopped{false};
    std::atomic<uint32_t> hold_ms{0};
    std::mutex mutex;  // guards nothing but the wake-up
    std::condition_variable changed;

private:
    int until_end_;
};

TEST(WorkerThread, StartTwiceMakesOneThread) {
    Counter t(0);
    EXPECT_TRUE(t.Start());
    auto* worker = t.GetWorker();
    EXPECT_TRUE(t.Start());
    EXPECT_EQ(t.GetWorker(), worker);
    ASSERT_TRUE(t.WaitPasses(3));
    t.Stop();
    EXPECT_TRUE(t.started);
    EXPECT_TRUE(t.stopped);
    EXPECT_FALSE(t.IsStarted());
    t.Stop();  // stopped: nothing
    // A fresh thread after Stop.
    const int before = t.passes;
    EXPECT_TRUE(t.Start());
    ASSERT_TRUE(t.WaitPasses(before + 1));
}

TEST(WorkerThread, PassReturningFalseEndsTheThread) {
    Counter t(0, 1);
    t.Start();
    ASSERT_TRUE(t.WaitPasses(1));
    t.Stop();  // joins a thread that already ended
    EXPECT_EQ(t.passes, 1);
    EXPECT_TRUE(t.stopped);
}

TEST(WorkerThread, PausedThreadRunsNoPassAndAStopWakesIt) {
    Counter t(100);
    t.Start();
    ASSERT_TRUE(t.WaitPasses(1));
    t.GetWorker()->StopAndWait(true);
    EXPECT_FALSE(t.GetWorker()->IsBusy());
    const int paused_at = t.passes;
    // Resuming lets it go on.
    t.GetWorker()->resume();
    ASSERT_TRUE(t.WaitPasses(paused_at + 1));
    t.GetWorker()->StopAndWait(true);
    const int before_stop = t.passes;
    t.RequestStop();
    t.Stop();
    EXPECT_EQ(t.passes, before_stop);  // woken by the stop, no further pass
}

// A worker told when it has work: waits after each pass until woken (the
// bound only keeps a fault from hanging the test).
class WorkWaiter : public CThread {
public:
    WorkWaiter() : CThread(0, "mp:test-wait") {}
    ~WorkWaiter() override { Stop(); }

    bool RunOnce() override {
        ++passes;
        return true;
    }
    void WaitForWork() override {
        std::unique_lock<std::mutex> lock(mutex);
        waiting = true;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(30), [this] { return woken; }))
            ran_out = true;
        woken = false;
        waiting = false;
        changed.notify_all();
    }
    void WakeForWork() override {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        changed.notify_all();
    }
    bool WaitUntilWaiting() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return waiting; });
    }
    bool WaitUntilLeft() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return !waiting; });
    }

    std::atomic<int> passes{0};
    std::mutex mutex;  // guards waiting, woken, ran_out
    std::condition_variable changed;
    bool waiting = false, woken = false, ran_out = false;
};

TEST(WorkerThread, AWaitForWorkEndsAtAWakeAPauseAndTheStop) {
    WorkWaiter t;
    t.Start();
    ASSERT_TRUE(t.WaitUntilWaiting());
    EXPECT_EQ(t.passes, 1);
    // A wake lets the next pass run.
    t.WakeForWork();
    for (int i = 0; i < 1000 && t.passes < 2; ++i) oxa::threads::sleep(1);
    EXPECT_EQ(t.passes, 2);
    ASSERT_TRUE(t.WaitUntilWaiting());
    // A pause ends the wait; the paused worker runs no pass.
    t.GetWorker()->StopAndWait(true);
    ASSERT_TRUE(t.WaitUntilLeft());
    const int paused_at = t.passes;
    EXPECT_EQ(paused_at, 2);
    t.GetWorker()->resume();
    for (int i = 0; i < 1000 && t.passes == paused_at; ++i) oxa::threads::sleep(1);
    ASSERT_TRUE(t.WaitUntilWaiting());
    EXPECT_EQ(t.passes, paused_at + 1);
    // The stop ends the wait at once.
    t.Stop();
    std::lock_guard<std::mutex> lock(t.mutex);
    EXPECT_FALSE(t.ran_out);
}

TEST(WorkerThread, DefaultNameCarriesTheAddress) {
    Counter t(0, -1, nullptr);
    char expected[32];
    std::snprintf(expected, sizeof expected, "mp:wrk[%p]", static_cast<void*>(&t));
    EXPECT_STREQ(t.GetName(), expected);
    Counter named(0, -1, "mp:a-name-longer-than-thirty-one-characters");
    EXPECT_EQ(std::string(named.GetName()).size(), 31u);
}

std::atomic<int> g_hook_runs{0};
void CountHook() { ++g_hook_runs; }

TEST(WorkerThread, CleanupRunsRegisteredHooks) {
    AddThreadCleanupHook(&CountHook);
    AddThreadCleanupHook(&CountHook);  // once only
    g_hook_runs = 0;
    EngineThreadCleanup(nullptr, nullptr);
    EXPECT_EQ(g_hook_runs, 1);
    RemoveThreadCleanupHook(&CountHook);
    EngineThreadCleanup(nullptr, nullptr);
    EXPECT_EQ(g_hook_runs, 1);
}

// The argument list of one posted record.
ovix::mp::UserDataList OneRecord(int32_t kind, intptr_t value) {
    ovix::mp::UserDataList args;
    args.emplace_back(new ovix::mp::UserData(kind, value));
    return args;
}

class FakePlayer : public IPlayerContext {
public:
    bool exists = true, closing = false, capture = false;
    uint32_t capture_state = 0;
    int posts = 0, usb_reopens = 0, failures = 0;
    bool failed_arg = false;
    ovix::mp::UserDataList last_args;
    MainCall last_fn = nullptr;

    bool HasPlayer() override { return exists; }
    bool IsClosing() override { return closing; }
    bool PostCall(MainCall fn, const void*, ovix::mp::UserDataList args, bool replace,
                  uint32_t delay) override {
        ++posts;
        last_fn = fn;
        last_args = std::move(args);
        EXPECT_TRUE(replace);
        EXPECT_EQ(delay, 0u);
        return true;
    }
    bool HasCapture() override { return capture; }
    uint32_t GetCaptureState() override { return capture_state; }
    void OnRecordFailed(bool failed) override {
        ++failures;
        failed_arg = failed;
    }
    void ReopenUsbDevice() override { ++usb_reopens; }
};

TEST(DriverSession, EventsReachTheMainThreadCall) {
    FakePlayer player;
    SetPlayerContext(&player);
    auto* session = new audio::CDriverSession;
    player.exists = false;
    session->OnDriverEvent(1, 5);
    EXPECT_EQ(player.posts, 0);
    player.exists = true;
    session->OnDriverEvent(9, 5);
    ASSERT_EQ(player.posts, 1);
    ASSERT_EQ(player.last_args.size(), 1u);
    EXPECT_EQ(player.last_args[0]->kind, 2);
    EXPECT_EQ(player.last_args[0]->value, 5);
    // No recording: a value re-opens the USB output, 0 changes nothing.
    player.last_fn(player.last_args);
    EXPECT_EQ(player.usb_reopens, 1);
    audio::OnDriverEventMain(OneRecord(2, 0));
    EXPECT_EQ(player.usb_reopens, 1);
    audio::OnDriverEventMain(OneRecord(1, 7));  // not a value record: 0
    EXPECT_EQ(player.usb_reopens, 1);
    // A failed capture ends the recording.
    player.capture = true;
    player.capture_state = 0x80;
    audio::OnDriverEventMain(OneRecord(2, 3));
    EXPECT_EQ(player.failures, 1);
    EXPECT_TRUE(player.failed_arg);
    player.capture_state = 0x04;  // recording, capture not failed
    audio::OnDriverEventMain(OneRecord(2, 3));
    EXPECT_EQ(player.failures, 1);
    EXPECT_EQ(player.usb_reopens, 1);
    player.closing = true;
    player.capture = false;
    audio::OnDriverEventMain(OneRecord(2, 3));
    EXPECT_EQ(player.usb_reopens, 1);
    session->Destroy();
    SetPlayerContext(nullptr);
}

// A driver calls the session through the engine's event callback: its
// event is the value the main thread acts on.
TEST(DriverSession, TheEnginesCallbackCarriesTheEventAsTheValue) {
    FakePlayer player;
    SetPlayerContext(&player);
    player.exists = true;
    ovix::sfx::IDriverEventCallback* callback = new audio::CDriverSession;
    EXPECT_EQ(callback->OnDriverEvent(nullptr, ovix::sfx::kDriverEventWriteFailed), 0u);
    ASSERT_EQ(player.posts, 1);
    ASSERT_EQ(player.last_args.size(), 1u);
    EXPECT_EQ(player.last_args[0]->value, static_cast<int64_t>(ovix::sfx::kDriverEventWriteFailed));
    callback->Destroy();
    SetPlayerContext(nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
