// The three levels of the output path: the global software volume (the
// engine listener's gain), the preamp (the current sound's gain) and the
// device volume (the platform's system volume or the output driver's own
// volume, reached through the engine client), with their unit conversions.
#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/recorder/recorder.h"
#include "player/core/event_bus.h"
#include "player/core/net_outputs.h"
#include "player/core/process_services.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/state/engine_options.h"
#include "player/state/route_bits.h"
#include "player/state/settings_block.h"
#include "services/global_services.h"
#include "settings/device_volumes.h"
#include "settings/dsp_state.h"
#include "settings/setting_areas.h"
#include "upnp/cast/cast_host.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;

// Rounds to a multiple of 0.01 (halves away from zero) and snaps to 1 within
// the unity tolerance and to 0 at or below 1e-6.
float SnapVolume(float v) {
    v = static_cast<float>(std::round(static_cast<double>(v) * 100.0) / 100.0);
    if (dsp::IsUnity(v)) return 1.0f;
    if (std::fabs(v) <= 1e-6f) return 0.0f;
    return v;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The driver class the volume calls name: a network renderer's driver is not
// the configured device's, so its own (the open output's) is taken.
uint32_t VolumeDriverKind(const System& client, bool network) {
    if (network) {
        sfx::SMasterMixStatus status{};
        sfx::IMasterMix* master = client.masters[dsp::kPlayerBackend];
        if (master != nullptr && master->GetStatus(&status, sizeof status) == sfx::result::kOk &&
            status.driverInfo != nullptr)
            return status.driverInfo->device.driverClass;
    }
    return client.device.driverKind;
}

// The gain control's sliders as IsGainSliderShown names them.
constexpr auto kShownPreamp = static_cast<int32_t>(ui::ELevelSlider::kPreamp);
constexpr auto kShownDevice = static_cast<int32_t>(ui::ELevelSlider::kGlobal);

// The knobs of the main screen's three level sliders at the stored levels.
void ShowLevelsOnSliders(const dsp::CDspPart& levels) {
    ui::MoveLevelKnob(ui::ELevelSlider::kVolume, levels.MasterVolumeMb());
    ui::MoveLevelKnob(ui::ELevelSlider::kPreamp, levels.SoundGainMb());
    ui::MoveLevelKnob(ui::ELevelSlider::kGlobal,
                      static_cast<int32_t>(std::lround(levels.VolumeLevel() * 100.0f)));
}

}  // namespace

void CPlayerDsp::SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply) {
    DspPart().SetGlobalVolume(millibel, writeSlider, apply);
}

void CPlayerDsp::SetPreampGain(int32_t millibel, bool writeSlider, bool apply) {
    dsp::CDspPart& levels = DspPart();
    const float oldDb = static_cast<float>(levels.SoundGainMb()) / 100.0f;
    levels.SetSoundGainMb(millibel);
    if (apply) {
        // A level set now ends a ramp that would move it on.
        DspPorts().EndSoundGainRamp();
        levels.SetSoundGain(dsp::MillibelToLinear(millibel));
        const float soundGain = levels.SoundGain();
        // Without a current sound the gain is only stored; a new sound takes it.
        if (sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound()))
            sound->SetVolume(soundGain);
        // A linked next sound too: the engine goes on into it by itself and
        // the player sees the track change only a frame later, so its first
        // blocks would play at the level it was made with.
        if (sfx::ISound* next = dsp::SoundOf(DspPorts().PreloadedSound()))
            next->SetVolume(soundGain);
        // What is heard of a recording takes the preamp as a track does.
        if (const CRecorder* recorder = CRecorder::Instance())
            if (sfx::ISound* monitor = recorder->MonitorSound()) monitor->SetVolume(soundGain);
    }
    if (DspPorts().HasGui()) {
        if (writeSlider) ui::MoveLevelKnob(ui::ELevelSlider::kPreamp, millibel);
        ui::NoteGainChange();
        DspPart().ShowLevelChange(kShownPreamp, static_cast<float>(millibel) / 100.0f, oldDb);
    }
}

void CPlayerDsp::SetDeviceVolume(int32_t percent, bool updateSlider, bool setHardware,
                                 bool setPlatform) {
    const float v = SnapVolume(Clamp01(static_cast<float>(std::max(percent, 0)) * 0.01f));
    const float old = DspPart().VolumeLevel();
    DspPart().SetVolumeLevel(v);
    if (setHardware || setPlatform) {
        if (setPlatform) platform::SetSystemVolume(v);
        // Without the platform's volume the row keeps it (`GlobalVolumeSW`).
        if (!platform::HasVolumeControl()) DspPorts().SetDirtyFlag(settings::kAreaGain);
        if (setHardware) SetHardwareVolume(1, v);
        if (util::SOutputVolumes* table = util::GetOutputVolumes()) {
            const uint32_t kind = routes::OutputKindIndex(DspPorts().OutputRouteKind());
            if (kind < kOutputKindCount) SetDeviceVolumes(*table, 1u << kind, v);
        }
        // The Cast sender and the renderer control read the stored network
        // volume from their own threads, as a copy.
        SyncNetOutputOptions();
        const SEventArg arg{kEventArgFloat, std::bit_cast<int64_t>(static_cast<double>(v))};
        DspPorts().DispatchOnBus("DEVENT_TYPE__VOLUME_GLOBAL", &arg);
    }
    if (DspPorts().HasGui()) {
        if (updateSlider)
            ui::MoveLevelKnob(ui::ELevelSlider::kGlobal,
                              static_cast<int32_t>(std::lround(v * 100.0f)));
        // An open gain panel stays while the volume keeps changing.
        ui::NoteGainChange();
        DspPart().ShowLevelChange(kShownDevice, v, old);
    }
}

void CPlayerDsp::SetVolumePercent(int32_t percent, bool updateSlider, bool setHardware,
                                  bool setPlatform) {
    SetDeviceVolume(percent, updateSlider, setHardware, setPlatform);
}

float CPlayerDsp::ScaleOutputVolume(int32_t direction, float level) const {
    return cast::ScaleOutputLevel(direction, level, DspPorts().Settings().OutVolumeLimit);
}

bool CPlayerDsp::ReadHardwareVolume(float& volume, uint32_t mode) const {
    System& client = System::Instance();
    float v = 0.0f;
    if (!client.GetDeviceVolume(
            dsp::kPlayerBackend,
            VolumeDriverKind(client, DspPorts().EngineOptions().networkOutput != nullptr), &v,
            mode == 1))
        return false;
    if (DspPorts().EngineOptions().networkOutput != nullptr) {
        v = ScaleOutputVolume(0, v);
    } else {
        const float o = DspPorts().EngineOptions().USBMinVolume;
        const float s = DspPorts().EngineOptions().USBMaxVolume;
        if (std::fabs(o) > 1e-6f) v = (v - o) / (1.0f - o);
        if (!dsp::IsUnity(s) && s != 0.0f) v /= s;
        v = SnapVolume(Clamp01(v));
    }
    volume = v;
    return true;
}

void CPlayerDsp::SetHardwareVolume(uint32_t mode, float volume) {
    System& client = System::Instance();
    float v = volume;
    if (DspPorts().EngineOptions().networkOutput != nullptr) {
        v = ScaleOutputVolume(1, v);
    } else {
        const float o = DspPorts().EngineOptions().USBMinVolume;
        const float s = DspPorts().EngineOptions().USBMaxVolume;
        if (std::fabs(o) > 1e-6f || !dsp::IsUnity(s)) {
            if (!dsp::IsUnity(s)) v *= s;
            if (std::fabs(o) > 1e-6f) v = o + (1.0f - o) * v;
            v = SnapVolume(Clamp01(v));
        }
        // A DSD-over-PCM stream must reach the converter untouched.
        if (DspPorts().IsDopSound(DspPorts().CurrentSound()) &&
            !DspPorts().Settings().SfxDSDVolCtrl)
            v = 1.0f;
    }
    client.SetDeviceVolume(
        dsp::kPlayerBackend,
        VolumeDriverKind(client, DspPorts().EngineOptions().networkOutput != nullptr), mode == 1,
        v);
}

void CPlayerDsp::RefreshLevelsFromOutput() {
    float device = 1.0f;
    dsp::CDspPart& levels = DspPart();
    levels.SetVolumeLevel(ReadHardwareVolume(device, 1) ? device : platform::GetSystemVolume());
    if (sfx::IListener* listener = System::Instance().listener) {
        levels.SetMasterVolume(listener->GetGain());
        levels.SetMasterVolumeMb(dsp::LinearToMillibel(levels.MasterVolume()));
    }
    RefreshVolumeControls();
}

void CPlayerDsp::RefreshVolumeControls() {
    if (util::IsShuttingDown() || DspPorts().Closing() || !DspPorts().HasGui()) return;
    ShowLevelsOnSliders(DspPart());
    DspPorts().RefreshGainControl();
}

float CPlayerDsp::VolumeLevelToShow() const {
    // The platform's system volume when the platform keeps one, else what
    // the output holds (its own volume, or the output bus's gain); a level
    // that cannot be read leaves the stored one.
    if (platform::HasVolumeControl()) return SnapVolume(Clamp01(platform::GetSystemVolume()));
    const float held = DspPart().VolumeLevel();
    float device = held;
    return ReadHardwareVolume(device, 1) ? device : held;
}

void CPlayerDsp::RefreshVolumeWidgets() {
    DspPart().SetVolumeLevel(VolumeLevelToShow());
    RefreshVolumeControls();
}

void CPlayerDsp::SetAgpEnabled(bool on) {
    DspPorts().StoreSetting(&SSettingsBlock::AGP, on);
    // The analysis runs while something needs it; the update decides.
    DspPorts().PostAnalysisUpdate(1);
    NoteDspChange([on](SDspState& s) { s.agpActive = on ? 1 : 0; });
    if (!on) {
        Analysis().agpPeakHold = 0.0f;
        Analysis().agpMeterValue = 0;
    }
    if (!DspPorts().HasGui()) return;
    RefreshVolumeWidgets();
    // A switch made elsewhere (a profile, a dialog) shows on the main screen.
    ui::ShowAutoGainButton(on);
}

void CPlayerDsp::SetAutoGainAnalysis(bool on) { SetAgpEnabled(on); }

}  // namespace ovix::mp
