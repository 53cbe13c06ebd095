// Threads and thread bodies: start, names, stop/pause/resume, exit callbacks, failed thread
// creation, priorities, and the time primitives.

#include "oxalib/thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_test_support.h"

namespace {

using namespace oxa::threads;

// A body that runs a test-supplied function and records its hooks.
class lambda_body : public thread_func {
public:
    explicit lambda_body(std::function<void(lambda_body&)> fn = {}) : fn_(std::move(fn)) {}
    void on_start() override { started.fetch_add(1); }
    void on_stop() override { stopped.fetch_add(1); }
    void dispose() override { disposed.fetch_add(1); }
    std::uint32_t run() override {
        ran.fetch_add(1);
        if (fn_) fn_(*this);
        return 0;
    }
    std::atomic<int> started{0}, stopped{0}, disposed{0}, ran{0};

private:
    std::function<void(lambda_body&)> fn_;
};

using thread_test::failing_creation;
using thread_test::os_thread_name;

TEST(Thread, DefaultNameIsTheObjectAddress) {
    thread idle;
    char expected[64];
    std::snprintf(expected, sizeof expected, "oxa:obj[%016llX]",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&idle)));
    EXPECT_EQ(idle.name(), expected);
    EXPECT_FALSE(idle.is_running());  // a null body does not start
    EXPECT_EQ(idle.join(), ESRCH);    // and needs no join
}

TEST(Thread, RunsBodyAndNamesTheSystemThreadShortened) {
    std::string os_name, object_name;
    thread* current = nullptr;
    std::uint64_t tid = 0;
    lambda_body body([&](lambda_body& b) {
        os_name = os_thread_name();
        current = current_thread();
        object_name = current != nullptr ? current->name() : "";
        tid = static_cast<std::uint64_t>(syscall(SYS_gettid));
    });
    thread t(&body, "worker-with-a-long-name");
    ASSERT_NE(t.handle(), pthread_t{});
    EXPECT_EQ(t.join(), 0);
    EXPECT_EQ(os_name, "worker-with-a-l");  // the system keeps 15 characters
    EXPECT_EQ(object_name, "worker-with-a-long-name");
    EXPECT_EQ(current, &t);
    EXPECT_EQ(t.system_id(), tid);
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(body.started.load(), 1);
    EXPECT_EQ(body.ran.load(), 1);
    EXPECT_EQ(body.stopped.load(), 1);
    EXPECT_EQ(body.owner(), &t);
    EXPECT_EQ(t.join(), ESRCH);  // a joined thread is not joined again
    t.set_func(nullptr);
    EXPECT_EQ(body.disposed.load(), 1);
    EXPECT_EQ(current_thread(), nullptr);  // not a foundation thread
}

TEST(Thread, ShortenedNameNeverSplitsACharacter) {
    std::string os_name;
    lambda_body body([&](lambda_body&) { os_name = os_thread_name(); });
    // 14 ASCII bytes, then a two-byte character that would straddle the 15-byte cut.
    thread t(&body, "abcdefghijklmn\xC3\xA9xyz");
    t.join();
    EXPECT_EQ(os_name, "abcdefghijklmn");
}

TEST(Thread, FailedCreationLeavesNoRunningThread) {
    lambda_body body;
    {
        failing_creation fail;
        thread t(&body, "never");
        EXPECT_FALSE(t.is_running());
        EXPECT_EQ(t.handle(), pthread_t{});
        EXPECT_EQ(t.join(), ESRCH);  // answered without asking the system
        EXPECT_FALSE(t.start());
        EXPECT_FALSE(t.is_running());
    }
    EXPECT_EQ(body.ran.load(), 0);
    // The same body starts once creation works again.
    thread t(nullptr, "later");
    t.set_func(&body);
    EXPECT_TRUE(t.start());
    EXPECT_EQ(t.join(), 0);
    EXPECT_EQ(body.ran.load(), 1);
}

TEST(ThreadBody, StopPauseAndSleepUnlessStopped) {
    lambda_body body;
    EXPECT_TRUE(body.sleep_unless_stopped(0));  // running, no stop: go on at once
    EXPECT_FALSE(body.wait_stop_request(0));
    EXPECT_FALSE(body.wait_stop_request(1));  // times out without a stop
    body.pause();
    EXPECT_TRUE(body.is_paused());
    body.resume();
    EXPECT_FALSE(body.is_paused());
    body.pause();
    body.request_stop();  // wakes the paused body
    EXPECT_FALSE(body.is_paused());
    EXPECT_FALSE(body.sleep_unless_stopped(0));
    EXPECT_FALSE(body.sleep_unless_stopped(60000));  // a pending stop never waits
    body.pause();                                    // a pause after the stop changes nothing
    EXPECT_FALSE(body.is_paused());
    EXPECT_TRUE(body.wait_stop_request(0));
}

TEST(ThreadBody, StopRequestWakesAPausedThreadAndAWaitingOne) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> result{-1};
        lambda_body paused([&](lambda_body& b) { result = b.sleep_unless_stopped(0) ? 1 : 0; });
        paused.pause();
        thread t(&paused, "paused");
        t.request_stop();
        EXPECT_EQ(t.join(), 0);
        EXPECT_EQ(result.load(), 0);
        EXPECT_TRUE(t.is_stop_requested());

        // A long interval ends at the stop request, not at its deadline.
        lambda_body waiting(
            [&](lambda_body& b) { result = b.sleep_unless_stopped(3600000) ? 1 : 0; });
        thread w(&waiting, "waiting");
        w.request_stop();
        EXPECT_EQ(w.join(), 0);
        EXPECT_EQ(result.load(), 0);
    }
}

TEST(ThreadBody, PauseResumeLoopCountsEveryResume) {
    // The body works once per resume: pause after each step, the owner resumes it.
    std::atomic<int> steps{0};
    lambda_body body([&](lambda_body& b) {
        while (b.sleep_unless_stopped(0)) {
            b.pause();
            steps.fetch_add(1);
        }
    });
    body.pause();
    thread t(&body, "stepper");
    for (int i = 1; i <= 200; ++i) {
        body.resume();
        while (steps.load() < i) std::this_thread::yield();
        EXPECT_EQ(steps.load(), i);  // one resume, one step
        while (!body.is_paused()) std::this_thread::yield();
    }
    t.request_stop();
    t.join();
    EXPECT_EQ(steps.load(), 200);
}

struct exit_probe {
    std::string target_name;  // the record is already detached when the callbacks run
    std::atomic<int> global_runs{0};
    std::atomic<int> own_runs{0};
    std::atomic<int> non_null_argument{0};
};

void on_global_exit(void* argument, void* user) {
    auto* p = static_cast<exit_probe*>(user);
    if (argument != nullptr) p->non_null_argument.fetch_add(1);
    if (os_thread_name() == p->target_name) p->global_runs.fetch_add(1);
}

void on_own_exit(void* argument, void* user) {
    auto* p = static_cast<exit_probe*>(user);
    if (argument != nullptr) p->non_null_argument.fetch_add(1);
    p->own_runs.fetch_add(1);
}

TEST(Thread, ExitCallbacksRunAtThreadEndAndPrivateExitSkipsTheGlobalOnes) {
    constexpr std::uint64_t kKey = 0x7e57ca11ba5eull;
    for (bool private_exit : {false, true}) {
        exit_probe probe;
        ASSERT_NE(global_exit_callbacks(), nullptr);
        global_exit_callbacks()->add(kKey, &on_global_exit, &probe);
        bool had_list = false;
        lambda_body body([&](lambda_body&) {
            oxa::os::callback_list* own = thread_exit_callbacks();
            had_list = own != nullptr;
            if (own) own->add(1, &on_own_exit, &probe);
        });
        probe.target_name = "exit-probe";
        thread t(nullptr, "exit-probe");
        t.set_private_exit(private_exit);
        t.set_func(&body);
        ASSERT_TRUE(t.start());
        t.join();
        void* user = nullptr;
        EXPECT_TRUE(global_exit_callbacks()->remove(kKey, &user));
        EXPECT_EQ(user, &probe);
        EXPECT_TRUE(had_list);
        EXPECT_EQ(probe.own_runs.load(), 1);
        EXPECT_EQ(probe.global_runs.load(), private_exit ? 0 : 1);
        EXPECT_EQ(probe.non_null_argument.load(), 0);
    }
    EXPECT_EQ(thread_exit_callbacks(), nullptr);  // the test's own thread has no record
}

TEST(Thread, EarlyExitCleanupRunsTheCallbacksOnce) {
    exit_probe probe;
    int runs_right_after = -1;
    lambda_body body([&](lambda_body&) {
        thread_exit_callbacks()->add(1, &on_own_exit, &probe);
        thread_exit_cleanup();
        runs_right_after = probe.own_runs.load();
    });
    thread t(&body, "early-exit");
    t.join();
    EXPECT_EQ(runs_right_after, 1);
    EXPECT_EQ(probe.own_runs.load(), 1);                // the record was gone at the thread's end
    std::thread([] { thread_exit_cleanup(); }).join();  // no record: only the pool goes
}

TEST(Thread, ThrowingBodyOrExitFromInsideStillEndsCleanly) {
    exit_probe probe;
    lambda_body thrower([&](lambda_body&) {
        thread_exit_callbacks()->add(1, &on_own_exit, &probe);
        throw std::runtime_error("body failed");
    });
    thread a(&thrower, "thrower");
    EXPECT_EQ(a.join(), 0);
    EXPECT_FALSE(a.is_running());
    EXPECT_EQ(thrower.stopped.load(), 1);

    std::atomic<bool> after_exit{false};
    lambda_body exiter([&](lambda_body&) {
        thread_exit_callbacks()->add(1, &on_own_exit, &probe);
        exit_thread();
        after_exit = true;
    });
    thread b(&exiter, "exiter");
    EXPECT_EQ(b.join(), 0);
    EXPECT_FALSE(after_exit.load());
    EXPECT_FALSE(b.is_running());
    EXPECT_EQ(exiter.stopped.load(), 1);
    EXPECT_EQ(probe.own_runs.load(), 2);  // both records were released
}

TEST(Thread, JoinUnlockedReleasesTheMutexWhileJoining) {
    mutex m;
    std::atomic<int> inside{0};
    bool self_join = false;
    lambda_body body([&](lambda_body& b) {
        m.lock();  // blocks until the joiner releases it
        inside.fetch_add(1);
        self_join = join_unlocked(b.owner(), m);  // our own thread: true, no join
        m.unlock();
    });
    m.lock();
    thread t(&body, "joined");
    EXPECT_TRUE(join_unlocked(&t, m));
    EXPECT_EQ(inside.load(), 1);
    EXPECT_TRUE(self_join);
    m.unlock();  // held again on return
}

TEST(Thread, PriorityLevelsMapOntoThePolicyRange) {
    // The body blocks (never spins: at a real-time priority it could starve the test).
    lambda_body body([&](lambda_body& b) { b.sleep_unless_stopped(3600000); });
    thread t(&body, "prio");
    int policy = -1;
    sched_param param{};
    // The default policy's bounds are both 0: level 12 and level 0 give 0.
    EXPECT_TRUE(t.set_priority(12, 0));
    ASSERT_EQ(pthread_getschedparam(t.handle(), &policy, &param), 0);
    EXPECT_EQ(param.sched_priority, sched_get_priority_max(policy));

    if (!t.set_priority(0, SCHED_RR)) {
        t.request_stop();
        t.join();
        GTEST_SKIP() << "real-time scheduling not permitted here";
    }
    const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
    for (int level = 0; level <= 12; ++level) {
        ASSERT_TRUE(t.set_priority(level, level % 2 ? 0 : SCHED_RR));  // 0 keeps SCHED_RR
        ASSERT_EQ(pthread_getschedparam(t.handle(), &policy, &param), 0);
        EXPECT_EQ(policy, SCHED_RR);
        // ceil(level / 12 * (hi - lo) + lo) in exact integer arithmetic.
        const int span = level * (hi - lo);
        const int expected = lo + span / 12 + (span % 12 != 0 ? 1 : 0);
        EXPECT_EQ(param.sched_priority, expected) << "level " << level;
    }
    EXPECT_TRUE(t.set_priority(6, SCHED_OTHER));
    t.request_stop();
    t.join();
    EXPECT_FALSE(t.set_priority(6, 0));  // no thread any more
}

TEST(Time, ClocksAgreeWithTheSystem) {
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const std::uint64_t mono = oxa::time::monotonic_ms();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(mono, std::uint64_t(before.tv_sec) * 1000 + before.tv_nsec / 1000000);
    EXPECT_LE(mono, std::uint64_t(after.tv_sec) * 1000 + after.tv_nsec / 1000000);

    // The bounds come from the precise wall clock: std::time() reads the
    // kernel's coarse clock, which may still show the second before.
    timespec wall0{}, wall1{};
    clock_gettime(CLOCK_REALTIME, &wall0);
    oxa::time::time_of_day tod{};
    oxa::time::time_ms tms{};
    oxa::time::get_time_of_day(tod);
    oxa::time::get_time_ms(tms);
    clock_gettime(CLOCK_REALTIME, &wall1);
    EXPECT_GE(tod.seconds, wall0.tv_sec);
    EXPECT_LE(tms.seconds, wall1.tv_sec);
    EXPECT_LT(tod.microseconds, 1000000);
    EXPECT_LT(tms.milliseconds, 1000);

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (std::uint32_t ms : {0u, 1u, 999u, 1500u, 86400000u}) {
        timespec d{};
        deadline_after(ms, d);
        EXPECT_GE(d.tv_nsec, 0);
        EXPECT_LT(d.tv_nsec, 1000000000L);
        const long long diff_ms = (static_cast<long long>(d.tv_sec) - now.tv_sec) * 1000 +
                                  (d.tv_nsec - now.tv_nsec) / 1000000;
        EXPECT_GE(diff_ms, static_cast<long long>(ms));
    }
    EXPECT_TRUE(sleep_once(1));
    oxa::threads::sleep(1);
}

TEST(Time, MakeTimeUsesTheLocalZoneAndItsDaylightSaving) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    struct row {
        const char* zone;
        oxa::time::date_time dt;
        std::time_t expected;  // from Python's zoneinfo
    };
    const row rows[] = {
        {"UTC", {2026, 1, 2, 5, 1, 3, 4, 5}, 1767323045},
        {"Europe/Berlin", {2026, 7, 15, 3, 195, 12, 0, 0}, 1784109600},  // summer time
        {"Europe/Berlin", {2026, 1, 15, 4, 14, 12, 0, 0}, 1768474800},   // winter time
    };
    for (const row& r : rows) {
        setenv("TZ", r.zone, 1);
        tzset();
        EXPECT_EQ(oxa::time::make_time(r.dt), r.expected) << r.zone;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
