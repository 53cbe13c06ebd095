// The player's operations defined in player/dsp/ (switches, effect chain,
// volumes, equaliser presets, profiles). It stands beside the player's
// tower, a base of the player of its own: its own data is the DSP part's
// (dsp/dsp_part_data.h), and what it needs of the rest of the player (the
// settings, the core's posts, the play's view, the lists, the playback and
// the screens) it asks through the DSP ports (ports/dsp_ports.h). What needs
// no more than the player's public face stands in headers of its own: the
// track's gain (track_gain.h), what new sounds are made with
// (new_sounds.h), which profile applies (profile_choice.h).
#pragma once

#include <functional>

#include "player/ports/dsp_ports.h"
#include "player/state/player_state.h"

namespace ovix::mp::dsp {
struct SAnalysisState;
}

namespace ovix::mp {

class CPlayerDsp {
public:
    // The part that owns the DSP's data (dsp/dsp_part_data.h), made by
    // AttachDspPart when the player is constructed.
    dsp::CDspPart& DspPart() const { return *dspPart_; }
    // The stages' live options, the DSP part's. Written through the mutable
    // record only by the DSP's files, the output stage's switches answering
    // its ports (playback/), the settings rows (host/rows/), the stages'
    // preset dialogs (ui/dsp/) and tests; the rest call the DSP's setters
    // (one value each: dsp/option_writes.h).
    const SDspOptions& DspOptions() const;
    SDspOptions& MutableDspOptions();
    // The level analysis's state (dsp/dsp_part_data.h): the screens' meters
    // and the playback's idle pause read it.
    dsp::SAnalysisState& Analysis();
    const dsp::SAnalysisState& Analysis() const;

    // ---- the volumes and the output's levels --------------------------------
    void SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply);
    void SetPreampGain(int32_t millibel, bool writeSlider, bool apply);
    // The device volume in percent (0 to 100).
    void SetDeviceVolume(int32_t percent, bool updateSlider, bool setHardware, bool setPlatform);
    // The device volume as the platform's volume command, the volume task
    // and the DSD set-up set it: SetDeviceVolume with the same arguments.
    void SetVolumePercent(int32_t percent, bool updateSlider, bool setHardware, bool setPlatform);
    // A level between the player's scale and a network output device's
    // (direction 1 player to device, 0 back) with "OutVolumeLimit".
    float ScaleOutputVolume(int32_t direction, float level) const;
    // The device's hardware volume (0..1) through the engine client, mapped by
    // the output's volume range; false when it cannot be read.
    bool ReadHardwareVolume(float& volume, uint32_t mode) const;
    void SetHardwareVolume(uint32_t mode, float volume);
    // Re-reads the device volume and the volume gain from the output (after
    // an output change) and redraws the level controls.
    void RefreshLevelsFromOutput();
    int32_t GetOutputFrequency() const;
    void RefreshVolumeWidgets();
    // The level (0..1) RefreshVolumeWidgets shows: the platform's system
    // volume when the platform keeps one, else what the output holds, else
    // the one held.
    float VolumeLevelToShow() const;
    // The main screen's volume sliders moved to the levels held, and the
    // volume display with them; nothing without a screen or while shutting
    // down. The refreshes that first read a level (from the output or the
    // platform) end with it.
    void RefreshVolumeControls();

    // ---- the track's gain (dsp/track_gain.h) and the resampler ------------
    // The current sound's gain again: the stored level gain in force (as
    // trackGain holds it) or else ReplayGain's.
    void ApplyCurrentTrackGain();
    void ApplyTrackGain(bool flag);
    void SetReplayGainDefaultValue(float db);
    void SetReplayGainType(uint32_t flags);
    void SetReplayGainAlbumList(bool albumList);
    void UpdateReplayGainState();
    // A stored track gain whose `IsRMS` flag is off is in force.
    bool PeakTrackGainInForce() const;
    // The preamp (dB) that applies now, and set at once or as a ramp.
    float GetEqPreamp();
    void SetAgpGain(bool ramp, float db);
    // The resampling quality: bits 0x200000-0x800000 of the sound flags
    // (0x400000 "quality", 0x800000 "audiophile") replaced; a change reaches
    // the current sound's resampler (dsp/new_sounds.h stores them alone).
    void SetResampleQuality(uint32_t bits);

    // ---- the stages of the chain -------------------------------------------
    void SetAgcEnabled(bool on);
    void SetCompressorEnabled(bool on);
    void SetCrossfeedEnabled(bool on);
    // 0 when switching on finds no current preset, else 1.
    int32_t SetEqEnabled(bool on);
    void SetReverbEnabled(bool on);
    void SetSurroundEnabled(bool on);
    void SetTempoEnabled(bool on);
    void SetTempoKeepPitch(bool keepPitch);
    void SetTempoValue(float tempoRatio);
    void SetPitchValue(float pitchRatio);
    void ApplyPitchEffect(bool on);
    // Brings the pitch stage in line with the tempo settings.
    void RefreshPitchEffect();
    void SetVst3Enabled(bool on);
    // The DSP settings' name of the plug-in chain switch.
    void SetEffectPluginsEnabled(bool on);
    void StoreVst3States();
    // Switches the stages named by the mask (0x1000 AGC, 0x4000 equaliser,
    // 0x2000 compressor, 0x20000 surround, 0x40000 crossfeed, 0x200 tempo,
    // 0x2 reverb) without noting anything in the profile.
    void SwitchDspStages(uint32_t mask, bool on);
    // The built-in defaults of the DSP stages.
    void ResetDspDefaults();
    // Creates (with a block, when absent), updates (with a block, when
    // present) or removes (without a block, when `active`) the effect of the
    // kind or descriptor in the output's chain; `active` follows the result.
    // Answers the newly created effect (owned by the chain), else null.
    ovix::sfx::IEffect* UpdateEffect(bool& active, uint64_t kind,
                                     const ovix::sfx::SEffectParams* params,
                                     const ovix::sfx::SEffectDescriptor* descriptor);
    void UpdateEffectOrder();
    // Pushes every value of the profile through the player's setters and
    // makes it the applied one; without force nothing happens when it is the
    // applied one already. Quiet leaves the profile and DSP windows alone.
    void ApplyDspState(SDspState* profile, bool force, bool quiet);
    // Notes a DSP change in the active profile record (when one is active and
    // neither a profile is applied nor the settings load): runs `note` on it
    // and marks the profiles for saving.
    void NoteDspChange(const std::function<void(SDspState&)>& note);

    // ---- the automatic gain ------------------------------------------------
    void SetAgpActive(bool active);
    void SetAgpEnabled(bool on);
    // The audio settings menu's switch: the automatic gain analysis on or
    // off, with the main screen's control following; marks no settings row
    // (the caller does).
    void SetAutoGainAnalysis(bool on);
    // The automatic gain by peak: task 100's body (the correction of the
    // preamp by the excess its payload holds), the correction itself
    // (nothing unless AGP is on, no track level without its own gain is in
    // force and no preamp ramp runs; the preamp lowered by the excess, not
    // below -30 dB; the worker restarted after an excess above 100 dB), the
    // worker's level step, the frame's step of the displays and of the
    // meter, and the worker's restart with its levels cleared.
    void PeakOvershootTask(oxautil::EventObject* task);
    void ApplyAgpCorrection(float excessDb);
    bool UpdateAgpLevel(bool keepSmoothing, bool wait);
    void UpdateAgpFrame();
    void UpdateAgpMeter();
    void RestartAgpAnalysis();

    // ---- the analysis workers ----------------------------------------------
    // GetNormalizer makes and starts the gain worker (mode 0) and
    // GetBpmAnalyzer the tempo worker (mode 1) on first use (null when it
    // cannot start) and hand it the analysis options as they stand; the Peek
    // calls only answer an existing one.
    CNormalize* GetNormalizer(int32_t mode);
    CNormalize* PeekNormalizer() const;
    CNormalize* GetBpmAnalyzer(int32_t mode);
    CNormalize* PeekBpmAnalyzer() const;
    // The worker of the mode handed over, and both workers stopped.
    std::unique_ptr<CNormalize> TakeAnalysisWorker(int32_t mode);
    void StopAnalysisWorkers();
    // A worker's result for the main thread (the part's PostAnalysisResult):
    // the task re-applies the playing track's gain or refreshes the tempo
    // lists and tells an open results screen. Any thread.
    void NotifyAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed, float tempo);
    // The results screen's own report (a removal, or track 0 after Undo).
    void PostAnalysisResult(uint64_t trackId, bool gainFlag, int32_t flag, float bpm);

    // ---- the level analysis, the meters and the spectrum --------------------
    void AttachDSPDataListener();
    void AddAnalysisClient(bool add);
    void AttachAnalysis();
    void DetachAnalysis(bool destroyFlag);
    // Stops (with release) or pauses the analysis and clears its displays.
    void ResetAnalysis(bool release);
    void ResetLevelDisplays();
    // The output listener is on the current output's master mix.
    bool HasOutputListener() const;
    void SetLevelWanted(bool flag);
    void SetSpectrumDelay(int32_t delayMs);
    void SetSpectrumWanted(bool flag);
    void UpdateAnalysis(uint32_t flags);
    // The analyser's current level value (the mean square the meter shows),
    // read atomically; false when no analyser exists.
    bool ReadMeterLevel(float& value) const;

    // ---- the equaliser preset list and the equaliser panel -----------------
    // The list (its state, dsp/eq_preset_list.h, is the DSP part's), made on
    // first use; main thread. The list holds one reference to each preset.
    EQPresetList& GetEqPresetList() const;
    SEqPanelState& EqPanel();
    void AddEqPreset(SEQPresetRef* reference, bool select, bool atFront);
    // A generated preset reply becomes a new equaliser (kind 1) or
    // correction (kind 2) preset at the front of its list, made current.
    // False when the reply is refused (nothing is added).
    bool ApplyGeneratedPreset(const Json::Value& reply, int32_t kind);
    // Removes a preset from the list (never the last free one); true when it
    // was found and removed.
    bool DeleteEqPreset(int32_t presetId);
    SEQPresetRef* GetCurrentEqPreset();
    int32_t GetEqPresetMaxId() const;
    int32_t GetMaxEqPresetId() const;
    void InitFlatBands(SEqBandBlock& block);
    SEQPresetRef* LockEqPreset(int32_t presetId);
    SEQPresetRef* LockDeviceEqPreset(int64_t deviceId);
    int32_t RebuildEqPresetIndex();
    void ReloadEqPresets(bool refresh);
    // Reloads the list keeping the current preset current when it is still
    // there.
    void ReloadEqPresetsKeepCurrent();
    // The equaliser and the correction list written to "eq_presets.xml" and
    // "fc_presets.xml" (the settings rows' save); a list that was never
    // loaded (or could not be), or a player without the product-data
    // folder, writes nothing over the file and answers true.
    bool SaveEqPresetFile() const;
    bool SaveFcPresetFile() const;
    void SelectEqPreset(SEQPresetRef* reference, bool applyPreamp);
    bool SelectEqPresetById(int32_t id, bool refresh);
    // False, changing nothing, for an empty reference.
    bool SetCurrentEqPreset(SEQPresetRef* reference, bool refresh);
    // Makes the preset of the output device, or of the current output kind,
    // current (not while a bound preset or a peak track gain is in force).
    void SelectEqPresetForDevice(int64_t deviceId);
    void UnbindDeviceFromEQPresets(int64_t deviceId);
    // The preset for the playing track (its album, genre or folder binding,
    // else the free or device preset).
    void SelectEqPresetForTrack(bool refresh);
    // Writes the playback preamp into the current preset (unless its preamp
    // is locked).
    void StorePreampInEqPreset();
    // Bound presets for a genre, an album, or a folder and all its subfolders
    // (the library list dialogs); the new preset's id for a genre or an album,
    // 0 for a folder or when none was made.
    uint32_t BindEqPreset(const CPlayerState::SLibraryItem& item, SEqBinding* binding);
    // A new preset copied from the current one, bound to the item (written
    // through the binding record, a local one when null); its id, 0 when the
    // item has no name or no preset is current.
    uint32_t CreateBoundEqPreset(const CPlayerState::SLibraryItem& item, SEqBinding* binding);
    void ForgetEqBinding(int32_t category, uint64_t key);
    // The album or folder a bound preset belongs to; {0, 0} for none and for
    // a genre-bound preset.
    CPlayerState::SLibraryItem GetEqPresetBinding(const SEQPresetRef* preset);
    // Whether a stored peak track gain goes with a bound preset (the set-up
    // dialogs then show it locked); may open the item's play list.
    bool IsEqPresetLocked(const SEQPresetRef* preset);

    // ---- a preset file import ----------------------------------------------
    // The request a preset dialog makes: the preset the picked file replaces
    // (one reference held), or none to add new presets; the kind 0 none, 1
    // equaliser, 2 correction. Task 125's body imports the picked file and
    // clears the request; the stop drops it, its reference released.
    bool BeginPresetFileImport(SEQPresetRef* targetPresetReference, int32_t kind1Eq);
    void StartPresetImport(SEQPresetRef* preset, int32_t kind);
    void ImportPreset(int32_t kind);
    void PostPresetFilePicked(const char* path);
    void PresetFilePickedTask(oxautil::EventObject* task);
    void ClearPresetImportRequest();

    // ---- the frequency-response correction list --------------------------
    // Main thread. The lookups hand out one reference (released by the
    // caller); the list keeps its own.
    EQPresetList& GetFrcPresetList() const;
    // Empties and reloads "fc_presets.xml"; no preset is in force after it
    // (the engine keeps its bands until a selection runs).
    void ReloadFrcPresets(bool updateWindow);
    // Reloads keeping the preset with the current id as the applied one,
    // without handing the engine anything new.
    void ReloadFrcPresetsKeepSelection();
    SEQPresetRef* FindFrcPreset(int32_t id);
    int32_t GetMaxFrcPresetId() const;
    // Nothing when the id is the current one; an id not in the list (or -1)
    // puts no preset in force. Both answer 1.
    int32_t SelectFrcPresetById(int32_t id, bool markSaved, bool updateWindow);
    int32_t ApplyFrcPresetRef(SEQPresetRef* preset, bool markSaved, bool updateWindow);
    // The engine only: the preset's bands and preamp gain while the
    // correction switch is on, else none and 1.0.
    void ApplyFrcPreset(SEQPresetRef* preset);
    // The preset in force (no reference added; lives while it is in force)
    // and its id, -1 for none.
    SEQPresetRef* GetAppliedFrcPreset() const;
    int32_t GetCurrentFrcPresetId() const;
    // The device's latest bound preset, else the output kind's, else the
    // current profile's (or the saved id).
    void SelectFrcPresetForDevice(int64_t deviceKey);
    void UnbindFrcDevice(int64_t deviceKey);
    void AddFrcPreset(SEQPresetRef* reference, bool select, bool atFront);
    void DeleteFrcPreset(int32_t id);
    // The output kinds (bits 0 to 5) whose correction binding is the id;
    // false, the mask untouched, when none is. The route's kind binds the id.
    bool GetCorrectionPresetOutputKinds(int32_t id, uint32_t& mask) const;
    void SetFcPresetForOutputs(uint32_t routeMask, int32_t id);
    // The names the dialogs and the imports call them by.
    void ReloadFcPresets(bool updateWindow);
    void ReloadCorrectionPresets();
    void RebuildFcPresetIndex();
    SEQPresetRef* LockFrcPreset(int32_t id);
    SEQPresetRef* LockFcPreset(int32_t id);
    int32_t SelectCorrectionPresetById(int32_t id, bool markSaved, bool updateWindow);
    int32_t SetCurrentCorrectionPreset(SEQPresetRef* preset, bool markSaved, bool updateWindow);
    void SelectFcPresetForDevice(int64_t deviceKey);
    void UnbindDeviceFromFCPresets(int64_t deviceKey);
    void AddFcPreset(SEQPresetRef* reference, bool select, bool atFront);
    void AddCorrectionPreset(SEQPresetRef* reference, bool select, bool atFront);
    void DeleteFcPreset(int32_t id);
    int32_t GetFcPresetMaxId() const;
    int32_t GetFrcPresetMaxId() const;
    int32_t GetMaxCorrectionPresetId() const;
    bool GetFcPresetOutputBindings(int32_t id, uint32_t& mask) const;

    // ---- equaliser presets by output kind, the profile by output ----------
    // The output kinds (bits 0 to 5) whose equaliser binding is the preset;
    // false, the mask untouched, when none is.
    bool GetPresetBindings(int32_t presetId, uint32_t& mask) const;
    // The route's output kind binds the preset (nothing for mask 0 or an
    // unknown kind); the equaliser's settings row is marked.
    void BindPresetToRoute(uint32_t routeMask, int32_t presetId);
    // The device's profile, else the current output kind's, else the
    // default profile, made current (not the default).
    void SelectProfileForOutput(int64_t deviceId);
    bool FindEqPresetKinds(int32_t presetId, uint32_t& mask) const;
    bool GetEqPresetOutputKinds(int32_t presetId, uint32_t& mask) const;
    bool GetEqPresetOutputBindings(int32_t presetId, uint32_t& mask) const;
    void SetEqPresetForRoute(uint32_t routeMask, int32_t presetId);
    void SetEqPresetForOutputs(uint32_t routeMask, int32_t presetId);

    // ---- preset slots and output options ----------------------------------
    // The slot (a negative one read unsigned) limited to the last preset the
    // player holds; a change is noted in the profile. No effect is touched.
    void SelectCompressorSlot(uint32_t slot);
    void SelectAgcSlot(uint32_t slot);
    void SelectCrossoverSlot(uint32_t slot);
    // The current slot's parameters to the running effect; an effect that
    // is off or absent stays as it is.
    void ApplyCompressorSlot();
    void ApplyAgcSlot();
    void ApplyCrossoverSlot();
    void SelectCompressorPreset(int32_t slot);
    void SelectAgcPreset(int32_t slot);
    void SelectCrossoverPreset(int32_t slot);
    void UpdateCompressorEffect();
    void UpdateAgcEffect();
    void UpdateCrossoverEffect();
    // Each answers whether anything changed. Up-mix re-opens the track,
    // oversampling the output; exclusive mode is acted on by its caller.
    bool SetUpmix(bool on);
    bool SetOversample(int32_t factor);
    bool SetOversampleFreqMax(uint32_t rate);
    bool SetOversampleMaxRate(int32_t rate);
    bool SetExclusiveMode(bool exclusive, bool event);
    bool SetExclusive(bool exclusive, bool event) { return SetExclusiveMode(exclusive, event); }
    // The resampling quality bit, stored with the miscellaneous row. A change
    // while a track's sound is current queues the task that closes that
    // sound and opens the track again at its position (playing on when it
    // played), made with the new mode.
    void SetResamplingMode(uint32_t modeBit);

    // ---- the DSP profiles (which applies when: dsp/profile_choice.h) -------
    // At the stop: the running plug-ins' states go into the applied profile
    // and effects.xml, the plug-ins out of the chain.
    void StopPluginChain();

    // What the rest of the player reads of the part's data: the correction
    // preset the profile keeps, the plug-in stage's switch, the track whose
    // stored gain is in force (0 none) and the ReplayGain value shown; the
    // ReplayGain dialog sets the stored gain's level (linear).
    int32_t ProfileFrcPresetId() const;
    bool EffectPluginsEnabled() const;
    uint64_t StoredGainTrackId() const;
    void SetStoredGainLevel(float normGain);
    float ShownReplayGainDb() const;
    // The levels of the output path (dsp/dsp_part_data.h): the device
    // volume, the global volume and the preamp, linear and in millibel. The
    // playback's ramps store the level they reach; the player's start puts
    // the linear levels back at unity.
    float VolumeLevel() const;
    float MasterVolume() const;
    int32_t MasterVolumeMb() const;
    float SoundGain() const;
    int32_t SoundGainMb() const;
    void StoreVolumeLevel(float level);
    void StoreMasterVolume(float gain, int32_t millibel);
    void StoreSoundGain(float gain, int32_t millibel);
    void ResetOutputLevels();

protected:
    // Makes the part with the player's side of its ports; the player's
    // construction calls it first.
    void AttachDspPart(std::unique_ptr<dsp::IDspPorts> ports);
    dsp::IDspPorts& DspPorts() const { return *dspPorts_; }

private:
    std::unique_ptr<dsp::IDspPorts> dspPorts_;
    dsp::DspPartPtr dspPart_;
};

}  // namespace ovix::mp
