// The player's side of the lists part's port: each call is the player's own
// operation of that name, or the few lines the lists' news sets off.
#include "analysis/normalize.h"
#include "ovixgfx/gui.h"
#include "player/core/event_bus.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/host/screens_part_data.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/track_notices.h"
#include "player/playback/transport_steps.h"
#include "player/ports/lists_ports.h"
#include "player/state/settings_block.h"

namespace ovix::mp::lists {

namespace {

// The browser's category of the library sources.
constexpr int32_t kSourcesListCategory = 12;
// The analysis results screen and the event that has it reread a track.
constexpr const char* kNormalizeWindowId = "NORMALIZE";
constexpr int32_t kNormalizeResultEvent = 7;

// Adds no fields to its base, so what a call reads or changes lives in the player behind player_
// or in something reached from it. Most calls hand their arguments on unchanged; the ones to read
// with care fix an argument, pick one of the player's parts, guard against null or cast an id.
class CListsPortCalls final : public TPortOnPlayer<IListsPorts> {
public:
    explicit CListsPortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    // The key travels in the event's signed 64-bit field, so the cast keeps its bits but may
    // change its sign: 0xFFFFFFFFFFFFFFFF arrives as -1. A listener that compares keys has to cast
    // back to uint64_t first. The argument is a local, so its address is good for the length of
    // the dispatch and no longer.
    void AnnounceListInactive(uint64_t key) override {
        const SEventArg inactive{kEventArgId, static_cast<int64_t>(key)};
        player_.DispatchOnBus("DEVENT_TYPE__PLIST_INACTIVE", &inactive);
    }
    // Two separate effects: the sources list on screen is refreshed, which depends on the
    // interface being awake, and the bus event goes out, which does not.
    void ScanMarksChanged(uint32_t sourceId) override {
        // While the interface is suspended neither the frame timer is rearmed nor a list refresh
        // posted. The event below stays outside this test, so listeners still hear of a change
        // made in that state.
        if (!player_.InterfaceSuspended()) {
            player_.RearmFrameTimer();
            player_.PostListRefreshByIndex(kSourcesListCategory, false);
        }
        // Widening from 32 unsigned bits to 64 signed ones keeps the id positive: 0xFFFFFFFF
        // arrives as 4294967295, not -1.
        const SEventArg argument{kEventArgId, static_cast<int64_t>(sourceId)};
        player_.DispatchOnBus("DEVENT_TYPE__SRC_REFRESH", &argument);
    }

    void BuildBrowserPositionString(int32_t category, std::string& text) override {
        player_.BuildBrowserPositionString(category, text);
    }
    void BuildBrowserReference(std::string& text) override { player_.BuildBrowserReference(text); }
    // Goes to a static function of the player's class, so the result rests on the text and not on
    // this port's player. The record is filled through the reference, and the parser's bool is
    // passed back for the caller to test.
    bool ParseBrowserPosition(BrowserPosition& record, const char* text) override {
        return CPlayer::ParseBrowserPosition(record, text);
    }
    void ShowListByRef(const char* text) override { player_.ShowListByRef(text); }
    // Reduces the layer pointer to a yes or no, so the lists part gets no pointer that it might
    // hold on to after the browser changes.
    bool HasBrowserLayer() override { return player_.GetCurrentBrowserLayer() != nullptr; }
    // Reads the category from the screens part, while CurrentBrowserLayerCategory asks the player
    // for that of the current layer. They are separate lookups, so don't swap one for the other.
    int32_t CurrentBrowserCategory() const override {
        return static_cast<int32_t>(player_.ScreensPart().CurrentCategory());
    }
    bool NavigateBrowser(int32_t category) override { return player_.NavigateBrowser(category); }
    int32_t RefreshCategory(int32_t category) override { return player_.RefreshCategory(category); }
    void RefreshCategoryCount(int32_t category, bool refresh) override {
        player_.RefreshCategoryCount(category, refresh);
    }
    void RefreshListViews(int32_t kind) override { player_.RefreshListViews(kind); }
    void RefreshMainScreen() override { player_.RefreshMainScreen(); }
    void PostListRefreshByIndex(int32_t category, bool flag) override {
        player_.PostListRefreshByIndex(category, flag);
    }
    void PostSaveBrowserPosition() override { player_.PostSaveBrowserPosition(); }
    bool RebuildBrowser() override { return player_.RebuildBrowser(); }
    void ClearItemArtCache() override { player_.ClearItemArtCache(); }
    void ClearPlayList(int32_t kind, uint64_t id) override { player_.ClearPlayList(kind, id); }
    void DetachRowsOfList(CPlayList* list) override { player_.DetachRowsOfList(list); }
    void DetachPlayListReferences(CPlayList* list) override {
        player_.DetachPlayListReferences(list);
    }
    void OpenLyrics(SLyricsList* lyrics) override { player_.OpenLyrics(lyrics); }
    // The player's operation has a different name here: the view reattached is the one of the
    // current browser layer.
    void ReattachBrowserListView() override { player_.ReattachCurrentLayerView(); }
    bool GuiReleasing() const override { return player_.ScreensPart().GuiReleasing(); }
    bool CategoryShown(int32_t category) const override { return player_.CategoryShown(category); }

    bool PlayEntry(PLEntry* entry) override { return player_.PlayEntry(entry); }
    // previousEntryId is not read here, so a null pointer reaches ChangeTrack as null and is dealt
    // with there.
    bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                     const uint64_t* previousEntryId) override {
        return player_.ChangeTrack(flags, preparedSound, previousEntryId);
    }
    bool Play(int32_t mode) override { return player_.Play(mode); }
    bool CanPrepareTransition(PLEntry* entry) override {
        return player_.CanPrepareTransition(entry);
    }
    // Two results come back: the return value, and crossfaded, which is written through the
    // reference. Read both after the call.
    bool StartEntryOrCrossfade(PLEntry* entry, bool& crossfaded) override {
        return player_.StartEntryOrCrossfade(entry, crossfaded);
    }
    bool StopFadeRunning() const override { return playback::StopFadeRunning(player_); }
    void StopSoundState(bool dropRetired) override { player_.StopSoundState(dropRetired); }
    void ResumeNextStartAt(std::pair<int64_t, int64_t> position) override {
        player_.ResumeNextStartAt(position);
    }
    void MovePlayToList(CPlayList* list, PLEntry* entry) override {
        playback::MovePlayToList(player_, list, entry);
    }
    // The note goes to the playback part's search object, not to the player itself, as do the
    // pending-load and notice calls below with their own objects.
    void NoteListStart(bool unplayable, uint64_t entryId) override {
        player_.PlaybackPart().Search().NoteListStart(unplayable, entryId);
    }
    // Three bools in a row: the compiler accepts them in any order, so a swap here or at a call
    // would go unnoticed. The order matches CPlayer::CloseCurrentSound.
    void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater) override {
        player_.CloseCurrentSound(cancelPreload, clearTimes, releaseLater);
    }
    ovix::sfx::ISound* GetCurrentSoundSlot() const override {
        return player_.GetCurrentSoundSlot();
    }
    // Passes a reference through without copying the position. A caller that wants to compare an
    // earlier position with a later one has to take its own copy.
    const SPlaybackInfo& CurrentPlayPosition() override {
        return playback::CurrentPlayPosition(player_);
    }
    // Works on the same pending-load object as EndPendingLoad, so the two calls belong together as
    // the start and end of one load.
    void BeginPendingLoad(int64_t id, bool play) override {
        player_.PlaybackPart().PendingLoad().Begin(id, play);
    }
    void EndPendingLoad() override { player_.PlaybackPart().PendingLoad().End(); }
    void TakeDownNotice() override { player_.PlaybackPart().Notice().TakeDown(); }
    void SetPendingUrl(const char* url) override { player_.SetPendingUrl(url); }
    void PostOutputUiState() override { player_.PostOutputUiState(); }

    // Hands out a writable reference, so what the lists part stores in the record changes the
    // player's own copy at once, with no setter in between.
    util::STrackText& TrackTextRecord() override { return player_.TrackTextRecord(); }
    void GetSoundSourceName(uint32_t sound, std::string& text) const override {
        player_.GetSoundSourceName(sound, text);
    }
    void ShowLoadingNotice() override { player_.ShowLoadingNotice(); }
    void ShowFailedNotice(util::EOpenFailure why) override { player_.ShowFailedNotice(why); }
    void ClearTrackDisplay(uint32_t flags) override { player_.ClearTrackDisplay(flags); }
    void ClearTrackTimes(bool keepTexts, bool clearTimes) override {
        player_.ClearTrackTimes(keepTexts, clearTimes);
    }

    void SetAgpActive(bool active) override { player_.SetAgpActive(active); }
    void ResetAnalysis(bool release) override { player_.ResetAnalysis(release); }
    // Two workers may hold jobs for the source, the normalizer and the BPM analyzer, and they are
    // asked independently. If the first pointer is null and the second is not, the first line does
    // nothing and the second still releases its jobs.
    void ReleaseAnalysisJobs(uint32_t sourceId) override {
        if (CNormalize* worker = player_.PeekNormalizer()) worker->ReleaseSourceJobs(sourceId);
        if (CNormalize* worker = player_.PeekBpmAnalyzer()) worker->ReleaseSourceJobs(sourceId);
    }

    // Both flags are fixed to false, so the lists part cannot ask for the other forms of this call
    // through the port.
    void OpenAllSongs() override { player_.OpenAllSongs(false, false); }
    void NoticeIfFirstScanLeftNoSong() override { playback::NoticeIfFirstScanLeftNoSong(player_); }
    void PostAlbumArtRefresh() override { player_.PostAlbumArtRefresh(); }
    void ForgetEqBinding(int32_t category, uint64_t key) override {
        player_.ForgetEqBinding(category, key);
    }
    void UpdateReplayGainState() override { player_.UpdateReplayGainState(); }
    void ApplyTrackGain() override { player_.ApplyTrackGain(true); }
    void SendPlatformMessageNow(const char* name) override { player_.SendPlatformMessageNow(name); }
    // The folder comes from the player's start values, where it has another name,
    // textureAbsoluteFolder.
    const std::string& UiImageCacheFolder() const override {
        return player_.StartValues().textureAbsoluteFolder;
    }
    bool InBackground() const override { return player_.InBackground(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    void SetInterfaceSuspended(bool on) override { player_.SetInterfaceSuspended(on); }
    void PostPlatformMessage(const char* name, bool immediate) override {
        player_.PostPlatformMessage(name, immediate);
    }
    void RefreshBrowserList(int32_t kind) override { player_.RefreshBrowserList(kind); }
    // The fade is started with a null target in place of a new picture, which is how this port
    // asks for the art to go away.
    void FadeOutAlbumArt() override { player_.StartAlbumArtFade(nullptr); }
    void ForgetArtCandidates() override { player_.ScreensPart().ForgetArtCandidates(); }
    void UpdateBusyIndicator(int32_t mode) override { player_.UpdateBusyIndicator(mode); }
    void UpdateEqWidgets() override { player_.UpdateEqWidgets(); }
    // The open analysis results screen rereads the track's row: its window
    // hears event 7 with the track id in the 64-bit parameter (the screen's
    // own constant names the same event).
    bool BrowserBuiltSinceRefreshAsk() const override {
        return player_.ScreensPart().BrowserBuiltSinceRefreshAsk();
    }
    // Goes to the same screens part that BrowserBuiltSinceRefreshAsk questions, so note the ask
    // first and put the question afterwards.
    void NoteListsRefreshAsk() override { player_.ScreensPart().NoteListsRefreshAsk(); }
    // Does nothing, and reports nothing, when there is no GUI root or the results window is not
    // open. The caller can therefore announce a result without checking the screen first.
    void ShowAnalysisResult(uint64_t trackId) override {
        if (player_.GuiRoot() == nullptr) return;
        gfx::IGUIWindow* window = player_.GuiRoot()->FindWindow(kNormalizeWindowId);
        // FindWindow can still return a window that is on its way out, so one that is closing is
        // treated like one that is absent.
        if (window == nullptr || window->IsClosing()) return;
        // The track id goes in the middle member, and the other two stay zero. For track 42 the
        // window receives {0, 42, 0}.
        const gfx::SGUIWindowParams params{0, trackId, 0};
        window->PostEvent(kNormalizeResultEvent, &params);
    }

    int32_t CurrentBrowserLayerCategory() override {
        return player_.GetCurrentBrowserLayerCategory();
    }
    bool BrowserBack() override { return player_.BrowserBack(); }
    bool BrowserForward() override { return player_.BrowserForward(); }
    void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep) override {
        player_.TrimBrowserCategory(categoryRow, layersToKeep);
    }
    void CloseWaitWidget() override { player_.CloseWaitWidget(); }
    bool RefillRadioDirectoryLayer(uint32_t directoryId) override {
        return player_.RefillRadioDirectoryLayer(directoryId);
    }
    void FormatBrowserPosition(const BrowserPosition& record, std::string& text) override {
        CPlayer::FormatBrowserPosition(record, text);
    }
    void LookAtSoundFormat(const char* path, ovix::IFile* file, const char* sourceKey,
                           const char* mimeType) override {
        playback::LookAtSoundFormat(player_, path, file, sourceKey, mimeType);
    }

    bool IsPlaying() const override { return player_.IsPlaying(); }
    uint32_t CurrentSound() const override { return player_.CurrentSound(); }
    PLEntry* CurrentEntry() const override { return player_.CurrentEntry(); }
    int64_t NextWakeAlarm() const override { return player_.NextWakeAlarm(); }
    bool NoticeShown() const override { return player_.NoticeShown(); }
    int64_t PendingOpen() const override { return player_.PendingOpen(); }
    int64_t AwaitedPreload() const override { return player_.AwaitedPreload(); }
    bool PlayWhenLoaded() const override { return player_.PlayWhenLoaded(); }

    // Settings and row values are handed out as const references, so the lists part can read them
    // here but not write them. The one option it stores through this port has its own call,
    // StoreNetSourceUpdateDelay.
    const SSettingsBlock& Settings() const override { return player_.CorePorts().Settings(); }
    const SSettingRowValues& RowValues() const override { return player_.CorePorts().RowValues(); }
    // The pointer to member names the field to store into, so the core port's general setter
    // serves this option without a setter of its own. Its bool is passed back unchanged.
    bool StoreNetSourceUpdateDelay(int32_t ms) override {
        return player_.CorePorts().StoreSetting(&SSettingsBlock::NetSrcUpdDelay, ms);
    }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    bool SaveSettings(bool now) override { return player_.SaveSettings(now); }
    bool IsBusy() const override { return player_.IsBusy(); }
    bool Closing() const override { return player_.Closing(); }
    int32_t AppRunState() const override { return player_.AppRunState(); }
    void RearmFrameTimer() override { player_.RearmFrameTimer(); }
    void OnUserActivity() override { player_.OnUserActivity(); }
    void ForgetPollResult() override { player_.ForgetPollResult(); }
    void StartBackgroundKeepAlive() override { player_.StartBackgroundKeepAlive(); }
    void ReleaseBackgroundKeepAlive() override { player_.ReleaseBackgroundKeepAlive(); }
    void UpdateScanIndicator(int32_t mode) override { player_.UpdateScanIndicator(mode); }
    int32_t FtpServerSource() const override { return player_.FtpServerSource(); }
    void SetFtpServerSource(int32_t sourceId) override { player_.SetFtpServerSource(sourceId); }
    IDialogWindow* FindFolderListDialog() override { return player_.FindFolderListDialog(); }
    void ScheduleNetOutputCheck(bool wanted, int32_t delayMs) override {
        player_.ScheduleNetOutputCheck(wanted, delayMs);
    }
    void PostNetOutputUpdate(bool servers, int32_t seconds) override {
        player_.PostNetOutputUpdate(servers, seconds);
    }
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        player_.PostNetStateCheck(forced, second, third);
    }
    bool NetworkAvailable() const override { return player_.NetworkAvailable(); }
    bool IsNetworkUpForSources() const override { return player_.IsNetworkUpForSources(); }
    void DiscardPendingLoadFollowUps() override { player_.DiscardPendingLoadFollowUps(); }
    // The argument is an untyped pointer, so the compiler cannot check that it fits the event
    // name. The two events sent by this class pass the address of an SEventArg.
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }

    bool PostTask(oxautil::EventObject* task) override { return player_.PostTask(task); }
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) override {
        player_.PostTaskDelayed(task, delayMs);
    }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    void DropQueuedTasks(int32_t taskType) override { player_.DropQueuedTasks(taskType); }
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs) override {
        player_.PostCommand(commandId, flags, firstArgument, secondArgument, delayMs);
    }
    // Both arguments are 32 bits wide here, whereas PostCommand takes a 64-bit second argument. A
    // value such as 5000000000 does not fit and has to go through PostCommand.
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) override {
        player_.QueueCommand(command, firstArgument, secondArgument);
    }
    CTaskQueue& TaskQueue() const override { return player_.TaskQueue(); }
    // The flag is the reverse of the method's name: true asks for the source to be disabled, false
    // for it to be enabled.
    void PostSourceEnable(uint32_t source, bool disable, bool immediate) override {
        player_.PostSourceEnable(source, disable, immediate);
    }
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) override {
        player_.PostDbUpdated(sourceId, quiet, openAllSongs, thirdFlag);
    }
    // Takes a list kind, while PostListRefreshByIndex takes a browser category. Both are plain
    // int32_t, so a mix-up compiles and refreshes the wrong list.
    void PostListRefresh(int32_t listKind, int32_t delayMs) override {
        player_.PostListRefresh(listKind, delayMs);
    }
    // The first flag is forwarded like the others despite its name, so keep it in place to hold
    // the order of the two that follow.
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) override {
        player_.PostListsRefresh(ignored, rebuildMainList, resetArt);
    }
    void PostMediaServerUpdate() override { player_.PostMediaServerUpdate(); }
    void PostRatingRefresh() override { player_.PostRatingRefresh(); }
    void PostAnalysisUpdate(uint32_t flags) override { player_.PostAnalysisUpdate(flags); }
    void PostLyrics(SLyricsList* lyricsList) override { player_.PostLyrics(lyricsList); }
    void PostNowPlayingUpdate() override { player_.PostNowPlayingUpdate(); }
};

}  // namespace

// The class is local to this source file, so other code obtains the port here and sees it as
// IListsPorts. The caller owns the returned object. Its calls go to the given player, so it must
// not be used once that player is gone.
std::unique_ptr<IListsPorts> MakeListsPorts(CPlayer& player) {
    return std::make_unique<CListsPortCalls>(player);
}

}  // namespace ovix::mp::lists
