// The output device the user chose: its id among the engine's output devices
// and the switch to another one, which opens the output on it at once.
#include <cstring>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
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
    if (PlaybackPorts().EngineOptions().OutDeviceType == 0 ||
        PlaybackPorts().EngineOptions().OutDeviceName.empty())
        return 0;
    for (const sfx::SAudioDeviceInfo& device : OutputDevices())
        if (static_cast<int32_t>(device.driverKind) ==
                PlaybackPorts().EngineOptions().OutDeviceType &&
            NameOf(device) == PlaybackPorts().EngineOptions().OutDeviceName)
            return IdOf(device);
    return 0;
}

void CPlayerPlayback::SelectOutputDevice(int64_t deviceId) {
    // A capture in progress keeps its device: the descriptor and the open
    // output stay as they are, only the choice is stored for later.
    const CRecorder* recorder = CRecorder::Instance();
    const bool capturing = recorder != nullptr && recorder->IsCapturing();
    int32_t type = 0;
    std::string name;
    bool found = false;
    if (deviceId != 0) {
        for (const sfx::SAudioDeviceInfo& device : OutputDevices()) {
            if (IdOf(device) != deviceId) continue;
            type = static_cast<int32_t>(device.driverKind);
            if (type != 0) name = NameOf(device);
            found = true;
            break;
        }
    }
    // The USB descriptor is only the USB output's; any other choice lets it
    // go. A device that is no longer listed falls back to the default one.
    if (found && !capturing && type != kOutputUsb) PlaybackPorts().CloseDeviceDescriptor();
    MutableEngineOptions(*this).OutDeviceType = type;
    MutableEngineOptions(*this).OutDeviceName = name;
    PlaybackPorts().SetDirtyFlag(settings::kAreaMisc);
    if (oxalcp::CLog* log = util::GetLogger()) {
        if (deviceId != 0 && !found)
            log->information("MP", "output device %lld is not listed: the default device",
                             static_cast<long long>(deviceId));
        log->information("MP", "output device chosen: \"%s\", driver %d",
                         name.empty() ? "default" : name.c_str(), type);
    }
    if (!capturing) ReopenOutputDevice(false);
}

}  // namespace ovix::mp
