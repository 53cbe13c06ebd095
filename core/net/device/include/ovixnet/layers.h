#pragma once
// Generic layers that build stacks: CMasterLayer hands a connection's events to child layers
// in priority order; CMasterLayerPoll queues packets and state bytes so that another thread
// takes them when it polls. Their factories make one layer per accepted connection.
//
// Events arrive on the device's updating thread; attaching, detaching and listing children
// follow the device's thread rule once the layer is connected. CMasterLayerPoll's queue is
// the hand-over point: filled under queue_mutex_ on the updating thread, emptied by the
// polling thread.

#include <oxalib/lists.h>
#include <oxalib/memory.h>
#include <oxalib/mutex.h>
#include <oxalib/reference_counted.h>
#include <pthread.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include "ovixnet/device.h"

namespace ovix::net {

class CMasterLayer : public ILayer, public oxa::pointers::reference_counted {
public:
    CMasterLayer() = default;
    ~CMasterLayer() override;
    int Write(const Packet&) override { return 7; }
    int AcceptsWrite() override { return 0; }
    void OnConnect(IDevice* device, IWritable* writer, ConnectionHandle handle,
                   const Address& peer) override;
    void OnDisconnect(int32_t reason, int32_t code, const char* text) override;
    int OnPacket(const Packet& packet) override;
    int OnPacketError(const Packet& packet, int32_t code) override;
    void OnState(uint8_t value) override;
    uint32_t AttachChild(ILayer* child, uint32_t priority) override;
    uint32_t DetachChild(ILayer* child) override;
    void OnChildAttached(ILayer* child, uint32_t priority) override;
    void OnChildDetached(ILayer* child) override;
    uint32_t GetChildren(ILayer** array, uint32_t* count) override;
    uint32_t SetOption(int32_t, const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    void set_listen_address(const Address& address);
    const Address* listen_address() const { return listen_address_.get(); }

protected:
    bool thread_refused();

    IDevice* device_ = nullptr;
    IWritable* writer_ = nullptr;
    ConnectionHandle handle_ = kInvalidHandle;
    Address peer_;
    std::unique_ptr<Address> listen_address_;
    struct Child {
        uint32_t priority;
        ILayer* child;
    };
    std::list<Child> children_;
};

class CMasterLayerPoll : public CMasterLayer {
public:
    CMasterLayerPoll();
    ~CMasterLayerPoll() override;
    int OnPacket(const Packet& packet) override;
    int OnPacketError(const Packet& packet, int32_t code) override;
    void OnState(uint8_t value) override;
    // 0 delivers the queue now; 1 waits for one entry (timeout ms in the first 4 bytes).
    uint32_t SetOption(int32_t id, const void* data, uint32_t length) override;

    struct queue_entry_t {
        Packet packet;
        uint16_t kind = 0;  // 0 packet, 1 packet with code, 256 state
        int32_t code = -1;
        uint8_t state = 0;
    };

private:
    void Drain();
    void WaitOne(uint32_t timeout_ms);
    void Deliver(queue_entry_t* e);
    queue_entry_t* Take();
    // An entry holding a copy of `packet`; null when the pool or the copy fails.
    queue_entry_t* TakeCopy(const Packet& packet);
    void GiveBack(queue_entry_t* e);
    // Queues `e` (at the front when `front`) and wakes the waiting reader.
    void Enqueue(queue_entry_t* e, bool front);

    oxa::threads::mutex queue_mutex_;  // guards queue_
    std::deque<queue_entry_t*> queue_;
    pthread_cond_t queue_signal_;
    oxa::object_pool::accumulator<queue_entry_t> entry_pool_{256};
};

template <class Layer>
class CLayerFactory : public ILayerFactory, public oxa::pointers::reference_counted {
public:
    ILayer* Create(const Address&) override {
        auto* l = new (std::nothrow) Layer;
        if (l != nullptr) l->set_listen_address(address_);
        return l;
    }
    void SetAddress(const Address& address) override { address_ = address; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    Address address_;
};

using CMasterLayerFactory = CLayerFactory<CMasterLayer>;
using CMasterLayerPollFactory = CLayerFactory<CMasterLayerPoll>;

}  // namespace ovix::net
