// The library database operations of network entries and the device UDN, declared for their callers
// and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "db/seam_log.h"

namespace ovix::mp {

// SEAM: LoadNetworkEntries
bool CDb::LoadNetworkEntries() {
    db::LogSeamOnce("CDb::LoadNetworkEntries");
    return false;
}

// SEAM: SaveNetEntry
void CDb::SaveNetEntry(const SNetInfo&) { db::LogSeamOnce("CDb::SaveNetEntry"); }

// SEAM: DeleteNetEntry
void CDb::DeleteNetEntry(const SNetInfo&) { db::LogSeamOnce("CDb::DeleteNetEntry"); }

// SEAM: MakeDeviceUdn
void CDb::MakeDeviceUdn(const char*, std::uint32_t) { db::LogSeamOnce("CDb::MakeDeviceUdn"); }

}  // namespace ovix::mp
