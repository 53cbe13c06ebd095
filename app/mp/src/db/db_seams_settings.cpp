// The library database operations of the miscellaneous settings row's single-key writers, declared
// for their callers and answering "not available" until those parts are built: each keeps its
// defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: SetMiscSettingValue
bool CDb::SetMiscSettingValue(const char*, const char*) {
    util::LogSeamOnce("DB", "CDb::SetMiscSettingValue");
    return false;
}

// SEAM: RemoveMiscSettingKey
bool CDb::RemoveMiscSettingKey(const char*) {
    util::LogSeamOnce("DB", "CDb::RemoveMiscSettingKey");
    return false;
}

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
