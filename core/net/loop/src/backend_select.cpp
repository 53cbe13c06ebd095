// The select back end (the default) and the back-end factory by name.

#include <oxalib/text.h>
#include <oxalib/thread.h>
#include <strings.h>
#include <sys/select.h>

#include <cerrno>

#include "ovixnet/back_ends.h"

namespace ovix::net {

bool CoreDevice_Select::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    if (!CoreDevice::Init(requested, maximum, flags)) return false;
    own_prepass = 1;
    early_send = 2;
    ready = 1;
    return true;
}

int32_t CoreDevice_Select::Poll(int64_t) {
    last_select_calls = 0;
    int32_t cursor = used_head;
    while (cursor != -1) {
        fd_set rd, wr, ex;
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        FD_ZERO(&ex);
        writer_count_ = 0;
        Slot* group[1024];
        int n = 0;
        int maxfd = -1;
        for (; cursor != -1 && n < 1024; cursor = slots()[cursor].next) {
            Slot& s = slots()[cursor];
            group[n++] = &s;
            OwnPrePass(s);
            if (s.state == STATE_REMOVED || s.fd < 0) continue;
            if (s.fd >= FD_SETSIZE) {
                // Such a socket cannot be watched here: fail it instead of ignoring it.
                s.error = EMFILE;
                s.events |= EVENT_ERROR;
                continue;
            }
            if (WantsWrite(s)) {
                FD_SET(s.fd, &wr);
                if (writer_count_ < 1024) writers_[writer_count_++] = &s;
            }
            if (WantsRead(s)) FD_SET(s.fd, &rd);
            FD_SET(s.fd, &ex);
            if (s.fd > maxfd) maxfd = s.fd;
        }
        if (maxfd < 0) {
            if (wait_ms > 0) oxa::threads::sleep(static_cast<uint32_t>(wait_ms));
            continue;
        }
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        ++last_select_calls;
        const int r = ::select(maxfd + 1, &rd, &wr, &ex, &tv);
        if (r == -1) {
            ++errors;
            continue;
        }
        if (r == 0) continue;
        for (int i = 0; i < n; ++i) {
            Slot& s = *group[i];
            if (s.state == STATE_FREE || s.fd < 0 || s.fd >= FD_SETSIZE) continue;
            if (FD_ISSET(s.fd, &rd) && s.input_ended == 0) ReceiveStep(s);
            if (FD_ISSET(s.fd, &ex)) {
                ExceptionRule(s);
                if (s.error == 0 && urgent_enabled) UrgentStep(s);
            }
        }
        for (int i = writer_count_ - 1; i >= 0; --i) {
            Slot& s = *writers_[i];
            if (s.state != STATE_FREE && s.fd >= 0 && FD_ISSET(s.fd, &wr))
                SendStep(s, MSG_NOSIGNAL);
        }
    }
    return 0;
}

CoreDevice* MakeBackEnd(const char* name) {
    if (name == nullptr) return nullptr;
    if (strcasecmp(name, "select") == 0) return new CoreDevice_Select;
    if (strcasecmp(name, "poll") == 0) return new CoreDevice_Poll;
    if (strcasecmp(name, "kqueue") == 0 || strcasecmp(name, "hiperf") == 0)
        return new CoreDevice_KQueue;
    if (strcasecmp(name, "epoll") == 0) return new CoreDevice_EPoll;
    if (strcasecmp(name, "udp") == 0) return new CoreDevice_UDP;
    return nullptr;
}

}  // namespace ovix::net
