// The master layer, its polling variant and their factories.

#include "ovixnet/layers.h"

#include <oxalib/thread.h>

#include <cstring>

#include "ovixnet/device_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

// ----- CMasterLayer -----

CMasterLayer::~CMasterLayer() {
    while (!children_.empty()) {
        ILayer* child = children_.front().child;
        children_.pop_front();
        OnChildDetached(child);
        child->Release();
    }
}

void CMasterLayer::set_listen_address(const Address& address) {
    listen_address_ = std::make_unique<Address>(address);
}

bool CMasterLayer::thread_refused() {
    auto* d = dynamic_cast<CDevice*>(device_);
    return d != nullptr && !d->CheckThread();
}

void CMasterLayer::OnConnect(IDevice* device, IWritable* writer, ConnectionHandle handle,
                             const Address& peer) {
    device_ = device;
    writer_ = writer;
    handle_ = handle;
    peer_ = peer;
    for (Child& c : children_) c.child->OnConnect(device, writer, handle, peer);
}

void CMasterLayer::OnDisconnect(int32_t reason, int32_t code, const char* text) {
    for (Child& c : children_) c.child->OnDisconnect(reason, code, text);
}

int CMasterLayer::OnPacket(const Packet& packet) {
    for (Child& c : children_)
        if (int r = c.child->OnPacket(packet)) return r;
    return 0;
}

int CMasterLayer::OnPacketError(const Packet& packet, int32_t code) {
    for (Child& c : children_)
        if (int r = c.child->OnPacketError(packet, code)) return r;
    return 0;
}

void CMasterLayer::OnState(uint8_t value) {
    for (Child& c : children_) c.child->OnState(value);
}

void CMasterLayer::OnChildAttached(ILayer* child, uint32_t priority) {
    for (Child& c : children_) c.child->OnChildAttached(child, priority);
}

void CMasterLayer::OnChildDetached(ILayer* child) {
    for (Child& c : children_) c.child->OnChildDetached(child);
}

uint32_t CMasterLayer::AttachChild(ILayer* child, uint32_t priority) {
    if (thread_refused()) return result::wrong_thread;
    if (child == nullptr) return result::bad_argument;
    if (child == this) return result::failed;
    for (Child& c : children_)
        if (c.child == child) return result::already_attached;
    OnChildAttached(child, priority);
    // Highest priority first; equal priorities keep their order of attachment.
    auto at = children_.begin();
    while (at != children_.end() && at->priority >= priority) ++at;
    children_.insert(at, Child{priority, child});
    return 0;
}

uint32_t CMasterLayer::DetachChild(ILayer* child) {
    if (thread_refused()) return result::wrong_thread;
    if (child == this) return result::failed;
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->child == child) {
            children_.erase(it);
            OnChildDetached(child);
            child->Release();
            return 0;
        }
    }
    return result::failed;
}

uint32_t CMasterLayer::GetChildren(ILayer** array, uint32_t* count) {
    if (thread_refused()) return result::wrong_thread;
    if (count == nullptr) return result::bad_argument;
    const uint32_t n = static_cast<uint32_t>(children_.size());
    if (*count < n) {
        *count = n;
        return result::too_small;
    }
    if (array == nullptr) return result::bad_argument;
    uint32_t i = 0;
    for (Child& c : children_) array[i++] = c.child;
    *count = n;
    return 0;
}

// ----- CMasterLayerPoll -----

CMasterLayerPoll::CMasterLayerPoll() { oxa::threads::cond_init(&queue_signal_); }

CMasterLayerPoll::~CMasterLayerPoll() {
    {
        oxa::threads::unique_lock g(queue_mutex_);
        for (queue_entry_t* e : queue_) GiveBack(e);
        queue_.clear();
    }
    oxa::threads::detail::destroy_cond(&queue_signal_);
}

CMasterLayerPoll::queue_entry_t* CMasterLayerPoll::Take() {
    queue_entry_t* e = entry_pool_.acquire();
    if (e == nullptr) return nullptr;
    e->packet.clear();
    e->kind = 0;
    e->code = -1;
    e->state = 0;
    return e;
}

void CMasterLayerPoll::GiveBack(queue_entry_t* e) {
    e->packet.clear();
    entry_pool_.release(e);
}

CMasterLayerPoll::queue_entry_t* CMasterLayerPoll::TakeCopy(const Packet& packet) {
    queue_entry_t* e = Take();
    if (e == nullptr) return nullptr;
    try {
        e->packet = packet;
    } catch (...) {
        GiveBack(e);
        return nullptr;
    }
    e->packet.opcode = packet.opcode;
    e->packet.receive_flags = packet.receive_flags;
    return e;
}

void CMasterLayerPoll::Enqueue(queue_entry_t* e, bool front) {
    {
        oxa::threads::unique_lock g(queue_mutex_);
        if (front) {
            queue_.push_front(e);
        } else {
            queue_.push_back(e);
        }
    }
    pthread_cond_signal(&queue_signal_);
}

int CMasterLayerPoll::OnPacket(const Packet& packet) {
    if (queue_entry_t* e = TakeCopy(packet)) Enqueue(e, true);
    return 0;
}

int CMasterLayerPoll::OnPacketError(const Packet& packet, int32_t code) {
    queue_entry_t* e = TakeCopy(packet);
    if (e == nullptr) return 0;
    e->kind = 1;
    e->code = code;
    Enqueue(e, false);
    return 0;
}

void CMasterLayerPoll::OnState(uint8_t value) {
    queue_entry_t* e = Take();
    if (e == nullptr) return;
    e->kind = 256;
    e->state = value;
    Enqueue(e, false);
}

void CMasterLayerPoll::Deliver(queue_entry_t* e) {
    switch (e->kind) {
        case 0:
            CMasterLayer::OnPacket(e->packet);
            break;
        case 1:
            CMasterLayer::OnPacketError(e->packet, e->code);
            break;
        case 256:
            CMasterLayer::OnState(e->state);
            break;
        default:
            break;
    }
}

void CMasterLayerPoll::Drain() {
    oxa::threads::unique_lock g(queue_mutex_);
    const size_t n = queue_.size();
    for (size_t i = 0; i < n && !queue_.empty(); ++i) {
        queue_entry_t* e = queue_.front();
        queue_.pop_front();
        Deliver(e);
        GiveBack(e);
    }
}

void CMasterLayerPoll::WaitOne(uint32_t timeout_ms) {
    queue_entry_t* e = nullptr;
    {
        oxa::threads::unique_lock g(queue_mutex_);
        if (queue_.empty()) {
            timespec deadline;
            oxa::threads::deadline_after(timeout_ms, deadline);
            while (queue_.empty()) {
                if (pthread_cond_timedwait(&queue_signal_, queue_mutex_.native_handle(),
                                           &deadline) != 0)
                    break;
            }
            if (queue_.empty()) return;
        }
        e = queue_.front();
        queue_.pop_front();
    }
    Deliver(e);
    GiveBack(e);
}

uint32_t CMasterLayerPoll::SetOption(int32_t id, const void* data, uint32_t length) {
    if (id == 0) {
        Drain();
        return 0;
    }
    if (id == 1) {
        uint32_t timeout = 0xFFFFFFFFu;
        if (data != nullptr && length != 0) {
            timeout = 0;
            std::memcpy(&timeout, data, length < 4 ? length : 4);
        }
        WaitOne(timeout);
        return 0;
    }
    return result::bad_argument;
}

namespace detail {
template <class T, class I>
uint32_t make(void** out) {
    auto* o = new (std::nothrow) T;
    if (o == nullptr) return result::out_of_memory;
    *out = static_cast<I*>(o);
    return 0;
}
uint32_t CreateMasterLayer(void** out) { return make<CMasterLayer, ILayer>(out); }
uint32_t CreateMasterLayerPoll(void** out) { return make<CMasterLayerPoll, ILayer>(out); }
uint32_t CreateMasterLayerFactory(void** out) {
    return make<CMasterLayerFactory, ILayerFactory>(out);
}
uint32_t CreateMasterLayerPollFactory(void** out) {
    return make<CMasterLayerPollFactory, ILayerFactory>(out);
}
}  // namespace detail

}  // namespace ovix::net
