// The DSP part's own data: the stages' live options (state/dsp_options.h),
// the three levels of the output path, the equaliser and correction preset
// lists and the equaliser panel's widgets, the gain and tempo analysis
// workers, the level analysis's state, the stored track gain of the current
// track, the profile's values that no stage setter keeps, and the request of
// a preset file import; the preset lists' indexes and lookups, and the
// profile a change is noted in, are its own operations. It writes these
// alone, but for the options, which the writers dsp_part.h names at
// DspOptions() write too; the rest of the player reads them through the calls
// below and reaches it through the player's DSP operations (dsp_part.h). What
// it needs of the player it asks through its port (ports/dsp_ports.h), and
// nothing else.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "player/ports/dsp_ports.h"
#include "player/state/dsp_options.h"

namespace ovix::mp {
class CNormalize;
class INormalizeHost;
struct SEQPresetRef;
struct SEqPanelState;
struct SEqPresetListState;
struct SFrcPresetListState;
}  // namespace ovix::mp

namespace ovix::mp::dsp {

// The stored gain of the current track's level analysis and what it
// replaced.
struct STrackGain {
    float normGain = 1.0f;  // linear
    float dcOffset = 0.0f;
    bool isRms = false;
    uint64_t trackId = 0;
    // The volume and preamp (mB) before the first stored gain; the volume is
    // -1 while no stored gain is in force.
    float savedVolume = -1.0f;
    int32_t savedPreampMb = 0;
};

// Level analysis: what wants it and what the analyser was told.
struct SAnalysisState {
    int32_t liveLevelDialogs = 0;  // never below 0
    bool running = false;          // the player wants results
    bool active = false;           // the analyser processes
    bool pauseWhenIdle = false;
    bool metersBlocked = false;
    std::array<uint8_t, 2048> levels{};  // the meters' level buffer
    int32_t noLevelYet = -1;
    // The master mix the output listener is installed on (null: none)
    // and the bus format and block it was set up for.
    void* listenerMaster = nullptr;
    uint32_t listenerRate = 0;
    uint32_t listenerChannels = 0;
    uint32_t listenerBlockFrames = 0;
    // The automatic gain's meter: its scale figure (segments per half of
    // its travel; 0 while no meter exists), the peak it holds (falling
    // by the figure a second) and the value it shows.
    int32_t agpMeterScale = 0;
    float agpPeakHold = 0.0f;
    int32_t agpMeterValue = 0;
};

class CDspPart {
public:
    explicit CDspPart(IDspPorts& ports);
    ~CDspPart();
    CDspPart(const CDspPart&) = delete;
    CDspPart& operator=(const CDspPart&) = delete;

    IDspPorts& Ports() const { return ports_; }

    // ---- the stages' live options --------------------------------------------
    // What every part reads of the chain's state; the mutable record is for
    // the writers CPlayerDsp::DspOptions() names.
    const SDspOptions& Options() const { return options_; }
    SDspOptions& MutableOptions() { return options_; }
    // A DSP change noted in the active profile's record by `note`: dropped
    // while a profile is applied or the settings rows load; before the first
    // profile is applied the part keeps only that a change came (the profile
    // then takes the player's values). True when the record took it, which
    // is then to be saved.
    bool NoteChange(const std::function<void(SDspState&)>& note);
    // The record becomes the active profile; its id is kept apart, for the
    // record may leave the profile list while the player still names it.
    void TakeProfile(SDspState* record);
    // A record that leaves the profile list is no longer the active one.
    void ForgetProfile(const SDspState* record);
    // Set while the start-up pass loads and applies the settings rows.
    void SetSettingsLoading(bool on) { options_.loadingSettings = on; }

    // ---- the levels of the output path ---------------------------------------
    // The device volume (0..1 in steps of 0.01), the global software volume
    // (the engine listener's gain) and the preamp (the current sound's
    // gain), linear, the last two with their millibel copies: a level is
    // stored before it is applied, so the copy may lead its linear value.
    float VolumeLevel() const { return volumeLevel_; }
    void SetVolumeLevel(float level) { volumeLevel_ = level; }
    float MasterVolume() const { return masterVolume_; }
    void SetMasterVolume(float gain) { masterVolume_ = gain; }
    int32_t MasterVolumeMb() const { return masterVolumeMb_; }
    void SetMasterVolumeMb(int32_t millibel) { masterVolumeMb_ = millibel; }
    float SoundGain() const { return soundGain_; }
    void SetSoundGain(float gain) { soundGain_ = gain; }
    int32_t SoundGainMb() const { return soundGainMb_; }
    void SetSoundGainMb(int32_t millibel) { soundGainMb_ = millibel; }
    // The global volume in millibel: stored, its linear value and the engine
    // listener's gain with it when `apply`; with a GUI the volume slider's
    // knob (when `writeSlider`), the gain control and the mute display
    // follow.
    void SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply);
    // A level's change (dB, or the device volume 0..1) on the gain control:
    // its scale follows only while the slider (ui::ELevelSlider) shows, the
    // marks of another slider's scale meaning nothing for it; the value
    // texts follow either way.
    void ShowLevelChange(int32_t slider, float newValue, float oldValue);

    // ---- the preset lists and the equaliser panel, each made on first use
    SEqPresetListState& EqPresets() const;
    SFrcPresetListState& FrcPresets() const;
    SEqPanelState& EqPanel();
    // The equaliser preset of the id, one reference added; null for none.
    SEQPresetRef* LockEqPreset(int32_t presetId) const;
    // The equaliser list's indexes made again from the list: by id (of two
    // presets with one id the later one) and by device (in list order). The
    // first preset's id, kNoEqPreset for an empty list.
    int32_t RebuildEqPresetIndex();
    // The first preset in list order bound to the device, one reference
    // added; null when none is bound to it.
    SEQPresetRef* LockDeviceEqPreset(int64_t deviceId) const;
    // The id of the list's first preset, kNoEqPreset when it has none.
    int32_t FirstEqPresetId() const;
    int32_t MaxEqPresetId() const;
    // The correction list's device index made again: each device's presets,
    // the later one in the list first.
    void RebuildFrcPresetIndex();
    // The correction preset of the id, one reference added; null for none
    // (-1 names none).
    SEQPresetRef* LockFrcPreset(int32_t id) const;
    int32_t MaxFrcPresetId() const;

    // ---- the analysis workers ----------------------------------------------
    // The worker of the mode (CNormalize::kModeGain or kModeTempo), made and
    // started on first use and handed the analysis settings as they stand;
    // null when it cannot start (no database, a failed start).
    CNormalize* Worker(int32_t mode);
    // The worker of the mode when it exists.
    CNormalize* PeekWorker(int32_t mode) const;
    // The worker handed over (the caller stops it by letting it go).
    std::unique_ptr<CNormalize> TakeWorker(int32_t mode);
    // Both workers stopped and gone; the player's side of them stays.
    void StopWorkers();
    // A result for the main thread (kind 1 gain, 0 tempo; analysed 1 stored,
    // 0 removed), its tempo to the nearest whole beat. Any thread.
    void PostAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed, float tempo);

    // ---- the stored track gain ---------------------------------------------
    const STrackGain& TrackGain() const { return trackGain_; }
    // A stored gain comes into force for the track; `SaveLevels` first keeps
    // what it replaces.
    void SaveLevelsBeforeGain(float volume, int32_t preampMb);
    void TakeTrackGain(uint64_t trackId, float normGain, float dcOffset, bool isRms);
    // No stored gain is in force: the record's defaults.
    void ClearTrackGain();
    // The track's gain is worked out again at its next application.
    void ForgetTrackGainTrack() { trackGain_.trackId = 0; }
    // The level of the stored gain as a dialog set it (linear).
    void SetTrackGainLevel(float normGain) { trackGain_.normGain = normGain; }
    // The ReplayGain value the dialogs show (dB).
    float ShownReplayGainDb() const { return shownReplayGainDb_; }
    void SetShownReplayGainDb(float db) { shownReplayGainDb_ = db; }

    // ---- what the DSP profile carries besides the stages' own options ------
    int32_t ProfileFrcPresetId() const { return profileFrcPresetId_; }
    void SetProfileFrcPresetId(int32_t id) { profileFrcPresetId_ = id; }
    bool ProfileHwVolume() const { return profileHwVolume_; }
    void SetProfileHwVolume(bool on) { profileHwVolume_ = on; }
    // The effect plug-in stage is on.
    bool PluginsEnabled() const { return pluginsEnabled_; }
    void SetPluginsEnabled(bool on) { pluginsEnabled_ = on; }
    // The track for which the automatic gain last reset the preamp (0 none).
    uint64_t AgpLastTrackId() const { return agpLastTrackId_; }
    void SetAgpLastTrackId(uint64_t id) { agpLastTrackId_ = id; }
    // A DSP setter changed a value while no profile was applied; the taking
    // answers whether one did and forgets it.
    void MarkChangedUnapplied() { changedUnapplied_ = true; }
    bool ChangedUnapplied() const { return changedUnapplied_; }
    bool TakeChangedUnapplied() { return std::exchange(changedUnapplied_, false); }

    // ---- a preset file import's request ------------------------------------
    // The preset the picked file replaces (one reference held; none to add
    // new presets) and the kind (0 none, 1 equaliser, 2 correction). Setting
    // a request drops the one before.
    void SetImportRequest(SEQPresetRef* target, int32_t kind);
    // The request handed over and cleared: the caller owns the reference.
    std::pair<SEQPresetRef*, int32_t> TakeImportRequest();
    // The request dropped, its reference released.
    void ClearImportRequest();
    const SEQPresetRef* ImportTarget() const { return importTarget_; }
    int32_t ImportKind() const { return importKind_; }

    // ---- the creation word of new sounds ----
    // The output configuration's flags new sounds are made with: the
    // resampling mode's bits (0x400000 quality, 0x800000 audiophile, as the
    // settings row's resampler flags hold them) with 0x1000000, which makes
    // them the resampler's minimum-phase kinds (9 and 10; without it 6 and
    // 7). The mode's setter keeps the word in step with the row's flags:
    // only the mode's bits are taken from them, every other bit is kept.
    static constexpr uint64_t kResamplingModeBits = 0x200000 | 0x400000 | 0x800000;
    static constexpr uint64_t kResamplingMinimumPhase = 0x1000000;
    uint64_t SoundCreateFlags() const { return soundCreateFlags_; }
    void FollowResamplerFlags(uint32_t rowFlags) {
        soundCreateFlags_ = (soundCreateFlags_ & ~kResamplingModeBits) |
                            (static_cast<uint64_t>(rowFlags) & kResamplingModeBits);
    }

    // ---- the level analysis ----
    SAnalysisState& Analysis() { return analysis_; }
    const SAnalysisState& Analysis() const { return analysis_; }
    // A live level dialog opened or closed (never fewer than none).
    void CountLevelDialog(bool opened);
    // The meters' levels gone: the buffer silent, no level come yet.
    void ClearLevels();

private:
    IDspPorts& ports_;
    SDspOptions options_;
    float volumeLevel_ = 1.0f;
    float masterVolume_ = 1.0f;
    float soundGain_ = 1.0f;
    int32_t masterVolumeMb_ = 0;
    int32_t soundGainMb_ = 0;
    mutable std::unique_ptr<SEqPresetListState> eqPresets_;
    std::unique_ptr<SEqPanelState> eqPanel_;
    // The workers' side of the player outlives them.
    std::unique_ptr<INormalizeHost> workerHost_;
    std::unique_ptr<CNormalize> normalizer_;
    std::unique_ptr<CNormalize> bpmAnalyzer_;
    mutable std::unique_ptr<SFrcPresetListState> frcPresets_;
    STrackGain trackGain_;
    float shownReplayGainDb_ = 0.0f;
    int32_t profileFrcPresetId_ = -1;
    bool profileHwVolume_ = true;
    bool pluginsEnabled_ = false;
    uint64_t agpLastTrackId_ = 0;
    bool changedUnapplied_ = false;
    SEQPresetRef* importTarget_ = nullptr;
    int32_t importKind_ = 0;
    SAnalysisState analysis_;
    uint64_t soundCreateFlags_ = kResamplingMinimumPhase | 0x400000;
};

}  // namespace ovix::mp::dsp
