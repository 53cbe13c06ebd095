// The library database operations of network entries and the device UDN, declared for their callers
// and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: LoadNetworkEntries
bool CDb::LoadNetworkEntries() {
    util::LogSeamOnce("DB", "CDb::LoadNetworkEntries");
    return false;
}

// SEAM: SaveNetEntry
void CDb::SaveNetEntry(const SNetInfo&) { util::LogSeamOnce("DB", "CDb::SaveNetEntry"); }

// SEAM: DeleteNetEntry
void CDb::DeleteNetEntry(const SNetInfo&) { util::LogSeamOnce("DB", "CDb::DeleteNetEntry"); }

// SEAM: MakeDeviceUdn
void CDb::MakeDeviceUdn(const char*, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::MakeDeviceUdn");
}

}  // namespace ovix::mp
