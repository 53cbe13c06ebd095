// The output bus's stereo stage (crossfeed or surround) with its presets, the
// output dither, the resets of the stages' presets to the built-in ones
// (dsp/output_stage.h), and the output switches whose
// change needs the engine or the output device rebuilt: 64-bit processing,
// following the source rate, the DSD and PCM-to-DSD options, direct USB
// output, and the UPnP
// renderer and server roles. Every DSP setter notes its change in the active
// profile record.
#include <algorithm>
#include <cstring>

#include "player/dsp/output_stage.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/dsp_state.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

// A negative index becomes 0, since a direct cast would turn -1 into a huge size_t and an upper
// cap would then pick the last preset instead of the first. There is no upper bound here: the
// callers add their own by range check, std::min or modulo.
size_t Slot(int32_t index) { return index < 0 ? 0 : static_cast<size_t>(index); }

}  // namespace

// Crossfeed (type 0) and surround (type 1) exclude each other on the master mix: the one not
// chosen is taken off, then the chosen one is applied if it is enabled. Another type is stored and
// noted, but leaves both stages as they are.
void CPlayerPlayback::SetStereoDspType(int32_t type) {
    // Stored before anything is applied, because ApplySurround and ApplyCrossfeed return at once
    // when the stored type is not theirs.
    PlaybackPorts().PlayerDsp().MutableDspOptions().stereoDspType = type;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [type](SDspState& s) { s.stereoDsp = static_cast<uint32_t>(type); });
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (type == 1) {
        if (master != nullptr) master->SetCrossfeed(nullptr);
        // The chosen stage's switch and preset are noted along with the type, so the profile
        // record holds the whole state of the stage now in use.
        PlaybackPorts().PlayerDsp().NoteDspChange([this](SDspState& s) {
            s.surround.active = PlaybackPorts().PlayerDsp().DspOptions().surroundEnabled ? 1 : 0;
            s.surround.preset = PlaybackPorts().PlayerDsp().DspOptions().surroundId;
        });
        ApplySurround();
        // ApplySurround returns without touching the master when surround is disabled, so a stage
        // set earlier has to be cleared here.
        if (master != nullptr && !PlaybackPorts().PlayerDsp().DspOptions().surroundEnabled)
            master->SetSurround(nullptr);
    } else if (type == 0) {
        if (master != nullptr) master->SetSurround(nullptr);
        PlaybackPorts().PlayerDsp().NoteDspChange([this](SDspState& s) {
            s.crossfeed.active = PlaybackPorts().PlayerDsp().DspOptions().crossfeedEnabled ? 1 : 0;
            s.crossfeed.preset = PlaybackPorts().PlayerDsp().DspOptions().crossfeedId;
        });
        ApplyCrossfeed();
        if (master != nullptr && !PlaybackPorts().PlayerDsp().DspOptions().crossfeedEnabled)
            master->SetCrossfeed(nullptr);
    }
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().RefreshStereoDspButton(true);
}

// Only records the choice: the parameters reach the master mix through ApplyCrossfeed. An index
// outside 0 to 2 goes to the nearest end, so 7 selects preset 2, and choosing the current preset
// again notes no change.
void CPlayerPlayback::SetCrossfeedPreset(int32_t index) {
    const int32_t clamped = std::clamp(index, 0, 2);
    if (clamped == PlaybackPorts().PlayerDsp().DspOptions().crossfeedId) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().crossfeedId = clamped;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [clamped](SDspState& s) { s.crossfeed.preset = clamped; });
}

// Works as SetCrossfeedPreset does, with eight presets: -3 selects 0 and 12 selects 7.
// ApplySurround hands the values to the master mix.
void CPlayerPlayback::SetSurroundPreset(int32_t index) {
    const int32_t clamped = std::clamp(index, 0, 7);
    if (clamped == PlaybackPorts().PlayerDsp().DspOptions().surroundId) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().surroundId = clamped;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [clamped](SDspState& s) { s.surround.preset = clamped; });
}

// Sets the stage but never clears it: when crossfeed is disabled, or surround is the chosen type,
// the master keeps what it has. A caller that wants it off passes null to SetCrossfeed itself.
void CPlayerPlayback::ApplyCrossfeed() {
    if (!PlaybackPorts().PlayerDsp().DspOptions().crossfeedEnabled ||
        PlaybackPorts().PlayerDsp().DspOptions().stereoDspType != 0)
        return;
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr) return;
    // The stored id is bounded again on reading, so the table access stays in range even for an id
    // that did not come through SetCrossfeedPreset: -1 reads preset 0 and 5 reads preset 2.
    const SCrossfeedPreset& p =
        PlaybackPorts().PlayerDsp().DspOptions().crossfeedPresets[std::min<size_t>(
            Slot(PlaybackPorts().PlayerDsp().DspOptions().crossfeedId), 2)];
    const sfx::SCrossfeedParams params{p.Frequency, p.Level};
    master->SetCrossfeed(&params);
}

void CPlayerPlayback::ApplySurround() {
    if (!PlaybackPorts().PlayerDsp().DspOptions().surroundEnabled ||
        PlaybackPorts().PlayerDsp().DspOptions().stereoDspType != 1)
        return;
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr) return;
    const SSurroundPreset& p =
        PlaybackPorts().PlayerDsp().DspOptions().surroundPresets[std::min<size_t>(
            Slot(PlaybackPorts().PlayerDsp().DspOptions().surroundId), 7)];
    sfx::SSurroundParams params{};
    // The preset is copied byte for byte, so both structs must keep the same fields in the same
    // order. This check stops the build when the sizes differ, but two swapped fields of equal
    // size would pass it.
    static_assert(sizeof params == sizeof p);
    std::memcpy(&params, &p, sizeof params);
    master->SetSurround(&params);
}

// An index out of range is ignored, not clamped as in SetCrossfeedPreset, because clamping would
// overwrite a preset nobody asked to reset. Only the table changes: the master mix takes the
// values at the next ApplyCrossfeed.
void CPlayerPlayback::ResetCrossfeedPreset(int32_t index) {
    if (index < 0 || index > 2) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().crossfeedPresets[Slot(index)] =
        dsp::BuiltInCrossfeedPreset(Slot(index));
}

void CPlayerPlayback::ResetSurroundPreset(int32_t index) {
    if (index < 0 || index > 7) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().surroundPresets[Slot(index)] =
        dsp::BuiltInSurroundPreset(Slot(index));
}

void CPlayerPlayback::ResetCrossoverPreset(int32_t index) {
    if (index < 0 || index > 2) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().crossoverPresets[Slot(index)] =
        dsp::BuiltInCrossoverPreset(Slot(index));
}

void CPlayerPlayback::GetDefaultCompressorPreset(int32_t index, SCompressorPreset& values) const {
    values = *GetCompressorPresetDefaults(static_cast<uint32_t>(index));
}

// The slot written is the index modulo 3, while the defaults are looked up by the full index: 4
// writes slot 1 with the defaults of 4.
void CPlayerPlayback::ResetCompressorPreset(int32_t index) {
    if (index < 0) return;
    GetDefaultCompressorPreset(
        index, PlaybackPorts().PlayerDsp().MutableDspOptions().compressorPresets[Slot(index) % 3]);
}

void CPlayerPlayback::ResetAgcPreset(int32_t index) {
    if (index < 0) return;
    PlaybackPorts().PlayerDsp().MutableDspOptions().agcPresets[Slot(index) % 3] =
        dsp::BuiltInAgcPreset(Slot(index));
}

// Stores the kind without passing it to the master mix; SetDither does that, for instance when
// SetDitherEnabled turns dither on.
void CPlayerPlayback::SetDitherKind(int32_t kind) {
    if (kind == PlaybackPorts().Settings().DitherType) return;
    PlaybackPorts().StoreSetting(&SSettingsBlock::DitherType, kind);
    PlaybackPorts().PlayerDsp().NoteDspChange([kind](SDspState& s) { s.dither.type = kind; });
}

void CPlayerPlayback::SetDither(int32_t type) {
    // Negative types count as 0, the value SetDitherEnabled passes to switch dither off; cast
    // directly, -1 would become 4294967295.
    if (sfx::IMasterMix* master = dsp::OutputMaster())
        master->SetDither(static_cast<uint32_t>(std::max(type, 0)));
}

void CPlayerPlayback::SetDitherEnabled(bool on) {
    PlaybackPorts().PlayerDsp().MutableDspOptions().ditherEnabled = on;
    // Switching off sends 0 to the master but leaves the stored kind alone, so switching on again
    // brings back the same dither. The profile record likewise keeps the kind while dither is
    // inactive.
    SetDither(on ? PlaybackPorts().Settings().DitherType : 0);
    PlaybackPorts().PlayerDsp().NoteDspChange([this, on](SDspState& s) {
        s.dither.active = on ? 1 : 0;
        s.dither.type = PlaybackPorts().Settings().DitherType;
    });
}

bool CPlayerPlayback::Set64BitEngine(bool on) {
    // An unchanged value ends here, which spares playback a needless engine restart; the result
    // tells the caller whether anything changed.
    if (PlaybackPorts().EngineOptions().Sfx64Bit == on) return false;
    MutableEngineOptions(*this).Sfx64Bit = on;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [on](SDspState& s) { s.hw.processing64bit = on ? 1 : 0; });
    // The new value is marked and saved before the restart is posted, so the restart cannot run
    // ahead of it.
    PlaybackPorts().SetDirtyFlag(settings::kAreaMisc);
    PlaybackPorts().SaveSettings(true);
    // The engine starts again with the other build.
    PlaybackPorts().PostEngineRestart(false, 0);
    return true;
}

// The result reports a changed option, even when apply is false and no rate check is posted.
bool CPlayerPlayback::SetFollowSourceRate(bool on, bool apply) {
    if (PlaybackPorts().EngineOptions().followSourceRate == on) return false;
    MutableEngineOptions(*this).followSourceRate = on;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [on](SDspState& s) { s.hw.followSrcFreq = on ? 1 : 0; });
    // The rate check picks the output rate for the current track again.
    if (apply) PlaybackPorts().PostOutputRateCheck();
    return true;
}

bool CPlayerPlayback::SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl) {
    // Compared before the writes below, which would otherwise make every value look unchanged. The
    // three options live in two places, two in the engine options and one in the settings block,
    // yet one device open serves them all.
    const bool changed = PlaybackPorts().EngineOptions().DSDDoP != dsdDoP ||
                         PlaybackPorts().EngineOptions().SfxDoPToDSD != dopToDsd ||
                         PlaybackPorts().Settings().SfxDSDVolCtrl != dsdVolumeControl;
    MutableEngineOptions(*this).DSDDoP = dsdDoP;
    MutableEngineOptions(*this).SfxDoPToDSD = dopToDsd;
    PlaybackPorts().StoreSetting(&SSettingsBlock::SfxDSDVolCtrl, dsdVolumeControl);
    if (!changed) return false;
    PlaybackPorts().PlayerDsp().NoteDspChange([=](SDspState& s) {
        s.dsd.active = dsdDoP ? 1 : 0;
        s.dsd.native = dopToDsd ? 1 : 0;
        s.dsd.volCtrl = dsdVolumeControl ? 1 : 0;
    });
    PlaybackPorts().PostOpenUsbDevice(false, false);
    return true;
}

bool CPlayerPlayback::SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType,
                                         uint8_t pcmToDsdThread) {
    // The flags arrive as bytes and are reduced to bool before comparing, so a 2 over a stored
    // true is no change. The type is compared as it is.
    const bool on = pcmToDsd != 0;
    const bool thread = pcmToDsdThread != 0;
    const bool changed = PlaybackPorts().EngineOptions().SfxPCMToDSD != on ||
                         PlaybackPorts().EngineOptions().SfxPCMToDSDType != pcmToDsdType ||
                         PlaybackPorts().EngineOptions().SfxPCMToDSDThread != thread;
    MutableEngineOptions(*this).SfxPCMToDSD = on;
    MutableEngineOptions(*this).SfxPCMToDSDType = pcmToDsdType;
    MutableEngineOptions(*this).SfxPCMToDSDThread = thread;
    if (!changed) return false;
    PlaybackPorts().PlayerDsp().NoteDspChange([=](SDspState& s) {
        s.pcmToDsd.active = on ? 1 : 0;
        s.pcmToDsd.type = pcmToDsdType;
        s.pcmToDsd.thread = thread ? 1 : 0;
    });
    // The output opens again only where it changes what it plays: a device
    // with DSD rates, not for a DSD-over-PCM sound, and either conversion is
    // now on or the output still runs at a DSD rate.
    const bool runningDsd = sfx::mini::System::Instance().GetOutputDSDMultiple() != 0;
    if (!IsDopSound(PlayState().CurrentSound()) && PlaybackPart().OutputDevice().usbDsdCaps != 0 &&
        (on || runningDsd))
        PlaybackPorts().PostOpenUsbDevice(false, false);
    // True means the options changed, not that the device opens again: switching off while the
    // output runs at no DSD rate posts nothing and still returns true.
    return true;
}

bool CPlayerPlayback::SetDirectUsb(bool on) {
    if (PlaybackPorts().EngineOptions().SfxDirectUSB == on) return false;
    MutableEngineOptions(*this).SfxDirectUSB = on;
    // This engine has no USB output driver, so there is no driver factory to
    // switch and no hot-plug notifier to listen to: the engine start
    // registers one when a USB driver exists. Switching off lets go of the
    // USB hot-plug source kept for the driver kind (17).
    util::Player().NotifySettingChanged("SfxDirectUSB");
    if (!on) {
        auto& kept = MutableEngineOptions(*this).registeredObjects;
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->kind != kOutputUsb) continue;
            // The object is destroyed while its entry still holds the pointer; an entry with a
            // null object is simply removed.
            if (it->object != nullptr) it->object->Destroy();
            // Erasing invalidates the iterator, so the loop must end here; at most one entry goes
            // per call.
            kept.erase(it);
            break;
        }
    }
    return true;
}

// There is no check for a change: each call stores both roles, then posts them together, even when
// only one differs.
void CPlayerPlayback::SetUpnpServices(bool rendererOn, bool serverOn) {
    PlaybackPorts().StoreSetting(&SSettingsBlock::UPnPDMR, rendererOn);
    PlaybackPorts().StoreSetting(&SSettingsBlock::UPnPDMS, serverOn);
    PlaybackPorts().PostOwnUpnpDevices(rendererOn, serverOn);
}

}  // namespace ovix::mp
