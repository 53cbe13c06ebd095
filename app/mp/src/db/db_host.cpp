#include "db/db_host.h"

#include <ctime>

namespace ovix::mp::db {

namespace {
IDbHost g_default_host;
IDbHost* g_host = &g_default_host;
}  // namespace

// The event bus is the player's; a database without a player tells no one.
void IDbHost::NotifySearchCleared() {}

// Which folders a source needs is the player's to judge: a database without
// a player keeps its sources' switches as they stand.
void IDbHost::CheckSourceAvailability() {}

// The roots the browser shows are the player's: a database without a player
// has none to rebuild.
void IDbHost::RefreshLibraryRoots() {}

// The tempo ranges are the library tree's, above the database: without a
// player no tempo has a range name.
bool IDbHost::GetTempoRangeName(std::int32_t, WString&) { return false; }

std::int64_t IDbHost::GetTimestamp() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Without a player there is no worker, so no job to drop.
void IDbHost::RemoveLoudnessJob(std::uint64_t) {}
void IDbHost::RemoveTempoJob(std::uint64_t) {}

IDbHost& Host() { return *g_host; }

void SetHost(IDbHost* host) { g_host = host != nullptr ? host : &g_default_host; }

}  // namespace ovix::mp::db
