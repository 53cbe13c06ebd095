// The library database object's output-device members: each forwards to the
// output device table on the object's connection.
#include "db/db.h"
#include "settings/audio_devices.h"

namespace ovix::mp {

// None of these members keeps the connection: GetConnection() is asked at each call, so after the
// library database has been closed and opened again the next call works on whatever connection the
// object then holds.
void CDb::DropAudioHwSettings() { settings::DropAudioHwSettings(GetConnection()); }
SAudioDeviceEntry* CDb::FindAudioDevice(int64_t id) {
    return settings::FindAudioDevice(GetConnection(), id);
}
SAudioDeviceEntry* CDb::FindAudioDeviceByName(const char* name, uint32_t driver) {
    return settings::FindAudioDeviceByName(GetConnection(), name, driver);
}
SAudioDeviceEntry* CDb::LoadAudioDevice(int64_t id) {
    return settings::LoadAudioDevice(GetConnection(), id);
}
bool CDb::SaveAudioDevice(const SAudioDeviceEntry& entry) {
    return settings::SaveAudioDevice(GetConnection(), entry);
}
void CDb::ForgetAudioDevice(int64_t id) { settings::ForgetAudioDevice(GetConnection(), id); }
void CDb::ResaveAudioDevices() { settings::ResaveAudioDevices(GetConnection()); }
void CDb::ResetAudioDeviceConfigs() { settings::ResetAudioDeviceConfigs(GetConnection()); }
void CDb::RememberAudioDevice(const sfx::SAudioDeviceInfo& device, sfx::IDriver* driver) {
    settings::RememberAudioDevice(GetConnection(), device, driver);
}
void CDb::GetAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra) {
    settings::GetAudioDevices(GetConnection(), out, outputs, extra);
}
std::string CDb::GetAudioDeviceLabel(const sfx::SAudioDeviceInfo& device) {
    return settings::GetAudioDeviceLabel(GetConnection(), device);
}
void CDb::ListKnownAudioDevices(std::vector<SAudioDeviceEntry>& out, bool outputs) {
    settings::ListKnownAudioDevices(GetConnection(), out, outputs);
}
// Ends in the same store call as ForgetAudioDevice, for callers that hold the id unsigned. The
// cast keeps the bits, so an id with the top bit set, such as 0x8000000000000001, arrives as the
// negative id with the same pattern.
void CDb::DeleteAudioDevice(std::uint64_t device_id) {
    settings::ForgetAudioDevice(GetConnection(), static_cast<int64_t>(device_id));
}
bool CDb::LoadAudioDevices(std::vector<SAudioDeviceRow>& out, std::uint32_t kind) {
    return settings::ListAudioDeviceRows(GetConnection(), out, kind);
}
// The full qualification is needed: the bare name would find this member first and call itself
// without end. It needs no connection.
int CDb::CompareAudioDeviceNames(const char* a, const char* b) {
    return ovix::mp::CompareAudioDeviceNames(a, b);
}

}  // namespace ovix::mp
