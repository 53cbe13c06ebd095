// The built-in FTP server as the player runs it: started by the task
// processor's share job for one source's first local folder, listening on the
// device's network address only, one login whose password is a setting of
// the shared source. The server's threads only post work: a merged re-scan of
// the source and the client count for the screens.
#include "player/core/ftp_share.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "fs/resolved_files.h"
#include "ftpd/ftp_server.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixnet/address.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "upnp/upnp.h"
#include "util/places/net_entry.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

constexpr const char* kShareUser = "kestrov";
constexpr const char* kNoLogin = "-/-";
constexpr size_t kPasswordLength = 12;
constexpr uint32_t kPasswordTries = 3;
// A wrong password from an address is answered after 500 ms, then after
// twice as long for each further one, up to 8 s; a good one at once.
constexpr uint32_t kFailedLoginDelayMs = 500;
constexpr uint32_t kLongestLoginDelayMs = 8000;
constexpr int64_t kIdleTimeoutMs = 600000;
constexpr int64_t kLoginTimeoutMs = 45000;
constexpr uint32_t kPassiveFirst = 31201;
constexpr uint32_t kPassiveCount = 33201;
constexpr uint32_t kMaximumSessions = 5;
constexpr uint16_t kControlPort = 21;
constexpr uint16_t kFallbackFirst = 5200;
constexpr uint16_t kFallbackEnd = 5300;
constexpr uint32_t kRescanDelayMs = 10000;

// The one server; its lock orders start, stop and the count.
std::mutex g_lock;
std::unique_ptr<ftp_srv_impl::CFtpServer> g_server;
// The source it serves, read by the event callback without the player's lock.
std::atomic<uint32_t> g_shared_source{0};
// Passwords made this run that the library could not store (it has no value
// cipher): the server and the screens keep agreeing until the next start.
std::mutex g_unstored_lock;
std::map<uint32_t, std::string> g_unstored_passwords;

void LogShare(const char* format, const std::string& text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", format, text.c_str());
}

// Stops and deletes the running server (its destructor ends every session and
// joins every thread); the caller holds g_lock.
void StopLocked() {
    if (!g_server) return;
    std::unique_ptr<ftp_srv_impl::CFtpServer> server = std::move(g_server);
    g_shared_source.store(0);
    server->StopListening();
    server.reset();
    LogShare("FTP share: %s", "stopped");
}

// The device's IPv4 network address: the system's choice of LAN interface,
// else the interface the host names for its network services (never a
// loopback one). False when there is none: the server binds to nothing else.
bool LocalShareAddress(ovix::net::Address& out) {
    sockaddr_storage address{};
    if (util::GetLocalAddress(address, nullptr) && address.ss_family == AF_INET) {
        ovix::net::Address found(reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in));
        if (found.is_valid()) {
            out = found;
            return true;
        }
    }
    const std::string text = upnp::GetLocalAddressText();
    in_addr ip{};
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &ip) != 1) return false;
    if ((ntohl(ip.s_addr) >> 24) == 127 || ip.s_addr == 0) return false;
    return out.set_text(text.c_str()) == 0 && out.is_valid();
}

char RandomPasswordChar(uint8_t byte) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return kAlphabet[byte % (sizeof kAlphabet - 1)];
}

// 12 letters and digits from the system's random source; empty when it fails.
std::string MakeSharePassword() {
    std::string password;
    while (password.size() < kPasswordLength) {
        uint8_t bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
        for (const uint8_t b : bytes) {
            // 248 = 4 * 62: a byte above it would favour the first letters.
            if (b < 248 && password.size() < kPasswordLength) password += RandomPasswordChar(b);
        }
    }
    return password;
}

void PostClientCount(uint32_t count) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || util::IsShuttingDown()) return;
    STaskPayload<kTaskFtpClients>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskFtpClients>(BodyOf<&CPlayerCore::FtpClientsTask>, &payload);
    if (task == nullptr) return;
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    SetTaskArgs(payload, SFtpClientsArgs{static_cast<int32_t>(count)});
    player->TaskQueue().PostTaskReplace(task);
}

uint32_t CountOf(const ftp_srv_impl::CFtpServer* server) {
    const int32_t count = server != nullptr ? server->SessionCount() : 0;
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

// Uploads (at their start and again at their end), removals, deletions and
// renames merge a re-scan of the shared source 10 s after the last of them;
// those and clients coming and going post the count. Never takes g_lock: a
// stop holding it joins the threads that call here.
void HandleServerEvent(uint32_t code, const ftp_srv_impl::CFtpServer* server) {
    using namespace ftp_srv_impl;
    switch (code) {
        case kEventUploadStarts:
        case kEventDirectoryRemoved:
        case kEventFileDeleted:
        case kEventRenamed: {
            const uint32_t source = g_shared_source.load();
            if (source != 0) ScheduleSourceRefreshBatch(false, source, false, kRescanDelayMs);
            PostClientCount(CountOf(server));
            break;
        }
        case kEventSessionCreated:
        case kEventSessionRemoved:
            PostClientCount(CountOf(server));
            break;
        default:
            break;
    }
}

// The first local folder of a source that is not ignored, as a real path.
bool ShareRoot(uint32_t sourceId, std::string& root) {
    SSourceRecord record;
    if (!GetSourceInfo(sourceId, record, false) || record.Ignore) return false;
    CDb* db = GetPlayerDatabase();
    std::vector<std::string> folders;
    if (db == nullptr || !db->GetTopLevelFolders(sourceId, folders)) return false;
    for (const std::string& folder : folders) {
        if (!fs::IsLocalKind(fs::ClassifyUrl(folder.c_str()))) continue;
        if (!fs::ResolveLocalPath(fs::kUsdResolver, folder.c_str(), root)) root = folder;
        return !root.empty();
    }
    return false;
}

// The view of the share the source rows read (main thread).
class CFtpShareView final : public util::IFtpServer {
public:
    std::optional<uint32_t> GetCurrentSourceId() override {
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        if (player == nullptr || player->FtpServerSource() <= 0) return std::nullopt;
        return static_cast<uint32_t>(player->FtpServerSource());
    }
    std::string GetBoundAddress() override {
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        char text[INET_ADDRSTRLEN] = "0.0.0.0";
        if (player != nullptr && player->FtpServerPlace().port != 0)
            inet_ntop(AF_INET, player->FtpServerPlace().address, text, sizeof text);
        return text;
    }
    int32_t GetBoundPort() override {
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        return player != nullptr ? player->FtpServerPlace().port : 0;
    }
    uint32_t GetClientCount() override { return GetFtpClientCount(); }
    std::string GetLogin(uint32_t source_id) override {
        std::string user, password;
        GetFtpShareLogin(source_id, user, password);
        return user;
    }
    std::string GetPassword(uint32_t source_id) override {
        std::string user, password;
        GetFtpShareLogin(source_id, user, password);
        return password;
    }
};

CFtpShareView g_view;

}  // namespace

bool StartFtpShare(uint32_t sourceId, const char* root, ovix::net::Address& out, bool enable) {
    if (!enable) {
        std::lock_guard<std::mutex> lock(g_lock);
        StopLocked();
        return true;
    }
    if (root == nullptr || *root == 0) return false;
    // The login is read before the server's lock: it may wait for the library.
    std::string user, password;
    GetFtpShareLogin(sourceId, user, password);
    std::lock_guard<std::mutex> lock(g_lock);
    // The source shared first stays shared until sharing is switched off.
    if (g_server) return true;
    if (password.empty() || password == kNoLogin) return false;
    ovix::net::Address address;
    if (!LocalShareAddress(address)) {
        LogShare("FTP share: %s", "no local network address");
        return false;
    }
    address.set_port(kControlPort);

    auto server = std::make_unique<ftp_srv_impl::CFtpServer>();
    server->maximum_password_tries = kPasswordTries;
    server->idle_timeout_ms = kIdleTimeoutMs;
    server->login_timeout_ms = kLoginTimeoutMs;
    server->LoginDelays().SetDelays(kFailedLoginDelayMs, kLongestLoginDelayMs);
    // The events come from the server's own threads, which its deletion
    // joins: the server outlives every call that reads its count here.
    ftp_srv_impl::CFtpServer* raw = server.get();
    server->client_event = [raw](int32_t code, ftp_srv_impl::CFtpServer::CClientEntry*,
                                 const void*) {
        if (code >= 0) HandleServerEvent(static_cast<uint32_t>(code), raw);
    };
    ftp_srv_impl::CFtpServer::CAccountEntry* account =
        server->SetPassivePortRange(kPassiveFirst, kPassiveCount)
            ? server->AddAccount(user.c_str(), password.c_str(), root)
            : nullptr;
    if (account == nullptr) {
        LogShare("FTP share: %s", "the folder cannot be shared");
        return false;
    }
    account->maximum_sessions = kMaximumSessions;
    account->SetRights(ftp_srv_impl::kRightsAll);
    g_shared_source.store(sourceId);
    if (!server->StartListening(address, kFallbackFirst, kFallbackEnd) ||
        !server->StartAccepting()) {
        g_shared_source.store(0);
        server->StopListening();
        LogShare("FTP share: %s", "no port to listen on");
        return false;
    }
    address.set_port(server->Port());
    out = address;
    g_server = std::move(server);
    LogShare("FTP share: listening on %s", address.to_string());
    return true;
}

void GetFtpShareLogin(uint32_t sourceId, std::string& user, std::string& password) {
    if (sourceId == 0) {
        user = password = kNoLogin;
        return;
    }
    user = kShareUser;
    password.clear();
    CDb* db = GetPlayerDatabase();
    SSourceRecord record;
    if (db == nullptr || !db->GetPlaylistOptions(sourceId, record, false)) return;
    if (record.FtpPassword.empty()) {
        std::lock_guard<std::mutex> lock(g_unstored_lock);
        if (auto made = g_unstored_passwords.find(sourceId); made != g_unstored_passwords.end()) {
            password = made->second;
            return;
        }
        record.FtpPassword = MakeSharePassword();
        if (record.FtpPassword.empty() || !db->SetPlaylistOptions(sourceId, record)) return;
        if (db->GetWriteCipher() == nullptr) g_unstored_passwords[sourceId] = record.FtpPassword;
    }
    password = record.FtpPassword;
}

void OnFtpServerEvent(uint32_t code) {
    std::lock_guard<std::mutex> lock(g_lock);
    HandleServerEvent(code, g_server.get());
}

uint32_t GetFtpClientCount() {
    std::lock_guard<std::mutex> lock(g_lock);
    return CountOf(g_server.get());
}

void OnFtpShare(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SFtpShareTask>(task, kBgFtpShare);
    if (record == nullptr) return;
    const uint32_t source = record->source > 0 ? static_cast<uint32_t>(record->source) : 0;
    bool share = record->serverAllowed != 0 && source != 0;
    std::string root;
    ovix::net::Address address;
    if (share) {
        if (ShareRoot(source, root))
            StartFtpShare(source, root.c_str(), address, false);
        else
            share = false;
    }
    const bool running = StartFtpShare(source, root.c_str(), address, share) && share;
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || util::IsShuttingDown()) return;
    STaskPayload<kTaskFtpServerState>* payload = nullptr;
    oxautil::EventObject* state =
        MakeTaskOf<kTaskFtpServerState>(BodyOf<&CPlayerCore::FtpServerStateTask>, &payload);
    if (state == nullptr) return;
    if (payload == nullptr) {
        ReleaseTask(state);
        return;
    }
    SFtpServerStateArgs args;
    args.state = static_cast<int32_t>(source);
    if (running && address.family() == ovix::net::kFamilyIPv4) {
        std::memcpy(args.address, address.raw(), 4);
        args.port = address.port();
        args.hasAddress = 1;
    }
    SetTaskArgs(payload, args);
    player->TaskQueue().PostTask(state);
}

void InstallFtpShareView() { util::SetFtpServer(&g_view); }

}  // namespace ovix::mp
