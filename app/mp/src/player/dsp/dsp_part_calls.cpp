// The player's DSP operations that hand the part's data to the rest of the
// player, and the making of the part.
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/option_writes.h"
#include "settings/eq_presets.h"

namespace ovix::mp {

// Forwards the player's DSP calls to the part it owns and adds the few steps the part leaves to
// the player, such as marking the profiles dirty after a noted change. AttachDspPart has to run
// before everything else here, since DspPart() and DspPorts() dereference pointers that are empty
// until then. The ports are moved in before the part is built because the part keeps a plain
// reference to them, and the order of the two members then destroys the part first.
void CPlayerDsp::AttachDspPart(std::unique_ptr<dsp::IDspPorts> ports) {
    dspPorts_ = std::move(ports);
    dspPart_ = dsp::MakeDspPart(*dspPorts_);
}

const SDspOptions& CPlayerDsp::DspOptions() const { return DspPart().Options(); }

SDspOptions& CPlayerDsp::MutableDspOptions() { return DspPart().MutableOptions(); }

void CPlayerDsp::NoteDspChange(const std::function<void(SDspState&)>& note) {
    // NoteChange answers true only when it wrote into the active record, so a change it refuses or
    // merely remembers sets no dirty bit here.
    if (DspPart().NoteChange(note)) DspPorts().SetDirtyFlag(CPlayerState::kProfilesDirtyBit);
}

namespace dsp {

// The Store calls from here on write the option alone: no profile note, no dirty bit and no effect
// update. A caller that needs those has to do them itself.
void StoreEqBandOffset(CPlayerDsp& player, int32_t offset) {
    player.MutableDspOptions().eqBandOffset = offset;
}

void StoreEqShownBands(CPlayerDsp& player, int32_t count) {
    player.MutableDspOptions().eqShownBandCount = count;
}

void StoreEqBandSliders(CPlayerDsp& player, int32_t sliders) {
    player.MutableDspOptions().eqBandSliders = sliders;
}

void StoreEqChannel(CPlayerDsp& player, int32_t channel) {
    player.MutableDspOptions().eqChannel = channel;
}

void StoreEffectOrder(CPlayerDsp& player, const std::vector<int64_t>& order) {
    player.MutableDspOptions().effectOrder = order;
}

void StoreCrossoverDelayUnits(CPlayerDsp& player, bool emulateHf, int32_t type) {
    player.MutableDspOptions().crossoverDelayHF = emulateHf;
    player.MutableDspOptions().crossoverDelayType = type;
}

void DropCurrentEqPreset(CPlayerDsp& player) {
    // The options hold a reference of their own to the current preset. It is given back here and
    // the pointer cleared straight after, so that it is neither read nor released again.
    ReleaseEqPresetRef(player.MutableDspOptions().currentEqPreset);
    player.MutableDspOptions().currentEqPreset = nullptr;
}

void SetSettingsLoading(CPlayerDsp& player, bool on) { player.DspPart().SetSettingsLoading(on); }

void ForgetProfile(CPlayerDsp& player, const SDspState* record) {
    player.DspPart().ForgetProfile(record);
}

}  // namespace dsp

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

// The two forms are stored as given and neither is derived from the other, so the caller must pass
// a matching pair: -600 millibel (-6 dB) goes with a gain of about 0.5.
void CPlayerDsp::StoreMasterVolume(float gain, int32_t millibel) {
    DspPart().SetMasterVolume(gain);
    DspPart().SetMasterVolumeMb(millibel);
}

void CPlayerDsp::StoreSoundGain(float gain, int32_t millibel) {
    DspPart().SetSoundGain(gain);
    DspPart().SetSoundGainMb(millibel);
}

// Only the linear levels return to 1.0. The millibel values of the master volume and the sound
// gain keep what was last set.
void CPlayerDsp::ResetOutputLevels() {
    DspPart().SetVolumeLevel(1.0f);
    DspPart().SetMasterVolume(1.0f);
    DspPart().SetSoundGain(1.0f);
}

}  // namespace ovix::mp
