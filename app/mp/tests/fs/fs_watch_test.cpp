// The directory watch manager: postponing checks, the removal queue and the
// closing of every watch, with real descriptors (their closing is seen by
// fcntl), and the thread that flushes and then sleeps for want of watches.
#include "fs/fs_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "oxalib/thread.h"

namespace ovix::mp::fs {

// Nothing in the player registers a watch or queues one for removal: the
// tests put records into the lists themselves.
struct FSWatchManagerTestAccess {
    static void AddWatch(CFSWatchManager& m, int32_t id, int descriptor) {
        std::lock_guard<std::mutex> lock(m.mutex_);
        auto w = std::make_unique<CFSWatchManager::SWatch>();
        w->id = id;
        w->descriptor = descriptor;
        m.watches_.push_back(std::move(w));
    }
    static void QueueRemoval(CFSWatchManager& m, int descriptor) {
        std::lock_guard<std::mutex> lock(m.mutex_);
        auto w = std::make_unique<CFSWatchManager::SWatch>();
        w->descriptor = descriptor;
        m.removalSet_.insert(w.get());
        m.removalOrder_.push_back(std::move(w));
    }
    static int64_t NextCheck(CFSWatchManager& m, int32_t id) {
        std::lock_guard<std::mutex> lock(m.mutex_);
        for (const auto& w : m.watches_) {
            if (w->id == id) return w->nextCheck;
        }
        return -1;
    }
};

namespace {

using Access = FSWatchManagerTestAccess;

int OpenFolder() { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(FSWatchManager, PostponeMovesTheNamedWatchOrEvery) {
    CFSWatchManager m;
    m.Postpone(0, 4294967295ull);  // an empty list: nothing to move
    EXPECT_EQ(m.GetWatchCount(), 0u);

    const int a = OpenFolder();
    const int b = OpenFolder();
    Access::AddWatch(m, 1, a);
    Access::AddWatch(m, 2, b);
    const int64_t before = static_cast<int64_t>(oxa::time::monotonic_ms());
    m.Postpone(2, 3000);
    EXPECT_EQ(Access::NextCheck(m, 1), 0);
    EXPECT_GE(Access::NextCheck(m, 2), before + 3000);
    EXPECT_LT(Access::NextCheck(m, 2), before + 3000 + 60000);

    m.Postpone(9, 1);  // no such watch
    EXPECT_EQ(Access::NextCheck(m, 1), 0);

    // The file-removal dialog's longest delay: about 49.7 days ahead, no overflow.
    m.Postpone(0, 4294967295ull);
    for (int32_t id : {1, 2}) {
        EXPECT_GE(Access::NextCheck(m, id), before + 4294967295ll);
        EXPECT_LT(Access::NextCheck(m, id), before + 4294967295ll + 60000);
    }
    m.CloseAll();
    EXPECT_FALSE(IsOpen(a));
    EXPECT_FALSE(IsOpen(b));
    EXPECT_EQ(m.GetWatchCount(), 0u);
}

TEST(FSWatchManager, FlushClosesQueuedRecordsAndCountsOnce) {
    CFSWatchManager m;
    m.FlushRemovals(true);  // nothing queued: no change counted
    EXPECT_EQ(m.GetChangeCount(), 0u);

    const int a = OpenFolder();
    const int b = OpenFolder();
    Access::QueueRemoval(m, a);
    Access::QueueRemoval(m, b);
    Access::QueueRemoval(m, -1);  // closed already
    EXPECT_EQ(m.GetQueuedRemovalCount(), 3u);
    m.FlushRemovals(true);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_FALSE(IsOpen(b));
    EXPECT_EQ(m.GetQueuedRemovalCount(), 0u);
    EXPECT_EQ(m.GetChangeCount(), 1u);

    Access::QueueRemoval(m, OpenFolder());
    m.FlushRemovals(true);
    EXPECT_EQ(m.GetChangeCount(), 2u);
    // Closing every watch starts the count again.
    Access::AddWatch(m, 1, OpenFolder());
    m.CloseAll();
    EXPECT_EQ(m.GetChangeCount(), 0u);
}

TEST(FSWatchManager, ShutdownOfAManagerThatNeverRan) {
    CFSWatchManager m;
    const int queued = OpenFolder();
    const int watched = OpenFolder();
    Access::QueueRemoval(m, queued);
    Access::AddWatch(m, 3, watched);
    m.Shutdown();
    EXPECT_FALSE(m.IsStarted());
    EXPECT_TRUE(m.IsStopped());
    EXPECT_FALSE(IsOpen(queued));
    EXPECT_FALSE(IsOpen(watched));
    EXPECT_EQ(m.GetWatchCount(), 0u);
    EXPECT_EQ(m.GetQueuedRemovalCount(), 0u);
    m.ClearStopped();
    EXPECT_FALSE(m.IsStopped());
}

// With no watch the thread flushes the queue and pauses; Shutdown wakes and
// joins it.
TEST(FSWatchManager, ThreadFlushesThenSleepsWithoutWatches) {
    CFSWatchManager m;
    const int queued = OpenFolder();
    Access::QueueRemoval(m, queued);
    ASSERT_TRUE(m.Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((m.GetQueuedRemovalCount() != 0 || !m.GetWorker()->is_paused()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m.GetQueuedRemovalCount(), 0u);
    EXPECT_TRUE(m.GetWorker()->is_paused());
    EXPECT_FALSE(IsOpen(queued));
    EXPECT_EQ(m.GetChangeCount(), 1u);
    m.Shutdown();
    EXPECT_FALSE(m.IsStarted());
    EXPECT_TRUE(m.IsStopped());
}

}  // namespace
}  // namespace ovix::mp::fs
