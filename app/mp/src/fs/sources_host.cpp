#include "fs/sources_host.h"

#include "fs/media_connection.h"
#include "util/installed.h"

namespace ovix::mp::fs {

namespace {
constinit util::CInstalled<ISourcesHost> g_host;
}  // namespace

// Without a player no platform callback is reached: the platform has no such connection.
int32_t ISourcesHost::GetConnection(uint32_t, IMPMediaDBConnection** out) {
    return out == nullptr ? kConnectionNoCallback : kConnectionNone;
}

// The source roots are the player's browser's; without a player nothing shows them.
void ISourcesHost::OnMountsCommitted() {}

ISourcesHost& SourcesHost() { return g_host.Get(); }

void SetSourcesHost(ISourcesHost* host) { g_host.Set(host); }

ovix::auto_deref_ptr<IMPMediaDBConnection> UsableConnection(uint32_t id) {
    ovix::auto_deref_ptr<IMPMediaDBConnection> connection;
    if (SourcesHost().GetConnection(id, connection.put()) != kConnectionFound) connection.reset();
    // A connection that reports an error serves no request.
    if (connection && connection->GetError() != 0) connection.reset();
    return connection;
}

}  // namespace ovix::mp::fs
