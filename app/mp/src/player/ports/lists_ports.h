// What the lists part asks of the rest of the player: the browser and the
// list views it keeps in step, the playback it starts and stops, the track
// texts it reads, the bus it tells of its lists, the few DSP switches the
// list activation moves, and what the library's task bodies ask of the
// playback, the DSP, the host and the screens; and what they use below them:
// the play as the playback shows it, the settings, the core's marks and
// services, the task posts. The part and the lists' operations reach the
// rest of the player only through these calls; the player's host implements
// them.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "player/state/player_state.h"
#include "util/places/open_failure.h"

namespace ovix::sfx {
class ISound;
}
namespace ovix::mp::util {
struct STrackText;
}
namespace ovix::mp {
struct SSettingRowValues;
struct SSettingsBlock;
}  // namespace ovix::mp

namespace ovix::mp::lists {

class IListsPorts {
public:
    using BrowserPosition = CPlayerState::BrowserPosition;
    using SPlaybackInfo = CPlayerState::SPlaybackInfo;

    virtual ~IListsPorts() = default;

    // ---- the lists' own news ----
    // An open list left the map (its key): the bus tells it inactive.
    virtual void AnnounceListInactive(uint64_t key) = 0;
    // A source's scan mark came or went: the sources' list and the bus follow.
    virtual void ScanMarksChanged(uint32_t sourceId) = 0;

    // ---- the browser and the list views ----
    virtual void BuildBrowserPositionString(int32_t category, std::string& text) = 0;
    virtual void BuildBrowserReference(std::string& text) = 0;
    virtual bool ParseBrowserPosition(BrowserPosition& record, const char* text) = 0;
    virtual void ShowListByRef(const char* text) = 0;
    // Whether the browser shows a layer (it is built and has a category).
    virtual bool HasBrowserLayer() = 0;
    // The category the browser shows (0..12).
    virtual int32_t CurrentBrowserCategory() const = 0;
    virtual bool NavigateBrowser(int32_t category) = 0;
    virtual int32_t RefreshCategory(int32_t category) = 0;
    virtual void RefreshCategoryCount(int32_t category, bool refresh) = 0;
    virtual void RefreshListViews(int32_t kind) = 0;
    virtual void RefreshMainScreen() = 0;
    virtual void PostListRefreshByIndex(int32_t category, bool flag) = 0;
    virtual void PostSaveBrowserPosition() = 0;
    virtual bool RebuildBrowser() = 0;
    virtual void ClearItemArtCache() = 0;
    virtual void ClearPlayList(int32_t kind, uint64_t id) = 0;
    // A list goes: the rows and the screens' references that show it let go.
    virtual void DetachRowsOfList(CPlayList* list) = 0;
    virtual void DetachPlayListReferences(CPlayList* list) = 0;
    virtual void OpenLyrics(SLyricsList* lyrics) = 0;
    // The list view of the browser's current layer, when shown, is bound to
    // its list anew, so that its rows show the list's new current entry.
    virtual void ReattachBrowserListView() = 0;
    // A release of the GUI runs.
    virtual bool GuiReleasing() const = 0;
    // Whether the TOP list shows the category (the host's).
    virtual bool CategoryShown(int32_t category) const = 0;

    // ---- playback ----
    virtual bool PlayEntry(PLEntry* entry) = 0;
    virtual bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                             const uint64_t* previousEntryId) = 0;
    virtual bool Play(int32_t mode) = 0;
    virtual bool CanPrepareTransition(PLEntry* entry) = 0;
    virtual bool StartEntryOrCrossfade(PLEntry* entry, bool& crossfaded) = 0;
    virtual bool StopFadeRunning() const = 0;
    virtual void StopSoundState(bool dropRetired) = 0;
    virtual void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater) = 0;
    // A list reopened at the playing track: its `entry` and its entry of the
    // preloaded track go on beside the same sounds.
    virtual void MovePlayToList(CPlayList* list, PLEntry* entry) = 0;
    // A list's start at `entryId` gave no sound (or, `unplayable` false, it
    // did): its play goes on past that entry.
    virtual void NoteListStart(bool unplayable, uint64_t entryId) = 0;
    // The next start of an entry takes this position ({progress, time ms};
    // {0, 0} none).
    virtual void ResumeNextStartAt(std::pair<int64_t, int64_t> position) = 0;
    virtual ovix::sfx::ISound* GetCurrentSoundSlot() const = 0;
    virtual const SPlaybackInfo& CurrentPlayPosition() = 0;
    // A background load of the name hashed `id` begins (`play`: its sound is
    // to play once loaded), or none is awaited any more.
    virtual void BeginPendingLoad(int64_t id, bool play) = 0;
    virtual void EndPendingLoad() = 0;
    // The progress notice goes down (its text stays for the track's texts).
    virtual void TakeDownNotice() = 0;
    virtual void SetPendingUrl(const char* url) = 0;
    virtual void PostOutputUiState() = 0;

    // ---- the track texts and notices ----
    virtual util::STrackText& TrackTextRecord() = 0;
    virtual void GetSoundSourceName(uint32_t sound, std::string& text) const = 0;
    virtual void ShowLoadingNotice() = 0;
    virtual void ShowFailedNotice(util::EOpenFailure why) = 0;
    virtual void ClearTrackDisplay(uint32_t flags) = 0;
    virtual void ClearTrackTimes(bool keepTexts, bool clearTimes) = 0;

    // ---- the DSP switches the list activation moves ----
    virtual void SetAgpActive(bool active) = 0;
    virtual void ResetAnalysis(bool release) = 0;
    // A source came back: the analysis jobs held back for it run now.
    virtual void ReleaseAnalysisJobs(uint32_t sourceId) = 0;

    // ---- what the library's task bodies ask of the parts above ----
    // The playback's: the all-songs list opened for a new library (nothing
    // starts), the no-library notice once the first scan found no song, the
    // album art's refresh posted.
    virtual void OpenAllSongs() = 0;
    virtual void NoticeIfFirstScanLeftNoSong() = 0;
    virtual void PostAlbumArtRefresh() = 0;
    // The DSP's: an unbound library item's equaliser binding forgotten, the
    // ReplayGain state read again, the current track's gain applied again.
    virtual void ForgetEqBinding(int32_t category, uint64_t key) = 0;
    virtual void UpdateReplayGainState() = 0;
    virtual void ApplyTrackGain() = 0;
    // The host's: a platform message by name, sent within this frame or
    // queued (`immediate`: ahead of the frame's).
    virtual void SendPlatformMessageNow(const char* name) = 0;
    virtual void PostPlatformMessage(const char* name, bool immediate) = 0;
    // The start's: the folder of the interface's image cache the core's
    // start made (under the caches).
    virtual const std::string& UiImageCacheFolder() const = 0;
    // And whether the surface is away with the interface kept (the lyrics
    // wait for it).
    virtual bool InBackground() const = 0;
    // Whether the interface is suspended (no input, no drawing; the host's),
    // and its change by the suspension's steps.
    virtual bool InterfaceSuspended() const = 0;
    virtual void SetInterfaceSuspended(bool on) = 0;
    // The screens': the views of a list kind rebuilt, the art faded out, the
    // busy indicator and the equaliser's widgets, and the open analysis
    // results screen told that a track's result changed.
    virtual void RefreshBrowserList(int32_t kind) = 0;
    virtual void FadeOutAlbumArt() = 0;
    // The current track's art candidates forgotten, so that the next
    // refresh looks for its art again.
    virtual void ForgetArtCandidates() = 0;
    virtual void UpdateBusyIndicator(int32_t mode) = 0;
    virtual void UpdateEqWidgets() = 0;
    // Whether the browser was built after the lists refresh was last asked
    // for (it then shows the library as it is), and the ask noted anew, so
    // that the next refresh rebuilds the views.
    virtual bool BrowserBuiltSinceRefreshAsk() const = 0;
    virtual void NoteListsRefreshAsk() = 0;
    virtual void ShowAnalysisResult(uint64_t trackId) = 0;

    // ---- what the radio directories, the category's continuation and the URL opens ask ----
    // The browser's current layer, its steps back and forward, the trim of a
    // category, the wait widget, the directory's layer filled where it stands,
    // the saved list reference, a browser position's text, and the sound's
    // format looked at from the background open.
    virtual int32_t CurrentBrowserLayerCategory() = 0;
    virtual bool BrowserBack() = 0;
    virtual bool BrowserForward() = 0;
    virtual void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep) = 0;
    virtual void CloseWaitWidget() = 0;
    virtual bool RefillRadioDirectoryLayer(uint32_t directoryId) = 0;
    virtual void FormatBrowserPosition(const BrowserPosition& record, std::string& text) = 0;
    virtual void LookAtSoundFormat(const char* path, ovix::IFile* file, const char* sourceKey,
                                   const char* mimeType) = 0;

    // ---- the play, as the playback shows it to every part ----
    virtual bool IsPlaying() const = 0;
    virtual uint32_t CurrentSound() const = 0;
    virtual PLEntry* CurrentEntry() const = 0;
    virtual int64_t NextWakeAlarm() const = 0;
    virtual bool NoticeShown() const = 0;
    // The name hash of the open that runs and of the preload awaited (0: none).
    virtual int64_t PendingOpen() const = 0;
    virtual int64_t AwaitedPreload() const = 0;
    virtual bool PlayWhenLoaded() const = 0;

    // ---- the settings and the core's marks and services ----
    virtual const SSettingsBlock& Settings() const = 0;
    virtual const SSettingRowValues& RowValues() const = 0;
    // The source-update delay stored (ms), answering whether it changed.
    virtual bool StoreNetSourceUpdateDelay(int32_t ms) = 0;
    virtual void SetDirtyFlag(uint32_t bit) = 0;
    virtual bool SaveSettings(bool now) = 0;
    virtual bool IsBusy() const = 0;
    virtual bool Closing() const = 0;
    virtual int32_t AppRunState() const = 0;
    virtual void RearmFrameTimer() = 0;
    virtual void OnUserActivity() = 0;
    virtual void ForgetPollResult() = 0;
    virtual void StartBackgroundKeepAlive() = 0;
    virtual void ReleaseBackgroundKeepAlive() = 0;
    virtual void UpdateScanIndicator(int32_t mode) = 0;
    // The source the FTP server serves (its id; 0 none).
    virtual int32_t FtpServerSource() const = 0;
    virtual void SetFtpServerSource(int32_t sourceId) = 0;
    // The open folder-list dialog (null: none).
    virtual IDialogWindow* FindFolderListDialog() = 0;
    virtual void ScheduleNetOutputCheck(bool wanted, int32_t delayMs) = 0;
    virtual void PostNetOutputUpdate(bool servers, int32_t seconds) = 0;
    virtual void PostNetStateCheck(bool forced, bool second, bool third) = 0;
    // Whether the network is there, and whether it is up for the sources
    // (not given up by the player's own idle rest).
    virtual bool NetworkAvailable() const = 0;
    virtual bool IsNetworkUpForSources() const = 0;
    virtual void DiscardPendingLoadFollowUps() = 0;
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;

    // ---- the task posts (any thread, as the core's are) ----
    // A task posted takes the node (released when it cannot be queued).
    virtual bool PostTask(oxautil::EventObject* task) = 0;
    virtual void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) = 0;
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    virtual void DropQueuedTasks(int32_t taskType) = 0;
    virtual void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                             int64_t secondArgument, int32_t delayMs) = 0;
    virtual void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) = 0;
    // The queue itself, for a merge into a queued task under its lock.
    virtual CTaskQueue& TaskQueue() const = 0;
    virtual void PostSourceEnable(uint32_t source, bool disable, bool immediate) = 0;
    virtual void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) = 0;
    virtual void PostListRefresh(int32_t listKind, int32_t delayMs) = 0;
    virtual void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) = 0;
    virtual void PostMediaServerUpdate() = 0;
    virtual void PostRatingRefresh() = 0;
    virtual void PostAnalysisUpdate(uint32_t flags) = 0;
    virtual void PostLyrics(SLyricsList* lyricsList) = 0;
    virtual void PostNowPlayingUpdate() = 0;
};

// The player's implementation of the calls (made by the player's construction).
std::unique_ptr<IListsPorts> MakeListsPorts(CPlayer& player);

}  // namespace ovix::mp::lists
