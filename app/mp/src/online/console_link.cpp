#include "online/console_link.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "ovixnet/device.h"
#include "ovixnet/framing.h"
#include "ovixnet/module.h"
#include "ovixnet/net_helpers.h"
#include "ovixnet/processors.h"
#include "oxalib/file.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "util/documents/json_text.h"
#include "util/places/url_coding.h"
#include "util/steady_ms.h"

namespace ovix::mp::console {

namespace {

constexpr const char* kCategory = "RCONSOLE";
// The largest body the peer may announce.
constexpr uint32_t kMaxBodyBytes = 1u << 20;
// The connect reply's text is read in steps of this many bytes.
constexpr uint32_t kReplyStep = 272;

#define RCONSOLE_LOG(level, ...)                                \
    do {                                                        \
        if (oxalcp::CLog* log_ = util::GetLogger())             \
            log_->print(oxalcp::level, kCategory, __VA_ARGS__); \
    } while (0)

// The calling thread was asked to stop (a thread the foundation made).
bool StopAsked() {
    oxa::threads::thread* self = oxa::threads::current_thread();
    return self != nullptr && self->is_stop_requested();
}

std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

// A whole number the peer sent, or the fallback for anything else.
int64_t Int64Member(const Json::Value& object, const char* name, int64_t fallback) {
    const Json::Value& v = object[name];
    return v.isInt64() ? v.asInt64() : fallback;
}

}  // namespace

void WriteJsonMessage(net::Packet& packet, uint16_t opcode, const Json::Value& value) {
    packet.clear();
    packet.opcode = opcode;
    const std::string text = CompactJson(value);
    packet.write_string(text.c_str(), static_cast<uint32_t>(text.size()));
}

bool ReadJsonMessage(const net::Packet& packet, uint16_t opcode, Json::Value& value) {
    if (packet.opcode != opcode) return false;
    value = Json::Value(Json::objectValue);
    if (packet.size() == 0) return true;
    const char* bytes = reinterpret_cast<const char*>(packet.data());
    // The NUL that ends the text, and anything after the first value, is
    // not part of it.
    const void* nul = std::memchr(bytes, '\0', packet.size());
    const size_t length =
        nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : packet.size();
    Json::Value parsed;
    if (!util::ParseJsonText(std::string(bytes, length), parsed)) return false;
    value = std::move(parsed);
    return true;
}

bool ReadConnectReply(const net::Packet& packet, int32_t& version) {
    version = 0;
    std::string text;
    const char* bytes = reinterpret_cast<const char*>(packet.data());
    for (uint32_t at = 0; at < packet.size(); at += kReplyStep) {
        const uint32_t step = std::min(kReplyStep, packet.size() - at);
        const void* nul = std::memchr(bytes + at, '\0', step);
        if (nul != nullptr) {
            text.append(bytes + at, static_cast<const char*>(nul) - (bytes + at));
            break;
        }
        text.append(bytes + at, step);
    }
    Json::Value reply;
    if (!util::ParseJsonText(text, reply)) return false;
    if (reply.isObject() && reply["ver"].isInt()) version = reply["ver"].asInt();
    return true;
}

Json::Value ConnectRequest(const std::string& account, const std::string& hardware_id,
                           bool player_kind) {
    Json::Value request(Json::objectValue);
    request["acc"] = account;
    request["app"] = player_kind ? "player" : "recorder";
    request["hwid"] = hardware_id;
    request["ver"] = kProtocolVersion;
    return request;
}

std::string LastNameComponent(const std::string& name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The receiver above the framing: keys it on connect, hands packets to the
// opcode table and keeps the backup being sent.
class ProtocolLayer final : public net::ILayer, public oxa::pointers::reference_counted {
public:
    ProtocolLayer(Connection* connection, net::IProtocol* protocol, std::string key)
        : connection_(connection), protocol_(protocol), key_(std::move(key)) {
        SetUpHandlers();
    }
    ~ProtocolLayer() override {
        ReleaseBackup();
        // The key is a secret: its copy goes as it came.
        std::fill(key_.begin(), key_.end(), '\0');
        if (handlers_ != nullptr) handlers_->Destroy();
    }

    int Write(const net::Packet& packet) override {
        return writer_ != nullptr && !closed_ ? writer_->Write(packet) : 28;
    }
    int AcceptsWrite() override { return 1; }
    void OnConnect(net::IDevice* device, net::IWritable* writer, net::ConnectionHandle handle,
                   const net::Address&) override;
    void OnDisconnect(int32_t, int32_t, const char*) override;
    int OnPacket(const net::Packet& packet) override {
        if (handlers_ != nullptr) handlers_->Invoke(this, 0, packet);
        SetEvent();
        return 0;
    }
    int OnPacketError(const net::Packet&, int32_t code) override {
        RCONSOLE_LOG(level_warning, "link failed (framing code %d)", static_cast<int>(code));
        error_ = true;
        connection_->OnLayerDown(this);
        SetEvent();
        return 0;
    }
    void OnState(uint8_t) override {}
    uint32_t AttachChild(ILayer*, uint32_t) override { return 7; }
    uint32_t DetachChild(ILayer*) override { return 7; }
    void OnChildAttached(ILayer*, uint32_t) override {}
    void OnChildDetached(ILayer*) override {}
    uint32_t GetChildren(ILayer**, uint32_t*) override { return 7; }
    uint32_t SetOption(int32_t, const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    bool HasHandle() const { return has_handle_; }
    bool Closed() const { return closed_; }
    bool Failed() const { return error_; }
    // Takes the event flag: true when it was set.
    bool TakeEvent() {
        std::lock_guard<std::mutex> hold(event_mutex_);
        const bool was = event_;
        event_ = false;
        return was;
    }
    // The connect reply goes here while a connect waits for it.
    void ExpectReply() {
        awaiting_reply_ = true;
        reply_version_ = 0;
    }
    int32_t TakeReply() {
        awaiting_reply_ = false;
        return reply_version_;
    }

    void StartBackup(IFile* file) {
        if (file != backup_.get()) backup_.reset(file);
        SendBackupChunk();
    }
    void SendMessage(uint16_t opcode, const Json::Value& value) {
        net::Packet packet;
        WriteJsonMessage(packet, opcode, value);
        Write(packet);
    }
    // Sends the next piece; true while more remain.
    bool SendBackupChunk();
    // Closes the backup and tells the handler its name.
    void FinishBackup();

private:
    void SetUpHandlers();
    void SetEvent() {
        {
            std::lock_guard<std::mutex> hold(event_mutex_);
            event_ = true;
        }
        event_cv_.notify_all();
    }
    void ReleaseBackup() { backup_.reset(); }

    static void OnConnectReply(void* context, const net::Packet& packet);
    static void OnNotice(void*, const net::Packet&) {}
    static void OnBackupMessage(void* context, const net::Packet& packet);
    static void OnRestoreMessage(void* context, const net::Packet& packet);
    static void OnAccountMessage(void* context, const net::Packet& packet);

    Connection* connection_;
    net::IProtocol* protocol_;  // the device's, while the connection lasts
    std::string key_;
    net::IWritable* writer_ = nullptr;
    bool has_handle_ = false;
    net::proc::IPacketHandlerInvoker* handlers_ = nullptr;
    bool awaiting_reply_ = false;
    int32_t reply_version_ = 0;
    ovix::auto_deref_ptr<IFile> backup_;
    bool error_ = false;
    bool closed_ = false;
    std::mutex event_mutex_;
    std::condition_variable event_cv_;
    bool event_ = false;
};

void ProtocolLayer::SetUpHandlers() {
    SIdRecord id{net::kClassPacketHandlerInvoker, 1, net::kModuleId};
    void* out = nullptr;
    if (net::CreateInstance(&id, &out) != 0 || out == nullptr) return;
    handlers_ = static_cast<net::proc::IPacketHandlerInvoker*>(out);
    handlers_->Init(kOpcodeCount, net::proc::GreaterEqual::Shared());
    const struct {
        uint16_t opcode;
        const char* tag;
        net::proc::HandlerCallback callback;
    } table[] = {
        {kOpConnect, "1", &OnConnectReply},      {kOpNotice, "2", &OnNotice},
        {kOpBackup, "3", &OnBackupMessage},      {kOpRestore, "4", &OnRestoreMessage},
        {kOpGenAIQuery, "5", &OnAccountMessage},
    };
    for (const auto& entry : table)
        handlers_->Register(0, entry.opcode, entry.tag, entry.callback, 0);
}

void ProtocolLayer::OnConnect(net::IDevice*, net::IWritable* writer, net::ConnectionHandle,
                              const net::Address&) {
    writer_ = writer;
    has_handle_ = true;
    const int32_t on = 1;
    const auto* key = key_.data();
    const auto length = static_cast<uint32_t>(key_.size());
    // No message of the console comes near this: a larger body announced by
    // the peer ends the link before anything is kept for it.
    const uint32_t max_body = kMaxBodyBytes;
    const bool keyed =
        protocol_->SetOption(net::kFramingOptionBodyCheck, &on, sizeof on) == 0 &&
        protocol_->SetOption(net::kFramingOptionMaxBody, &max_body, sizeof max_body) == 0 &&
        net::SetupHeaderCiphers(protocol_, 0, key, length, key, length, key, length, key, length) &&
        net::SetupBodyCiphers(protocol_, 0, key, length, key, length, key, length, key, length);
    if (!keyed) {
        // Nothing may go out in the clear: the link counts as failed.
        RCONSOLE_LOG(level_error, "link ciphers could not be set up");
        error_ = true;
    } else {
        connection_->OnLayerUp(this);
    }
    SetEvent();
}

void ProtocolLayer::OnDisconnect(int32_t, int32_t, const char*) {
    has_handle_ = false;
    closed_ = true;
    writer_ = nullptr;
    connection_->OnLayerDown(this);
    FinishBackup();
    SetEvent();
}

bool ProtocolLayer::SendBackupChunk() {
    if (!backup_) return false;
    const char* full = backup_->GetName();
    Json::Value message(Json::objectValue);
    message["file"] = LastNameComponent(full != nullptr ? full : "");
    const int64_t offset = backup_->Tell();
    message["offset"] = static_cast<Json::Int64>(offset);
    if (offset == 0) message["size"] = static_cast<Json::Int64>(backup_->GetSize());
    bool ended = false;
    auto buffer = std::make_unique<uint8_t[]>(kBackupPieceBytes);
    const uint32_t got = offset < 0 ? 0 : backup_->Read(buffer.get(), kBackupPieceBytes);
    if (offset < 0 || (got == 0 && backup_->GetError() != 0)) {
        message["offset"] = -1;
        ended = true;
    } else if (got == 0) {
        message["eof"] = true;
        ended = true;
    } else {
        util::SByteBlock block;
        if (!util::Base64EncodeAppend(buffer.get(), got, block)) {
            message["offset"] = -1;
            message.removeMember("size");
            ended = true;
        } else {
            message["chunk"] = std::string(reinterpret_cast<const char*>(block.data), block.length);
            if (got < kBackupPieceBytes) {
                message["eof"] = true;
                ended = true;
            }
        }
    }
    SendMessage(kOpBackup, message);
    if (ended) FinishBackup();
    return !ended;
}

void ProtocolLayer::FinishBackup() {
    if (!backup_) return;
    const char* full = backup_->GetName();
    const std::string name = full != nullptr ? full : "";
    ReleaseBackup();
    connection_->handler()->OnBackupFinished(name);
}

void ProtocolLayer::OnConnectReply(void* context, const net::Packet& packet) {
    auto* self = static_cast<ProtocolLayer*>(context);
    if (!self->awaiting_reply_) return;
    int32_t version = 0;
    if (ReadConnectReply(packet, version)) self->reply_version_ = version;
}

void ProtocolLayer::OnBackupMessage(void* context, const net::Packet& packet) {
    auto* self = static_cast<ProtocolLayer*>(context);
    Json::Value message;
    if (!ReadJsonMessage(packet, kOpBackup, message) || !message.isObject()) return;
    if (message["cancel"].isBool() && message["cancel"].asBool()) {
        self->FinishBackup();
    } else if (self->backup_) {
        self->SendBackupChunk();
    } else {
        self->connection_->handler()->OnBackupRequested();
    }
}

void ProtocolLayer::OnRestoreMessage(void* context, const net::Packet& packet) {
    auto* self = static_cast<ProtocolLayer*>(context);
    Json::Value message;
    if (!ReadJsonMessage(packet, kOpRestore, message) || !message.isObject()) return;
    const bool eof = message["eof"].isBool() && message["eof"].asBool();
    const int64_t offset = Int64Member(message, "offset", 0);
    const int64_t size = Int64Member(message, "size", 0);
    const Json::Value& file = message["file"];
    const Json::Value& chunk = message["chunk"];
    const std::string file_text = file.isString() ? file.asString() : std::string();
    std::string chunk_text = chunk.isString() ? chunk.asString() : std::string();
    // A NUL would cut the text short where the handler reads it: such a
    // piece must fail as text that is no Base64 does.
    if (chunk_text.find('\0') != std::string::npos) chunk_text = "*";
    const bool ok = self->connection_->handler()->OnRestoreChunk(
        file.isString() ? file_text.c_str() : nullptr, size, offset, eof,
        chunk.isString() ? chunk_text.c_str() : nullptr);
    Json::Value reply(Json::objectValue);
    reply["offset"] = static_cast<Json::Int64>(offset);
    reply["error"] = !ok;
    reply["done"] = eof;
    self->SendMessage(kOpRestore, reply);
}

void ProtocolLayer::OnAccountMessage(void* context, const net::Packet& packet) {
    auto* self = static_cast<ProtocolLayer*>(context);
    Json::Value message;
    if (!ReadJsonMessage(packet, kOpGenAIQuery, message) || !message.isObject()) return;
    const Json::Value& model = message["model"];
    const Json::Value& key = message["apikey"];
    self->connection_->handler()->OnGenAIAccount(Int64Member(message, "balance", 0),
                                                 model.isString() ? model.asString() : "",
                                                 key.isString() ? key.asString() : "");
}

// ---- the connection ---------------------------------------------------------

Connection::Connection(IRemoteConsoleHandler* handler) : handler_(handler) {}

Connection::~Connection() { Close(); }

void Connection::OnLayerUp(ProtocolLayer* layer) {
    if (layer == layer_.get()) up_.store(true, std::memory_order_release);
}

void Connection::OnLayerDown(ProtocolLayer* layer) {
    if (layer == layer_.get()) up_.store(false, std::memory_order_release);
}

void Connection::DropLayer() {
    up_.store(false, std::memory_order_release);
    layer_.reset();
}

bool Connection::OpenAttempt(const char* host, const char* address, const SLinkSettings& settings) {
    net::Address target;
    bool have = false;
    if (host != nullptr && *host != '\0') {
        have = target.Resolve(0, 0, host).code == 0 || target.Resolve(1, 0, host).code == 0;
        if (!have) RCONSOLE_LOG(level_warning, "service host did not resolve");
    }
    if (!have && address != nullptr && *address != '\0') have = target.set_host(address) == 0;
    if (!have || !target.is_valid()) return false;
    target.set_port(settings.port);

    if (!device_) {
        SIdRecord id{net::kClassDevice, 1, net::kModuleId};
        void* out = nullptr;
        if (net::CreateInstance(&id, &out) != 0 || out == nullptr) return false;
        device_.reset(static_cast<net::IDevice*>(out));
        net::SDeviceConfig config;
        config.type = "select";
        config.slots = 1;
        config.wait_ms = 10;
        config.flags = 1;
        if (device_->Start(&config, sizeof config) != 0) {
            device_.reset();
            return false;
        }
    }
    if (StopAsked()) return false;
    SIdRecord framing{net::kClassProtocolV1, 1, net::kModuleId};
    void* out = nullptr;
    if (net::CreateInstance(&framing, &out) != 0 || out == nullptr) return false;
    // The protocol's and the layer's first references go to the device when
    // it connects; the link keeps a reference of its own to the layer.
    ovix::auto_deref_ptr<net::IProtocol> protocol(static_cast<net::IProtocol*>(out));
    ovix::auto_deref_ptr<ProtocolLayer> layer(
        new (std::nothrow) ProtocolLayer(this, protocol.get(), settings.key));
    if (!layer) return false;
    DropLayer();
    layer_ = ovix::auto_deref_ptr<ProtocolLayer>::shared(layer.get());
    net::SConnectOptions options;
    options.kind = 0;
    options.flags = 4;
    options.retries = 3;
    options.receive_buffer_size = 65536;
    options.send_buffer_size = 65536;
    options.no_delay = 1;
    options.keep_alive = 1;
    net::ConnectionHandle handle = net::kInvalidHandle;
    const net::SResult r = device_->Connect(&handle, target, protocol.get(), layer.get(), &options);
    if (r.code != 0) {
        DropLayer();
        return false;
    }
    // Connected: the device holds their first references now.
    protocol.detach();
    layer.detach();
    // The connect event, a close, or a stop: no time-out of its own (the
    // socket's connect ends either way).
    while (!layer_->HasHandle() && !layer_->Closed() && !layer_->Failed() && !StopAsked()) {
        if (device_->Update() != 0) break;
    }
    return layer_->HasHandle() && !layer_->Failed();
}

bool Connection::Connect(const SLinkSettings& settings, const std::string& account,
                         const std::string& hardware_id, bool player_kind) {
    if (settings.key.empty() || (settings.host.empty() && settings.address.empty())) {
        RCONSOLE_LOG(level_information, "no service set: not connecting");
        return false;
    }
    if (!OpenAttempt(settings.host.c_str(), settings.address.c_str(), settings) &&
        !OpenAttempt(nullptr, settings.address.c_str(), settings)) {
        RCONSOLE_LOG(level_warning, "could not connect to the service");
        return false;
    }
    WaitForEvent();
    if (!layer_) return false;
    layer_->ExpectReply();
    net::Packet packet;
    WriteJsonMessage(packet, kOpConnect, ConnectRequest(account, hardware_id, player_kind));
    const bool written = layer_->Write(packet) == 0;
    const bool answered = written && WaitForEvent();
    const int32_t version = layer_ ? layer_->TakeReply() : 0;
    if (written && answered && version == kProtocolVersion) {
        RCONSOLE_LOG(level_information, "connected to the service");
        return true;
    }
    RCONSOLE_LOG(level_warning, "connect refused: the service answered version %d",
                 static_cast<int>(version));
    return false;
}

bool Connection::WaitForEvent() {
    int64_t waited = 0;
    for (;;) {
        if (!layer_) return false;
        if (layer_->TakeEvent()) return true;
        if (layer_->Closed() || layer_->Failed() || StopAsked()) return true;
        const int64_t start = util::SteadyMs();
        if (device_->Update() != 0) return true;
        waited += util::SteadyMs() - start;
        if (waited > kEventWaitMs) return false;
    }
}

bool Connection::Pump() {
    if (!layer_ || layer_->Closed() || layer_->Failed() || StopAsked()) return false;
    return device_->Update() == 0;
}

void Connection::Close() {
    if (device_) {
        device_->DisconnectAll(0);
        WaitForEvent();
        // The closes run in the next passes; a layer's backup is finished
        // by its disconnect.
        for (int pass = 0; pass < 4 && layer_ && !layer_->Closed(); ++pass) device_->Update();
        if (layer_) layer_->FinishBackup();
        device_.reset();
    }
    DropLayer();
}

bool Connection::SendBackup(IFile* file) {
    // The caller's reference: the layer's backup takes it over.
    ovix::auto_deref_ptr<IFile> held(file);
    if (!layer_) return false;
    if (!held) {
        SendNoBackup();
        return false;
    }
    layer_->StartBackup(held.detach());
    return true;
}

void Connection::SendNoBackup() {
    if (!layer_) return;
    Json::Value message(Json::objectValue);
    message["chunk"] = "";
    message["file"] = "";
    message["offset"] = -1;
    layer_->SendMessage(kOpBackup, message);
}

void Connection::QueryGenAIBalance() {
    if (layer_) layer_->SendMessage(kOpGenAIQuery, Json::Value(Json::objectValue));
}

void Connection::NotifyGenAICost(int32_t cost) {
    if (cost <= 0 || !layer_) return;
    Json::Value message(Json::objectValue);
    message["cost"] = cost;
    layer_->SendMessage(kOpGenAICost, message);
}

}  // namespace ovix::mp::console
