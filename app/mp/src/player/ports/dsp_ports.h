// What the DSP part (dsp/dsp_part_data.h and the player's DSP operations in
// dsp/) asks of the rest of the player: the library database and the
// analysis settings its workers run with, the network state, the task that
// takes a worker's result to the main thread; of the core, the settings it
// reads and the few it stores, the posts and the bus; of the lists, the
// playing track and the library lists a bound preset opens; of the playback, the output
// stage's switches a profile sets and what the current sound is; of the
// screens, the displays a DSP change redraws. The player implements it
// (host/player_dsp_ports.cpp) and hands it to the part when it makes it; the DSP
// reaches nothing above it otherwise.
//
// Threads: the main thread under the global player lock, except
// PostAnalysisTask and PostPeakOvershoot, which any thread may call.
#pragma once

#include <cstdint>
#include <memory>

#include "player/ports/playback_ports.h"
#include "player/ports/screen_calls.h"
#include "player/ports/setting_stores.h"

namespace ovix::mp {
class CDb;
class CPlayer;
class CPlayList;
struct PLEntry;
struct SEngineOptions;
struct SSettingRowValues;
struct SSettingsBlock;
}  // namespace ovix::mp
namespace oxautil {
class EventObject;
}
namespace ovix::mp::util {
struct STrackText;
}
namespace ovix::gfx {
class IGUIManager;
}

namespace ovix::mp {
// PostEqUiRebuild's flags for the whole equaliser view: curve, panel values
// and labels.
inline constexpr uint32_t kEqRebuildAll = 7;
}  // namespace ovix::mp

namespace ovix::mp::dsp {

// The settings the analysis workers take, as the settings rows hold them.
struct SAnalysisSettings {
    bool r128 = false;
    float referenceLufs = 0.0f;
    bool strict = false;
};

class IDspPorts : public ISettingStores {
public:
    virtual ~IDspPorts() = default;
    // The library database (null while none is open).
    virtual CDb* Database() = 0;
    virtual SAnalysisSettings AnalysisSettings() const = 0;
    virtual bool IsNetworkUsable() const = 0;
    // Whether the interface is suspended (no input, no drawing; the host's).
    virtual bool InterfaceSuspended() const = 0;
    // A worker's result (kind 1 gain, 0 tempo; analysed 1 stored, 0 removed)
    // for the main thread. Any thread.
    virtual void PostAnalysisTask(uint64_t trackId, uint8_t kind, uint8_t analysed,
                                  int32_t tempoBpm) = 0;
    // The automatic gain's worker found the level over by this much (dB).
    // Any thread.
    virtual void PostPeakOvershoot(float excessDb) = 0;

    // ---- the core: the settings, the posts, the bus, the frame ----
    // The settings block and the rows' values as the host holds them; the
    // few fields the DSP stores, one at a time, through the setting stores.
    virtual const SSettingsBlock& Settings() const = 0;
    virtual const SSettingRowValues& RowValues() const = 0;
    virtual bool StoreReplayGainModes(uint32_t bits, uint32_t mask) = 0;
    virtual bool StoreResamplerBits(uint32_t bits, uint32_t mask) = 0;
    virtual bool StoreSpectrumDelay(uint32_t delayMs) = 0;
    virtual void SetReplayGainDefault(float db) = 0;
    // The engine and output options (the playback's), read whole.
    virtual const SEngineOptions& EngineOptions() const = 0;
    // A settings area marked for the next save.
    virtual void SetDirtyFlag(uint32_t bit) = 0;
    // The task posted in place of a queued one of its type (the post owns it).
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;
    // The track opened again at its place, the USB device opened again, the
    // analysis displays refreshed (their flags), each as a task.
    virtual void PostReopenTrack() = 0;
    virtual void PostOpenUsbDevice(bool runNow, bool force) = 0;
    virtual void PostAnalysisUpdate(uint32_t flags) = 0;
    // The frame's time step (ms) and whether the player closes.
    virtual uint32_t FrameDelta() const = 0;
    virtual bool Closing() const = 0;

    // ---- the play as every part reads it (ports/play_state.h) ----
    virtual bool IsPlaying() const = 0;
    virtual uint32_t CurrentSound() const = 0;
    virtual uint32_t PreloadedSound() const = 0;
    virtual PLEntry* CurrentEntry() const = 0;
    virtual uint32_t OutputRouteKind() const = 0;
    virtual int32_t OutputKind() const = 0;

    // ---- the lists: the playing track, the library's lists ----
    virtual int64_t GetCurrentTrackId() const = 0;
    virtual CPlayList* ActiveList() const = 0;
    // The open list of the key (null: none); a library list opened (kind,
    // id; not registered) for a bound preset's check, and released after it.
    virtual CPlayList* FindPlayListByKey(uint64_t key) = 0;
    virtual CPlayList* OpenPlayList(int32_t kind, uint64_t id) = 0;
    virtual void ReleasePlayList(CPlayList* list) = 0;

    // ---- the playback: the current sound and the output stage ----
    // The sound of the handle plays DSD over PCM (no DSP reaches it).
    virtual bool IsDopSound(uint32_t sound) const = 0;
    // The open output device's id (0 none).
    virtual int64_t OpenDeviceId() const = 0;
    // The current track's texts (made on first use).
    virtual util::STrackText& TrackTextRecord() = 0;
    // The position display follows a change of speed (SeekToFraction).
    virtual void SeekToFraction(int32_t position, bool updateProgress, bool report) = 0;
    // A level set now ends the preamp ramp that would move it on.
    virtual void EndSoundGainRamp() = 0;
    virtual void RefreshMuteDisplay() = 0;
    // The stages a profile switches that the output stage keeps.
    virtual void SetFrcEnabled(bool on) = 0;
    virtual void SetSoundFilter(bool on) = 0;
    virtual void SetOutputStageOption(bool on) = 0;
    virtual void SetOutputStageParams(float thresholdDb, uint32_t silenceMs, uint32_t soundMs) = 0;
    virtual void SetDitherEnabled(bool on) = 0;
    virtual void SetStereoDspType(int32_t type) = 0;
    virtual void SetCrossoverEnabled(bool on) = 0;
    virtual void SetTrackEffect(bool on) = 0;
    virtual bool SetFollowSourceRate(bool on, bool apply) = 0;
    virtual void SetHwGainSlider(bool on) = 0;
    virtual bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl) = 0;
    virtual bool SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType,
                                    uint8_t pcmToDsdThread) = 0;
    virtual bool SetEfxHW(bool on, bool quiet) = 0;
    virtual bool Set64BitEngine(bool on) = 0;
    // The hardware options the DSP's set-up stores in the engine options
    // (the playback's): false when they hold the value already.
    virtual bool StoreOversample(uint8_t factor) = 0;
    virtual bool StoreOversampleFreqMax(uint32_t rate) = 0;
    virtual bool StoreExclusiveMode(bool exclusive, bool event) = 0;
    // The playback's fades between tracks cross (crossfade on with the
    // fades); the DSP defaults put the fade modes back (no crossfade, both
    // fade times 5250 ms).
    virtual bool CrossfadesTracks() const = 0;
    // The preamp's ramp of the playback: started from `from` to `to` (frames
    // at least every `frameMs` while it runs), and whether one runs.
    virtual void StartSoundGainRamp(int32_t durationMs, float from, float to, int32_t frameMs) = 0;
    virtual bool SoundGainRampRunning() const = 0;
    virtual void ResetFadeModes() = 0;
    // The silence detector's and the pseudo-stereo's values a profile
    // carries, as the playback keeps them.
    virtual SProfileSilence ProfileSilence() const = 0;
    virtual bool ProfilePseudoStereo() const = 0;

    // ---- the screens: what a DSP change redraws ----
    // A GUI is built (the displays below are there to follow).
    virtual bool HasGui() const = 0;
    // The GUI root, for the preset and profile lists the DSP finds or
    // rebuilds by their window ids; null while no GUI is built.
    virtual ovix::gfx::IGUIManager* GuiRoot() const = 0;
    // The main screen's level slider's knob moved to the value; an open gain
    // panel kept open while the level keeps changing.
    virtual void MoveLevelKnob(ui::ELevelSlider slider, int32_t value) = 0;
    virtual void NoteGainChange() = 0;
    virtual void UpdateEqWidgets() = 0;
    virtual void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) = 0;
    // The folder of the playing track (0 none).
    virtual uint64_t GetCurrentFolderId() const = 0;
    virtual void UpdateMeterEntries(float level) = 0;
    virtual void UpdateMeterWidgets() = 0;
    virtual void ClearSpectrumBars() = 0;
    // The main screen shows its first or its second page.
    virtual bool IsScreenPage0() const = 0;
    virtual bool IsScreenPage1() const = 0;
    // The gain control: whether the slider shows, its scale moved from the
    // old value to the new, the value texts, the whole control.
    virtual bool IsGainSliderShown(int32_t slider) const = 0;
    virtual void UpdateGainScale(bool force, float newValue, float oldValue) = 0;
    virtual void RefreshVolumeDisplay() = 0;
    virtual void RefreshGainControl() = 0;
};

// The part as the player holds it: made and freed where its data is seen.
class CDspPart;
struct SDspPartFree {
    void operator()(CDspPart* part) const;
};
using DspPartPtr = std::unique_ptr<CDspPart, SDspPartFree>;
DspPartPtr MakeDspPart(IDspPorts& ports);

// The player's side of the ports (host/player_dsp_ports.cpp).
std::unique_ptr<IDspPorts> MakeDspPorts(CPlayer& player);

}  // namespace ovix::mp::dsp
