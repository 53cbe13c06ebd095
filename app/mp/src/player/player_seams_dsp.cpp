// Player operations not built yet (the DSP chain and its presets):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AddCorrectionPreset waits for its subsystem; nothing happens yet.
void CPlayer::AddCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::AddCorrectionPreset");
}

// SEAM: AddFcPreset waits for its subsystem; nothing happens yet.
void CPlayer::AddFcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFcPreset"); }

// SEAM: AddFrcPreset waits for its subsystem; nothing happens yet.
void CPlayer::AddFrcPreset(SEQPresetRef*, bool, bool) { MP_SEAM("CPlayer::AddFrcPreset"); }

// SEAM: ApplyCrossfeed waits for its subsystem; nothing happens yet.
void CPlayer::ApplyCrossfeed() { MP_SEAM("CPlayer::ApplyCrossfeed"); }

// SEAM: ApplyFrcPreset waits for its subsystem; nothing happens yet.
void CPlayer::ApplyFrcPreset(SEQPresetRef*) { MP_SEAM("CPlayer::ApplyFrcPreset"); }

// SEAM: ApplyReverbPreset waits for its subsystem; nothing happens yet.
void CPlayer::ApplyReverbPreset(bool) { MP_SEAM("CPlayer::ApplyReverbPreset"); }

// SEAM: ApplySoundFilter waits for its subsystem; nothing happens yet.
void CPlayer::ApplySoundFilter() { MP_SEAM("CPlayer::ApplySoundFilter"); }

// SEAM: ApplySurround waits for its subsystem; nothing happens yet.
void CPlayer::ApplySurround() { MP_SEAM("CPlayer::ApplySurround"); }

// SEAM: BuildEqBandControls waits for its subsystem; nothing happens yet.
void CPlayer::BuildEqBandControls() { MP_SEAM("CPlayer::BuildEqBandControls"); }

// SEAM: CreateEqResponseCurve waits for its subsystem; nothing happens yet.
void CPlayer::CreateEqResponseCurve(SEQPresetRef*, int32_t, int32_t, int32_t, float, int32_t,
                                    bool) {
    MP_SEAM("CPlayer::CreateEqResponseCurve");
}

// SEAM: DeleteFcPreset waits for its subsystem; nothing happens yet.
void CPlayer::DeleteFcPreset(int32_t) { MP_SEAM("CPlayer::DeleteFcPreset"); }

// SEAM: GetBandColors waits for its subsystem; nothing happens yet.
CPlayer::SColourPair CPlayer::GetBandColors(int32_t, int32_t) const {
    MP_SEAM("CPlayer::GetBandColors");
    return {};
}

// SEAM: GetCorrectionPresetOutputKinds waits for its subsystem; nothing happens yet.
void CPlayer::GetCorrectionPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetCorrectionPresetOutputKinds");
}

// SEAM: GetDefaultCompressorPreset waits for its subsystem; nothing happens yet.
void CPlayer::GetDefaultCompressorPreset(int32_t, SCompressorPreset&) const {
    MP_SEAM("CPlayer::GetDefaultCompressorPreset");
}

// SEAM: GetDefaultDspButtons waits for its subsystem; nothing happens yet.
void CPlayer::GetDefaultDspButtons(std::vector<int32_t>&) const {
    MP_SEAM("CPlayer::GetDefaultDspButtons");
}

// SEAM: GetDspButtonImage waits for its subsystem; nothing happens yet.
const char* CPlayer::GetDspButtonImage(int32_t) const {
    MP_SEAM("CPlayer::GetDspButtonImage");
    return {};
}

// SEAM: GetDspButtonName waits for its subsystem; nothing happens yet.
const char* CPlayer::GetDspButtonName(int32_t) const {
    MP_SEAM("CPlayer::GetDspButtonName");
    return {};
}

// SEAM: GetEqPresetOutputBindings waits for its subsystem; nothing happens yet.
void CPlayer::GetEqPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputBindings");
}

// SEAM: GetEqPresetOutputKinds waits for its subsystem; nothing happens yet.
void CPlayer::GetEqPresetOutputKinds(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetEqPresetOutputKinds");
}

// SEAM: GetFcPresetMaxId waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetFcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFcPresetMaxId");
    return {};
}

// SEAM: GetFcPresetOutputBindings waits for its subsystem; nothing happens yet.
void CPlayer::GetFcPresetOutputBindings(int32_t, uint32_t&) const {
    MP_SEAM("CPlayer::GetFcPresetOutputBindings");
}

// SEAM: GetFrcPresetMaxId waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetFrcPresetMaxId() const {
    MP_SEAM("CPlayer::GetFrcPresetMaxId");
    return {};
}

// SEAM: GetMaxCorrectionPresetId waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetMaxCorrectionPresetId() const {
    MP_SEAM("CPlayer::GetMaxCorrectionPresetId");
    return {};
}

// SEAM: LockFcPreset waits for its subsystem; nothing happens yet.
SEQPresetRef* CPlayer::LockFcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFcPreset");
    return {};
}

// SEAM: LockFrcPreset waits for its subsystem; nothing happens yet.
SEQPresetRef* CPlayer::LockFrcPreset(int32_t) {
    MP_SEAM("CPlayer::LockFrcPreset");
    return {};
}

// SEAM: PostEqBandGain waits for its subsystem; nothing happens yet.
void CPlayer::PostEqBandGain(int32_t, float) { MP_SEAM("CPlayer::PostEqBandGain"); }

// SEAM: PostEqControlsUpdate waits for its subsystem; nothing happens yet.
void CPlayer::PostEqControlsUpdate(bool) { MP_SEAM("CPlayer::PostEqControlsUpdate"); }

// SEAM: RebuildDspButtonBar waits for its subsystem; nothing happens yet.
void CPlayer::RebuildDspButtonBar() { MP_SEAM("CPlayer::RebuildDspButtonBar"); }

// SEAM: RebuildFcPresetIndex waits for its subsystem; nothing happens yet.
void CPlayer::RebuildFcPresetIndex() { MP_SEAM("CPlayer::RebuildFcPresetIndex"); }

// SEAM: ReloadCorrectionPresets waits for its subsystem; nothing happens yet.
void CPlayer::ReloadCorrectionPresets() { MP_SEAM("CPlayer::ReloadCorrectionPresets"); }

// SEAM: ReloadFcPresets waits for its subsystem; nothing happens yet.
void CPlayer::ReloadFcPresets(bool) { MP_SEAM("CPlayer::ReloadFcPresets"); }

// SEAM: RemoveEqBandControls waits for its subsystem; nothing happens yet.
void CPlayer::RemoveEqBandControls() { MP_SEAM("CPlayer::RemoveEqBandControls"); }

// SEAM: ResetAgcPreset waits for its subsystem; nothing happens yet.
void CPlayer::ResetAgcPreset(int32_t) { MP_SEAM("CPlayer::ResetAgcPreset"); }

// SEAM: ResetCompressorPreset waits for its subsystem; nothing happens yet.
void CPlayer::ResetCompressorPreset(int32_t) { MP_SEAM("CPlayer::ResetCompressorPreset"); }

// SEAM: ResetCrossfeedPreset waits for its subsystem; nothing happens yet.
void CPlayer::ResetCrossfeedPreset(int32_t) { MP_SEAM("CPlayer::ResetCrossfeedPreset"); }

// SEAM: ResetCrossoverPreset waits for its subsystem; nothing happens yet.
void CPlayer::ResetCrossoverPreset(int32_t) { MP_SEAM("CPlayer::ResetCrossoverPreset"); }

// SEAM: ResetDspButtonList waits for its subsystem; nothing happens yet.
void CPlayer::ResetDspButtonList(const std::vector<int32_t>&) {
    MP_SEAM("CPlayer::ResetDspButtonList");
}

// SEAM: ResetSurroundPreset waits for its subsystem; nothing happens yet.
void CPlayer::ResetSurroundPreset(int32_t) { MP_SEAM("CPlayer::ResetSurroundPreset"); }

// SEAM: RunAgpStep waits for its subsystem; nothing happens yet.
void CPlayer::RunAgpStep() { MP_SEAM("CPlayer::RunAgpStep"); }

// SEAM: SelectAgcPreset waits for its subsystem; nothing happens yet.
void CPlayer::SelectAgcPreset(int32_t) { MP_SEAM("CPlayer::SelectAgcPreset"); }

// SEAM: SelectCompressorPreset waits for its subsystem; nothing happens yet.
void CPlayer::SelectCompressorPreset(int32_t) { MP_SEAM("CPlayer::SelectCompressorPreset"); }

// SEAM: SelectCorrectionPresetById waits for its subsystem; nothing happens yet.
void CPlayer::SelectCorrectionPresetById(int32_t, bool, bool) {
    MP_SEAM("CPlayer::SelectCorrectionPresetById");
}

// SEAM: SelectCrossoverPreset waits for its subsystem; nothing happens yet.
void CPlayer::SelectCrossoverPreset(int32_t) { MP_SEAM("CPlayer::SelectCrossoverPreset"); }

// SEAM: SelectFcPresetForDevice waits for its subsystem; nothing happens yet.
void CPlayer::SelectFcPresetForDevice(int32_t) { MP_SEAM("CPlayer::SelectFcPresetForDevice"); }

// SEAM: SetAgpActive waits for its subsystem; nothing happens yet.
void CPlayer::SetAgpActive(bool) { MP_SEAM("CPlayer::SetAgpActive"); }

// SEAM: SetAgpResetGainEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetAgpResetGainEnabled(bool) { MP_SEAM("CPlayer::SetAgpResetGainEnabled"); }

// SEAM: SetAgpResetGainValue waits for its subsystem; nothing happens yet.
void CPlayer::SetAgpResetGainValue(float) { MP_SEAM("CPlayer::SetAgpResetGainValue"); }

// SEAM: SetBalance waits for its subsystem; nothing happens yet.
void CPlayer::SetBalance(float) { MP_SEAM("CPlayer::SetBalance"); }

// SEAM: SetBandColors waits for its subsystem; nothing happens yet.
void CPlayer::SetBandColors(int32_t, const SColourPair&, bool) {
    MP_SEAM("CPlayer::SetBandColors");
}

// SEAM: SetBodePlotSpec waits for its subsystem; nothing happens yet.
void CPlayer::SetBodePlotSpec(bool) { MP_SEAM("CPlayer::SetBodePlotSpec"); }

// SEAM: SetCrossfeedPreset waits for its subsystem; nothing happens yet.
void CPlayer::SetCrossfeedPreset(int32_t) { MP_SEAM("CPlayer::SetCrossfeedPreset"); }

// SEAM: SetCrossoverEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetCrossoverEnabled(bool) { MP_SEAM("CPlayer::SetCrossoverEnabled"); }

// SEAM: SetCurrentCorrectionPreset waits for its subsystem; nothing happens yet.
void CPlayer::SetCurrentCorrectionPreset(SEQPresetRef*, bool, bool) {
    MP_SEAM("CPlayer::SetCurrentCorrectionPreset");
}

// SEAM: SetDither waits for its subsystem; nothing happens yet.
void CPlayer::SetDither(int32_t) { MP_SEAM("CPlayer::SetDither"); }

// SEAM: SetDitherEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetDitherEnabled(bool) { MP_SEAM("CPlayer::SetDitherEnabled"); }

// SEAM: SetDitherKind waits for its subsystem; nothing happens yet.
void CPlayer::SetDitherKind(int32_t) { MP_SEAM("CPlayer::SetDitherKind"); }

// SEAM: SetDsdOptions waits for its subsystem; nothing happens yet.
bool CPlayer::SetDsdOptions(bool, bool, bool) {
    MP_SEAM("CPlayer::SetDsdOptions");
    return false;
}

// SEAM: SetEffectPluginsEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetEffectPluginsEnabled(bool) { MP_SEAM("CPlayer::SetEffectPluginsEnabled"); }

// SEAM: SetEqBandColours waits for its subsystem; nothing happens yet.
void CPlayer::SetEqBandColours(int32_t, uint32_t, uint32_t, bool) {
    MP_SEAM("CPlayer::SetEqBandColours");
}

// SEAM: SetEqBandGain waits for its subsystem; nothing happens yet.
void CPlayer::SetEqBandGain(int32_t, float) { MP_SEAM("CPlayer::SetEqBandGain"); }

// SEAM: SetEqChannel waits for its subsystem; nothing happens yet.
void CPlayer::SetEqChannel(int32_t) { MP_SEAM("CPlayer::SetEqChannel"); }

// SEAM: SetEqPresetForOutputs waits for its subsystem; nothing happens yet.
void CPlayer::SetEqPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetEqPresetForOutputs");
}

// SEAM: SetFcPresetForOutputs waits for its subsystem; nothing happens yet.
void CPlayer::SetFcPresetForOutputs(uint32_t, int32_t) {
    MP_SEAM("CPlayer::SetFcPresetForOutputs");
}

// SEAM: SetFilterEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetFilterEnabled(bool) { MP_SEAM("CPlayer::SetFilterEnabled"); }

// SEAM: SetFrcEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetFrcEnabled(bool) { MP_SEAM("CPlayer::SetFrcEnabled"); }

// SEAM: SetOversample waits for its subsystem; nothing happens yet.
void CPlayer::SetOversample(int32_t) { MP_SEAM("CPlayer::SetOversample"); }

// SEAM: SetOversampleMaxRate waits for its subsystem; nothing happens yet.
void CPlayer::SetOversampleMaxRate(int32_t) { MP_SEAM("CPlayer::SetOversampleMaxRate"); }

// SEAM: SetPcmToDsdOptions waits for its subsystem; nothing happens yet.
bool CPlayer::SetPcmToDsdOptions(uint8_t, uint8_t, uint8_t) {
    MP_SEAM("CPlayer::SetPcmToDsdOptions");
    return false;
}

// SEAM: SetPhaseInvert waits for its subsystem; nothing happens yet.
void CPlayer::SetPhaseInvert(bool, uint32_t) { MP_SEAM("CPlayer::SetPhaseInvert"); }

// SEAM: SetPlotEqSumm waits for its subsystem; nothing happens yet.
void CPlayer::SetPlotEqSumm(bool) { MP_SEAM("CPlayer::SetPlotEqSumm"); }

// SEAM: SetResamplingMode waits for its subsystem; nothing happens yet.
void CPlayer::SetResamplingMode(uint32_t) { MP_SEAM("CPlayer::SetResamplingMode"); }

// SEAM: SetReverseStereo waits for its subsystem; nothing happens yet.
void CPlayer::SetReverseStereo(bool) { MP_SEAM("CPlayer::SetReverseStereo"); }

// SEAM: SetSoundFilterParams waits for its subsystem; nothing happens yet.
void CPlayer::SetSoundFilterParams(const std::array<uint8_t, 20>&) {
    MP_SEAM("CPlayer::SetSoundFilterParams");
}

// SEAM: SetSourceFilterEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetSourceFilterEnabled(bool) { MP_SEAM("CPlayer::SetSourceFilterEnabled"); }

// SEAM: SetStereoDspType waits for its subsystem; nothing happens yet.
void CPlayer::SetStereoDspType(int32_t) { MP_SEAM("CPlayer::SetStereoDspType"); }

// SEAM: SetSubMixFilterEnabled waits for its subsystem; nothing happens yet.
void CPlayer::SetSubMixFilterEnabled(bool) { MP_SEAM("CPlayer::SetSubMixFilterEnabled"); }

// SEAM: SetSurroundPreset waits for its subsystem; nothing happens yet.
void CPlayer::SetSurroundPreset(int32_t) { MP_SEAM("CPlayer::SetSurroundPreset"); }

// SEAM: SetTrackEffect waits for its subsystem; nothing happens yet.
void CPlayer::SetTrackEffect(uint32_t, int32_t, bool) { MP_SEAM("CPlayer::SetTrackEffect"); }

// SEAM: SetUpmix waits for its subsystem; nothing happens yet.
void CPlayer::SetUpmix(bool) { MP_SEAM("CPlayer::SetUpmix"); }

// SEAM: ShowEqBandGain waits for its subsystem; nothing happens yet.
void CPlayer::ShowEqBandGain(int32_t, int32_t) { MP_SEAM("CPlayer::ShowEqBandGain"); }

// SEAM: UpdateAgcEffect waits for its subsystem; nothing happens yet.
void CPlayer::UpdateAgcEffect() { MP_SEAM("CPlayer::UpdateAgcEffect"); }

// SEAM: UpdateCompressorEffect waits for its subsystem; nothing happens yet.
void CPlayer::UpdateCompressorEffect() { MP_SEAM("CPlayer::UpdateCompressorEffect"); }

// SEAM: UpdateCrossoverEffect waits for its subsystem; nothing happens yet.
void CPlayer::UpdateCrossoverEffect() { MP_SEAM("CPlayer::UpdateCrossoverEffect"); }

// SEAM: UpdateEqChannelLabel waits for its subsystem; nothing happens yet.
void CPlayer::UpdateEqChannelLabel() { MP_SEAM("CPlayer::UpdateEqChannelLabel"); }

}  // namespace ovix::mp
