#include "playlists/lists_host.h"

namespace ovix::mp {

namespace {
// The token of scans run without a player (tests, tools).
std::atomic<uint32_t> g_scan_token{0};
IListsHost g_default_host;
std::atomic<IListsHost*> g_host{nullptr};
}  // namespace

std::atomic<uint32_t>& IListsHost::ScanToken() { return g_scan_token; }

IListsHost& ListsHost() {
    IListsHost* host = g_host.load(std::memory_order_acquire);
    return host != nullptr ? *host : g_default_host;
}

void SetListsHost(IListsHost* host) { g_host.store(host, std::memory_order_release); }

}  // namespace ovix::mp
