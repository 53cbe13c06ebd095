// The network device: back end by name, connections, sends, write sessions, timers and the
// updating-thread rule.

#include "ovixnet/device.h"

#include <oxalib/thread.h>
#include <sched.h>
#include <strings.h>

#include <cstring>

#include "ovixnet/device_creators.h"
#include "ovixnet/listeners.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"
#include "ovixnet/udp_services.h"

namespace ovix::net {

// ----- CProtocol -----

CProtocol::CProtocol(CDevice* device, CoreDevice* loop, IProtocol* protocol)
    : Protocol(loop), owner_(device), protocol_(protocol) {}

CProtocol::~CProtocol() {
    if (protocol_) protocol_->Release();
}

void CProtocol::OnConnect() {
    if (protocol_) protocol_->OnConnect(owner_, handle, PeerAddress());
}

void CProtocol::OnData(const uint8_t* data, uint32_t size, uint32_t urgent) {
    if (protocol_) protocol_->OnReceive(data, static_cast<int>(size), static_cast<int>(urgent));
}

void CProtocol::OnDisconnect(int32_t reason, int32_t code, const char* text) {
    if (protocol_) protocol_->OnDisconnect(reason >= 0 && reason <= 3 ? reason + 1 : 0, code, text);
}

void CProtocol::OnOversize(int32_t code, const char* text) {
    if (protocol_) protocol_->OnOversize(code, text);
}

// ----- CDevice -----

namespace {
uint64_t current_thread() {
    return ovix::common::ISyncLockT<oxa::threads::recursive_mutex>::current_id();
}
constexpr uint32_t kMulticastService = kMulticastServiceId;
constexpr uint32_t kBroadcastService = kBroadcastServiceId;
}  // namespace

CDevice::CDevice()
    : sync_lock_(new (std::nothrow) ovix::common::ISyncLockT<oxa::threads::recursive_mutex>) {}

CDevice::~CDevice() {
    {
        oxa::threads::unique_lock g(thread_mutex_);
        updating_thread_ = 0;
    }
    delete loop_;
    delete multicast_;
    delete broadcast_;
    for (TimerEntry* e : timers_) delete e;
    timers_.clear();
    delete sync_lock_;
}

bool CDevice::CheckThread() {
    oxa::threads::unique_lock g(thread_mutex_);
    const uint64_t me = current_thread();
    return updating_thread_ == 0 || updating_thread_ == me ||
           (sync_lock_ != nullptr && sync_lock_->held_by_current_thread());
}

uint32_t CDevice::QueryInterface(const SIdRecord* id, void** out) {
    if (out == nullptr) return result::missing_out;
    if (id == nullptr || (id->class_id != kMulticastService && id->class_id != kBroadcastService) ||
        id->version != 1 || id->module_id != kModuleId)
        return result::bad_argument;
    // The datagram services exist only on a "udp" device.
    void* service = id->class_id == kMulticastService ? static_cast<void*>(multicast_)
                                                      : static_cast<void*>(broadcast_);
    if (service == nullptr) return result::out_of_memory;
    *out = service;
    return 0;
}

uint32_t CDevice::Start(const SDeviceConfig* config, uint32_t size) {
    if (config != nullptr && size != sizeof(SDeviceConfig)) return result::bad_argument;
    if (sync_lock_ == nullptr) return result::out_of_memory;
    // A started device keeps its loop: a second start would abandon every connection.
    if (started_) return result::bad_argument;
    SDeviceConfig c;
    if (config != nullptr) {
        c = *config;
        if (c.type == nullptr || c.slots < 0) return result::bad_argument;
    }
    uint32_t backend_flags = ((c.flags >> 2) & 1) | (((c.flags >> 1) & 1) << 1);
    if (strcasecmp(c.type, "hiperf") == 0) c.type = "kqueue";
    // "epollet" is no back end: edge-triggered registration is unavailable over select, so
    // it would fail every socket; MakeBackEnd refuses it like an unknown name.
    const bool udp = strcasecmp(c.type, "udp") == 0;
    if (udp) backend_flags = c.flags & 2;
    CoreDevice* loop = MakeBackEnd(c.type);
    if (loop == nullptr) return result::bad_argument;
    if (!loop->Init(c.slots, 65535, backend_flags)) {
        delete loop;
        return result::failed;
    }
    if (!loop->ready) {
        delete loop;
        return result::not_started;
    }
    config_ = c;
    loop->wait_ms = c.wait_ms;
    loop->send_queue_limit = limits_.send_queue_bytes;
    loop->buffer_keep_bytes = limits_.buffer_keep_bytes;
    loop_ = loop;
    if (udp) {
        multicast_ = new CMulticastServiceUDP(this);
        broadcast_ = new CBroadcastServiceUDP(this);
    }
    started_ = 1;
    return 0;
}

SResult CDevice::Connect(ConnectionHandle* out, const Address& peer, IProtocol* protocol,
                         ILayer* layer, const SConnectOptions* options) {
    SResult r;
    if (out != nullptr) *out = kInvalidHandle;
    if (out == nullptr || protocol == nullptr) {
        r.code = 3;
        return r;
    }
    if (!started_) {
        r.code = 14;
        return r;
    }
    if (!CheckThread()) {
        r.code = 21;
        return r;
    }
    protocol->AddRef();
    auto* handler = new SocketHandler(loop_, new CProtocol(this, loop_, protocol));
    if (layer != nullptr) {
        if (protocol->SetLayer(layer) != 0) {
            delete handler;
            r.code = 22;
            return r;
        }
        layer->AddRef();
    }
    SConnectOptions o;
    if (options != nullptr) o = *options;
    SConnectionInfo info;
    KeepConnectionInfo(o, &info);
    uint32_t code = 0;
    ConnectionHandle h = kInvalidHandle;
    const int tries = ((o.flags & 1) != 0 && o.retries >= 2) ? o.retries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) sched_yield();
        code = loop_->Connect(&h, peer, handler, &o);
        if (code == 0 && h.index != -1 && h.generation != 0) break;
    }
    if (code != 0 || h.index == -1 || h.generation == 0) {
        delete handler;
        r.code = code == 0 ? 20 : code;
        r.system_code = loop_->last_error;
        std::snprintf(r.text, sizeof r.text, "%s", loop_->last_error_text.c_str());
        return r;
    }
    *out = h;
    protocol->Release();
    if (layer != nullptr) layer->Release();
    return r;
}

uint32_t CDevice::Listen(IListener** out, const Address& local, IProtocolFactory* protocols,
                         ILayerFactory* layers, uint32_t flags, const SListenOptions* options,
                         IIPFirewall* filter) {
    if (out == nullptr) return result::missing_out;
    *out = nullptr;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    if (protocols == nullptr) return result::bad_argument;
    SListenOptions o;
    if (options != nullptr) o = *options;
    SConnectionInfo info;
    KeepConnectionInfo(o, &info);
    const bool udp_device = config_.type != nullptr && strcasecmp(config_.type, "udp") == 0;
    if (o.kind == kSocketUDP && !udp_device) return result::bad_argument;
    if (o.kind == kSocketTCP && udp_device) return result::bad_argument;
    if (o.kind != kSocketTCP && o.kind != kSocketUDP) return result::refused;
    return detail::OpenListener(out, this, nullptr, local, protocols, layers, o, filter,
                                (flags & 1) != 0, 19);
}

uint32_t CDevice::CloseListener(IListener* listener) {
    if (listener == nullptr) return result::bad_argument;
    if (!CheckThread()) return result::wrong_thread;
    listener->Stop();
    CDevice* maker = nullptr;
    switch (listener->GetType()) {
        case kListenerTCP:
            if (auto* l = dynamic_cast<ListenerTCP*>(listener)) maker = l->device();
            break;
        case kListenerUDP:
            if (auto* l = dynamic_cast<ListenerUDP*>(listener)) maker = l->device();
            break;
        default:
            return 0;
    }
    if (maker != this) return result::missing_out;
    delete listener;
    return 0;
}

uint32_t CDevice::Update() {
    if (!started_) return result::not_started;
    {
        oxa::threads::unique_lock g(thread_mutex_);
        if (updating_thread_ == 0) updating_thread_ = current_thread();
    }
    if (!CheckThread()) return result::wrong_thread;
    sync_lock_->Lock();
    const int32_t r = loop_->Update();
    sync_lock_->Unlock();
    return r == -1 ? 1 : 0;
}

uint32_t CDevice::SetWaitTime(int32_t ms) {
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    loop_->wait_ms = ms;
    return 0;
}

uint32_t CDevice::ReleaseUpdatingThread() {
    oxa::threads::unique_lock g(thread_mutex_);
    updating_thread_ = 0;
    return 0;
}

uint32_t CDevice::GetStatistics(void* destination, uint32_t length) {
    if (destination == nullptr || length == 0) return result::bad_argument;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    SNetStatistics s{loop_->capacity_copy,  loop_->active,     loop_->free,     0,
                     loop_->received_total, loop_->sent_total, loop_->attempts, loop_->failures,
                     loop_->timeouts,       loop_->errors};
    std::memcpy(destination, &s, length < sizeof s ? length : sizeof s);
    return 0;
}

uint32_t CDevice::GetConnectionInfo(ConnectionHandle handle, void* destination, uint32_t length) {
    if (destination == nullptr || length == 0) return result::bad_argument;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    SConnectionInfo info;
    if (!loop_->GetConnectionInfo(&handle, &info)) return result::stale_handle;
    std::memcpy(destination, &info, length < sizeof info ? length : sizeof info);
    return 0;
}

namespace {
// What the loop's Send answers, as a result code; `length` gets what was queued.
uint32_t SendResult(int32_t r, uint32_t* length) {
    if (r >= 0) {
        if (length != nullptr) *length = static_cast<uint32_t>(r);
        return 0;
    }
    if (length != nullptr) *length = r == CoreDevice::kSendStale ? static_cast<uint32_t>(r) : 0;
    if (r == CoreDevice::kSendQueueFull) return result::queue_full;
    if (r == CoreDevice::kSendNoMemory) return result::out_of_memory;
    return result::failed;
}
}  // namespace

uint32_t CDevice::Send(ConnectionHandle handle, const void* data, uint32_t* length,
                       uint32_t flags) {
    if (data == nullptr || length == nullptr || static_cast<int32_t>(*length) <= 0)
        return result::bad_argument;
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    return SendResult(SendThrough(handle, data, *length, flags), length);
}

uint32_t CDevice::SendBuffer(ConnectionHandle handle, const ByteBuffer& buffer, uint32_t* queued,
                             uint32_t flags) {
    if (buffer.empty()) return result::bad_argument;
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    return SendResult(SendThrough(handle, buffer.data(), buffer.size(), flags), queued);
}

int32_t CDevice::SendThrough(ConnectionHandle handle, const void* data, uint32_t length,
                             uint32_t flags) {
    // Holding the device's lock keeps every pass out: the loop may then send at once.
    const bool exclusive = sync_lock_->TryLock();
    const int32_t r = loop_->Send(&handle, data, length, flags, exclusive);
    if (exclusive) sync_lock_->Unlock();
    return r;
}

uint32_t CDevice::GetQueuedBytes(ConnectionHandle handle, uint64_t* queued) {
    if (queued == nullptr) return result::bad_argument;
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    return loop_->QueuedBytes(&handle, queued) ? 0 : result::stale_handle;
}

uint32_t CDevice::SetLimits(const SDeviceLimits* limits, uint32_t size) {
    if (limits == nullptr || size != sizeof(SDeviceLimits)) return result::bad_argument;
    if (!CheckThread()) return result::wrong_thread;
    limits_ = *limits;
    if (loop_ != nullptr) {
        oxa::threads::unique_lock g(loop_->core_lock());
        loop_->send_queue_limit = limits_.send_queue_bytes;
        loop_->buffer_keep_bytes = limits_.buffer_keep_bytes;
    }
    return 0;
}

uint32_t CDevice::GetLimits(SDeviceLimits* limits, uint32_t size) {
    if (limits == nullptr || size != sizeof(SDeviceLimits)) return result::bad_argument;
    *limits = limits_;
    return 0;
}

bool CDevice::HoldBody(uint64_t bytes) {
    const uint64_t cap = limits_.held_body_bytes;
    const uint64_t limit = bytes <= kSmallBodyBytes ? cap : cap - cap / 8;
    uint64_t held = held_bodies_.load();
    do {
        if (cap != 0 && (held > limit || bytes > limit - held)) return false;
    } while (!held_bodies_.compare_exchange_weak(held, held + bytes));
    return true;
}

void CDevice::ReleaseBody(uint64_t bytes) { held_bodies_ -= bytes; }

uint32_t CDevice::AcquireWriteSession(WriteSession** out, ConnectionHandle handle, uint32_t reserve,
                                      uint32_t flags) {
    if (out == nullptr) return result::bad_argument;
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    WriteSession* ws = session_pool_.acquire();
    if (ws == nullptr) return result::out_of_memory;
    ws->handle = kInvalidHandle;
    ws->buffer = nullptr;
    CoreDevice::Buffer* b = loop_->AcquireWriteSession(&handle, flags);
    if (b == nullptr) {
        session_pool_.release(ws);
        return result::stale_handle;
    }
    if (!loop_->SessionHasRoom(&handle, reserve)) {
        session_pool_.release(ws);
        loop_->ReleaseWriteSession(&handle);
        return result::queue_full;
    }
    const uint64_t want = uint64_t{b->size} + reserve;
    if (reserve != 0 && (want > 0xFFFFFFFFu || !b->reserve(static_cast<uint32_t>(want)))) {
        session_pool_.release(ws);
        loop_->ReleaseWriteSession(&handle);
        return result::out_of_memory;
    }
    ws->handle = handle;
    ws->buffer = b;
    *out = ws;
    return 0;
}

uint32_t CDevice::AppendWriteSession(WriteSession* session, const void* data, uint32_t length) {
    if (session == nullptr || session->buffer == nullptr || data == nullptr ||
        static_cast<int32_t>(length) <= 0)
        return result::bad_argument;
    if (!loop_->SessionHasRoom(&session->handle, length)) return result::queue_full;
    return session->buffer->append(data, length) ? 0 : result::out_of_memory;
}

uint32_t CDevice::ReleaseWriteSession(WriteSession* session) {
    if (session == nullptr) return result::bad_argument;
    if (loop_ == nullptr || !loop_->ReleaseWriteSession(&session->handle))
        return result::stale_handle;
    session->buffer = nullptr;
    session->handle = kInvalidHandle;
    session_pool_.release(session);
    return 0;
}

IProtocol* CDevice::GetProtocol(ConnectionHandle handle) {
    if (handle == kInvalidHandle || !started_ || !CheckThread()) return nullptr;
    CoreDevice::Slot* s = loop_->GetSlot(&handle);
    if (s == nullptr || s->handler == nullptr) return nullptr;
    auto* p = dynamic_cast<CProtocol*>(s->handler->protocol);
    return p != nullptr ? p->wrapped() : nullptr;
}

uint32_t CDevice::Disconnect(ConnectionHandle handle, int32_t immediate) {
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    return loop_->Close(&handle, (immediate & 1) != 0, true) ? 0 : 16;
}

uint32_t CDevice::DisconnectAll(int32_t immediate) {
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    loop_->CloseAll((immediate & 1) != 0);
    return 0;
}

uint32_t CDevice::SetConnectionInfo(ConnectionHandle handle, const void* info, uint32_t length) {
    if (info == nullptr || length == 0) return result::bad_argument;
    if (handle == kInvalidHandle) return result::stale_handle;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    SConnectionInfo rec{};
    rec.fd = -1;
    std::memcpy(&rec, info, length < sizeof rec ? length : sizeof rec);
    return loop_->SetConnectionInfo(&handle, &rec) ? 0 : 16;
}

int CDevice::Trampoline(int32_t elapsed_ms, const char* name, void* user) {
    auto* e = static_cast<TimerEntry*>(user);
    auto* self = static_cast<CDevice*>(e->device);
    if (e->callback(e->device, elapsed_ms, name, e->user)) return 1;
    self->timers_.erase(e);
    delete e;
    return 0;
}

uint32_t CDevice::AddTimer(int32_t interval_ms, TimerCallback callback, const char* name,
                           void* user) {
    if (callback == nullptr || name == nullptr) return result::bad_argument;
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    auto* e = new TimerEntry;
    e->device = this;
    e->callback = callback;
    e->user = user;
    e->name = name;
    timers_.insert(e);
    return static_cast<uint32_t>(loop_->AddTimer(interval_ms, Trampoline, name, e));
}

uint32_t CDevice::RemoveTimer(TimerCallback callback, const char* name, void* user) {
    if (!started_) return result::not_started;
    if (!CheckThread()) return result::wrong_thread;
    for (TimerEntry* e : timers_) {
        const bool match = (callback != nullptr && e->callback == callback) ||
                           (user != nullptr && e->user == user) ||
                           (name != nullptr && e->name == name);
        if (!match) continue;
        if (!loop_->RemoveArmedTimer(e)) return result::not_found;
        timers_.erase(e);
        delete e;
        return 0;
    }
    return result::not_found;
}

uint32_t CDevice::RemoveTimers(TimerCallback callback, const char* name, void* user) {
    uint32_t r;
    while ((r = RemoveTimer(callback, name, user)) == 0) {
    }
    return r;
}

int64_t CDevice::NowMs() {
    if (loop_ != nullptr && loop_->pass_ms != 0) return loop_->pass_ms;
    return loop_ != nullptr ? loop_->now() : static_cast<int64_t>(oxa::time::monotonic_ms());
}

namespace detail {
uint32_t CreateDevice(void** out) { return CreateAs<IDevice, CDevice>(out); }
}  // namespace detail

}  // namespace ovix::net
