#pragma once
// The network device and the interfaces through which a connection's bytes become packets:
// IWritable, IProtocol (a framing), ILayer (the receiver above it), their factories, and the
// adapter CProtocol that plugs an IProtocol into the event loop.
//
// Threads: one thread, the updating thread, calls Update; every protocol, layer and timer
// callback runs on it with the device's lock held. Another thread may call a checked
// operation only while it holds the device's lock (GetSyncLock, then Lock/Unlock); without
// it the answer is 21. Send, SendBuffer, GetQueuedBytes and the write sessions are open to
// any thread. Write on a protocol or a layer may come from any thread.
//
// Memory: each connection's queued output is capped (SDeviceLimits::send_queue_bytes); past
// the cap Send, SendBuffer and the write sessions answer 29 (result::queue_full) and queue
// nothing, so a peer that never reads cannot make the device hold more. The framings' bodies
// being gathered are capped across all of a device's connections
// (SDeviceLimits::held_body_bytes): a body that would go beyond it is refused like an
// oversized one, dropping its own connection with a log line. The last eighth of the cap is
// kept for small bodies (CDevice::kSmallBodyBytes at most), so peers that send big bodies
// slowly cannot shut ordinary requests out. Buffers keep their capacity between messages up
// to SDeviceLimits::buffer_keep_bytes.
//
// Back ends ("type"): "kqueue" (also "hiperf") is the fast one on Linux, on native epoll;
// "select" and "poll" wait on their system calls; "epoll" runs the epoll interface over select
// and sleeps its wait time before every pass (about 5 ms per round trip at best); "udp" is for
// datagrams.

#include <oxalib/interfaces.h>
#include <oxalib/lists.h>
#include <oxalib/memory.h>
#include <oxalib/mutex.h>
#include <oxalib/reference_counted.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "ovixnet/address.h"
#include "ovixnet/byte_buffer.h"
#include "ovixnet/core_device.h"
#include "ovixnet/protocol.h"
#include "ovixnet/result.h"

namespace ovix::net {

class IDevice;
class ILayer;

class IWritable {
public:
    virtual ~IWritable() = default;
    virtual int Write(const Packet& packet) = 0;
    virtual int AcceptsWrite() = 0;
};

// A framing over one connection.
class IProtocol : public IWritable, public IService, public IRefCounted {
public:
    virtual int OnConnect(IDevice* device, ConnectionHandle handle, const Address& peer) = 0;
    // reason: 1 closed, 2 timeout, 3 byte limit, 4 socket error.
    virtual void OnDisconnect(int reason, int code, const char* text) = 0;
    virtual long OnReceive(const uint8_t* bytes, int length, int flags) = 0;
    virtual void OnOversize(int code, const char* text) = 0;
    virtual int SetLayer(ILayer* layer) = 0;
    virtual ILayer* GetLayer() = 0;
    virtual int SetOption(int id, const void* data, uint32_t length) = 0;
};

class IProtocolFactory : public IRefCounted {
public:
    virtual IProtocol* Create(const Address& peer) = 0;
    virtual void SetAddress(const Address& address) = 0;
};

// The receiver of one connection's events above its framing.
class ILayer : public IWritable, public IService, public IRefCounted {
public:
    virtual void OnConnect(IDevice* device, IWritable* writer, ConnectionHandle handle,
                           const Address& peer) = 0;
    virtual void OnDisconnect(int32_t reason, int32_t code, const char* text) = 0;
    virtual int OnPacket(const Packet& packet) = 0;
    virtual int OnPacketError(const Packet& packet, int32_t code) = 0;
    virtual void OnState(uint8_t value) = 0;
    virtual uint32_t AttachChild(ILayer* child, uint32_t priority) = 0;
    virtual uint32_t DetachChild(ILayer* child) = 0;
    virtual void OnChildAttached(ILayer* child, uint32_t priority) = 0;
    virtual void OnChildDetached(ILayer* child) = 0;
    virtual uint32_t GetChildren(ILayer** array, uint32_t* count) = 0;
    virtual uint32_t SetOption(int32_t id, const void* data, uint32_t length) = 0;
};

class ILayerFactory : public IRefCounted {
public:
    virtual ILayer* Create(const Address& peer) = 0;
    virtual void SetAddress(const Address& address) = 0;
};

// Start record of a device (24 bytes).
struct SDeviceConfig {
    const char* type = "select";
    int32_t slots = 64;
    int32_t wait_ms = 10;
    uint32_t flags = 0;  // bit 1: back-end flag 2 (emulated poll); bit 2: out-of-band data
    uint32_t reserved = 0;
};
static_assert(sizeof(SDeviceConfig) == 24);

// Limits of a device (24 bytes), set with SetLimits at any time; each field 0 turns its limit
// off. The defaults are generous: they stop a peer from growing the device's memory without
// bound, not ordinary traffic.
struct SDeviceLimits {
    // Per connection: the most output queued and not yet sent.
    uint64_t send_queue_bytes = CoreDevice::kDefaultSendQueueLimit;
    // Across the device's connections: the most body bytes framings may hold for packets
    // still arriving (each body counts with the length its header announced). A body above
    // CDevice::kSmallBodyBytes may only take the first seven eighths of it.
    uint64_t held_body_bytes = uint64_t{256} << 20;
    // The capacity a connection's buffer keeps between messages (more is given back), and
    // the most one read takes in.
    uint32_t buffer_keep_bytes = CoreDevice::kDefaultBufferKeep;
    uint32_t reserved = 0;
};
static_assert(sizeof(SDeviceLimits) == 24);

struct SNetStatistics {
    int32_t capacity;
    int32_t active;
    int32_t free;
    uint32_t reserved;
    uint64_t received_total;
    uint64_t sent_total;
    int32_t attempts;
    int32_t failures;
    int32_t timeouts;
    int32_t errors;
};
static_assert(sizeof(SNetStatistics) == 48);

using TimerCallback = bool (*)(IDevice* device, int32_t elapsed_ms, const char* name, void* user);

class IListener;
class IIPFirewall;

class IDevice : public IService, public ISyncLockable, public IRefCounted {
public:
    // Services of a "udp" device (udp_services.h).
    class IMulticastServiceUDP;
    class IBroadcastServiceUDP;

    struct WriteSession {
        ConnectionHandle handle = kInvalidHandle;
        CoreDevice::Buffer* buffer = nullptr;
    };

    virtual uint32_t Start(const SDeviceConfig* config, uint32_t size) = 0;
    virtual SResult Connect(ConnectionHandle* out, const Address& peer, IProtocol* protocol,
                            ILayer* layer, const SConnectOptions* options) = 0;
    virtual uint32_t Listen(IListener** out, const Address& local, IProtocolFactory* protocols,
                            ILayerFactory* layers, uint32_t flags, const SListenOptions* options,
                            IIPFirewall* filter) = 0;
    virtual uint32_t CloseListener(IListener* listener) = 0;
    virtual uint32_t Update() = 0;
    virtual uint32_t SetWaitTime(int32_t ms) = 0;
    virtual uint32_t ReleaseUpdatingThread() = 0;
    virtual uint32_t GetStatistics(void* destination, uint32_t length) = 0;
    virtual uint32_t GetConnectionInfo(ConnectionHandle handle, void* destination,
                                       uint32_t length) = 0;
    virtual uint32_t Send(ConnectionHandle handle, const void* data, uint32_t* length,
                          uint32_t flags) = 0;
    virtual uint32_t SendBuffer(ConnectionHandle handle, const ByteBuffer& buffer, uint32_t* queued,
                                uint32_t flags) = 0;
    // The bytes queued on the connection and not yet sent: 0; 3 no out; 16 stale handle.
    virtual uint32_t GetQueuedBytes(ConnectionHandle handle, uint64_t* queued) = 0;
    // 0; 3 no record or a size other than sizeof(SDeviceLimits); 21 wrong thread.
    virtual uint32_t SetLimits(const SDeviceLimits* limits, uint32_t size) = 0;
    virtual uint32_t GetLimits(SDeviceLimits* limits, uint32_t size) = 0;
    virtual uint32_t AcquireWriteSession(WriteSession** out, ConnectionHandle handle,
                                         uint32_t reserve, uint32_t flags) = 0;
    virtual uint32_t AppendWriteSession(WriteSession* session, const void* data,
                                        uint32_t length) = 0;
    virtual uint32_t ReleaseWriteSession(WriteSession* session) = 0;
    virtual IProtocol* GetProtocol(ConnectionHandle handle) = 0;
    virtual uint32_t Disconnect(ConnectionHandle handle, int32_t immediate) = 0;
    virtual uint32_t DisconnectAll(int32_t immediate) = 0;
    virtual uint32_t SetConnectionInfo(ConnectionHandle handle, const void* info,
                                       uint32_t length) = 0;
    virtual uint32_t AddTimer(int32_t interval_ms, TimerCallback callback, const char* name,
                              void* user) = 0;
    virtual uint32_t RemoveTimer(TimerCallback callback, const char* name, void* user) = 0;
    virtual uint32_t RemoveTimers(TimerCallback callback, const char* name, void* user) = 0;
    virtual int64_t NowMs() = 0;
};

class CDevice;

// The loop's per-connection protocol object over an IProtocol; holds one reference to it.
class CProtocol : public Protocol {
public:
    CProtocol(CDevice* device, CoreDevice* loop, IProtocol* protocol);
    ~CProtocol() override;
    void OnConnect() override;
    void OnData(const uint8_t* data, uint32_t size, uint32_t urgent) override;
    void OnDisconnect(int32_t reason, int32_t code, const char* text) override;
    void OnOversize(int32_t code, const char* text) override;
    IProtocol* wrapped() const { return protocol_; }

private:
    CDevice* owner_;
    IProtocol* protocol_;
};

class CDevice : public IDevice,
                public oxa::memory::class_linker,
                public oxa::pointers::reference_counted {
public:
    CDevice();
    ~CDevice() override;

    uint32_t QueryInterface(const SIdRecord* id, void** out) override;
    uint32_t Start(const SDeviceConfig* config, uint32_t size) override;
    SResult Connect(ConnectionHandle* out, const Address& peer, IProtocol* protocol, ILayer* layer,
                    const SConnectOptions* options) override;
    uint32_t Listen(IListener** out, const Address& local, IProtocolFactory* protocols,
                    ILayerFactory* layers, uint32_t flags, const SListenOptions* options,
                    IIPFirewall* filter) override;
    uint32_t CloseListener(IListener* listener) override;
    uint32_t Update() override;
    uint32_t SetWaitTime(int32_t ms) override;
    uint32_t ReleaseUpdatingThread() override;
    uint32_t GetStatistics(void* destination, uint32_t length) override;
    uint32_t GetConnectionInfo(ConnectionHandle handle, void* destination,
                               uint32_t length) override;
    uint32_t Send(ConnectionHandle handle, const void* data, uint32_t* length,
                  uint32_t flags) override;
    uint32_t SendBuffer(ConnectionHandle handle, const ByteBuffer& buffer, uint32_t* queued,
                        uint32_t flags) override;
    uint32_t GetQueuedBytes(ConnectionHandle handle, uint64_t* queued) override;
    uint32_t SetLimits(const SDeviceLimits* limits, uint32_t size) override;
    uint32_t GetLimits(SDeviceLimits* limits, uint32_t size) override;
    uint32_t AcquireWriteSession(WriteSession** out, ConnectionHandle handle, uint32_t reserve,
                                 uint32_t flags) override;
    uint32_t AppendWriteSession(WriteSession* session, const void* data, uint32_t length) override;
    uint32_t ReleaseWriteSession(WriteSession* session) override;
    IProtocol* GetProtocol(ConnectionHandle handle) override;
    uint32_t Disconnect(ConnectionHandle handle, int32_t immediate) override;
    uint32_t DisconnectAll(int32_t immediate) override;
    uint32_t SetConnectionInfo(ConnectionHandle handle, const void* info, uint32_t length) override;
    uint32_t AddTimer(int32_t interval_ms, TimerCallback callback, const char* name,
                      void* user) override;
    uint32_t RemoveTimer(TimerCallback callback, const char* name, void* user) override;
    uint32_t RemoveTimers(TimerCallback callback, const char* name, void* user) override;
    int64_t NowMs() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    ISyncLock* GetSyncLock() override { return sync_lock_; }

    // Whether the calling thread may use the loop now (the updating thread, the holder of
    // the device lock, or anyone while there is no updating thread).
    bool CheckThread();
    CoreDevice* loop() { return loop_; }
    const SDeviceConfig& config() const { return config_; }

    // The framings' shared budget of body bytes (SDeviceLimits::held_body_bytes): HoldBody
    // takes `bytes` of it, or answers false with nothing taken when that would go beyond the
    // limit (beyond seven eighths of it for a body above kSmallBodyBytes); ReleaseBody gives
    // them back. Any thread.
    //
    // Why a share is kept back: the budget counts what headers announce, so a few peers that
    // announce big bodies and send them slowly could hold all of it, and every other peer's
    // next request, however small, would be refused with it. With the last eighth open only to
    // small bodies, that takes thousands of unfinished small bodies, far more connections than
    // a device has slots. The body that does not fit is the one refused (its connection
    // closes), not an older one dropped to make room: that would let any peer cut off another
    // peer's upload that is merely slow.
    static constexpr uint64_t kSmallBodyBytes = uint64_t{64} << 10;
    bool HoldBody(uint64_t bytes);
    void ReleaseBody(uint64_t bytes);
    uint64_t held_body_bytes() const { return held_bodies_.load(); }

private:
    struct TimerEntry : oxa::memory::class_linker {
        IDevice* device;
        TimerCallback callback;
        void* user;
        std::string name;
    };
    static int Trampoline(int32_t elapsed_ms, const char* name, void* user);
    // The loop's Send, allowed to send at once when this thread can hold the device's lock.
    int32_t SendThrough(ConnectionHandle handle, const void* data, uint32_t length, uint32_t flags);

    uint8_t started_ = 0;
    CoreDevice* loop_ = nullptr;
    ovix::common::ISyncLockT<oxa::threads::recursive_mutex>* sync_lock_;
    uint64_t updating_thread_ = 0;
    oxa::threads::mutex thread_mutex_;  // guards updating_thread_
    SDeviceConfig config_{};
    SDeviceLimits limits_{};
    std::atomic<uint64_t> held_bodies_{0};
    std::set<TimerEntry*> timers_;
    oxa::object_pool::accumulator<WriteSession> session_pool_{1024};
    // Made by Start on a "udp" device, destroyed with the device.
    IMulticastServiceUDP* multicast_ = nullptr;
    IBroadcastServiceUDP* broadcast_ = nullptr;
};

}  // namespace ovix::net
