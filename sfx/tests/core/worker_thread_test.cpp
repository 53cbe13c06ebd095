// The owner of a worker thread: start under a name, stop once (waking a
// paused body), stop again, stop on destruction, a stop from the thread
// itself and a thread the system refuses.
#include "core/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "oxalib/thread.h"
#include "sfx/result.h"

// The foundation's switch for a failed thread creation: every new thread asks
// for a stack of this size (0: the system default).
namespace oxa::threads::detail {
extern std::atomic<std::size_t> creation_stack_size;
}

namespace {

namespace engine = ::ovix::OVIX_SFX_NS;

// Makes every thread creation fail while alive: no system maps a stack this large.
struct FailingCreation {
    FailingCreation() { oxa::threads::detail::creation_stack_size = std::size_t{1} << 52; }
    ~FailingCreation() { oxa::threads::detail::creation_stack_size = 0; }
};

// Pauses itself at once, so only the stop's wake lets it end; counts its hooks.
// With an owner set it first tries to stop its own thread.
class Body final : public oxa::threads::thread_func {
public:
    void on_start() override {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os_name = buf;
        started.store(true);
    }
    std::uint32_t run() override {
        if (self_owner != nullptr) self_stop.store(self_owner->Stop() ? 1 : 0);
        pause();
        while (sleep_unless_stopped(0)) {
        }
        return 0;
    }
    void on_stop() override { stops.fetch_add(1); }
    void dispose() override { disposes.fetch_add(1); }

    std::string os_name;  // written before `started`
    std::atomic<bool> started{false};
    std::atomic<int> stops{0};
    std::atomic<int> disposes{0};
    engine::WorkerThread* self_owner = nullptr;
    std::atomic<int> self_stop{-1};
};

void WaitStarted(const Body& body) {
    while (!body.started.load()) oxa::threads::sleep(1);
}

TEST(WorkerThread, StartsNamedStopsOnceAndStopsAgainAsNoOp) {
    Body body;
    engine::WorkerThread worker;
    EXPECT_TRUE(worker.Stop());  // before any start: nothing to do
    ASSERT_EQ(worker.Start("sfx:test_worker", body), engine::result::kOk);
    EXPECT_TRUE(worker.Running());
    EXPECT_EQ(worker.Start("sfx:test_worker", body), engine::result::kAlreadyRegistered);
    WaitStarted(body);
    EXPECT_EQ(body.os_name, "sfx:test_worker");
    EXPECT_EQ(worker.Thread()->name(), "sfx:test_worker");

    EXPECT_TRUE(worker.Stop());  // wakes the paused body and joins it
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(worker.Thread(), nullptr);
    EXPECT_EQ(body.stops.load(), 1);
    EXPECT_EQ(body.disposes.load(), 1);
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(body.disposes.load(), 1);

    // A stopped owner starts afresh.
    Body again;
    ASSERT_EQ(worker.Start("sfx:test_worker", again), engine::result::kOk);
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(again.stops.load(), 1);
}

TEST(WorkerThread, DestructionStops) {
    Body body;
    {
        engine::WorkerThread worker;
        ASSERT_EQ(worker.Start("sfx:test_worker", body), engine::result::kOk);
        WaitStarted(body);
    }
    EXPECT_EQ(body.stops.load(), 1);
    EXPECT_EQ(body.disposes.load(), 1);
    EXPECT_TRUE(body.is_stop_requested());
}

TEST(WorkerThread, StopFromTheThreadItselfOnlyAsksAndLeavesTheJoin) {
    Body body;
    engine::WorkerThread worker;
    body.self_owner = &worker;
    ASSERT_EQ(worker.Start("sfx:test_worker", body), engine::result::kOk);
    while (body.self_stop.load() < 0) oxa::threads::sleep(1);
    EXPECT_EQ(body.self_stop.load(), 0);
    EXPECT_TRUE(worker.Running());
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(body.stops.load(), 1);
}

TEST(WorkerThread, RefusedThreadLeavesNothingHeld) {
    Body body;
    engine::WorkerThread worker;
    {
        FailingCreation fail;
        EXPECT_EQ(worker.Start("sfx:test_worker", body), engine::result::kFailed);
    }
    EXPECT_FALSE(worker.Running());
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(body.started.load());
    EXPECT_EQ(body.disposes.load(), 0);  // the body stays the caller's, untouched
    ASSERT_EQ(worker.Start("sfx:test_worker", body), engine::result::kOk);
    EXPECT_TRUE(worker.Stop());
}

}  // namespace
