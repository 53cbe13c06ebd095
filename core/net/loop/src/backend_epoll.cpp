// The epoll interface built over select, and the "epoll" back end that runs on it.

#include <oxalib/mutex.h>
#include <oxalib/thread.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "ovixnet/back_ends.h"

namespace ovix::net {

namespace {

struct Registration {
    int fd;
    uint32_t events;
    uint64_t data;
};

struct Group {
    fd_set rd, wr, ex, urgent;
    int maxfd = -1;
    std::vector<int> fds;  // in registration order
};

struct EmuEpollInstance {
    oxa::threads::recursive_mutex lock;  // guards everything below
    std::map<int, size_t> by_fd;         // descriptor -> index in regs
    std::vector<Registration> regs;      // insertion order
    std::vector<Group> groups;
    int descriptor = 0;
    int size_hint = 0;
    bool rebuild = true;
};

constexpr uint32_t kWatched =
    EPOLLIN | EPOLLPRI | EPOLLOUT | EPOLLRDNORM | EPOLLRDBAND | EPOLLWRNORM;

std::atomic<uint32_t> g_table_spin{0};  // guards g_table
std::vector<std::unique_ptr<EmuEpollInstance>> g_table;

EmuEpollInstance* find_instance(int epfd) {
    oxa::threads::spin_guard g(g_table_spin);
    if (epfd < 1 || static_cast<size_t>(epfd) > g_table.size()) return nullptr;
    return g_table[static_cast<size_t>(epfd - 1)].get();
}

bool rebuild(EmuEpollInstance& in) {
    in.groups.clear();
    for (const Registration& r : in.regs) {
        if ((r.events & kWatched) == 0) continue;
        if (r.fd == -1) {
            errno = ENOTSOCK;
            return false;
        }
        if (in.groups.empty() || in.groups.back().fds.size() >= 1024) {
            in.groups.emplace_back();
            Group& g = in.groups.back();
            FD_ZERO(&g.rd);
            FD_ZERO(&g.wr);
            FD_ZERO(&g.ex);
            FD_ZERO(&g.urgent);
        }
        Group& g = in.groups.back();
        g.fds.push_back(r.fd);
        if (r.events & (EPOLLIN | EPOLLRDNORM)) FD_SET(r.fd, &g.rd);
        if (r.events & (EPOLLOUT | EPOLLWRNORM)) FD_SET(r.fd, &g.wr);
        if (r.events & (EPOLLPRI | EPOLLRDBAND)) FD_SET(r.fd, &g.urgent);
        FD_SET(r.fd, &g.ex);
        g.maxfd = std::max(g.maxfd, r.fd);
    }
    in.rebuild = false;
    return true;
}

// One scan with zero timeouts; the number of events written.
int scan(EmuEpollInstance& in, epoll_event* events, int maxevents) {
    int count = 0;
    for (Group& g : in.groups) {
        if (count >= maxevents) break;
        fd_set rd = g.rd, wr = g.wr, ex = g.ex;
        timeval tv{0, 0};
        if (::select(g.maxfd + 1, &rd, &wr, &ex, &tv) <= 0) continue;
        for (int fd : g.fds) {
            if (count >= maxevents) break;
            uint32_t ev = 0;
            if (FD_ISSET(fd, &rd)) ev |= ReadHangup(fd) ? EPOLLHUP : (EPOLLIN | EPOLLRDNORM);
            if (FD_ISSET(fd, &wr)) ev |= EPOLLOUT | EPOLLWRNORM;
            if (FD_ISSET(fd, &ex)) {
                if (HasUrgentData(fd)) {
                    if (FD_ISSET(fd, &g.urgent)) ev |= EPOLLPRI | EPOLLRDBAND;
                } else {
                    ev |= EPOLLERR | EPOLLHUP;
                }
            }
            if (ev == 0) continue;
            Registration& r = in.regs[in.by_fd[fd]];
            events[count].events = ev;
            events[count].data.u64 = r.data;
            ++count;
            if (r.events & EPOLLONESHOT) {
                r.events &= (EPOLLONESHOT | EPOLLET);
                in.rebuild = true;
            }
        }
    }
    return count;
}

}  // namespace

int EmuEpollCreate(int size_hint) {
    if (size_hint < 1) {
        errno = EINVAL;
        return -1;
    }
    oxa::threads::spin_guard g(g_table_spin);
    for (size_t i = 0; i < g_table.size(); ++i) {
        if (!g_table[i]) {
            g_table[i] = std::make_unique<EmuEpollInstance>();
            g_table[i]->descriptor = static_cast<int>(i + 1);
            g_table[i]->size_hint = size_hint;
            return static_cast<int>(i + 1);
        }
    }
    if (g_table.size() >= 64) {
        errno = ENFILE;
        return -1;
    }
    g_table.push_back(std::make_unique<EmuEpollInstance>());
    g_table.back()->descriptor = static_cast<int>(g_table.size());
    g_table.back()->size_hint = size_hint;
    return static_cast<int>(g_table.size());
}

int EmuEpollCtl(int epfd, int op, int fd, epoll_event* event) {
    if (epfd < 1) {
        errno = EBADF;
        return -1;
    }
    if (op != EPOLL_CTL_DEL && event == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (event != nullptr && op != EPOLL_CTL_DEL && (event->events & (EPOLLET | EPOLLMSG)) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    EmuEpollInstance* in = find_instance(epfd);
    if (in == nullptr) {
        errno = EBADF;
        return -1;
    }
    oxa::threads::unique_lock g(in->lock);
    auto it = in->by_fd.find(fd);
    switch (op) {
        case EPOLL_CTL_ADD:
            if (it != in->by_fd.end()) {
                errno = EEXIST;
                return -1;
            }
            if (fd >= FD_SETSIZE) {
                // select can never watch it; refuse rather than corrupt an fd set.
                errno = EMFILE;
                return -1;
            }
            in->regs.push_back({fd, event->events | EPOLLERR | EPOLLHUP, event->data.u64});
            in->by_fd[fd] = in->regs.size() - 1;
            break;
        case EPOLL_CTL_MOD:
            if (it == in->by_fd.end()) {
                errno = EBADF;
                return -1;
            }
            in->regs[it->second].events = event->events | EPOLLERR | EPOLLHUP;
            in->regs[it->second].data = event->data.u64;
            break;
        case EPOLL_CTL_DEL: {
            if (it == in->by_fd.end()) {
                errno = EBADF;
                return -1;
            }
            in->regs.erase(in->regs.begin() + static_cast<long>(it->second));
            in->by_fd.clear();
            for (size_t i = 0; i < in->regs.size(); ++i) in->by_fd[in->regs[i].fd] = i;
            break;
        }
        default:
            errno = EINVAL;
            return -1;
    }
    in->rebuild = true;
    return 0;
}

int EmuEpollWait(int epfd, epoll_event* events, int maxevents, int timeout_ms) {
    if (epfd < 0 || maxevents < 0) {
        errno = EINVAL;
        return -1;
    }
    EmuEpollInstance* in = find_instance(epfd);
    if (in == nullptr) {
        errno = EBADF;
        return -1;
    }
    {
        oxa::threads::unique_lock g(in->lock);
        if (in->regs.empty()) {
            g.unlock();
            if (timeout_ms > 0) oxa::threads::sleep(static_cast<uint32_t>(timeout_ms));
            return 0;
        }
    }
    auto attempt = [&]() -> int {
        oxa::threads::unique_lock g(in->lock);
        if (in->rebuild && !rebuild(*in)) return -1;
        return scan(*in, events, maxevents);
    };
    int r = attempt();
    if (r != 0) return r;
    if (timeout_ms < 0) {
        for (;;) {
            oxa::threads::sleep(5);
            if ((r = attempt()) != 0) return r;
        }
    }
    for (int i = 0; i < timeout_ms / 5; ++i) {
        oxa::threads::sleep(5);
        if ((r = attempt()) != 0) return r;
    }
    const int rest = timeout_ms < 5 ? timeout_ms : timeout_ms % 5;
    if (rest > 0) {
        oxa::threads::sleep(static_cast<uint32_t>(rest));
        return attempt();
    }
    return 0;
}

int EmuEpollClose(int epfd) {
    std::unique_ptr<EmuEpollInstance> gone;
    {
        oxa::threads::spin_guard g(g_table_spin);
        if (epfd <= 0 || static_cast<size_t>(epfd) > g_table.size() ||
            !g_table[static_cast<size_t>(epfd - 1)]) {
            errno = EBADF;
            return -1;
        }
        gone = std::move(g_table[static_cast<size_t>(epfd - 1)]);
    }
    return 0;
}

// ----- the back end -----

CoreDevice_EPoll::~CoreDevice_EPoll() {
    if (epfd_ != -1) EmuEpollClose(epfd_);
}

bool CoreDevice_EPoll::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    // Edge-triggered registration is not available over select.
    if (flags & 4) return false;
    if (!CoreDevice::Init(requested, maximum, flags)) return false;
    epfd_ = EmuEpollCreate(capacity > 0 ? capacity : 1);
    if (epfd_ == -1) return false;
    try {
        registrations_.resize(static_cast<size_t>(capacity));
    } catch (...) {
        return false;
    }
    for (int32_t i = 0; i < capacity; ++i) {
        registrations_[static_cast<size_t>(i)].slot = &slots()[i];
        registrations_[static_cast<size_t>(i)].index = i;
    }
    ready = 1;
    return true;
}

void CoreDevice_EPoll::OnAdd(Slot* s) {
    CoreDevice::OnAdd(s);
    Registration& r = registrations_[static_cast<size_t>(s->index)];
    if (r.registered) return;
    uint32_t events = urgent_enabled ? 0x9F : 0x1D;
    if (IsListening(s->fd)) events = EPOLLIN;
    try {
        if (registered_count_ + 1 >= static_cast<int32_t>(event_list_.size()))
            event_list_.resize(event_list_.size() + 64);
    } catch (...) {
        s->error = ENOMEM;
        s->events |= EVENT_ERROR;
        s->pending_events |= EVENT_ERROR;
        return;
    }
    r.events = events;
    SetNonBlocking(s->fd, true);
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = static_cast<uint64_t>(s->index);
    if (EmuEpollCtl(epfd_, EPOLL_CTL_ADD, s->fd, &ev) != 0) {
        s->error = errno;
        s->events |= EVENT_ERROR;
        s->pending_events |= EVENT_ERROR;
        return;
    }
    r.registered = 1;
    ++registered_count_;
}

void CoreDevice_EPoll::OnRemove(Slot* s) {
    CoreDevice::OnRemove(s);
    Registration& r = registrations_[static_cast<size_t>(s->index)];
    if (r.registered && EmuEpollCtl(epfd_, EPOLL_CTL_DEL, s->fd, nullptr) == 0) {
        r.registered = 0;
        --registered_count_;
    }
}

int32_t CoreDevice_EPoll::Poll(int64_t) {
    // Level-triggered writability is reported on every pass; the pause keeps the loop from
    // spinning on it.
    if (wait_ms > 0) oxa::threads::sleep(static_cast<uint32_t>(wait_ms));
    if (event_list_.empty()) return 0;
    const int n =
        EmuEpollWait(epfd_, event_list_.data(), static_cast<int>(event_list_.size()), wait_ms);
    if (n == -1) {
        if (errno == EINTR) return 0;
        ++errors;
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        const epoll_event& e = event_list_[static_cast<size_t>(k)];
        const uint64_t index = e.data.u64;
        if (e.events == 0 || index >= registrations_.size()) continue;
        Slot& s = *registrations_[index].slot;
        if (s.state == STATE_FREE) continue;
        if (e.events & (EPOLLIN | EPOLLPRI | EPOLLRDNORM | EPOLLRDBAND)) {
            if (s.state == STATE_LISTENING) {
                s.events |= EVENT_RECEIVED;
            } else if (e.events & (EPOLLPRI | EPOLLRDBAND)) {
                UrgentStep(s);
            } else if (s.state != STATE_CONNECTING && s.input_ended == 0) {
                const ssize_t r = ::recv(s.fd, read_buffer_, sizeof read_buffer_, 0);
                if (r > 0) {
                    if (s.receive_buffer.append(read_buffer_, static_cast<uint32_t>(r)))
                        s.events |= EVENT_RECEIVED;
                } else if (r == 0) {
                    InputEnded(s);
                } else {
                    ReceiveFailed(s, errno, true);
                }
            }
        }
        if (e.events & EPOLLOUT) SendStep(s, MSG_NOSIGNAL);
        if (e.events & EPOLLERR) {
            int err = 0;
            GetSocketError(s.fd, &err);
            s.error = err;
            s.events |= EVENT_ERROR;
        } else if (e.events & EPOLLHUP) {
            s.events |= EVENT_CLOSE;
        }
    }
    return 0;
}

}  // namespace ovix::net
