// The global player lock, the main-thread mark and the background updater: the
// hold count and owner, who counts as the main thread, and the updater's
// frames, lock discipline and intervals (its waits are recorded, not slept).
#include "player/tasks/player_lock.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "player/tasks/background_updater.h"

namespace ovix::mp {
namespace {

// Runs `fn` on a thread of its own and waits for it.
template <class Fn>
void OnOtherThread(Fn fn) {
    std::thread other(fn);
    other.join();
}

TEST(PlayerLock, CountsHoldsAndNamesItsOwner) {
    ASSERT_EQ(g_PlayerLock.depth(), 0);
    AcquirePlayerLock();
    {
        PlayerLockScope again;
        EXPECT_EQ(g_PlayerLock.depth(), 2);
        EXPECT_TRUE(g_PlayerLock.held_by_current_thread());
        OnOtherThread([] {
            EXPECT_FALSE(g_PlayerLock.held_by_current_thread());
            EXPECT_FALSE(g_PlayerLock.TryLock());
        });
    }
    EXPECT_EQ(g_PlayerLock.depth(), 1);
    EXPECT_EQ(g_PlayerLock.owner(), PlayerLock::current_id());
    ReleasePlayerLock();
    EXPECT_EQ(g_PlayerLock.depth(), 0);
    EXPECT_EQ(g_PlayerLock.owner(), 0u);
    OnOtherThread([] {
        ASSERT_TRUE(g_PlayerLock.TryLock());
        EXPECT_EQ(g_PlayerLock.owner(), PlayerLock::current_id());
        ReleasePlayerLock();
    });
}

TEST(PlayerLock, MainThreadIsTheMarkedThreadOrTheLockOwner) {
    ClearMainThreadMark();
    EXPECT_FALSE(IsMainThread());
    MarkMainThread();
    EXPECT_TRUE(IsMainThread());
    OnOtherThread([] { EXPECT_FALSE(IsMainThread()); });

    // The mark moves: another thread takes it over.
    OnOtherThread([] {
        MarkMainThread();
        EXPECT_TRUE(IsMainThread());
    });
    EXPECT_FALSE(IsMainThread());

    // Holding the lock makes a thread the main thread while it holds it.
    ClearMainThreadMark();
    OnOtherThread([] {
        PlayerLockScope lock;
        EXPECT_TRUE(IsMainThread());
    });
    {
        PlayerLockScope lock;
        EXPECT_TRUE(IsMainThread());
    }
    EXPECT_FALSE(IsMainThread());
}

TEST(BackgroundUpdater, RestsOnlyWhileIdleSuspendedWithNothingPlaying) {
    const struct {
        bool idle_suspended, playing;
        uint32_t interval;
    } kCases[] = {
        {false, false, 20},
        {false, true, 20},
        {true, true, 20},
        {true, false, 1000},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(BackgroundFrameInterval(c.idle_suspended, c.playing), c.interval)
            << c.idle_suspended << c.playing;
}

// A player stand-in: records what each frame saw.
class FakeHost : public IBackgroundFrameHost {
public:
    void RunFrame() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++frames_;
        if (!g_PlayerLock.held_by_current_thread()) ++frames_without_lock_;
        if (!IsMainThread()) ++frames_off_main_;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        names_.insert(name);
        threads_.insert(std::this_thread::get_id());
        if (throw_next_) {
            throw_next_ = false;
            throw std::runtime_error("frame failed");
        }
        changed_.notify_all();
    }
    uint32_t GetFrameIntervalBackground() override {
        return BackgroundFrameInterval(idle_.load(), false);
    }

    void WaitForFrames(int count) {
        std::unique_lock<std::mutex> guard(mutex_);
        changed_.wait(guard, [&] { return frames_ >= count; });
    }

    std::mutex mutex_;  // guards the records below
    std::condition_variable changed_;
    int frames_ = 0;
    int frames_without_lock_ = 0;
    int frames_off_main_ = 0;
    bool throw_next_ = false;
    std::set<std::string> names_;
    std::set<std::thread::id> threads_;
    std::atomic<bool> idle_{false};
};

TEST(BackgroundUpdater, RunsAFrameUnderTheLockThenWaitsWithoutItForTheIntervalAsked) {
    ClearMainThreadMark();
    FakeHost host;
    std::vector<uint32_t> waits;
    std::vector<int> held_while_waiting;
    CPlayerPassiveUpdater updater(host, [&](uint32_t ms) {
        waits.push_back(ms);
        held_while_waiting.push_back(g_PlayerLock.depth());
        return false;
    });
    EXPECT_TRUE(updater.RunOnce());
    host.idle_ = true;
    EXPECT_TRUE(updater.RunOnce());
    EXPECT_TRUE(updater.RunOnce());
    host.idle_ = false;
    EXPECT_TRUE(updater.RunOnce());
    host.throw_next_ = true;  // a failing frame keeps the thread and the last interval
    EXPECT_TRUE(updater.RunOnce());

    EXPECT_EQ(host.frames_, 5);
    EXPECT_EQ(host.frames_without_lock_, 0);
    EXPECT_EQ(host.frames_off_main_, 0);  // the lock's owner counts as the main thread
    EXPECT_EQ(waits, (std::vector<uint32_t>{20, 1000, 1000, 20, 20}));
    EXPECT_EQ(held_while_waiting, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(g_PlayerLock.depth(), 0);
}

TEST(BackgroundUpdater, ItsThreadIsTheMarkedMainThreadUntilItStops) {
    FakeHost host;
    std::atomic<int> waits{0};
    {
        CPlayerPassiveUpdater updater(host, [&](uint32_t) {
            ++waits;
            std::this_thread::yield();
            return false;
        });
        ASSERT_TRUE(updater.Start());
        ASSERT_TRUE(updater.Start());  // a second start keeps the one thread
        host.WaitForFrames(3);
        EXPECT_FALSE(IsMainThread());  // this thread neither marked nor holding the lock
        updater.Stop();
        // Stopped and joined: no frame runs any more, and the mark is gone.
        const int frames = host.frames_;
        EXPECT_EQ(waits.load(), frames);
    }
    EXPECT_EQ(host.threads_.size(), 1u);
    EXPECT_EQ(host.names_, (std::set<std::string>{"mp:main_bg"}));
    EXPECT_EQ(host.frames_without_lock_, 0);
    EXPECT_EQ(host.frames_off_main_, 0);
    EXPECT_EQ(g_PlayerLock.depth(), 0);
    OnOtherThread([] { EXPECT_FALSE(IsMainThread()); });
}

}  // namespace
}  // namespace ovix::mp
