// The state of the library caches that the one database object holds through
// a single pointer: the maps that own the records, the sorted lists beside
// them, the last hits and the memos, and the analysis caches with their
// locks. Only the cache code includes this header; everyone else goes through
// CDb's operations.
//
// Threads: everything but the analysis caches belongs to the main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "ovixsql/sql.h"

namespace ovix::mp {

struct CDb::SLibraryCaches {
    ~SLibraryCaches() { FreeFolderMap(folders); }

    // ---- tracks, albums, artists, composers, genres, years ----
    RecordMap<SMusicProto> tracks;
    RecordList<SMusicProto> trackList;  // by album id
    RecordMap<SAlbumProto> albums;
    RecordList<SAlbumProto> albumRows;  // every album in the order the table gave them
    RecordList<SAlbumProto> albumList;  // visible albums in the album order
    SAlbumProto* albumHit = nullptr;
    RecordMap<SArtistProto> artists;
    RecordList<SArtistProto> artistList;
    SArtistProto* artistHit = nullptr;
    RecordMap<SArtistProto> variousArtists;
    PerformerMap performers;
    bool performersLoaded = false;
    RecordMap<SArtistProto> composers;
    RecordList<SArtistProto> composerList;
    SArtistProto* composerHit = nullptr;
    CategoryMap genres;
    RecordList<SCategoryProto> genreList;
    CategoryMap years;
    RecordList<SCategoryProto> yearList;
    std::int32_t songTotal = -1;
    // The database's change mark (cache::ReadChangeMark) when the song table
    // was last read and found empty: until the mark moves the table is not
    // read again. Unset when the caches or the connection go.
    std::optional<std::pair<std::int64_t, std::int64_t>> emptyTracksAt;

    // ---- folders, art, cue sheets, external playlists ----
    FolderMap folders;  // owns its records
    SFolderProto* folderHit = nullptr;
    std::vector<std::unique_ptr<SFolderEntry>> folderEntries;
    RecordList<SFolderEntry> foldersByName;
    RecordList<SFolderEntry> foldersByPath;
    std::unordered_map<std::uint64_t, RecordList<SFolderProto>> subfolders;  // by parent id
    // Memos the first folder map's load dropped, kept until the caches go:
    // a caller may still hold one it was handed just before the load.
    std::vector<std::unordered_map<std::uint64_t, RecordList<SFolderProto>>> droppedSubfolders;
    RecordMap<SArtProto> art;
    RecordMap<SCueProto> cueSheets;
    // Equal ids keep the order in which they were added.
    std::multimap<std::uint64_t, SCueTrackRef> cueTracks;
    RecordMap<SReplayGainProto> replayGain;
    RecordMap<SExtPlaylistProto> extPlaylists;
    RecordList<SExtPlaylistProto> extPlaylistList;

    // ---- play statistics ----
    RecordMap<SRecentProto> recent;
    RecordList<SRecentProto> recentList;
    RecordMap<SMostPlayedProto> mostPlayed;
    RecordList<SMostPlayedProto> mostPlayedList;

    // ---- analysis results, shared by every thread ----
    std::mutex dspLock;  // guards dsp and dspRead; never held with the tempo locks
    std::unordered_map<std::uint64_t, SDSPProto> dsp;
    bool dspRead = false;  // the table was read into dsp
    std::mutex bpmLock;    // guards bpm and bpmRead; taken before bpmCountLock
    BpmView::Map bpm;
    bool bpmRead = false;
    std::mutex bpmCountLock;                                    // guards bpmCounts
    std::unordered_map<std::int64_t, std::uint32_t> bpmCounts;  // by range key

    // ---- steps of the loaders ----
    static void AttachTracksToAlbums(CDb& db);
    static void BuildAlbumList(CDb& db);
    // The artists (or the composers): read once, the visible ones listed by
    // name, their albums linked.
    static const RecordMap<SArtistProto>* LoadPeople(CDb& db, bool composers);
    // The album-artist (or album-composer) links.
    static void LinkAlbums(CDb& db, bool composers);
    static void LinkGenreAlbums(CDb& db);
    static void AttachTracksToFolders(CDb& db);
    static void DropFolderCaches(CDb& db);
    static void DropPlayStatistics(CDb& db);
    // Dispatches "DEVENT_TYPE__DB_CLEAR_CACHE" with {3, what} while the
    // database is open and the player may hear it.
    static void AnnounceDrop(CDb& db, std::int64_t what);
};

namespace cache {

// The argument kind of an integer on the player's event bus.
inline constexpr std::int64_t kEventArgInteger = 3;

// IResult::GetType of a row-by-row result.
inline constexpr std::uint32_t kResultRowByRow = 2;

// What has changed in the database as this connection sees it: SQLite's data
// version, which moves when another connection (the asynchronous writer's
// among them, another program) commits, and the rows this connection has
// changed in any table. Unset when the connection cannot tell.
std::optional<std::pair<std::int64_t, std::int64_t>> ReadChangeMark(sql::IDevice* device);

// Runs a statement of the program's own text and hands every row to `visit`,
// row by row (or stored when another row-by-row result is open). False when
// the query failed; a table without rows answers true.
template <class Visit>
bool ForEachRow(sql::IDevice* device, const char* text, Visit&& visit) {
    if (device == nullptr) return false;
    auto result = sql::SelectAuto(device, text);
    if (!result) return false;
    if (result->GetType() == kResultRowByRow) {
        auto* rows = static_cast<sql::IResultUse*>(result.get());
        for (const sql::Row* row = &rows->Fetch(); row->IsValid(); row = &rows->Fetch())
            visit(*row);
    } else {
        auto* rows = static_cast<sql::IResultStore*>(result.get());
        for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next()) visit(*row);
    }
    return true;
}

// The column's bytes as an 8-bit text.
inline void ReadBytes(const sql::Field& field, CacheText& out) {
    out.assign(field.GetText(), field.GetLength());
}

// Whether a source is hidden and `set` holds the id; takes the lock of the
// hidden content for this one test.
template <class Set, class Id>
bool IsHidden(CDb::SHiddenContent& hidden, const Set& set, Id id) {
    std::lock_guard<std::mutex> guard(hidden.lock);
    return !hidden.sources.empty() && set.count(id) != 0;
}

// Appends to `out` every record of `records` whose id `set` does not hide
// (every record while no source is hidden).
template <class T, class Set, class IdOf>
void CollectVisible(CDb::SHiddenContent& hidden, const Set& set, const std::vector<T*>& records,
                    IdOf id_of, std::vector<T*>& out) {
    std::lock_guard<std::mutex> guard(hidden.lock);
    const bool any = !hidden.sources.empty();
    out.reserve(out.size() + records.size());
    for (T* record : records)
        if (!any || set.count(id_of(*record)) == 0) out.push_back(record);
}

// ---- orders of the sorted lists ----
// Text comparisons: -1, 0 or 1 for zero-terminated 16-bit texts; a null text
// sorts first.
using TextCompare = int (*)(const unsigned short*, const unsigned short*);
// By code units as numbers, a prefix first.
int CompareCodeUnits(const unsigned short* a, const unsigned short* b);
// A name's sort key: the text after its leading articles with `skip_article`.
const unsigned short* NameKey(const CacheTextW& name, bool skip_article);

// A record with its sort keys, computed once before a sort.
template <class T>
struct SKeyed {
    const unsigned short* first;
    const unsigned short* second;
    T* record;
};

// Sorts stably by the first key, records with equal first keys by the second
// (when `second` is given), greater first with `descending`; `out` receives
// the records in that order.
template <class T>
void SortKeyed(std::vector<SKeyed<T>>& items, TextCompare first, TextCompare second,
               bool descending, std::vector<T*>& out) {
    std::stable_sort(items.begin(), items.end(), [&](const SKeyed<T>& a, const SKeyed<T>& b) {
        int r = first(a.first, b.first);
        if (r == 0 && second != nullptr) r = second(a.second, b.second);
        return descending ? r > 0 : r < 0;
    });
    out.clear();
    out.reserve(items.size());
    for (const SKeyed<T>& item : items) out.push_back(item.record);
}

}  // namespace cache

}  // namespace ovix::mp
