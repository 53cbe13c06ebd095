// The "kqueue" back end on native epoll, keeping kqueue's semantics.

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "ovixnet/back_ends.h"

namespace ovix::net {

namespace {
constexpr uint8_t kRegistered = 1;
constexpr uint8_t kWriteArmed = 2;
}  // namespace

CoreDevice_KQueue::~CoreDevice_KQueue() = default;

bool CoreDevice_KQueue::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    if (!CoreDevice::Init(requested, maximum, flags)) return false;
    ep_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!ep_) return false;
    try {
        events_.resize(static_cast<size_t>(capacity > 0 ? capacity : 1) * 2);
    } catch (...) {
        return false;
    }
    early_send = 1;
    ready = 1;
    return true;
}

void CoreDevice_KQueue::Arm(Slot& s, bool write) {
    if (s.fd < 0) return;
    epoll_event ev{};
    // Once the peer has ended its input there is nothing more to read; errors and hang-ups
    // are reported without asking.
    ev.events = (s.input_ended ? 0u : (EPOLLIN | EPOLLRDHUP)) | (write ? EPOLLOUT : 0u);
    ev.data.u64 =
        (static_cast<uint64_t>(static_cast<uint32_t>(s.fd)) << 32) | static_cast<uint32_t>(s.index);
    const int op = (s.back_end_flags & kRegistered) ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(ep_.get(), op, s.fd, &ev) != 0) {
        if (op == EPOLL_CTL_ADD) {
            s.error = errno;
            s.events |= EVENT_ERROR;
            s.pending_events |= EVENT_ERROR;
        }
        return;
    }
    s.back_end_flags = static_cast<uint8_t>(kRegistered | (write ? kWriteArmed : 0));
}

void CoreDevice_KQueue::OnAdd(Slot* s) {
    CoreDevice::OnAdd(s);
    Arm(*s, true);  // read always; write once (a connect completes with it)
}

void CoreDevice_KQueue::OnRemove(Slot* s) {
    CoreDevice::OnRemove(s);
    if ((s->back_end_flags & kRegistered) && s->fd >= 0)
        ::epoll_ctl(ep_.get(), EPOLL_CTL_DEL, s->fd, nullptr);
    s->back_end_flags = 0;
}

void CoreDevice_KQueue::OnQueued(Slot* s, int32_t bytes) {
    CoreDevice::OnQueued(s, bytes);
    // The early send has taken what it could: only what is left (or a connect still under
    // way) needs the write interest.
    const bool left =
        s->send_buffer.size != 0 || s->urgent_send_buffer.size != 0 || s->state == STATE_CONNECTING;
    if (s->state != STATE_REMOVED && left && !(s->back_end_flags & kWriteArmed)) Arm(*s, true);
}

int32_t CoreDevice_KQueue::Poll(int64_t) {
    const int n =
        ::epoll_wait(ep_.get(), events_.data(), static_cast<int>(events_.size()), wait_ms);
    if (n == -1) {
        if (errno == EINTR) return 0;
        ++errors;
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        const epoll_event& e = events_[k];
        const int32_t index = static_cast<int32_t>(e.data.u64 & 0xFFFFFFFFu);
        const int fd = static_cast<int>(e.data.u64 >> 32);
        if (index < 0 || index >= capacity) continue;
        Slot& s = slots()[index];
        if (s.state == STATE_FREE || s.fd != fd) continue;
        // A reset or a refused connect closes at once, as kqueue's EV_EOF with an error. The
        // peer's end of input alone (its write side shut) lets what was read be delivered and
        // what is queued be sent first.
        const bool hangup = (e.events & (EPOLLERR | EPOLLHUP)) != 0;
        const bool input_end = (e.events & EPOLLRDHUP) != 0;
        if (hangup) s.events |= EVENT_CLOSE;
        if (e.events & EPOLLOUT) {
            // The write interest is one-shot.
            Arm(s, false);
            if (!(hangup && s.state == STATE_CONNECTING)) SendStep(s, MSG_NOSIGNAL);
            // Data that one send could not take keeps the write interest armed.
            if (s.send_buffer.size != 0 || s.urgent_send_buffer.size != 0) Arm(s, true);
        }
        if ((e.events & (EPOLLIN | EPOLLPRI | EPOLLRDHUP)) && s.input_ended == 0) {
            if (s.state == STATE_LISTENING) {
                s.events |= EVENT_RECEIVED;
            } else if (s.state == STATE_CONNECTING && input_end) {
                s.events |= EVENT_CLOSE;
            } else if (s.state != STATE_CONNECTING) {
                if ((e.events & EPOLLPRI) && urgent_enabled) UrgentStep(s);
                // Everything before the end of input has been read once a read takes less
                // than it asked for (or nothing at all, which marks the end by itself).
                if (!ReceiveStep(s) && input_end) InputEnded(s);
                if (s.input_ended) Arm(s, (s.back_end_flags & kWriteArmed) != 0);
            }
        }
    }
    return 0;
}

}  // namespace ovix::net
