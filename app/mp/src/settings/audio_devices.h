// The output device table: every audio device the player has met (outputs
// and the recorder's inputs) with the user's name for it and the settings
// chosen for it, kept in the library database's `audio_devices` table (guid,
// name, data: a JSON text) and mirrored by one process-wide in-memory table;
// the naming of the engine's devices for the screens and the list of known
// devices for the choosers. The library database object's members of the
// same names forward here.
//
// Threads: the main thread only (the in-memory table has no lock). Entry
// pointers stay valid until the entry is forgotten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/device_info.h"
#include "util/units/speaker_setups.h"

namespace ovix::sfx {
class IDriver;
}

namespace ovix::sql {
class IDevice;
}

namespace ovix::mp {

// Driver API ids the table treats apart.
inline constexpr uint32_t kDriverApiUndefined = 0;
inline constexpr uint32_t kDriverApiFile = 19;  // the recorder's file output
inline constexpr uint32_t kDriverApiCount = 20;

// An output device's latencies until the user sets them, ms.
inline constexpr uint32_t kDefaultHwLatency = 220;
inline constexpr uint32_t kDefaultSwLatency = 20;

struct SAudioDeviceEntry {
    int64_t id = 0;  // util::HashName of the name, salted with the driver API id
    uint32_t driver = kDriverApiUndefined;
    uint8_t input = 0;
    std::string name;        // as the engine reports it
    std::string prettyName;  // the display name; empty when none
    uint32_t frequency = 0;  // Hz, 0 none
    const util::SSpeakerSetup* speakerSetup = util::FindSpeakerSetupByMask(0);
    uint32_t hwLatency = kDefaultHwLatency;  // ms
    uint32_t swLatency = kDefaultSwLatency;  // ms

    // Id, driver, input flag and name from the engine's description.
    void SetIdentity(const sfx::SAudioDeviceInfo& device);
    const std::string& DisplayName() const { return prettyName.empty() ? name : prettyName; }
};

// A known device as the device chooser lists it: the table's id and name,
// the name the user gave it (empty when none) and its driver API id.
struct SAudioDeviceRow {
    int64_t id = 0;
    std::string name;
    std::string userName;
    uint32_t driver = kDriverApiUndefined;
};

// "DRV_TYPE__UNDEFINED" ... "DRV_TYPE__FILE"; null past the table.
const char* GetDriverApiKey(uint32_t driver);
// The data text of an entry, and the values a data text gives an entry (a
// text that does not parse leaves it as it was; false then).
std::string MakeAudioDeviceData(const SAudioDeviceEntry& entry);
bool ReadAudioDeviceData(const std::string& text, SAudioDeviceEntry& entry);
// Natural order of display names: blanks skipped, runs of digits as numbers
// (digit by digit when either starts with 0), letters without case; a null
// name first. <0, 0, >0.
int CompareAudioDeviceNames(const char* a, const char* b);
// The display names of devices listed in a row: an entry's pretty name (or
// its name), else the device's own; the second and later devices of one
// engine name get " 2", " 3" ...; cut to 255 characters.
void NameAudioDevices(sql::IDevice* connection, std::vector<sfx::SAudioDeviceInfo>& devices);

}  // namespace ovix::mp

namespace ovix::mp::util {

// The engine's current devices of one direction (at most 64); with `extra`
// the HDMI flag is asked for too. True when there are any.
bool EnumerateAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra);

}  // namespace ovix::mp::util

namespace ovix::mp::settings {

// Forgets every in-memory entry (the table as the global services make it).
void ClearAudioDeviceTable();

void DropAudioHwSettings(sql::IDevice* connection);
SAudioDeviceEntry* FindAudioDevice(sql::IDevice* connection, int64_t id);
SAudioDeviceEntry* FindAudioDeviceByName(sql::IDevice* connection, const char* name,
                                         uint32_t driver);
SAudioDeviceEntry* LoadAudioDevice(sql::IDevice* connection, int64_t id);
bool SaveAudioDevice(sql::IDevice* connection, const SAudioDeviceEntry& entry);
void ForgetAudioDevice(sql::IDevice* connection, int64_t id);
void ResaveAudioDevices(sql::IDevice* connection);
// Every row back to the default configuration: rate 0, the speaker setup of
// channel mask 0, `hw_latency` and 20 ms. Id, names and driver stay (the
// user's name for a device is not a configuration).
void ResetAudioDeviceConfigs(sql::IDevice* connection, uint32_t hw_latency = 220);
void RememberAudioDevice(sql::IDevice* connection, const sfx::SAudioDeviceInfo& device,
                         sfx::IDriver* driver);
void GetAudioDevices(sql::IDevice* connection, std::vector<sfx::SAudioDeviceInfo>& out,
                     bool outputs, bool extra);
std::string GetAudioDeviceLabel(sql::IDevice* connection, const sfx::SAudioDeviceInfo& device);
void ListKnownAudioDevices(sql::IDevice* connection, std::vector<SAudioDeviceEntry>& out,
                           bool outputs);
// The devices the player knows, for binding: the engine's output devices
// whose driver API id differs from `kind` (0 leaves none out; the file
// driver's formats are never listed), with the
// user's names for them, then every row of the table not listed yet (by
// id). True when any is listed.
bool ListAudioDeviceRows(sql::IDevice* connection, std::vector<SAudioDeviceRow>& out,
                         uint32_t kind);

}  // namespace ovix::mp::settings
