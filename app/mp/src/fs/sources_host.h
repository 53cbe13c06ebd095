// What the media sources need of the player above them: its product-data
// folder (where mounts.xml lives), its media folder, the platform's media-store connections,
// and the refresh of the browser's source roots after the mounts changed.
// The player installs its host at start-up; until then the default answers
// as a player without a platform: no product-data folder (mounts.xml is
// looked for under its bare name), no connection, no browser to refresh.
//
// Threads: the installed host must outlive every call; it is installed on
// the main thread before other threads start. GetConnection may be called
// from any thread, the others from the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/interfaces.h"

namespace ovix::mp {
class IMPMediaDBConnection;
}

namespace ovix::mp::fs {

class ISourcesHost {
public:
    virtual ~ISourcesHost() = default;
    virtual std::string GetProductDataFolder() { return {}; }
    // The player's media folder (the application's logo lies there).
    virtual std::string GetMediaFolder() { return {}; }
    // The connection of that id with a new reference for the caller, and
    // kConnectionFound; otherwise kConnectionNone (the platform has none) or
    // kConnectionNoCallback, and `out` unchanged.
    virtual int32_t GetConnection(uint32_t id, IMPMediaDBConnection** out);
    // After a committed mount change: the browser rebuilds its source roots
    // and refreshes the sources' availability.
    virtual void OnMountsCommitted();
};

// The installed host (the default when none is); null restores the default.
ISourcesHost& SourcesHost();
void SetSourcesHost(ISourcesHost* host);

// The connection of that id when the host has one and it reports itself
// usable; else null. Each file operation fetches its own and releases it at
// its end.
ovix::auto_deref_ptr<IMPMediaDBConnection> UsableConnection(uint32_t id);

}  // namespace ovix::mp::fs
