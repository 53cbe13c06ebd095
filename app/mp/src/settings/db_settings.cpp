// The library database object's settings members: each forwards to the
// settings store on the object's connection.
#include "db/backup_restore.h"
#include "settings/settings_store.h"

namespace ovix::mp {

bool CDb::SaveSettingAreas(uint32_t mask, sql::INamedTransaction* transaction) {
    return settings::SaveSettingAreas(connection, mask, transaction);
}

bool CDb::GetSettingValue(const char* row, const char* key, std::string& out) {
    return settings::GetSettingValue(connection, row, key != nullptr ? key : "", out);
}

bool CDb::GetMiscSettingValue(const char* key, std::string& out) {
    return GetSettingValue("SETTING__MISC", key, out);
}

bool CDb::GetGainSettingValue(const char* key, std::string& out) {
    return GetSettingValue("SETTING__GAIN", key, out);
}

void CDb::CheckSettingsVersion() { settings::CheckSettingsVersion(connection); }

bool CDb::LoadSettings() { return settings::LoadSettings(connection); }

}  // namespace ovix::mp
