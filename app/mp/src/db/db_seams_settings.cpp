// The library database operations of the output device table, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: DeleteAudioDevice comes with the device configuration dialog, its only caller; until then
// no device row is removed.
void CDb::DeleteAudioDevice(std::uint64_t) { util::LogSeamOnce("DB", "CDb::DeleteAudioDevice"); }

// SEAM: LoadAudioDevices comes with the audio device chooser, its only caller; until then no device
// is listed.
bool CDb::LoadAudioDevices(CDeviceRegistry&, std::vector<SAudioDeviceRow>&, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::LoadAudioDevices");
    return false;
}

// SEAM: ResetAudioDeviceConfigs comes with the hardware set-up dialog, its only caller; until then
// no device row is reset.
void CDb::ResetAudioDeviceConfigs() { util::LogSeamOnce("DB", "CDb::ResetAudioDeviceConfigs"); }

}  // namespace ovix::mp
