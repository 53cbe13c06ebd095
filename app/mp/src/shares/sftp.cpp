#include "shares/sftp.h"

#include <libssh2.h>
#include <netdb.h>
#include <strings.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "oxalib/hash.h"
#include "oxalib/os.h"
#include "util/places/net_url.h"

namespace ovix::mp::ssh {

namespace {

std::mutex g_library_mutex;  // guards g_library_ready
bool g_library_ready = false;

}  // namespace

bool Initialize() {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    if (!g_library_ready) g_library_ready = libssh2_init(0) == 0;
    return g_library_ready;
}

void Shutdown() {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    if (!g_library_ready) return;
    libssh2_exit();
    g_library_ready = false;
}

}  // namespace ovix::mp::ssh

namespace ovix::mp::sftp {

namespace {

// Made by Initialize and destroyed by Shutdown, both on the start and stop
// path; the operations of the source answer their failure while it is null.
std::atomic<ConnectionMap*> g_map{nullptr};

void CloseAllConnections(ConnectionMap& map) {
    std::lock_guard<oxa::threads::rw_mutex> lock(map.mutex());
    for (auto& [key, connection] : map.container()) delete connection;
    map.container().clear();
}

}  // namespace

uint64_t MakeConnectionKey(uint64_t thread_id, const char* host, size_t length) {
    const uint32_t hash = oxa::hash::hash_bytes(host, static_cast<uint32_t>(length));
    return (thread_id & 0xFFFFFFFFull) << 32 | hash;
}

void Initialize() {
    if (g_map.load(std::memory_order_acquire) == nullptr) {
        g_map.store(new ConnectionMap, std::memory_order_release);
    }
    ssh::Initialize();
}

void Shutdown() {
    ConnectionMap* map = g_map.load(std::memory_order_acquire);
    if (map != nullptr) CloseAllConnections(*map);
    ssh::Shutdown();
    delete g_map.exchange(nullptr, std::memory_order_acq_rel);
}

void OnThreadExit() {
    ConnectionMap* map = g_map.load(std::memory_order_acquire);
    if (map == nullptr) return;
    const uint64_t thread = oxa::os::thread_id() & 0xFFFFFFFFull;
    oxa::threads::shared_lock_guard lock(map->mutex());
    for (auto& [key, connection] : map->container()) {
        if (key >> 32 == thread) connection->last_use.store(0);
    }
}

ConnectionMap* GetConnectionMap() { return g_map.load(std::memory_order_acquire); }

namespace {

int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// When the last idle check ran (wall seconds): operations run one when a
// minute has passed, so idle connections close without a timer of their own.
std::atomic<int64_t> g_last_idle_check{0};

bool ResolveHost(const std::string& host, uint16_t port, sockaddr_storage& out) {
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (strcasecmp(name.c_str(), "localhost") == 0) name = "127.0.0.1";
    for (const int family : {AF_INET, AF_INET6}) {
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) continue;
        out = sockaddr_storage{};
        std::memcpy(&out, found->ai_addr, found->ai_addrlen);
        freeaddrinfo(found);
        if (family == AF_INET)
            reinterpret_cast<sockaddr_in&>(out).sin_port = htons(port);
        else
            reinterpret_cast<sockaddr_in6&>(out).sin6_port = htons(port);
        return true;
    }
    return false;
}

SConnection* CreateConnection(uint64_t key, const std::string& url, const util::SNetUrl& split,
                              util::EOpenFailure& why) {
    const std::optional<SNetInfo> entry = util::FindNetEntryForUrl(url);
    if (!entry) {
        why = util::EOpenFailure::kNoLogin;
        return nullptr;
    }
    sockaddr_storage server{};
    if (!ResolveHost(split.host, split.port != 0 ? split.port : 22, server)) {
        why = util::EOpenFailure::kUnreachable;
        return nullptr;
    }
    auto connection = std::make_unique<SConnection>();
    connection->key = key;
    connection->last_use.store(WallSeconds());
    const std::string address = split.scheme + "://" + split.host +
                                (split.port != 0 ? ":" + std::to_string(split.port) : "");
    if (!connection->client.Connect(server, address, entry->login, entry->password,
                                    entry->sshPublicKey, entry->sshPrivateKey)) {
        why = connection->client.Failure();
        return nullptr;
    }
    return connection.release();
}

// The calling thread's connection for the URL's host, its busy count raised;
// null, with the reason in `why`, when none can be made.
SConnection* GetConnection(const std::string& url, std::string& path, util::EOpenFailure& why) {
    ConnectionMap* map = GetConnectionMap();
    util::SNetUrl split;
    if (map == nullptr || !util::SplitNetUrl(url, split) || split.host.empty() ||
        split.scheme != "sftp")
        return nullptr;
    path = split.path;
    if (WallSeconds() - g_last_idle_check.load() >= 60) CheckIdleConnections();
    // Each user of a host has a connection of its own; one made with another
    // password or key than the login that serves the URL now (an account
    // saved anew, a login opened) gives way.
    const std::optional<SNetInfo> entry = util::FindNetEntryForUrl(url);
    // Servers of one host at other ports are other servers.
    const std::string keyed = split.host + ":" + std::to_string(split.port) +
                              (entry ? "\n" + entry->login : std::string());
    const uint64_t key = MakeConnectionKey(oxa::os::thread_id(), keyed.data(), keyed.size());
    {
        oxa::threads::shared_lock_guard lock(map->mutex());
        const auto it = map->container().find(key);
        if (it != map->container().end() && entry &&
            it->second->client.LoggedInWith(entry->login, entry->password, entry->sshPublicKey,
                                            entry->sshPrivateKey)) {
            it->second->busy.fetch_add(1);
            return it->second;
        }
    }
    SConnection* connection = CreateConnection(key, url, split, why);
    if (connection == nullptr) return nullptr;
    std::lock_guard<oxa::threads::rw_mutex> lock(map->mutex());
    SConnection*& slot = map->container()[key];
    delete slot;  // only this thread uses the key, so nothing else holds it
    slot = connection;
    connection->busy.fetch_add(1);
    return connection;
}

void DropConnection(SConnection* connection) {
    ConnectionMap* map = GetConnectionMap();
    if (map == nullptr) return;
    std::lock_guard<oxa::threads::rw_mutex> lock(map->mutex());
    const auto it = map->container().find(connection->key);
    if (it != map->container().end() && it->second == connection) {
        map->container().erase(it);
        delete connection;
    }
}

// Runs `operation` on the connection, and once more on a new one when it
// failed on a lost connection. `why` (when given) tells why no connection
// could be had.
template <typename Result, typename Operation, typename Succeeded>
Result WithRetry(const std::string& url, Result failure, Operation operation, Succeeded succeeded,
                 util::EOpenFailure* why = nullptr) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string path;
        util::EOpenFailure unconnected = util::EOpenFailure::kUnknown;
        SConnection* connection = GetConnection(url, path, unconnected);
        if (connection == nullptr) {
            if (why != nullptr) *why = unconnected;
            return failure;
        }
        Result result = operation(connection->client, path);
        connection->busy.fetch_sub(1);
        if (succeeded(result) || attempt == 1 || !connection->client.IsConnectionLost())
            return result;
        DropConnection(connection);
    }
    return failure;
}

bool IsTrue(bool value) { return value; }

}  // namespace

uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& url, uint32_t exclude,
                       uint32_t include) {
    out.clear();
    return WithRetry<uint32_t>(
        url, 0,
        [&](ssh::Client& client, const std::string& path) {
            return client.Dir(out, path, exclude, include);
        },
        [](uint32_t count) { return count != 0; });
}

bool DirectoryExists(const std::string& url) {
    return WithRetry<bool>(
        url, false,
        [](ssh::Client& client, const std::string& path) { return client.IsDirectory(path); },
        IsTrue);
}

bool FileExists(const std::string& url) {
    ssh::SStat stat;
    const bool found = WithRetry<bool>(
        url, false,
        [&](ssh::Client& client, const std::string& path) { return client.GetStat(path, stat); },
        IsTrue);
    return found && !stat.IsDirectory();
}

ssh::CFileSFTP* OpenFile(const std::string& url, const char* mode, util::EOpenFailure* why) {
    util::EOpenFailure failure = util::EOpenFailure::kUnknown;
    ssh::CFileSFTP* opened = WithRetry<ssh::CFileSFTP*>(
        url, nullptr,
        [&](ssh::Client& client, const std::string& path) {
            ssh::CFileSFTP* file = client.OpenFile(path, mode);
            if (file == nullptr) failure = client.Failure();
            return file;
        },
        [](ssh::CFileSFTP* file) { return file != nullptr; }, &failure);
    if (why != nullptr) *why = opened != nullptr ? util::EOpenFailure::kUnknown : failure;
    return opened;
}

bool DeleteFile(const std::string& url) {
    return WithRetry<bool>(
        url, false,
        [](ssh::Client& client, const std::string& path) { return client.DeleteFile(path); },
        IsTrue);
}

bool CreateDirectory(const std::string& url) {
    return WithRetry<bool>(
        url, false,
        [](ssh::Client& client, const std::string& path) {
            return client.CreateDirectory(path, 0777);
        },
        IsTrue);
}

bool RemoveDirectory(const std::string& url) {
    return WithRetry<bool>(
        url, false,
        [](ssh::Client& client, const std::string& path) { return client.DeleteDirectory(path); },
        IsTrue);
}

bool DeleteDirectory(const std::string& url, bool remove_self) {
    oxa::fs::dir_list list;
    if (ListDirectory(list, url, 0, 0xFFFFFFFFu) == 0) return false;
    list.remove_dots();
    bool result = true;
    for (const oxa::fs::dir_list::entry& entry : list) {
        const std::string child = util::ChildUrl(url, entry.name);
        const bool done = (entry.attributes & oxa::fs::kind_directory) != 0
                              ? DeleteDirectory(child, true)
                              : DeleteFile(child);
        result = result && done;
    }
    if (remove_self) result = RemoveDirectory(url);
    return result;
}

bool RenameFile(const std::string& from, const std::string& to) {
    util::SNetUrl destination;
    if (!util::SplitNetUrl(to, destination)) return false;
    return WithRetry<bool>(
        from, false,
        [&](ssh::Client& client, const std::string& path) {
            return client.Rename(path, destination.path);
        },
        IsTrue);
}

bool IsReachable(const std::string& url) {
    std::string path;
    util::EOpenFailure why = util::EOpenFailure::kUnknown;
    SConnection* connection = GetConnection(url, path, why);
    if (connection == nullptr) return false;
    const bool reachable = !connection->client.IsConnectionLost();
    connection->busy.fetch_sub(1);
    return reachable;
}

size_t CheckIdleConnections(int64_t idle_s) {
    ConnectionMap* map = GetConnectionMap();
    if (map == nullptr) return 0;
    const int64_t now = WallSeconds();
    g_last_idle_check.store(now);
    std::lock_guard<oxa::threads::rw_mutex> lock(map->mutex());
    auto& connections = map->container();
    for (auto it = connections.begin(); it != connections.end();) {
        SConnection* connection = it->second;
        if (connection->busy.load() > 0 || connection->client.GetOpenFileCount() > 0) {
            connection->last_use.store(now);
        } else if (now >= connection->last_use.load() + idle_s) {
            delete connection;
            it = connections.erase(it);
            continue;
        }
        ++it;
    }
    return connections.size();
}

}  // namespace ovix::mp::sftp
