#include "db/db_host.h"

namespace ovix::mp::db {

namespace {
IDbHost g_default_host;
IDbHost* g_host = &g_default_host;
}  // namespace

IDbHost& Host() { return *g_host; }

void SetHost(IDbHost* host) { g_host = host != nullptr ? host : &g_default_host; }

}  // namespace ovix::mp::db
