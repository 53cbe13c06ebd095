// The equaliser presets bound to the kinds of audio output (which kinds use a
// preset, binding one to the current route) and the DSP profile a newly
// active output selects. The bindings are keys of the equaliser's own
// settings row, so a change marks that row.
#include <cstdint>
#include <iterator>

#include "player/dsp/dsp_part.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

// The six bindings, indexed by output kind (speaker, line out or
// headphones, Bluetooth, digital, USB, network renderer).
constexpr int32_t SSettingsBlock::*kBindingByKind[] = {
    &SSettingsBlock::PresetBindSpeaker, &SSettingsBlock::PresetBindJack,
    &SSettingsBlock::PresetBindA2DP,    &SSettingsBlock::PresetBindHDMI,
    &SSettingsBlock::PresetBindUSB,     &SSettingsBlock::PresetBindUPNP};

}  // namespace

bool CPlayerDsp::GetPresetBindings(int32_t presetId, uint32_t& mask) const {
    uint32_t found = 0;
    for (uint32_t kind = 0; kind < std::size(kBindingByKind); ++kind)
        if (DspPorts().Settings().*kBindingByKind[kind] == presetId) found |= 1u << kind;
    if (found == 0) return false;
    mask = found;
    return true;
}

void CPlayerDsp::BindPresetToRoute(uint32_t routeMask, int32_t presetId) {
    if (routeMask == 0) return;
    const uint32_t kind = util::RouteMaskToOutputKind(routeMask);
    if (kind >= std::size(kBindingByKind)) return;
    DspPorts().StoreSetting(kBindingByKind[kind], presetId);
    DspPorts().SetDirtyFlag(settings::kAreaEq);
}

void CPlayerDsp::SelectProfileForOutput(int64_t deviceId) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return;
    int64_t id = profiles->FindForDevice(deviceId);
    if (id == 0) {
        const uint32_t kind = util::RouteMaskToOutputKind(DspPorts().EngineOptions().routeMask);
        if (kind < CAudioProfiles::kOutputKinds) id = profiles->outputBindings[kind];
        if (id == 0) id = profiles->defaultId;
    }
    if (id != 0) profiles->Select(id, false);
}

bool CPlayerDsp::FindEqPresetKinds(int32_t presetId, uint32_t& mask) const {
    return GetPresetBindings(presetId, mask);
}
bool CPlayerDsp::GetEqPresetOutputKinds(int32_t presetId, uint32_t& mask) const {
    return GetPresetBindings(presetId, mask);
}
bool CPlayerDsp::GetEqPresetOutputBindings(int32_t presetId, uint32_t& mask) const {
    return GetPresetBindings(presetId, mask);
}
void CPlayerDsp::SetEqPresetForRoute(uint32_t routeMask, int32_t presetId) {
    BindPresetToRoute(routeMask, presetId);
}
void CPlayerDsp::SetEqPresetForOutputs(uint32_t routeMask, int32_t presetId) {
    BindPresetToRoute(routeMask, presetId);
}

}  // namespace ovix::mp
