#pragma once
// The event back ends of the loop and the poll- and epoll-compatible functions built over
// select. Back ends run only inside Update, on the updating thread.
//
// Descriptors of FD_SETSIZE (1024) or more never enter an fd set: a slot with such a socket
// gets EVENT_ERROR with EMFILE, and the emulations refuse such descriptors.

#include <poll.h>
#include <sys/epoll.h>

#include <cstdint>
#include <vector>

#include "ovixnet/core_device.h"
#include "ovixnet/descriptor.h"

namespace ovix::net {

// Whether a readable descriptor has hung up: the pending-byte query fails or is negative.
// A listening socket answers no pending-byte query on Linux and is never "hung up".
inline bool ReadHangup(int fd) { return PendingBytesInvalid(fd) && !IsListening(fd); }

// poll() over select, in chunks of 1024 descriptors.
int EmuPoll(pollfd* fds, nfds_t count, int timeout_ms);

// epoll over select: a process-wide table of at most 64 instances.
int EmuEpollCreate(int size_hint);
int EmuEpollCtl(int epfd, int op, int fd, epoll_event* event);
int EmuEpollWait(int epfd, epoll_event* events, int maxevents, int timeout_ms);
int EmuEpollClose(int epfd);

class CoreDevice_Select : public CoreDevice {
public:
    bool Init(int32_t requested, int32_t maximum, uint32_t flags) override;
    int32_t Poll(int64_t pass_ms) override;
    // select calls of the last pass (one per group of 1024 slots).
    int32_t last_select_calls = 0;

private:
    int32_t writer_count_ = 0;
    Slot* writers_[1024] = {};
};

class CoreDevice_Poll : public CoreDevice {
public:
    bool Init(int32_t requested, int32_t maximum, uint32_t flags) override;
    int32_t Poll(int64_t pass_ms) override;

private:
    std::vector<pollfd> pollfds_;
    std::vector<Slot*> poll_slots_;
    int (*poll_fn_)(pollfd*, nfds_t, int) = nullptr;
};

class CoreDevice_UDP : public CoreDevice {
public:
    bool Init(int32_t requested, int32_t maximum, uint32_t flags) override;
    int32_t Poll(int64_t pass_ms) override;

private:
    void SendDatagrams(Slot& s);
};

// The "kqueue" back end on native epoll with kqueue's semantics, the fast back end on Linux:
// read interest until the peer ends its input, write interest one-shot and re-armed when
// queued data is left after the early send (or still waits after a send); resets and refused
// connects become close events at once, the peer's end of input one once what was read is
// delivered and the queue is sent. Sends pass MSG_NOSIGNAL.
class CoreDevice_KQueue : public CoreDevice {
public:
    ~CoreDevice_KQueue() override;
    bool Init(int32_t requested, int32_t maximum, uint32_t flags) override;
    void OnAdd(Slot* slot) override;
    void OnRemove(Slot* slot) override;
    void OnQueued(Slot* slot, int32_t bytes) override;
    int32_t Poll(int64_t pass_ms) override;

private:
    void Arm(Slot& s, bool write);
    Descriptor ep_;  // the event queue
    std::vector<epoll_event> events_;
};

// The "epoll" back end on the epoll interface built over select (level-triggered). It sleeps
// its wait interval before every pass, since level-triggered writability would otherwise spin
// the loop: about 5 ms per round trip at best, 42 ms at the default interval. On Linux the
// fast back end is "kqueue" (native epoll); this one is kept for what it is.
class CoreDevice_EPoll : public CoreDevice {
public:
    ~CoreDevice_EPoll() override;
    bool Init(int32_t requested, int32_t maximum, uint32_t flags) override;
    void OnAdd(Slot* slot) override;
    void OnRemove(Slot* slot) override;
    int32_t Poll(int64_t pass_ms) override;

private:
    struct Registration {
        Slot* slot = nullptr;
        int32_t registered = 0;
        int32_t index = 0;
        uint32_t events = 0;
    };
    int epfd_ = -1;
    std::vector<epoll_event> event_list_;
    std::vector<Registration> registrations_;
    int32_t registered_count_ = 0;
    uint8_t read_buffer_[16384];
};

}  // namespace ovix::net
