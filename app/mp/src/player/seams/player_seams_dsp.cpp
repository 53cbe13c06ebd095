// Player operations not built yet (the DSP chain and its presets):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"
#include "settings/eq_presets.h"

namespace ovix::mp {

// SEAM: AddCorrectionPreset comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::AddCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::AddCorrectionPreset");
}

// SEAM: AddFcPreset comes with the frequency-correction presets; until then nothing happens.
void CPlayerSeams::AddFcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFcPreset"); }

// SEAM: AddFrcPreset comes with the frequency-correction presets; until then nothing happens.
void CPlayerSeams::AddFrcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFrcPreset"); }

// SEAM: ApplyFrcPreset comes with the frequency-correction presets; until then nothing happens.
void CPlayerSeams::ApplyFrcPreset(SEQPresetRef*) { MP_SEAM("CPlayer::ApplyFrcPreset"); }

// SEAM: DeleteFcPreset comes with the frequency-correction presets; until then nothing happens.
void CPlayerSeams::DeleteFcPreset(int32_t) { MP_SEAM("CPlayer::DeleteFcPreset"); }

// SEAM: GetCorrectionPresetOutputKinds comes with the frequency-correction presets; until then no
// binding is reported.
void CPlayerSeams::GetCorrectionPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetCorrectionPresetOutputKinds");
}

// SEAM: GetCurrentFrcPresetId comes with the frequency-correction presets; until then none is in
// force.
int32_t CPlayerSeams::GetCurrentFrcPresetId() const {
    MP_SEAM("CPlayer::GetCurrentFrcPresetId");
    return -1;
}

// SEAM: GetEqPresetOutputBindings comes with the output bindings of equaliser presets; until then
// no binding is reported.
void CPlayerSeams::GetEqPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputBindings");
}

// SEAM: GetEqPresetOutputKinds comes with the output bindings of equaliser presets; until then no
// binding is reported.
void CPlayerSeams::GetEqPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputKinds");
}

// SEAM: GetFcPresetMaxId comes with the frequency-correction presets; until then it answers 0.
int32_t CPlayerSeams::GetFcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFcPresetMaxId");
    return {};
}

// SEAM: GetFcPresetOutputBindings comes with the frequency-correction presets; until then no
// binding is reported.
void CPlayerSeams::GetFcPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetFcPresetOutputBindings");
}

// SEAM: GetFrcPresetList comes with the frequency-correction presets; until then the list is
// empty.
EQPresetList& CPlayerSeams::GetFrcPresetList() const {
    MP_SEAM("CPlayer::GetFrcPresetList");
    static EQPresetList empty;
    empty.clear();
    return empty;
}

// SEAM: GetFrcPresetMaxId comes with the frequency-correction presets; until then it answers 0.
int32_t CPlayerSeams::GetFrcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFrcPresetMaxId");
    return {};
}

// SEAM: GetMaxCorrectionPresetId comes with the frequency-correction presets; until then it answers
// 0.
int32_t CPlayerSeams::GetMaxCorrectionPresetId() const {
    MP_SEAM("CPlayer::GetMaxCorrectionPresetId");
    return {};
}

// SEAM: LockFcPreset comes with the frequency-correction presets; until then there is none.
SEQPresetRef* CPlayerSeams::LockFcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFcPreset");
    return {};
}

// SEAM: LockFrcPreset comes with the frequency-correction presets; until then there is none.
SEQPresetRef* CPlayerSeams::LockFrcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFrcPreset");
    return {};
}

// SEAM: PostBodePlotRefresh waits for the equaliser panel's plot; nothing happens yet.
void CPlayerSeams::PostBodePlotRefresh(bool) { MP_SEAM("CPlayer::PostBodePlotRefresh"); }

// SEAM: RebuildFcPresetIndex comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::RebuildFcPresetIndex() { MP_SEAM("CPlayer::RebuildFcPresetIndex"); }

// SEAM: ReloadCorrectionPresets comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::ReloadCorrectionPresets() { MP_SEAM("CPlayer::ReloadCorrectionPresets"); }

// SEAM: ReloadFcPresets comes with the frequency-correction presets; until then nothing happens.
void CPlayerSeams::ReloadFcPresets(bool) { MP_SEAM("CPlayer::ReloadFcPresets"); }

// SEAM: SelectAgcPreset comes with the AGC set-up dialog, its only caller; until then nothing
// happens.
void CPlayerSeams::SelectAgcPreset(int32_t) { MP_SEAM("CPlayer::SelectAgcPreset"); }

// SEAM: SelectCompressorPreset comes with the compressor set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::SelectCompressorPreset(int32_t) { MP_SEAM("CPlayer::SelectCompressorPreset"); }

// SEAM: SelectCorrectionPresetById comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::SelectCorrectionPresetById(int32_t, bool, bool) {
    MP_SEAM("CPlayer::SelectCorrectionPresetById");
}

// SEAM: SelectCrossoverPreset comes with the crossover set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::SelectCrossoverPreset(int32_t) { MP_SEAM("CPlayer::SelectCrossoverPreset"); }

// SEAM: SelectFcPresetForDevice comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::SelectFcPresetForDevice(int32_t) { MP_SEAM("CPlayer::SelectFcPresetForDevice"); }

// SEAM: SetCurrentCorrectionPreset comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::SetCurrentCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::SetCurrentCorrectionPreset");
}

// SEAM: SetEffectPluginsEnabled comes with the DSP settings dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::SetEffectPluginsEnabled(bool) { MP_SEAM("CPlayer::SetEffectPluginsEnabled"); }

// SEAM: SetEqPresetForOutputs comes with the output bindings of equaliser presets; until then
// nothing happens.
void CPlayerSeams::SetEqPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetEqPresetForOutputs");
}

// SEAM: SetFcPresetForOutputs comes with the frequency-correction presets; until then nothing
// happens.
void CPlayerSeams::SetFcPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetFcPresetForOutputs");
}

// SEAM: SetOversample comes with the hardware set-up dialog; until then nothing happens.
void CPlayerSeams::SetOversample(int32_t) { MP_SEAM("CPlayer::SetOversample"); }

// SEAM: SetOversampleMaxRate comes with the hardware set-up dialog; until then nothing happens.
void CPlayerSeams::SetOversampleMaxRate(int32_t) { MP_SEAM("CPlayer::SetOversampleMaxRate"); }

// SEAM: SetResamplingMode comes with the resampling set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::SetResamplingMode(uint32_t) { MP_SEAM("CPlayer::SetResamplingMode"); }

// SEAM: SetUpmix comes with the DSP profiles' application; until then nothing happens.
void CPlayerSeams::SetUpmix(bool) { MP_SEAM("CPlayer::SetUpmix"); }

// SEAM: UpdateAgcEffect comes with the AGC set-up dialog, its only caller; until then nothing
// happens.
void CPlayerSeams::UpdateAgcEffect() { MP_SEAM("CPlayer::UpdateAgcEffect"); }

// SEAM: UpdateCompressorEffect comes with the compressor set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::UpdateCompressorEffect() { MP_SEAM("CPlayer::UpdateCompressorEffect"); }

// SEAM: UpdateCrossoverEffect comes with the crossover set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::UpdateCrossoverEffect() { MP_SEAM("CPlayer::UpdateCrossoverEffect"); }

}  // namespace ovix::mp
