// The switches of the DSP stages (automatic gain control, equaliser,
// compressor, surround, crossfeed, tempo, reverb), the switch of several
// stages by a mask, the preamp query and the built-in defaults. Each switch
// changes the live option, brings the engine into line and notes the change
// in the active profile record.
#include <bit>
#include <cstring>

#include "player/core/event_bus.h"
#include "player/core/flag_scope.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/new_sounds.h"
#include "player/dsp/output_stage.h"
#include "player/ports/dsp_engine.h"
#include "player/state/settings_block.h"
#include "settings/dsp_state.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

// The profiles' bit of the changed-areas mask is their settings area's.
static_assert(CPlayerState::kProfilesDirtyBit == settings::kAreaProfiles);

namespace {

// The published I3DL2 environment presets, in I3DL2 order: room, room HF,
// room rolloff factor, decay time, decay HF ratio, reflections, reflections
// delay, reverb, reverb delay, diffusion, density, HF reference.
constexpr float kI3dl2Presets[30][12] = {
    {-1000, -100, 0.0f, 1.41f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},   // default
    {-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000},   // generic
    {-1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100, 100, 5000},  // padded cell
    {-1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100, 100, 5000},    // room
    {-1000, -1200, 0.0f, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100, 60, 5000},   // bathroom
    {-1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100, 100,
     5000},                                                                          // living room
    {-1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100, 100, 5000},     // stone room
    {-1000, -476, 0.0f, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100, 100, 5000},   // auditorium
    {-1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100, 100, 5000},    // concert hall
    {-1000, 0, 0.0f, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100, 100, 5000},      // cave
    {-1000, -698, 0.0f, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100, 100, 5000},    // arena
    {-1000, -1000, 0.0f, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100, 100, 5000},  // hangar
    {-1000, -4000, 0.0f, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100, 100,
     5000},  // carpeted hallway
    {-1000, -300, 0.0f, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100, 100, 5000},  // hallway
    {-1000, -237, 0.0f, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100, 100,
     5000},                                                                        // stone corridor
    {-1000, -270, 0.0f, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100, 100, 5000},  // alley
    {-1000, -3300, 0.0f, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79, 100, 5000},   // forest
    {-1000, -800, 0.0f, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50, 100, 5000},   // city
    {-1000, -2500, 0.0f, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27, 100, 5000},  // mountains
    {-1000, -1000, 0.0f, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100, 100, 5000},  // quarry
    {-1000, -2000, 0.0f, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21, 100, 5000},  // plain
    {-1000, 0, 0.0f, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100, 100, 5000},     // parking lot
    {-1000, -1000, 0.0f, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80, 60, 5000},       // sewer pipe
    {-1000, -4000, 0.0f, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100, 100, 5000},   // underwater
    {-1000, -600, 0.0f, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100, 100, 5000},     // small room
    {-1000, -600, 0.0f, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100, 100, 5000},   // medium room
    {-1000, -600, 0.0f, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100, 100, 5000},  // large room
    {-1000, -600, 0.0f, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100, 100, 5000},   // medium hall
    {-1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100, 100, 5000},  // large hall
    {-1000, -200, 0.0f, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100, 75, 5000},           // plate
};
// Slots 13 and 14 of the reverb block belong to the engine's reverb; they
// are passed as they are.
constexpr float kReverbSlot13 = -5.23f;
constexpr int32_t kReverbSlot14 = 1;

// SwitchDspStages' stage bits.
constexpr uint32_t kStageReverb = 0x2;
constexpr uint32_t kStageTempo = 0x200;
constexpr uint32_t kStageAgc = 0x1000;
constexpr uint32_t kStageCompressor = 0x2000;
constexpr uint32_t kStageEq = 0x4000;
constexpr uint32_t kStageSurround = 0x20000;
constexpr uint32_t kStageCrossfeed = 0x40000;

// An id outside the list falls back to the first preset: with 5 presets, id 4 gives presets[4],
// while -1 and 5 both give presets[0]. The list must therefore hold at least one preset. The
// result refers into the caller's list and is not a copy.
template <class T>
const T& Selected(const T* presets, size_t count, int32_t id) {
    const size_t i = id >= 0 && static_cast<size_t>(id) < count ? static_cast<size_t>(id) : 0;
    return presets[i];
}

// A stage off, on its first preset, its presets the built-in ones.
template <class Presets, class BuiltIn>
void ResetStage(bool& enabled, int32_t& id, Presets& presets, BuiltIn built_in) {
    // Only the option values are written here. The engine is not called, so a stage already in the
    // effect chain is not removed by this.
    enabled = false;
    id = 0;
    for (size_t i = 0; i < presets.size(); ++i) presets[i] = built_in(i);
}

}  // namespace

// The preset values travel in a parameter block, and the presence of that block is the order
// itself: UpdateEffect creates or updates the stage when it gets one and removes the stage when it
// gets null.
void CPlayerDsp::SetAgcEnabled(bool on) {
    // The block starts zeroed, so the slots that the preset does not fill reach the engine as
    // zero.
    sfx::SEffectParams block{};
    if (on) {
        block.EffectType = sfx::kEffectAgc;
        const SAgcPreset& p = Selected(DspOptions().agcPresets.data(),
                                       DspOptions().agcPresets.size(), DspOptions().agcId);
        block.SetSlotF(0, p.TargetGain);
        block.SetSlotF(1, p.Window);
        block.SetSlotF(2, p.AmpGainMin);
        block.SetSlotF(3, p.AmpGainMax);
    }
    // The live flag is passed by reference because UpdateEffect decides its value: a creation sets
    // it to whether the engine returned an effect, a removal clears it, and a mere parameter
    // update leaves it as it was.
    UpdateEffect(MutableDspOptions().agcEnabled, sfx::kEffectAgc, on ? &block : nullptr, nullptr);
    NoteDspChange([this](SDspState& s) {
        // The record takes the flag as UpdateEffect left it, not the requested state, so a gain
        // control that the engine did not create is noted as off.
        s.agc.active = DspOptions().agcEnabled ? 1 : 0;
        s.agc.preset = DspOptions().agcId;
    });
}

void CPlayerDsp::SetCompressorEnabled(bool on) {
    sfx::SEffectParams block{};
    if (on) {
        block.EffectType = sfx::kEffectCompressor;
        const SCompressorPreset& p =
            Selected(DspOptions().compressorPresets.data(), DspOptions().compressorPresets.size(),
                     DspOptions().compressorId);
        // The preset is copied byte for byte, so the order of its fields is the order of the
        // engine's slots. The assertion stops a grown preset from being written past the end of
        // the block. Reordering the fields would still compile and would send values to the wrong
        // slots.
        static_assert(sizeof(SCompressorPreset) <= sizeof(block.Slots));
        std::memcpy(block.Slots, &p, sizeof p);
    }
    UpdateEffect(MutableDspOptions().compressorEnabled, sfx::kEffectCompressor,
                 on ? &block : nullptr, nullptr);
    NoteDspChange([this, on](SDspState& s) {
        s.compressor.active = on ? 1 : 0;
        s.compressor.preset = DspOptions().compressorId;
    });
}

// Returns 0 only when switching on finds no current preset, and then nothing has been changed.
// Every other path returns 1, whatever the engine answered, so the EqEnabled setting is what tells
// whether the stage runs.
int32_t CPlayerDsp::SetEqEnabled(bool on) {
    // The equaliser may move the preamp unless a track gain is in force. With a track gain in
    // force it may do so only if trackKeepPreamp is set.
    const bool preampFollows = !DspOptions().trackGainInForce || DspOptions().trackKeepPreamp;
    int32_t result = 1;
    if (on) {
        // The lookup adds a reference that has to be given back on both ways out of this branch.
        // It is kept until UpdateEffect has read the preset's parameters.
        SEQPresetRef* reference = GetCurrentEqPreset();
        if (reference == nullptr || reference->object == nullptr) {
            ReleaseEqPresetRef(reference);
            return 0;
        }
        // The setting is raised only while SetPreampGain runs, so that the preamp is set with the
        // equaliser seen as on. The old value is put back before UpdateEffect, which has the final
        // say on the state.
        const bool remembered = DspPorts().Settings().EqEnabled;
        DspPorts().StoreSetting(&SSettingsBlock::EqEnabled, true);
        if (preampFollows)
            SetPreampGain(dsp::DecibelToMillibel(reference->object->preamp), true, true);
        DspPorts().StoreSetting(&SSettingsBlock::EqEnabled, remembered);
        // Settings are written through StoreSetting, while UpdateEffect wants a bool it can
        // change, so the value goes through a local copy and is stored again afterwards.
        bool eqOn = DspPorts().Settings().EqEnabled;
        UpdateEffect(eqOn, sfx::kEffectEqualiser, &reference->object->params, nullptr);
        DspPorts().StoreSetting(&SSettingsBlock::EqEnabled, eqOn);
        ReleaseEqPresetRef(reference);
    } else {
        bool eqOn = DspPorts().Settings().EqEnabled;
        UpdateEffect(eqOn, sfx::kEffectEqualiser, nullptr, nullptr);
        DspPorts().StoreSetting(&SSettingsBlock::EqEnabled, eqOn);
    }
    // This is reached after switching off and also after a creation that failed. In both cases the
    // preamp goes back to the reset value, so the preset's preamp does not outlive the equaliser
    // it belongs to.
    if (!DspPorts().Settings().EqEnabled && preampFollows)
        SetPreampGain(dsp::DecibelToMillibel(DspPorts().Settings().AGPResetGainValue), true, true);
    NoteDspChange([this](SDspState& s) {
        s.eq.active = DspPorts().Settings().EqEnabled ? 1 : 0;
        s.eq.preset = DspOptions().currentEqPresetId;
    });
    if (DspPorts().HasGui()) DspPorts().UpdateEqWidgets();
    return result;
}

// Surround is no effect of the chain: it is set on the output's master mix, so UpdateEffect and
// the effect order play no part. The option and the profile record change first, and they change
// even if the engine is not reached.
void CPlayerDsp::SetSurroundEnabled(bool on) {
    MutableDspOptions().surroundEnabled = on;
    NoteDspChange([this, on](SDspState& s) {
        s.surround.active = on ? 1 : 0;
        s.surround.preset = DspOptions().surroundId;
    });
    // stereoDspType lets one of the two stereo stages through to the master, 1 for surround and 0
    // for crossfeed. For the other stage the switch is only remembered.
    if (DspOptions().stereoDspType != 1) return;
    if (sfx::IMasterMix* master = dsp::OutputMaster()) {
        const SSurroundPreset& p =
            Selected(DspOptions().surroundPresets.data(), DspOptions().surroundPresets.size(),
                     DspOptions().surroundId);
        sfx::SSurroundParams params{};
        // The copy takes as many bytes as the engine's structure has, so the preset must begin
        // with the same fields in the same order.
        std::memcpy(&params, &p, sizeof params);
        master->SetSurround(on ? &params : nullptr);
    }
}

void CPlayerDsp::SetCrossfeedEnabled(bool on) {
    MutableDspOptions().crossfeedEnabled = on;
    NoteDspChange([this, on](SDspState& s) {
        s.crossfeed.active = on ? 1 : 0;
        s.crossfeed.preset = DspOptions().crossfeedId;
    });
    // The counterpart of the test in SetSurroundEnabled: crossfeed reaches the master only while
    // the type is 0.
    if (DspOptions().stereoDspType != 0) return;
    if (sfx::IMasterMix* master = dsp::OutputMaster()) {
        const SCrossfeedPreset& p =
            Selected(DspOptions().crossfeedPresets.data(), DspOptions().crossfeedPresets.size(),
                     DspOptions().crossfeedId);
        const sfx::SCrossfeedParams params{p.Frequency, p.Level};
        master->SetCrossfeed(on ? &params : nullptr);
    }
}

void CPlayerDsp::SetTempoEnabled(bool on) {
    // The option has to be set first, because ApplyPitchEffect and RateNextTrackSound both read it
    // to decide what to do.
    MutableDspOptions().tempoEnabled = on;
    ApplyPitchEffect(on);
    dsp::RateNextTrackSound(*this);
    sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound());
    // Switching off resets the rate before the DoP test below, so the stored rate and the current
    // sound return to 1.0 for a DoP sound too.
    if (!on) {
        MutableDspOptions().playbackRate = 1.0f;
        if (sound != nullptr) sound->SetPitch(1.0f);
    }
    // A DoP sound is never given a new tempo: switching on leaves the stored rate alone, and no
    // rate event is sent.
    if (!DspPorts().IsDopSound(DspPorts().CurrentSound())) {
        if (DspOptions().tempoEnabled) {
            MutableDspOptions().playbackRate = DspPorts().Settings().TempoValue;
            if (sound != nullptr) sound->SetPitch(DspPorts().Settings().TempoValue);
            RefreshPitchEffect();
        } else {
            MutableDspOptions().playbackRate = 1.0f;
        }
        // The event carries its number as the bits of a double in a 64-bit integer. The float is
        // widened first because bit_cast needs equal sizes; a rate of 1.5 is sent as
        // 0x3FF8000000000000.
        const SEventArg rate{
            kEventArgFloat, std::bit_cast<int64_t>(static_cast<double>(DspOptions().playbackRate))};
        DspPorts().DispatchOnBus("DEVENT_TYPE__DSP_TEMPO_VALUE", &rate);
    }
    DspPorts().SeekToFraction(-1, false, true);
    NoteDspChange([on](SDspState& s) { s.tempoActive = on ? 1 : 0; });
    const SEventArg enabled{kEventArgBool, DspOptions().tempoEnabled ? 1 : 0};
    DspPorts().DispatchOnBus("DEVENT_TYPE__DSP_TEMPO_ENABLE", &enabled);
}

void CPlayerDsp::SetReverbEnabled(bool on) {
    sfx::SEffectParams block{};
    if (on) {
        block.EffectType = sfx::kEffectReverb;
        // ReverbId counts from 1, so ids 1 to 30 pick rows 0 to 29, and id 2 is the generic
        // preset. With any other id slots 1 to 14 stay zero and only the mix level is set.
        if (DspPorts().Settings().ReverbId >= 1 && DspPorts().Settings().ReverbId <= 30) {
            const float* values = kI3dl2Presets[DspPorts().Settings().ReverbId - 1];
            // The table values move up by one slot because slot 0 holds the mix level. For the
            // generic preset the decay time of 1.49, at index 3 of its row, lands in slot 4.
            for (uint32_t i = 0; i < 12; ++i) block.SetSlotF(1 + i, values[i]);
            block.SetSlotF(13, kReverbSlot13);
            block.SetSlotI(14, kReverbSlot14);
        }
        block.SetSlotF(0, DspPorts().Settings().ReverbMixLevel);
    }
    // Reverb has no field in the profile record.
    UpdateEffect(MutableDspOptions().reverbEnabled, sfx::kEffectReverb, on ? &block : nullptr,
                 nullptr);
}

// Each stage named in the mask gets the same state, and bits without a stage are ignored. A mask
// of 0x5000, for example, switches gain control (0x1000) and equaliser (0x4000) together.
void CPlayerDsp::SwitchDspStages(uint32_t mask, bool on) {
    // The scope object lives until the function returns, so applyingProfile covers all the
    // switches below.
    CFlagScope applying(MutableDspOptions().applyingProfile);
    if ((mask & kStageAgc) != 0) SetAgcEnabled(on);
    if ((mask & kStageEq) != 0) SetEqEnabled(on);
    if ((mask & kStageCompressor) != 0) SetCompressorEnabled(on);
    if ((mask & kStageSurround) != 0) SetSurroundEnabled(on);
    if ((mask & kStageCrossfeed) != 0) SetCrossfeedEnabled(on);
    if ((mask & kStageTempo) != 0) SetTempoEnabled(on);
    if ((mask & kStageReverb) != 0) SetReverbEnabled(on);
}

// The result is in decibels, unlike the millibels that SetPreampGain takes. Without a running
// equaliser or a current preset it is the reset gain.
float CPlayerDsp::GetEqPreamp() {
    SEQPresetRef* reference = GetCurrentEqPreset();
    const float db =
        DspPorts().Settings().EqEnabled && reference != nullptr && reference->object != nullptr
            ? reference->object->preamp
            : DspPorts().Settings().AGPResetGainValue;
    // The value has been copied out by now; releasing the reference earlier could free the preset
    // it is read from.
    ReleaseEqPresetRef(reference);
    return db;
}

// Only options and settings are reset here, and no stage switch is run. The tempo and equaliser
// switches are not among the values written.
void CPlayerDsp::ResetDspDefaults() {
    SDspOptions& o = MutableDspOptions();
    ResetStage(o.crossfeedEnabled, o.crossfeedId, o.crossfeedPresets, dsp::BuiltInCrossfeedPreset);
    ResetStage(o.surroundEnabled, o.surroundId, o.surroundPresets, dsp::BuiltInSurroundPreset);
    ResetStage(o.crossoverEnabled, o.crossoverId, o.crossoverPresets, dsp::BuiltInCrossoverPreset);
    ResetStage(o.compressorEnabled, o.compressorId, o.compressorPresets,
               dsp::BuiltInCompressorPreset);
    ResetStage(o.agcEnabled, o.agcId, o.agcPresets, dsp::BuiltInAgcPreset);

    o.reverbEnabled = false;
    // Id 2 is the second row of the table, the generic environment.
    DspPorts().StoreSetting(&SSettingsBlock::ReverbId, 2);
    DspPorts().StoreSetting(&SSettingsBlock::ReverbMixLevel, 0.6f);

    o.ditherEnabled = true;
    DspPorts().StoreSetting(&SSettingsBlock::DitherType, 2);

    DspPorts().StoreSetting(&SSettingsBlock::CrossfadeIn, 5250);
    DspPorts().StoreSetting(&SSettingsBlock::CrossfadeOut, 5250);
    DspPorts().ResetFadeModes();

    // Type 0 makes crossfeed the stereo stage that SetCrossfeedEnabled passes to the master.
    o.stereoDspType = 0;
    DspPorts().SetStereoDspType(0);
}

}  // namespace ovix::mp
