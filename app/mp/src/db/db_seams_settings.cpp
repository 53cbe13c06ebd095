// The library database operations of the output device table, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: DeleteAudioDevice
void CDb::DeleteAudioDevice(std::uint64_t) { util::LogSeamOnce("DB", "CDb::DeleteAudioDevice"); }

// SEAM: LoadAudioDevices
bool CDb::LoadAudioDevices(CDeviceRegistry&, std::vector<SAudioDeviceRow>&, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::LoadAudioDevices");
    return false;
}

// SEAM: ResetAudioDeviceConfigs
void CDb::ResetAudioDeviceConfigs() { util::LogSeamOnce("DB", "CDb::ResetAudioDeviceConfigs"); }

}  // namespace ovix::mp
