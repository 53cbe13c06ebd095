// The output device the user chose: its id among the engine's output devices
// and the switch to another one, which opens the output on it at once.
#include <cstring>
#include <string>
#include <vector>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "sfx/device_info.h"
#include "util/ids.h"

namespace ovix::mp {

namespace {

std::string NameOf(const sfx::SAudioDeviceInfo& device) {
    return std::string(device.name, strnlen(device.name, sizeof device.name));
}

int64_t IdOf(const sfx::SAudioDeviceInfo& device) {
    return static_cast<int64_t>(util::HashName(NameOf(device).c_str(), device.driverKind));
}

// The engine's output devices under the user's names, as the selection
// dialog lists them.
std::vector<sfx::SAudioDeviceInfo> OutputDevices() {
    std::vector<sfx::SAudioDeviceInfo> devices;
    if (CDb* db = GetPlayerDatabase()) db->GetAudioDevices(devices, true, false);
    return devices;
}

}  // namespace

int64_t CPlayerPlayback::ConfiguredOutputDeviceId() const {
    if (engine.OutDeviceType == 0 || engine.OutDeviceName.empty()) return 0;
    for (const sfx::SAudioDeviceInfo& device : OutputDevices())
        if (static_cast<int32_t>(device.driverKind) == engine.OutDeviceType &&
            NameOf(device) == engine.OutDeviceName)
            return IdOf(device);
    return 0;
}

void CPlayerPlayback::SelectOutputDevice(int64_t deviceId) {
    int32_t type = 0;
    std::string name;
    if (deviceId != 0) {
        bool found = false;
        for (const sfx::SAudioDeviceInfo& device : OutputDevices()) {
            if (IdOf(device) != deviceId) continue;
            type = static_cast<int32_t>(device.driverKind);
            name = NameOf(device);
            found = true;
            break;
        }
        if (!found) return;
    }
    engine.OutDeviceType = type;
    engine.OutDeviceName = name;
    SetDirtyFlag(settings::kAreaMisc);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "output device chosen: \"%s\", driver %d",
                         name.empty() ? "default" : name.c_str(), type);
    ReopenOutputDevice(false);
}

}  // namespace ovix::mp
