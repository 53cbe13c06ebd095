// The player's task queue: posting rules, delays counted by frames, the drain
// with its released mutex, discarding, and posters on several threads while
// the main thread drains. Bodies are a test invoker; nothing here sleeps.
#include "player/tasks/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ovix::mp {
namespace {

// Argument word of a test task: the first 8 bytes after the body.
uint64_t& Word(oxautil::EventObject* task) {
    // Nothing checks the size here, so the type's payload must hold at least 8 bytes after
    // STaskHeader. The reference points into the task itself and ends with it.
    return *reinterpret_cast<uint64_t*>(static_cast<std::byte*>(task->event_data) +
                                        sizeof(STaskHeader));
}

// Posting hands the task over: the queue releases it once it has run, been displaced, removed or
// discarded, so a test must not touch it after that.
oxautil::EventObject* Task(uint32_t type, uint64_t word) {
    oxautil::EventObject* task = MakeTask(type);
    Word(task) = word;
    return task;
}

// Runs "bodies": records type and word of each task; a body may post more.
class QueueTest : public ::testing::Test {
protected:
    // The elapsed time is only a number given to the queue, so a test moves time by calling Frame.
    // Each entry reads "type:word", for example "38:2", and is added before on_run so that a
    // body's own posts come later in the record. Returning true tells the drain that a body was
    // found.
    void Frame(uint32_t elapsed_ms) {
        queue.RunPendingTasks(elapsed_ms, [this](oxautil::EventObject* task) {
            ran.push_back(std::to_string(task->event_type) + ":" + std::to_string(Word(task)));
            if (on_run) on_run(task);
            return true;
        });
    }
    CTaskQueue queue;
    std::vector<std::string> ran;
    // Optional extra body, called while the task is still valid. It may post to the same queue in
    // the middle of a drain.
    std::function<void(oxautil::EventObject*)> on_run;
};

using Ran = std::vector<std::string>;

// What a resting frame loop waits for: the shortest delay left, counted down
// by the drains; nothing while a task is ready.
TEST_F(QueueTest, NextDueIsTheShortestDelayLeftAndNothingWhileATaskIsReady) {
    // The largest uint32_t stands for "no task to wait for", so a caller taking a minimum with its
    // own wait needs no special case.
    EXPECT_EQ(queue.NextDueMs(), std::numeric_limits<uint32_t>::max()) << "nothing queued";
    queue.PostTaskDelayed(Task(kTaskDbUpdated, 1), 300);
    queue.PostTaskDelayed(Task(kTaskStoreLink, 2), 70);
    queue.PostTaskDelayed(Task(kTaskDbUpdated, 3), 900);
    EXPECT_EQ(queue.NextDueMs(), 70u);
    // The delays 300, 70 and 900 become 250, 20 and 850. None has reached zero, so nothing runs.
    Frame(50);
    EXPECT_EQ(queue.NextDueMs(), 20u) << "the drain counts the delays down";
    // Now 230, 0 and 830 are left: the second task runs, and the next due time comes from the
    // first one posted.
    Frame(20);
    EXPECT_EQ(ran, (Ran{"38:2"}));
    EXPECT_EQ(queue.NextDueMs(), 230u);
    queue.PostTask(Task(kTaskDbUpdated, 4));
    EXPECT_EQ(queue.NextDueMs(), 0u) << "a ready task";
    // A frame of 0 ms still runs the ready task but takes nothing off the delays, so 230 stays.
    Frame(0);
    EXPECT_EQ(queue.NextDueMs(), 230u);
    queue.DiscardAllTasks();
    EXPECT_EQ(queue.NextDueMs(), std::numeric_limits<uint32_t>::max());
}

TEST_F(QueueTest, ReadyTasksRunInPostingOrderAndPostsFromBodiesRunInTheSameDrain) {
    on_run = [this](oxautil::EventObject* task) {
        // Task 10 joins the end of the ready list, behind 3, and the drain goes on until that list
        // is empty.
        if (Word(task) == 1) queue.PostTask(Task(kTaskDbUpdated, 10));
        // The 16 ms of the running frame do not count for a delay posted during it. Otherwise task
        // 20 would run at once, although it asked to wait for 1 ms; it has to stay queued until
        // the next frame.
        if (Word(task) == 2) queue.PostTaskDelayed(Task(kTaskDbUpdated, 20), 1);
    };
    queue.PostTask(Task(kTaskDbUpdated, 1));
    queue.PostTask(Task(kTaskStoreLink, 2));
    queue.PostTask(Task(kTaskDbUpdated, 3));
    Frame(16);
    EXPECT_EQ(ran, (Ran{"40:1", "38:2", "40:3", "40:10"}));
    ran.clear();
    Frame(1);
    EXPECT_EQ(ran, (Ran{"40:20"}));
}

TEST_F(QueueTest, ADelayedTaskRunsInTheFirstFrameWhoseDeltasReachItsDelay) {
    queue.PostTaskDelayed(Task(kTaskPlayCount, 1), 250);
    // 100 + 149 = 249 is one short of 250. The last millisecond reaches the delay exactly, and
    // reaching it is enough.
    Frame(100);
    Frame(149);
    EXPECT_TRUE(ran.empty());
    Frame(1);
    EXPECT_EQ(ran, (Ran{"108:1"}));
}

TEST_F(QueueTest, EqualDelaysKeepTheirOrderAndShorterOnesGoFirst) {
    queue.PostTaskDelayed(Task(kTaskPlayCount, 1), 100);
    queue.PostTaskDelayed(Task(kTaskPlayCount, 2), 100);
    queue.PostTaskDelayed(Task(kTaskPlayCount, 3), 50);
    queue.PostTaskDelayed(Task(kTaskPlayCount, 4), 100);
    // Task 3 is due at 50 although it was posted third. The other three have 50 left and come due
    // together in the next frame, in their posting order 1, 2, 4.
    Frame(50);
    EXPECT_EQ(ran, (Ran{"108:3"}));
    Frame(50);
    EXPECT_EQ(ran, (Ran{"108:3", "108:1", "108:2", "108:4"}));
    // A frame longer than every delay keeps the posting order too.
    ran.clear();
    for (uint64_t i = 0; i < 4; ++i) queue.PostTaskDelayed(Task(kTaskPlayCount, i), 30);
    Frame(1000);
    EXPECT_EQ(ran, (Ran{"108:0", "108:1", "108:2", "108:3"}));
}

TEST_F(QueueTest, ReplacingLeavesOnlyTheLastQueuedAndReleasesTheOthersUnrun) {
    for (uint64_t i = 1; i <= 3; ++i) {
        oxautil::EventObject* task = Task(kTaskPresetFilePicked, 0);
        auto* p = TaskPayload<STaskPayload<kTaskPresetFilePicked>>(task);
        p->text = new std::string("/a/picked/file/number/" + std::to_string(i));
        // The first post waits in the delayed list, the second displaces it and the third
        // displaces the second. A replace that searched only the ready list would leave the first
        // one to run too.
        if (i == 1)
            queue.PostTaskReplaceDelayed(task, 500);  // a delayed one is displaced too
        else
            queue.PostTaskReplace(task);
    }
    {
        // The queued nodes are read under the queue's mutex. The block ends before Frame, so the
        // drain does not meet a lock held by its own thread.
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.GetTaskQueue().mutex());
        oxautil::EventQueue::event_list queued;
        // Collecting only lists the nodes and leaves them queued: the same task still runs in the
        // frame below, which makes ran.size() 1.
        queue.GetTaskQueue().collect(kTaskPresetFilePicked, queued);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(*TaskPayload<STaskPayload<kTaskPresetFilePicked>>(queued.front())->text,
                  "/a/picked/file/number/3");
    }
    // 1000 ms is past the 500 of the first post, so that task would run here if it had survived.
    Frame(1000);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(QueueTest, MergingUpdatesTheQueuedTaskUnderTheMutex) {
    // The merge changes the queued task in place and the fresh one is not queued. Values 3, 7 and
    // 5 leave 7, so a single task runs as "100:7".
    auto keep_larger = [](oxautil::EventObject* queued, oxautil::EventObject* fresh) {
        Word(queued) = std::max(Word(queued), Word(fresh));
    };
    // The result tells whether a queued task took the values in: false for the first post, which
    // is queued itself, and true for the two after it.
    EXPECT_FALSE(queue.PostTaskMerge(Task(kTaskAgpCorrection, 3), keep_larger));
    EXPECT_TRUE(queue.PostTaskMerge(Task(kTaskAgpCorrection, 7), keep_larger));
    EXPECT_TRUE(queue.PostTaskMerge(Task(kTaskAgpCorrection, 5), keep_larger));

    // Ids join the queued set; the poster's own set goes with its task.
    auto make_ids = [](uint32_t id) {
        oxautil::EventObject* task = MakeTask(kTaskSourcesChanged);
        TaskPayload<STaskPayload<kTaskSourcesChanged>>(task)->ids = new std::set<uint32_t>{id};
        return task;
    };
    auto add_ids = [](oxautil::EventObject* queued, oxautil::EventObject* fresh) {
        auto* into = TaskPayload<STaskPayload<kTaskSourcesChanged>>(queued)->ids;
        auto* from = TaskPayload<STaskPayload<kTaskSourcesChanged>>(fresh)->ids;
        // The ids are copied and the pointer is not taken over, because the fresh task still owns
        // its set and frees it on release.
        into->insert(from->begin(), from->end());
    };
    std::set<uint32_t> seen;
    on_run = [&](oxautil::EventObject* task) {
        // The set is copied out, since it is freed together with the task after this body returns.
        // Tasks of other types give a null payload and are skipped.
        if (auto* p = TaskPayload<STaskPayload<kTaskSourcesChanged>>(task)) seen = *p->ids;
    };
    queue.PostTaskDelayed(make_ids(4), 2000);
    oxautil::EventObject* second = make_ids(9);
    // PostTaskMerge takes no delay argument, so the delay is written into the task itself. The
    // queued partner sits in the delayed list, which shows that a merge looks there as well.
    second->delay = 2000;
    EXPECT_TRUE(queue.PostTaskMerge(second, add_ids));

    // Keyed: a merge by source touches only the queued task of the same source.
    auto same_source = [](uint64_t source) {
        // The word holds the source in its upper 32 bits and the on/off value in the lower ones:
        // 1ull << 32 | 1 is source 1, on.
        return [source](oxautil::EventObject* queued) { return (Word(queued) >> 32) == source; };
    };
    auto enable = [](oxautil::EventObject* queued, oxautil::EventObject* fresh) {
        Word(queued) = Word(fresh);
    };
    // Sources 1 and 2 are queued as off, then source 1 is merged to on. Its task is rewritten
    // where it stands, so it still runs before source 2. Matching by type alone would have folded
    // all three posts into one task.
    queue.PostTaskMerge(Task(kTaskSourceEnable, 1ull << 32 | 0), same_source(1), enable);
    queue.PostTaskMerge(Task(kTaskSourceEnable, 2ull << 32 | 0), same_source(2), enable);
    EXPECT_TRUE(
        queue.PostTaskMerge(Task(kTaskSourceEnable, 1ull << 32 | 1), same_source(1), enable));

    // 2000 ms also brings the delayed ids task due. It runs after the three ready ones, which
    // makes it ran[3].
    Frame(2000);
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(
        Ran(ran.begin(), ran.begin() + 3),
        (Ran{"100:7", "43:" + std::to_string(1ull << 32 | 1), "43:" + std::to_string(2ull << 32)}));
    // Only the type prefix is compared, because this task was filled through its ids member and
    // its word is no number chosen by the test.
    EXPECT_EQ(ran[3].rfind("41:", 0), 0u);
    EXPECT_EQ(seen, (std::set<uint32_t>{4, 9}));
}

TEST_F(QueueTest, ReplacingByKeyAndRemovingByTypeReleaseWhatTheyTake) {
    auto same_kind = [](uint64_t kind) {
        // The key is the word modulo 100: 101 and 201 share kind 1, while 102 is kind 2.
        return [kind](oxautil::EventObject* queued) { return Word(queued) % 100 == kind; };
    };
    queue.PostTaskReplaceMatching(Task(kTaskListRefresh, 101), same_kind(1));
    queue.PostTaskReplaceMatching(Task(kTaskListRefresh, 102), same_kind(2));
    // 201 displaces 101 and joins the end, so it runs after 102. A merge would have kept the
    // earlier place.
    queue.PostTaskReplaceMatching(Task(kTaskListRefresh, 201), same_kind(1));

    for (int i = 0; i < 3; ++i) {
        oxautil::EventObject* task = MakeTask(kTaskSaveBrowserPosition);
        // The delays are 0, 1000 and 2000. Removal by type takes all three, however long they
        // still had to wait, and returns their number.
        queue.PostTaskDelayed(task, i * 1000);
    }
    EXPECT_EQ(queue.RemoveTasks(kTaskSaveBrowserPosition), 3u);
    EXPECT_EQ(queue.RemoveTasks(kTaskSaveBrowserPosition), 0u);
    // Longer than the longest removed delay, so a task left behind would show up in ran.
    Frame(5000);
    EXPECT_EQ(ran, (Ran{"42:102", "42:201"}));
}

TEST_F(QueueTest, DiscardingReleasesBothListsAndRunsNothing) {
    for (int i = 0; i < 4; ++i) {
        oxautil::EventObject* task = MakeTask(kTaskRestoreBackup);
        TaskPayload<STaskPayload<kTaskRestoreBackup>>(task)->text =
            new std::string("/a/restore/archive/with/a/long/path.zip");
        // Tasks 0 and 2 become ready, 1 and 3 wait for 1000 ms, so both lists hold tasks that own
        // a text when they are discarded.
        if (i % 2 == 0)
            queue.PostTask(task);
        else
            queue.PostTaskDelayed(task, 1000);
    }
    queue.DiscardAllTasks();
    Frame(5000);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.GetTaskQueue().ready().count + queue.GetTaskQueue().delayed().count, 0u);
}

TEST_F(QueueTest, ATaskWithoutBodyOrWithAFailingBodyIsReleasedAndTheDrainGoesOn) {
    queue.PostTask(Task(kTaskResume, 1));
    queue.PostTask(Task(kTaskResume, 2));
    queue.PostTask(Task(kTaskResume, 3));
    std::vector<uint64_t> invoked;
    // The drain must take "no body" (false) and an exception alike as the end of that one task.
    // Task 3 is still invoked, and neither of the first two goes back into the queue.
    queue.RunPendingTasks(0, [&](oxautil::EventObject* task) {
        invoked.push_back(Word(task));
        if (Word(task) == 1) return false;  // no body
        if (Word(task) == 2) throw std::runtime_error("body failed");
        return true;
    });
    EXPECT_EQ(invoked, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(queue.GetTaskQueue().ready().count, 0u);
}

// --- Posters on several threads while the main thread drains ---------------

std::atomic<int> g_live_marks{0};

// The record a stress task owns: who posted it, and whether its body ran.
class Mark : public ovix::IDestroyable {
public:
    // The counter is atomic because marks are made on the poster threads while others are
    // destroyed by the drain, or by a post that displaces their task.
    Mark(uint32_t poster, uint32_t seq) : poster(poster), seq(seq) { ++g_live_marks; }
    ~Mark() override { --g_live_marks; }
    void Destroy() override { delete this; }
    const uint32_t poster, seq;
    // Plain bool: only the draining thread reads or writes it, once the task has left the queue.
    bool ran = false;
};

TEST(TaskQueueThreads, PostersAndTheDrainKeepOrderReplaceAndLeakNothing) {
    constexpr uint32_t kPosters = 4;
    constexpr uint32_t kRounds = 400;
    // Every delayed task waits for the same time, so one last frame of this length brings all that
    // remain due.
    constexpr uint32_t kDelay = 30;
    // Posters 0 and 2 share the first type, 1 and 3 the second, so two threads compete to replace
    // each other's task.
    const uint32_t kReplaceTypes[2] = {kTaskSourceRetry, kTaskLyrics};
    CTaskQueue queue;
    std::atomic<uint32_t> posting{kPosters};

    // Stress tasks carry their Mark as the record (types 11, 85, 54) or, for
    // type 9, inside the counted reference's slot as a record-like object.
    struct MarkRef : ovix::IRefCounted {
        explicit MarkRef(Mark* m) : mark(m) {}
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override {
            // The mark goes first, since its pointer is read from this object. AddRef counts
            // nothing: the first Release ends both, so a task must release its reference exactly
            // once.
            mark->Destroy();
            delete this;
            return 0;
        }
        Mark* mark;
    };
    auto post = [&](uint32_t poster) {
        for (uint32_t seq = 0; seq < kRounds; ++seq) {
            oxautil::EventObject* plain = MakeTask(kTaskStreamInfo);
            // The record has to be in place before the post. From then on the main thread may run
            // and free the task at any moment.
            TaskPayload<STaskPayload<kTaskStreamInfo>>(plain)->record = new Mark(poster, seq);
            queue.PostTask(plain);

            oxautil::EventObject* delayed = MakeTask(kTaskNetScanResult);
            TaskPayload<STaskPayload<kTaskNetScanResult>>(delayed)->record = new Mark(poster, seq);
            queue.PostTaskDelayed(delayed, kDelay);

            const uint32_t type = kReplaceTypes[poster % 2];
            oxautil::EventObject* replacing = MakeTask(type);
            if (type == kTaskSourceRetry)
                TaskPayload<STaskPayload<kTaskSourceRetry>>(replacing)->record =
                    new Mark(poster, seq);
            else
                TaskPayload<STaskPayload<kTaskLyrics>>(replacing)->reference =
                    new MarkRef(new Mark(poster, seq));
            queue.PostTaskReplace(replacing);
        }
        // Counted down only after the last post, so a zero seen by the main thread means that
        // every task has been queued.
        --posting;
    };

    // Per type and poster: the sequence numbers in the order they ran.
    std::map<uint32_t, std::map<uint32_t, std::vector<uint32_t>>> runs;
    uint32_t replace_queued_max = 0;
    auto mark_of = [](oxautil::EventObject* task) -> Mark* {
        // TaskPayload gives null for a task of another type, so the first non-null payload names
        // the layout. The casts hold because the posters put nothing but a Mark or a MarkRef
        // there.
        if (auto* p = TaskPayload<STaskPayload<kTaskStreamInfo>>(task))
            return static_cast<Mark*>(p->record);
        if (auto* p = TaskPayload<STaskPayload<kTaskNetScanResult>>(task))
            return static_cast<Mark*>(p->record);
        if (auto* p = TaskPayload<STaskPayload<kTaskSourceRetry>>(task))
            return static_cast<Mark*>(p->record);
        if (auto* p = TaskPayload<STaskPayload<kTaskLyrics>>(task))
            return static_cast<MarkRef*>(p->reference)->mark;
        return nullptr;
    };
    auto body = [&](oxautil::EventObject* task) {
        Mark* mark = mark_of(task);
        EXPECT_NE(mark, nullptr);
        if (mark == nullptr) return true;
        // Fails if the same record is handed to a body twice.
        EXPECT_FALSE(mark->ran);
        mark->ran = true;
        runs[task->event_type][mark->poster].push_back(mark->seq);
        return true;
    };
    auto frame = [&](uint32_t elapsed) {
        queue.RunPendingTasks(elapsed, body);
        // Taken after the drain has returned. With the mutex held, no poster can be halfway
        // through a replace, so at most one task of each replacing type may be found here.
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.GetTaskQueue().mutex());
        for (uint32_t type : kReplaceTypes) {
            oxautil::EventQueue::event_list queued;
            queue.GetTaskQueue().collect(type, queued);
            replace_queued_max = std::max<uint32_t>(replace_queued_max, queued.size());
        }
    };

    std::vector<std::thread> posters;
    for (uint32_t p = 0; p < kPosters; ++p) posters.emplace_back(post, p);
    while (posting.load() != 0) frame(1);
    // The threads use this function's locals by reference, so they must end before the queue and
    // the counters do.
    for (std::thread& t : posters) t.join();
    // The posters are gone, so this frame empties the queue: all ready tasks, and every delayed
    // one with at most 30 ms left.
    frame(kDelay);

    EXPECT_LE(replace_queued_max, 1u);
    for (uint32_t p = 0; p < kPosters; ++p) {
        // Plain and equally delayed tasks of one poster run in its order, every one.
        std::vector<uint32_t> all(kRounds);
        // Every number from 0 to 399 is expected once and in order, as plain and delayed tasks are
        // never displaced.
        for (uint32_t i = 0; i < kRounds; ++i) all[i] = i;
        EXPECT_EQ(runs[kTaskStreamInfo][p], all) << p;
        EXPECT_EQ(runs[kTaskNetScanResult][p], all) << p;
        // Replacing tasks that ran did so in posting order.
        const std::vector<uint32_t>& replaced = runs[kReplaceTypes[p % 2]][p];
        // Gaps are allowed, because a displaced task leaves none of its numbers here. A repeated
        // or reversed number is not.
        for (size_t i = 1; i < replaced.size(); ++i) EXPECT_LT(replaced[i - 1], replaced[i]);
    }
    // The last replacing task of each type ran, and each type ran far fewer than posted
    // (most were displaced; those that were never ran, or the checks above would fail).
    for (uint32_t type : kReplaceTypes) {
        bool last_ran = false;
        size_t count = 0;
        for (auto& [poster, seqs] : runs[type]) {
            count += seqs.size();
            // Whichever of the two posters replaced last had sequence number 399 in that task, and
            // nothing came after to displace it. So at least one of the two lists must end with
            // 399.
            last_ran = last_ran || (!seqs.empty() && seqs.back() == kRounds - 1);
        }
        EXPECT_TRUE(last_ran) << type;
        // Two posters with 400 rounds each post 800 tasks of a type, which is the most that can
        // run.
        EXPECT_LE(count, 2u * kRounds);
    }
    EXPECT_EQ(g_live_marks.load(), 0);  // every record went: run or displaced, none leaked
}

}  // namespace
}  // namespace ovix::mp
