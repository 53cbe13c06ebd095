// UDP ports: datagram peers as virtual connections over one bound socket.

#include "ovixnet/udp_port.h"

#include <netinet/in.h>
#include <oxalib/format.h>
#include <oxalib/os.h>
#include <oxalib/oxacrypt/crc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ovixnet/descriptor.h"
#include "ovixnet/result.h"

namespace ovix::net {

namespace {

// Turns a sender's address into the key of the peer maps. For IPv4 the first 8 bytes are 2 of
// family, 2 of port and 4 of address, so ports 5000 and 5001 on one host are two peers. Other
// families do not fit in 8 bytes and get a CRC-64 of the whole address.
uint64_t peer_key(const sockaddr* from, socklen_t size) {
    if (from->sa_family == AF_INET) {
        uint64_t k = 0;
        std::memcpy(&k, from, 8);  // family, port and address
        return k;
    }
    oxacrypt::CRC64 crc(~uint64_t{0});
    crc.update(from, static_cast<uint32_t>(size));
    uint8_t out[8];
    crc.finalize(out);
    uint64_t v = 0;
    // Reads the bytes with out[0] lowest: 01 02 followed by zeros gives 0x0201.
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
    return v;
}

// The socket addresses of a group and the local address it is joined on; false when either
// has none or their families differ.
bool GroupAndLocal(const Address& group, const Address& local, sockaddr_storage* gs,
                   sockaddr_storage* ls) {
    socklen_t gl = sizeof *gs, ll = sizeof *ls;
    return group.get_sockaddr(reinterpret_cast<sockaddr*>(gs), &gl) == 0 &&
           local.get_sockaddr(reinterpret_cast<sockaddr*>(ls), &ll) == 0 &&
           gs->ss_family == ls->ss_family;
}

}  // namespace

UDPPort::UDPPort(CoreDevice* device, const Address& address, CoreListenerFactory* factory,
                 const SListenOptions* options)
    : device_(device), address_(address), factory_(factory) {
    if (options != nullptr) options_ = *options;
    has_info_ = KeepConnectionInfo(options_, &info_);
}

UDPPort::~UDPPort() {
    Stop();
    ClosePortSocket();
    for (auto& [k, p] : new_peers_) delete p;
    new_peers_.clear();
    // Opened peers are freed with their connection slots; forget the ones still listed.
    for (auto& [slot, p] : by_slot_) {
        // The slots can outlive the port, and on_free_user points to it; a slot freed later would
        // call OnPeerFree on a destroyed object.
        slot->on_free = nullptr;
        slot->on_remove = nullptr;
        delete p;
    }
    by_slot_.clear();
    peers_.clear();
    delivery_.clear();
    delete factory_;
}

uint32_t UDPPort::Open() {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (address_.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return result::bad_address;
    int made = -1;
    if (!CreateSocket(&made, ss.ss_family, SOCK_DGRAM, IPPROTO_UDP)) return result::no_socket;
    // Owns the socket until AddConnection succeeds, so each early return below closes it.
    Descriptor socket(made);
    const int fd = socket.get();
    // Without workers the loop itself reads, and an empty socket must not block it; workers are
    // meant to wait in recvfrom.
    if (options_.workers == 0) SetNonBlocking(fd, true);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return result::bind_failed;
    if (options_.flags & 2) {
        SetBroadcast(fd, true);
        SetReuseAddress(fd, true);
    }
    if (options_.ttl != 0) SetHopLimit(fd, address_.family(), multicast_, options_.ttl);
    fd_ = fd;
    CoreDevice::Slot* slot = nullptr;
    listen_handle_ = device_->AddConnection(&slot, fd, &side_, CoreDevice::STATE_LISTENING);
    if (listen_handle_.index == -1) {
        Stop();
        fd_ = -1;
        return result::listen_failed;  // the socket closes with its holder
    }
    socket.release();  // the slot owns the socket now: its removal closes it
    slot->mode = CoreDevice::MODE_PINNED;
    slot->pending_events |= CoreDevice::EVENT_RECEIVED;
    // The loop must never destroy the port's own handler side.
    slot->on_free = [](CoreDevice::Slot* s, void*) { s->handler = nullptr; };
    max_datagram_ = CoreDevice::kMaxDatagram;
    return 0;
}

Address UDPPort::BoundAddress() const {
    Address a;
    if (fd_ != -1) GetLocalAddress(fd_, &a);
    return a;
}

bool UDPPort::ReceiveOne(CoreDevice::Buffer& buffer) {
    if (!buffer.reserve(max_datagram_)) return false;
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buffer.data, max_datagram_, 0, reinterpret_cast<sockaddr*>(&from), &size);
    // A negative result includes an empty non-blocking socket. A zero-length datagram passes this
    // test and can still open a peer, one with an empty buffer.
    if (n < 0 || size == 0) return false;
    buffer.size = static_cast<uint32_t>(n);
    return Deliver(peer_key(reinterpret_cast<sockaddr*>(&from), size),
                   reinterpret_cast<sockaddr*>(&from), size, buffer);
}

// Files one datagram under its sender: an open peer is queued for DeliverPending, a waiting one
// only collects bytes, an unknown one becomes a new peer. Workers and the loop both come here, so
// the lock covers the whole step. No handler runs here.
bool UDPPort::Deliver(uint64_t key, const sockaddr* from, socklen_t size,
                      CoreDevice::Buffer& data) {
    oxa::threads::unique_lock g(peers_lock_);
    // The sum is taken in 64 bits: sizes 0xFFFFFFF0 and 0x20 would wrap to 0x10 in 32 bits and
    // pass the limit.
    auto append = [&](UDPSlot* p) {
        // An unread backlog beyond the limit drops the datagram.
        if (uint64_t{p->buffer.size} + data.size > max_peer_bytes) return false;
        return p->buffer.append(data.data, data.size);
    };
    if (auto it = peers_.find(key); it != peers_.end()) {
        // linked is true while the peer stands in delivery_, so several datagrams before one pass
        // queue it once.
        if (append(it->second) && !it->second->linked) {
            it->second->linked = true;
            delivery_.push_back(it->second);
        }
    } else if (auto nit = new_peers_.find(key); nit != new_peers_.end()) {
        // No slot exists yet to deliver to; OpenPeer queues the peer once it has one.
        append(nit->second);
    } else if (new_peers_.size() < max_new_peers && data.size <= max_peer_bytes) {
        // Reached only below max_new_peers; at that cap, datagrams from unknown senders are
        // dropped until OpenPendingPeers empties the map.
        auto* p = new (std::nothrow) UDPSlot;
        if (p != nullptr) {
            p->key = key;
            p->fd = fd_;
            std::memcpy(&p->address, from, size);
            p->address_size = static_cast<int32_t>(size);
            p->buffer.append(data.data, data.size);
            try {
                new_peers_.emplace(key, p);
            } catch (...) {
                delete p;
            }
        }
    }
    // The result is true even when the datagram was dropped: it says that one was consumed, not
    // that it was stored.
    data.size = 0;
    return true;
}

void UDPPort::OnPeerRemove(CoreDevice::Slot* slot, void*) {
    // The shared socket belongs to the port.
    slot->fd = -1;
    slot->on_remove = nullptr;
}

// Forgets a peer whose slot is being freed. It leaves both maps and the delivery queue before the
// delete, so none of them keeps a dangling pointer. The next datagram from the same address then
// starts a new peer.
void UDPPort::OnPeerFree(CoreDevice::Slot* slot, void* user) {
    auto* port = static_cast<UDPPort*>(user);
    oxa::threads::unique_lock g(port->peers_lock_);
    auto it = port->by_slot_.find(slot);
    if (it == port->by_slot_.end()) return;
    UDPSlot* p = it->second;
    port->by_slot_.erase(it);
    port->peers_.erase(p->key);
    for (auto d = port->delivery_.begin(); d != port->delivery_.end(); ++d) {
        if (*d == p) {
            port->delivery_.erase(d);
            break;
        }
    }
    delete p;
}

// Gives a waiting peer a handler and a slot. The caller holds peers_lock_. On false p still
// belongs to the caller, and a handler already made has been deleted.
bool UDPPort::OpenPeer(UDPSlot* p) {
    ++device_->attempts;
    Address peer(reinterpret_cast<const sockaddr*>(&p->address), p->address_size);
    Handler* h = factory_ != nullptr ? factory_->CreateHandler(peer) : nullptr;
    if (h == nullptr) {
        ++device_->errors;
        ++device_->failures;
        return false;
    }
    CoreDevice::Slot* slot = nullptr;
    const ConnectionHandle handle =
        device_->AddConnection(&slot, fd_, h, CoreDevice::STATE_CONNECTED);
    if (handle.index == -1) {
        ++device_->errors;
        ++device_->failures;
        delete h;
        return false;
    }
    p->slot = slot;
    if (slot->peer_record == nullptr) slot->peer_record = new CoreDevice::PeerRecord;
    slot->peer_record->connected = 0;
    slot->peer_record->fd = fd_;
    std::memcpy(&slot->peer_record->address, &p->address, sizeof p->address);
    slot->on_remove = OnPeerRemove;
    slot->on_free = OnPeerFree;
    slot->on_free_user = this;
    h->Attach(&handle);
    if (has_info_) device_->SetConnectionInfo(&handle, &info_);
    // p is still in new_peers_ as well; the lock is held until OpenPendingPeers clears that map,
    // so Deliver never sees it in both.
    peers_[p->key] = p;
    by_slot_[slot] = p;
    // Bytes that came before the peer was open are queued now, or they would wait for its next
    // datagram.
    if (p->buffer.size != 0 && !p->linked) {
        p->linked = true;
        delivery_.push_back(p);
    }
    slot->pending_events |= CoreDevice::EVENT_CONNECTED;
    return true;
}

void UDPPort::OpenPendingPeers() {
    std::vector<UDPSlot*> failed;
    {
        oxa::threads::unique_lock g(peers_lock_);
        for (auto& [key, p] : new_peers_)
            if (!OpenPeer(p)) failed.push_back(p);
        new_peers_.clear();
    }
    for (UDPSlot* p : failed) delete p;
}

void UDPPort::DeliverPending() {
    oxa::threads::unique_lock g(peers_lock_);
    while (!delivery_.empty()) {
        UDPSlot* p = delivery_.front();
        delivery_.pop_front();
        p->linked = false;
        if (p->slot != nullptr) {
            // Datagrams are joined without a boundary: 100 and 50 bytes collected before one pass
            // are appended to the slot as 150.
            p->slot->receive_buffer.append(p->buffer.data, p->buffer.size);
            p->slot->pending_events |= CoreDevice::EVENT_RECEIVED;
        }
        p->buffer.clear(device_->buffer_keep_bytes);
    }
}

// One pass of the port. Peers are opened first so that their early bytes are delivered in the same
// pass; what Receive reads now waits for the next one. If the listening slot is gone, the port
// stops.
void UDPPort::Service() {
    OpenPendingPeers();
    DeliverPending();
    Receive();
    if (CoreDevice::Slot* s = device_->GetSlot(&listen_handle_))
        s->pending_events |= CoreDevice::EVENT_RECEIVED;
    else
        Stop();
}

void UDPPort::Stop() {
    {
        oxa::threads::unique_lock g(peers_lock_);
        for (auto& [slot, p] : by_slot_) {
            const ConnectionHandle h = device_->HandleOf(slot);
            device_->Close(&h, false, true);
        }
    }
    if (listen_handle_.index != -1) {
        if (CoreDevice::Slot* s = device_->GetSlot(&listen_handle_)) {
            s->mode = 1;
            // The handler is a member of the port, so the slot must let go of it before the port
            // is destroyed.
            s->handler = nullptr;
            s->on_free = nullptr;
            // The slot's removal closes the socket.
            device_->Close(&listen_handle_, false, true);
            fd_ = -1;
        }
        listen_handle_ = kInvalidHandle;
    }
}

void UDPPort::ClosePortSocket() {
    if (fd_ != -1) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool UDPPort::JoinGroup(const Address& group) {
    sockaddr_storage gs{}, ls{};
    if (!GroupAndLocal(group, address_, &gs, &ls) ||
        !net::JoinGroup(fd_, reinterpret_cast<sockaddr*>(&gs), reinterpret_cast<sockaddr*>(&ls)))
        return false;
    SetReuseAddress(fd_, true);
    return true;
}

bool UDPPort::LeaveGroup(const Address& group) {
    sockaddr_storage gs{}, ls{};
    return GroupAndLocal(group, address_, &gs, &ls) &&
           net::LeaveGroup(fd_, reinterpret_cast<sockaddr*>(&gs), reinterpret_cast<sockaddr*>(&ls));
}

uint32_t UDPPort::NewPeerCount() {
    oxa::threads::unique_lock g(peers_lock_);
    return static_cast<uint32_t>(new_peers_.size());
}

uint64_t UDPPort::NewPeerBytes() {
    oxa::threads::unique_lock g(peers_lock_);
    uint64_t n = 0;
    for (auto& [k, p] : new_peers_) n += p->buffer.size;
    return n;
}

// ----- UDPPortBasic -----

UDPPortBasic::~UDPPortBasic() {
    StopWorkers();
    UDPPort::Stop();
    receive_buffer_.release();
}

uint32_t UDPPortBasic::Open() {
    const uint32_t r = UDPPort::Open();
    if (r != 0) return r;
    const int32_t w = options().workers;
    // 255 asks for four workers per processor: 8 processors give 32. Other values are the count
    // itself, and 0 leaves reading to the loop.
    const int32_t count = w == 255 ? static_cast<int32_t>(4 * oxa::os::cpu_count()) : w;
    for (int32_t i = 0; i < count; ++i) {
        auto* worker = new thread_worker(this);
        char name[32];
        oxa::strings::format_fixed32(name, "net:udp_basic-%d", i);
        if (!pool_.add(static_cast<uint64_t>(i), worker, true, name)) {
            delete worker;
            continue;
        }
        ++worker_count_;
    }
    return 0;
}

void UDPPortBasic::StopWorkers() {
    if (worker_count_ == 0) return;
    // The stop request comes before the wake-up, so a woken worker finds it and leaves its loop
    // instead of reading again.
    pool_.stop_all();
    // Workers block in recvfrom: shutting the socket down wakes them.
    if (fd() != -1) ::shutdown(fd(), SHUT_RDWR);
    pool_.remove_all();
    worker_count_ = 0;
}

// Workers end first, because UDPPort::Stop sets the descriptor to -1 and StopWorkers needs it for
// the shutdown.
void UDPPortBasic::Stop() {
    StopWorkers();
    UDPPort::Stop();
}

void UDPPortBasic::Receive() {
    if (options().workers == 0 && fd() != -1) ReceiveOne(receive_buffer_);
}

// Each worker reads into its own buffer, so workers meet only at the lock in Deliver.
uint32_t UDPPortBasic::thread_worker::run() {
    while (sleep_unless_stopped(1)) port_->ReceiveOne(buffer_);
    return 0;
}

}  // namespace ovix::net
