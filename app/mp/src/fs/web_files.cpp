#include "fs/web_files.h"

#include <atomic>
#include <map>
#include <mutex>

namespace ovix::mp::fs {

namespace {

// Written only by the start and stop path; readers on other threads only
// test it before they begin a transfer.
std::atomic<bool> g_running{false};

std::mutex g_handles_mutex;  // guards g_handles
std::map<std::string, CURL*> g_handles;

std::mutex g_ca_mutex;  // guards g_ca_file
std::string g_ca_file;

}  // namespace

void SetWebFilesRunning(int running) { g_running.store(running != 0, std::memory_order_release); }

bool AreWebFilesRunning() { return g_running.load(std::memory_order_acquire); }

CURL* TakeWebHandle(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    const auto it = g_handles.find(key);
    if (it == g_handles.end()) return nullptr;
    CURL* handle = it->second;
    g_handles.erase(it);
    return handle;
}

void ReturnWebHandle(const std::string& key, CURL* handle) {
    if (handle == nullptr) return;
    CURL* older = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_handles_mutex);
        CURL*& slot = g_handles[key];
        older = slot;
        slot = handle;
    }
    // Outside the lock: a cleanup may close a connection, which waits on the
    // peer.
    if (older != nullptr) curl_easy_cleanup(older);
}

void ClearWebHandles() {
    std::map<std::string, CURL*> handles;
    {
        std::lock_guard<std::mutex> lock(g_handles_mutex);
        handles.swap(g_handles);
    }
    for (auto& [key, handle] : handles) curl_easy_cleanup(handle);
}

void SetWebCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    g_ca_file = path;
}

std::string GetWebCaFile() {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    return g_ca_file;
}

}  // namespace ovix::mp::fs
