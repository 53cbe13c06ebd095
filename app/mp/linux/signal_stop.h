// SIGINT and SIGTERM end the program within a few seconds, whatever its stop
// waits for.
//
// A signal stops the run loop, and the usual stop follows (settings, presets,
// the database's safety copy). That stop waits for the core's threads, and a
// thread held in a system call that never returns (a file on a dead share, a
// device) would keep the program alive past every later signal, which the
// blocked mask then leaves unread. So a watch of its own reads the host's
// signalfd from the start to the end: the first signal, read by the watch or
// by a loop, starts kSignalStopMs; when the program has not ended by then, or
// another signal comes, the log says so and the process ends at once with
// kExitCheckFailed, taking the SMB client's folder in the temporary folder
// with it (which the end of the static objects would have removed). What
// the database committed stays: SQLite's journal takes back an open
// transaction at the next open.
//
// Threads: made and destroyed by the main thread once SIGINT and SIGTERM are
// blocked (the watch's thread inherits the mask); Take and Taken from the main
// thread. The watch reads the signals sent to the process (kill); one raised
// on the main thread only the main thread can read, with Take.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "linux/unique_fd.h"

namespace ovix::mp::host {

class CHostLog;

// How long the stop after a signal may take before the process ends without
// it: far more than a stop takes when nothing hangs (tens of milliseconds),
// short enough for a service manager or a user at a terminal. The stop
// writes the settings, the presets and the database's safety copy, and on a
// loaded machine a write that waits on the disk, or a window's GL teardown
// under the address sanitizer, took over a second without hanging: a limit
// of a second cut such a stop short and lost what it was writing.
inline constexpr int kSignalStopMs = 5000;

class CSignalStop {
public:
    // Watches `signals` (the host's signalfd, borrowed: it outlives this
    // object). When the watch takes a signal it writes to the eventfd `wake`
    // (borrowed too), so that a loop waiting in poll looks at Taken.
    CSignalStop(CHostLog& log, int signals, int wake, int limit_ms = kSignalStopMs);
    // Ends the watch: the program's stop is over.
    ~CSignalStop();
    CSignalStop(const CSignalStop&) = delete;
    CSignalStop& operator=(const CSignalStop&) = delete;

    // Whether the watch started (false without a thread or descriptor: the
    // loops then read their signals alone, as they do with Take).
    bool Watching() const { return thread_.joinable(); }
    // Reads a signal the signalfd holds for this thread or the process; true
    // when one was read now or taken before (the loop stops).
    bool Take();
    // Whether a signal has been taken, by the watch or by Take.
    bool Taken() const { return first_signal_.load() != 0; }

private:
    // The watch's thread.
    void Watch();
    // Notes the first signal (logged; the time starts); a later one ends the
    // process.
    void Note(int signal);
    // Ends the process where it stands; the log said why.
    [[noreturn]] static void EndNow();

    CHostLog& log_;
    const int signals_;
    const int wake_;
    const int limit_ms_;
    CUniqueFd kick_;                       // eventfd: a signal taken by Take, or the end
    std::atomic<int> first_signal_{0};     // the first signal taken, 0 before
    std::atomic<int64_t> deadline_ms_{0};  // monotonic ms the stop must end by, 0 before
    std::atomic<bool> ending_{false};      // the destructor runs: the watch returns
    std::thread thread_;
};

}  // namespace ovix::mp::host
