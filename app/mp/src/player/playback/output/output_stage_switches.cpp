// The switches that act on the output stage rather than on one effect of the
// chain: frequency-response correction through the master mix's equaliser,
// the crossover effect, balance, phase inversion and reverse stereo, the
// sub-mix's bus filter and the per-sound cut filter, the hardware-gain
// slider mode, the AGP reset gain, the equaliser band gain with its slider
// step and the equaliser plot switches. Each stores its option, brings the
// engine into line (skipped without an output) and notes the change in the
// active profile record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/recorder/recorder.h"
#include "player/core/event_bus.h"
#include "player/core/process_services.h"
#include "player/core/task_body_helpers.h"
#include "player/dsp/output_stage.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/ports/dsp_engine.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/dsp_state.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

// ToEngine copies a stored record into the engine's struct byte for byte, so the two sizes must
// agree exactly. A field added on one side alone stops the build here instead of shifting values
// at run time.
static_assert(sizeof(SFilterRecord) == sizeof(sfx::SFilterParams));
static_assert(sizeof(SCrossoverOutputRecord) == sizeof(sfx::SCrossoverOutput));
// SetCrossoverEnabled writes a whole preset into the effect block starting at
// kCrossoverMaskOffset, so offset plus preset must fit within the block.
static_assert(sizeof(SCrossoverPreset) + sfx::kCrossoverMaskOffset <= sizeof(sfx::SEffectParams));

namespace {

// The sub-mix's channel volumes: the engine's mixer thread reads them.
constexpr uint32_t kSubMixChannelVolumes = 18;
// IUtil::GetFilterSetupFromFrequencyRange among the bound utility entries.
constexpr uint32_t kFilterRangeEntry = 11;
using FilterRangeEntry = uint32_t (*)(sfx::SFilterParams*, int32_t, int32_t);

// Holds a voice's own lock for one change (nothing without a voice).
class CVoiceLock {
public:
    // Both a null voice and a voice that returns no lock leave `lock_` null, and the constructor
    // and destructor then do nothing.
    explicit CVoiceLock(sfx::ISource* voice)
        : lock_(voice != nullptr ? voice->GetSyncLock() : nullptr) {
        if (lock_ != nullptr) lock_->Lock();
    }
    ~CVoiceLock() {
        if (lock_ != nullptr) lock_->Unlock();
    }
    // A copy would unlock the same lock a second time in its destructor, hence no copying.
    CVoiceLock(const CVoiceLock&) = delete;
    CVoiceLock& operator=(const CVoiceLock&) = delete;

private:
    // Borrowed from the voice and not released here, so the voice has to outlive this object.
    ovix::ISyncLock* lock_;
};

sfx::SFilterParams ToEngine(const SFilterRecord& record) {
    sfx::SFilterParams p{};
    std::memcpy(&p, &record, sizeof p);
    return p;
}

// The filter record into the profile's filter arguments.
void CopyFilterRecord(const CPlayerPlayback& player, SDspState& s) {
    // The frequency comes from the separate `soundFilterFrequency` option, not from the record's
    // own frequency field; SetSoundFilterParams sets the two equal. The switch state is not
    // written here, so SetSoundFilter adds `active` itself.
    s.recFilter.id =
        static_cast<int32_t>(player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter.kind);
    s.recFilter.freq = player.PlaybackPorts().PlayerDsp().DspOptions().soundFilterFrequency;
    s.recFilter.ptype =
        static_cast<int32_t>(player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter.widthForm);
    s.recFilter.param = player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter.width;
    s.recFilter.gain = player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter.gain;
}

}  // namespace

void CPlayerPlayback::SetFrcEnabled(bool on) {
    // The flag is stored ahead of ApplyFrcPreset because that call receives only the preset and no
    // switch state.
    PlaybackPorts().PlayerDsp().MutableDspOptions().frcEnabled = on;
    // The preset in force stays recorded; the master mix's equaliser gets its
    // bands only while the switch is on.
    PlaybackPorts().PlayerDsp().ApplyFrcPreset(PlaybackPorts().PlayerDsp().GetAppliedFrcPreset());
    PlaybackPorts().PlayerDsp().NoteDspChange([on](SDspState& s) { s.fc.active = on ? 1 : 0; });
    const SEventArg value{kEventArgBool, on ? 1 : 0};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__DSP_FRC_ENABLE", &value);
    PlaybackPorts().SetDirtyFlag(settings::kAreaDspFrc);
}

void CPlayerPlayback::SetCrossoverEnabled(bool on) {
    sfx::SEffectParams block{};
    if (on) {
        block.EffectType = sfx::kEffectCrossover;
        // An id outside 0 to 2 falls back to the first preset: 2 picks index 2, while 3 and -1
        // both pick index 0. The sign is tested before the cast, since a negative id would turn
        // into a huge index.
        const size_t i =
            PlaybackPorts().PlayerDsp().DspOptions().crossoverId >= 0 &&
                    PlaybackPorts().PlayerDsp().DspOptions().crossoverId < 3
                ? static_cast<size_t>(PlaybackPorts().PlayerDsp().DspOptions().crossoverId)
                : 0;
        block.Put(sfx::kCrossoverMaskOffset,
                  PlaybackPorts().PlayerDsp().DspOptions().crossoverPresets[i]);
    }
    // Switching off passes no parameter block. The profile note below takes the enabled state from
    // the option handed over here, not from `on`, so it has to come after this call.
    PlaybackPorts().PlayerDsp().UpdateEffect(
        PlaybackPorts().PlayerDsp().MutableDspOptions().crossoverEnabled, sfx::kEffectCrossover,
        on ? &block : nullptr, nullptr);
    PlaybackPorts().PlayerDsp().NoteDspChange([this](SDspState& s) {
        s.crossover.active = PlaybackPorts().PlayerDsp().DspOptions().crossoverEnabled ? 1 : 0;
        s.crossover.preset = PlaybackPorts().PlayerDsp().DspOptions().crossoverId;
    });
}

void CPlayerPlayback::SetBalance(float balance) {
    // Stored also without a sub-mix, so a row read before the output opens
    // is not lost at the next save.
    const float v = dsp::RoundBalance(balance);
    PlaybackPorts().StoreSetting(&SSettingsBlock::Balance, v);
    sfx::ISubMix* mix = dsp::EffectHost();
    if (mix == nullptr) return;
    CVoiceLock lock(mix);
    // A balance within a millionth of centre counts as centred and drops the channel volumes
    // altogether instead of writing equal gains.
    if (std::fabs(v) <= 1e-6f) {
        mix->SetChannelVolumes(nullptr, 0);
        return;
    }
    // The volumes are read, changed and written back under one hold of the voice lock, so the
    // channels after the first two keep their values. If the read fails nothing is written,
    // although the balance setting is already stored. The lock is released on each return path by
    // the CVoiceLock destructor.
    float volumes[kSubMixChannelVolumes] = {};
    if (mix->GetChannelVolumes(volumes, kSubMixChannelVolumes) != sfx::result::kOk) return;
    const dsp::SBalanceGains gains = dsp::BalanceGains(v);
    volumes[0] = gains.left;
    volumes[1] = gains.right;
    mix->SetChannelVolumes(volumes, kSubMixChannelVolumes);
}

// The channel mask is stored as given even when `on` is false, so the selection survives switching
// off. Only the mask sent to the master mix combines the two values.
void CPlayerPlayback::SetPhaseInvert(bool on, uint32_t channelMask) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::PhaseInv, on);
    PlaybackPorts().StoreSetting(&SSettingsBlock::PhaseInvMask, channelMask);
    if (sfx::IMasterMix* master = dsp::OutputMaster())
        master->SetPhaseInvert(dsp::PhaseInversionMask(on, channelMask));
}

void CPlayerPlayback::SetReverseStereo(bool on) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::ReverseStereo, on);
    if (sfx::IMasterMix* master = dsp::OutputMaster()) master->SetReverseStereo(on ? 1 : 0);
}

// The global volume is touched only when the mode is switched on and the platform reports hardware
// volume; switching off leaves it alone. Volume widgets are refreshed only once the interface
// exists.
void CPlayerPlayback::SetHwGainSlider(bool on) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::HWGainSlider, on);
    PlaybackPorts().PlayerDsp().NoteDspChange([on](SDspState& s) { s.hw.hwVolume = on ? 1 : 0; });
    if (on && util::GetPlatformFeature(kFeatureHardwareVolume) != 0)
        PlaybackPorts().PlayerDsp().SetGlobalVolume(0, true, true);
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().PlayerDsp().RefreshVolumeWidgets();
}

// Switching on takes a new value from the current sound gain; switching off leaves the last stored
// value in place.
void CPlayerPlayback::SetAgpResetGainEnabled(bool on) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::AGPResetGain, on);
    if (on) playback::UpdateAgpResetGainValue(*this);
}

// Converts the linear sound gain to decibels: a gain of 1 gives 0 dB and 0.5 gives about -6.02 dB.
// A gain at or below the smallest normal float takes -758 instead, since the logarithm of zero is
// minus infinity. While the equaliser is enabled the stored value and the profile's preamp stay as
// they are.
void playback::UpdateAgpResetGainValue(CPlayerPlayback& player) {
    if (player.PlaybackPorts().Settings().EqEnabled) return;
    player.PlaybackPorts().StoreSetting(
        &SSettingsBlock::AGPResetGainValue,
        std::fabs(player.PlaybackPorts().PlayerDsp().SoundGain()) > 1.1754944e-38f
            ? static_cast<float>(
                  20.0 * std::log10(std::fabs(player.PlaybackPorts().PlayerDsp().SoundGain())))
            : -758.0f);
    player.PlaybackPorts().PlayerDsp().NoteDspChange([&player](SDspState& s) {
        s.preamp = player.PlaybackPorts().Settings().AGPResetGainValue;
    });
}

// Stores the value as passed, without rounding or limits, and unlike UpdateAgpResetGainValue does
// so while the equaliser is enabled too.
void CPlayerPlayback::SetAgpResetGainValue(float db) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::AGPResetGainValue, db);
    PlaybackPorts().PlayerDsp().NoteDspChange([db](SDspState& s) { s.preamp = db; });
}

void CPlayerPlayback::SetSubMixFilterEnabled(bool on) {
    // Stored before the mix is looked up, so the choice is kept when there is no output.
    PlaybackPorts().PlayerDsp().MutableDspOptions().busFilterEnabled = on;
    sfx::ISubMix* mix = dsp::EffectHost();
    if (mix == nullptr) return;
    CVoiceLock lock(mix);
    const sfx::SFilterParams record = ToEngine(PlaybackPorts().PlayerDsp().DspOptions().busFilter);
    mix->SetFilter(on ? &record : nullptr);
}

// This switch decides the outcome only while `filterEnabled` is off, because ApplySoundFilterTo
// looks at the user's own filter first.
void CPlayerPlayback::SetSourceFilterEnabled(bool on) {
    PlaybackPorts().PlayerDsp().MutableDspOptions().soundFilterEnabled = on;
    ApplySoundFilter();
}

void CPlayerPlayback::SetSoundFilter(bool on) {
    PlaybackPorts().PlayerDsp().MutableDspOptions().filterEnabled = on;
    ApplySoundFilter();
    PlaybackPorts().PlayerDsp().NoteDspChange([this, on](SDspState& s) {
        s.recFilter.active = on ? 1 : 0;
        CopyFilterRecord(*this, s);
    });
    // The recording screen's filter button follows once the recorder control exists.
}

void CPlayerPlayback::SetFilterEnabled(bool on) { SetSoundFilter(on); }

void CPlayerPlayback::SetTrackEffect(bool on) {
    playback::SetPseudoStereo(*this, on);
    PlaybackPart().Profile().SetPseudoStereo(on);
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [on](SDspState& s) { s.pseudostereoActive = on ? 1 : 0; });
}

// Changes the stored options and the profile note only. A sound receives the new record the next
// time ApplySoundFilterTo runs, for instance through SetSoundFilter. The bytes are copied raw, so
// the 20-byte array must have the record's exact layout.
void CPlayerPlayback::SetSoundFilterParams(const std::array<uint8_t, 20>& record) {
    static_assert(sizeof(record) == sizeof(PlaybackPorts().PlayerDsp().DspOptions().soundFilter));
    std::memcpy(&PlaybackPorts().PlayerDsp().MutableDspOptions().soundFilter, record.data(),
                sizeof PlaybackPorts().PlayerDsp().DspOptions().soundFilter);
    // The cut filter and CopyFilterRecord read this separate frequency, so it has to follow each
    // new record.
    PlaybackPorts().PlayerDsp().MutableDspOptions().soundFilterFrequency =
        PlaybackPorts().PlayerDsp().DspOptions().soundFilter.frequency;
    PlaybackPorts().PlayerDsp().NoteDspChange([this](SDspState& s) { CopyFilterRecord(*this, s); });
}

// ---- silence detection -------------------------------------------------------------

void CPlayerPlayback::SetOutputStageOption(bool on) {
    // The profile is updated first because ApplySilenceDetection takes no arguments and reads the
    // switch and the times back from it.
    PlaybackPart().Profile().SetSilenceActive(on);
    ApplySilenceDetection();
    PlaybackPorts().PlayerDsp().NoteDspChange([this, on](SDspState& s) {
        s.silence = {static_cast<uint8_t>(on ? 1 : 0), ProfileSilence().threshold,
                     ProfileSilence().silenceMs, ProfileSilence().soundMs};
    });
}

// Updates the profile and its note without calling the engine; the master mix gets the new values
// at the next ApplySilenceDetection.
void CPlayerPlayback::SetOutputStageParams(float thresholdDb, uint32_t silenceMs,
                                           uint32_t soundMs) {
    PlaybackPart().Profile().SetSilenceParams(thresholdDb, silenceMs, soundMs);
    PlaybackPorts().PlayerDsp().NoteDspChange([this](SDspState& s) {
        s.silence.silenceThreshold = ProfileSilence().threshold;
        s.silence.timeSilence = ProfileSilence().silenceMs;
        s.silence.timeSound = ProfileSilence().soundMs;
    });
}

void CPlayerPlayback::SetSilenceDetection(float thresholdDb, int32_t silenceMs, int32_t soundMs) {
    // Negative times become 0 before the cast; otherwise -5 would turn into 4294967291
    // milliseconds.
    SetOutputStageParams(thresholdDb, static_cast<uint32_t>(std::max(silenceMs, 0)),
                         static_cast<uint32_t>(std::max(soundMs, 0)));
}

void CPlayerPlayback::ApplySilenceDetection() {
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr) return;
    if (!ProfileSilence().active) {
        master->SetSilenceDetection(nullptr);
        return;
    }
    // The output closes after the silence time below the threshold and opens
    // again after the sound time above it.
    sfx::SSilenceDetectionParams params{};
    params.threshold = ProfileSilence().threshold;
    params.reopenTime = ProfileSilence().soundMs;
    params.closeTime = ProfileSilence().silenceMs;
    master->SetSilenceDetection(&params);
}

void CPlayerPlayback::ApplySoundFilter() {
    sfx::ISound* sound = dsp::SoundOf(PlayState().CurrentSound());
    // DoP carries DSD bits inside PCM samples and MQA hides its data in the low bits, so filtering
    // would destroy either stream. Such a sound is skipped and its filter is left untouched. The
    // recorder's monitor sound is handled separately, whatever is playing.
    if (sound != nullptr && !IsDopSound(PlayState().CurrentSound()) &&
        GetMqaOriginalRate(PlayState().CurrentSound()) == 0)
        playback::ApplySoundFilterTo(*this, sound);
    if (const CRecorder* recorder = CRecorder::Instance())
        if (sfx::ISound* monitor = recorder->MonitorSound())
            playback::ApplySoundFilterTo(*this, monitor);
}

void playback::ApplySoundFilterTo(CPlayerPlayback& player, sfx::ISound* sound) {
    // The sound has one filter: the user's own record as it stands while the
    // filter switch is on, else the source filter's cut, else none.
    if (player.PlaybackPorts().PlayerDsp().DspOptions().filterEnabled) {
        const sfx::SFilterParams record =
            ToEngine(player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter);
        sound->SetFilter(&record);
        return;
    }
    if (!player.PlaybackPorts().PlayerDsp().DspOptions().soundFilterEnabled) {
        sound->SetFilter(nullptr);
        return;
    }
    sfx::SAudioFormat source{};
    if (sound->GetFormat(&source) != sfx::result::kOk) return;
    const auto f =
        static_cast<int64_t>(player.PlaybackPorts().PlayerDsp().DspOptions().soundFilterFrequency);
    // A cut within 20 Hz of the source's own Nyquist frequency, or above it, leaves the sound's
    // current filter as it stands. At 44100 Hz the limit is 22030: a cut of 22030 continues and
    // 22031 returns. The signed 64-bit type keeps the subtraction from wrapping at very low rates.
    if (f > static_cast<int64_t>(source.sampleRate / 2) - 20) return;
    uint32_t outputRate = 0;
    if (sfx::IMasterMix* master = dsp::OutputMaster()) {
        sfx::SAudioFormat format{};
        if (master->GetFormat(&format) == sfx::result::kOk) outputRate = format.sampleRate;
    }
    if (outputRate == 0)
        outputRate =
            static_cast<uint32_t>(player.PlaybackPorts().EngineOptions().networkOutput != nullptr
                                      ? player.PlaybackPorts().Settings().OutFrequency
                                      : player.PlaybackPorts().Settings().SfxFrequency);
    // The rate comes from the master mix, then from the settings, and if both give 0 the limit is
    // 22050. A 96000 Hz source with a 23000 Hz cut passes the source test above, but on a 44100 Hz
    // output it exceeds 22050 and the filter is removed.
    const int64_t nyquist = outputRate != 0 ? outputRate / 2 : 22050;
    if (f > nyquist) {
        sound->SetFilter(nullptr);
        return;
    }
    // The filter spans the cut frequency to the output's Nyquist frequency.
    sfx::SFilterParams record =
        ToEngine(player.PlaybackPorts().PlayerDsp().DspOptions().soundFilter);
    // The table entry is untyped, so FilterRangeEntry must match the real function's signature. An
    // unbound entry or a failed call removes the filter. The call fills a local copy, leaving the
    // user's stored record unchanged.
    const auto range =
        reinterpret_cast<FilterRangeEntry>(sfx::mini::Entries().util[kFilterRangeEntry]);
    if (range == nullptr || range(&record, static_cast<int32_t>(f),
                                  static_cast<int32_t>(nyquist)) != sfx::result::kOk) {
        sound->SetFilter(nullptr);
        return;
    }
    sound->SetFilter(&record);
}

void playback::ApplyPerSoundDsp(CPlayerPlayback& player, sfx::ISound* sound) {
    if (sound == nullptr) return;
    sound->SetVolume(player.PlaybackPorts().PlayerDsp().SoundGain());
    playback::ApplySoundFilterTo(player, sound);
}

void CPlayerPlayback::SetEqBandGain(int32_t band, float gain) {
    // The reference is held until ReleaseEqPresetRef, which each path out of this method must
    // reach, the early return included.
    SEQPresetRef* reference = PlaybackPorts().PlayerDsp().GetCurrentEqPreset();
    if (reference == nullptr || reference->object == nullptr) {
        ReleaseEqPresetRef(reference);
        return;
    }
    const float step = PlaybackPorts().Settings().SliderStep;
    // Snaps the gain to the nearest slider step: with a step of 0.5, 1.3 becomes 2.6 steps, rounds
    // to 3 and gives 1.5. A step of zero or less skips this and so avoids dividing by zero.
    if (step > 0.0f) gain = static_cast<float>(std::round(gain / step) * step);
    // The sign test comes before the cast, as band -1 would become a huge unsigned index. When the
    // preset refuses the change, nothing is selected again, marked for saving or redrawn.
    if (band >= 0 &&
        reference->object->SetBandGain(PlaybackPorts().PlayerDsp().DspOptions().eqChannel,
                                       static_cast<uint32_t>(band), gain)) {
        PlaybackPorts().PlayerDsp().SelectEqPreset(reference, false);
        PlaybackPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
        if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().PostEqUiRebuild(false, 1, band);
    }
    // Released last, because SelectEqPreset above still uses the reference.
    ReleaseEqPresetRef(reference);
}

void CPlayerPlayback::SetBodePlotSpec(bool on) {
    // An unchanged value returns early, so repeated calls neither store the setting nor post
    // another refresh.
    if (PlaybackPorts().Settings().BodePlotSpec == on) return;
    PlaybackPorts().StoreSetting(&SSettingsBlock::BodePlotSpec, on);
    PlaybackPorts().PostBodePlotRefresh(on);
}

void CPlayerPlayback::SetPlotEqSumm(bool on) {
    if (PlaybackPorts().Settings().PlotEQSumm == on) return;
    PlaybackPorts().StoreSetting(&SSettingsBlock::PlotEQSumm, on);
    PlaybackPorts().PostEqUiRebuild(false, 1, -1);
}

}  // namespace ovix::mp
