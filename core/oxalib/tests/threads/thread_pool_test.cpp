// Thread pools: entries by id, the channel workers and interval tasks, under real threads.

#include "oxalib/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_test_support.h"

namespace {

using namespace oxa::threads;

// Works until asked to stop; counts its hooks.
class loop_body : public thread_func {
public:
    // The optional function runs once on the pool's thread, before the body settles into waiting.
    explicit loop_body(std::function<void(loop_body&)> fn = {}) : fn_(std::move(fn)) {}
    // Waits in steps of an hour until sleep_unless_stopped returns false. A stop request has to
    // interrupt that sleep, or the tests that join this body would hang.
    std::uint32_t run() override {
        if (fn_) fn_(*this);
        while (sleep_unless_stopped(3600000)) {
        }
        return 0;
    }
    // Only counts and frees nothing, because the tests own the bodies. The count tells whether a
    // thread took the body over and let go of it.
    void dispose() override { disposed.fetch_add(1); }
    std::atomic<int> disposed{0};

private:
    std::function<void(loop_body&)> fn_;
};

using thread_test::failing_creation;
using thread_test::os_thread_name;

// Follows one entry from add to remove. A null name makes the pool build one from the id, so id 7
// gives oxa:tp[7] both on the thread object and in the operating system.
TEST(ThreadPool, AddNamesStopsAndRemoves) {
    thread_pool pool;
    std::string object_name, os_name;
    std::atomic<bool> named{false};
    loop_body first([&](loop_body& b) {
        object_name = b.owner()->name();
        os_name = os_thread_name();
        // Set last: the strings are plain objects, and the test thread may read them only after it
        // has seen this atomic flag.
        named = true;
    });
    loop_body second;
    ASSERT_TRUE(pool.add(7, &first, true, nullptr));
    EXPECT_FALSE(pool.add(7, &second, true, "other"));  // taken: the first entry stays
    while (!named.load()) std::this_thread::yield();
    EXPECT_EQ(object_name, "oxa:tp[7]");
    EXPECT_EQ(os_name, "oxa:tp[7]");

    // The result says whether this call made the request. A repeated stop and an unknown id such
    // as 8 both give false.
    EXPECT_TRUE(pool.stop(7));
    EXPECT_FALSE(pool.stop(7));  // already asked
    EXPECT_FALSE(pool.stop(8));
    // Starts at a value that none of the checks expect, so they show that remove really wrote the
    // code.
    std::int32_t code = -7;
    // A removal gives 1 with code 0. Once the entry is gone the same call gives -1 with code 2.
    EXPECT_EQ(pool.remove(7, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first.disposed.load(), 1);
    EXPECT_EQ(second.disposed.load(), 0);
    EXPECT_EQ(pool.remove(7, &code), -1);
    EXPECT_EQ(code, 2);
}

// The third argument of add is false, so the entry exists but its thread isn't started. There is
// nothing to stop, yet remove must still succeed and free the id.
TEST(ThreadPool, IdleEntryIsRemovedWithoutDisposingItsBody) {
    thread_pool pool;
    loop_body idle;
    ASSERT_TRUE(pool.add(1, &idle, false, "idle"));
    EXPECT_FALSE(pool.stop(1));  // never started
    std::int32_t code = -7;
    EXPECT_EQ(pool.remove(1, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(idle.disposed.load(), 0);  // its thread never held it
}

TEST(ThreadPool, FailedThreadCreationRefusesTheEntry) {
    thread_pool pool;
    loop_body body;
    {
        // Thread creation fails while this object lives. The block ends before the second add,
        // which then succeeds with the same body and id.
        failing_creation fail;
        EXPECT_FALSE(pool.add(3, &body, true, nullptr));
    }
    EXPECT_EQ(body.disposed.load(), 0);  // still the caller's
    std::int32_t code = -7;
    EXPECT_EQ(pool.remove(3, &code), -1);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(pool.add(3, &body, true, nullptr));  // the id stayed free
    pool.stop(3);
    EXPECT_EQ(pool.remove(3), 1);
    EXPECT_EQ(body.disposed.load(), 1);
}

// Four threads stop and remove the same entry at once. Several may report success, hence the lower
// bound on removed, but the body must be disposed of exactly once. The 30 rounds vary the
// interleaving.
TEST(ThreadPool, ConcurrentRemovalsOfOneEntryJoinItOnce) {
    for (int round = 0; round < 30; ++round) {
        thread_pool pool;
        loop_body body;
        ASSERT_TRUE(pool.add(5, &body, true, nullptr));
        std::atomic<int> removed{0};
        std::vector<std::thread> removers;
        for (int i = 0; i < 4; ++i) {
            removers.emplace_back([&] {
                // Each remover asks for the stop first, because the join would otherwise wait for
                // a body that sleeps for an hour at a time.
                pool.stop(5);
                if (pool.remove(5) == 1) removed.fetch_add(1);
            });
        }
        for (auto& t : removers) t.join();
        EXPECT_EQ(body.disposed.load(), 1);
        EXPECT_GE(removed.load(), 1);
        EXPECT_EQ(pool.remove(5), -1);
    }
}

// The body calls remove for its own id, which would mean joining itself. The pool must refuse and
// keep the entry, so that another thread can still stop and remove it.
TEST(ThreadPool, AThreadCannotRemoveItsOwnEntry) {
    thread_pool pool;
    std::atomic<int> result{-7}, code{-7};
    loop_body body([&](loop_body&) {
        std::int32_t c = -7;
        result = pool.remove(9, &c);
        code = c;
    });
    ASSERT_TRUE(pool.add(9, &body, true, nullptr));
    while (result.load() == -7) std::this_thread::yield();
    EXPECT_EQ(result.load(), 0);  // as a failed join: the entry stays
    EXPECT_EQ(code.load(), 1);
    pool.stop(9);
    EXPECT_EQ(pool.remove(9), 1);
}

// The bodies are declared outside the pool's block because the pool works with raw pointers to
// them until its destructor has joined the threads.
TEST(ThreadPool, DestructorStopsAndJoinsEveryEntry) {
    std::vector<std::unique_ptr<loop_body>> bodies;
    {
        thread_pool pool;
        for (std::uint64_t id = 0; id < 16; ++id) {
            bodies.push_back(std::make_unique<loop_body>());
            // The ids are 0, 3, 6 up to 45. Bodies 0, 4, 8 and 12 are added idle, so the
            // destructor must dispose of the other twelve and leave these four alone.
            ASSERT_TRUE(pool.add(id * 3, bodies.back().get(), id % 4 != 0, nullptr));
        }
    }
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->disposed.load(), i % 4 != 0 ? 1 : 0) << i;
}

// Each channel adds its index to its own slot, so a wrong or missing channel shows.
class channel_job : public asyncproc_pool::func {
public:
    explicit channel_job(std::uint32_t channels) : calls(channels) {}
    // The call is counted before the throw, so a failing channel still shows that it ran.
    void process(std::uint32_t index) override {
        calls[index].fetch_add(1);
        if (index == throw_on) throw std::runtime_error("channel failed");
    }
    std::vector<std::atomic<int>> calls;
    // The default matches no channel index, so nothing throws unless a test sets it.
    std::uint32_t throw_on = ~0u;
};

// Zero workers and a second start are both refused, and the refused start leaves the four workers
// in place.
TEST(AsyncProcPool, EveryWorkerProcessesItsChannelOncePerRun) {
    asyncproc_pool pool;
    EXPECT_FALSE(pool.start(0));
    ASSERT_TRUE(pool.start(4));
    EXPECT_FALSE(pool.start(2));  // already started
    EXPECT_EQ(pool.size(), 4u);
    channel_job job(4);
    for (int run = 1; run <= 2000; ++run) {
        pool.run(&job);
        // The counters are read right after run returns, so run must wait for all four workers. A
        // channel that is skipped or run twice shows up in that very round.
        for (std::uint32_t c = 0; c < 4; ++c) ASSERT_EQ(job.calls[c].load(), run) << c;
    }
}

// The second argument picks how many workers take part, counted from channel 0. Channels 2 and 3
// must stay untouched by the 500 runs with two.
TEST(AsyncProcPool, RunNWakesOnlyTheFirstWorkers) {
    asyncproc_pool pool;
    ASSERT_TRUE(pool.start(4));
    channel_job job(4);
    pool.run_n(&job, 0);  // returns at once
    for (auto& c : job.calls) EXPECT_EQ(c.load(), 0);
    for (int i = 0; i < 500; ++i) pool.run_n(&job, 2);
    EXPECT_EQ(job.calls[0].load(), 500);
    EXPECT_EQ(job.calls[1].load(), 500);
    EXPECT_EQ(job.calls[2].load(), 0);
    EXPECT_EQ(job.calls[3].load(), 0);
    pool.run_n(&job, 9);  // more than there are workers: all of them, once
    // The request for 9 is cut to the four workers, so channels 0 and 1 go from 500 to 501 and the
    // others from 0 to 1.
    for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(job.calls[c].load(), c < 2 ? 501 : 1);
}

// Each worker writes only the array slots of its own index, so no lock is needed, and the test
// reads them after run has returned.
TEST(AsyncProcPool, WorkersAreNamedByChannel) {
    class naming_job : public asyncproc_pool::func {
    public:
        void process(std::uint32_t index) override {
            names[index] = os_thread_name();
            object_names[index] = current_thread()->name();
        }
        std::string names[3], object_names[3];
    } job;
    asyncproc_pool pool;
    ASSERT_TRUE(pool.start(3));
    pool.run(&job);
    for (int i = 0; i < 3; ++i) {
        const std::string expected = "oxa:ap[i=" + std::to_string(i) + "]";
        EXPECT_EQ(job.names[i], expected);
        EXPECT_EQ(job.object_names[i], expected);
    }
}

// Channel 1 throws in all 100 runs. Its count reaches 100 only if the worker survives the
// exception, and run returns only if the failed channel is still reported as finished.
TEST(AsyncProcPool, ThrowingChannelStillCompletesTheRun) {
    asyncproc_pool pool;
    ASSERT_TRUE(pool.start(3));
    channel_job job(3);
    job.throw_on = 1;
    for (int i = 0; i < 100; ++i) pool.run(&job);
    for (auto& c : job.calls) EXPECT_EQ(c.load(), 100);
}

// Takes the pool through its states: not started, failed start, started, stopped and started
// again. In the states without workers, run must return at once without calling the job.
TEST(AsyncProcPool, StopEmptiesAndFailedStartKeepsNothingWaiting) {
    asyncproc_pool pool;
    channel_job job(2);
    pool.run(&job);  // not started: nothing to do, no wait
    {
        failing_creation fail;
        EXPECT_FALSE(pool.start(3));
    }
    EXPECT_EQ(pool.size(), 0u);
    pool.run(&job);  // no worker to wait for
    pool.stop();
    ASSERT_TRUE(pool.start(2));
    pool.run(&job);
    pool.stop();
    EXPECT_EQ(pool.size(), 0u);
    pool.run(&job);
    // Of the four runs so far only one found workers, so both channels stand at 1.
    EXPECT_EQ(job.calls[0].load(), 1);
    EXPECT_EQ(job.calls[1].load(), 1);
    ASSERT_TRUE(pool.start(2));  // a stopped pool starts again
    pool.run(&job);
    EXPECT_EQ(job.calls[0].load(), 2);
}

// Task functions. The first argument value is the number of calls to answer 2.
std::atomic<int> g_calls{0};
// Answers 2 for the first n calls and 7 afterwards, so it is called n + 1 times. With n = 1, call
// 1 answers 2 and call 2 answers 7, which ends the task.
std::uint64_t repeat_task(task_args* args, thread_task*) {
    const int n = g_calls.fetch_add(1) + 1;
    return n <= static_cast<int>((*args)[0]) ? 2 : 7;
}

TEST(ThreadTask, RepeatsWhileTheFunctionAnswersTwo) {
    for (std::uint64_t repeats : {0ull, 1ull, 25ull}) {
        g_calls = 0;
        auto* task = new thread_task;
        task_args* args = thread_task::new_args();
        ASSERT_NE(args, nullptr);
        ASSERT_TRUE(args->push_back(repeats));
        // The null pool selects the default one, as the next check confirms. The argument before
        // it is the interval in milliseconds.
        ASSERT_TRUE(task->start(&repeat_task, args, "repeat", true, 6, 1, nullptr));
        EXPECT_EQ(task->pool(), &thread_pool::default_pool());
        EXPECT_EQ(task->args(), args);
        // Called again after every 2, and no more after the first other answer.
        while (g_calls.load() < static_cast<int>(repeats) + 1) std::this_thread::yield();
        // The loop above waits for the expected calls first, since an earlier stop could cut them
        // short. The count is checked again after the join to catch a call too many, and the task
        // is deleted only once its thread has ended.
        EXPECT_TRUE(task->stop(true));  // removes the entry, joining the thread
        EXPECT_EQ(g_calls.load(), static_cast<int>(repeats) + 1);
        delete task;
    }
}

// No stop is requested here, so the join inside remove lasts until the function answers 7. That
// takes 40 repeats and one last call, 41 in all.
TEST(ThreadTask, RunsToTheEndWithoutAStop) {
    g_calls = 0;
    thread_pool pool;
    thread_task task;
    task_args* args = thread_task::new_args();
    args->push_back(40);
    ASSERT_TRUE(task.start(&repeat_task, args, nullptr, true, 6, 0, &pool));
    // The entry stays after the function finished; removing it joins the ended thread.
    EXPECT_EQ(pool.remove(task.id()), 1);
    EXPECT_EQ(g_calls.load(), 41);
    EXPECT_EQ(task.thread_handle(), pthread_t{});  // cleared by the stop hook
}

std::uint64_t stop_self_task(task_args* args, thread_task* task) {
    g_calls.fetch_add(1);
    // Stores the result of the stop in the arguments, where the test reads it once remove has
    // joined the thread.
    args->push_back(task->stop(true) ? 1 : 0);  // must not join itself
    return 2;
}

TEST(ThreadTask, StopWithWaitFromInsideReturnsAtOnce) {
    g_calls = 0;
    thread_pool pool;
    thread_task task;
    task_args* args = thread_task::new_args();
    ASSERT_TRUE(task.start(&stop_self_task, args, "self", true, 6, 0, &pool));
    EXPECT_EQ(pool.remove(task.id()), 1);
    EXPECT_EQ(g_calls.load(), 1);  // the stop ended the loop despite the 2
    ASSERT_EQ(args->size(), 1u);
    EXPECT_EQ((*args)[0], 1u);
}

std::uint64_t throwing_task(task_args*, thread_task*) {
    g_calls.fetch_add(1);
    throw std::runtime_error("task failed");
}

// Keeps asking for another call, so only a stop request can end a task that runs it.
std::uint64_t forever_task(task_args*, thread_task*) {
    g_calls.fetch_add(1);
    return 2;
}

TEST(ThreadTask, ExceptionEndsTheTaskAndStopInterruptsTheInterval) {
    g_calls = 0;
    thread_pool pool;
    thread_task thrower;
    ASSERT_TRUE(thrower.start(&throwing_task, thread_task::new_args(), "t", true, 6, 0, &pool));
    EXPECT_EQ(pool.remove(thrower.id()), 1);  // the exception ended the task: the join returns
    EXPECT_EQ(g_calls.load(), 1);

    // An hour's interval: only the stop request can end this wait.
    g_calls = 0;
    thread_task sleeper;
    ASSERT_TRUE(
        sleeper.start(&forever_task, thread_task::new_args(), "s", true, 6, 3600000, &pool));
    // Without the wait, stop only makes the request. The entry stays in the pool and the remove
    // below joins the thread.
    EXPECT_TRUE(sleeper.stop(false));
    EXPECT_EQ(pool.remove(sleeper.id()), 1);
    // The interval is waited before the first call too, so a task stopped during it never calls
    // its function.
    EXPECT_EQ(g_calls.load(), 0);
}

// Task ids count upwards, so the test can guess the next one and occupy it. If a gets id 5, the
// squatter takes 6 and b, which is given 6, can't be added.
TEST(ThreadTask, IdsIncreaseAndATakenIdFailsTheStart) {
    thread_pool pool;
    loop_body squatter;
    thread_task a;
    ASSERT_TRUE(a.start(&forever_task, nullptr, "a", false, 6, 0, &pool));  // idle entry
    ASSERT_TRUE(pool.add(a.id() + 1, &squatter, false, "squatter"));
    auto* b = new thread_task;
    EXPECT_FALSE(b->start(&forever_task, thread_task::new_args(), "b", true, 6, 0, &pool));
    // A failed start still leaves the id it tried on the task.
    EXPECT_EQ(b->id(), a.id() + 1);
    delete b;  // still the caller's
    // Succeeds although the entry was never started, whereas the pool's own stop gives false for
    // an idle entry.
    EXPECT_TRUE(a.stop(true));
    // Takes the squatter out while it still exists: it was declared after the pool and is
    // therefore destroyed before it.
    EXPECT_EQ(pool.remove(a.id() + 1), 1);
}

}  // namespace
