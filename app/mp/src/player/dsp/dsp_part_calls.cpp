// The player's DSP operations that hand the part's data to the rest of the
// player, and the making of the part.
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "settings/eq_presets.h"

namespace ovix::mp {

void CPlayerDsp::AttachDspPart(std::unique_ptr<dsp::IDspPorts> ports) {
    dspPorts_ = std::move(ports);
    dspPart_ = dsp::MakeDspPart(*dspPorts_);
}

const SDspOptions& CPlayerDsp::DspOptions() const { return DspPart().Options(); }

SDspOptions& CPlayerDsp::MutableDspOptions() { return DspPart().MutableOptions(); }

void CPlayerDsp::StoreEqBandOffset(int32_t offset) { MutableDspOptions().eqBandOffset = offset; }

void CPlayerDsp::StoreEqShownBands(int32_t count) { MutableDspOptions().eqShownBandCount = count; }

void CPlayerDsp::StoreEqBandSliders(int32_t sliders) {
    MutableDspOptions().eqBandSliders = sliders;
}

void CPlayerDsp::StoreEqChannel(int32_t channel) { MutableDspOptions().eqChannel = channel; }

void CPlayerDsp::StoreEffectOrder(const std::vector<int64_t>& order) {
    MutableDspOptions().effectOrder = order;
}

void CPlayerDsp::StoreCrossoverDelayUnits(bool emulateHf, int32_t type) {
    MutableDspOptions().crossoverDelayHF = emulateHf;
    MutableDspOptions().crossoverDelayType = type;
}

void CPlayerDsp::DropCurrentEqPreset() {
    ReleaseEqPresetRef(MutableDspOptions().currentEqPreset);
    MutableDspOptions().currentEqPreset = nullptr;
}

void CPlayerDsp::SetDspSettingsLoading(bool on) { DspPart().SetSettingsLoading(on); }

void CPlayerDsp::ForgetDspProfile(const SDspState* record) { DspPart().ForgetProfile(record); }

void CPlayerDsp::NoteDspChange(const std::function<void(SDspState&)>& note) {
    if (DspPart().NoteChange(note)) SetDirtyFlag(kProfilesDirtyBit);
}

dsp::SAnalysisState& CPlayerDsp::Analysis() { return DspPart().Analysis(); }

const dsp::SAnalysisState& CPlayerDsp::Analysis() const { return DspPart().Analysis(); }

void CPlayerDsp::ClearPresetImportRequest() { DspPart().ClearImportRequest(); }

int32_t CPlayerDsp::ProfileFrcPresetId() const { return DspPart().ProfileFrcPresetId(); }

bool CPlayerDsp::EffectPluginsEnabled() const { return DspPart().PluginsEnabled(); }

uint64_t CPlayerDsp::StoredGainTrackId() const { return DspPart().TrackGain().trackId; }

void CPlayerDsp::SetStoredGainLevel(float normGain) { DspPart().SetTrackGainLevel(normGain); }

float CPlayerDsp::ShownReplayGainDb() const { return DspPart().ShownReplayGainDb(); }

float CPlayerDsp::VolumeLevel() const { return DspPart().VolumeLevel(); }

float CPlayerDsp::MasterVolume() const { return DspPart().MasterVolume(); }

int32_t CPlayerDsp::MasterVolumeMb() const { return DspPart().MasterVolumeMb(); }

float CPlayerDsp::SoundGain() const { return DspPart().SoundGain(); }

int32_t CPlayerDsp::SoundGainMb() const { return DspPart().SoundGainMb(); }

void CPlayerDsp::StoreVolumeLevel(float level) { DspPart().SetVolumeLevel(level); }

void CPlayerDsp::StoreMasterVolume(float gain, int32_t millibel) {
    DspPart().SetMasterVolume(gain);
    DspPart().SetMasterVolumeMb(millibel);
}

void CPlayerDsp::StoreSoundGain(float gain, int32_t millibel) {
    DspPart().SetSoundGain(gain);
    DspPart().SetSoundGainMb(millibel);
}

void CPlayerDsp::ResetOutputLevels() {
    DspPart().SetVolumeLevel(1.0f);
    DspPart().SetMasterVolume(1.0f);
    DspPart().SetSoundGain(1.0f);
}

}  // namespace ovix::mp
