// Socket functions and the three ways the loop opens a socket on its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ovixnet/core_device.h"
#include "ovixnet/descriptor.h"
#include "ovixnet/interfaces.h"
#include "ovixnet/result.h"

namespace ovix::net {

// Wraps the socket calls behind small functions and uses them to open a connection, a broadcast
// socket or a multicast membership for the loop. Each of the three openers checks its arguments,
// counts the attempt, converts addresses, then creates and configures a socket held by a local
// Descriptor. Adopt moves that socket into a slot of the device's table; until then an early
// return closes it. After adoption come the datagram peer, the optional info and last the
// handler's Attach. Failures past the argument checks go through Failed, which stores the error
// and bumps the device's failure count.
bool CreateSocket(int* fd, int family, int type, int protocol) {
    if (fd == nullptr) return false;
    *fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return *fd != -1;
}

// The result speaks for close alone. A shutdown that fails, say on a socket that was never
// connected, does not change it. Pass -1 as `how` to close without shutting down; shutdown acts on
// the connection itself, even when another descriptor still refers to it.
bool CloseSocket(int fd, int how) {
    if (how != -1) ::shutdown(fd, how);
    return ::close(fd) == 0;
}

bool ShutdownSocket(int fd, int how) { return ::shutdown(fd, how) == 0; }

bool SetNonBlocking(int fd, bool on) {
    int value = on ? 1 : 0;
    return ::ioctl(fd, FIONBIO, &value) == 0;
}

bool SetReceiveBuffer(int fd, int size) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return true;
}
bool SetSendBuffer(int fd, int size) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return true;
}
// Matters to a later bind on the same socket, so set it before binding.
bool SetReuseAddress(int fd, bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
}
bool SetBroadcast(int fd, bool on) {
    int v = on ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v);
    return true;
}

bool SetHopLimit(int fd, int32_t family, bool multicast, int value) {
    // 0 and 256 are refused here without a system call, so errno keeps whatever it held before.
    if (value < 1 || value > 255) return false;
    if (family == kFamilyIPv4) {
        if (multicast) {
            // The range check above makes this narrowing lossless: 255 still fits the byte.
            const unsigned char v = static_cast<unsigned char>(value);
            return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof v) == 0;
        }
        return ::setsockopt(fd, IPPROTO_IP, IP_TTL, &value, sizeof value) == 0;
    }
    if (family == kFamilyIPv6) {
        // Unlike the IPv4 multicast option above, both IPv6 options take a full int.
        return ::setsockopt(fd, IPPROTO_IPV6, multicast ? IPV6_MULTICAST_HOPS : IPV6_UNICAST_HOPS,
                            &value, sizeof value) == 0;
    }
    return false;
}

bool SetMulticastLoop(int fd, int32_t family, bool on) {
    // The option's value differs in width by family: an unsigned int for IPv6, one byte for IPv4.
    // A family other than IPv6 takes the IPv4 branch.
    if (family == kFamilyIPv6) {
        unsigned int v = on ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &v, sizeof v);
    } else {
        unsigned char v = on ? 1 : 0;
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof v);
    }
    return true;
}

namespace {
// Joining and leaving differ only in the option name and in how failure counts. The `|| !join`
// makes a leave succeed even when the kernel refuses it, for example because the membership is
// already gone; a refused join returns false.
bool group_membership(int fd, const sockaddr* group, const sockaddr* local, bool join) {
    // The casts below trust sa_family, so both addresses must be of one family. This refusal does
    // not set errno.
    if (group == nullptr || local == nullptr || group->sa_family != local->sa_family) return false;
    if (group->sa_family == AF_INET) {
        ip_mreq m{};
        m.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group)->sin_addr;
        m.imr_interface = reinterpret_cast<const sockaddr_in*>(local)->sin_addr;
        return ::setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &m,
                            sizeof m) == 0 ||
               !join;
    }
    if (group->sa_family == AF_INET6) {
        ipv6_mreq m{};
        m.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group)->sin6_addr;
        // IPv6 membership names the interface by index instead of by address, so the index is
        // looked up from `local`.
        m.ipv6mr_interface = static_cast<unsigned>(InterfaceIndexOf(local));
        return ::setsockopt(fd, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &m,
                            sizeof m) == 0 ||
               !join;
    }
    return false;
}
}  // namespace

bool JoinGroup(int fd, const sockaddr* group, const sockaddr* local) {
    return group_membership(fd, group, local, true);
}
bool LeaveGroup(int fd, const sockaddr* group, const sockaddr* local) {
    return group_membership(fd, group, local, false);
}

void ApplySocketOptions(int fd, int32_t kind, uint32_t receive_timeout_ms, uint32_t send_timeout_ms,
                        int32_t receive_buffer, int32_t send_buffer, uint16_t no_delay,
                        uint16_t keep_alive) {
    // Milliseconds are split into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero
    // leaves the socket's own setting alone.
    if (receive_timeout_ms != 0) {
        timeval tv{static_cast<time_t>(receive_timeout_ms / 1000),
                   static_cast<suseconds_t>((receive_timeout_ms % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    if (send_timeout_ms != 0) {
        timeval tv{static_cast<time_t>(send_timeout_ms / 1000),
                   static_cast<suseconds_t>((send_timeout_ms % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    // Here -1, not 0, means that the system's buffer size stays.
    if (receive_buffer != -1) SetReceiveBuffer(fd, receive_buffer);
    if (send_buffer != -1) SetSendBuffer(fd, send_buffer);
    if (kind == kSocketTCP) {
        // With SO_OOBINLINE off, urgent data stays out of the normal stream, which is what lets
        // HasUrgentData find it with MSG_OOB.
        int zero = 0, nd = no_delay ? 1 : 0, ka = keep_alive ? 1 : 0;
        ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &zero, sizeof zero);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nd, sizeof nd);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ka, sizeof ka);
    }
}

// Returns 0, or -1 with errno from accept4 and both outputs untouched. The caller owns the
// descriptor stored in `out_fd`. On Linux the new socket does not inherit the listener's
// non-blocking mode, so that has to be set separately.
int AcceptSocket(int listen_fd, Address* peer, int* out_fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd == -1) return -1;
    if (peer) peer->set_sockaddr(reinterpret_cast<sockaddr*>(&ss), static_cast<int>(len));
    if (out_fd) *out_fd = fd;
    return 0;
}

// Tells whether the option could be read, not what it says: a socket that is not listening also
// gives true. IsListening tests the value.
bool QueryListening(int fd) {
    int v = 0;
    socklen_t len = sizeof v;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &v, &len) == 0;
}
bool IsListening(int fd) {
    int v = 0;
    socklen_t len = sizeof v;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &v, &len) == 0 && v == 1;
}
// Reading SO_ERROR also clears it, so a second call normally reports 0. When the query itself
// fails, `error` receives -1.
bool GetSocketError(int fd, int* error) {
    int v = 0;
    socklen_t len = sizeof v;
    const bool ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &v, &len) == 0;
    if (error) *error = ok ? v : -1;
    return ok;
}
bool PendingBytes(int fd, int* count) {
    int v = 0;
    if (::ioctl(fd, FIONREAD, &v) != 0) return false;
    if (count) *count = v;
    return true;
}
// True for a failed query or a negative count; zero waiting bytes is a valid answer and gives
// false.
bool PendingBytesInvalid(int fd) {
    int v = 0;
    return ::ioctl(fd, FIONREAD, &v) != 0 || v < 0;
}
bool HasUrgentData(int fd) {
    uint8_t b;
    // MSG_PEEK leaves the byte for the real read and MSG_DONTWAIT keeps the call from blocking; no
    // urgent data gives -1 and so false.
    return ::recv(fd, &b, 1, MSG_OOB | MSG_PEEK | MSG_DONTWAIT) == 1;
}
// The descriptor is ignored: the answer is the device's constant for every socket.
bool MaxDatagramSize(int, uint32_t* size) {
    if (size) *size = CoreDevice::kMaxDatagram;
    return true;
}
bool GetPeerAddress(int fd, Address* address) {
    if (address == nullptr) return false;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        // Cleared so that the caller does not go on with an address left from an earlier query.
        address->clear();
        return false;
    }
    return address->set_sockaddr(reinterpret_cast<sockaddr*>(&ss), static_cast<int>(len)) == 0;
}
bool GetLocalAddress(int fd, Address* address) {
    if (address == nullptr) return false;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        address->clear();
        return false;
    }
    return address->set_sockaddr(reinterpret_cast<sockaddr*>(&ss), static_cast<int>(len)) == 0;
}

// ----- opening sockets -----

namespace {
// A new socket in `out`, which owns it from here on.
bool OpenSocket(Descriptor* out, int family, int type, int protocol) {
    int fd = -1;
    // On failure `out` is untouched and errno still holds the reason, which the callers read at
    // once.
    if (!CreateSocket(&fd, family, type, protocol)) return false;
    out->reset(fd);
    return true;
}

// Counts a failed opening and keeps its error; `code` is what the call answers.
uint32_t Failed(CoreDevice& device, int32_t error, uint32_t code) {
    device.SetLastError(error);
    ++device.failures;
    return code;
}

// Gives the opened socket to the loop as a connecting slot; 24 when the table is full (the
// guard then closes the socket).
uint32_t Adopt(CoreDevice& device, Descriptor& sock, Handler* handler, ConnectionHandle* out,
               CoreDevice::Slot** slot) {
    const ConnectionHandle h =
        device.AddConnection(slot, sock.get(), handler, CoreDevice::STATE_CONNECTING);
    if (h.index == -1) return Failed(device, ETOOMANYREFS, 24);
    // Only now does the slot own the descriptor. Releasing before the check would leak it when the
    // table is full; not releasing would close it under the slot.
    sock.release();
    *out = h;
    return 0;
}

// The datagram peer of a slot: sent to with send when `connected`, otherwise with sendto.
void KeepPeer(CoreDevice::Slot* slot, uint8_t connected, const sockaddr_storage& peer,
              socklen_t length) {
    // A record already on the slot is reused, and its fields are overwritten below.
    if (slot->peer_record == nullptr) slot->peer_record = new CoreDevice::PeerRecord;
    slot->peer_record->connected = connected;
    slot->peer_record->fd = slot->fd;
    std::memcpy(&slot->peer_record->address, &peer, length);
}
}  // namespace

uint32_t CoreDevice::Connect(ConnectionHandle* out, const Address& target, Handler* handler,
                             const SConnectOptions* o) {
    if (out == nullptr || handler == nullptr || o == nullptr) return result::bad_argument;
    // Bit 2 on a datagram socket asks for broadcast, which exists only in IPv4. This branch leaves
    // before the attempt is counted, because OpenBroadcast counts it itself.
    if (o->kind == kSocketUDP && (o->flags & 2) != 0) {
        if (target.family() != kFamilyIPv4) return result::bad_argument;
        // The all-zero address is the IPv4 wildcard, so the socket is not bound to one interface.
        const uint8_t any[16] = {};
        return OpenBroadcast(out, target, Address(kFamilyIPv4, any, 0, 0), handler, o);
    }
    ++attempts;
    *out = kInvalidHandle;
    int type, proto;
    if (o->kind == kSocketTCP) {
        type = SOCK_STREAM;
        proto = IPPROTO_TCP;
    } else if (o->kind == kSocketUDP) {
        type = SOCK_DGRAM;
        proto = IPPROTO_UDP;
    } else {
        return Failed(*this, EPROTOTYPE, 3);
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (target.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return Failed(*this, EADDRNOTAVAIL, 24);
    Descriptor sock;
    // errno is read while the return value is built, before the destructor of `sock` can call
    // close and change it.
    if (!OpenSocket(&sock, ss.ss_family, type, proto)) return Failed(*this, errno, 24);
    // Bit 1 makes only the connect itself blocking; the socket is switched to non-blocking
    // afterwards, before the loop gets it.
    const bool blocking = (o->flags & 1) != 0;
    if (!blocking && !SetNonBlocking(sock.get(), true)) return Failed(*this, errno, 24);
    if (o->ttl != 0) SetHopLimit(sock.get(), target.family(), false, o->ttl);
    ApplySocketOptions(sock.get(), o->kind, o->receive_timeout_ms, o->send_timeout_ms,
                       o->receive_buffer_size, o->send_buffer_size, o->no_delay, o->keep_alive);
    // A non-blocking TCP connect normally answers EINPROGRESS, which means it is under way. A
    // datagram connect just fixes the peer address and sends nothing.
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&ss), len) != 0 && errno != EAGAIN &&
        errno != EINPROGRESS)
        return Failed(*this, errno, 20);
    if (blocking && !SetNonBlocking(sock.get(), true)) return Failed(*this, errno, 24);
    Slot* slot = nullptr;
    if (uint32_t r = Adopt(*this, sock, handler, out, &slot); r != 0) return r;
    if (o->kind == kSocketUDP) KeepPeer(slot, 1, ss, len);
    // Adopt enters the slot as connecting. After a blocking connect there is no completion left to
    // wait for, so the event and the state are set by hand.
    if (blocking) {
        slot->pending_events |= EVENT_CONNECTED;
        slot->state = STATE_CONNECTED;
    }
    // Stored before Attach, so the info is in place when the handler is called.
    if (o->info != nullptr) SetConnectionInfo(out, o->info);
    handler->Attach(out);
    return 0;
}

// No connect takes place: `target` is only remembered in the slot for sendto, and the slot stays
// in the connecting state Adopt gave it.
uint32_t CoreDevice::OpenBroadcast(ConnectionHandle* out, const Address& target,
                                   const Address& local, Handler* handler,
                                   const SConnectOptions* o) {
    if (out == nullptr || handler == nullptr || o == nullptr) return result::bad_argument;
    ++attempts;
    *out = kInvalidHandle;
    sockaddr_storage ss{}, ls{};
    socklen_t len = sizeof ss, llen = sizeof ls;
    if (target.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0 ||
        local.get_sockaddr(reinterpret_cast<sockaddr*>(&ls), &llen) != 0)
        return Failed(*this, EADDRNOTAVAIL, 24);
    Descriptor sock;
    if (!OpenSocket(&sock, ss.ss_family, SOCK_DGRAM, IPPROTO_UDP)) return Failed(*this, errno, 24);
    if ((o->flags & 1) == 0 && !SetNonBlocking(sock.get(), true)) return Failed(*this, errno, 24);
    if (o->ttl != 0) SetHopLimit(sock.get(), target.family(), false, o->ttl);
    ApplySocketOptions(sock.get(), 1, o->receive_timeout_ms, o->send_timeout_ms,
                       o->receive_buffer_size, o->send_buffer_size, 0, 0);
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&ls), llen) != 0)
        return Failed(*this, errno, 18);
    // Without SO_BROADCAST the kernel refuses sends to a broadcast address with EACCES.
    SetBroadcast(sock.get(), true);
    Slot* slot = nullptr;
    if (uint32_t r = Adopt(*this, sock, handler, out, &slot); r != 0) return r;
    KeepPeer(slot, 0, ss, len);
    if (o->info != nullptr) SetConnectionInfo(out, o->info);
    handler->Attach(out);
    return 0;
}

uint32_t CoreDevice::JoinMulticast(ConnectionHandle* out, const Address& group,
                                   const Address& local, Handler* handler,
                                   const SConnectOptions* o) {
    if (out == nullptr || handler == nullptr || o == nullptr) return result::bad_argument;
    ++attempts;
    *out = kInvalidHandle;
    // Group and local address must share a family, because the socket is created from the local
    // one and then joins the group.
    if (o->kind != kSocketUDP || group.family() != local.family())
        return Failed(*this, EPROTOTYPE, 3);
    sockaddr_storage gs{}, ls{};
    socklen_t glen = sizeof gs, llen = sizeof ls;
    if (group.get_sockaddr(reinterpret_cast<sockaddr*>(&gs), &glen) != 0 ||
        local.get_sockaddr(reinterpret_cast<sockaddr*>(&ls), &llen) != 0)
        return Failed(*this, EADDRNOTAVAIL, 24);
    Descriptor sock;
    if (!OpenSocket(&sock, ls.ss_family, SOCK_DGRAM, IPPROTO_UDP)) return Failed(*this, errno, 24);
    if ((o->flags & 1) == 0) SetNonBlocking(sock.get(), true);
    ApplySocketOptions(sock.get(), 1, o->receive_timeout_ms, o->send_timeout_ms,
                       o->receive_buffer_size, o->send_buffer_size, 0, 0);
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&ls), llen) != 0)
        return Failed(*this, errno, 18);
    // A ttl of 0 means 1 here, which keeps datagrams on the local network; a ttl of 8 is used as
    // it is.
    const int hops = o->ttl == 0 ? 1 : o->ttl;
    // Some checks in the calls below return false without setting errno. Clearing it first lets
    // the failure path tell them apart and report EINVAL instead of a stale error.
    errno = 0;
    // The chain stops at the first failure, so errno belongs to that step. Bit 4 of the flags asks
    // for the sender's own datagrams to be looped back to this host.
    if (!JoinGroup(sock.get(), reinterpret_cast<sockaddr*>(&gs),
                   reinterpret_cast<sockaddr*>(&ls)) ||
        !SetHopLimit(sock.get(), group.family(), true, hops) ||
        !SetMulticastLoop(sock.get(), group.family(), (o->flags & 4) != 0))
        return Failed(*this, errno != 0 ? errno : EINVAL, 24);
    Slot* slot = nullptr;
    if (uint32_t r = Adopt(*this, sock, handler, out, &slot); r != 0) return r;
    // The group becomes the peer, unconnected, so sends go to it by sendto while the socket stays
    // bound to the local address.
    KeepPeer(slot, 0, gs, glen);
    if (o->info != nullptr) SetConnectionInfo(out, o->info);
    handler->Attach(out);
    return 0;
}

}  // namespace ovix::net
