// The watch that ends the program after a signal, in a child process each
// (the watch ends its process): a stop that hangs ends its limit after a
// signal sent to the process or raised on the main thread, a second signal
// ends it at once, and a stop that ends in time keeps its own exit.
#include "linux/signal_stop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>

#include "linux/host_log.h"
#include "linux/run_end.h"
#include "linux/unique_fd.h"

namespace ovix::mp::host::testing {
namespace {

// A limit no test waits out: only a second signal or the test's own end
// can end the child.
constexpr int kForever = 3600 * 1000;

// The limit the hung stops are given: the program's own is longer than a
// test should wait, and the watch treats any limit alike.
constexpr int kShortLimitMs = 300;

// What the host has when the watch starts: SIGINT and SIGTERM blocked on this
// thread, its signalfd and the loop's wake-up eventfd.
struct SHostSignals {
    SHostSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) std::_Exit(3);
        signals = CUniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
        wake = CUniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!signals.Valid() || !wake.Valid()) std::_Exit(3);
    }
    // Waits until the watch wakes the loop (it took a signal).
    void AwaitWake() const {
        pollfd fd{wake.Get(), POLLIN, 0};
        if (::poll(&fd, 1, -1) != 1) std::_Exit(4);
    }
    CUniqueFd signals;
    CUniqueFd wake;
};

// The rest of a stop that never ends. Should the watch not end the child,
// the alarm does, long after any limit here, and the test fails on its exit.
[[noreturn]] void HangForever() {
    ::alarm(120);
    for (;;) ::pause();
}

class SignalStop : public ::testing::Test {
protected:
    // The watch runs a thread: the child is a fresh start of the test
    // program, not a fork of a process with threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SignalStop, AHungStopEndsAfterTheLimitHoweverTheSignalCame) {
    // Sent to the process, the watch reads the signal itself and wakes the
    // loop; raised on the main thread, only the loop's Take can read it.
    EXPECT_EXIT(
        {
            SHostSignals host;
            CHostLog log;
            CSignalStop stop(log, host.signals.Get(), host.wake.Get(), kShortLimitMs);
            ::kill(::getpid(), SIGTERM);
            host.AwaitWake();
            if (!stop.Taken()) std::_Exit(5);
            HangForever();
        },
        ::testing::ExitedWithCode(kExitCheckFailed),
        "signal Terminated: stopping.*the stop still runs 300 ms after the signal: ending now");
    EXPECT_EXIT(
        {
            SHostSignals host;
            CHostLog log;
            CSignalStop stop(log, host.signals.Get(), host.wake.Get(), kShortLimitMs);
            ::raise(SIGTERM);
            if (!stop.Take()) std::_Exit(5);
            HangForever();
        },
        ::testing::ExitedWithCode(kExitCheckFailed),
        "signal Terminated: stopping.*the stop still runs 300 ms after the signal: ending now");
}

TEST_F(SignalStop, ASecondSignalEndsTheStopAtOnce) {
    EXPECT_EXIT(
        {
            SHostSignals host;
            CHostLog log;
            CSignalStop stop(log, host.signals.Get(), host.wake.Get(), kForever);
            ::kill(::getpid(), SIGTERM);
            host.AwaitWake();
            ::kill(::getpid(), SIGINT);
            HangForever();
        },
        ::testing::ExitedWithCode(kExitCheckFailed),
        "signal Terminated: stopping.*signal Interrupt again: ending now");
}

TEST_F(SignalStop, AStopThatEndsInTimeKeepsItsOwnExit) {
    EXPECT_EXIT(
        {
            SHostSignals host;
            CHostLog log;
            {
                CSignalStop stop(log, host.signals.Get(), host.wake.Get());
                if (!stop.Watching()) std::_Exit(5);
                ::kill(::getpid(), SIGTERM);
                host.AwaitWake();
                // Take finds the signal the watch took.
                if (!stop.Take()) std::_Exit(6);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "signal Terminated: stopping");
}

}  // namespace
}  // namespace ovix::mp::host::testing
