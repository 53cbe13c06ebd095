// The library database's backup and restore object, kept by the global
// services for the life of the player. It holds no state of its own.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/global_services.h"

namespace ovix::sql {
class IDevice;
class INamedTransaction;
}  // namespace ovix::sql

namespace ovix::sfx {
struct SAudioDeviceInfo;
class IDriver;
}  // namespace ovix::sfx

namespace ovix::mp {

struct SAudioDeviceEntry;

// The library database; only what is built so far.
class CDb {
public:
    class BackupRestore final : public util::IGlobalService {};

    // The open connection; null while closed.
    sql::IDevice* connection = nullptr;

    // The settings store, defined with the settings.
    bool SaveSettingAreas(uint32_t mask, sql::INamedTransaction* transaction);
    bool GetSettingValue(const char* row, const char* key, std::string& out);
    bool GetMiscSettingValue(const char* key, std::string& out);
    bool GetGainSettingValue(const char* key, std::string& out);
    void CheckSettingsVersion();
    bool LoadSettings();

    // The output device table, defined with the settings.
    void DropAudioHwSettings();
    SAudioDeviceEntry* FindAudioDevice(int64_t id);
    SAudioDeviceEntry* FindAudioDeviceByName(const char* name, uint32_t driver);
    SAudioDeviceEntry* LoadAudioDevice(int64_t id);
    bool SaveAudioDevice(const SAudioDeviceEntry& entry);
    void ForgetAudioDevice(int64_t id);
    void ResaveAudioDevices();
    void RememberAudioDevice(const sfx::SAudioDeviceInfo& device, sfx::IDriver* driver);
    void GetAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra);
    std::string GetAudioDeviceLabel(const sfx::SAudioDeviceInfo& device);
    void ListKnownAudioDevices(std::vector<SAudioDeviceEntry>& out, bool outputs);
    static int CompareAudioDeviceNames(const char* a, const char* b);
};

}  // namespace ovix::mp
