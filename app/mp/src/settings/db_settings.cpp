// The library database object's settings members: each forwards to the
// settings store on the object's connection.
#include "db/db.h"
#include "settings/settings_store.h"

namespace ovix::mp {

bool CDb::SaveSettingAreas(uint32_t mask, sql::INamedTransaction* transaction) {
    return settings::SaveSettingAreas(GetConnection(), mask, transaction);
}

// A null key goes on as an empty text, and the two getters below rely on that by passing their key
// through here. The row name has no such replacement, so callers must give one.
bool CDb::GetSettingValue(const char* row, const char* key, std::string& out) {
    return settings::GetSettingValue(GetConnection(), row, key != nullptr ? key : "", out);
}

bool CDb::GetMiscSettingValue(const char* key, std::string& out) {
    return GetSettingValue("SETTING__MISC", key, out);
}

bool CDb::GetGainSettingValue(const char* key, std::string& out) {
    return GetSettingValue("SETTING__GAIN", key, out);
}

// Null key and null value both become empty texts, so a null value is passed on as an empty one
// and not as a request to remove the item.
bool CDb::SetMiscSettingValue(const char* key, const char* value) {
    return settings::SetSettingItem(GetConnection(), "SETTING__MISC", key != nullptr ? key : "",
                                    value != nullptr ? value : "");
}

bool CDb::StoreMiscSettingItem(const char* key, const char* value) {
    return settings::StoreSettingItem(GetConnection(), "SETTING__MISC", key != nullptr ? key : "",
                                      value != nullptr ? value : "");
}

// A null prefix does not end the call here; the store is still asked, with an empty prefix.
bool CDb::RemoveMiscSettingKey(const char* prefix) {
    return settings::RemoveSettingItems(GetConnection(), "SETTING__MISC",
                                        prefix != nullptr ? prefix : "");
}

void CDb::CheckSettingsVersion() { settings::CheckSettingsVersion(GetConnection()); }

bool CDb::LoadSettings() { return settings::LoadSettings(GetConnection()); }

}  // namespace ovix::mp
