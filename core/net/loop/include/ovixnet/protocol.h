#pragma once
// The per-connection protocol object of the event loop, the standard slot handler that
// forwards a slot's events to it, and the listening TCP port.
//
// Everything here runs on the network device's updating thread, inside Update.

#include <cstdint>

#include "ovixnet/address.h"
#include "ovixnet/core_device.h"

namespace ovix::net {

// Receives one connection's events from its SocketHandler; owned by that handler.
class Protocol {
public:
    explicit Protocol(CoreDevice* device) : device(device) {}
    virtual ~Protocol() = default;
    // Stores the handle, then calls OnConnect.
    virtual void SetHandle(const ConnectionHandle* handle);
    virtual void OnConnect() {}
    virtual void OnData(const uint8_t* data, uint32_t size, uint32_t urgent) = 0;
    // reason 0 closed, 1 timeout, 2 byte limit, 3 socket error (code, its text or null).
    virtual void OnDisconnect(int32_t reason, int32_t code, const char* text) = 0;
    virtual void OnOversize(int32_t code, const char* text) = 0;

    // Asked on first use and kept; unset while the connection is unknown.
    Address& PeerAddress();
    Address& LocalAddress();

    CoreDevice* device;
    ConnectionHandle handle{-1, -1};
    Address peer;
    Address local;
};

// The handler the network device puts into every slot it opens; owns its protocol.
class SocketHandler : public Handler {
public:
    SocketHandler(CoreDevice* device, Protocol* protocol) : device(device) {
        this->protocol = protocol;
    }
    ~SocketHandler() override;
    void Attach(const ConnectionHandle* handle) override;
    void OnConnect() override;
    void OnReceive(const uint8_t* data, uint32_t size) override;
    void OnUrgentReceive(const uint8_t* data, uint32_t size) override;
    void OnClose() override;
    void OnTimeout() override;
    void OnLimit() override;
    void OnError(int32_t code) override;
    void OnOversize(int32_t code) override;

    CoreDevice* device;
    ConnectionHandle handle = kInvalidHandle;
};

// What a listening port asks for every peer: a handler for its slot, or null to refuse.
class CoreListenerFactory {
public:
    virtual ~CoreListenerFactory() = default;
    virtual Handler* CreateHandler(const Address& peer) = 0;
};

// A listening TCP socket: its slot reports readability and the port accepts one connection
// per pass, giving each a slot with a handler made by its factory.
class TCPPort {
public:
    // Takes ownership of factory.
    TCPPort(CoreDevice* device, const Address& address, CoreListenerFactory* factory,
            const SListenOptions* options);
    virtual ~TCPPort();
    TCPPort(const TCPPort&) = delete;
    TCPPort& operator=(const TCPPort&) = delete;

    // 0 listening; 15 no socket address; 23 no socket; 18 bind; 19 listen (or no slot).
    uint32_t Listen();
    void StopListening();
    virtual void AcceptPending();

    ConnectionHandle ListenHandle() const { return listen_handle_; }
    const Address& GetAddress() const { return address_; }
    // The bound address (with the port the system chose for port 0).
    Address BoundAddress() const;

private:
    // The listening slot's handler: a readable event accepts; the slot going away tells the
    // port, which the loop never destroys.
    class SlotSide : public Handler {
    public:
        explicit SlotSide(TCPPort* port) : port_(port) {}
        ~SlotSide() override;
        void OnReceive(const uint8_t*, uint32_t) override { port_->AcceptPending(); }
        TCPPort* port_;
    };

    CoreDevice* device_;
    SListenOptions options_;
    SConnectionInfo info_{};
    bool has_info_ = false;
    int listen_fd_ = -1;
    Address address_;
    CoreListenerFactory* factory_;
    int32_t accept_budget_ = 0;
    ConnectionHandle listen_handle_ = kInvalidHandle;
    SlotSide* side_ = nullptr;
};

}  // namespace ovix::net
