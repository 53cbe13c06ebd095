// The remote proxy database: the networking module shared by all proxy databases, the link
// state, the protocol layer, the network thread and the statement requests.

#include "database_proxy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "ovixnet/address.h"
#include "ovixnet/crypt.h"
#include "ovixnet/framing.h"
#include "ovixnet/module.h"
#include "oxalib/fstring.h"
#include "oxalib/reference_counted.h"
#include "result_impl.h"

namespace ovix::sql {

namespace {

using ovix::net::Packet;

std::atomic<std::int32_t> g_live_proxies{0};
std::atomic<std::int32_t> g_live_use_handles{0};
std::atomic<std::int64_t (*)()> g_net_clock{nullptr};

// The networking module is started by the first proxy database and stopped by the last.
std::mutex g_net_mutex;  // guards g_net_uses
std::int32_t g_net_uses = 0;

void NoLog(std::int32_t, const char*, void*) {}
void NoError(std::int32_t, const char*) {}

bool AcquireNetworking() {
    std::lock_guard<std::mutex> hold(g_net_mutex);
    if (g_net_uses == 0) {
        ovix::net::SModuleConfig config;
        config.log = NoLog;
        config.error = NoError;
        config.reserved2 = 0x0202;  // the last 64-bit field holds 514
        if (ovix::net::Init(&config, sizeof config) != 0) return false;
    }
    ++g_net_uses;
    return true;
}

void ReleaseNetworking() {
    std::lock_guard<std::mutex> hold(g_net_mutex);
    if (g_net_uses == 0) return;
    if (--g_net_uses == 0) ovix::net::Exit();
}

// Overwrites bytes that held keys or a login, so they do not outlive their use.
void Wipe(void* bytes, std::size_t length) {
    volatile auto* p = static_cast<volatile std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace

// The caller's cipher set-up, copied: texts and byte blocks owned here; keys wiped at the end.
// Outside the unnamed namespace: the link state and the layer, which have linkage, hold it.
struct CipherCopy {
    std::string text, cipher1, cipher2;
    std::vector<std::uint8_t> key1, vector1, key2, vector2;
    ~CipherCopy() {
        for (auto* v : {&key1, &vector1, &key2, &vector2})
            if (!v->empty()) Wipe(v->data(), v->size());
    }
};

namespace {

std::vector<std::uint8_t> CopyBytes(const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || length == 0) return {};
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace

// ---- link state ----------------------------------------------------------------------------

struct DatabaseProxy::LinkState {
    std::mutex send_lock;  // held while a packet is handed to the layer; guards `layer`
    ovix::net::IDevice* device = nullptr;  // owned reference
    SqlProxyClientLayer* layer = nullptr;  // not owned: the device holds it
    std::uint32_t reply_timeout_ms = 30000;

    std::mutex event_mutex;  // guards event_set
    std::condition_variable event_cv;
    bool event_set = false;

    std::atomic<std::int32_t> status{0};
    // The waiting request's sequence number (0: none waits) and opcode (the login's while it
    // waits for its reply; 0: none).
    std::atomic<std::uint32_t> request_sequence{0};
    std::atomic<std::uint16_t> request_opcode{0};
    std::atomic<std::uint32_t> reply_sequence{0};
    std::mutex handler_lock;  // held while a reply handler runs; guards `finished`
    // The sequence numbers of the requests that ended last, however they ended (answered,
    // timed out, woken by a reply of another kind); 0 in the slots not used yet. A reply that
    // carries one of them while another request waits is late: it is dropped, and the waiting
    // request waits on for its own. Taken for that request's failure instead, it would leave
    // the client one reply behind a server that answers everything, for good.
    std::array<std::uint16_t, 32> finished{};
    std::size_t finished_count = 0;
    bool Finished(std::uint16_t sequence) const {
        return sequence != 0 &&
               std::find(finished.begin(), finished.end(), sequence) != finished.end();
    }

    std::string server_version;
    std::uint32_t server_version_number = 0;
    std::uint32_t request_counter = 0;  // under the database lock

    Result* pending_store = nullptr;   // not owned
    ResultUse* pending_use = nullptr;  // not owned
    std::unique_ptr<CipherCopy> ciphers;

    ~LinkState();
};

// Points one of the link's pending slots at a caller's result for the length of one request,
// so that the reply handler fills it; the slot is cleared again when the request is over.
template <class Target>
class PendingReply {
public:
    PendingReply(std::mutex& handler_lock, Target*& slot, Target* result)
        : handler_lock_(handler_lock), slot_(slot) {
        std::lock_guard<std::mutex> handler(handler_lock_);
        slot_ = result;
    }
    ~PendingReply() {
        std::lock_guard<std::mutex> handler(handler_lock_);
        slot_ = nullptr;
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

private:
    std::mutex& handler_lock_;  // held while a reply handler runs
    Target*& slot_;
};

// ---- layer ---------------------------------------------------------------------------------

class SqlProxyClientLayer final : public ovix::net::ILayer,
                                  public oxa::pointers::reference_counted {
public:
    explicit SqlProxyClientLayer(DatabaseProxy* db) : db_(db) {}
    ~SqlProxyClientLayer() override {
        if (db_ != nullptr) db_->OnLayerGone(this);
    }

    int Write(const Packet& packet) override {
        ovix::net::IWritable* writer = writer_.load();
        return writer != nullptr ? writer->Write(packet) : 28;
    }
    int AcceptsWrite() override { return 1; }
    void OnConnect(ovix::net::IDevice* device, ovix::net::IWritable* writer,
                   ovix::net::ConnectionHandle handle, const ovix::net::Address&) override;
    void OnDisconnect(std::int32_t, std::int32_t, const char*) override {
        handle_ = ovix::net::kInvalidHandle;
        writer_ = nullptr;
        if (db_ != nullptr) db_->OnLayerEvent();
    }
    int OnPacket(const Packet& packet) override {
        if (db_ == nullptr || packet.opcode > proxy::kOpHighest) return 0;
        Packet copy(packet);
        copy.set_flags(proxy::kPacketFlags);
        copy.set_rpos(0);
        db_->OnReply(copy);
        return 0;
    }
    int OnPacketError(const Packet&, std::int32_t) override {
        if (db_ != nullptr) db_->OnLayerEvent();
        return 0;
    }
    void OnState(std::uint8_t) override {}
    std::uint32_t AttachChild(ILayer*, std::uint32_t) override { return 7; }
    std::uint32_t DetachChild(ILayer*) override { return 7; }
    void OnChildAttached(ILayer*, std::uint32_t) override {}
    void OnChildDetached(ILayer*) override {}
    std::uint32_t GetChildren(ILayer**, std::uint32_t*) override { return 7; }
    std::uint32_t SetOption(std::int32_t, const void*, std::uint32_t) override { return 7; }
    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }

    ovix::net::ConnectionHandle Handle() const { return handle_; }
    // The database forgets the layer (its link state goes first).
    void Detach() { db_ = nullptr; }
    void SetCiphers(const CipherCopy* ciphers) { ciphers_ = ciphers; }

private:
    DatabaseProxy* db_;  // not owned; null once detached
    ovix::net::IDevice* device_ = nullptr;
    // Set and cleared on the network thread, read by senders.
    std::atomic<ovix::net::IWritable*> writer_{nullptr};
    ovix::net::ConnectionHandle handle_ = ovix::net::kInvalidHandle;
    const CipherCopy* ciphers_ = nullptr;  // the link state's copy
};

namespace {

ovix::net::crypt::IStreamCipher* MakeCipher(const std::string& name, std::int32_t direction) {
    ovix::SIdRecord id{ovix::net::kClassStreamCipher, 1, ovix::net::kModuleId};
    void* out = nullptr;
    if (ovix::net::CreateInstance(&id, &out) != 0 || out == nullptr) return nullptr;
    auto* cipher = static_cast<ovix::net::crypt::IStreamCipher*>(out);
    if (cipher->SetCipher(name.c_str(), direction) != 0) {
        cipher->Release();
        return nullptr;
    }
    return cipher;
}

// Keys both cipher options (1 header, 2 body) of the framing; false when anything refuses.
// The framing takes over a cipher it is given with a key, so each one is keyed here first:
// a key the cipher refuses is found before the framing holds half a pair.
bool ApplyCiphers(ovix::net::IProtocol* protocol, const CipherCopy& c) {
    const std::int32_t off = 0;
    if (protocol->SetOption(0, &off, sizeof off) != 0) return false;
    for (int option : {1, 2}) {
        ovix::net::CipherPairSetup setup;
        setup.incoming = {MakeCipher(c.cipher1, 2), c.key1.data(),
                          static_cast<std::uint32_t>(c.key1.size()), c.vector1.data(),
                          static_cast<std::uint32_t>(c.vector1.size())};
        setup.outgoing = {MakeCipher(c.cipher2, 1), c.key2.data(),
                          static_cast<std::uint32_t>(c.key2.size()), c.vector2.data(),
                          static_cast<std::uint32_t>(c.vector2.size())};
        bool ok = true;
        for (const ovix::net::CipherSetup* half : {&setup.incoming, &setup.outgoing}) {
            ok = ok && half->cipher != nullptr &&
                 half->cipher->SetKey(half->key, half->key_length, half->vector,
                                      half->vector_length) == 0;
        }
        if (!ok) {
            if (setup.incoming.cipher != nullptr) setup.incoming.cipher->Release();
            if (setup.outgoing.cipher != nullptr) setup.outgoing.cipher->Release();
            return false;
        }
        if (protocol->SetOption(option, &setup, sizeof setup) != 0) return false;
    }
    return true;
}

}  // namespace

void SqlProxyClientLayer::OnConnect(ovix::net::IDevice* device, ovix::net::IWritable* writer,
                                    ovix::net::ConnectionHandle handle, const ovix::net::Address&) {
    device_ = device;
    writer_ = writer;
    handle_ = handle;
    if (ciphers_ != nullptr && device_ != nullptr) {
        ovix::net::IProtocol* protocol = device_->GetProtocol(handle_);
        if (protocol == nullptr || !ApplyCiphers(protocol, *ciphers_))
            device_->Disconnect(handle_, 0);
    }
    if (db_ != nullptr) db_->OnLayerEvent();
}

DatabaseProxy::LinkState::~LinkState() {
    {
        std::lock_guard<std::mutex> hold(send_lock);
        if (layer != nullptr) layer->Detach();
        layer = nullptr;
    }
    if (device != nullptr) device->Release();
}

// ---- network thread ------------------------------------------------------------------------

class DatabaseProxy::NetThreadWorker final : public oxa::threads::thread_func {
public:
    explicit NetThreadWorker(DatabaseProxy* db) : db_(db) {}
    std::uint32_t run() override {
        LinkState* link = db_->link_.get();
        while (sleep_unless_stopped(10)) {
            if (link == nullptr || link->device == nullptr || link->device->Update() != 0) break;
        }
        if (link != nullptr && link->device != nullptr) {
            link->device->ReleaseUpdatingThread();
            {
                std::lock_guard<std::mutex> hold(link->send_lock);
                if (link->layer != nullptr && link->layer->Handle().index != -1)
                    link->device->Disconnect(link->layer->Handle(), 0);
            }
            link->device->Update();
        }
        ovix::net::OnThreadExit();
        return 0;
    }

private:
    DatabaseProxy* db_;
};

// ---- construction --------------------------------------------------------------------------

DatabaseProxy::DatabaseProxy(std::uint32_t option_bits, bool companion)
    : IDatabase(kProxy, option_bits, companion) {
    ++g_live_proxies;
    SetReady(AcquireNetworking());
}

DatabaseProxy::~DatabaseProxy() {
    --g_live_proxies;
    Close();
    if (IsReady()) ReleaseNetworking();
}

std::int32_t DatabaseProxy::LiveProxyCount() noexcept { return g_live_proxies.load(); }

DatabaseProxy::UseHandle::UseHandle() noexcept { ++g_live_use_handles; }
DatabaseProxy::UseHandle::~UseHandle() { --g_live_use_handles; }
std::int32_t DatabaseProxy::LiveUseHandleCount() noexcept { return g_live_use_handles.load(); }

void DatabaseProxy::SetNetClockForTesting(std::int64_t (*clock)()) noexcept {
    g_net_clock.store(clock);
}

std::uint32_t DatabaseProxy::ServerVersion() const {
    return link_ != nullptr ? link_->server_version_number : 0;
}

void DatabaseProxy::SetRequestCounterForTesting(std::uint32_t value) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (link_ != nullptr) link_->request_counter = value;
}

bool DatabaseProxy::IsOpen() { return link_ != nullptr && GetOpenFlag(); }

namespace {

bool TimerPing(ovix::net::IDevice*, std::int32_t, const char*, void* user) {
    static_cast<DatabaseProxy*>(user)->OnPingTimer();
    return true;
}

}  // namespace

bool DatabaseProxy::Connect(const SConnectParams& params, bool enable_async) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (enable_async) EnableAsync();
    if (!IsReady()) return false;

    ovix::net::Address address;
    if (params.server_address != nullptr) {
        address = ovix::net::Address(params.server_address);
    } else if (params.server_host != nullptr) {
        if (address.Resolve(0, 0, params.server_host).code != 0 &&
            address.Resolve(1, 0, params.server_host).code != 0)
            return false;
    } else {
        return false;
    }
    if (!address.is_valid()) return false;

    Close();
    link_ = std::make_unique<LinkState>();
    link_->reply_timeout_ms =
        params.reply_timeout_ms > 0 ? static_cast<std::uint32_t>(params.reply_timeout_ms) : 30000;
    if (params.ciphers != nullptr) {
        const SCipherSetup& c = *params.ciphers;
        auto copy = std::make_unique<CipherCopy>();
        copy->text = c.text != nullptr ? c.text : "";
        copy->cipher1 = c.cipher1 != nullptr ? c.cipher1 : "";
        copy->cipher2 = c.cipher2 != nullptr ? c.cipher2 : "";
        copy->key1 = CopyBytes(c.key1, c.key1_length);
        copy->vector1 = CopyBytes(c.vector1, c.vector1_length);
        copy->key2 = CopyBytes(c.key2, c.key2_length);
        copy->vector2 = CopyBytes(c.vector2, c.vector2_length);
        link_->ciphers = std::move(copy);
    }

    auto fail = [this] {
        Close();
        return false;
    };

    ovix::SIdRecord device_id{ovix::net::kClassDevice, 1, ovix::net::kModuleId};
    void* out = nullptr;
    if (ovix::net::CreateInstance(&device_id, &out) != 0 || out == nullptr) return fail();
    link_->device = static_cast<ovix::net::IDevice*>(out);
    ovix::net::SDeviceConfig config;
    config.type = "select";
    config.slots = 1;
    config.wait_ms = params.device_timeout > 0 ? params.device_timeout : 10;
    config.flags = 1;
    if (link_->device->Start(&config, sizeof config) != 0) return fail();
    if (auto clock = g_net_clock.load()) {
        if (auto* d = dynamic_cast<ovix::net::CDevice*>(link_->device)) d->loop()->set_clock(clock);
    }
    ovix::SIdRecord framing_id{ovix::net::kClassProtocolV1, 1, ovix::net::kModuleId};
    out = nullptr;
    if (ovix::net::CreateInstance(&framing_id, &out) != 0 || out == nullptr) return fail();
    auto* protocol = static_cast<ovix::net::IProtocol*>(out);

    auto* layer = new SqlProxyClientLayer(this);
    layer->SetCiphers(link_->ciphers.get());
    {
        std::lock_guard<std::mutex> send(link_->send_lock);
        link_->layer = layer;
    }
    link_->device->AddTimer(900000, TimerPing, "ping", this);

    ovix::net::SConnectOptions options;
    options.kind = 0;
    options.flags = 5;
    options.retries = 1;
    ovix::net::ConnectionHandle handle = ovix::net::kInvalidHandle;
    const ovix::net::SResult r =
        link_->device->Connect(&handle, address, protocol, layer, &options);
    if (r.code != 0 || handle.index == -1) {
        layer->Release();
        protocol->Release();
        return fail();
    }

    net_body_ = std::make_unique<NetThreadWorker>(this);
    net_thread_ = std::make_unique<oxa::threads::thread>(net_body_.get(), "sql:proxy");
    if (!net_thread_->is_running()) return fail();

    if (!WaitEvent()) return fail();
    proxy::SLoginRecord record;
    proxy::BuildLoginRecord(params, &record);
    Packet login(0, proxy::kPacketFlags);
    const bool packed = proxy::WriteLogin(login, record);
    Wipe(&record, sizeof record);
    link_->status.store(-1);
    link_->request_opcode.store(proxy::kOpLogin);
    const bool sent = packed && Send(login);
    // The packet held the login record: clear it before its memory goes back.
    if (login.size() != 0) Wipe(login.data(), login.size());
    const bool answered = sent && WaitEvent();
    {
        std::lock_guard<std::mutex> handler(link_->handler_lock);
        link_->request_opcode.store(0);
    }
    if (!answered || link_->status.load() != 0) return fail();
    SetOpen(true);
    if (IsAsyncWanted()) StartWorker();
    return true;
}

void DatabaseProxy::Close() {
    if (IDatabase* c = GetCompanion()) c->Close();
    StopWorker();
    Flush();
    if (net_thread_ != nullptr) {
        net_thread_->request_stop();
        net_thread_->join();
        net_thread_.reset();
    }
    net_body_.reset();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (link_ != nullptr && link_->device != nullptr) {
        link_->device->ReleaseUpdatingThread();
        {
            std::lock_guard<std::mutex> send(link_->send_lock);
            if (link_->layer != nullptr && link_->layer->Handle().index != -1)
                link_->device->Disconnect(link_->layer->Handle(), 0);
        }
        link_->device->Update();
    }
    link_.reset();
    SetOpen(false);
}

void DatabaseProxy::OnLayerGone(SqlProxyClientLayer* layer) {
    if (link_ == nullptr) return;
    std::lock_guard<std::mutex> hold(link_->send_lock);
    if (link_->layer == layer) link_->layer = nullptr;
}

// ---- waiting and sending -------------------------------------------------------------------

void DatabaseProxy::OnLayerEvent() {
    LinkState* link = link_.get();
    if (link == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(link->event_mutex);
        link->event_set = true;
    }
    link->event_cv.notify_all();
}

bool DatabaseProxy::WaitEvent() {
    LinkState& link = *link_;
    std::unique_lock<std::mutex> hold(link.event_mutex);
    const bool got = link.event_cv.wait_for(hold, std::chrono::milliseconds(link.reply_timeout_ms),
                                            [&] { return link.event_set; });
    link.event_set = false;
    return got;
}

std::int32_t DatabaseProxy::WaitReply(std::uint16_t sequence) {
    LinkState& link = *link_;
    std::unique_lock<std::mutex> hold(link.event_mutex);
    if (!link.event_cv.wait_for(hold, std::chrono::milliseconds(link.reply_timeout_ms),
                                [&] { return link.event_set; })) {
        hold.unlock();
        std::lock_guard<std::mutex> handler(link.handler_lock);
        if (link.reply_sequence.load() != link.request_sequence.load()) {
            link.request_sequence.store(0);
            return proxy::kStatusTimeout;
        }
        hold.lock();
    }
    link.event_set = false;
    if (link.reply_sequence.load() != sequence) return proxy::kStatusOutOfSync;
    return link.status.load();
}

bool DatabaseProxy::Send(const Packet& packet) {
    std::lock_guard<std::mutex> hold(link_->send_lock);
    return link_->layer != nullptr && link_->layer->Write(packet) == 0;
}

std::int32_t DatabaseProxy::Request(std::uint16_t opcode, const char* text) {
    LinkState& link = *link_;
    const std::uint16_t sequence = proxy::NextSequence(link.request_counter);
    {
        // A wake-up left from before this request (a late reply, a ping reply) is not its.
        std::lock_guard<std::mutex> hold(link.event_mutex);
        link.event_set = false;
    }
    {
        std::lock_guard<std::mutex> handler(link.handler_lock);
        link.request_opcode.store(opcode);
        link.request_sequence.store(sequence);
        link.reply_sequence.store(0);
    }
    Packet packet(opcode == proxy::kOpFetch ? 0 : 32, proxy::kPacketFlags);
    if (opcode == proxy::kOpFetch)
        proxy::WriteFetch(packet, sequence);
    else
        proxy::WriteStatement(packet, opcode, sequence, text);
    if (!Send(packet)) {
        SetLastError(proxy::kStatusConnectionLost, StatusText(proxy::kStatusConnectionLost));
        return proxy::kStatusConnectionLost;
    }
    const std::int32_t status = WaitReply(sequence);
    {
        // Answered or given up: a reply arriving from now on finds nobody waiting, and one
        // carrying this request's number is late.
        std::lock_guard<std::mutex> handler(link.handler_lock);
        link.request_sequence.store(0);
        link.request_opcode.store(0);
        link.finished[link.finished_count++ % link.finished.size()] = sequence;
    }
    if (status == proxy::kStatusTimeout || status == proxy::kStatusOutOfSync)
        SetLastError(status, StatusText(status));
    return status;
}

// ---- statements ----------------------------------------------------------------------------

namespace {

// The statement's text as one zero-terminated string.
const char* TextOf(const Statement& s, std::string& copy) {
    if (s.length == 0 || s.text[s.length] == 0) return s.text;
    copy.assign(s.text, s.length);
    return copy.c_str();
}

constexpr const char* kNoBoundValues = "proxy database: bound values are not supported";

}  // namespace

bool DatabaseProxy::Execute(const Statement& s, bool async) {
    if (s.text == nullptr) return false;
    if (async) {
        if (IDatabase* c = GetCompanion()) return c->Execute(s, true);
        if (IsCompanion()) {
            ExecuteAsync(s);
            return true;
        }
    }
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (link_ == nullptr || !GetOpenFlag()) return false;
    if (CheckExecMark(s.text, s.length)) return true;
    if (s.HasValues()) {
        SetLastError(proxy::kStatusFailed, kNoBoundValues);
        return false;
    }
    std::string copy;
    return Request(proxy::kOpExecute, TextOf(s, copy)) == 0;
}

bool DatabaseProxy::SelectStore(const Statement& s, Result* result) {
    if (s.text == nullptr || result == nullptr) return false;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (link_ == nullptr || !GetOpenFlag()) return false;
    if (s.HasValues()) {
        SetLastError(proxy::kStatusFailed, kNoBoundValues);
        return false;
    }
    std::string copy;
    const PendingReply<Result> pending(link_->handler_lock, link_->pending_store, result);
    return Request(proxy::kOpSelectStore, TextOf(s, copy)) == 0;
}

bool DatabaseProxy::SelectUse(const Statement& s, ResultUse* result) {
    if (s.text == nullptr || result == nullptr) return false;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> hold(Lock());
    if (link_ == nullptr || !GetOpenFlag()) return false;
    if (s.HasValues()) {
        SetLastError(proxy::kStatusFailed, kNoBoundValues);
        return false;
    }
    std::string copy;
    bool ok;
    {
        const PendingReply<ResultUse> pending(link_->handler_lock, link_->pending_use, result);
        ok = Request(proxy::kOpSelectUse, TextOf(s, copy)) == 0;
    }
    if (!ok || result->GetStatement() == nullptr || result->GetDatabase() != this) {
        if (GetCurrentUse() == result) SetCurrentUse(nullptr);
        return ok;
    }
    // The result keeps one hold of the database lock until it is freed.
    Lock().lock();
    return true;
}

bool DatabaseProxy::FetchRow(ResultUse* result) {
    if (result == nullptr || GetCurrentUse() == nullptr || link_ == nullptr) return false;
    auto* handle = static_cast<UseHandle*>(result->GetStatement());
    if (handle == nullptr || handle->end != 0) return false;
    // A fetch leaves the last error alone, but for a reply that does not parse: Request
    // stores only its own failures.
    std::int32_t code = 0;
    CString text;
    GetLastError(&code, &text);
    std::int32_t status;
    {
        const PendingReply<ResultUse> pending(link_->handler_lock, link_->pending_use, result);
        status = Request(proxy::kOpFetch, nullptr);
    }
    if (status != 0) {
        // A reply that did not parse shows as this fetch's error.
        if (status != proxy::kStatusLowResources) SetLastError(code, text.GetText());
        // A fetch that failed ends the reading: the result gives the database back.
        handle->end = 1;
        return false;
    }
    return handle->end == 0;
}

void DatabaseProxy::FinishUse(ResultUse* result) {
    delete static_cast<UseHandle*>(result->GetStatement());
    result->SetStatement(nullptr);
}

// ---- replies -------------------------------------------------------------------------------

void DatabaseProxy::OnPingTimer() {
    LinkState* link = link_.get();
    if (link == nullptr) return;
    // The timer runs on the network thread inside an update pass. Waiting for the send lock
    // there could wait for a sender that waits for the pass; and two writers at once would
    // interleave the framing's cipher streams. A request being sent keeps the link alive
    // anyway, so the ping is skipped when the lock is busy.
    std::unique_lock<std::mutex> send(link->send_lock, std::try_to_lock);
    if (!send.owns_lock() || link->layer == nullptr) return;
    Packet ping(0, proxy::kPacketFlags);
    proxy::WritePing(ping);
    link->layer->Write(ping);
}

void DatabaseProxy::OnReply(Packet& packet) {
    LinkState* link = link_.get();
    if (link == nullptr) return;
    {
        std::lock_guard<std::mutex> handler(link->handler_lock);
        switch (packet.opcode) {
            case proxy::kOpLoginReply:
            case proxy::kOpLoginReply2: {
                if (link->request_opcode.load() != proxy::kOpLogin) {
                    // Not the login's time: it fails a waiting request and changes nothing.
                    if (link->request_sequence.load() == 0) return;
                    Malformed();
                    break;
                }
                std::uint8_t status = 0;
                std::string version;
                if (!proxy::ReadLoginReply(packet, &status, &version)) {
                    link->status.store(proxy::kStatusLowResources);
                    break;
                }
                link->server_version = version;
                link->server_version_number = oxa::strings::to_uint32(version.c_str());
                link->status.store(status);
                break;
            }
            case proxy::kOpExecuteReply:
            case proxy::kOpSelectStoreReply:
            case proxy::kOpSelectUseReply:
            case proxy::kOpFetchReply:
                // Dropped without a wake-up when nobody waits for it.
                if (!HandleHeaderReply(packet.opcode, packet)) return;
                break;
            default:
                break;  // ping replies and anything else only wake the waiter
        }
    }
    OnLayerEvent();
}

void DatabaseProxy::Malformed() {
    LinkState& link = *link_;
    link.status.store(proxy::kStatusLowResources);
    link.reply_sequence.store(link.request_sequence.load());
    SetLastError(proxy::kStatusLowResources, StatusText(proxy::kStatusLowResources));
}

bool DatabaseProxy::HandleHeaderReply(std::uint16_t opcode, Packet& packet) {
    LinkState& link = *link_;
    const std::uint32_t waiting = link.request_sequence.load();
    if (waiting == 0) return false;
    proxy::ReplyHeader header;
    if (!proxy::ReadHeader(packet, &header)) {
        Malformed();
        return true;
    }
    if (header.sequence != waiting) {
        // The late reply of a request that has ended is not this one's failure.
        if (link.Finished(header.sequence)) return false;
        // The reply of a request this client did not send lately: this one fails at once,
        // out of step with the server.
        link.status.store(proxy::kStatusOutOfSync);
        link.reply_sequence.store(header.sequence);
        return true;
    }
    if (opcode != link.request_opcode.load() + 1) {
        // A reply of another kind than the request's: malformed, and it changes nothing.
        Malformed();
        return true;
    }
    if (opcode == proxy::kOpSelectStoreReply && link.pending_store == nullptr) return true;
    if ((opcode == proxy::kOpSelectUseReply || opcode == proxy::kOpFetchReply) &&
        link.pending_use == nullptr)
        return true;
    link.status.store(header.error);
    link.reply_sequence.store(header.sequence);
    if (header.error != 0) {
        std::int32_t code = 0;
        std::string text;
        if (!proxy::ReadError(packet, &code, &text)) {
            Malformed();
            return true;
        }
        SetLastError(code, text.c_str());
        return true;
    }
    const bool wide = link.server_version_number >= proxy::kWideValuesVersion;
    switch (opcode) {
        case proxy::kOpSelectStoreReply: {
            Result* result = link.pending_store;
            proxy::StoredRows rows;
            if (!proxy::ReadSelectStoreBody(packet, wide, &rows)) {
                Malformed();
                result->Reset();
                return true;
            }
            const auto fields = static_cast<std::uint32_t>(rows.columns.size());
            result->Init(0, fields);
            for (std::uint32_t i = 0; i < fields; ++i) {
                result->Columns()[i].kind = rows.columns[i].kind;
                result->Columns()[i].name.assign(rows.columns[i].name.data(),
                                                 rows.columns[i].name.size());
            }
            for (const auto& values : rows.rows) {
                Row* row = result->AppendRow();
                if (row == nullptr) {
                    link.status.store(proxy::kStatusLowResources);
                    result->Reset();
                    return true;
                }
                for (std::uint32_t i = 0; i < fields; ++i) {
                    Field& f = row->FieldAt(i);
                    f.SetCopy(values[i].data(), static_cast<std::uint32_t>(values[i].size()));
                    f.SetKind(static_cast<std::uint16_t>(rows.columns[i].kind));
                }
            }
            link.pending_store = nullptr;
            break;
        }
        case proxy::kOpSelectUseReply: {
            ResultUse* result = link.pending_use;
            std::vector<proxy::ProxyColumn> columns;
            if (!proxy::ReadSelectUseBody(packet, &columns)) {
                Malformed();
                result->Reset();
                return true;
            }
            SetCurrentUse(result);
            auto* handle = new UseHandle;
            handle->sequence = header.sequence;
            const auto fields = static_cast<std::uint32_t>(columns.size());
            result->Init(this, handle, fields, false);
            for (std::uint32_t i = 0; i < fields; ++i) {
                result->Columns()[i].kind = columns[i].kind;
                result->Columns()[i].name.assign(columns[i].name.data(), columns[i].name.size());
            }
            link.pending_use = nullptr;
            break;
        }
        case proxy::kOpFetchReply: {
            ResultUse* result = link.pending_use;
            auto* handle = static_cast<UseHandle*>(result->GetStatement());
            if (handle == nullptr) return true;
            std::vector<std::string> values;
            bool end = false;
            if (!proxy::ReadFetchBody(packet, wide, result->GetFieldCount(), &values, &end)) {
                Malformed();
                handle->end = 1;
                return true;
            }
            if (end) {
                handle->end = 1;
                return true;
            }
            Row& row = result->CurrentRow();
            row.Resize(static_cast<std::uint32_t>(values.size()));
            row.SetHasData(true);
            for (std::uint32_t i = 0; i < values.size(); ++i) {
                Field& f = row.FieldAt(i);
                f.SetCopy(values[i].data(), static_cast<std::uint32_t>(values[i].size()));
                f.SetKind(static_cast<std::uint16_t>(result->Columns()[i].kind));
            }
            result->Advance();
            break;
        }
        default:
            break;
    }
    return true;
}

}  // namespace ovix::sql
