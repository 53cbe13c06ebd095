// The lists part's own data: the open play lists by key, the library
// sources' scan marks, reachability checks and storage roots, the share file
// a cue sheet's open holds, the current track's lyrics and rating record,
// the list references waiting to be opened, the library updates and the
// browser rebuild that wait, the library's scan flags, whether sequential
// play starts its category again, whether a state restore runs, the list the
// main song list shows, the sources' order and the song list's play guard. Only the
// lists' operations and the
// player's construction include this header; the other parts read what they
// need through the lists' calls in lists/lists_part.h. What the part asks of
// the rest of the player goes through its port (ports/lists_ports.h).
//
// Threads: the main thread, except where a call says otherwise (the scan
// marks and the pending checks carry their own locks, the scan flags are
// read whole from any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxalib/lists.h"

namespace ovix {
class IFile;
}
namespace ovix::sfx {
class ISound;
}
namespace ovix::mp {
class CPlayList;
class SLyricsList;
struct SRating;
}  // namespace ovix::mp

namespace ovix::mp::lists {

class IListsPorts;

// The pieces of a ";"-joined path list, without empty ones and without a
// closing "/" (a lone "/" stays).
std::vector<std::string> SplitPathList(const std::string& text);

class CListsPart {
public:
    // The open lists by their key (CPlayList::MakeKey); the map does not own
    // the lists until the player's end deletes what is left.
    using OpenListMap = std::map<uint64_t, CPlayList*>;

    explicit CListsPart(IListsPorts& ports);
    ~CListsPart();
    CListsPart(const CListsPart&) = delete;
    CListsPart& operator=(const CListsPart&) = delete;

    IListsPorts& Ports() { return ports_; }

    // ---- open lists ----
    CPlayList* FindOpenList(uint64_t key) const;
    // Registers the list under its key; false when another list holds the
    // key (a null slot of that key takes the list).
    bool RegisterOpenList(CPlayList* list);
    // Takes the list out of the map: at `position` when it names the list's
    // node, else wherever it is. The list itself is not deleted.
    void ForgetOpenList(CPlayList* list, const OpenListMap::iterator* position);
    // The open list of the lowest key above `key` (of the lowest key at all
    // with `first`) into `list`, its key into `key`; false when none is left.
    // A walk by keys stays valid while what it visits releases lists.
    bool NextOpenList(uint64_t& key, CPlayList*& list, bool first) const;
    const OpenListMap& OpenLists() const { return openLists_; }
    // A list that goes: out of the map (at `position` when it names the
    // list's node), told inactive, let go by the rows and the screens'
    // references that show it, and deleted.
    void DropOpenList(CPlayList* list, const OpenListMap::iterator* position);
    // The player's end: every list still open is deleted, and none plays or
    // stays bound to the song list.
    void DeleteOpenLists();
    // The list that plays (null: none); not owned, one of the open lists or
    // a list the caller keeps while it plays. Setting it saves nothing and
    // applies no mode (the lists' ActivatePlayList does).
    CPlayList* ActiveList() const { return activeList_; }
    void SetActiveList(CPlayList* list) { activeList_ = list; }

    // ---- source scans (any thread) ----
    // Marks the source's scan running with the state byte it reported (1 for
    // a refresh, 0 for a full scan); false when it was marked already (the
    // first state stays).
    bool MarkScan(uint32_t sourceId, uint8_t state);
    // False when the source was not marked.
    bool UnmarkScan(uint32_t sourceId);
    // A scan's report that it began or ended: the mark follows it, and only
    // a change of the marks is passed on (ScanMarksChanged). False when
    // nothing changed.
    bool ReportScanState(uint32_t sourceId, uint8_t state, bool begin);
    // Whether the source's scan runs, and its state byte into `state`.
    bool ScanState(uint32_t sourceId, uint8_t* state) const;
    bool AnyScan() const;
    // The current-scan marker: the id of the source whose scan runs, 0 when
    // none. The scanning thread sets it; clearing it asks the scan to stop.
    std::atomic<uint32_t>& ScanToken() { return scanToken_; }
    uint32_t CurrentScanToken() const { return scanToken_.load(); }

    // ---- network sources waiting for a reachability check (any thread) ----
    bool IsCheckPending(uint32_t sourceId) const;
    // Adds the source once, in the order the checks were asked; false when
    // it waits already.
    bool AddPendingCheck(uint32_t sourceId);
    // Takes the source out; false when it did not wait.
    bool TakePendingCheck(uint32_t sourceId);

    // ---- storage roots (main thread) ----
    // The storage roots as one ";"-joined text and the folders the user
    // granted; RebuildRoots derives the rest from them.
    void SetStorageRootsText(std::string text) { storageRootsText_ = std::move(text); }
    void SetGrantedFolders(std::vector<std::string> folders) {
        grantedFolders_ = std::move(folders);
    }
    // The storage roots split from their text (sorted, without duplicates,
    // empty pieces dropped), their rejoined text and the browse roots (the
    // storage roots with the granted folders, sorted, without duplicates).
    void RebuildRoots();
    const std::vector<std::string>& StorageRoots() const { return storageRoots_; }
    const std::string& StorageRootsJoined() const { return storageRootsJoined_; }
    const std::vector<std::string>& GrantedFolders() const { return grantedFolders_; }
    const std::vector<std::string>& BrowseRoots() const { return browseRoots_; }
    // The external storage paths ("ExtStorage") that are not library
    // sub-folders.
    const std::vector<std::string>& ExternalStoragePaths() const { return externalStoragePaths_; }
    void SetExternalStoragePaths(std::vector<std::string> paths) {
        externalStoragePaths_ = std::move(paths);
    }

    // ---- the music folders a first start made new sources of ----
    // `count` new sources whose scans have not reported back; their end owes
    // the empty-library check.
    void NoteNewMusicSources(uint32_t count);
    // One of them reported (nothing when none waits).
    void NewMusicSourceReported();
    uint32_t NewMusicSourcesPending() const { return newMusicSourcesPending_; }
    bool FirstScanCheckDue() const { return firstScanCheckDue_; }
    void ClearFirstScanCheck() { firstScanCheckDue_ = false; }

    // ---- the share file a cue sheet's background open holds ----
    // Takes over the file's reference (a held one is let go first).
    void HoldOpenedShare(ovix::IFile* file, std::string url);
    // The held file when it is the one of `url` (its reference passes to the
    // caller), else null.
    ovix::IFile* TakeHeldShare(const char* url);
    void ReleaseHeldShare();

    // ---- the current track's lyrics (one reference) ----
    SLyricsList* Lyrics() const { return lyrics_.get(); }
    // Installs a found list (its reference passes to the part), letting go
    // of the one before.
    void InstallLyrics(SLyricsList* lyrics);
    void ReleaseLyrics();

    // ---- the current track's rating record ----
    // Notes `rating` for the current track `trackId`; a record of another
    // track is dropped first, and 0 drops the record. False when the rating
    // was applied already (nothing to do).
    bool NoteRating(uint64_t trackId, int32_t rating);
    // The recorded rating of `trackId` (0 for another track's record); false
    // without a record (the library's cached rating answers then).
    bool RecordedRating(uint64_t trackId, int32_t& rating) const;
    void ForgetRating() { rating_.reset(); }

    // ---- list references ----
    // A resume reference waiting to be opened (taken empty when none waits)
    // and the last one that did not resolve.
    std::string TakePendingListRef() { return std::exchange(pendingListRef_, {}); }
    const std::string& UnresolvedListRef() const { return unresolvedListRef_; }
    void SetUnresolvedListRef(std::string text) { unresolvedListRef_ = std::move(text); }
    // The name of the list that was active when the dynamic queue took over.
    const std::string& PreviousListName() const { return previousListName_; }
    void SetPreviousListName(std::string name) { previousListName_ = std::move(name); }

    // ---- the library reload after database changes ----
    // Set while it runs (the browser reads it).
    bool IsReloading() const { return reloading_; }
    void SetReloading(bool on) { reloading_ = on; }
    // One reference to the sound that played when it began (null when none
    // is held): setting takes over the caller's reference and lets go of the
    // one held before; taking it passes the reference; the part's end lets
    // go of one still held.
    void SetReloadSound(ovix::sfx::ISound* sound);
    ovix::auto_deref_ptr<ovix::sfx::ISound> TakeReloadSound();
    const ovix::sfx::ISound* ReloadSound() const { return reloadSound_.get(); }
    // While set, releasing the active list leaves its sound playing and
    // reopening it at the same track goes on with that sound.
    bool ReloadKeepsSound() const { return reloadKeepsSound_; }
    void SetReloadKeepsSound(bool on) { reloadKeepsSound_ = on; }
    // While set (the reload began with nothing playing) reopening starts
    // nothing.
    bool ReloadIdle() const { return reloadIdle_; }
    void SetReloadIdle(bool on) { reloadIdle_ = on; }
    // The browser position text the reload saved for the views' rebuild.
    const std::string& ReloadBrowserPosition() const { return reloadBrowserPosition_; }
    void SetReloadBrowserPosition(std::string text) { reloadBrowserPosition_ = std::move(text); }
    // A playlist made while its library source was still being made: the
    // library holds it only after that source's first scan, so it is
    // announced again at the reload that follows (taken 0 when none waits).
    void SetPendingPlaylistAdd(uint64_t id) { pendingPlaylistAdd_ = id; }
    uint64_t TakePendingPlaylistAdd() { return std::exchange(pendingPlaylistAdd_, 0); }

    // ---- what waits for the player or the interface ----
    // Library updates that arrived while a scan or a track open ran: counted,
    // and handled in one go once they are done.
    uint32_t DeferredDbUpdates() const { return deferredDbUpdates_; }
    void DeferDbUpdate() { ++deferredDbUpdates_; }
    void ClearDeferredDbUpdates() { deferredDbUpdates_ = 0; }
    // The browser's rebuild waits for the interface to come back.
    bool BrowserRebuildPending() const { return browserRebuildPending_; }
    void SetBrowserRebuildPending(bool on) { browserRebuildPending_ = on; }

    // ---- the library's scan flags (set on the main thread, read anywhere) ----
    // The library flags (the "Db..." keys; the album art's on until the row
    // is read) and the tag normalisation flags ("TagNrm..."). The scan and
    // the loaders read them from their threads, so each word is loaded and
    // stored whole; setting one key's bit keeps every other bit, those no
    // key names too.
    uint32_t LibraryFlags() const { return libraryFlags_.load(std::memory_order_relaxed); }
    uint32_t TagNormFlags() const { return tagNormFlags_.load(std::memory_order_relaxed); }
    void SetLibraryFlag(uint32_t bit, bool on) { SetBit(libraryFlags_, bit, on); }
    void SetTagNormFlag(uint32_t bit, bool on) { SetBit(tagNormFlags_, bit, on); }
    void SetLibraryFlags(uint32_t flags) { libraryFlags_.store(flags, std::memory_order_relaxed); }
    void SetTagNormFlags(uint32_t flags) { tagNormFlags_.store(flags, std::memory_order_relaxed); }

    // ---- sequential play ----
    // "SequentialRewind": at the end of its category's last list, play in
    // the sequential loop (a `PbModeType`, ELoopType) starts the category
    // again; in any other loop the switch does nothing.
    bool SequentialRewind() const { return sequentialRewind_; }
    void SetSequentialRewind(bool on) { sequentialRewind_ = on; }
    bool RewindsCategory(int32_t loopType) const;

    // ---- a state restore ----
    // While a saved playing state is restored, a list or a station it starts
    // does not play, a load it begins does not play when loaded, a track
    // change that starts nothing seeks back, and the browser's taps neither
    // play nor queue.
    bool StateRestoring() const { return stateRestoring_; }
    void SetStateRestoring(bool on) { stateRestoring_ = on; }

    // ---- the main song list (the track list under the library's roller) ----
    // The play list bound to it (null: none; not owned). Only that list
    // refreshes it, and a list that goes lets go of the binding (others
    // leave it).
    CPlayList* SongList() const { return songList_; }
    void BindSongList(CPlayList* list) { songList_ = list; }
    bool RefreshesSongList(const CPlayList* list) const {
        return list != nullptr && list == songList_;
    }
    void UnbindSongList(const CPlayList* list) {
        if (songList_ == list) songList_ = nullptr;
    }
    // The order the user gave the sources list ("SrcOrder"): source ids;
    // empty while the user never reordered it.
    const std::vector<uint32_t>& SourceOrder() const { return sourceOrder_; }
    void SetSourceOrder(std::vector<uint32_t> order) { sourceOrder_ = std::move(order); }
    // A play from the song list runs: a tap that comes back into it while it
    // runs plays nothing. Entering answers false while one runs; the one
    // that entered leaves.
    bool EnterPlayFromList() { return !std::exchange(playingFromList_, true); }
    void LeavePlayFromList() { playingFromList_ = false; }
    bool PlayingFromList() const { return playingFromList_; }

private:
    // One writer (the main thread): the word is read and stored again whole.
    static void SetBit(std::atomic<uint32_t>& word, uint32_t bit, bool on) {
        const uint32_t was = word.load(std::memory_order_relaxed);
        word.store(on ? (was | bit) : (was & ~bit), std::memory_order_relaxed);
    }

    IListsPorts& ports_;
    OpenListMap openLists_;
    CPlayList* activeList_ = nullptr;

    // A source being scanned: the state byte its scan reported.
    struct SScanMark {
        uint8_t state = 0;
    };
    mutable oxa::threads::thread_map<uint32_t, SScanMark> scans_;
    std::atomic<uint32_t> scanToken_{0};
    // The sources whose enabling waits for a network reachability check,
    // unique and in the order they were added; under its own mutex because
    // the check reads it on the task processor's thread.
    mutable oxa::threads::thread_unique_queue<uint32_t> pendingChecks_;

    std::string storageRootsText_;
    std::vector<std::string> storageRoots_;
    std::string storageRootsJoined_;
    std::vector<std::string> grantedFolders_;
    std::vector<std::string> browseRoots_;
    std::vector<std::string> externalStoragePaths_;

    uint32_t newMusicSourcesPending_ = 0;
    bool firstScanCheckDue_ = false;

    // Held only while the sheet's queue starts (main thread).
    ovix::auto_deref_ptr<ovix::IFile> heldShare_;
    std::string heldShareUrl_;

    ovix::auto_deref_ptr<SLyricsList> lyrics_;
    std::shared_ptr<SRating> rating_;

    bool reloading_ = false;
    ovix::auto_deref_ptr<ovix::sfx::ISound> reloadSound_;
    bool reloadKeepsSound_ = false;
    bool reloadIdle_ = false;
    std::string reloadBrowserPosition_;
    uint64_t pendingPlaylistAdd_ = 0;
    uint32_t deferredDbUpdates_ = 0;
    bool browserRebuildPending_ = false;
    std::atomic<uint32_t> libraryFlags_{0x4};
    std::atomic<uint32_t> tagNormFlags_{0};
    bool sequentialRewind_ = false;
    bool stateRestoring_ = false;
    CPlayList* songList_ = nullptr;
    std::vector<uint32_t> sourceOrder_;
    bool playingFromList_ = false;

    std::string pendingListRef_;
    std::string unresolvedListRef_;
    std::string previousListName_;
};

}  // namespace ovix::mp::lists
