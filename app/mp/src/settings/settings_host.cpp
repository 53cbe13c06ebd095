#include "settings/settings_host.h"

#include <cstring>

#include "services/seam_log.h"
#include "settings/settings_log.h"

namespace ovix::mp::settings {

namespace {

ISettingsHost g_defaults;
ISettingsHost* g_host = nullptr;

// One flag per default, so each says once that its owner is missing.
enum EHostCall : uint32_t {
    kCallDirtyFlag,
    kCallListRef,
    kCallListPos,
    kCallEqBindings,
    kCallProfileReset,
    kCallEffectChain,
    kCallEqPresets,
    kCallFcPresets,
    kCallProfileTable,
    kCallNewsFeed,
    kCallSourceRefresh,
    kCallDeviceName,
    kCallSystemVolume,
    kHostCallCount
};
void NotAvailable(EHostCall, const char* what) { util::LogSeamOnce("Settings", what); }

}  // namespace

bool ISettingsHost::HasPlayer() { return false; }
// Without a player: no mask to mark (the player core installs its host).
void ISettingsHost::SetDirtyFlag(uint32_t) { NotAvailable(kCallDirtyFlag, "SetDirtyFlag"); }
// Without a player: the text has no keeper.
void ISettingsHost::SetSavedListRef(const std::string&) {
    NotAvailable(kCallListRef, "saved list reference");
}
// Without a player: the text has no keeper.
void ISettingsHost::SetSavedListPos(const std::string&) {
    NotAvailable(kCallListPos, "saved list position");
}
// SEAM: the equaliser bindings of genres, albums and folders
void ISettingsHost::LoadEqBindings() { NotAvailable(kCallEqBindings, "equaliser bindings"); }
// Without a player: no theme store to install the built-in themes.
void ISettingsHost::RefreshThemeList() {}
// SEAM: the DSP profile list's reset to its built-in profiles
void ISettingsHost::ResetProfileList() { NotAvailable(kCallProfileReset, "profile list reset"); }
// SEAM: the effect plug-in chain store's reload
void ISettingsHost::ReloadEffectChain() { NotAvailable(kCallEffectChain, "effect chain reload"); }
// Without a player: no theme store to load the theme into.
void ISettingsHost::LoadSelectedTheme() {}
// SEAM: the player's equaliser preset list reload
void ISettingsHost::ReloadEqPresetsIfEmpty() {
    NotAvailable(kCallEqPresets, "equaliser preset reload");
}
// SEAM: CPlayer::ReloadFcPresets
void ISettingsHost::ReloadFcPresetsIfEmpty() { NotAvailable(kCallFcPresets, "ReloadFcPresets"); }
// SEAM: the DSP profile list's read of its table
void ISettingsHost::LoadProfileTable() { NotAvailable(kCallProfileTable, "profile table load"); }
// SEAM: CNewsFeed::LoadState
void ISettingsHost::LoadNewsFeedState() { NotAvailable(kCallNewsFeed, "CNewsFeed::LoadState"); }
// Without a player there are no library sources to refresh.
void ISettingsHost::ScheduleSourceRefreshBatch() {}

// SEAM: CPlayer::GetOutputDeviceDisplayName (the device's own name meanwhile)
std::string ISettingsHost::GetOutputDeviceDisplayName(const sfx::SAudioDeviceInfo& device,
                                                      sfx::IDriver*) {
    NotAvailable(kCallDeviceName, "GetOutputDeviceDisplayName");
    return std::string(device.name, strnlen(device.name, sizeof device.name));
}
// SEAM: the player core's system-volume read (1.0 meanwhile)
float ISettingsHost::GetSystemVolume() {
    NotAvailable(kCallSystemVolume, "system volume");
    return 1.0f;
}
// SEAM: the player core's system-volume set
void ISettingsHost::SetSystemVolume(float) { NotAvailable(kCallSystemVolume, "system volume"); }

ISettingsHost& Host() { return g_host != nullptr ? *g_host : g_defaults; }
void SetSettingsHost(ISettingsHost* host) { g_host = host; }

}  // namespace ovix::mp::settings
