#include "shares/sftp.h"

#include <libssh2.h>

#include <mutex>

#include "oxalib/hash.h"
#include "oxalib/os.h"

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

}  // namespace ovix::mp::sftp
