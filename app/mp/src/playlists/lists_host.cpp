#include "playlists/lists_host.h"

#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {
IListsHost g_default_host;
std::atomic<IListsHost*> g_host{nullptr};
}  // namespace

IListsHost& ListsHost() {
    IListsHost* host = g_host.load(std::memory_order_acquire);
    return host != nullptr ? *host : g_default_host;
}

// Without a library nothing is stored: the kind's built-in mode stands.
bool IListsHost::GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                                   uint32_t& flags) {
    const uint32_t built_in = util::GetDefaultSortMode(kind, list_id);
    if (built_in == 0) return false;
    mode = built_in;
    flags = 0;
    return true;
}

void SetListsHost(IListsHost* host) { g_host.store(host, std::memory_order_release); }

}  // namespace ovix::mp
