// The library database object's output-device members: each forwards to the
// output device table on the object's connection.
#include "db/backup_restore.h"
#include "settings/audio_devices.h"

namespace ovix::mp {

void CDb::DropAudioHwSettings() { settings::DropAudioHwSettings(connection); }
SAudioDeviceEntry* CDb::FindAudioDevice(int64_t id) {
    return settings::FindAudioDevice(connection, id);
}
SAudioDeviceEntry* CDb::FindAudioDeviceByName(const char* name, uint32_t driver) {
    return settings::FindAudioDeviceByName(connection, name, driver);
}
SAudioDeviceEntry* CDb::LoadAudioDevice(int64_t id) {
    return settings::LoadAudioDevice(connection, id);
}
bool CDb::SaveAudioDevice(const SAudioDeviceEntry& entry) {
    return settings::SaveAudioDevice(connection, entry);
}
void CDb::ForgetAudioDevice(int64_t id) { settings::ForgetAudioDevice(connection, id); }
void CDb::ResaveAudioDevices() { settings::ResaveAudioDevices(connection); }
void CDb::RememberAudioDevice(const sfx::SAudioDeviceInfo& device, sfx::IDriver* driver) {
    settings::RememberAudioDevice(connection, device, driver);
}
void CDb::GetAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra) {
    settings::GetAudioDevices(connection, out, outputs, extra);
}
std::string CDb::GetAudioDeviceLabel(const sfx::SAudioDeviceInfo& device) {
    return settings::GetAudioDeviceLabel(connection, device);
}
void CDb::ListKnownAudioDevices(std::vector<SAudioDeviceEntry>& out, bool outputs) {
    settings::ListKnownAudioDevices(connection, out, outputs);
}
int CDb::CompareAudioDeviceNames(const char* a, const char* b) {
    return ovix::mp::CompareAudioDeviceNames(a, b);
}

}  // namespace ovix::mp
