// The player's side of the DSP part's ports: each call answered by the
// player it was made with.
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"

namespace ovix::mp::dsp {

namespace {

// Adapts the player to the interface the DSP part asks. Nearly every call is handed on to the
// player, its core ports, the playback part or the part's engine, and the answer comes back
// unchanged. No copy of the player's state is kept here, so each query reads what the player holds
// at that moment. Some methods do a little more: they fix arguments the DSP part has no say in,
// combine two playback modes into one answer, or write the modes directly. The level knob and gain
// notices go to free functions of the interface instead.
class CPlayerDspPorts final : public TSettingStoresOnCore<TPortOnPlayer<IDspPorts>> {
public:
    explicit CPlayerDspPorts(CPlayer& player) : TSettingStoresOnCore(player) {}

    CDb* Database() override { return GetPlayerDatabase(); }
    // Returned by value, so analysis under way keeps the settings it began with even if the block
    // changes meanwhile.
    SAnalysisSettings AnalysisSettings() const override {
        // The values are matched by position: R128 switch, reference level, strict switch. With
        // the block's start values this gives {false, -14.0, false}.
        return {player_.Settings().NormGainR128, player_.Settings().NormGainRef,
                player_.Settings().NormStrict};
    }
    bool IsNetworkUsable() const override { return player_.IsNetworkUsable(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    // Shutdown stops the analysis workers before it discards the task queue, so a worker's last
    // post still finds the queue in place.
    void PostAnalysisTask(uint64_t trackId, uint8_t kind, uint8_t analysed,
                          int32_t tempoBpm) override {
        player_.PostAnalysisTask(trackId, kind, analysed, tempoBpm);
    }
    void PostPeakOvershoot(float excessDb) override { player_.PostPeakOvershoot(excessDb); }

    const SSettingsBlock& Settings() const override { return player_.Settings(); }
    const SSettingRowValues& RowValues() const override { return player_.CorePorts().RowValues(); }
    bool StoreReplayGainModes(uint32_t bits, uint32_t mask) override {
        return player_.CorePorts().StoreReplayGainModes(bits, mask);
    }
    bool StoreResamplerBits(uint32_t bits, uint32_t mask) override {
        return player_.CorePorts().StoreResamplerBits(bits, mask);
    }
    bool StoreSpectrumDelay(uint32_t delayMs) override {
        return player_.CorePorts().StoreSpectrumDelay(delayMs);
    }
    void SetReplayGainDefault(float db) override { player_.CorePorts().SetReplayGainDefault(db); }
    const SEngineOptions& EngineOptions() const override { return player_.EngineOptions(); }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }
    void PostReopenTrack() override { player_.PostReopenTrack(); }
    void PostOpenUsbDevice(bool runNow, bool force) override {
        player_.PostOpenUsbDevice(runNow, force);
    }
    void PostAnalysisUpdate(uint32_t flags) override { player_.PostAnalysisUpdate(flags); }
    uint32_t FrameDelta() const override { return player_.FrameDelta(); }
    // Turns true early in Shutdown, after the analysis workers have stopped but before the
    // settings are saved, so setting stores can still be read by that save while this answers
    // true.
    bool Closing() const override { return player_.Closing(); }

    // This and the next queries read the playback part's state through a pointer the player's
    // constructor sets only after both the DSP and the playback part are attached. The DSP part
    // must not ask them while it is being made.
    bool IsPlaying() const override { return player_.IsPlaying(); }
    uint32_t CurrentSound() const override { return player_.CurrentSound(); }
    uint32_t PreloadedSound() const override { return player_.PreloadedSound(); }
    // Null when there is no current entry. The pointer is borrowed: the reference behind it is the
    // player's own, which its destructor releases.
    PLEntry* CurrentEntry() const override { return player_.CurrentEntry(); }
    uint32_t OutputRouteKind() const override { return player_.OutputRouteKind(); }
    int32_t OutputKind() const override { return player_.OutputKind(); }

    int64_t GetCurrentTrackId() const override { return player_.GetCurrentTrackId(); }
    CPlayList* ActiveList() const override { return player_.ActiveList(); }
    CPlayList* FindPlayListByKey(uint64_t key) override { return player_.FindPlayListByKey(key); }
    // The last two arguments are fixed here, so the DSP part cannot choose them. The answer can be
    // null and has to be checked before use.
    CPlayList* OpenPlayList(int32_t kind, uint64_t id) override {
        return player_.OpenPlayList(kind, id, false, nullptr);
    }
    void ReleasePlayList(CPlayList* list) override { player_.ReleasePlayList(list, nullptr); }

    bool IsDopSound(uint32_t sound) const override { return player_.IsDopSound(sound); }
    int64_t OpenDeviceId() const override { return player_.OpenDeviceId(); }
    util::STrackText& TrackTextRecord() override { return player_.TrackTextRecord(); }
    void SeekToFraction(int32_t position, bool updateProgress, bool report) override {
        player_.SeekToFraction(position, updateProgress, report);
    }
    void EndSoundGainRamp() override { player_.PlaybackPart().EndGainRamp(); }
    void RefreshMuteDisplay() override { player_.RefreshMuteDisplay(); }
    void SetFrcEnabled(bool on) override { player_.SetFrcEnabled(on); }
    void SetSoundFilter(bool on) override { player_.SetSoundFilter(on); }
    void SetOutputStageOption(bool on) override { player_.SetOutputStageOption(on); }
    // The two times are both uint32_t, silence before sound; swapped arguments would still
    // compile.
    void SetOutputStageParams(float thresholdDb, uint32_t silenceMs, uint32_t soundMs) override {
        player_.SetOutputStageParams(thresholdDb, silenceMs, soundMs);
    }
    void SetDitherEnabled(bool on) override { player_.SetDitherEnabled(on); }
    void SetStereoDspType(int32_t type) override { player_.SetStereoDspType(type); }
    void SetCrossoverEnabled(bool on) override { player_.SetCrossoverEnabled(on); }
    void SetTrackEffect(bool on) override { player_.SetTrackEffect(on); }
    bool SetFollowSourceRate(bool on, bool apply) override {
        return player_.SetFollowSourceRate(on, apply);
    }
    void SetHwGainSlider(bool on) override { player_.SetHwGainSlider(on); }
    bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl) override {
        return player_.SetDsdOptions(dsdDoP, dopToDsd, dsdVolumeControl);
    }
    bool SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType,
                            uint8_t pcmToDsdThread) override {
        return player_.SetPcmToDsdOptions(pcmToDsd, pcmToDsdType, pcmToDsdThread);
    }
    bool SetEfxHW(bool on, bool quiet) override { return player_.SetEfxHW(on, quiet); }
    bool Set64BitEngine(bool on) override { return player_.Set64BitEngine(on); }
    bool StoreOversample(uint8_t factor) override {
        return player_.PlaybackPart().Engine().StoreOversample(factor);
    }
    bool StoreOversampleFreqMax(uint32_t rate) override {
        return player_.PlaybackPart().Engine().StoreOversampleFreqMax(rate);
    }
    bool StoreExclusiveMode(bool exclusive, bool event) override {
        return player_.PlaybackPart().Engine().StoreExclusiveMode(exclusive, event);
    }
    // Both modes must be on: with crossfadeMode true and fadesOn false the answer is false.
    bool CrossfadesTracks() const override {
        const SPlaybackModes& modes = player_.PlaybackModes();
        return modes.crossfadeMode && modes.fadesOn;
    }
    void StartSoundGainRamp(int32_t durationMs, float from, float to, int32_t frameMs) override {
        playback::CPlaybackPart& part = player_.PlaybackPart();
        // The ramp takes two calls, because the frame length is not among StartGainRamp's
        // arguments; the ramp is started first and its frame length handed over after.
        part.StartGainRamp(durationMs, from, to);
        part.KeepGainRampFrames(frameMs);
    }
    bool SoundGainRampRunning() const override {
        // A non-zero duration is the sole mark of a running ramp; its levels are not looked at.
        return player_.PlaybackPart().GainRamp().duration != 0;
    }
    void ResetFadeModes() override {
        // Has to be a reference: the writes below go into the player's own modes, and a copy would
        // lose them.
        SPlaybackModes& modes = player_.PlaybackModes();
        modes.crossfadeMode = false;
        // Both fades get 5250 ms, the same figure the player's constructor gives CrossfadeIn and
        // CrossfadeOut. Those settings and fadesOn stay as they are; with crossfadeMode cleared,
        // CrossfadesTracks answers false until it is set again.
        modes.fadeInMs = modes.fadeOutMs = 5250;
    }
    SProfileSilence ProfileSilence() const override { return player_.ProfileSilence(); }
    bool ProfilePseudoStereo() const override { return player_.ProfilePseudoStereo(); }

    // Tells whether GuiRoot would answer non-null. The interface can be released while the player
    // lives on, so an earlier true does not hold for good.
    bool HasGui() const override { return player_.GuiRoot() != nullptr; }
    ovix::gfx::IGUIManager* GuiRoot() const override { return player_.GuiRoot(); }
    void MoveLevelKnob(ui::ELevelSlider slider, int32_t value) override {
        // The ui:: qualifier is needed: the bare name would find this method itself and recurse
        // without end. The same goes for NoteGainChange below.
        ui::MoveLevelKnob(slider, value);
    }
    void NoteGainChange() override { ui::NoteGainChange(); }
    void UpdateEqWidgets() override { player_.UpdateEqWidgets(); }
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) override {
        player_.PostEqUiRebuild(ignored, flags, bandIndex);
    }
    uint64_t GetCurrentFolderId() const override { return player_.GetCurrentFolderId(); }
    void UpdateMeterEntries(float level) override { player_.UpdateMeterEntries(level); }
    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void ClearSpectrumBars() override { player_.ClearSpectrumBars(); }
    bool IsScreenPage0() const override { return player_.IsScreenPage0(); }
    bool IsScreenPage1() const override { return player_.IsScreenPage1(); }
    bool IsGainSliderShown(int32_t slider) const override {
        return player_.IsGainSliderShown(slider);
    }
    // The new value comes before the old one; both are floats, so a swap would go unnoticed by the
    // compiler.
    void UpdateGainScale(bool force, float newValue, float oldValue) override {
        player_.UpdateGainScale(force, newValue, oldValue);
    }
    void RefreshVolumeDisplay() override { player_.RefreshVolumeDisplay(); }
    void RefreshGainControl() override { player_.RefreshGainControl(); }
};

}  // namespace

// Called from the player's constructor once the core part is attached but before the playback part
// is, so the object made may only store the reference at this point. The player must outlive it.
std::unique_ptr<IDspPorts> MakeDspPorts(CPlayer& player) {
    return std::make_unique<CPlayerDspPorts>(player);
}

}  // namespace ovix::mp::dsp
