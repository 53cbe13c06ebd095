#pragma once
// UDP ports: a bound UDP socket that tells peers apart by their source address and gives each
// peer a virtual connection (a slot of its own sharing the port's socket), so that the layers
// above see datagram peers as connections. UDPPortBasic receives on worker threads named
// "net:udp_basic-%d", or on the updating thread when it has no workers.
//
// Threads: receive workers touch only the peers lock and what it guards (Deliver); all else
// runs on the updating thread inside Update. Between passes a port holds at most
// max_new_peers unopened peers and max_peer_bytes unread bytes per peer; datagrams beyond
// those limits are dropped.

#include <oxalib/mutex.h>
#include <oxalib/thread.h>
#include <oxalib/thread_pool.h>

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "ovixnet/protocol.h"

namespace ovix::net {

class UDPPort {
public:
    struct UDPSlot {
        uint64_t key = 0;
        int32_t fd = -1;
        CoreDevice::Slot* slot = nullptr;
        sockaddr_storage address{};
        int32_t address_size = 0;
        CoreDevice::Buffer buffer;
        bool linked = false;  // in the delivery list
        ~UDPSlot() { buffer.release(); }
    };

    // Takes ownership of factory.
    UDPPort(CoreDevice* device, const Address& address, CoreListenerFactory* factory,
            const SListenOptions* options);
    virtual ~UDPPort();
    UDPPort(const UDPPort&) = delete;
    UDPPort& operator=(const UDPPort&) = delete;

    // 0; 15 no socket address; 23 no socket; 18 bind; 19 no slot.
    virtual uint32_t Open();
    virtual void Stop();
    // One receive on the updating thread (ports without workers).
    virtual void Receive() = 0;
    virtual void Service();
    virtual void ClosePortSocket();

    bool JoinGroup(const Address& group);
    bool LeaveGroup(const Address& group);
    ConnectionHandle ListenHandle() const { return listen_handle_; }
    const Address& GetAddress() const { return address_; }
    Address BoundAddress() const;
    void set_multicast(bool on) { multicast_ = on; }
    // Unopened peers and the bytes they hold (a snapshot, for diagnostics).
    uint32_t NewPeerCount();
    uint64_t NewPeerBytes();

    // Limits of what piles up between passes (generous defaults).
    uint32_t max_new_peers = 1024;
    uint32_t max_peer_bytes = 4u << 20;

protected:
    bool ReceiveOne(CoreDevice::Buffer& buffer);
    bool Deliver(uint64_t key, const sockaddr* from, socklen_t size, CoreDevice::Buffer& data);
    int fd() const { return fd_; }
    const SListenOptions& options() const { return options_; }

private:
    class SlotSide : public Handler {
    public:
        explicit SlotSide(UDPPort* port) : port_(port) {}
        void OnReceive(const uint8_t*, uint32_t) override { port_->Service(); }
        void OnClose() override { port_->ClosePortSocket(); }
        UDPPort* port_;
    };

    void OpenPendingPeers();
    void DeliverPending();
    bool OpenPeer(UDPSlot* peer);
    static void OnPeerRemove(CoreDevice::Slot* slot, void* user);
    static void OnPeerFree(CoreDevice::Slot* slot, void* user);

    CoreDevice* device_;
    SListenOptions options_;
    SConnectionInfo info_{};
    bool has_info_ = false;
    SlotSide side_{this};
    int fd_ = -1;
    Address address_;
    CoreListenerFactory* factory_;
    ConnectionHandle listen_handle_ = kInvalidHandle;
    uint32_t max_datagram_ = 1024;
    bool multicast_ = false;

    oxa::threads::mutex peers_lock_;  // guards new_peers_, peers_, delivery_, by_slot_, buffers
    std::unordered_map<uint64_t, UDPSlot*> new_peers_;
    std::unordered_map<uint64_t, UDPSlot*> peers_;
    std::deque<UDPSlot*> delivery_;
    std::unordered_map<CoreDevice::Slot*, UDPSlot*> by_slot_;
};

class UDPPortBasic : public UDPPort {
public:
    using UDPPort::UDPPort;
    ~UDPPortBasic() override;
    uint32_t Open() override;
    void Stop() override;
    void Receive() override;

private:
    class thread_worker : public oxa::threads::thread_func {
    public:
        explicit thread_worker(UDPPortBasic* port) : port_(port) {}
        ~thread_worker() override { buffer_.release(); }
        uint32_t run() override;
        void dispose() override { delete this; }

    private:
        UDPPortBasic* port_;
        CoreDevice::Buffer buffer_;
    };

    void StopWorkers();
    CoreDevice::Buffer receive_buffer_;
    oxa::threads::thread_pool pool_;
    int32_t worker_count_ = 0;
};

}  // namespace ovix::net
