#include "linux/signal_stop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "linux/host_log.h"
#include "linux/run_end.h"
#include "linux/ui_queue.h"
#include "shares/smb_client.h"

namespace ovix::mp::host {

namespace {

// Reads one signal from the signalfd; its number, or 0 when none was there.
int ReadSignal(int signals) {
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != sizeof info) return 0;
    return static_cast<int>(info.ssi_signo);
}

void Kick(int event) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(event, &one, sizeof one);
}

}  // namespace

CSignalStop::CSignalStop(CHostLog& log, int signals, int wake, int limit_ms)
    : log_(log),
      signals_(signals),
      wake_(wake),
      limit_ms_(limit_ms),
      kick_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (signals_ < 0 || !kick_.Valid()) return;
    try {
        thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        // Without the watch the loops still stop at a signal.
    }
}

CSignalStop::~CSignalStop() {
    if (!thread_.joinable()) return;
    ending_.store(true);
    Kick(kick_.Get());
    thread_.join();
}

bool CSignalStop::Take() {
    if (const int signal = ReadSignal(signals_); signal != 0) {
        Note(signal);
        if (thread_.joinable()) Kick(kick_.Get());
    }
    return Taken();
}

void CSignalStop::Note(int signal) {
    int none = 0;
    if (!first_signal_.compare_exchange_strong(none, signal)) {
        log_.Line("signal %s again: ending now, without the rest of the stop", ::strsignal(signal));
        EndNow();
    }
    deadline_ms_.store(MonotonicMs() + limit_ms_);
    log_.Line("signal %s: stopping", ::strsignal(signal));
}

void CSignalStop::EndNow() {
    // No static object ends after _exit, so the SMB client's folder made in
    // the temporary folder would stay there, one more a run.
    smb::RemoveMadeStateFoldersNow();
    ::_exit(kExitCheckFailed);
}

void CSignalStop::Watch() {
    for (;;) {
        int timeout = -1;
        if (const int64_t deadline = deadline_ms_.load(); deadline != 0)
            timeout = static_cast<int>(std::max<int64_t>(0, deadline - MonotonicMs()));
        pollfd fds[2] = {{signals_, POLLIN, 0}, {kick_.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ending_.load()) return;
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(kick_.Get(), &count, sizeof count);
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            if (const int signal = ReadSignal(signals_); signal != 0) {
                Note(signal);
                Kick(wake_);
            }
        }
        const int64_t deadline = deadline_ms_.load();
        if (deadline != 0 && MonotonicMs() >= deadline) {
            log_.Line(
                "the stop still runs %d ms after the signal: ending now, without the rest "
                "of it",
                limit_ms_);
            EndNow();
        }
    }
}

}  // namespace ovix::mp::host
