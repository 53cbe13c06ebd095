#include "settings/settings_host.h"

#include <cstring>

#include "fs/sources_host.h"
#include "ovixsql/sql.h"
#include "services/unavailable_log.h"
#include "settings/audio_profiles.h"
#include "settings/effect_chain.h"
#include "settings/install.h"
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
    kCallFcPresets,
    kCallSourceRefresh,
    kCallSystemVolume,
    kCallApplyProfile,
    kCallOutputProfile,
    kCallRecorderProfile,
    kCallPluginEffect,
    kHostCallCount
};
void NotAvailable(EHostCall, const char* what) { util::LogUnavailableOnce("Settings", what); }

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
// Without a player: no library database of the player to read bindings from.
void ISettingsHost::LoadEqBindings() {}
// Without a player: no theme store to install the built-in themes.
void ISettingsHost::RefreshThemeList() {}
// The profile list finds its stores anew at each load (a restore may have
// replaced the database), then holds only the two built-in profiles.
void ISettingsHost::ResetProfileList() {
    CAudioProfiles* profiles = GetAudioProfiles();
    if (profiles == nullptr) return;
    profiles->SetStores([] { return Host().GetProfileConnection(); },
                        fs::SourcesHost().GetProductDataFolder());
    profiles->ResetToBuiltIns();
}
// Each load frees the plug-in states (switching the enabled ones off first)
// and reads the registry and effects.xml again.
void ISettingsHost::ReloadEffectChain() {
    CVstMgr* plugins = GetVstMgr();
    if (plugins == nullptr) return;
    plugins->SetFolder(fs::SourcesHost().GetProductDataFolder());
    plugins->ResetAndReload();
}
// Without a player: no theme store to load the theme into.
void ISettingsHost::LoadSelectedTheme() {}
// Without a player: no preset list to fill.
void ISettingsHost::ReloadEqPresetsIfEmpty() {}
// Without a player: no correction list to fill.
void ISettingsHost::ReloadFcPresetsIfEmpty() {}
void ISettingsHost::LoadProfileTable() {
    if (CAudioProfiles* profiles = GetAudioProfiles()) profiles->Load();
}
// Without a player no news is shown, so its seen ids are not wanted.
void ISettingsHost::LoadNewsFeedState() {}
// Without a player there are no library sources to refresh.
void ISettingsHost::ScheduleSourceRefreshBatch() {}

// Without a player: the device's own name.
std::string ISettingsHost::GetOutputDeviceDisplayName(const sfx::SAudioDeviceInfo& device,
                                                      sfx::IDriver*) {
    return std::string(device.name, strnlen(device.name, sizeof device.name));
}
// Without a player: full volume.
float ISettingsHost::GetSystemVolume() {
    NotAvailable(kCallSystemVolume, "system volume");
    return 1.0f;
}
// Without a player nothing takes the volume.
void ISettingsHost::SetSystemVolume(float) { NotAvailable(kCallSystemVolume, "system volume"); }

// Without a player: no database of its own to name.
sql::IDevice* ISettingsHost::GetProfileConnection() { return nullptr; }
// Without a player no profile is applied.
void ISettingsHost::ApplyDspProfile(SDspState*, bool) {
    NotAvailable(kCallApplyProfile, "DSP profile application");
}
// Without a player nothing holds a record.
void ISettingsHost::ForgetDspProfile(const SDspState*) {}
// Without a player there is no current output to choose a profile for.
void ISettingsHost::ReapplyOutputProfile() {
    NotAvailable(kCallOutputProfile, "output profile choice");
}
// Without a player nothing records.
void ISettingsHost::ReapplyRecorderProfile() {
    NotAvailable(kCallRecorderProfile, "recorder profile");
}
void ISettingsHost::CommitTransaction(sql::INamedTransaction* transaction) {
    sql::CommitNamedTransaction(transaction);
}

// Without a player there is no chain to hold an effect.
sfx::IEffect* ISettingsHost::UpdatePluginEffect(bool& active, uint64_t, const sfx::SEffectParams*,
                                                const sfx::SEffectDescriptor*) {
    NotAvailable(kCallPluginEffect, "plug-in effect in the chain");
    active = false;
    return nullptr;
}

ISettingsHost& Host() { return g_host != nullptr ? *g_host : g_defaults; }
void SetSettingsHost(ISettingsHost* host) { g_host = host; }

}  // namespace ovix::mp::settings
