// Applying a DSP profile: every value of the record goes through the
// player's own setters in a fixed order, so the sound path, the widgets and
// the settings end as if the user had set each by hand. While it runs the
// apply flag keeps the setters from writing back into the record; only the
// plug-in states are stored into it. Also the plug-in stage switch and the
// playback profile a play request makes current.
#include <cstdint>

#include "analysis/recorder/recorder.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/flag_scope.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/preset_slot.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/screen_calls.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "settings/audio_profiles.h"
#include "settings/dsp_state.h"
#include "settings/effect_chain.h"
#include "settings/eq_presets.h"
#include "settings/install.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

constexpr int32_t kProfileNoPreset = -1;
constexpr char kProfileListWindow[] = "PROFILE-LIST";
constexpr char kDspSettingsWindow[] = "DSP-SETTINGS";
// The event a list window moves its selection on.
constexpr int32_t kProfileSelectionEvent = 2;

// The record takes the player's live DSP and output options.
void CaptureDspState(const CPlayerDsp& player, SDspState& r) {
    r.preamp = player.DspPart().Ports().Settings().AGPResetGainValue;
    r.stereoDsp = static_cast<uint32_t>(player.DspOptions().stereoDspType);
    r.eq = {static_cast<uint8_t>(player.DspPart().Ports().Settings().EqEnabled ? 1 : 0),
            player.DspOptions().currentEqPresetId};
    r.fc = {static_cast<uint8_t>(player.DspOptions().frcEnabled ? 1 : 0),
            player.DspPart().ProfileFrcPresetId()};
    r.compressor = {static_cast<uint8_t>(player.DspOptions().compressorEnabled ? 1 : 0),
                    player.DspOptions().compressorId};
    r.agc = {static_cast<uint8_t>(player.DspOptions().agcEnabled ? 1 : 0),
             player.DspOptions().agcId};
    r.dither = {static_cast<uint8_t>(player.DspOptions().ditherEnabled ? 1 : 0),
                player.DspPart().Ports().Settings().DitherType};
    r.agpActive = player.DspPart().Ports().Settings().AGP ? 1 : 0;
    r.tempoActive = player.DspOptions().tempoEnabled ? 1 : 0;
    r.crossfeed = {static_cast<uint8_t>(player.DspOptions().crossfeedEnabled ? 1 : 0),
                   player.DspOptions().crossfeedId};
    r.surround = {static_cast<uint8_t>(player.DspOptions().surroundEnabled ? 1 : 0),
                  player.DspOptions().surroundId};
    r.crossover = {static_cast<uint8_t>(player.DspOptions().crossoverEnabled ? 1 : 0),
                   player.DspOptions().crossoverId};
    r.pseudostereoActive = player.DspPart().Ports().ProfilePseudoStereo() ? 1 : 0;
    r.vst.active = player.DspPart().PluginsEnabled() ? 1 : 0;
    r.recFilter = {static_cast<uint8_t>(player.DspOptions().soundFilterEnabled ? 1 : 0),
                   static_cast<int32_t>(player.DspOptions().soundFilter.kind),
                   player.DspOptions().soundFilterFrequency,
                   static_cast<int32_t>(player.DspOptions().soundFilter.widthForm),
                   player.DspOptions().soundFilter.width,
                   player.DspOptions().soundFilter.gain};
    const SProfileSilence silence = player.DspPart().Ports().ProfileSilence();
    r.silence = {static_cast<uint8_t>(silence.active ? 1 : 0), silence.threshold, silence.silenceMs,
                 silence.soundMs};
    r.hw.followSrcFreq = player.DspPart().Ports().EngineOptions().followSourceRate ? 1 : 0;
    r.hw.upmix = player.DspPart().Ports().Settings().Upmix ? 1 : 0;
    r.hw.hwVolume = player.DspPart().ProfileHwVolume() ? 1 : 0;
    r.hw.processing64bit = player.DspPart().Ports().EngineOptions().Sfx64Bit ? 1 : 0;
    r.hw.deviceEfx = player.DspPart().Ports().EngineOptions().EfxHW ? 1 : 0;
    r.hw.oversample = player.DspPart().Ports().EngineOptions().SfxOversample;
    r.hw.oversampleFreqMax = player.DspPart().Ports().EngineOptions().SfxOversampleFreqMax;
    r.dsd = {static_cast<uint8_t>(player.DspPart().Ports().EngineOptions().DSDDoP ? 1 : 0),
             static_cast<uint8_t>(player.DspPart().Ports().EngineOptions().SfxDoPToDSD ? 1 : 0),
             static_cast<uint8_t>(player.DspPart().Ports().Settings().SfxDSDVolCtrl ? 1 : 0)};
    r.pcmToDsd = {
        static_cast<uint8_t>(player.DspPart().Ports().EngineOptions().SfxPCMToDSD ? 1 : 0),
        player.DspPart().Ports().EngineOptions().SfxPCMToDSDType,
        static_cast<uint8_t>(player.DspPart().Ports().EngineOptions().SfxPCMToDSDThread ? 1 : 0)};
}

}  // namespace

void CPlayerDsp::ApplyDspState(SDspState* profile, bool force, bool quiet) {
    if (profile == nullptr) return;
    if (!force && profile == DspOptions().activeProfile) return;

    // 1. The record becomes the applied one; nothing flows back while it is
    // applied.
    // The profile current before this one, by id: its record may have gone
    // from the list since.
    const bool hadPrevious = DspOptions().activeProfile != nullptr;
    const int64_t previousId = DspOptions().activeProfileId;
    DspPart().TakeProfile(profile);
    if (CAudioProfiles* profiles = settings::GetAudioProfiles()) profiles->currentId = profile->id;
    CFlagScope applying(MutableDspOptions().applyingProfile);
    const SDspState& p = *profile;

    // 2. Automatic gain by peak analysis.
    SetAgpEnabled(p.agpActive != 0);

    // 3. Equaliser: off, the profile's preset made current, then its switch.
    SetEqEnabled(false);
    int32_t eqPreset = p.eq.preset;
    if (eqPreset == 0 || eqPreset == kProfileNoPreset) eqPreset = DspPart().FirstEqPresetId();
    if (eqPreset != kProfileNoPreset && eqPreset != DspOptions().currentEqPresetId) {
        if (SEQPresetRef* reference = LockEqPreset(eqPreset)) {
            SetCurrentEqPreset(reference, true);
            ReleaseEqPresetRef(reference);
        }
    }
    SetEqEnabled(p.eq.active != 0);

    // 4. Frequency-response correction: the switch goes off, the profile's
    // preset is put in force (none when the list lacks it), the switch goes
    // back to the profile's. The profile's id stays the saved one, also
    // while its preset is missing, so a later list still finds it.
    DspPorts().SetFrcEnabled(false);
    DspPart().SetProfileFrcPresetId(p.fc.preset);
    SelectFrcPresetById(p.fc.preset, false, !quiet);
    DspPorts().SetFrcEnabled(p.fc.active != 0);

    // 5. and 6. Compressor and automatic gain control: off, the slot, then
    // the switch (the switch builds the block from the slot's preset).
    SetCompressorEnabled(false);
    MutableDspOptions().compressorId =
        dsp::ClampPresetSlot(p.compressor.preset, DspOptions().compressorPresets.size());
    SetCompressorEnabled(p.compressor.active != 0);
    SetAgcEnabled(false);
    MutableDspOptions().agcId = dsp::ClampPresetSlot(p.agc.preset, DspOptions().agcPresets.size());
    SetAgcEnabled(p.agc.active != 0);

    // 7. The per-sound filter: off, the profile's record, its switch.
    DspPorts().SetSoundFilter(false);
    MutableDspOptions().soundFilter = {static_cast<uint32_t>(p.recFilter.id), p.recFilter.freq,
                                       static_cast<uint32_t>(p.recFilter.ptype), p.recFilter.param,
                                       p.recFilter.gain};
    MutableDspOptions().soundFilterFrequency = p.recFilter.freq;
    DspPorts().SetSoundFilter(p.recFilter.active != 0);

    // 8. The silence detector: off, the profile's values, its switch.
    DspPorts().SetOutputStageOption(false);
    DspPorts().SetOutputStageParams(p.silence.silenceThreshold, p.silence.timeSilence,
                                    p.silence.timeSound);
    DspPorts().SetOutputStageOption(p.silence.active != 0);

    // 9. Dither: off, the profile's type, its switch.
    DspPorts().SetDitherEnabled(false);
    DspPorts().StoreSetting(&SSettingsBlock::DitherType, p.dither.type);
    DspPorts().SetDitherEnabled(p.dither.active != 0);

    // 10. Tempo.
    SetTempoEnabled(p.tempoActive != 0);

    // 11. and 12. Crossfeed and surround (each acts on the master mix only
    // while the stereo DSP type selects it).
    SetCrossfeedEnabled(false);
    MutableDspOptions().crossfeedId =
        dsp::ClampPresetSlot(p.crossfeed.preset, DspOptions().crossfeedPresets.size());
    SetCrossfeedEnabled(p.crossfeed.active != 0);
    SetSurroundEnabled(false);
    MutableDspOptions().surroundId =
        dsp::ClampPresetSlot(p.surround.preset, DspOptions().surroundPresets.size());
    SetSurroundEnabled(p.surround.active != 0);

    // 13. The stereo DSP type.
    DspPorts().SetStereoDspType(static_cast<int32_t>(p.stereoDsp));

    // 14. Crossover.
    DspPorts().SetCrossoverEnabled(false);
    MutableDspOptions().crossoverId =
        dsp::ClampPresetSlot(p.crossover.preset, DspOptions().crossoverPresets.size());
    DspPorts().SetCrossoverEnabled(p.crossover.active != 0);

    // 15. Pseudo-stereo: the per-sound effect off, then the profile's switch.
    DspPorts().SetTrackEffect(false);
    DspPorts().SetTrackEffect(p.pseudostereoActive != 0);

    // 16. Plug-ins: the running chain's states belong to the profile that
    // switched them on, so they go into that record (and its store) before
    // the chain goes off; the new profile's own states then apply.
    // The record is found again by its id (none, or gone: the states are not
    // kept); the profile being applied is never written.
    if (DspPart().PluginsEnabled()) {
        CAudioProfiles* profiles = settings::GetAudioProfiles();
        SDspState* previous =
            hadPrevious && profiles != nullptr ? profiles->Find(previousId) : nullptr;
        if (previous == profile) previous = nullptr;
        if (CVstMgr* plugins = settings::GetVstMgr()) {
            if (previous != nullptr) plugins->WriteEffectStates(previous->vst.state);
            plugins->Commit();
        }
        DspPart().SetPluginsEnabled(false);
        if (previous != nullptr) profiles->Save(previous->id, nullptr);
    }
    SetVst3Enabled(p.vst.active != 0);

    // 17. The preamp used while the equaliser is off.
    DspPorts().StoreSetting(&SSettingsBlock::AGPResetGainValue, p.preamp);
    // The equaliser's switch above set the preamp the record before this
    // one held; with the equaliser off it is this profile's that plays
    // (as the switch sets it, unless a track's stored gain owns it).
    if (!DspPorts().Settings().EqEnabled &&
        (!DspOptions().trackGainInForce || DspOptions().trackKeepPreamp))
        SetPreampGain(dsp::DecibelToMillibel(p.preamp), true, true);
    DspPart().SetAgpLastTrackId(0);
    DspPorts().PostAnalysisUpdate(1);

    // 18. and 19. Follow the source rate; up-mix.
    DspPorts().SetFollowSourceRate(p.hw.followSrcFreq != 0, true);
    if ((p.hw.upmix != 0) != DspPorts().Settings().Upmix) SetUpmix(p.hw.upmix != 0);

    // 20. Hardware volume.
    DspPart().SetProfileHwVolume(p.hw.hwVolume != 0);
    DspPorts().SetHwGainSlider(DspPart().ProfileHwVolume());

    // 21. Oversampling.
    if (p.hw.oversample != DspPorts().EngineOptions().SfxOversample) SetOversample(p.hw.oversample);
    if (p.hw.oversampleFreqMax != DspPorts().EngineOptions().SfxOversampleFreqMax)
        SetOversampleMaxRate(static_cast<int32_t>(p.hw.oversampleFreqMax));

    // 22. and 23. DSD and PCM-to-DSD (each re-opens the output when needed).
    DspPorts().SetDsdOptions(p.dsd.active != 0, p.dsd.native != 0, p.dsd.volCtrl != 0);
    DspPorts().SetPcmToDsdOptions(p.pcmToDsd.active, p.pcmToDsd.type, p.pcmToDsd.thread);

    // 24. Device effects.
    DspPorts().SetEfxHW(p.hw.deviceEfx != 0, quiet);

    // 25. The profile list moves its selection to the profile, the DSP
    // settings show the new switches.
    if (!DspPorts().InterfaceSuspended() && !quiet && DspPorts().HasGui()) {
        if (gfx::IGUIWindow* list = DspPorts().GuiRoot()->FindWindow(kProfileListWindow)) {
            const auto id = static_cast<uint64_t>(p.id);
            const gfx::SGUIWindowParams params{static_cast<uint32_t>(id),
                                               static_cast<uint32_t>(id >> 32), 0};
            list->PostEvent(kProfileSelectionEvent, &params);
        }
        ui::RebuildListWindow(DspPorts().GuiRoot(), kDspSettingsWindow);
    }

    // 26. The miscellaneous row carries the output options; the 64-bit
    // switch saves and restarts the engine after everything else.
    DspPorts().SetDirtyFlag(settings::kAreaMisc);
    DspPorts().Set64BitEngine(p.hw.processing64bit != 0);

    // 27.
    const SEventArg argument{kEventArgId, p.id};
    DspPorts().DispatchOnBus("DEVENT_TYPE__PROFILE", &argument);
}

void CPlayerDsp::SetVst3Enabled(bool on) {
    CVstMgr* plugins = settings::GetVstMgr();
    if (plugins == nullptr || on == DspPart().PluginsEnabled()) return;
    SDspState* profile = DspOptions().activeProfile;
    if (on) {
        DspPart().SetPluginsEnabled(true);
        plugins->Reload(true);
        if (profile != nullptr) plugins->ReadEffectStates(profile->vst.state);
    } else {
        // The running chain's states go into the record they belong to,
        // also while a profile is applied.
        if (profile != nullptr) plugins->WriteEffectStates(profile->vst.state);
        plugins->Commit();
        DspPart().SetPluginsEnabled(false);
    }
    NoteDspChange([on](SDspState& s) { s.vst.active = on ? 1 : 0; });
}

void CPlayerDsp::SetEffectPluginsEnabled(bool on) { SetVst3Enabled(on); }

void CPlayerDsp::StoreVst3States() {
    CVstMgr* plugins = settings::GetVstMgr();
    if (plugins == nullptr || !DspPart().PluginsEnabled() || DspOptions().activeProfile == nullptr)
        return;
    plugins->WriteEffectStates(DspOptions().activeProfile->vst.state);
    DspPorts().SetDirtyFlag(CPlayerState::kProfilesDirtyBit);
}

void CPlayerDsp::StopPluginChain() {
    if (!DspPart().PluginsEnabled()) return;
    StoreVst3States();
    if (CVstMgr* plugins = settings::GetVstMgr()) plugins->Commit();
}

namespace dsp {

bool CanApplyProfileNow(const CPlayerDsp& player) {
    const CRecorder* recorder = CRecorder::Instance();
    // A capture that runs or stands open (held) takes a profile at once.
    if (recorder != nullptr &&
        (recorder->CaptureState() & (sfx::kCaptureStateCapturing | sfx::kCaptureStateOpen)) != 0)
        return true;
    return player.DspPart().Ports().CurrentSound() == 0;
}

void SelectAutomaticProfile() {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return;
    profiles->defaultId = 0;
    profiles->pendingId = 0;
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder != nullptr && recorder->IsCapturing()) {
        const int64_t bound = profiles->FindForDevice(recorder->DeviceId());
        profiles->Select(bound != 0 ? bound : CAudioProfiles::kRecordProfileId, false);
        return;
    }
    if (profiles->currentId == CAudioProfiles::kPlaybackProfileId) return;
    profiles->Select(CAudioProfiles::kPlaybackProfileId, false);
}

bool ApplyPendingProfile(CPlayerDsp& player) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr || profiles->pendingId == 0) return false;
    const int64_t id = profiles->pendingId;
    profiles->pendingId = 0;
    // Deleted meanwhile, or handed back to the automatic choice: nothing waits.
    if (profiles->Find(id) == nullptr || profiles->defaultId != id) return false;
    if (profiles->currentId != id || player.DspOptions().activeProfile == nullptr)
        profiles->Select(id, true);
    player.DspPart().Ports().SetDirtyFlag(settings::kAreaMisc);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "profiles: the profile %lld applies with the next sound",
                         static_cast<long long>(id));
    return true;
}

void SelectPlaybackProfile(CPlayerDsp& player) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return;
    if (ApplyPendingProfile(player)) return;
    // "Not already" means the record the player applied: after a start it
    // has applied none, so the first play applies the stored profile.
    if (player.DspOptions().activeProfile != nullptr &&
        player.DspOptions().activeProfileId == CAudioProfiles::kPlaybackProfileId)
        return;
    // Only the recording's own profile gives way at a play: a profile the
    // output's binding or the user chose stays (replaced at every play, a
    // profile bound to the headphones held until the sound started again).
    if (player.DspOptions().activeProfile != nullptr &&
        player.DspOptions().activeProfileId != CAudioProfiles::kRecordProfileId)
        return;
    // The first play after a start: a user profile stored as the current one
    // (chosen in the profile list before the restart) is applied again and
    // stays the remembered choice; the built-in profile would drop it.
    if (player.DspOptions().activeProfile == nullptr &&
        !CAudioProfiles::IsSystemId(profiles->currentId) && profiles->currentId != 0 &&
        profiles->Find(profiles->currentId) != nullptr) {
        profiles->Select(profiles->currentId, true);
        return;
    }
    SDspState* record = profiles->Find(CAudioProfiles::kPlaybackProfileId);
    if (record == nullptr) return;
    // A record never stored (the first start), or one older than a change the
    // user made before this first play: the player's state is the newer one,
    // so the record takes it instead of undoing it, and is saved.
    if (player.DspOptions().activeProfile == nullptr &&
        (!record->stored || player.DspPart().ChangedUnapplied())) {
        CaptureDspState(player, *record);
        record->stored = true;
        player.DspPart().TakeChangedUnapplied();
        player.DspPart().TakeProfile(record);
        profiles->currentId = record->id;
        player.DspPart().Ports().SetDirtyFlag(CPlayerState::kProfilesDirtyBit);
        return;
    }
    profiles->Select(CAudioProfiles::kPlaybackProfileId, false);
}

}  // namespace dsp

}  // namespace ovix::mp

namespace ovix::mp {}  // namespace ovix::mp
