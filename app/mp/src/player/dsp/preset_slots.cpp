// The preset slots of the compressor, the automatic gain control and the
// crossover (which of the player's presets each runs), their hand-over to a
// running effect, and the output options a profile carries that re-open the
// track or the output: up-mix, oversampling and its highest rate, exclusive
// mode, the resampling quality.
#include <algorithm>
#include <cstdint>

#include "player/dsp/dsp_part.h"
#include "player/dsp/new_sounds.h"
#include "player/dsp/preset_slot.h"
#include "player/ports/dsp_engine.h"
#include "player/state/settings_block.h"
#include "settings/dsp_state.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

int32_t dsp::ClampPresetSlot(int64_t slot, size_t count) {
    const uint64_t wanted = static_cast<uint32_t>(slot);
    const uint64_t last = count != 0 ? count - 1 : 0;
    return static_cast<int32_t>(std::min(wanted, last));
}

namespace {

// The effect of that kind stands in the output's chain.
bool EffectRuns(uint32_t kind) {
    sfx::ISubMix* host = dsp::EffectHost();
    if (host == nullptr) return false;
    dsp::COutputLock lock;
    return sfx::mini::System::Instance().EffectIndex(host, kind) >= 0;
}

}  // namespace

// ---- slots ------------------------------------------------------------------------

void CPlayerDsp::SelectCompressorSlot(uint32_t slot) {
    const int32_t chosen = dsp::ClampPresetSlot(slot, DspOptions().compressorPresets.size());
    if (chosen == DspOptions().compressorId) return;
    MutableDspOptions().compressorId = chosen;
    NoteDspChange([chosen](SDspState& s) { s.compressor.preset = chosen; });
}

void CPlayerDsp::SelectAgcSlot(uint32_t slot) {
    const int32_t chosen = dsp::ClampPresetSlot(slot, DspOptions().agcPresets.size());
    if (chosen == DspOptions().agcId) return;
    MutableDspOptions().agcId = chosen;
    NoteDspChange([chosen](SDspState& s) { s.agc.preset = chosen; });
}

void CPlayerDsp::SelectCrossoverSlot(uint32_t slot) {
    const int32_t chosen = dsp::ClampPresetSlot(slot, DspOptions().crossoverPresets.size());
    if (chosen == DspOptions().crossoverId) return;
    MutableDspOptions().crossoverId = chosen;
    NoteDspChange([chosen](SDspState& s) { s.crossover.preset = chosen; });
}

// The switches build the block of the current slot and, for an effect that
// runs, modify it in place (while playing, the way that does not stop the
// sound); an effect that does not run is not made here.
void CPlayerDsp::ApplyCompressorSlot() {
    if (DspOptions().compressorEnabled && EffectRuns(sfx::kEffectCompressor))
        SetCompressorEnabled(true);
}

void CPlayerDsp::ApplyAgcSlot() {
    if (DspOptions().agcEnabled && EffectRuns(sfx::kEffectAgc)) SetAgcEnabled(true);
}

void CPlayerDsp::ApplyCrossoverSlot() {
    if (DspOptions().crossoverEnabled && EffectRuns(sfx::kEffectCrossover))
        DspPorts().SetCrossoverEnabled(true);
}

void CPlayerDsp::SelectCompressorPreset(int32_t slot) {
    SelectCompressorSlot(static_cast<uint32_t>(slot));
}
void CPlayerDsp::SelectAgcPreset(int32_t slot) { SelectAgcSlot(static_cast<uint32_t>(slot)); }
void CPlayerDsp::SelectCrossoverPreset(int32_t slot) {
    SelectCrossoverSlot(static_cast<uint32_t>(slot));
}
void CPlayerDsp::UpdateCompressorEffect() { ApplyCompressorSlot(); }
void CPlayerDsp::UpdateAgcEffect() { ApplyAgcSlot(); }
void CPlayerDsp::UpdateCrossoverEffect() { ApplyCrossoverSlot(); }

// ---- output options ------------------------------------------------------------------

bool CPlayerDsp::SetUpmix(bool on) {
    if (DspPorts().Settings().Upmix == on) return false;
    DspPorts().StoreSetting(&SSettingsBlock::Upmix, on);
    NoteDspChange([on](SDspState& s) { s.hw.upmix = on ? 1 : 0; });
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    // The sound is made again at its position with the new channel layout.
    DspPorts().PostReopenTrack();
    return true;
}

bool CPlayerDsp::SetOversample(int32_t factor) {
    const auto value = static_cast<uint8_t>(std::clamp(factor, 0, 255));
    if (!DspPorts().StoreOversample(value)) return false;
    NoteDspChange([value](SDspState& s) { s.hw.oversample = value; });
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    DspPorts().PostOpenUsbDevice(false, false);
    return true;
}

bool CPlayerDsp::SetOversampleFreqMax(uint32_t rate) {
    if (!DspPorts().StoreOversampleFreqMax(rate)) return false;
    NoteDspChange([rate](SDspState& s) { s.hw.oversampleFreqMax = rate; });
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    DspPorts().PostOpenUsbDevice(false, false);
    return true;
}

bool CPlayerDsp::SetOversampleMaxRate(int32_t rate) {
    return SetOversampleFreqMax(static_cast<uint32_t>(std::max(rate, 0)));
}

// No profile field: the hardware set-up acts on the output itself.
bool CPlayerDsp::SetExclusiveMode(bool exclusive, bool event) {
    if (!DspPorts().StoreExclusiveMode(exclusive, event)) return false;
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    return true;
}

void CPlayerDsp::SetResamplingMode(uint32_t modeBit) {
    const bool changed = dsp::StoreResampleBits(*this, modeBit);
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    // The playing sound keeps the resampler it was made with: it is made
    // again at its position with the new mode.
    if (changed && DspPorts().CurrentSound() != 0 &&
        dsp::SoundOf(DspPorts().CurrentSound()) != nullptr)
        DspPorts().PostReopenTrack();
}

}  // namespace ovix::mp
