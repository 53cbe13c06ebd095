// The player's operations defined in player/lists/ (the play-list map, list play, sources, ratings,
// lyrics, art). The lists' class stands beside the player's tower, a base of the whole player of
// its own: its own data is its part's (lists/lists_part_data.h), and it reaches the rest of the
// player, below it as above, only through its port (ports/lists_ports.h). The layers of the
// tower above the core reach it through PlayerLists().
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/state/player_state.h"
#include "player/tasks/task_types.h"
#include "util/places/open_failure.h"

namespace ovix::mp::lists {
class CListsPart;
class IListsPorts;
}  // namespace ovix::mp::lists

namespace ovix::mp {

class CPlayerLists {
public:
    CPlayerLists();
    ~CPlayerLists();
    // Makes the part on the calls the player implements for it; the player's
    // construction calls it first, once the whole object exists.
    void InstallListsPart(std::unique_ptr<lists::IListsPorts> ports);

    // What the other parts read or ask of the lists part's own data
    // (lists/lists_part_data.h holds it).
    const CPlayerState::OpenListMap& OpenLists() const;
    // The player's end: the lists still open are deleted.
    void DeleteOpenLists();
    // The list that plays (null: none), as the lists part keeps it. Setting
    // it saves nothing and applies no mode (ActivatePlayList does): the
    // playback's open of a lone track and the search list's move to all
    // songs set it alone.
    CPlayList* ActiveList() const;
    void SetActiveList(CPlayList* list);
    // The current-scan marker (any thread): the source whose scan runs, 0
    // when none; the exchange answers the marker it replaced.
    uint32_t GetScanToken() const;
    uint32_t ExchangeScanToken(uint32_t sourceId);
    // A source's scan marked running with its state byte (1 refresh, 0 full
    // scan), as its scan's report marks it; false when it was marked already.
    bool MarkSourceScan(uint32_t sourceId, uint8_t state);
    bool UnmarkSourceScan(uint32_t sourceId);
    // The storage roots' ";"-joined text and the folders the user granted,
    // and what the roots' rebuild derives from them.
    void SetStorageRootsText(std::string text);
    void SetGrantedFolders(std::vector<std::string> folders);
    const std::vector<std::string>& StorageRoots() const;
    const std::string& StorageRootsJoined() const;
    const std::vector<std::string>& GrantedFolders() const;
    const std::vector<std::string>& BrowseRoots() const;
    const std::vector<std::string>& ExternalStoragePaths() const;
    // The new music sources whose first scans have not reported back, and
    // the empty-library check their end owes.
    uint32_t NewMusicSourcesPending() const;
    void NoteNewMusicSources(uint32_t count);
    void NewMusicSourceReported();
    bool FirstScanCheckDue() const;
    // Library updates held back while a scan or a track open ran (0: none;
    // the library-updated task counts and clears them, and a busy player's
    // callers may count one as it would), and whether the browser's rebuild
    // waits for the interface.
    uint32_t DeferredDbUpdates() const;
    void DeferDbUpdate();
    void ClearDeferredDbUpdates();
    bool BrowserRebuildPending() const;
    void ClearFirstScanCheck();
    // The library's scan flags, read whole from any thread: the library
    // flags ("Db..." keys, util::kLib*; bits without a key are kept) and the
    // tag normalisation flags ("TagNrm...", util::kNormCap*). A bit is set
    // alone; the whole words are for a row read or a test's set-up.
    uint32_t LibraryFlags() const;
    uint32_t TagNormFlags() const;
    void SetLibraryFlag(uint32_t bit, bool on);
    void SetTagNormFlag(uint32_t bit, bool on);
    void SetLibraryFlags(uint32_t flags);
    void SetTagNormFlags(uint32_t flags);
    // "SequentialRewind": sequential play starts its category again at the
    // end of the category's last list.
    bool SequentialRewind() const;
    void SetSequentialRewind(bool on);
    // Set while a saved playing state is restored: what it starts does not
    // play, and the browser's taps neither play nor queue.
    bool StateRestoring() const;
    void SetStateRestoring(bool on);
    // The play list the main song list shows (null: none; not owned): only
    // it refreshes the song list, and it is let go when it goes. The
    // sources' order the user gave ("SrcOrder"; empty: never reordered).
    CPlayList* SongList() const;
    void BindSongList(CPlayList* list);
    bool RefreshesSongList(const CPlayList* list) const;
    void UnbindSongList(const CPlayList* list);
    const std::vector<uint32_t>& SourceOrder() const;
    void SetSourceOrder(std::vector<uint32_t> order);
    // A play from the song list: false while one runs (a tap that comes back
    // into it plays nothing); the one that entered leaves.
    bool EnterPlayFromList();
    void LeavePlayFromList();
    // The share file a cue sheet's background open read, with its URL: the
    // sheet's first track makes its sound of it (the reference passes).
    void HoldOpenedShare(ovix::IFile* file, std::string url);
    void ReleaseCurrentLyrics();
    void ForgetRatingRecord();
    // The library reload after database changes: whether it runs, whether
    // the lists it reopens start nothing (a paused track stays paused), and a
    // playlist it is to announce again once its source holds it.
    bool IsLibraryReloading() const;
    bool IsReloadIdle() const;
    void SetReloadIdle(bool on);
    void SetPendingPlaylistAdd(uint64_t id);
    // The last list reference that did not resolve when it was opened.
    const std::string& UnresolvedListRef() const;
    void SetUnresolvedListRef(std::string text);

    // Playback: sounds, transport, track change, volumes and the play state.
    int32_t GetBackgroundWorkMask() const;
    int64_t GetCurrentTrackId() const;
    bool HasBackgroundWork(uint32_t& mask) const;
    bool IsIdleForRestart() const;

    // Play lists, the queue, library categories, the browser and sources.
    void ActivatePlayList(CPlayList* list, bool start, bool applyModes);
    // The main screen's library list, refreshed with the browser.
    void RefreshMainList();
    void AddFolderSources(const std::vector<std::string>& folderUrls);
    // The first-start prompt's choice: unless a source job runs or the
    // player is busy, the Documents folder becomes a source and is scanned
    // (its recordings folder lies inside it).
    void AutoAddSources();
    void BuildResumeReference(std::string* text);
    void CancelSourceScans(int32_t sourceId) { StopSourceScan(static_cast<uint32_t>(sourceId)); }
    CPlayList* FindOrLoadPlayList(int32_t listKind, uint64_t id, CPlayList** loaded);
    CPlayList* FindPlayList(int32_t kind, uint64_t id);
    CPlayList* FindPlayListByKey(uint64_t key);
    CPlayList* FindQueuePlayList(uint64_t id, bool load);
    int32_t GetCurrentRating() const;
    bool GetSourceScanState(uint32_t sourceId, uint8_t* state);
    bool IsScanInProgress() const;
    bool IsSourceJobRunning();
    // Builds the list of a kind and id (into `existing` when given) and, with
    // `registerList`, registers it; null when it cannot be loaded or another
    // list already holds its key (a new list is then released).
    CPlayList* OpenPlayList(int32_t kind, uint64_t id, bool registerList, CPlayList* existing);
    // Reads the library's playlist file `id` into the list (kind 2); an
    // existing empty file opens without entries. Free of player state.
    // `keep_marks`: a large file's later entries stay marked for the caller
    // (CPlayList::DescribeLaterOrNow once the list is registered).
    bool OpenPlaylistFile(uint64_t id, CPlayList* list, bool keep_marks = false);
    // The number of entries the library's playlist file `id` opens with,
    // read without their tags; false when it cannot be read.
    bool CountPlaylistFile(uint64_t id, int32_t& count);
    void OpenPlayListByRef(const char* referenceText, bool force);
    bool PlayListEntry(CPlayList* list, const CPlayerState::SListPosition* position);
    bool PlayRadioStation(uint64_t stationId, const char* url);
    // The body of the lyrics task: installs a found list, or starts the search
    // for the current track's lyrics.
    void LyricsTask(SLyricsList* lyricsList);
    // The body of the radio directory task: a provider's download ended.
    void RadioDirectoryTask(oxautil::EventObject* task);
    void PostSourceRefreshState(int32_t sourceId, float value, bool add);
    void PostSourceScanState(uint32_t sourceId, bool refresh, bool on);
    void RecountExternalPlaylists();
    void RefreshSources(bool flag);
    bool RegisterPlayList(CPlayList* list);
    void ReleaseOpenListsExcept(const std::set<uint64_t>* keepKeys);
    void ReleaseOtherPlayLists(CPlayList* keep);
    void ReleasePlayList(CPlayList* list, const CPlayerState::OpenListMap::iterator* position);
    void ReleasePlayListsOfKind(int32_t kind);
    // Releases every open list whose key is not the kept list's (all of them
    // for null).
    void ReleasePlayListsExcept(CPlayList* keep);
    void ReloadAfterSourcesChanged(const std::set<uint32_t>& sourceIds);
    // Fills a search-result list from the library's last search, through the
    // all-songs list; an entry that plays keeps its place among them.
    bool FillSearchResultList(CPlayList& list);
    void RenameSource(int32_t sourceId, const char16_t* name);
    void ReportScanProgress(int32_t sourceId, int32_t filesAdded, int32_t foldersDone,
                            const char* path);
    void RescanDocumentsSource(int32_t first, int32_t second);
    void RescanSource(int32_t sourceId);
    // Activates the list at the entry and progress (a fraction) and, with
    // `play`, asks for play.
    void ResumeAt(CPlayList* list, uint64_t entryId, float progress, bool play);
    void SaveBrowserPosition(std::string& text);
    void ScanSource(int32_t sourceId);
    void SelectPlayList(CPlayList* list, bool updateUi, bool activate);
    void SetExternalStoragePaths(const char* text);
    void SetSourceAutoRefresh(int32_t sourceId, bool on);
    void SetSourceEnabled(uint32_t sourceId, bool enable, bool user, bool postDbUpdate);
    void SetTrackRating(uint64_t trackId, int32_t rating, bool store);
    void ShowCategory(int32_t listKind, bool recount);
    // The library for a generated play queue: every track, hidden ones too,
    // under "tracks" with a short number "id" (1, 2, ...) and the texts it
    // has; the reply template {"track_ids": [1..n]}; the numbers mapped to
    // the tracks' ids. False when the library cannot be listed.
    bool BuildLibraryJson(Json::Value& library, Json::Value& replyTemplate,
                          CPlayerState::TrackIdMap& idMap);
    // A generated reply's "track_ids" become the queue, in order (numbers
    // the map holds stand for their tracks). False without "track_ids" or
    // without a queue; a value that is not an array changes nothing.
    bool ApplyGeneratedQueue(const Json::Value& reply, const CPlayerState::TrackIdMap& idMap);
    // Shows a play list's category in the library browser (the queue is its
    // category's one list).
    void ShowPlayList(int32_t listKind, int32_t id, bool flag);

    // The background load of slow sources and the playing of list entries.
    void BeginPendingLoad(const char* name, bool play);
    void ClearPendingLoad();
    // `why`: what made a load fail, for its notice.
    void UpdateLoadNotice(bool loading, util::EOpenFailure why = util::EOpenFailure::kUnknown);
    void PostSourceLoad(const char* name, const char* sourceKey, bool standalone,
                        bool playWhenLoaded, int64_t resumeProgress, int64_t resumePosition,
                        const CPlayerState::SStationRecord* station);
    // Any thread.
    void PostLoadRedirect(const char* name, const char* sourceKey, bool standalone,
                          bool playWhenLoaded, int64_t resumeProgress, int64_t resumePosition,
                          const CPlayerState::SStationRecord* station);
    // Any thread.
    void PostOpenUrl(const char* urlOrPath, int descriptor);
    // The background opens on the task processor: a URL the user opened
    // (decided there to be a play list or a stream) and a stream or network
    // track; the result comes back as player task 53 under `name` / `url`.
    void PostUrlOpen(const char* url, const char* name, bool play);
    void PostStreamOpen(const char* url, const char* sourceKey, bool standalone, bool play,
                        int64_t resumeProgress, int64_t resumePosition);
    // The next entry's preload of a network track: opened there like a
    // track the list starts, its answer only links the sound behind the
    // current one. False when nothing could be posted.
    bool PostPreloadOpen(const char* url, const char* sourceKey, int64_t resumeProgress,
                         int64_t resumePosition);
    void OpenUrlAsync(const char* url, bool remember, const CPlayerState::SStationRecord* station,
                      bool play);
    // Lets go of a cue sheet's held share file no track took.
    void ReleaseHeldOpen();

    // The rows of the list views that show a track, by the track's id.
    bool OpenPendingListRef(CPlayList* list);
    bool ContinueToNeighbourList(bool forwards, bool startAtLast);

    // Continuing into the neighbour list of the active list's category:
    // direction 0 the list itself, 1 the next, 2 the previous one.
    bool CanContinueInCategory();
    bool ContinueInCategory(int32_t direction, bool startAtLast, CPlayList** found);
    bool OpenContinuedList(CPlayList* list, bool openResume);
    uint64_t FindAdjacentItem(int32_t kind, uint64_t id, int32_t direction);
    uint64_t GetCurrentAlbumKey();
    uint64_t GetCurrentArtistKey();

    // Interface state around the list activation.
    void SetUiActive(bool active);
    void ReleaseFrameObjects();

    // (The track change, the transport, the notices and the track texts they call are declared
    // with their owners.)
    void UpdateSourceAvailability(bool postDbUpdate);
    // The ';'-joined roots of the device's places the folder browser lists:
    // "/;" first when the platform offers the device root (feature 9), then
    // the Documents folder, the music place and the external storage.
    std::string GetLocalRoots() const;
    // Source enabling: the network sources switched off when the network
    // goes, and whether a source waits for its reachability check before it
    // is enabled (any thread: the network-source check asks on the task
    // processor's thread).
    void DisableNetworkSources(bool postDbUpdate);
    bool IsSourceCheckPending(uint32_t sourceId);
    // Probes every network source and switches each by its reachability
    // (posted source-enable tasks); the counts go into `survey`. On the
    // network-state job's thread.
    void SurveyNetworkSources(CPlayerState::SNetSourceSurvey& survey);
    // The library reload after database changes (main thread, except the
    // recount, which runs on the task processor's thread): the views' rebuild
    // (task 110's body), the reference that keeps the playing track's data
    // through a reload, the UI image cache and the external playlists' track
    // counts (task processor job 16, queued or, when `on` is false, withdrawn).
    void RebuildLibraryViews();
    bool HoldCurrentSoundInfo();
    void ClearUiImageCache();
    void PostExtPlaylistRecount(bool on);
    // Library sources: scans, their marks and refresh requests.
    void StopSourceScan(uint32_t sourceId);
    void SetSourceScan(uint32_t sourceId, bool start);
    void RefreshSource(uint32_t sourceId);
    int32_t RefreshExternalStorageSources(bool option, int32_t delayMs);
    void PostSourceModified(uint32_t sourceId, bool added, bool deleted);
    void PostRatingStored(uint64_t trackId, int32_t rating);
    void PostLibraryJobDone();
    void SourceRefreshStateTask(oxautil::EventObject* task);
    // The music folders a host names at each start: a new source for each
    // folder that no source holds, a refresh of the sources that hold them.
    void AddMusicFolders(const std::vector<std::string>& folders);
    // The browser's source roots (the storage roots, the browse roots) rebuilt
    // from the player's lists, sorted; the external-storage lists keep only
    // what the library does not hold as a sub-folder. After the caches reload
    // and after a mount commit (main thread).
    void RebuildSourceRoots();
    void FilterExternalStoragePaths();
    // The "ExtStorage" text: its ";"-separated folders become the
    // external-storage folder list, mounted by the assignment; then the
    // source roots are rebuilt (main thread).
    void SetExternalStorageFolders(const char* text);

    // Network outputs and servers, USB and output devices, online services.
    bool CanServeSourceOverFtp(int32_t sourceId) const;
    // The host-name update of the SMB entries, while the network features
    // are on.
    void PostDnsUpdate(bool reconnect);
    bool IsFtpSourceCandidate(int32_t sourceId) const;
    void SetNetSourceUpdateDelay(int32_t ms);

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void GetBackgroundActivityText(std::u16string& text) const;
    // Suspends or resumes the interface; `previous` is the former
    // background value, -1 when the GUI itself goes.
    void SetUiSuspended(bool suspend, int32_t previous);

    // The album art and the background visuals (album_art*.cpp,
    // background_visuals.cpp), main thread. The candidates are rebuilt for
    // each track; the art item (one reference) lives until another is
    // installed or the art is cleared, and the shown source keeps the same
    // picture from being loaded twice. Art chosen before the interface is
    // built waits (pending) for the first load after it.
    bool CollectFolderImages(const std::string& path, SArtCandidates& list);
    static void SortArtCandidates(SArtCandidates& list);

    // Task bodies for the library, lists, ratings and sources, which the core
    // posts and its queue runs (lists/library_task_bodies.cpp).
    void DbUpdatedTask(oxautil::EventObject* task);
    void SourcesChangedTask(oxautil::EventObject* task);
    void ListsRefreshTask(oxautil::EventObject* task);
    void ListRefreshTask(oxautil::EventObject* task);
    void SourceEnableTask(oxautil::EventObject* task);
    void DocumentsRescanTask(oxautil::EventObject* task);
    void EqBindingRemovedTask(oxautil::EventObject* task);
    void SourceModifiedTask(oxautil::EventObject* task);
    void FolderAccessTask(oxautil::EventObject* task);
    void LibraryJobDoneTask(oxautil::EventObject* task);
    void ClearListTask(oxautil::EventObject* task);
    void MediaServerUpdateTask(oxautil::EventObject* task);
    void RestoreBackupTask(oxautil::EventObject* task);
    void SetRatingTask(oxautil::EventObject* task);
    void RatingChangedTask(oxautil::EventObject* task);
    void TrackGainStateTask(oxautil::EventObject* task);
    void AnalysisResultTask(oxautil::EventObject* task);

    // What the lists ask of the parts above them; public for the lists'
    // callbacks and jobs that reach the part outside a member.
    lists::IListsPorts& Ports() { return *ports_; }
    const lists::IListsPorts& Ports() const { return *ports_; }

protected:
    lists::CListsPart& Lists() { return *lists_; }
    const lists::CListsPart& Lists() const { return *lists_; }

    // The year and search-result fills of OpenPlayList.
    bool OpenYearList(CPlayList& list, uint64_t id);
    bool OpenSearchResultList(CPlayList& list);

private:
    // How a playlist file is read: whole, whole with a large file's later
    // entries left marked for the caller, or for its count alone.
    enum EPlaylistRead { kReadWhole, kReadKeepingMarks, kReadCount };
    bool ReadPlaylistFile(uint64_t id, CPlayList* list, EPlaylistRead read);

    // The calls outlive the part that holds them.
    std::unique_ptr<lists::IListsPorts> ports_;
    std::unique_ptr<lists::CListsPart> lists_;
};

}  // namespace ovix::mp
