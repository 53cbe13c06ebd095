// The player's side of the core part's port: each call is the player's own
// operation of that name, or the platform's.
#include "analysis/normalize.h"
#include "player/host/command_table.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/host/screens_part_data.h"
#include "player/playback/next_sound.h"
#include "player/playback/own_transport.h"
#include "player/playback/track_notices.h"
#include "player/playback/transport_steps.h"
#include "player/ports/core_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/engine_options.h"
#include "player/state/frame_timers.h"
#include "player/state/route_bits.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"

namespace ovix::mp::core {

namespace {

// Adds no data members of its own: player_ comes from the TPortOnPlayer base, so each query reads
// the player at the moment of the call and two calls in a row may answer differently. Most methods
// forward their arguments unchanged; the ones to watch are those that fix some arguments, turn a
// null into another answer, or go to a free function or a part of the player.
class CCorePortCalls final : public TPortOnPlayer<ICorePorts> {
public:
    explicit CCorePortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    // The interface counts as built exactly when the root exists, so a true answer means GuiRoot()
    // gave a non-null pointer at that moment.
    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    ovix::gfx::IGUIManager* GuiRoot() const override { return player_.GuiRoot(); }
    void ChooseFrameInterval(int32_t requestedMs) override {
        player_.ChooseFrameInterval(requestedMs);
    }
    // Goes to the player's "Later" form, so a caller should not count on the new rate being in
    // force on return.
    void RechooseFrameRate() override { player_.RechooseFrameRateLater(); }

    void UpdatePlayback() override { player_.UpdatePlayback(); }
    void CheckWakeTimer() override { player_.CheckWakeTimer(); }
    void CheckPreopenNext() override { playback::CheckPreopenNext(player_); }
    // Gives the position as a fraction of the track, or -1.0 when no sound slot is current. The
    // negative value keeps "nothing loaded" apart from 0.0, the start of a track, so callers must
    // test for it before scaling the result.
    double PlaybackFraction() override {
        if (player_.GetCurrentSoundSlot() == nullptr) return -1.0;
        // The player counts the position in ten-thousandths: 2500 becomes 0.25 and 10000 becomes
        // 1.0. The divisor is a double, so the division keeps the fraction even for a whole-number
        // position.
        return player_.GetPositionFraction() / 10000.0;
    }
    // Tells the platform the position only when GetPlaybackInfo succeeds. On failure nothing is
    // sent, so the zeroed info is never reported as a real position of 0 ms.
    void ReportNowPlayingPosition() override {
        ovix::sfx::SSoundPlaybackInfo info{};
        if (player_.GetPlaybackInfo(player_.GetCurrentSoundSlot(), info, false))
            platform::SetNowPlayingPosition(info.positionMs, info.remainingMs, false, 1.0f);
    }
    bool IsAudioActive() const override { return player_.IsAudioActive(); }
    bool LevelRampRunning() const override { return player_.LevelRampRunning(); }
    void ReopenOutputDevice(bool force) override { player_.ReopenOutputDevice(force); }
    void HandleFailedOutput() override { playback::HandleFailedOutput(player_); }
    void ResetAnalysis(bool release) override { player_.ResetAnalysis(release); }
    void IdleStep() override { player_.IdleStep(); }
    void ForgetSleepMinutesShown() override { player_.ForgetSleepMinutesShown(); }
    void ForgetNextWakeAlarm() override { player_.ForgetNextWakeAlarm(); }
    // Turns the set flag into one of two change codes on the network route; quiet passes through
    // as it is. For example, (false, true) reaches the player as kNetwork, kChangeNetworkCleared,
    // true.
    void FollowNetworkRoute(bool set, bool quiet) override {
        player_.OnAudioRouteChange(routes::kNetwork,
                                   set ? routes::kChangeNetworkSet : routes::kChangeNetworkCleared,
                                   quiet);
    }
    void AttachDspDataListener() override { player_.AttachDSPDataListener(); }
    // Passes the network state to the two analysis workers, each of which may be absent. An absent
    // worker is skipped and the value is not kept here, so a worker made afterwards does not learn
    // of it from this call.
    void SetAnalysisNetworkUsable(bool usable) override {
        if (CNormalize* worker = player_.PeekNormalizer()) worker->SetNetworkUsable(usable);
        // Looked up and tested apart from the first worker, so a missing normalizer does not keep
        // the news from the BPM analyzer.
        if (CNormalize* worker = player_.PeekBpmAnalyzer()) worker->SetNetworkUsable(usable);
    }
    int32_t BackgroundWorkMask() const override { return player_.GetBackgroundWorkMask(); }
    // The player fills a string passed by reference. It starts out empty, so when the player
    // writes nothing the caller gets an empty text.
    std::u16string BackgroundActivityText() const override {
        std::u16string text;
        player_.GetBackgroundActivityText(text);
        return text;
    }
    bool IsScanInProgress() const override { return player_.IsScanInProgress(); }
    void ClearQueueList() override {
        // Without a queue list the whole call does nothing, and the caller is not told, as there
        // is no return value.
        if (CPlayList* queue = player_.FindQueuePlayList(kQueueListId, true)) {
            // Clearing also deletes the queue's saved playback progress.
            player_.ClearPlayList(queue, true);
            // The title is reset by its own step, after the entries are cleared, so the emptied
            // queue does not go on showing the name it had.
            queue->title = util::WString();
        }
    }

    void UpdateMeterWidgets() override { player_.UpdateMeterWidgets(); }
    void UpdateLongOpIndicator(int32_t mode) override { player_.UpdateLongOpIndicator(mode); }
    void UpdateBusyIndicator(int32_t mode) override { player_.UpdateBusyIndicator(mode); }
    bool IsLongOperationRunning() override { return player_.IsLongOperationRunning(); }
    // Only 0 asks about page 0; any other number, such as 2 or -1, is answered as page 1.
    bool MainScreenRestsOnPage(int32_t page) const override {
        return page == 0 ? player_.IsScreenPage0() : player_.IsScreenPage1();
    }
    bool ScreenKeepsDrawing() const override { return player_.ScreenKeepsDrawing(); }
    bool ScreenLetsDrawingPause() const override { return player_.ScreenLetsDrawingPause(); }
    bool IsTopControlsOpen() const override { return player_.IsTopControlsOpen(); }
    bool InterfaceLocked() const override { return player_.ScreensPart().InterfaceLocked(); }
    void NoteListsRefreshAsk() override { player_.ScreensPart().NoteListsRefreshAsk(); }
    // Returned by value, so the caller's text stays as it was when the keyboard's text changes
    // later.
    std::u16string KeyboardText() const override { return player_.ScreensPart().Keyboard().text; }
    bool UpnpChooserOpen() const override { return player_.ScreensPart().UpnpChoosers().AnyOpen(); }
    // Reads the flag that EndConnectNextRenderer() clears. This port has no call that raises it;
    // that happens elsewhere in the player.
    bool ConnectNextRenderer() const override {
        return player_.ScreensPart().UpnpChoosers().ConnectNextRenderer();
    }
    void EndConnectNextRenderer() override {
        player_.ScreensPart().UpnpChoosers().SetConnectNextRenderer(false);
    }
    void SetCategoryShown(int32_t category, bool shown) override {
        player_.SetCategoryShown(category, shown);
    }
    // Uses the player's general SetBackgroundStars with the second argument fixed to true, so the
    // core cannot ask for the other form through this port.
    void RestartBackgroundStars(int32_t intensity) override {
        player_.SetBackgroundStars(intensity, true);
    }
    bool IsWallpaperShown() const override { return player_.IsWallpaperShown(); }
    void RefreshCategoryCount(int32_t category, bool refresh) override {
        player_.RefreshCategoryCount(category, refresh);
    }

    void ReopenCurrentTrack() override { player_.ReopenCurrentTrack(); }
    bool CheckOutputRate(bool force) override { return player_.CheckOutputRate(force); }
    void UpdateNowPlayingInfo() override { player_.UpdateNowPlayingInfo(); }
    // A reference, not a copy: a caller that needs the name after the pending load may have
    // changed must copy it first.
    const std::string& PendingLoadName() const override { return player_.PendingLoadName(); }
    // The core chooses only the path, the fade and the list; the three arguments between are fixed
    // to 0, false and nullptr.
    void OpenAndPlay(const char* pathOrUrl, bool fade, CPlaylistFile* list) override {
        player_.OpenAndPlay(pathOrUrl, 0, false, nullptr, fade, list);
    }
    void UpdateAnalysis(uint32_t flags) override { player_.UpdateAnalysis(flags); }
    void InstallLyrics(SLyricsList* lyrics) override { player_.LyricsTask(lyrics); }
    int32_t CurrentRating() const override { return player_.GetCurrentRating(); }
    // Starts an asynchronous open and returns nothing, so the caller cannot learn from this call
    // whether the address opened.
    void OpenUrl(const char* url) override { player_.OpenUrlAsync(url, true, nullptr, true); }
    void ClearPendingLoad() override { player_.ClearPendingLoad(); }
    bool TakeLoadPlay(bool asked) override {
        return player_.PlaybackPart().PendingLoad().TakePlay(asked);
    }
    void UpdateLoadNotice(bool loading) override { player_.UpdateLoadNotice(loading); }
    void ReleaseHeldOpen() override { player_.ReleaseHeldOpen(); }
    // Takes the address by value and moves it on, so the caller's own string is untouched and no
    // second copy is made. After the move url must not be read here. The file pointer is only
    // handed on, neither kept nor released.
    void HoldOpenedShare(ovix::IFile* file, std::string url) override {
        player_.HoldOpenedShare(file, std::move(url));
    }
    // Tests only that a list is active; an active list without entries still gives true.
    bool HasActiveList() const override { return player_.ActiveList() != nullptr; }
    bool StateRestoring() const override { return player_.StateRestoring(); }
    bool CurrentTrackIsUpnp() const override { return player_.PlaybackPart().Track().upnp; }
    bool OutputReopening() const override {
        return player_.PlaybackPart().OutputControls().Reopening();
    }
    bool VibratorOption() const override { return player_.Vibrator(); }
    bool ProximityControlOption() const override { return player_.ProximityControl(); }
    void EndProximityCover() override { player_.EndProximityCover(); }
    const std::string& InterfaceLanguage() const override { return player_.InterfaceLanguage(); }
    // This and the next two return references into what StartValues() hands out, so StartValues()
    // must keep returning a lasting object. Were it to return a temporary, these references would
    // dangle.
    const std::string& StartDeviceId() const override { return player_.StartValues().deviceId; }
    const std::string& StartTempFolder() const override { return player_.StartValues().tempFolder; }
    const std::string& StartMediaFolder() const override {
        return player_.StartValues().mediaFolder;
    }
    bool HasOpenDialogs() const override { return player_.HasOpenDialogs(); }
    void RefreshAlbumArtItem() override { player_.RefreshAlbumArtItem(); }
    void StartAlbumArtFade(ovix::gfx::ITexture* item) override { player_.StartAlbumArtFade(item); }
    void AddRecentlyPlayed(uint64_t entryId) override { player_.AddRecentlyPlayed(entryId); }
    void AddMostPlayed(uint64_t entryId) override { player_.AddMostPlayed(entryId); }
    void RefreshListViews(int32_t kind) override { player_.RefreshListViews(kind); }
    void RunBrowserPositionSave() override { player_.RunBrowserPositionSave(); }
    void SetUiVisibility(int32_t state) override { player_.SetUiVisibility(state); }
    int32_t InterfaceVisibility() const override { return player_.InterfaceVisibility(); }
    void ShowExplanation(const char* kind, ovix::IDestroyable* text) override {
        player_.ShowExplanation(kind, text);
    }
    void ShowDamagedLibraryNotice() override { playback::ShowDamagedLibraryNotice(player_); }

    bool IsIdleForRestart() const override { return player_.IsIdleForRestart(); }
    void RunEngineRestart(oxautil::EventObject* task) override { player_.EngineRestartTask(task); }

    void RunTaskBody(oxautil::EventObject* task) override { InvokeTaskBody(player_, task); }
    void ExecuteCommand(oxautil::EventObject* task) override { player_.ExecuteCommand(task); }
    // Takes the command as plain numbers, where ExecuteCommand() takes a task object. The command
    // table's rules hold here too: main thread, under the global player lock, and an id it does
    // not name passes without effect or report.
    void DispatchCommand(int32_t id, uint32_t flags, int32_t first, int64_t second) override {
        commands::Dispatch(player_, id, flags, first, second);
    }
    bool ApplyGeneratedQueue(const Json::Value& reply,
                             const std::unordered_map<uint32_t, uint64_t>& idMap) override {
        return player_.ApplyGeneratedQueue(reply, idMap);
    }
    bool ApplyGeneratedPreset(const Json::Value& reply, int32_t kind) override {
        return player_.ApplyGeneratedPreset(reply, kind);
    }
    const std::vector<std::string>& StorageRoots() const override { return player_.StorageRoots(); }

    void MarkSettingsChanged(uint32_t area) override { player_.SetDirtyFlag(area); }
    void OnUserActivity() override { player_.OnUserActivity(); }
    void PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying) override {
        player_.PostNetOutputDevice(device, keepPlaying);
    }
    void PostNetOutputSwitch(uint64_t deviceKey) override {
        player_.PostNetOutputSwitch(deviceKey);
    }
    void PostWifiState(int32_t reachable, bool replace, uint32_t delayMs) override {
        player_.PostWifiState(reachable, replace, delayMs);
    }

    // The commands:: qualifier is needed: inside the class the bare name finds this method, which
    // takes one argument, and the call would not compile.
    void PlaySearchLink(const std::string& text) override {
        commands::PlaySearchLink(player_, text);
    }

    void SaveAllSettings() override { player_.SaveAllSettings(); }
    bool RunStartupPass(bool interfacePass, bool keepTimers) override {
        return player_.RunStartupPass(interfacePass, keepTimers);
    }
    bool InBackground() const override { return player_.InBackground(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    bool NetworkReachable() const override { return player_.NetworkReachable(); }
    const SEngineOptions& EngineOptions() const override {
        return player_.PlaybackPart().Engine().Options();
    }
    // The untyped pointer goes to the engine and its untyped answer comes back, with no check or
    // cast here. Caller and engine must agree on the real type, since the compiler cannot catch a
    // mismatch.
    void* SwitchNetworkOutput(void* renderer) override {
        return player_.PlaybackPart().Engine().SwitchNetworkOutput(renderer);
    }
    const SSettingRowValues& RowValues() const override { return player_.RowValues(); }
    const SSettingsBlock& Settings() const override { return player_.Settings(); }
    const SSoundOptions& SoundOptions() const override { return player_.SoundOptions(); }
    // The field is named by a member pointer, as in StoreSetting(&SSettingsBlock::field, 5).
    // Member pointers of different types do not convert into each other, so the field's type alone
    // picks the overload: 5 is stored as unsigned for a uint32_t field. A field of a further type
    // needs its own overload, here and in ICorePorts.
    bool StoreSetting(bool SSettingsBlock::*field, bool value) override {
        return player_.StoreSetting(field, value);
    }
    bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value) override {
        return player_.StoreSetting(field, value);
    }
    bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) override {
        return player_.StoreSetting(field, value);
    }
    bool StoreSetting(float SSettingsBlock::*field, float value) override {
        return player_.StoreSetting(field, value);
    }
    bool StoreSoundOption(bool SSoundOptions::*field, bool value) override {
        return player_.StoreSoundOption(field, value);
    }
    // Gives direct write access to the block. A change made through it bypasses the StoreSetting()
    // calls, so whatever they do beside the write does not happen, and no bool comes back.
    SSettingsBlock& MutableSettings() override { return player_.MutableSettings(); }
    bool StoreAgpSensitivity(float value) override { return player_.StoreAgpSensitivity(value); }
    // Both values are uint32_t, so swapping bits and mask would compile silently. The order is the
    // same in StoreResamplerBits().
    bool StoreReplayGainModes(uint32_t bits, uint32_t mask) override {
        return player_.StoreReplayGainModes(bits, mask);
    }
    bool StoreResamplerBits(uint32_t bits, uint32_t mask) override {
        return player_.StoreResamplerBits(bits, mask);
    }
    bool StoreSpectrumDelay(uint32_t delayMs) override {
        return player_.StoreSpectrumDelay(delayMs);
    }
    bool StoreShowAdverts(bool on) override { return player_.StoreShowAdverts(on); }
    void SetReplayGainDefault(float db) override { player_.SetReplayGainDefault(db); }
    void SetWakeTime(int64_t time) override { player_.SetWakeTime(time); }
    void ClearArtEffects() override { player_.ClearArtEffects(); }
    void PostPlatformMessage(const char* name, bool immediate) override {
        player_.PostPlatformMessage(name, immediate);
    }
    void ShowFailedNotice() override { player_.ShowFailedNotice(); }
    float VolumeLevel() const override { return player_.VolumeLevel(); }

    // Fully qualified because the bare name would find this method itself, which takes no player,
    // and would not compile.
    void SubscribeOwnTransport() override { ovix::mp::SubscribeOwnTransport(player_); }
};

}  // namespace

// The class is local to this source file, so this is how other code gets one, seen only as
// ICorePorts. The caller owns the result; the player is not owned and must outlive it.
std::unique_ptr<ICorePorts> MakeCorePorts(CPlayer& player) {
    return std::make_unique<CCorePortCalls>(player);
}

}  // namespace ovix::mp::core
