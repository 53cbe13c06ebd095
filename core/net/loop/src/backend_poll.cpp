// The poll back end and the poll-compatible function over select.

#include <oxalib/thread.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "ovixnet/back_ends.h"

namespace ovix::net {

namespace {

// One scan of all entries with a zero timeout; the number of ready entries, or -1.
int scan(pollfd* fds, nfds_t count) {
    int ready = 0;
    for (nfds_t base = 0; base < count; base += 1024) {
        const nfds_t end = std::min<nfds_t>(count, base + 1024);
        fd_set rd, wr, ex, urgent;
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        FD_ZERO(&urgent);
        int maxfd = -1;
        for (nfds_t i = base; i < end; ++i) {
            pollfd& p = fds[i];
            p.revents = 0;
            if (p.fd == -1) {
                p.revents = POLLERR | POLLNVAL;
                ++ready;
                continue;
            }
            if ((p.events & (POLLPRI | POLLOUT | POLLRDNORM | POLLRDBAND | POLLIN)) == 0) {
                errno = EINVAL;
                return -1;
            }
            if (p.fd < 0 || p.fd >= FD_SETSIZE) {
                // Never put into an fd set (that would write outside it).
                p.revents = POLLNVAL;
                ++ready;
                continue;
            }
            if (p.events & (POLLIN | POLLRDNORM)) FD_SET(p.fd, &rd);
            if (p.events & POLLOUT) FD_SET(p.fd, &wr);
            if (p.events & (POLLPRI | POLLRDBAND)) FD_SET(p.fd, &urgent);
            FD_SET(p.fd, &ex);
            maxfd = std::max(maxfd, p.fd);
        }
        if (maxfd < 0) continue;
        timeval tv{0, 0};
        if (::select(maxfd + 1, &rd, &wr, &ex, &tv) == -1) {
            if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) break;
            continue;
        }
        for (nfds_t i = base; i < end; ++i) {
            pollfd& p = fds[i];
            if (p.fd < 0 || p.fd >= FD_SETSIZE) continue;
            if (FD_ISSET(p.fd, &rd)) p.revents |= ReadHangup(p.fd) ? POLLHUP : POLLRDNORM;
            if (FD_ISSET(p.fd, &wr)) p.revents |= POLLOUT;
            if (FD_ISSET(p.fd, &ex)) {
                if (HasUrgentData(p.fd)) {
                    if (FD_ISSET(p.fd, &urgent)) p.revents |= POLLPRI | POLLRDBAND;
                } else {
                    p.revents |= POLLERR;
                }
            }
            if (p.revents != 0) ++ready;
        }
    }
    return ready;
}

}  // namespace

int EmuPoll(pollfd* fds, nfds_t count, int timeout_ms) {
    if (count == 0 || fds == nullptr) {
        oxa::threads::sleep(timeout_ms < 0 ? 5 : static_cast<uint32_t>(std::min(timeout_ms, 5)));
        return 0;
    }
    int r = scan(fds, count);
    if (r != 0) return r;
    if (timeout_ms < 0) {
        for (;;) {
            oxa::threads::sleep(5);
            if ((r = scan(fds, count)) != 0) return r;
        }
    }
    const int steps = timeout_ms / 5;
    for (int i = 0; i < steps; ++i) {
        oxa::threads::sleep(5);
        if ((r = scan(fds, count)) != 0) return r;
    }
    const int rest = timeout_ms < 5 ? timeout_ms : timeout_ms % 5;
    if (rest > 0) {
        oxa::threads::sleep(static_cast<uint32_t>(rest));
        return scan(fds, count);
    }
    return 0;
}

bool CoreDevice_Poll::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    if (!CoreDevice::Init(requested, maximum, flags)) return false;
    poll_fn_ = (flags & 2) ? EmuPoll : ::poll;
    early_send = (flags & 2) ? 2 : 1;
    try {
        pollfds_.reserve(64);
        poll_slots_.reserve(64);
    } catch (...) {
        return false;
    }
    own_prepass = 1;
    ready = 1;
    return true;
}

int32_t CoreDevice_Poll::Poll(int64_t) {
    pollfds_.clear();
    poll_slots_.clear();
    const bool emulated = poll_fn_ == EmuPoll;
    for (int32_t i = used_head; i != -1; i = slots()[i].next) {
        Slot& s = slots()[i];
        OwnPrePass(s);
        if (s.fd < 0) continue;
        if (emulated && s.fd >= FD_SETSIZE) {
            s.error = EMFILE;
            s.events |= EVENT_ERROR;
            continue;
        }
        pollfd p{};
        p.fd = s.fd;
        // Linux reports urgent TCP data as POLLPRI only (never POLLRDBAND): ask for both.
        // After the peer's end of input nothing more is read; errors and hang-ups still come.
        if (s.input_ended == 0)
            p.events = urgent_enabled ? (POLLRDNORM | POLLRDBAND | POLLPRI) : POLLRDNORM;
        if (s.state != STATE_REMOVED && WantsWrite(s)) p.events |= POLLOUT;
        // The emulation refuses an entry that asks for nothing.
        if (emulated && p.events == 0) continue;
        try {
            pollfds_.push_back(p);
            poll_slots_.push_back(&s);
        } catch (...) {
            break;
        }
    }
    if (pollfds_.empty()) return 0;
    const int r = poll_fn_(pollfds_.data(), pollfds_.size(), wait_ms);
    if (r == -1) {
        ++errors;
        return -1;
    }
    if (r == 0) return 0;
    for (size_t k = pollfds_.size(); k-- > 0;) {
        const short rev = pollfds_[k].revents;
        Slot& s = *poll_slots_[k];
        if (rev == 0 || s.state == STATE_FREE || s.fd != pollfds_[k].fd) continue;
        if ((rev & (POLLIN | POLLPRI | POLLRDNORM | POLLRDBAND)) && s.input_ended == 0) {
            if (s.state == STATE_LISTENING)
                s.events |= EVENT_RECEIVED;
            else if ((rev & POLLPRI) && urgent_enabled)
                UrgentStep(s);
            else if (s.state != STATE_CONNECTING)
                ReceiveStep(s);
        }
        if (rev & POLLOUT) {
            if (!(s.state == STATE_CONNECTING && (rev & POLLHUP))) SendStep(s, MSG_NOSIGNAL);
        }
        if (rev & POLLERR) ExceptionRule(s);
        if (rev & POLLHUP) s.events |= EVENT_CLOSE;
    }
    return 0;
}

}  // namespace ovix::net
