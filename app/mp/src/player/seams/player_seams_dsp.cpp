// Player operations not built yet (the DSP chain and its presets):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AddCorrectionPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::AddCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::AddCorrectionPreset");
}

// SEAM: AddFcPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::AddFcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFcPreset"); }

// SEAM: AddFrcPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::AddFrcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFrcPreset"); }

// SEAM: ApplyFrcPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::ApplyFrcPreset(SEQPresetRef*) { MP_SEAM("CPlayer::ApplyFrcPreset"); }

// SEAM: ApplyReverbPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::ApplyReverbPreset(bool) { MP_SEAM("CPlayer::ApplyReverbPreset"); }

// SEAM: DeleteFcPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::DeleteFcPreset(int32_t) { MP_SEAM("CPlayer::DeleteFcPreset"); }

// SEAM: GetCorrectionPresetOutputKinds waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetCorrectionPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetCorrectionPresetOutputKinds");
}

// SEAM: GetDefaultDspButtons waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetDefaultDspButtons(std::vector<int32_t>&) const {
    MP_SEAM("CPlayer::GetDefaultDspButtons");
}

// SEAM: GetDspButtonImage waits for its subsystem; nothing happens yet.
const char* CPlayerSeams::GetDspButtonImage(int32_t) const {
    MP_SEAM("CPlayer::GetDspButtonImage");
    return {};
}

// SEAM: GetDspButtonName waits for its subsystem; nothing happens yet.
const char* CPlayerSeams::GetDspButtonName(int32_t) const {
    MP_SEAM("CPlayer::GetDspButtonName");
    return {};
}

// SEAM: GetEqPresetOutputBindings waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetEqPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputBindings");
}

// SEAM: GetEqPresetOutputKinds waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetEqPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputKinds");
}

// SEAM: GetFcPresetMaxId waits for its subsystem; nothing happens yet.
int32_t CPlayerSeams::GetFcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFcPresetMaxId");
    return {};
}

// SEAM: GetFcPresetOutputBindings waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetFcPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetFcPresetOutputBindings");
}

// SEAM: GetFrcPresetMaxId waits for its subsystem; nothing happens yet.
int32_t CPlayerSeams::GetFrcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFrcPresetMaxId");
    return {};
}

// SEAM: GetMaxCorrectionPresetId waits for its subsystem; nothing happens yet.
int32_t CPlayerSeams::GetMaxCorrectionPresetId() const {
    MP_SEAM("CPlayer::GetMaxCorrectionPresetId");
    return {};
}

// SEAM: LockFcPreset waits for its subsystem; nothing happens yet.
SEQPresetRef* CPlayerSeams::LockFcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFcPreset");
    return {};
}

// SEAM: LockFrcPreset waits for its subsystem; nothing happens yet.
SEQPresetRef* CPlayerSeams::LockFrcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFrcPreset");
    return {};
}

// SEAM: PostEqControlsUpdate waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostEqControlsUpdate(bool) { MP_SEAM("CPlayer::PostEqControlsUpdate"); }

// SEAM: PostBodePlotRefresh waits for the equaliser panel's plot; nothing happens yet.
void CPlayerSeams::PostBodePlotRefresh(bool) { MP_SEAM("CPlayer::PostBodePlotRefresh"); }

// SEAM: RebuildDspButtonBar waits for its subsystem; nothing happens yet.
void CPlayerSeams::RebuildDspButtonBar() { MP_SEAM("CPlayer::RebuildDspButtonBar"); }

// SEAM: RebuildFcPresetIndex waits for its subsystem; nothing happens yet.
void CPlayerSeams::RebuildFcPresetIndex() { MP_SEAM("CPlayer::RebuildFcPresetIndex"); }

// SEAM: ReloadCorrectionPresets waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReloadCorrectionPresets() { MP_SEAM("CPlayer::ReloadCorrectionPresets"); }

// SEAM: ReloadFcPresets waits for its subsystem; nothing happens yet.
void CPlayerSeams::ReloadFcPresets(bool) { MP_SEAM("CPlayer::ReloadFcPresets"); }

// SEAM: RemoveEqBandControls waits for its subsystem; nothing happens yet.
void CPlayerSeams::RemoveEqBandControls() { MP_SEAM("CPlayer::RemoveEqBandControls"); }

// SEAM: ResetDspButtonList waits for its subsystem; nothing happens yet.
void CPlayerSeams::ResetDspButtonList(const std::vector<int32_t>&) {
    MP_SEAM("CPlayer::ResetDspButtonList");
}

// SEAM: RunAgpStep waits for its subsystem; nothing happens yet.
void CPlayerSeams::RunAgpStep() { MP_SEAM("CPlayer::RunAgpStep"); }

// SEAM: SelectAgcPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectAgcPreset(int32_t) { MP_SEAM("CPlayer::SelectAgcPreset"); }

// SEAM: SelectCompressorPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectCompressorPreset(int32_t) { MP_SEAM("CPlayer::SelectCompressorPreset"); }

// SEAM: SelectCorrectionPresetById waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectCorrectionPresetById(int32_t, bool, bool) {
    MP_SEAM("CPlayer::SelectCorrectionPresetById");
}

// SEAM: SelectCrossoverPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectCrossoverPreset(int32_t) { MP_SEAM("CPlayer::SelectCrossoverPreset"); }

// SEAM: SelectFcPresetForDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectFcPresetForDevice(int32_t) { MP_SEAM("CPlayer::SelectFcPresetForDevice"); }

// SEAM: SetCurrentCorrectionPreset waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetCurrentCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::SetCurrentCorrectionPreset");
}

// SEAM: SetEffectPluginsEnabled waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetEffectPluginsEnabled(bool) { MP_SEAM("CPlayer::SetEffectPluginsEnabled"); }

// SEAM: SetEqPresetForOutputs waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetEqPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetEqPresetForOutputs");
}

// SEAM: SetFcPresetForOutputs waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetFcPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetFcPresetForOutputs");
}

// SEAM: SetFilterEnabled waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetFilterEnabled(bool) { MP_SEAM("CPlayer::SetFilterEnabled"); }

// SEAM: SetOversample waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetOversample(int32_t) { MP_SEAM("CPlayer::SetOversample"); }

// SEAM: SetOversampleMaxRate waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetOversampleMaxRate(int32_t) { MP_SEAM("CPlayer::SetOversampleMaxRate"); }

// SEAM: SetResamplingMode waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetResamplingMode(uint32_t) { MP_SEAM("CPlayer::SetResamplingMode"); }

// SEAM: SetTrackEffect waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetTrackEffect(uint32_t, int32_t, bool) { MP_SEAM("CPlayer::SetTrackEffect"); }

// SEAM: SetUpmix waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetUpmix(bool) { MP_SEAM("CPlayer::SetUpmix"); }

// SEAM: UpdateAgcEffect waits for its subsystem; nothing happens yet.
void CPlayerSeams::UpdateAgcEffect() { MP_SEAM("CPlayer::UpdateAgcEffect"); }

// SEAM: UpdateCompressorEffect waits for its subsystem; nothing happens yet.
void CPlayerSeams::UpdateCompressorEffect() { MP_SEAM("CPlayer::UpdateCompressorEffect"); }

// SEAM: UpdateCrossoverEffect waits for its subsystem; nothing happens yet.
void CPlayerSeams::UpdateCrossoverEffect() { MP_SEAM("CPlayer::UpdateCrossoverEffect"); }

}  // namespace ovix::mp
