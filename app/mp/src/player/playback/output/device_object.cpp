// The device object over the output: the record of the device the output
// open matched, the rate asked of it, its stored configuration and its
// re-open. The requested rate is the settings block's `SfxFrequency` (the
// network renderer's is `OutFrequency`), which the next open reads back
// from the device's row of the output device table: the row is written
// before the output opens again, or the open would put the old rate back.
#include <algorithm>
#include <cstring>
#include <string>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/playback/playback_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "settings/audio_devices.h"
#include "sfx/device_info.h"

namespace ovix::mp {

namespace {

bool HoldsDevice(const sfx::SAudioDeviceInfo& device) {
    const sfx::SAudioDeviceInfo empty = sfx::MakeEmptyDeviceInfo();
    return std::memcmp(&device, &empty, sizeof empty) != 0 && device.name[0] != '\0';
}

}  // namespace

uint32_t CPlayerPlayback::GetDeviceFrequency() const {
    return static_cast<uint32_t>(std::max(PlaybackPorts().Settings().SfxFrequency, 0));
}

void CPlayerPlayback::SetDeviceFrequency(uint32_t rate) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::SfxFrequency,
                                 static_cast<int32_t>(std::min<uint32_t>(rate, INT32_MAX)));
    const SEventArg none{0, 0};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__SFX_DEVICE", &none);
}

void CPlayerPlayback::ApplyDevice() {
    // No capture runs over the output here: the recorder's own capture
    // stops itself when its device goes.
    ReopenOutputDevice(false);
}

std::string CPlayerPlayback::GetDeviceDisplayName(const sfx::SAudioDeviceInfo& device) const {
    return GetOutputDeviceDisplayName(device, nullptr);
}

void CPlayerPlayback::SaveDeviceConfig() {
    const sfx::SAudioDeviceInfo& device = PlaybackPorts().EngineOptions().currentDevice;
    if (!HoldsDevice(device)) return;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    SAudioDeviceEntry entry;
    entry.SetIdentity(device);
    if (device.driverKind == static_cast<uint32_t>(kOutputNetwork)) {
        entry.frequency =
            static_cast<uint32_t>(std::max(PlaybackPorts().Settings().OutFrequency, 0));
        entry.speakerSetup = PlaybackPorts().Settings().outSpeakerSetup;
    } else {
        entry.frequency = GetDeviceFrequency();
        entry.speakerSetup = PlaybackPorts().EngineOptions().speakerSetup;
    }
    if (entry.speakerSetup == nullptr) entry.speakerSetup = util::FindSpeakerSetupByMask(0);
    entry.hwLatency = PlaybackPorts().EngineOptions().hwLatency;
    entry.swLatency = PlaybackPorts().EngineOptions().swLatency;
    const bool saved = db->SaveAudioDevice(entry);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "device configuration %s: \"%s\" %u Hz, %u/%u ms",
                         saved ? "stored" : "not stored", entry.name.c_str(), entry.frequency,
                         entry.hwLatency, entry.swLatency);
}

}  // namespace ovix::mp
