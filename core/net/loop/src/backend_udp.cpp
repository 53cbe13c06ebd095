// The datagram back end: never waits for readiness; sleeps the wait interval, then tries
// every socket.

#include <netinet/in.h>
#include <oxalib/thread.h>
#include <sys/socket.h>

#include <cerrno>

#include "ovixnet/back_ends.h"

namespace ovix::net {

bool CoreDevice_UDP::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    // Out-of-band data does not exist for datagrams.
    if (!CoreDevice::Init(requested, maximum, flags & ~1u)) return false;
    own_prepass = 1;
    ready = 1;
    return true;
}

void CoreDevice_UDP::SendDatagrams(Slot& s) {
    if (s.peer_record == nullptr) s.peer_record = new PeerRecord;
    PeerRecord& pr = *s.peer_record;
    const int fd = pr.fd != -1 ? pr.fd : s.fd;
    const socklen_t alen =
        pr.address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    auto send_one = [&](const uint8_t* p, size_t n) -> ssize_t {
        if (pr.connected) return ::send(fd, p, n, MSG_NOSIGNAL);
        return ::sendto(fd, p, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&pr.address),
                        alen);
    };
    const uint32_t total = s.send_buffer.pending();
    const uint8_t* bytes = s.send_buffer.begin();
    ssize_t r = send_one(bytes, total);
    if (r < 0 && errno == EMSGSIZE) {
        // Too large for one datagram: send it in pieces, halving a piece that is still
        // refused.
        uint32_t at = 0;
        while (at < total) {
            size_t chunk = std::min<size_t>(kMaxDatagram, total - at);
            ssize_t sent;
            while ((sent = send_one(bytes + at, chunk)) < 0 && errno == EMSGSIZE && chunk > 1)
                chunk /= 2;
            if (sent < 0) break;
            at += static_cast<uint32_t>(chunk);
        }
        r = total;
    } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        r = total;  // datagram sockets report no send errors here: the datagram is dropped
    }
    AfterSend(s, r, 0);
}

int32_t CoreDevice_UDP::Poll(int64_t) {
    if (wait_ms > 0) oxa::threads::sleep(static_cast<uint32_t>(wait_ms));
    for (int32_t i = used_head; i != -1; i = slots()[i].next) {
        Slot& s = slots()[i];
        OwnPrePass(s);
        if (s.state == STATE_REMOVED || s.fd < 0) continue;
        if (s.state == STATE_CONNECTING && (s.events & EVENT_ERROR) == 0) {
            s.state = STATE_CONNECTED;
            s.events |= EVENT_CONNECTED;
        }
        if ((s.state == STATE_CONNECTING || s.state == STATE_FLUSHING ||
             s.state == STATE_CONNECTED) &&
            s.send_buffer.size != 0)
            SendDatagrams(s);
        if ((s.state == STATE_CONNECTED || s.state == STATE_LISTENING) &&
            (s.peer_record == nullptr || s.peer_record->connected)) {
            if (s.state == STATE_LISTENING) {
                s.events |= EVENT_RECEIVED;
                continue;
            }
            int pending = 0;
            if (!PendingBytes(s.fd, &pending) || pending == 0) continue;
            ReceiveStep(s, kMaxDatagram);
        }
    }
    return 0;
}

}  // namespace ovix::net
