#include "playlists/lists_host.h"

namespace ovix::mp {

namespace {
IListsHost g_default_host;
std::atomic<IListsHost*> g_host{nullptr};
}  // namespace

IListsHost& ListsHost() {
    IListsHost* host = g_host.load(std::memory_order_acquire);
    return host != nullptr ? *host : g_default_host;
}

void SetListsHost(IListsHost* host) { g_host.store(host, std::memory_order_release); }

}  // namespace ovix::mp
