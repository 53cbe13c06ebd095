// Loading a play list from the library by list kind: the ids are collected
// (from the library caches on the main thread, by SQL elsewhere), each id
// becomes an entry in the folder group of its folder, a song with a cue sheet
// becomes its cue tracks, and the list is finished.
#include "playlists/list_loaders.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db_host.h"
#include "db/library_reads.h"
#include "kinds/file_kinds.h"
#include "oxalib/text.h"
#include "playlists/cue_sheet.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/places/paths.h"

namespace ovix::mp {

namespace {

// A song record's hidden mark: the song belongs only to excluded sources.
constexpr uint32_t kHiddenOnly = 1;

// The folders the folder-tree load running on this thread has entered.
thread_local std::unordered_set<uint64_t>* t_enteredFolders = nullptr;

// Ids are written as the library stores them: signed 64-bit.
std::string SqlIdText(uint64_t id) { return std::to_string(static_cast<int64_t>(id)); }

// The first column of every row of a statement; false when it failed or gave
// no rows.
bool ReadIdRows(CDb& db, const std::string& statement, std::vector<SSongIdRecord>& out) {
    int32_t code = 0;
    auto rows = sql::Select(db.GetConnection(), statement.c_str(), &code);
    // A failed statement and an empty result both answer false, and `out` then stays as it was, so
    // a caller cannot tell the two apart.
    if (code != 0 || !rows || rows->GetRowCount() == 0) return false;
    for (uint32_t i = 0; i < rows->GetRowCount(); ++i)
        out.push_back({static_cast<uint64_t>(rows->GetRow(i)[0].AsInt64()), nullptr});
    return true;
}

// Collects songs in the order of `songs`, passing each record along so that MakeSongEntry need not
// look it up again. With `with_hidden` set, the songs marked as belonging only to excluded sources
// come too.
void AppendVisible(const std::vector<CDb::SMusicProto*>& songs, bool with_hidden,
                   std::vector<SSongIdRecord>& out) {
    for (const CDb::SMusicProto* song : songs)
        if (with_hidden || song->hidden != kHiddenOnly) out.push_back({song->guid, song});
}

// The songs of the albums whose `field` equals the id.
template <class Field>
void AppendAlbumSongs(const std::vector<CDb::SAlbumProto*>& albums, Field field, uint64_t id,
                      std::vector<SSongIdRecord>& out) {
    // An album reached through an artist, genre or composer may also hold songs of others, as a
    // compilation does. Each song's own field is therefore compared with the id instead of taking
    // the whole album.
    for (const CDb::SAlbumProto* album : albums)
        for (const CDb::SMusicProto* song : album->tracks)
            if (song->hidden != kHiddenOnly && field(*song) == id)
                out.push_back({song->guid, song});
}

// Main thread: the ids of a kind straight from the library caches.
void CollectFromCaches(CDb& db, uint32_t kind, uint64_t id, std::vector<SSongIdRecord>& out) {
    // An id the caches do not know adds nothing, so the load goes on with an empty set of ids
    // rather than failing.
    switch (kind) {
        case kListGenre:
            if (const CDb::SCategoryProto* genre = db.FindGenre(static_cast<uint32_t>(id)))
                AppendAlbumSongs(
                    genre->albums, [](const CDb::SMusicProto& s) { return uint64_t{s.genre}; }, id,
                    out);
            break;
        case kListArtist:
            if (const CDb::SArtistProto* artist = db.FindArtist(id))
                AppendAlbumSongs(
                    artist->albums, [](const CDb::SMusicProto& s) { return s.artist; }, id, out);
            break;
        case kListAlbum:
            if (const CDb::SAlbumProto* album = db.FindAlbum(id))
                AppendVisible(album->tracks, false, out);
            break;
        case kListAllSongs:
        case kListAllSongsHidden:
            // Both all-songs kinds walk the same list; the kind itself decides whether the hidden
            // songs are let through.
            AppendVisible(*db.GetTrackDetailsList(), kind == kListAllSongsHidden, out);
            break;
        case kListFolderTree:
        case kListFolder:
            if (const CDb::SFolderProto* folder = db.FindFolder(id))
                AppendVisible(folder->tracks, false, out);
            break;
        case kListComposer:
            if (const CDb::SArtistProto* composer = db.FindComposer(id))
                AppendAlbumSongs(
                    composer->albums, [](const CDb::SMusicProto& s) { return s.composer; }, id,
                    out);
            break;
        default:
            break;
    }
}

// The condition of a kind that selects by one column, or null.
const char* KindCondition(uint32_t kind) {
    switch (kind) {
        case kListGenre:
            return " WHERE genre = ";
        case kListArtist:
            return " WHERE artist = ";
        case kListAlbum:
            return " WHERE album = ";
        case kListFolderTree:
        case kListFolder:
            return " WHERE loc = ";
        case kListComposer:
            return " WHERE composer = ";
        default:
            return nullptr;
    }
}

// Other threads: the ids of a kind by one statement. Only the kinds the
// caches serve collect anything, and only all songs with hidden ones leaves
// the excluded sources in.
void CollectBySql(CDb& db, uint32_t kind, uint64_t id, std::vector<SSongIdRecord>& out) {
    const char* condition = KindCondition(kind);
    if (condition == nullptr && kind != kListAllSongs && kind != kListAllSongsHidden) return;
    std::vector<uint32_t> excluded;
    if (kind != kListAllSongsHidden) {
        // The excluded sources are copied under their lock and the lock ends with this block, so
        // it is not held while the statement runs.
        CDb::SHiddenContent& hidden = db.HiddenContent();
        std::lock_guard<std::mutex> guard(hidden.lock);
        excluded.assign(hidden.sources.begin(), hidden.sources.end());
    }
    // For genre 7 with sources 3 and 9 excluded, the text ends " WHERE genre = 7 AND pm.plist != 3
    // AND pm.plist != 9". For all songs there is no column condition, so the first exclusion opens
    // the WHERE itself. A song in sources 3 and 5 still comes through by its row for 5, which
    // matches the caches' rule of hiding just the songs that have no other source.
    std::string statement = "SELECT mi.guid FROM plist_music_details AS mi";
    if (!excluded.empty()) statement += " INNER JOIN plist_music AS pm ON mi.guid = pm.guid";
    if (condition != nullptr) statement += condition + SqlIdText(id);
    for (std::size_t i = 0; i < excluded.size(); ++i) {
        if (i == 0) statement += condition != nullptr ? " AND " : " WHERE ";
        if (i != 0) statement += " AND ";
        statement += "pm.plist != " + std::to_string(excluded[i]);
    }
    // The answer is not needed: no rows leaves `out` empty, and LoadFromLibrary accepts an empty
    // list.
    ReadIdRows(db, statement, out);
}

// The ids of the rating table: the songs that carry a rating.
std::unordered_set<uint64_t> ReadRatedIds(CDb& db) {
    // An empty rating table gives an empty set here, which makes each visible song count as
    // unrated.
    std::unordered_set<uint64_t> rated;
    std::vector<SSongIdRecord> rows;
    ReadIdRows(db, "SELECT guid FROM rating_music", rows);
    for (const SSongIdRecord& row : rows) rated.insert(row.id);
    return rated;
}

// Rating 0 from the caches: every visible song (a song with a cue sheet by
// its cue tracks) that has no rating.
void CollectUnrated(CDb& db, std::vector<SSongIdRecord>& out) {
    const std::unordered_set<uint64_t> rated = ReadRatedIds(db);
    std::vector<uint64_t> cue_tracks;
    for (const CDb::SMusicProto* song : *db.GetTrackDetailsList()) {
        if (song->hidden == kHiddenOnly) continue;
        // A song without a sheet is rated under its own id. One with a sheet is never added
        // itself, because its ratings are looked up under the ids of its cue tracks.
        if (song->cue == 0) {
            if (rated.count(song->guid) == 0) out.push_back({song->guid, song});
            continue;
        }
        // One buffer serves all the sheets, so it is emptied before the next sheet's ids go in.
        // The ids are queued without a song record, and AddSongById later finds the song behind
        // them through FindCueTrack.
        cue_tracks.clear();
        db.GetCueTrackIds(song->cue, cue_tracks);
        for (uint64_t track : cue_tracks)
            if (rated.count(track) == 0) out.push_back({track, nullptr});
    }
}

// Takes text from the library caches that is already wide; an empty one is handed on as a null
// pointer with length 0.
void AssignLoaderText(util::WString& out, const CacheTextW& text) {
    out.assign(text.empty() ? nullptr : text.data(), text.size());
}

// Takes text as the library stores it, in bytes, and leaves the conversion to AssignStoredText.
void AssignLoaderText(util::WString& out, const std::string& text) {
    db::AssignStoredText(out, text.data(), text.size());
}

// The library keeps no count of a sheet's FILE sections: its tracks play
// one file exactly when their names (an empty one: the song's own file)
// agree, which the rule for several sections tells.
constexpr int32_t kNamesDecide = 2;

// The id of a cue track comes from artist, album, title and track number, not from its path. All
// four must be filled in before the call, and changing one of them later does not change an id
// already taken.
uint64_t EntryTextId(const PLEntry& entry) {
    return util::CueTrackId(entry.artist.data, entry.artist.length(), entry.album.data,
                            entry.album.length(), entry.titleText.data, entry.titleText.length(),
                            entry.trackNumber);
}

}  // namespace

// May be null, and the loaders here check for that before they use it.
CDb* LibraryDatabase() { return ListsHost().LibraryDatabase(); }

// ---- loading by kind ---------------------------------------------------------------

bool CPlayList::LoadFromLibrary(uint32_t kind, uint64_t list_id, int32_t depth) {
    // The kinds listed first are kept as stored lists or computed ones and go to LoadStoredList.
    // `type` is set before that call because LoadStoredList chooses its source by `type`, and
    // AddSongIds passes it on as the kind of the load.
    switch (kind) {
        case kListRating:
        case kListTempo:
            unique = 1;
            [[fallthrough]];
        case kListQueue:
        case kListSource:
        case kListRecentlyAdded:
        case kListRecentlyPlayed:
        case kListMostPlayed:
            type = kind;
            return LoadStoredList(list_id);
        default:
            break;
    }
    // Without a database the ids stay empty and the load still ends with a finished, empty list
    // and true. LoadStoredList answers false in the same case.
    CDb* db = LibraryDatabase();
    sortMode = 0;
    std::vector<SSongIdRecord> ids;
    if (db != nullptr) {
        // The caches are read on the main thread alone; any other thread gets its ids by SQL, so
        // both branches have to select the same songs for a kind.
        if (db::OnMainThread()) {
            CollectFromCaches(*db, kind, list_id, ids);
        } else {
            CollectBySql(*db, kind, list_id, ids);
        }
    }
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    SLoadContext context;
    context.kind = kind;
    // Duplicates are looked for when some group already holds entries, as when a list is added to.
    // A list that starts empty skips the check.
    for (PLGroup* group : groups) context.checkDuplicates |= group->entries.empty() ? 0 : 1;
    for (const SSongIdRecord& record : ids) AddSongById(context, top, record);
    singleAlbum = context.commonAlbumId != 0 && context.commonAlbumId != -1 ? 1 : 0;
    // The calls for subfolders run with a depth above 0 and leave the list's type to the outermost
    // call.
    if (depth == 0) type = kind;
    if (kind == kListFolderTree && db != nullptr) {
        std::vector<uint64_t> children;
        if (db::OnMainThread()) {
            RecordList<CDb::SFolderProto> folders;
            db->CollectSubfolders(list_id, folders, false);
            for (const CDb::SFolderProto* folder : folders) children.push_back(folder->guid);
        } else {
            std::vector<SSongIdRecord> rows;
            ReadIdRows(*db,
                       "SELECT guid FROM plist_directory WHERE parent = " + SqlIdText(list_id) +
                           " AND guid != " + SqlIdText(list_id) + " ORDER BY path ASC",
                       rows);
            for (const SSongIdRecord& row : rows) children.push_back(row.id);
        }
        // A parent cycle in the table must end the walk: each folder is
        // entered once per load.
        std::unordered_set<uint64_t> entered;
        // The outermost call owns the set, and the nested calls on this thread reach it through
        // the thread-local pointer. Its own folder goes in first so that a cycle leading back to
        // it is refused.
        if (depth == 0) {
            entered.insert(list_id);
            t_enteredFolders = &entered;
        }
        for (uint64_t child : children) {
            // If folder 1 lists 2 as a child and 2 lists 1, a load of 1 starts with {1}, enters 2,
            // and then finds 1 already in the set, so the walk ends there.
            if (t_enteredFolders != nullptr && !t_enteredFolders->insert(child).second) continue;
            LoadFromLibrary(kListFolderTree, child, depth + 1);
        }
        // `entered` is about to go out of scope, so the pointer must be cleared first or the next
        // load on this thread could follow it to a dead set.
        if (depth == 0) t_enteredFolders = nullptr;
    }
    // The list is finished once, after the whole tree is in; a nested call must not do it while
    // folders are still being added.
    if (depth == 0) Finalize();
    return true;
}

// Fills `ids` in one of two ways: directly, from the caches or a computed range, or by leaving a
// statement to run after the switch. The order of the ids becomes the order of the entries, which
// is why most statements sort. `type` must be set before the call.
bool CPlayList::LoadStoredList(uint64_t list_id) {
    CDb* db = LibraryDatabase();
    if (db == nullptr) return false;
    std::vector<SSongIdRecord> ids;
    std::string statement;
    switch (type) {
        case kListQueue:
            statement =
                "SELECT music FROM plist_queue_music_v2 WHERE queue = " + SqlIdText(list_id) +
                " ORDER BY sorder ASC";
            break;
        case kListSource:
            statement = "SELECT guid FROM plist_music WHERE plist = " + SqlIdText(list_id);
            break;
        case kListRating:
            // An id of 0 asks for the songs without a rating. These have no row in the rating
            // table to select, so they are collected by comparing the library with it.
            if (list_id != 0) {
                statement = "SELECT guid FROM rating_music WHERE user = " + SqlIdText(list_id) +
                            " ORDER BY auto DESC";
            } else {
                CollectUnrated(*db, ids);
            }
            break;
        case kListTempo: {
            std::vector<uint64_t> songs;
            // For a tempo list the id is not a key but the number that picks the tempo range,
            // passed on as signed.
            db->GetTracksInBpmRange(songs, static_cast<int64_t>(list_id));
            for (uint64_t song : songs) ids.push_back({song, nullptr});
            break;
        }
        case kListRecentlyAdded:
            statement = "SELECT guid FROM plist_recently_added ORDER BY timestamp DESC";
            break;
        case kListRecentlyPlayed:
            // The play history comes from the cache on the main thread and from its table
            // elsewhere, where rows with a play count of 0 are left out.
            if (db::OnMainThread()) {
                for (const CDb::SRecentProto* row : *db->GetRecentlyPlayed())
                    ids.push_back({row->track, nullptr});
            } else {
                statement =
                    "SELECT guid FROM plist_recently_played_v2 WHERE times_play != 0 ORDER BY "
                    "timestamp DESC";
            }
            break;
        case kListMostPlayed:
            if (db::OnMainThread()) {
                for (const CDb::SMostPlayedProto* row : *db->GetMostPlayed())
                    ids.push_back({row->track, nullptr});
            } else {
                statement =
                    "SELECT guid FROM plist_most_played WHERE times_play != 0 ORDER BY times_play "
                    "DESC";
            }
            break;
        default:
            return false;
    }
    // An empty statement means the switch has already filled `ids`. A statement that gives no rows
    // ends the load here with false.
    if (!statement.empty() && !ReadIdRows(*db, statement, ids)) return false;
    return AddSongIds(ids);
}

// Adds songs to the list in the order given and finishes it. The answer is false when there is
// nothing to add or the top group is still empty afterwards, and the list is then not finalized.
// If the list held entries before, it is finalized even when all the ids were skipped.
bool CPlayList::AddSongIds(const std::vector<SSongIdRecord>& ids) {
    if (ids.empty()) return false;
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    SLoadContext context;
    context.kind = type;
    for (PLGroup* group : groups) context.checkDuplicates |= group->entries.empty() ? 0 : 1;
    bool made = false;
    for (const SSongIdRecord& record : ids) made |= AddSongById(context, top, record) != nullptr;
    singleAlbum = made && context.commonAlbumId != 0 && context.commonAlbumId != -1 ? 1 : 0;
    if (top->entries.empty()) return false;
    Finalize();
    return true;
}

// Null covers two cases that `skipped` tells apart: a song left out on purpose, or expanded into
// its cue tracks, and an id that gave no entry. Only the second goes on to be tried as a cue
// track, and only on the main thread, where the cue lookup is used.
PLEntry* CPlayList::AddSongById(SLoadContext& context, PLGroup* section,
                                const SSongIdRecord& record) {
    bool skipped = false;
    PLEntry* entry = MakeSongEntry(context, section, record, skipped);
    if (entry != nullptr || skipped || !db::OnMainThread()) return entry;
    // Not a song: a cue track stands for its song, filtered to that track.
    CDb* db = LibraryDatabase();
    const CDb::SCueTrackRef* cue = db != nullptr ? db->FindCueTrack(record.id) : nullptr;
    if (cue == nullptr) return nullptr;
    // The filter makes ExpandCueSheet add this one track of the song's sheet. It lives in the
    // context shared by the whole load, so it has to go back to -1 at once, or the next song with
    // a sheet would be cut down to the same track number.
    context.cueTrackFilter = static_cast<int32_t>(cue->trackNumber);
    entry = MakeSongEntry(context, section, {cue->audioTrack, nullptr}, skipped);
    context.cueTrackFilter = -1;
    return entry;
}

// Builds the entry of one song from its record and appends it to `section`. `skipped` is set when
// the song is known but deliberately gives no entry of its own; it stays false when the id is no
// song or memory runs out.
PLEntry* CPlayList::MakeSongEntry(SLoadContext& context, PLGroup* section,
                                  const SSongIdRecord& record, bool& skipped) {
    skipped = false;
    CDb* db = LibraryDatabase();
    if (db == nullptr || section == nullptr) return nullptr;
    // Ids read from the caches bring their record with them; those read by SQL have none and are
    // looked up here.
    const CDb::SMusicProto* song =
        record.song != nullptr ? record.song : db->FindTrackDetails(record.id);
    if (song == nullptr) return nullptr;
    // Hidden songs are refused here as well as in the collecting code, because the stored lists
    // read their ids without looking at the mark.
    if (context.kind != kListAllSongsHidden && song->hidden == kHiddenOnly) {
        skipped = true;
        return nullptr;
    }
    if (context.checkDuplicates != 0 &&
        ((current != nullptr && current->id == song->guid) || index.contains(song->guid))) {
        skipped = true;
        return nullptr;
    }
    // Songs of one folder often follow each other, so the path and group of the last folder are
    // kept in the context. Otherwise the folder's group is found in `folderGroups`, or made there
    // once and shared by its later songs.
    if (song->folder != context.cachedFolderId) {
        db->GetFolderPath(song->folder, context.folderPath);
        context.cachedFolderId = song->folder;
        const auto folder_id = static_cast<int64_t>(song->folder);
        auto found = folderGroups.find(folder_id);
        if (found == folderGroups.end()) {
            auto* group = new (std::nothrow) PLGroup(folder_id, context.folderPath);
            if (group == nullptr) return nullptr;
            found = folderGroups.emplace(folder_id, group);
        }
        context.currentGroup = found->second;
    }
    auto* entry = new (std::nothrow) PLEntry();
    if (entry == nullptr) return nullptr;
    entry->id = song->guid;
    // The path takes just the file name; the folder is carried by the group assigned further down.
    entry->path.assign(song->fileName.data(), song->fileName.size());
    entry->fileTime = song->fileTime;
    entry->duration = song->duration;
    // A performer recorded for the song goes before its artist, for both the id and the shown
    // name.
    if (const CDb::SArtistProto* performer = db->FindPerformer(song->guid)) {
        entry->artistId = performer->guid;
        AssignLoaderText(entry->artist, performer->name);
    } else {
        entry->artistId = song->artist;
        db->GetArtistName(song->artist, entry->artist);
    }
    entry->composerId = song->composer;
    entry->albumId = song->album;
    // The total is looked up once per album and load, and the first song met of an album settles
    // it for the rest. With a track filter in force it is the sheet's number of tracks instead of
    // the album's.
    auto total = context.albumTotals.find(song->album);
    if (total == context.albumTotals.end()) {
        int32_t count = 0;
        if (context.cueTrackFilter == -1) {
            if (const CDb::SAlbumProto* album = db->FindAlbum(song->album))
                count = static_cast<int32_t>(album->trackCount);
        } else {
            count = static_cast<int32_t>(db->GetCueTrackCount(song->cue));
        }
        total = context.albumTotals.emplace(song->album, count).first;
    }
    db->GetAlbumName(song->album, entry->album);
    entry->trackTotal = static_cast<uint16_t>(total->second);
    // A song without an album name shows its folder's path as the album.
    if (entry->album.empty() && !context.folderPath.empty())
        AssignLoaderText(entry->album, context.folderPath);
    entry->genre = song->genre;
    entry->discNumber = song->discNumber;
    entry->trackNumber = song->trackNumber;
    AssignLoaderText(entry->titleText, std::string(song->title.data(), song->title.size()));
    TitleFromFileName(*entry);
    // `commonAlbumId` goes from 0 (no album yet) to an album id, and to -1 for good once a second
    // album appears. Albums 12, 12, 15 give 12, 12, -1, and the callers set `singleAlbum` just for
    // a value that is neither 0 nor -1.
    if (context.commonAlbumId != -1) {
        const auto album = static_cast<int64_t>(song->album);
        if (context.commonAlbumId == 0) {
            context.commonAlbumId = album;
        } else if (context.commonAlbumId != album) {
            context.commonAlbumId = -1;
        }
    }
    if (song->cue != 0 &&
        ExpandCueSheet(song->cue, section, context.currentGroup, entry, context.cueTrackFilter)) {
        // The song's entry was needed as the model for its tracks and is given up once they are in
        // the list. Without a filter the song counts as skipped, so that AddSongById does not go
        // on to look for its id among the cue tracks.
        entry->release();
        if (context.cueTrackFilter == -1) {
            skipped = true;
            return nullptr;
        }
        return section->entries.back();
    }
    entry->group = context.currentGroup;
    section->entries.push_back(entry);
    return entry;
}

// Adds the tracks of a song's cue sheet to both the section and the folder group, or just track
// `track_filter` when that is not -1. `song` supplies what the sheet lacks: the composer, disc,
// file time, file name and full length. On false MakeSongEntry adds the song itself as a plain
// entry, so `song` must stay valid until this returns.
bool CPlayList::ExpandCueSheet(uint64_t cue_id, PLGroup* section, PLGroup* folder_group,
                               PLEntry* song, int32_t track_filter) {
    CDb* db = LibraryDatabase();
    if (db == nullptr || cue_id == 0 || section == nullptr || folder_group == nullptr ||
        song == nullptr)
        return false;
    CDb::SCueProto* sheet = db->FindCueSheet(cue_id);
    if (sheet == nullptr) return false;
    // The capitalisation switches are among the tag normalisation flags.
    uint32_t library_flags = 0, capitals = 0;
    ListsHost().GetLibraryOptionWords(library_flags, capitals);
    int32_t total = 0;
    if (const CDb::SAlbumProto* album = db->FindAlbum(sheet->album))
        total = static_cast<int32_t>(album->trackCount);
    const bool has_gains = !sheet->replayGain.empty();
    CDb::SReplayGainProto* gains = nullptr;
    if (has_gains) {
        gains = db->GetReplayGainEntry(cue_id);
        // The first value is the album's gain and track i has value i + 1. With values {-7, -6,
        // -8} the tracks at 0 and 1 get -6 and -8, and a third track, having no value, gets 0.
        gains->albumGain = sheet->replayGain.front();
    } else {
        gains = db->FindReplayGainEntry(cue_id);
    }
    for (std::size_t i = 0; i < sheet->tracks.size(); ++i) {
        const CDb::SCueTrack& track = sheet->tracks[i];
        if (track_filter != -1 && static_cast<int32_t>(track.trackNumber) != track_filter) continue;
        auto* entry = new (std::nothrow) PLEntry();
        if (entry == nullptr) break;
        entry->cueId = cue_id;
        entry->artistId = sheet->artist;
        entry->albumId = sheet->album;
        entry->genre = sheet->genre;
        entry->composerId = song->composerId;
        entry->discNumber = song->discNumber;
        entry->fileTime = song->fileTime;
        entry->trackNumber = static_cast<uint16_t>(track.trackNumber);
        entry->cueTrack = static_cast<uint16_t>(track.trackNumber);
        AssignLoaderText(entry->artist, track.performer);
        AssignLoaderText(entry->album, track.text8);
        AssignLoaderText(entry->titleText, track.title);
        // `position2` is the start when it is set; a 0 there falls back to `position1`.
        entry->start = track.position2 != 0 ? track.position2 : track.position1;
        entry->duration = track.duration;
        // A track that names no file of its own plays the song's file.
        entry->path = track.text6.empty() ? song->path : std::string(track.text6);
        // Noted before the gaps are filled from the library, because the capitalisation below is
        // meant for texts the sheet itself gave, not for names taken from the library.
        const bool own_artist = !entry->artist.empty();
        const bool own_album = !entry->album.empty();
        if (!own_artist) db->GetArtistName(sheet->artist, entry->artist);
        if (!own_album) db->GetAlbumName(sheet->album, entry->album);
        entry->trackTotal = static_cast<uint16_t>(total);
        // The id is taken after the missing names are filled in and before any capitalisation, so
        // switching capitalisation on or off does not change it. The gains stored below are keyed
        // by this id.
        entry->id = EntryTextId(*entry);
        if (own_artist && (capitals & util::kNormCapArtist) != 0) CapitaliseWords(entry->artist);
        if (own_album && (capitals & util::kNormCapAlbum) != 0) CapitaliseWords(entry->album);
        if ((capitals & util::kNormCapTitle) != 0) CapitaliseWords(entry->titleText);
        // Gains are taken while the sheet still holds them; a later load keeps
        // what the first one stored.
        if (gains != nullptr && has_gains)
            gains->trackGains[entry->id] =
                i + 1 < sheet->replayGain.size() ? sheet->replayGain[i + 1] : 0.0f;
        entry->group = folder_group;
        section->entries.push_back(entry);
        folder_group->entries.push_back(entry);
        // A single track returns at once, leaving the sheet's gains in place for its other tracks
        // and passing over the length and start steps, which need the whole sheet.
        if (track_filter != -1) return true;
    }
    if (has_gains) sheet->replayGain.clear();
    // Tracks without a length get one from the start of the track after them, and the last from
    // the song's length. With starts 0 and 180000 and a song of 400000, the first is measured from
    // 0 to 180000 and the second from 180000 to 400000.
    if (track_filter == -1 && !folder_group->entries.empty()) {
        PLEntryList& entries = folder_group->entries;
        bool later_start = false;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            PLEntry& entry = **it;
            auto next = std::next(it);
            if (it != entries.begin() && entry.start > 0) later_start = true;
            if (entry.duration != 0) continue;
            // A next track that starts at 0 says nothing about where this one ends, so the length
            // stays 0, meaning unknown.
            if (next != entries.end()) {
                if ((*next)->start > 0)
                    entry.duration = CueLengthUntil(
                        entry.start, (*next)->start,
                        CueTracksShareFile(kNamesDecide, entry.path, (*next)->path, song->path));
            } else {
                entry.duration = CueLengthUntil(entry.start, song->duration, true);
            }
        }
        // When no track after the first starts later than 0, none is a range inside a file, and
        // the starts become -1. WriteM3U8 writes a position only for a start of 0 or more, so such
        // tracks are exported without one. This has to come after the lengths, which are worked
        // out from the starts.
        if (!later_start)
            for (PLEntry* entry : entries) entry->start = -1;
    }
    return !folder_group->entries.empty();
}

// ---- entry ids and texts -----------------------------------------------------------

uint64_t MakeEntryId(PLEntry& entry, uint32_t file_kind, const uint8_t* suffix) {
    if (file_kind == kFileKindCueSheet) {
        entry.id = EntryTextId(entry);
        return entry.id;
    }
    const std::string path = entry.FullPath();
    entry.id = util::Crc64Hash(path.data(), path.size(), suffix, suffix != nullptr ? 4 : 0);
    return entry.id;
}

void CapitaliseWords(util::WString& text) {
    // ASCII signs on either side of the small letters are neither letters to raise nor a sign of
    // existing capitals.
    auto is_ascii_sign = [](uint32_t c) {
        return (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    };
    // One capital anywhere means the text already has its own casing, and it is left alone: "AC/DC
    // live" does not change.
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint32_t c = text.data[i];
        if (c > '@' && !(c >= 'a' && c <= 'z') && !is_ascii_sign(c) &&
            static_cast<uint32_t>(oxa::strings::char_to_lower(static_cast<int32_t>(c))) != c)
            return;
    }
    static constexpr char16_t kWordEnds[] = u" !\"&'()*,-/[{";
    // "rock & roll/live" becomes "Rock & Roll/Live", since the blank, "&" and "/" each open a new
    // word. A digit uses up the start of its word, so "2nd time" becomes "2nd Time". The
    // underscore is not among the word ends, so "foo_bar" becomes "Foo_bar".
    bool word_start = true;
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint32_t c = text.data[i];
        if (std::char_traits<char16_t>::find(kWordEnds, 13, static_cast<char16_t>(c)) != nullptr) {
            word_start = true;
            continue;
        }
        if (word_start && c > 'Z' && !is_ascii_sign(c)) {
            text.data[i] = static_cast<unsigned short>(
                c >= 'a' && c <= 'z' ? c - 32
                                     : oxa::strings::char_to_upper(static_cast<int32_t>(c)));
        }
        word_start = false;
    }
}

// Gives an entry a title from its path when the title is empty or all blanks; other titles stay.
void TitleFromFileName(PLEntry& entry) {
    bool blank = true;
    for (uint32_t i = 0; i < entry.titleText.length() && blank; ++i)
        blank = entry.titleText.data[i] == ' ';
    if (!blank) return;
    std::string name = entry.path;
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "01.Intro.flac" gives "01.Intro". A name whose only dot comes
    // first, such as ".flac", is kept whole, as cutting it would leave no title.
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    AssignLoaderText(entry.titleText, name);
}

// The group's id is the quick answer, but not for an entry whose path stands alone, because its
// file need not lie in the group's folder. That case, and a missing group or one with id 0, is
// settled by looking up the folder of the full path. The answer is 0 without a database or a
// folder part.
uint64_t GetEntryFolderId(const PLEntry& entry) {
    if (entry.group != nullptr && entry.group->id != 0 && entry.pathStandalone == 0)
        return static_cast<uint64_t>(entry.group->id);
    CDb* db = LibraryDatabase();
    if (db == nullptr) return 0;
    const std::string folder = FolderOfPath(entry.FullPath());
    return folder.empty() ? 0 : db->FindFolderByPath(folder);
}

}  // namespace ovix::mp
