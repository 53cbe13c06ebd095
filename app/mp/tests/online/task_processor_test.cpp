// The background task processor: queue order and delays, replacing, what a
// stop runs and what it drops, commits of named transactions (read back with
// sqlite3), and jobs reaped once however their bodies end.
#include "online/task_processor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "task_test_support.h"

namespace ovix::mp {
namespace {

using tasktest::Library;
using tasktest::Mark;
using tasktest::Probe;
using tasktest::ProbeFn;
using tasktest::Recorder;
using tasktest::WaitFor;

using Ids = std::vector<int32_t>;

size_t Queued(CTaskProcessor& p) {
    oxa::threads::unique_lock<oxa::threads::mutex> lock(p.Queue().mutex());
    return p.Queue().ready().count + p.Queue().delayed().count;
}

TEST(TaskProcessor, OrderDelaysAndReplacing) {
    CTaskProcessor p;
    Recorder r;
    // Queued before the start: nothing runs until then.
    p.PostDelayed(Mark(kBgSetRating, r, 10), 40);
    p.PostDelayed(Mark(kBgSetRating, r, 11), 40);  // equal delays: posting order
    p.Post(Mark(kBgStoreDuration, r, 1));
    p.PostDelayed(Mark(kBgSetRating, r, 12), 40);
    // Replacing a queued ready and a queued delayed task of the type: both go
    // unrun, and only the new one stays.
    p.Post(Mark(kBgRecountPlaylists, r, 90));
    p.PostDelayed(Mark(kBgRecountPlaylists, r, 91), 5);
    p.PostReplace(Mark(kBgRecountPlaylists, r, 92));
    EXPECT_TRUE(p.IsQueuedOrRunning(kBgRecountPlaylists));
    EXPECT_FALSE(p.IsQueuedOrRunning(kBgFirstRunCheck));
    EXPECT_EQ(Queued(p), 5u);
    EXPECT_TRUE(r.Ran().empty());

    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(WaitFor([&] { return r.Ran().size() == 5; }));
    EXPECT_EQ(r.Ran(), (Ids{1, 92, 10, 11, 12}));

    // Posted to a sleeping processor: woken and run.
    ASSERT_TRUE(WaitFor([&] { return Queued(p) == 0 && p.GetCurrentType() == 0; }));
    p.Post(Mark(kBgStoreDuration, r, 2));
    ASSERT_TRUE(WaitFor([&] { return r.Ran().size() == 6; }));
    EXPECT_EQ(r.Ran().back(), 2);

    // A task of the type that is running is not replaced: the replacing task
    // runs after it.
    std::atomic<bool> release{false};
    ProbeFn hold = [&](CTaskProcessor& proc) {
        EXPECT_EQ(proc.GetCurrentType(), static_cast<int32_t>(kBgFirstRunCheck));
        while (!release.load()) std::this_thread::yield();
        r.Add(70);
    };
    p.Post(Probe(kBgFirstRunCheck, hold));
    ASSERT_TRUE(WaitFor([&] { return p.GetCurrentType() == kBgFirstRunCheck; }));
    EXPECT_TRUE(p.IsQueuedOrRunning(kBgFirstRunCheck));
    p.PostReplace(Mark(kBgFirstRunCheck, r, 71));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return r.Ran().size() == 8; }));
    EXPECT_EQ(r.Ran(), (Ids{1, 92, 10, 11, 12, 2, 70, 71}));
    p.Stop();
}

TEST(TaskProcessor, StopRunsCommitsRatingWritesAndCleanupsAndDropsTheRest) {
    Library db;
    Recorder r;
    CTaskProcessor p;
    // Never started (the stop takes the queue on the calling thread), then
    // started with nothing due yet (the thread's own end takes it).
    struct Round {
        uint32_t ready_delay;  // 0: the "ready" tasks are on the ready list
        Ids ran;
        const char* rows;
    } rounds[] = {{0, {1, 31, 30}, "b0|2\na0|1\n"}, {60000, {1, 30, 31}, "a1|1\nb1|2\n"}};
    for (int i = 0; i < 2; ++i) {
        const Round& round = rounds[i];
        if (i == 1) {
            ASSERT_TRUE(p.Start());
        }
        const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
        p.PostDelayed(Mark(kBgSetRating, r, 1), round.ready_delay);
        p.PostDelayed(db.CommitTask(a, 1), 60000);
        p.PostDelayed(Mark(kBgRemoveOrphans, r, 30), 60000);
        p.PostDelayed(Mark(kBgFirstRunCheck, r, 2), round.ready_delay);
        p.PostDelayed(Mark(kBgRemoveOrphans, r, 31), round.ready_delay);
        p.PostDelayed(db.CommitTask(b, 2), round.ready_delay);
        p.Stop();
        // Commits, rating writes and clean-ups in queue order (ready list,
        // then delayed); nothing else ran.
        EXPECT_EQ(r.Ran(), round.ran) << i;
        EXPECT_EQ(db.Rows(), round.rows) << i;
        EXPECT_EQ(Queued(p), 0u);
        EXPECT_TRUE(db.NameFree(a));
        EXPECT_TRUE(db.NameFree(b));
        db.Clear();
        r.Clear();
    }
    // Started again: an empty queue; what is posted now runs.
    ASSERT_TRUE(p.Start());
    p.Post(Mark(kBgSetRating, r, 5));
    ASSERT_TRUE(WaitFor([&] { return r.Ran() == Ids{5}; }));
    p.Stop();
}

TEST(TaskProcessor, CommitsAndFailedCommitsHandTheirAreasBack) {
    Library db;
    CTaskProcessor p;
    ASSERT_TRUE(p.Start());
    p.Post(db.CommitTask("ok", 1, 0x5));
    p.Post(db.CommitTask("bad", 2, 0x30, true));
    p.Post(db.CommitTask("lib", 3, 0, true));  // library work: no areas to hand back
    // A type-6 task of the wrong size is left alone (and released).
    struct SShort {
        STaskHead head;
    } shortRecord{{&CTaskProcessor::OnCommitTransaction}};
    p.Post(NewTask(kBgCommitTransaction, shortRecord));
    ASSERT_TRUE(
        WaitFor([&] { return db.NameFree("ok") && db.NameFree("bad") && db.NameFree("lib"); }));
    EXPECT_EQ(db.Rows(), "ok|1\n");
    EXPECT_EQ(p.TakeFailedCommitAreas(), 0x30u);
    EXPECT_EQ(p.TakeFailedCommitAreas(), 0u);
    p.Stop();

    // At close the settings save commits the queued "settings" transactions
    // in queue order and leaves the others queued.
    Library db2;
    CTaskProcessor q;  // not started: the tasks stay queued
    q.PostDelayed(db2.CommitTask("settings", 1), 100);
    q.Post(db2.CommitTask("library", 2));
    // A second "settings" transaction can exist only once the first is gone,
    // so the queue holds one per name; its delayed place still counts.
    q.CommitQueuedTransactions("settings");
    EXPECT_EQ(db2.Rows(), "settings|1\n");
    EXPECT_EQ(Queued(q), 1u);
    q.Post(db2.CommitTask("settings", 3, 0x8, true));
    q.CommitQueuedTransactions("settings");
    EXPECT_EQ(q.TakeFailedCommitAreas(), 0x8u);
    EXPECT_EQ(Queued(q), 1u);
    q.Stop();
    EXPECT_EQ(db2.Rows(), "settings|1\nlibrary|2\n");
}

// Jobs: bodies on their own threads, each reaped exactly once. A second reap
// of one job would delete it twice (the sanitizer build reports it).
std::atomic<int> g_bodies{0};

void ReturningBody(CTaskProcessor&, oxa::threads::task_args& args) {
    EXPECT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], 77u);
    ++g_bodies;
}

void ThrowingBody(CTaskProcessor&, oxa::threads::task_args&) {
    ++g_bodies;
    throw std::runtime_error("job failed");
}

void CountingBody(CTaskProcessor&, oxa::threads::task_args&) { ++g_bodies; }

std::atomic<bool> g_release_slow{false};
void SlowBody(CTaskProcessor&, oxa::threads::task_args&) {
    while (!g_release_slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++g_bodies;
}

TEST(TaskProcessor, JobsAreReapedOnceHoweverTheirBodiesEnd) {
    g_bodies = 0;
    CTaskProcessor p;
    ASSERT_TRUE(p.Start());
    std::atomic<int> found{-1};
    ProbeFn start = [&](CTaskProcessor& proc) {
        oxa::threads::task_args* args = oxa::threads::thread_task::new_args();
        args->push_back(5);
        args->push_back(77);
        EXPECT_TRUE(proc.StartJob(&ReturningBody, args, "mp:task-new_src", 6));
        EXPECT_TRUE(proc.StartJob(&ThrowingBody, nullptr, "mp:task-news_feed", 6));
        EXPECT_NE(proc.FindJob("mp:task-new_src"), nullptr);
        EXPECT_TRUE(proc.IsSourceJobRunning());
    };
    ProbeFn look = [&](CTaskProcessor& proc) {
        found = (proc.FindJob("mp:task-new_src") != nullptr) +
                (proc.FindJob("mp:task-news_feed") != nullptr);
    };
    p.Post(Probe(kBgNewSource, start));
    ASSERT_TRUE(WaitFor([&] {
        if (g_bodies != 2) return false;
        found = -1;
        p.Post(Probe(kBgSetRating, look));
        WaitFor([&] { return found >= 0; });
        return found == 0;
    }));
    p.Stop();
    EXPECT_EQ(g_bodies, 2);

    // A job still running at a stop is stopped and reaped by the stop; its
    // reap task, posted as it ends, is released unrun.
    g_bodies = 0;
    g_release_slow = false;
    ASSERT_TRUE(p.Start());
    std::atomic<bool> started{false};
    ProbeFn slow = [&](CTaskProcessor& proc) {
        started = proc.StartJob(&SlowBody, nullptr, "mp:task-ref_src", 6);
    };
    p.Post(Probe(kBgRescanSource, slow));
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        g_release_slow = true;
    });
    p.Stop();
    releaser.join();
    EXPECT_LE(g_bodies, 1);
    EXPECT_EQ(Queued(p), 0u);

    // A job started just before a stop is reaped whether or not its body got
    // past its start wait.
    g_bodies = 0;
    ASSERT_TRUE(p.Start());
    ProbeFn startAndStop = [&](CTaskProcessor& proc) {
        EXPECT_TRUE(proc.StartJob(&CountingBody, nullptr, "mp:task-dns_update", 6));
    };
    p.Post(Probe(kBgDnsUpdate, startAndStop));
    ASSERT_TRUE(WaitFor([&] { return Queued(p) == 0 && p.GetCurrentType() == 0; }));
    p.Stop();
    EXPECT_LE(g_bodies, 1);
}

// A thread's sleeps so far: its voluntary context switches.
long Sleeps(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

TEST(TaskProcessor, SleepsWhileAJobRunsAndUntilItsNextDelayedTaskFallsDue) {
    g_bodies = 0;
    g_release_slow = false;
    CTaskProcessor p;
    ASSERT_TRUE(p.Start());
    std::atomic<pid_t> tid{0};
    ProbeFn start = [&](CTaskProcessor& proc) {
        tid = ::gettid();
        EXPECT_TRUE(proc.StartJob(&SlowBody, nullptr, "mp:task-ref_src", 6));
    };
    p.Post(Probe(kBgRescanSource, start));
    ASSERT_TRUE(WaitFor([&] { return tid != 0 && Queued(p) == 0 && p.GetCurrentType() == 0; }));
    // The thread's wake-ups over 400 ms with nothing posted: looking every
    // 10 ms makes 40.
    const auto wakes = [&] {
        const long before = Sleeps(tid);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Sleeps(tid) - before;
    };
    EXPECT_LE(wakes(), 2) << "a running job";

    // A delayed task: one sleep until it falls due, then it runs.
    Recorder r;
    p.PostDelayed(Mark(kBgSetRating, r, 1), 700);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the post's own pass
    EXPECT_LE(wakes(), 2) << "a delayed task and a running job";
    ASSERT_TRUE(WaitFor([&] { return r.Ran() == Ids{1}; }));
    g_release_slow = true;
    ASSERT_TRUE(WaitFor([&] { return g_bodies == 1 && Queued(p) == 0; }));
    p.PostDelayed(Mark(kBgStoreDuration, r, 2), 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(wakes(), 2) << "a delayed task";
    ASSERT_TRUE(WaitFor([&] { return r.Ran() == (Ids{1, 2}); }));

    // A stop ends the sleep at once: a rating write delayed by a minute is
    // written by the stop (a stop that waited for it would take that minute).
    p.PostDelayed(Mark(kBgSetRating, r, 3), 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.Stop();
    EXPECT_EQ(r.Ran(), (Ids{1, 2, 3}));
}

TEST(TaskProcessor, ADelayedTaskPostedDuringALongSleepCountsItsDelayFromItsPost) {
    // The thread sleeps until a task due in a minute; a task posted 300 ms
    // into that sleep with a delay of 500 ms must wait its 500 ms, not the
    // 200 left once the sleep so far is counted against it.
    CTaskProcessor p;
    ASSERT_TRUE(p.Start());
    Recorder r;
    p.PostDelayed(Mark(kBgSetRating, r, 1), 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::atomic<int64_t> ranAfterMs{-1};
    const auto posted = std::chrono::steady_clock::now();
    ProbeFn late = [&](CTaskProcessor&) {
        ranAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - posted)
                         .count();
    };
    p.PostDelayed(Probe(kBgStoreDuration, late), 500);
    ASSERT_TRUE(WaitFor([&] { return ranAfterMs >= 0; }));
    EXPECT_GE(ranAfterMs.load(), 490) << "ms from the post to the run of a 500 ms delay";
    EXPECT_TRUE(r.Ran().empty()) << "the minute's task ran early";
    p.Stop();
    EXPECT_EQ(r.Ran(), Ids{1});
}

// A job's words own a block: the body frees it when it runs, the release when
// a stop came during the start wait; never both, never neither.
std::atomic<int> g_freed{0};
void FreeingBody(CTaskProcessor&, oxa::threads::task_args& args) {
    EXPECT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], 77u);
    delete CTaskProcessor::WordPointer<int>(args, 0);
    ++g_freed;
}
void FreeingRelease(oxa::threads::task_args& args) {
    delete CTaskProcessor::WordPointer<int>(args, 0);
    ++g_freed;
}

TEST(TaskProcessor, WhatAJobOwnsIsFreedOnceWhetherOrNotItsBodyRan) {
    g_freed = 0;
    constexpr int kRounds = 40;
    CTaskProcessor p;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(p.Start());
        std::atomic<bool> started{false};
        ProbeFn start = [&](CTaskProcessor& proc) {
            started = proc.StartJobWith(&FreeingBody, {CTaskProcessor::Word(new int(round)), 77},
                                        "mp:task-new_src", 6, &FreeingRelease);
        };
        p.Post(Probe(kBgNewSource, start));
        ASSERT_TRUE(WaitFor([&] { return started.load(); }));
        // Every other round stops at once, inside the job's start wait.
        if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        p.Stop();
        EXPECT_EQ(g_freed.load(), round + 1) << round;
    }
}

TEST(TaskProcessor, TaskWithoutBodyIsReleasedUnrun) {
    Recorder r;
    CTaskProcessor p;
    ASSERT_TRUE(p.Start());
    tasktest::SMarkTask none{{nullptr}, &r, 1};
    p.Post(NewTask(kBgOpenExternalUrl, none));
    p.Post(NewTask(kBgOpenExternalUrl, none));
    p.Post(Mark(kBgSetRating, r, 2));
    ASSERT_TRUE(WaitFor([&] { return r.Ran() == Ids{2}; }));
    EXPECT_EQ(Queued(p), 0u);
    p.Stop();
}

}  // namespace
}  // namespace ovix::mp
