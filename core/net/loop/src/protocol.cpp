// Protocol base, the standard slot handler and the listening TCP port.

#include "ovixnet/protocol.h"

#include <netinet/in.h>
#include <oxalib/os.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ovixnet/descriptor.h"
#include "ovixnet/result.h"

namespace ovix::net {

// ----- Protocol -----

void Protocol::SetHandle(const ConnectionHandle* h) {
    // A null handle keeps the earlier one, and OnConnect still runs.
    if (h != nullptr) handle = *h;
    OnConnect();
}

Address& Protocol::PeerAddress() {
    // Looked up on first use and then kept, so the address can still be read after the slot is
    // gone, provided it was asked for while the connection lived. Otherwise the address returned
    // is not valid.
    if (!peer.is_valid() && device != nullptr) {
        if (CoreDevice::Slot* s = device->GetSlot(&handle)) {
            const CoreDevice::PeerRecord* pr = s->peer_record;
            // An unconnected datagram socket has no peer of its own to ask for, so the address
            // comes from the peer record.
            if (pr == nullptr || pr->connected)
                GetPeerAddress(s->fd, &peer);
            else
                peer.set_sockaddr(reinterpret_cast<const sockaddr*>(&pr->address),
                                  sizeof pr->address);
        }
    }
    return peer;
}

Address& Protocol::LocalAddress() {
    if (!local.is_valid() && device != nullptr) {
        if (CoreDevice::Slot* s = device->GetSlot(&handle)) {
            const CoreDevice::PeerRecord* pr = s->peer_record;
            // An unconnected peer may send through a descriptor held in its record, and that one
            // is asked first, matching the choice made in SendStep.
            const int fd = pr != nullptr && !pr->connected && pr->fd != -1 ? pr->fd : s->fd;
            GetLocalAddress(fd, &local);
        }
    }
    return local;
}

// ----- SocketHandler -----

SocketHandler::~SocketHandler() { delete protocol; }

// Only stores the handle, in the protocol as well. The protocol's OnConnect runs later, when the
// loop delivers the connect event through SocketHandler::OnConnect.
void SocketHandler::Attach(const ConnectionHandle* h) {
    if (h == nullptr) return;
    handle = *h;
    if (protocol) protocol->handle = *h;
}
void SocketHandler::OnConnect() {
    if (protocol) protocol->SetHandle(&handle);
}
void SocketHandler::OnReceive(const uint8_t* data, uint32_t size) {
    if (protocol) protocol->OnData(data, size, 0);
}
void SocketHandler::OnUrgentReceive(const uint8_t* data, uint32_t size) {
    if (protocol) protocol->OnData(data, size, 1);
}
void SocketHandler::OnClose() {
    // The first argument tells the protocol why the connection ended: 0 for a close, 1 for a
    // timeout, 2 for a reached limit and 3 for an error, which also carries its code.
    if (protocol) protocol->OnDisconnect(0, 0, "");
}
void SocketHandler::OnTimeout() {
    if (protocol) protocol->OnDisconnect(1, 0, nullptr);
}
void SocketHandler::OnLimit() {
    if (protocol) protocol->OnDisconnect(2, 0, nullptr);
}
void SocketHandler::OnError(int32_t code) {
    if (!protocol) return;
    // The text lives in this local string, so the protocol may use the pointer only during the
    // call.
    const std::string text = oxa::os::error_text(code);
    protocol->OnDisconnect(3, code, text.empty() ? nullptr : text.c_str());
}
void SocketHandler::OnOversize(int32_t code) {
    if (!protocol) return;
    const std::string text = oxa::os::error_text(code);
    protocol->OnOversize(code, text.empty() ? nullptr : text.c_str());
}

// ----- TCPPort -----

TCPPort::SlotSide::~SlotSide() {
    // The loop removed the listening slot on its own (an error or hang-up): the port stays,
    // but no longer listens.
    if (port_ != nullptr) {
        port_->side_ = nullptr;
        port_->listen_handle_ = kInvalidHandle;
        port_->listen_fd_ = -1;
    }
}

TCPPort::TCPPort(CoreDevice* device, const Address& address, CoreListenerFactory* factory,
                 const SListenOptions* options)
    : device_(device), address_(address), factory_(factory) {
    if (options != nullptr) options_ = *options;
    has_info_ = KeepConnectionInfo(options_, &info_);
}

TCPPort::~TCPPort() {
    // Comes first, so that the slot loses its way back to this port before the port's members go.
    StopListening();
    delete factory_;
}

// Returns 0 on success, otherwise a result code. Until release() the local Descriptor holds the
// socket, so the early returns need no close of their own.
uint32_t TCPPort::Listen() {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (address_.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return result::bad_address;
    int made = -1;
    if (!CreateSocket(&made, ss.ss_family, SOCK_STREAM, IPPROTO_TCP)) return result::no_socket;
    Descriptor socket(made);
    const int fd = socket.get();
    SetNonBlocking(fd, true);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return result::bind_failed;
    if (::listen(fd, options_.backlog) != 0) return result::listen_failed;
    listen_fd_ = fd;
    // One connection is accepted for each call of AcceptPending. The listening socket is
    // non-blocking, so a larger budget would end at EAGAIN instead of waiting.
    accept_budget_ = 1;
    side_ = new SlotSide(this);
    listen_handle_ = device_->AddConnection(nullptr, fd, side_, CoreDevice::STATE_LISTENING);
    if (listen_handle_.index == -1) {
        // A port nobody watches would accept nothing: refuse instead.
        delete side_;
        side_ = nullptr;
        listen_fd_ = -1;
        return result::listen_failed;
    }
    socket.release();  // the slot owns the socket now: its removal closes it
    return 0;
}

void TCPPort::StopListening() {
    if (listen_handle_.index == -1) return;
    if (CoreDevice::Slot* s = device_->GetSlot(&listen_handle_)) {
        // The handler is taken off the slot before it is deleted here, or FreeSlot would delete it
        // a second time. Clearing port_ keeps its destructor from resetting the port's fields in
        // the middle of this method.
        s->handler = nullptr;
        if (side_ != nullptr) {
            side_->port_ = nullptr;
            delete side_;
            side_ = nullptr;
        }
        // This only requests the close. The socket itself is closed when the loop removes the
        // slot.
        device_->Close(&listen_handle_, false, true);
    }
    listen_handle_ = kInvalidHandle;
    listen_fd_ = -1;
}

Address TCPPort::BoundAddress() const {
    Address a;
    // Asks the socket and not address_, so a port bound with number 0 reports the number the
    // system picked.
    if (listen_fd_ != -1) GetLocalAddress(listen_fd_, &a);
    return a;
}

void TCPPort::AcceptPending() {
    for (int32_t i = 0; i < accept_budget_; ++i) {
        ++device_->attempts;
        Address peer;
        int accepted = -1;
        if (AcceptSocket(listen_fd_, &peer, &accepted) != 0) {
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS) return;
            ++device_->errors;
            ++device_->failures;
            // On Linux EPERM means that firewall rules forbid this one connection, so the next may
            // still be accepted. Other errors end the round.
            if (err == EPERM) continue;
            return;
        }
        Descriptor socket(accepted);
        const int fd = socket.get();
        SetNonBlocking(fd, true);
        ApplySocketOptions(fd, options_.kind, options_.receive_timeout_ms, options_.send_timeout_ms,
                           options_.receive_buffer_size, options_.send_buffer_size,
                           options_.no_delay, options_.keep_alive);
        // Without a factory, or when it returns null, the connection is dropped and counted as a
        // failure, while the loop goes on with what is left of the budget.
        Handler* h = factory_ != nullptr ? factory_->CreateHandler(peer) : nullptr;
        if (h == nullptr) {
            ++device_->errors;
            ++device_->failures;
            continue;
        }
        CoreDevice::Slot* slot = nullptr;
        const ConnectionHandle handle =
            device_->AddConnection(&slot, fd, h, CoreDevice::STATE_CONNECTING);
        if (handle.index == -1) {
            ++device_->errors;
            ++device_->failures;
            // AddConnection did not take the handler, so it still belongs to this method.
            delete h;
            continue;
        }
        socket.release();  // the slot owns the connection's socket now
        h->Attach(&handle);
        // The accepted socket is connected already, so the event is raised by hand. It goes into
        // the pending flags because the next pre-pass replaces events, and OnConnect therefore
        // runs in the next pass, after Attach has stored the handle.
        slot->pending_events |= CoreDevice::EVENT_CONNECTED;
        slot->state = CoreDevice::STATE_CONNECTED;
        // Sets the limits and starts the timeouts now. Deliver restarts the deadlines when it
        // announces the connection.
        if (has_info_) device_->SetConnectionInfo(&handle, &info_);
    }
}

}  // namespace ovix::net
