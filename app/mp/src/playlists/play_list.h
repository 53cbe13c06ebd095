// The play list: every list the player shows or plays from (the queue, a
// library category's songs, the statistics lists, radio stations, a playlist
// file) is one CPlayList of sections (PLGroup) of entries (PLEntry), with its
// kind, id, key, title, current position, switches, id index and shuffle
// state.
//
// Ownership: a list holds one reference to each entry in one of its sections
// and to each group in `groups` and `folderGroups`; the shuffle pool, the
// history, `current`, `shuffleCurrent` and the index hold plain pointers. An
// entry points at its folder group without a reference.
//
// Threads: a list has no lock for its content. Lists the player knows are used
// on the main thread or under the global player lock; a loader may fill a list
// the player does not know yet on any thread. The host-linker base's spin lock
// guards only the chain of reference pointers.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "playlists/folder_groups.h"
#include "playlists/list_kinds.h"
#include "playlists/node_recycler.h"
#include "playlists/shuffle_pool.h"
#include "util/text.h"

namespace ovix::mp {

class CPlayList;
class CPlaylistFile;
struct PLEntry;
struct PLGroup;
// The loaders' id record and load context (playlists/list_loaders.h).
struct SSongIdRecord;
struct SLoadContext;

// A section of a list: the top group that loaders fill, or a folder group
// whose name is the folder path its entries are relative to. A group does not
// own its entries.
struct PLGroup : oxa::memory::class_linker, oxa::pointers::reference_counted {
    PLGroup(int64_t group_id, const std::string& group_name);
    ~PLGroup() override = default;

    int64_t id = 0;    // folder id; 0 for the top group
    std::string name;  // folder path; "top" for the top group
    std::list<PLEntry*> entries;
    uint8_t isStreamUrl = 0;  // the name is a web or streaming URL
};

// One entry of a list.
struct PLEntry : oxa::memory::class_linker, oxa::pointers::reference_counted {
    PLEntry() = default;
    ~PLEntry() override = default;

    uint64_t id = 0;     // library song id, or the CRC-64 of the entry's path
    uint64_t cueId = 0;  // its cue sheet's id; 0 other library entries; ~0 other files
    uint64_t artistId = 0;
    uint64_t composerId = 0;
    uint64_t albumId = 0;
    uint32_t genre = 0;
    PLGroup* group = nullptr;  // folder group giving the folder path, or null
    std::string path;          // relative to the group's folder, or complete
    util::WString artist;
    util::WString album;
    util::WString titleText;
    int64_t fileTime = 0;
    int64_t start = -1;    // ms into the file; -1 plays the whole file
    int64_t duration = 0;  // ms; 0 when none is recorded
    int32_t ordinal = 0;   // 0-based place in the whole list
    uint16_t discNumber = 0;
    uint16_t trackNumber = 0;
    uint16_t cueTrack = 0;
    uint16_t trackTotal = 0;
    uint8_t pathStandalone = 0;  // `path` is complete
    uint8_t pathIsUrl = 0;       // `path` is a URL
    uint8_t entryFlag = 0;
    // Its file's own tags are still to be read (DescribeSomeEntries); a copy
    // into another list does not carry the mark.
    uint8_t describeLater = 0;

    // The group's folder joined with `path`, or `path` alone.
    std::string FullPath() const;
};

using PLGroupList = std::list<PLGroup*>;
using PLEntryList = std::list<PLEntry*>;
// The shuffle history: its nodes come from the list's own pool, so that a
// draw takes no heap block and a new round hands them all back at once.
using PLHistoryList = std::pmr::list<PLEntry*>;

// A place in a list: a section node of `groups` and an entry node of that
// section. The end of a section's entries is an insertion point that names no
// entry; a section node at the end of `groups` means "no position".
struct PLPosition {
    PLGroupList::iterator group;
    PLEntryList::iterator entry;
};

// One record of an entry window.
struct PLWindowEntry {
    PLGroupList::iterator group;
    PLEntryList::iterator node;
    PLEntry* entry = nullptr;
};

// What a looking step of the navigation found: the entry and its place. With
// no entry, or in shuffle order, the position is empty (both nodes
// value-initialised).
struct PLFound {
    PLPosition position{};
    PLEntry* entry = nullptr;
};

// The order a navigation step follows: playback order is the shuffle order
// when the list's `shuffle` is on; every other value means list order.
enum EListOrder : int32_t {
    kListOrder = 0,
    kPlaybackOrder = 1,
};

class CPlayList : public oxa::memory::class_linker,
                  public oxa::pointers::reference_ptr_host_linker<CPlayList> {
public:
    CPlayList();
    ~CPlayList() override;
    CPlayList(const CPlayList&) = delete;
    CPlayList& operator=(const CPlayList&) = delete;

    uint64_t id = 0;
    uint64_t key = 0;  // 0 until made
    uint32_t type = 0;
    // Two lists may hold distinct groups of one folder; entries shared or
    // copied from both keep theirs alive, so a folder id may appear twice.
    CFolderGroups folderGroups;
    PLGroupList groups;
    PLPosition position;
    uint8_t wrapAround = 0;
    uint8_t shuffle = 0;
    uint8_t dynamicQueue = 0;
    uint8_t unique = 0;
    uint8_t randomInsert = 0;
    uint8_t singleAlbum = 0;
    CShufflePool shufflePool;
    PLEntry* current = nullptr;
    PLEntry* shuffleCurrent = nullptr;
    int32_t prePickIndex = -1;
    uint64_t prePickId = 0;
    util::WString title;
    uint32_t sortMode = 0;
    uint32_t sortFlags = 0;
    int64_t totalDuration = 0;
    // The place of each entry id (the last of a repeated id).
    CFlatIndex<uint64_t, PLPosition> index;
    uint32_t fileKind = 0;
    // Entries of a large playlist file whose files are still to be read for
    // their tags (marked `describeLater`); 0 once every one is described.
    uint32_t entriesToDescribe = 0;
    // Its rows wait to be shown again after its last entry was read
    // (ShowRowsAgain): the read ended while they coasted.
    uint8_t rowsToShowAgain = 0;
    std::string filePath;
    std::string resumeText;
    std::string browserText;
    // Before the history: it gives the history its nodes.
    CNodeRecycler historyMemory;
    PLHistoryList shuffleHistory{&historyMemory};
    PLHistoryList::iterator historyCursor;
    // Each history entry's node (the history holds an entry once).
    CPointerIndex<PLHistoryList::iterator> historyNodes;

    // ---- The model: construction, clearing, key, title, position, window.
    void Clear();
    static uint64_t MakeKey(uint32_t kind, uint64_t list_id);
    void UpdateKey() { key = MakeKey(type, id); }
    void Finalize();
    void BuildTitle();
    PLGroup* GetTopGroup();
    PLEntry* GetCurrentEntry() const;
    // Moves to the start (in shuffle order a fresh first draw); the new `current`.
    PLEntry* Rewind();
    // Up to `count` entries around `at`, in list order; `position` is kept
    // (unless `at` names no entry: then the list is rewound first).
    void GetEntryWindow(const PLPosition& at, std::vector<PLWindowEntry>& out, uint32_t count);
    // True when `at` names an entry of this list. Inline: every shuffle draw
    // checks the place it found.
    bool IsEntryPosition(const PLPosition& at) const {
        if (groups.empty() || at.group == groups.end() || at.group == PLGroupList::iterator{})
            return false;
        const PLGroup* group = *at.group;
        return !group->entries.empty() && at.entry != group->entries.end() && *at.entry != nullptr;
    }
    // The list can be shown again where the library browser holds it: it
    // carries the browser's place inside it (the browser opened it), and it
    // is none of the lists the browser never holds (search results, the
    // media renderer's list, a list of a title alone). A list started some
    // other way, such as the songs a start plays, has no place to go back to.
    bool IsBrowsable() const;

    // ---- Shuffle order.
    // The pool holds what is not yet drawn, the history what was, in order;
    // `historyCursor` is the history node shuffle order last reached.
    void SetShuffle(bool on, bool pickRandom);
    void BuildShufflePool();
    void ClearShuffle();
    // The next entry in shuffle order; with `peek` only the pool pick is fixed,
    // so that the next real step takes the same entry. Does not set `current`.
    PLEntry* NextShuffled(bool peek);
    void MarkPlayed(PLEntry* entry, bool removeFromPool);
    PLHistoryList::iterator PushHistory(PLEntry* entry);
    void RemoveFromPool(PLEntry* entry);
    // The place of this very entry object: `position` for `current`, else
    // through `index`.
    bool FindPosition(const PLEntry* entry, PLPosition& out);

    // ---- Navigation.
    // Looking steps keep `position`; moving steps set `position` and `current`.
    // None wraps around: at either end they report no entry.
    PLFound GetNext(const PLPosition& at, int32_t mode);
    PLFound GetPrevious(const PLPosition& at, int32_t mode);
    PLFound GetFirst(int32_t mode);
    PLFound GetFirstInList();
    PLEntry* MoveNext(int32_t mode);
    PLEntry* MovePrevious(int32_t mode);
    PLEntry* MoveLast();
    PLEntry* GetCurrentInOrder(int32_t mode);
    bool IsAtFirstSectionEdge(const PLPosition& at) const;

    // ---- Sort modes.
    // Sorts each section's entries by `mode` (PLSortMode), descending when
    // `flags` has kSortFlagDescending; a mode above the last leaves the list
    // as it is. Only relinks entries: `position`, `current`, the index and the
    // shuffle state stay valid.
    void Sort(uint32_t mode, uint32_t flags);
    // The default order of the kinds without a loading order of their own.
    void SortDefaultOrder(bool descending);

    // ---- Entry display texts.
    // A sort setting handed to UpdateEntryTitles.
    struct SortSetting {
        uint32_t mode = 0;
        uint32_t flags = 0;
    };
    // Loads the sort setting when both fields are 0 (`setting`, else the
    // library's), applies the display mode of the flags to every entry's
    // title, artist and album, then sorts.
    void UpdateEntryTitles(const SortSetting* setting = nullptr);

    // ---- Editing and the id index.
    // Adding and inserting keep `unique`, the shuffle pool and `position`, but
    // leave `index` stale: callers refresh the entry texts, call RebuildIndex
    // and save. A `copy` makes a new entry of the given one's fields; without
    // it the entry is shared (one more reference). Results: true when done.
    uint32_t GetEntryCount() const;
    int64_t GetTotalDuration() const;
    bool FindEntryPos(PLPosition& out, uint64_t entryId);
    void RebuildIndex();
    PLEntry* EntryAt(const PLPosition& at) const;
    bool PositionAt(PLPosition& out, int32_t n);
    bool FirstPosition(PLPosition& out);
    bool LastPosition(PLPosition& out);
    bool PrevPosition(PLPosition& out, const PLPosition& at);
    bool NextPosition(PLPosition& out, const PLPosition& at);
    bool AddEntry(PLEntry* entry, bool copy);
    // `at` then names the new entry, so a second insertion after it lands behind.
    bool InsertEntry(bool after, PLPosition& at, PLEntry* entry, bool copy);
    bool InsertEntryAfter(PLPosition& at, PLEntry* entry, bool copy);
    bool InsertList(bool after, PLPosition& at, CPlayList* other, bool copy);
    bool InsertListAfter(PLPosition& at, CPlayList* other, bool copy);
    bool AppendList(CPlayList* other, bool copy);
    bool AddEntryRandom(PLEntry* entry, bool copy);
    bool AddList(CPlayList* other, bool copy);
    bool PickRandomPosition(PLPosition& out);
    void RegisterGroup(PLGroup* group);
    bool RemoveAt(PLEntryList::iterator node);
    bool RemoveEntryById(uint64_t entryId);
    bool RemoveEntry(PLEntry* entry);
    bool RemoveEntriesOf(CPlayList* other);
    void ForgetShuffleEntry(PLEntry* entry);
    void PurgeGroups();
    uint32_t RemoveDuplicates();
    bool ShuffleEntries();
    bool MoveEntry(bool after, const PLPosition& target, const PLPosition& moved);
    PLPosition MoveEntryTo(const PLPosition& target, const PLPosition& moved);
    bool SetCurrent(PLEntry* entry);
    bool SetCurrentPos(const PLPosition& at);

private:
    // The model's own steps, shared by its files.
    // One list-order step from `at`, kept in `at`; the entry reached or null
    // (an empty section, or either end, gives null).
    PLEntry* StepForward(PLPosition& at);
    PLEntry* StepBackward(PLPosition& at);
    // The duplicate rule: with `unique`, the id of `current` or of an indexed entry.
    bool RefusesDuplicate(const PLEntry* entry) const;
    // Whether any section holds an entry (GetEntryCount() != 0 without
    // counting every section). Inline: every shuffle draw asks.
    bool HasEntries() const {
        for (const PLGroup* group : groups)
            if (!group->entries.empty()) return true;
        return false;
    }
    // A new entry with the fields of `entry` (count 1), or `entry` with one
    // more reference; null when no memory.
    static PLEntry* AdoptEntry(PLEntry* entry, bool copy);
    // Unlinks one entry node of a section and releases the list's reference,
    // moving `position` off it first.
    void RemoveNode(PLGroupList::iterator section, PLEntryList::iterator node);
    // The first character that is not ASCII or full-width punctuation, a digit
    // or an ASCII letter decides; Hebrew and Arabic ranges are right to left.
    static bool IsRightToLeftText(const WString& text);
    // Where the entries' texts come from by the sort flags (and the folder
    // tree's option): the tags or the library, names guessed from each
    // file's folder and name, or the file names themselves.
    enum class ETextMode { kTags, kGuessed, kFileNames };
    ETextMode TextMode() const;

public:
    // ---- Loading by list kind.
    // Fills the list from the library: collected from the library caches on
    // the main thread, by SQL elsewhere. Depth is 0 for callers; the folder
    // tree's recursion counts it up.
    bool LoadFromLibrary(uint32_t kind, uint64_t list_id, int32_t depth);
    // Kinds whose content is stored as id rows or kept in the library caches.
    bool LoadStoredList(uint64_t list_id);
    bool AddSongIds(const std::vector<SSongIdRecord>& ids);
    PLEntry* AddSongById(SLoadContext& context, PLGroup* section, const SSongIdRecord& record);
    PLEntry* MakeSongEntry(SLoadContext& context, PLGroup* section, const SSongIdRecord& record,
                           bool& skipped);
    // Appends the cue tracks of a song in place of the song's own entry.
    bool ExpandCueSheet(uint64_t cue_id, PLGroup* section, PLGroup* folder_group, PLEntry* song,
                        int32_t track_filter);

    // ---- Playlist files: reading into a list, export.
    // A list of kind 2 from a read playlist file: one entry per record, ids
    // matched with the library's songs and cue tracks where possible, texts
    // from the file, the library or the files' tags. True when it holds an
    // entry. The thread that opens the list (library records only on the
    // main thread). The load reads no file's tags where the host runs the
    // frames for the list (they go there, marked); with `keep_marks` the
    // marks stay whatever the host says: the caller registers the list
    // first, then hands them on (DescribeLaterOrNow).
    bool LoadPlaylistFile(CPlaylistFile& file, bool keep_marks = false);
    // The number of entries LoadPlaylistFile would give the file, read
    // without their tags, texts or ids (the library's count of a playlist
    // file); the list is left holding them bare, for nothing but the count.
    uint32_t CountPlaylistFileEntries(CPlaylistFile& file);
    // The load's entries as the file gives them, bare (no ids, texts or
    // tags yet); `measured` the length of a one-file sheet's file as read
    // here (-1: not opened). True when there is one.
    bool LoadPlaylistFileEntries(CPlaylistFile& file, int64_t& measured);
    // The load's last step: ids, texts and positions; a one-file sheet's
    // tracks get its file and the last one its length, `sheet_length_ms` as
    // the load measured it for a file on this device (-1: it did not open).
    void ResolvePlaylistEntries(CPlaylistFile& file, int64_t sheet_length_ms,
                                bool keep_marks = false);
    // The entries a load left marked go to the frames when the host takes
    // them (the list must be the one open under its key), else are read now.
    void DescribeLaterOrNow();
    // Reads the tags of the entries a playlist file's load left to be
    // described, until `budget_ms` has passed (one entry at least): those of
    // `shown` first (the entries on screen, top first), then those after the
    // last of them to the list's end, then those before, so that what the
    // listener sees, and the page below it, have their texts first. An
    // entry read takes the list's display mode at once. Once the last is
    // read, the texts, the order and the totals are those a load that read
    // them all would have given. True when an entry of `shown` was read
    // (its row shows old texts). Main thread.
    bool DescribeSomeEntries(uint32_t budget_ms, const std::vector<PLEntry*>& shown = {});
    // The main list view's rows shown again once the last of those entries
    // is read: from its first entry row, where the listener left it (the
    // list's own position may lie thousands of rows away), else from the
    // list's position. While the rows coast it waits (`rowsToShowAgain`);
    // true once made (or when nothing waits). Main thread.
    bool ShowRowsAgain();
    // One entry's file tags read now when its list's load left them to the
    // frames (it plays before they reached it), in the list's display mode;
    // the frames count it read. Main thread.
    void DescribeEntryNow(PLEntry& entry);
    // One entry's texts in the list's display mode (the file name, or texts
    // guessed from its folder and name, in place of its tags); no sort.
    void ApplyDisplayMode(PLEntry& entry);
    // The export file name of the current local time in the playlists folder.
    static std::string MakeExportPath(const char* base);
    // That name made as a new empty file, exclusively: when the name is
    // taken (two in one second, a clock's repeated hour) "-2", "-3", ... go
    // before ".m3u8". The path in the playlists folder's own form; empty
    // when no file could be made.
    static std::string ReserveExportPath(const char* base);
    // Writers of M3U8 and PLS; true when every write and the close succeeded.
    // A local file is replaced only then; otherwise it stays as it was (and
    // the queue's export removes the file it reserved).
    bool ExportQueue();
    bool WriteM3U8(const std::string& path, uint8_t new_file);
    bool WritePLS(const std::string& path);
    // Kind 2 only: writes the list back into its file (PLS or M3U) and stores
    // the new track count.
    bool SaveToPlaylistFile();

    // ---- Resume references.

    // ---- Removing songs and entries.
    // Removes the entries whose songs the library no longer has or hides.
    bool PurgeMissingSongs();
    void RefreshListViewAfterRemoval(const std::set<uint64_t>& removed_ids);
    void RefreshListViewFromCurrent();
};

// Disposes of a list: through the player when there is one (it leaves the map
// of open lists and the active list first), else at once. Null is ignored.
void ReleasePlayList(CPlayList* list);

// The (kind, id) of the single list a kind stands for, or (0, 0).
std::pair<uint32_t, uint64_t> GetFixedList(uint32_t kind);

// ---- Loading by list kind: entry ids and texts.
// The id of an entry that is not a library song (also stored in the entry):
// for a cue-sheet file (kind 3) from its texts and track number, else from
// its full path followed by the optional 4-byte suffix.
uint64_t MakeEntryId(PLEntry& entry, uint32_t file_kind, const uint8_t* suffix = nullptr);
// Capitalises each word of a text written all in lower case.
void CapitaliseWords(util::WString& text);
// An empty or blank title becomes the file name without its extension.
void TitleFromFileName(PLEntry& entry);
// The library folder id of the entry's folder, 0 when the library has none.
uint64_t GetEntryFolderId(const PLEntry& entry);

}  // namespace ovix::mp
