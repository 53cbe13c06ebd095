// The player's side of the playback part's ports: each call answered by the
// player it was made with.
#include <memory>

#include "ovixgfx/gui_item.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/playback_ports.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "services/dsp_data_listener.h"
#include "sfx/result.h"
#include "sfx/sound.h"

namespace ovix::mp::playback {

namespace {

// The two stacked templates already answer the setting stores and the command posts, so this class
// holds only the rest of the port. Most methods hand the call on with its arguments unchanged; the
// ones with a body of their own add a null test, a unit change or an order of steps. It keeps no
// state except the player reference in its lowest base, so the player must outlive it.
class CPlayerPlaybackPorts final
    : public TCommandPostsOnPlayer<TSettingStoresOnCore<TPortOnPlayer<IPlaybackPorts>>> {
public:
    // Names only the outermost base: the inherited constructors carry the player down through each
    // layer to the one that stores the reference.
    explicit CPlayerPlaybackPorts(CPlayer& player) : TCommandPostsOnPlayer(player) {}

    // Without an effect host the level is dropped and the caller is not told, because the port's
    // method gives no answer.
    void SetOutputLevel(float level) override {
        if (sfx::ISubMix* output = dsp::EffectHost()) {
            // A scoped lock: it holds until the end of this block, so the volume change runs
            // wholly under it.
            dsp::COutputLock lock;
            output->SetVolume(level);
        }
    }
    // False means that no glide was started: there is no output, its format cannot be read, the
    // rate or the time is unusable, or the output refused. The tests stand before the lock, so a
    // refusal there leaves the volume untouched.
    bool GlideOutputLevel(float level, int32_t ms, bool holdSound) override {
        sfx::ISubMix* output = dsp::EffectHost();
        sfx::SAudioFormat format{};
        // The test for ms has to come before the cast below, where a negative time would turn into
        // a huge unsigned frame count.
        if (output == nullptr || output->GetFormat(&format) != sfx::result::kOk ||
            format.sampleRate == 0 || ms <= 0)
            return false;
        dsp::COutputLock lock;
        // Milliseconds become frames at the output's own rate: 250 ms at 44100 gives 11025 frames.
        // Widening to 64 bits before multiplying matters, since 100000 ms at 48000 is 4.8 billion,
        // more than 32 bits hold. The division comes last and drops the fraction, so 1 ms at 44100
        // is 44 frames.
        return output->GlideVolume(level, static_cast<uint64_t>(ms) * format.sampleRate / 1000,
                                   holdSound ? sfx::kGlideHoldsSounds : 0u) == sfx::result::kOk;
    }
    // No effect host counts as no glide, so a caller waiting for a glide to end does not wait on a
    // missing output.
    bool OutputGlides() override {
        sfx::ISubMix* output = dsp::EffectHost();
        if (output == nullptr) return false;
        dsp::COutputLock lock;
        return output->GlideFramesLeft() != 0;
    }
    // True means the stop was accepted, not that the sound is held already; PlayingSoundHeld tells
    // that from the play state. With no current sound, or one that is not playing, nothing is
    // asked of it and the answer is false.
    bool HoldPlayingSound() override {
        sfx::ISound* sound = player_.GetCurrentSoundSlot();
        return sound != nullptr && (sound->GetPlayState() & sfx::kPlayStatePlaying) != 0 &&
               sound->Stop(sfx::kStopHoldAfterBlock) == sfx::result::kOk;
    }
    // Also true when there is no sound or it no longer plays, so a caller waiting for the hold is
    // released when the sound ends first.
    bool PlayingSoundHeld() override {
        sfx::ISound* sound = player_.GetCurrentSoundSlot();
        if (sound == nullptr) return true;
        // Read once, so that both bits tested below come from the same moment.
        const uint32_t state = sound->GetPlayState();
        return (state & sfx::kPlayStatePlaying) == 0 || (state & sfx::kPlayStateHeld) != 0;
    }
    void MarkRampStart(uint64_t& startedAt) override { player_.MarkRampStart(startedAt); }
    // The handle goes through by reference, so the player works on the caller's own variable;
    // CancelFrameInterval below takes it the same way.
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        player_.RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override { player_.CancelFrameInterval(handle); }
    // Reaches the same player call as RechooseFrameRateLater further down, so the two port methods
    // act alike.
    void RechooseFrameRate() override { player_.RechooseFrameRateLater(); }

    bool NavigateBrowser(int32_t category) override { return player_.NavigateBrowser(category); }
    void RefreshCategory(int32_t category) override { player_.RefreshCategory(category); }
    void RefreshCategoryCount(int32_t category, bool refresh) override {
        player_.RefreshCategoryCount(category, refresh);
    }
    void RefreshCategoryById(int32_t listKind, bool refreshCounts) override {
        player_.RefreshCategoryById(listKind, refreshCounts);
    }
    CPlayList* FindLastPlayList() override { return ui::FindLastPlayList(player_); }

    // The interface counts as built as soon as the player has a root item.
    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    void RefreshPlayControls() override { player_.RefreshPlayControls(); }
    void UpdatePlayControls() override { player_.UpdatePlayControls(); }
    // A negative fraction leaves the slider where it is and still refreshes the controls: -1 skips
    // SetValue, while 0 moves the slider to its start. Without play controls nothing happens at
    // all.
    void ShowPositionOnControls(int32_t fraction) override {
        const screens::CScreensPart& screens = player_.ScreensPart();
        if (screens.PlayControls() == nullptr) return;
        if (screens.PositionSlider() != nullptr && fraction >= 0)
            screens.PositionSlider()->SetValue(fraction, 0);
        ui::UpdatePlayControls(player_);
    }
    void RefreshVolumeDisplay() override { player_.RefreshVolumeDisplay(); }
    void PostVolumeWidgetRefresh(uint8_t value) override { player_.PostVolumeWidgetRefresh(value); }
    void RefreshStereoDspButton(bool relabel) override { player_.RefreshStereoDspButton(relabel); }
    void RefreshNowPlayingRows() override { player_.RefreshNowPlayingRows(); }
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) override {
        player_.PostEqUiRebuild(ignored, flags, bandIndex);
    }
    void PostBodePlotRefresh(bool on) override { player_.PostBodePlotRefresh(on); }
    void UpdateMeterEntries(float level) override { player_.UpdateMeterEntries(level); }
    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void ClearSpectrumBars() override { player_.ClearSpectrumBars(); }
    void ShowToastIcon(int32_t iconKind, const char* imagePath) override {
        player_.ShowToastIcon(iconKind, imagePath);
    }
    // The image is chosen here, so the playback part can ask for the default art without knowing
    // which picture that is.
    bool ShowDefaultAlbumArt() override {
        return player_.ShowDefaultAlbumArt(CPlayer::DefaultAlbumArtImage());
    }
    void NoteDefaultArtShown() override { player_.Art().defaultArt.NoteShown(); }
    void SetUiVisibility(int32_t state) override { player_.SetUiVisibility(state); }
    int32_t InterfaceVisibility() const override { return player_.InterfaceVisibility(); }
    void AskToShowInterface() override { player_.AskToShowInterface(); }
    void ScrollTrackListToCurrent(const uint64_t* previousEntryId) override {
        player_.ScrollTrackListToCurrent(previousEntryId);
    }
    void OnTrackChanged() override { player_.OnTrackChanged(); }
    void ShowRowProgress(int64_t positionMs) override { ui::ShowRowProgress(player_, positionMs); }
    void ShowRowLengths() override { ui::ShowRowLengths(player_); }
    // Runs in a fixed order: find the listener, let the plot put in its bars, and go on only if
    // there are bars to feed. A call that stops early makes no request to the analyser.
    void FeedSpectrumDisplays() override {
        CDSPDataListener* listener = GetDspDataListener();
        if (listener == nullptr) return;
        CDSPAsync& analyser = listener->Analyser();
        // Bars that came before the listener ask for spectra here; the bars
        // going ask no more (their page tells the analyser). Without the
        // full-page spectrum's bars the main-screen plot's row shows it.
        player_.InstallPlotSpectrumBars();
        // Tested after the install call above, because that call may have just supplied the bars.
        // The first slot stands for the whole set.
        if (player_.Meters().bars[0] == nullptr) return;
        // The switch is thrown only while the analyser does not want spectra yet, so repeated
        // calls do not set it again.
        if (!analyser.IsSpectrumWanted()) player_.SetSpectrumWanted(true);
        player_.UpdateSpectrum();
        player_.PeakStep();
        // Asked anew by each call that gets this far; this method sends no requests once the calls
        // stop or the bars are gone.
        analyser.Request(CDSPAsync::kRequestSpectrum);
    }

    void EndSkip() override { player_.EndSkip(); }
    void PostPlatformMessage(const char* name, bool immediate) override {
        player_.PostPlatformMessage(name, immediate);
    }
    bool WantsScreenAwake() const override { return player_.WantsScreenAwake(); }
    bool InBackground() const override { return player_.InBackground(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    void RefreshAlbumArtItem() override { player_.RefreshAlbumArtItem(); }
    void OnRemoteArtCopy(const std::string& url, const std::string& local) override {
        player_.OnRemoteArtCopy(url, local);
    }

    // The text parameter is a reference to an array of exactly 32 characters, so the compiler
    // turns away a buffer of another size.
    void FormatClockText(const char* format, int64_t ms, char (&text)[32]) override {
        FormatTimeText(format, ms, text);
    }
    const char* TimeFormat(bool longForm) const override { return player_.TimeFormat(longForm); }
    // Worked out from the player's sleep timer at each call; no minute count is kept here.
    int32_t SleepMinutesLeft() override {
        return SleepTimerMinutesLeft(player_.Timer(frame::kSleepTimer));
    }

    util::IPlayerContext& PlayerContext() override { return player_.Context(); }
    // The query is a function held by the output check and may be unset. The answer is 0 then, so
    // a caller has to treat 0 as no format known.
    uint32_t QueryOutputFormat() override {
        const playback::COutputCheck::FormatQuery query =
            player_.PlaybackPart().OutputCheck().FormatQueryOf();
        return query != nullptr ? query(player_) : 0;
    }

    void StartAlbumArtFade(ovix::gfx::ITexture* item) override { player_.StartAlbumArtFade(item); }

    const std::string& StartResourcesFolder() const override {
        return player_.StartValues().resourcesFolder;
    }
    const std::string& SavedListPos() const override { return player_.SavedListPos(); }

    // What the playback asks of the parts below and beside it: the core's
    // answers, the settings through the core's port as the core reads them.
    CPlayerLists& PlayerLists() const override { return player_.PlayerLists(); }
    // The method is const yet hands out a changeable part: constness does not reach through the
    // player reference. TaskQueue and CorePart below rely on the same rule.
    CPlayerDsp& PlayerDsp() const override { return player_.PlayerDsp(); }
    const SSettingsBlock& Settings() const override { return player_.CorePorts().Settings(); }
    const SSoundOptions& SoundOptions() const override {
        return player_.CorePorts().SoundOptions();
    }
    const SSettingRowValues& RowValues() const override { return player_.CorePorts().RowValues(); }
    // The field is named by a pointer to member of the sound options. The StoreSetting overloads
    // for fields of the settings block come from the stacked base instead.
    bool StoreSoundOption(bool SSoundOptions::*field, bool value) override {
        return player_.CorePorts().StoreSoundOption(field, value);
    }
    // A write through this reference goes straight into the block and does not pass through
    // StoreSetting.
    SSettingsBlock& MutableSettings() override { return player_.CorePorts().MutableSettings(); }
    void SetWakeTime(int64_t time) override { player_.CorePorts().SetWakeTime(time); }
    const SEngineOptions& EngineOptions() const override { return player_.EngineOptions(); }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    bool SaveSettings(bool now) override { return player_.SaveSettings(now); }
    bool PostTask(oxautil::EventObject* task) override { return player_.PostTask(task); }
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) override {
        player_.PostTaskDelayed(task, delayMs);
    }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    // Only the immediate form is answered here; QueueCommand, PostCommand and the removal of
    // queued commands come from the stacked base.
    void RunCommandNow(int32_t command, int32_t first, int32_t second) override {
        player_.RunCommandNow(command, first, second);
    }
    void RunQueuedTasksNow(uint32_t type) override { player_.RunQueuedTasksNow(type); }
    void DropQueuedRestarts() override { player_.DropQueuedRestarts(); }
    CTaskQueue& TaskQueue() const override { return player_.TaskQueue(); }
    oxautil::EventQueue& GetTaskQueue() override { return player_.GetTaskQueue(); }
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }
    void PostEngineRestart(bool runNow, uint8_t value) override {
        player_.PostEngineRestart(runNow, value);
    }
    void PostOpenUsbDevice(bool runNow, bool force) override {
        player_.PostOpenUsbDevice(runNow, force);
    }
    void PostNowPlayingUpdate() override { player_.PostNowPlayingUpdate(); }
    void PostAnalysisUpdate(uint32_t flags) override { player_.PostAnalysisUpdate(flags); }
    void PostRatingRefresh() override { player_.PostRatingRefresh(); }
    void PostLyrics(SLyricsList* lyricsList) override { player_.PostLyrics(lyricsList); }
    void PostSkip(int32_t stepMs, int32_t delayMs) override { player_.PostSkip(stepMs, delayMs); }
    void PostPlayCount() override { player_.PostPlayCount(); }
    void PostOwnUpnpDevices(bool renderer, bool server) override {
        player_.PostOwnUpnpDevices(renderer, server);
    }
    void PostOutputRateCheck() override { player_.PostOutputRateCheck(); }
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        player_.PostNetStateCheck(forced, second, third);
    }
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) override {
        player_.PostDbUpdated(sourceId, quiet, openAllSongs, thirdFlag);
    }
    void DiscardPendingLoadFollowUps() override { player_.DiscardPendingLoadFollowUps(); }
    uint64_t LastFrameTime() const override { return player_.LastFrameTime(); }
    uint32_t FrameDelta() const override { return player_.FrameDelta(); }
    uint64_t ServicesNow() const override { return player_.ServicesNow(); }
    int64_t WallClockNow() const override { return player_.WallClockNow(); }
    int64_t GetTimestamp() const override { return player_.GetTimestamp(); }
    const core::SIntervalTimer& Timer(int index) const override { return player_.Timer(index); }
    void ArmTimer(int index, int32_t periodMs) override { player_.ArmTimer(index, periodMs); }
    void StopTimer(int index) override { player_.StopTimer(index); }
    void SetTimerPeriod(int index, int32_t periodMs) override {
        player_.SetTimerPeriod(index, periodMs);
    }
    bool TakeDueTimer(int index) override { return player_.TakeDueTimer(index); }
    void RearmFrameTimer() override { player_.RearmFrameTimer(); }
    void RechooseFrameRateLater() override { player_.RechooseFrameRateLater(); }
    bool Closing() const override { return player_.Closing(); }
    bool Suspended() const override { return player_.Suspended(); }
    bool IsBusy() const override { return player_.IsBusy(); }
    int32_t AppRunState() const override { return player_.AppRunState(); }
    void SetAppRunState(int32_t state) override { player_.SetAppRunState(state); }
    bool HoldsKeepAlive() const override { return player_.HoldsKeepAlive(); }
    void ReleaseBackgroundKeepAlive() override { player_.ReleaseBackgroundKeepAlive(); }
    void OnResumeFromSuspend() override { player_.OnResumeFromSuspend(); }
    void OnUserActivity() override { player_.OnUserActivity(); }
    int32_t IdleSuspendDelayMs() const override { return player_.IdleSuspendDelayMs(); }
    uint8_t IdlePollResult() const override { return player_.IdlePollResult(); }
    bool TakePollResult(uint8_t result) override { return player_.TakePollResult(result); }
    int32_t PollPlaybackState() override { return player_.PollPlaybackState(); }
    void PollAndRefresh() override { player_.PollAndRefresh(); }
    void PromptThemeAndLanguage() override { player_.PromptThemeAndLanguage(); }
    core::CCorePart& CorePart() const override { return player_.CorePart(); }
    void RestartOutput() override { player_.RestartOutput(); }
    void StopOutput(bool releaseNow) override { player_.StopOutput(releaseNow); }
    void CloseDeviceDescriptor() override { player_.CloseDeviceDescriptor(); }
    bool IsNetworkUpForSources() const override { return player_.IsNetworkUpForSources(); }
};

}  // namespace

// The class is local to this source, so other code gets the port only through here and sees just
// the interface. The caller owns the result and must destroy it before the player.
std::unique_ptr<IPlaybackPorts> MakePlaybackPorts(CPlayer& player) {
    return std::make_unique<CPlayerPlaybackPorts>(player);
}

}  // namespace ovix::mp::playback
