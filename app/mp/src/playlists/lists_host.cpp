#include "playlists/lists_host.h"

#include "util/installed.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {
constinit util::CInstalled<IListsHost> g_host;
}  // namespace

IListsHost& ListsHost() { return g_host.Get(); }

// Without a library nothing is stored: the kind's built-in mode stands.
bool IListsHost::GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                                   uint32_t& flags) {
    const uint32_t built_in = util::GetDefaultSortMode(kind, list_id);
    if (built_in == 0) return false;
    mode = built_in;
    flags = 0;
    return true;
}

void SetListsHost(IListsHost* host) { g_host.Set(host); }

}  // namespace ovix::mp
