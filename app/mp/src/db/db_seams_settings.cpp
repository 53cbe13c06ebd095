// The library database operations of the miscellaneous settings row's single-key writers, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "db/seam_log.h"

namespace ovix::mp {

// SEAM: SetMiscSettingValue
bool CDb::SetMiscSettingValue(const char*, const char*) {
    db::LogSeamOnce("CDb::SetMiscSettingValue");
    return false;
}

// SEAM: RemoveMiscSettingKey
bool CDb::RemoveMiscSettingKey(const char*) {
    db::LogSeamOnce("CDb::RemoveMiscSettingKey");
    return false;
}

// SEAM: DeleteAudioDevice
void CDb::DeleteAudioDevice(std::uint64_t) { db::LogSeamOnce("CDb::DeleteAudioDevice"); }

// SEAM: LoadAudioDevices
bool CDb::LoadAudioDevices(CDeviceRegistry&, std::vector<SAudioDeviceRow>&, std::uint32_t) {
    db::LogSeamOnce("CDb::LoadAudioDevices");
    return false;
}

// SEAM: ResetAudioDeviceConfigs
void CDb::ResetAudioDeviceConfigs() { db::LogSeamOnce("CDb::ResetAudioDeviceConfigs"); }

}  // namespace ovix::mp
