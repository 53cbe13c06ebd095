// The library's folder records: folders and top-level folders, cover art and
// its album links, and the three ignore lists (tracks, external play lists,
// folders).
#include <utf8.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"
#include "tracks/track_text.h"

namespace ovix::mp {

using db::records::FieldId;
using db::records::ForEachRow;
using db::records::Run;
using db::records::SPathBytes;
using db::records::Statement;

namespace {

// Every row as {id, path}, ordered by path.
bool ListIgnored(sql::IDevice* c, const char* select, std::vector<SIgnoredItem>& out) {
    // The rows gather in a local vector and are moved into the output at the end, so whatever the
    // caller passed in is replaced, also when the query fails. A false result can therefore come
    // with an empty or partial list. Paths are built from pointer and length, because a path that
    // is not valid UTF-8 is stored as a blob.
    std::vector<SIgnoredItem> rows;
    const bool ok = ForEachRow(c, Statement(select), [&](const sql::Row& row) {
        rows.push_back({FieldId(row[0]), std::string(row[1].GetText(), row[1].GetLength())});
    });
    out = std::move(rows);
    return ok;
}

// Unlike ListIgnored, this adds to the set: earlier contents stay and equal paths merge into one
// entry.
bool ReadPaths(sql::IDevice* c, const char* select, std::unordered_set<std::string>& out) {
    return ForEachRow(c, Statement(select), [&](const sql::Row& row) {
        out.emplace(row[0].GetText(), row[0].GetLength());
    });
}

}  // namespace

// ---- folders -------------------------------------------------------------------------------

bool CDb::SetFolder(std::uint64_t folder_id, std::uint64_t parent_id, const std::string& path) {
    // SPathBytes picks the stored type of the path, text or blob, and GetStoredFolders checks rows
    // against that same choice. Binding the path in another way here would make fresh rows read
    // back as not asWritten.
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_directory (guid, parent, path) VALUES (?, ?, ?)",
               folder_id, parent_id, SPathBytes{path});
}

// A folder is top-level for one source at a time. The delete goes by folder id alone, so a row
// under another source goes too: with folder 7 stored under source 1, a call with source 2 leaves
// only the pair 7 and 2. The transaction keeps the delete and the insert together.
bool CDb::SetTopLevelFolder(std::uint32_t source_id, std::uint64_t folder_id,
                            const std::string& path) {
    TransactionScope scope(GetConnection());
    Run(GetConnection(), "DELETE FROM plist_directory_top_level WHERE guid = ?", folder_id);
    Run(GetConnection(),
        "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (?, ?, ?)", folder_id,
        source_id, SPathBytes{path});
    return scope.End() == sql::result::ok;
}

// Returns 0 on any thread but the main one, which a caller can't tell from an empty library. With
// top-level ids 1, 2 and 3 and folder 2 hidden, the result is 2.
std::uint32_t CDb::CountVisibleTopLevelFolders() {
    if (!db::Host().IsMainThread()) return 0;
    std::vector<std::uint64_t> ids;
    ForEachRow(GetConnection(), Statement("SELECT guid FROM plist_directory_top_level"),
               [&](const sql::Row& row) { ids.push_back(FieldId(row[0])); });
    // The lock is taken only after the ids are read, so no SQL runs while other threads wait for
    // the hidden sets.
    SHiddenContent& hidden = HiddenContent();
    std::lock_guard<std::mutex> lock(hidden.lock);
    return static_cast<std::uint32_t>(std::count_if(
        ids.begin(), ids.end(), [&](std::uint64_t id) { return hidden.folders.count(id) == 0; }));
}

// Adds to the set without clearing it; on false it may hold part of the ids.
bool CDb::GetFolderIds(std::unordered_set<std::uint64_t>& out) {
    return ForEachRow(GetConnection(), Statement("SELECT guid FROM plist_directory"),
                      [&](const sql::Row& row) { out.insert(FieldId(row[0])); });
}

// Lets a caller compare the table with what SetFolder would write now, including the storage type
// of the path. Entries already in the map are overwritten where the id matches and kept otherwise.
bool CDb::GetStoredFolders(std::unordered_map<std::uint64_t, SStoredFolder>& out) {
    return ForEachRow(
        GetConnection(),
        Statement("SELECT guid, parent, path, typeof(path) = 'text', typeof(path) = 'blob' FROM "
                  "plist_directory"),
        [&](const sql::Row& row) {
            SStoredFolder& folder = out[FieldId(row[0])];
            folder.parent = FieldId(row[1]);
            folder.path.assign(row[2].GetText(), row[2].GetLength());
            // The binding of SPathBytes: text when valid UTF-8, else a blob.
            const bool text = utf8::is_valid(folder.path.begin(), folder.path.end());
            // A valid UTF-8 path must be stored as text and any other as a blob. A valid path
            // found as a blob gives false, although its bytes are right.
            folder.asWritten = text ? row[3].AsInt32() != 0 : row[4].AsInt32() != 0;
        });
}

// A failed query also reads as "does not exist".
bool CDb::FolderExists(std::uint64_t folder_id) {
    bool found = false;
    ForEachRow(GetConnection(),
               Statement("SELECT guid FROM plist_directory WHERE guid = ? LIMIT 1", folder_id),
               [&](const sql::Row&) { found = true; });
    return found;
}

// Appends to the vector and returns its whole size, so pass an empty one to get the folder's own
// count. A failed query returns 0 even if some ids were appended. With first_only the answer is 0
// or 1 for an empty vector, enough to test whether the folder holds a track.
std::uint32_t CDb::GetFolderTrackIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out,
                                     bool first_only) {
    const char* select = first_only ? "SELECT guid FROM plist_music_details WHERE loc = ? LIMIT 1"
                                    : "SELECT guid FROM plist_music_details WHERE loc = ?";
    if (!ForEachRow(GetConnection(), Statement(select, folder_id),
                    [&](const sql::Row& row) { out.push_back(FieldId(row[0])); })) {
        return 0;
    }
    return static_cast<std::uint32_t>(out.size());
}

std::uint32_t CDb::GetSubfolderIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out,
                                   bool recursive) {
    // Walked without recursion, and every folder once: a parent cycle written
    // into the table ends the walk instead of running for ever.
    std::unordered_set<std::uint64_t> seen{folder_id};
    // The start folder is already in seen, so it is never listed among its own subfolders, even
    // when a cycle leads back to it.
    std::vector<std::uint64_t> pending{folder_id};
    while (!pending.empty()) {
        const std::uint64_t parent = pending.back();
        pending.pop_back();
        std::vector<std::uint64_t> children;
        const bool ok =
            ForEachRow(GetConnection(),
                       Statement("SELECT guid FROM plist_directory WHERE parent = ? AND guid != ? "
                                 "ORDER BY path ASC",
                                 parent, parent),
                       [&](const sql::Row& row) {
                           const std::uint64_t id = FieldId(row[0]);
                           if (seen.insert(id).second) children.push_back(id);
                       });
        if (!ok) return 0;
        // A folder's children are appended together before the walk goes deeper. If 1 holds 2 and
        // 3, 2 holds 4 and 3 holds 5, the output is 2, 3, 4, 5.
        out.insert(out.end(), children.begin(), children.end());
        if (!recursive) break;
        // Each folder's children are listed when it is taken from the stack,
        // so the first child's descendants come before the second child's.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return static_cast<std::uint32_t>(out.size());
}

// The figures are computed once and kept in the record; a negative trackCount means they are not
// known yet. Code that changes the folder's tracks must make it negative again, or the old figures
// are returned. Off the main thread, or for an unknown folder, the default stats come back.
SFolderStats CDb::GetFolderStats(std::uint64_t folder_id, SFolderProto* record) {
    SFolderStats stats;
    if (!db::Host().IsMainThread()) return stats;
    if (record == nullptr) record = FindFolder(folder_id);
    if (record == nullptr) return stats;
    if (record->trackCount < 0) {
        std::int32_t count = 0;
        std::int64_t total = 0;
        for (const SMusicProto* track : record->tracks) {
            // A cue id with no sheet behind it falls through to the plain case, so the file still
            // counts as one track.
            const SCueProto* cue = track->cue != 0 ? FindCueSheet(track->cue) : nullptr;
            if (cue == nullptr) {
                ++count;
                total += track->duration;
                continue;
            }
            // Only the low 16 bits are the count: 0x0002000C adds 12.
            count += static_cast<std::int32_t>(cue->tracksValue & 0xFFFF);
            std::int64_t sum = 0;
            for (const SCueTrack& item : cue->tracks) sum += item.duration;
            // Cue tracks without any durations sum to 0, and then the length of the file itself is
            // used.
            total += sum != 0 ? sum : track->duration;
        }
        record->trackCount = count;
        record->totalDuration = total;
    }
    stats.trackCount = static_cast<std::uint32_t>(record->trackCount);
    stats.totalMs = record->totalDuration;
    return stats;
}

// Without purge only the folder's row goes, and what hangs on its id stays for a later return.
// With purge the preset binding, lyrics, group setup and saved list progress go too. keep_ignore
// matters only with purge. The result tells only whether the folder row's delete succeeded.
bool CDb::DeleteFolder(std::uint64_t folder_id, bool purge, bool keep_ignore) {
    sql::IDevice* c = GetConnection();
    const bool ok = Run(c, "DELETE FROM plist_directory WHERE guid = ?", folder_id);
    if (purge) {
        SEqBinding binding{9, folder_id};
        RemoveEqPresetBinding(binding);
        Run(c, "DELETE FROM plist_lyrics WHERE loc = ?", folder_id);
        DeleteGroupSetup(9, folder_id);
        if (!keep_ignore) Run(c, "DELETE FROM plist_directory_ignore WHERE guid = ?", folder_id);
    }
    return ok;
}

// ---- art -------------------------------------------------------------------------------------

bool CDb::SetArt(std::uint64_t folder_id, std::uint64_t art_id, const std::string& file_name) {
    // The parameters start with the folder, but the columns start with the art id; mind the order
    // of the bound values.
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_art (guid, loc, path) VALUES (?, ?, ?)", art_id,
               folder_id, SPathBytes{file_name});
}

bool CDb::LinkAlbumArt(std::uint64_t album_id, const std::vector<std::uint64_t>& art_ids) {
    // The unknown-album id stands for no particular album, so art linked to it would show for
    // unrelated tracks.
    if (album_id == util::GetUnknownTextIds().album) return false;
    bool ok = true;
    for (std::uint64_t art : art_ids) {
        // Run stands left of the && so that it is called for each art id even after a failure.
        // With the operands swapped, the first failure would skip the remaining links.
        ok = Run(GetConnection(),
                 "INSERT OR REPLACE INTO plist_album_art (album, art) VALUES (?, ?)", album_id,
                 art) &&
             ok;
    }
    return ok;
}

// ---- ignore lists ----------------------------------------------------------------------------

bool CDb::IgnoreExtPlaylist(std::uint64_t id, const std::string& path) {
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_ext_ignore (guid, path) VALUES (?, ?)", id,
               SPathBytes{path});
}

// Stores the id as well as the path: GetIgnoredFolderIds reads the first, ListIgnoredFolders both.
bool CDb::IgnoreFolder(std::uint64_t id, const std::string& path) {
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_directory_ignore (guid, path) VALUES (?, ?)", id,
               SPathBytes{path});
}

bool CDb::UnignoreTrack(std::uint64_t id) {
    return Run(GetConnection(), "DELETE FROM plist_music_ignore_v2 WHERE guid = ?", id);
}

bool CDb::UnignoreExtPlaylist(std::uint64_t id) {
    return Run(GetConnection(), "DELETE FROM plist_ext_ignore WHERE guid = ?", id);
}

// DeleteFolder with purge removes the same row unless keep_ignore is set.
bool CDb::UnignoreFolder(std::uint64_t id) {
    return Run(GetConnection(), "DELETE FROM plist_directory_ignore WHERE guid = ?", id);
}

// Replaces the caller's list, while GetIgnoredTrackPaths adds to its set.
bool CDb::ListIgnoredTracks(std::vector<SIgnoredItem>& out) {
    return ListIgnored(GetConnection(),
                       "SELECT guid, path FROM plist_music_ignore_v2 ORDER BY path ASC", out);
}

bool CDb::ListIgnoredExtPlaylists(std::vector<SIgnoredItem>& out) {
    return ListIgnored(GetConnection(), "SELECT guid, path FROM plist_ext_ignore ORDER BY path ASC",
                       out);
}

bool CDb::ListIgnoredFolders(std::vector<SIgnoredItem>& out) {
    return ListIgnored(GetConnection(),
                       "SELECT guid, path FROM plist_directory_ignore ORDER BY path ASC", out);
}

bool CDb::GetIgnoredTrackPaths(std::unordered_set<std::string>& out) {
    return ReadPaths(GetConnection(), "SELECT path FROM plist_music_ignore_v2", out);
}

bool CDb::GetIgnoredExtPlaylistPaths(std::unordered_set<std::string>& out) {
    return ReadPaths(GetConnection(), "SELECT path FROM plist_ext_ignore", out);
}

// Ignored folders are given by id, whereas tracks and external play lists are given by path.
bool CDb::GetIgnoredFolderIds(std::unordered_set<std::uint64_t>& out) {
    return ForEachRow(GetConnection(), Statement("SELECT guid FROM plist_directory_ignore"),
                      [&](const sql::Row& row) { out.insert(FieldId(row[0])); });
}

}  // namespace ovix::mp
