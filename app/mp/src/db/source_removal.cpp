// Source removal and library clean-up: which tracks, folders, names and files
// nothing holds any more, and in which transactions they go.
//
// Every read that decides a deletion runs before the first deletion of its
// step. When one fails the step stops: what was already committed stands, and
// the next clean-up finds the rest again. A failed read must never pass for
// "no rows": a source list read as empty would unlink every track.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/record_sql.h"

namespace ovix::mp {

namespace {

using db::records::FieldId;
using db::records::ForEachRow;
using db::records::Statement;

// The browse category of library sources, whose group sort setup goes with
// a purged source.
constexpr std::uint32_t kSourceGroup = 10;

// A batch of orphaned-folder deletions closes at the first climb out of a
// subfolder after this many deletions, so a huge tree is not one transaction.
constexpr std::uint32_t kFolderBatch = 50000;

// A track and the sources besides the removed one that list it.
struct STrackOwners {
    std::uint32_t owners = 0;
    std::uint64_t cueSheet = 0;  // 0: none
    std::string cueTrackIds;     // the sheet's track_guids text
};

struct SOwnership {
    std::unordered_map<std::uint64_t, STrackOwners> tracks;
    std::unordered_map<std::uint64_t, std::uint32_t> extPlaylists;
    // plist_music rows whose source no longer exists: {track, source}.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> strayLinks;
};

// A transaction scope that opens even when this thread's previous
// transaction failed: the refused begin resets that outcome, so a second
// begin opens a new level.
void OpenScope(sql::IDevice* connection, std::optional<CDb::TransactionScope>& scope) {
    scope.emplace(connection);
    if (scope->GetStatus() == sql::result::ok) return;
    scope.reset();
    scope.emplace(connection);
}

// The numbers of a track_guids text ("1|2|3|"): a separator at the very end
// adds nothing, an empty piece in the middle adds 0.
std::vector<std::uint64_t> ParseCueTrackIds(const std::string& text) {
    std::vector<std::uint64_t> ids;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        ids.push_back(static_cast<std::uint64_t>(
            std::strtoll(text.substr(start, end - start).c_str(), nullptr, 10)));
        start = end + 1;
    }
    return ids;
}

// Fills the cue sheet of every mapped track.
bool ReadCueSheets(sql::IDevice* connection, SOwnership& map) {
    return ForEachRow(connection, Statement("SELECT guid, music, track_guids FROM plist_music_cue"),
                      [&](const sql::Row& row) {
                          auto it = map.tracks.find(FieldId(row[1]));
                          if (it == map.tracks.end()) return;
                          it->second.cueSheet = FieldId(row[0]);
                          it->second.cueTrackIds = row[2].GetText();
                      });
}

// Ownership for one source S: every other source's listing counts once.
bool ReadSourceOwnership(sql::IDevice* connection, std::uint32_t source_id, SOwnership& map) {
    const bool tracks = ForEachRow(connection, Statement("SELECT guid, plist FROM plist_music"),
                                   [&](const sql::Row& row) {
                                       STrackOwners& owners = map.tracks[FieldId(row[0])];
                                       if (row[1].AsUInt32() != source_id) ++owners.owners;
                                   });
    return tracks &&
           ForEachRow(connection, Statement("SELECT guid, plist FROM plist_ext"),
                      [&](const sql::Row& row) {
                          std::uint32_t& owners = map.extPlaylists[FieldId(row[0])];
                          if (row[1].AsUInt32() != source_id) ++owners;
                      }) &&
           ReadCueSheets(connection, map);
}

// Ownership for the whole library as if source X were gone; links to sources
// that do not exist are noted for deletion.
bool ReadLibraryOwnership(sql::IDevice* connection, std::uint32_t excluded, SOwnership& map) {
    std::unordered_set<std::uint32_t> live;
    if (!ForEachRow(connection, Statement("SELECT guid FROM plist"),
                    [&](const sql::Row& row) { live.insert(row[0].AsUInt32()); }))
        return false;
    if (excluded != 0) live.erase(excluded);
    std::vector<std::uint64_t> tracks;
    if (!ForEachRow(connection, Statement("SELECT guid FROM plist_music_details"),
                    [&](const sql::Row& row) { tracks.push_back(FieldId(row[0])); }))
        return false;
    const bool links = ForEachRow(connection, Statement("SELECT guid, plist FROM plist_music"),
                                  [&](const sql::Row& row) {
                                      const std::uint64_t track = FieldId(row[0]);
                                      const std::uint32_t source = row[1].AsUInt32();
                                      STrackOwners& owners = map.tracks[track];
                                      if (live.count(source) != 0)
                                          ++owners.owners;
                                      else
                                          map.strayLinks.emplace_back(track, source);
                                  });
    if (!links) return false;
    // A track that no row lists has no owner.
    for (std::uint64_t track : tracks) map.tracks.try_emplace(track);
    return ReadCueSheets(connection, map);
}

// From this many tracks on, their rows go by one statement per table over a
// temporary table of their ids rather than by a dozen statements per track.
constexpr std::size_t kTracksBySet = 64;
// Ids bound into one statement that fills the temporary table.
constexpr std::size_t kIdsPerInsert = 500;

// Fills the temporary table `name` (made when missing, emptied first) with
// `ids` and, for a group type, each id's play-list key.
void FillIdTable(sql::IDevice* c, const char* name, const std::vector<std::uint64_t>& ids,
                 std::uint32_t list_type) {
    const std::string table = std::string("temp.") + name;
    db::records::Run(c, (std::string("CREATE TEMP TABLE IF NOT EXISTS ") + name +
                         " (guid INTEGER PRIMARY KEY, list_key INTEGER)")
                            .c_str());
    db::records::Run(c, ("DELETE FROM " + table).c_str());
    const char* const row = list_type != 0 ? "(?, ?)" : "(?, NULL)";
    std::string text;
    for (std::size_t first = 0; first < ids.size(); first += kIdsPerInsert) {
        const std::size_t count = std::min(kIdsPerInsert, ids.size() - first);
        text = "INSERT OR IGNORE INTO " + table + " (guid, list_key) VALUES ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) text += ',';
            text += row;
        }
        sql::Query insert;
        insert.Set(text.c_str());
        for (std::size_t i = 0; i < count; ++i) {
            insert.Bind(ids[first + i]);
            if (list_type != 0) insert.Bind(db::records::GroupListKey(list_type, ids[first + i]));
        }
        db::records::Run(c, insert);
    }
}

// The rows DeleteTrackDetails (and with purge DeleteTrackLinks) deletes for
// each of `tracks`, with the same calls to the host and the caches per track,
// as set-based statements of the open transaction: deletions only, so their
// order does not change what is left.
void DeleteTracksBySet(CDb& db, const std::vector<std::uint64_t>& tracks, bool purge) {
    sql::IDevice* c = db.GetConnection();
    if (purge) db::records::EndWriterStretch();  // its recently-added deletes
    if (purge) {
        for (std::uint64_t track : tracks) {
            db::Host().RemoveLoudnessJob(track);
            db.RemoveDSPProto(track);
            db::Host().RemoveTempoJob(track);
            db.RemoveTrackBpm(track);
        }
    }
    FillIdTable(c, "removed_tracks", tracks, 0);
    static const char* const kDetails[] = {
        "DELETE FROM plist_music_details WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_cue WHERE music IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_details_performer WHERE guid IN (SELECT guid FROM "
        "temp.removed_tracks)",
    };
    static const char* const kLinks[] = {
        "DELETE FROM plist_queue_music_v2 WHERE music IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_dsp WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_bpm WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM rating_music WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_recently_added WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_recently_played_v2 WHERE guid IN (SELECT guid FROM "
        "temp.removed_tracks)",
        "DELETE FROM plist_most_played WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_ignore_v2 WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    };
    for (const char* statement : kDetails) db::records::Run(c, statement);
    if (purge)
        for (const char* statement : kLinks) db::records::Run(c, statement);
    db::records::Run(c, "DROP TABLE temp.removed_tracks");
}

// Deletes the tracks and (with purge) external playlists nobody owns; answers
// how many went (tracks count only with purge).
std::uint32_t RemoveUnowned(CDb& db, const SOwnership& map, bool purge) {
    std::uint32_t removed = 0;
    std::vector<std::uint64_t> unowned;
    for (const auto& [track, owners] : map.tracks)
        if (owners.owners == 0) unowned.push_back(track);
    const bool by_set = unowned.size() >= kTracksBySet;
    for (const auto& [track, owners] : map.tracks) {
        if (owners.owners != 0) continue;
        if (owners.cueSheet != 0)
            for (std::uint64_t cue_track : ParseCueTrackIds(owners.cueTrackIds))
                db.DeleteTrackLinks(cue_track, purge, false);
        if (!by_set) db.DeleteTrackDetails(track, purge, false);
        removed += purge ? 1 : 0;
    }
    if (by_set) DeleteTracksBySet(db, unowned, purge);
    if (!purge) return removed;
    for (const auto& [list, owners] : map.extPlaylists) {
        if (owners != 0) continue;
        db.DeleteExtPlaylist(list, true, false);
        ++removed;
    }
    return removed;
}

// The top-level folders of a source as {id, path}.
bool ReadTopLevelFolders(sql::IDevice* connection, std::uint32_t source_id,
                         std::vector<std::pair<std::uint64_t, std::string>>& out) {
    return ForEachRow(
        connection,
        Statement("SELECT guid, path FROM plist_directory_top_level WHERE plist = ?", source_id),
        [&](const sql::Row& row) { out.emplace_back(FieldId(row[0]), row[1].GetText()); });
}

// The group types of folders, artists, composers, albums and genres (the
// equaliser's categories for folders, albums and genres).
constexpr std::uint32_t kFolderGroup = 9;
constexpr std::uint32_t kArtistGroup = 4;
constexpr std::uint32_t kComposerGroup = 13;
constexpr std::uint32_t kAlbumGroup = 5;
constexpr std::uint32_t kGenreGroup = 3;

// The rows DeleteFolder (keeping no ignore entry) deletes for each of
// `folders`, as set-based statements of the open transaction; the caller has
// removed each folder's equaliser binding.
void DeleteFoldersBySet(CDb& db, const std::vector<std::uint64_t>& folders, bool purge) {
    if (folders.empty()) return;
    sql::IDevice* c = db.GetConnection();
    FillIdTable(c, "removed_folders", folders, purge ? kFolderGroup : 0);
    db::records::Run(
        c, "DELETE FROM plist_directory WHERE guid IN (SELECT guid FROM temp.removed_folders)");
    if (purge) {
        for (const char* statement : {
                 "DELETE FROM plist_lyrics WHERE loc IN (SELECT guid FROM temp.removed_folders)",
                 "DELETE FROM plist_progress WHERE lguid IN (SELECT list_key FROM "
                 "temp.removed_folders)",
                 "DELETE FROM plist_directory_ignore WHERE guid IN (SELECT guid FROM "
                 "temp.removed_folders)",
             })
            db::records::Run(c, statement);
        sql::Query groups;
        groups
            .Set(
                "DELETE FROM plist_group_setup_v3 WHERE type = ? AND guid IN (SELECT guid FROM "
                "temp.removed_folders)")
            .Bind(kFolderGroup);
        db::records::Run(c, groups);
    }
    db::records::Run(c, "DROP TABLE temp.removed_folders");
}

// Deletes every folder whose parent is gone, with its whole subtree, depth
// first, in batches; false when the folder read failed.
bool RemoveOrphanedFolders(CDb& db, bool purge) {
    std::unordered_map<std::uint64_t, std::uint64_t> parents;
    if (!ForEachRow(db.GetConnection(), Statement("SELECT guid, parent FROM plist_directory"),
                    [&](const sql::Row& row) { parents[FieldId(row[0])] = FieldId(row[1]); }))
        return false;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;
    std::vector<std::uint64_t> roots;
    for (const auto& [folder, parent] : parents) {
        if (parents.count(parent) == 0)
            roots.push_back(folder);
        else if (parent != folder)
            children[parent].push_back(folder);
    }
    if (roots.empty()) return true;

    std::optional<CDb::TransactionScope> scope;
    OpenScope(db.GetConnection(), scope);
    std::uint32_t since_commit = 0;
    // The batch's folders, whose rows go by set just before its commit.
    std::vector<std::uint64_t> batch;
    // Each folder has one parent, so the walk from the roots meets each once.
    struct SLevel {
        const std::vector<std::uint64_t>* folders;
        std::size_t next;
    };
    static const std::vector<std::uint64_t> kNone;
    auto enter = [&](std::uint64_t folder, std::vector<SLevel>& stack) {
        if (purge) {
            SEqBinding binding{kFolderGroup, folder};
            db.RemoveEqPresetBinding(binding);
        }
        batch.push_back(folder);
        ++since_commit;
        auto kids = children.find(folder);
        stack.push_back({kids != children.end() ? &kids->second : &kNone, 0});
    };
    std::vector<SLevel> stack;
    for (std::uint64_t root : roots) {
        enter(root, stack);
        while (!stack.empty()) {
            SLevel& level = stack.back();
            if (level.next < level.folders->size()) {
                enter((*level.folders)[level.next++], stack);
                continue;
            }
            stack.pop_back();
            if (since_commit >= kFolderBatch) {
                DeleteFoldersBySet(db, batch, purge);
                batch.clear();
                scope.reset();
                OpenScope(db.GetConnection(), scope);
                since_commit = 0;
            }
        }
    }
    DeleteFoldersBySet(db, batch, purge);
    return true;
}

// What the names-and-files step deletes, read before it deletes anything.
struct SUnused {
    std::vector<std::uint64_t> artists, composers, albums, genres;
    std::vector<std::uint64_t> art, lyrics, extPlaylists;
};

bool ReadUnused(sql::IDevice* connection, bool purge, SUnused& out) {
    // The names the tracks use, read once: a probe per name without an index
    // on these columns would scan the track table once per name.
    std::unordered_set<std::uint64_t> artists, composers, albums, genres;
    if (!ForEachRow(connection,
                    Statement("SELECT artist, composer, album, genre FROM plist_music_details"),
                    [&](const sql::Row& row) {
                        artists.insert(FieldId(row[0]));
                        composers.insert(FieldId(row[1]));
                        albums.insert(FieldId(row[2]));
                        genres.insert(FieldId(row[3]));
                    }))
        return false;
    const struct {
        const char* statement;
        const std::unordered_set<std::uint64_t>* used;
        std::vector<std::uint64_t>* unused;
    } names[] = {{"SELECT guid FROM plist_artist", &artists, &out.artists},
                 {"SELECT guid FROM plist_composer", &composers, &out.composers},
                 {"SELECT guid FROM plist_album", &albums, &out.albums},
                 {"SELECT guid FROM plist_genre", &genres, &out.genres}};
    for (const auto& kind : names) {
        if (!ForEachRow(connection, Statement(kind.statement), [&](const sql::Row& row) {
                if (kind.used->count(FieldId(row[0])) == 0) kind.unused->push_back(FieldId(row[0]));
            }))
            return false;
    }

    std::unordered_set<std::uint64_t> folders;
    if (!ForEachRow(connection, Statement("SELECT guid FROM plist_directory"),
                    [&](const sql::Row& row) { folders.insert(FieldId(row[0])); }))
        return false;
    const struct {
        const char* statement;
        std::vector<std::uint64_t>* gone;
    } files[] = {
        {"SELECT guid, loc FROM plist_art", &out.art},
        {"SELECT guid, loc FROM plist_lyrics", &out.lyrics},
        {"SELECT guid, loc FROM plist_ext_details_v2", purge ? &out.extPlaylists : nullptr}};
    for (const auto& kind : files) {
        if (kind.gone == nullptr) continue;
        if (!ForEachRow(connection, Statement(kind.statement), [&](const sql::Row& row) {
                if (folders.count(FieldId(row[1])) == 0) kind.gone->push_back(FieldId(row[0]));
            }))
            return false;
    }
    return true;
}

// The rows DeleteArtist, DeleteComposer, DeleteAlbum and DeleteGenre delete
// for the unused names, as set-based statements of the open transaction; the
// equaliser bindings of albums and genres are removed one by one first, in
// that order.
void DeleteNamesBySet(CDb& db, const SUnused& unused, bool purge) {
    sql::IDevice* c = db.GetConnection();
    db::records::EndWriterStretch();
    if (purge) {
        for (std::uint64_t id : unused.albums) {
            SEqBinding binding{kAlbumGroup, id};
            db.RemoveEqPresetBinding(binding);
        }
        for (std::uint64_t id : unused.genres) {
            SEqBinding binding{kGenreGroup, id};
            db.RemoveEqPresetBinding(binding);
        }
    }
    const struct {
        const std::vector<std::uint64_t>* ids;
        std::uint32_t group;
        std::vector<const char*> always;
        std::vector<const char*> purged;
    } kinds[] = {
        {&unused.artists,
         kArtistGroup,
         {"DELETE FROM plist_artist WHERE guid IN (SELECT guid FROM temp.removed_names)"},
         {"DELETE FROM plist_album_artist WHERE artist IN (SELECT guid FROM temp.removed_names)"}},
        {&unused.composers,
         kComposerGroup,
         {"DELETE FROM plist_composer WHERE guid IN (SELECT guid FROM temp.removed_names)"},
         {"DELETE FROM plist_album_composer WHERE composer IN (SELECT guid FROM "
          "temp.removed_names)"}},
        {&unused.albums,
         kAlbumGroup,
         {"DELETE FROM plist_album WHERE guid IN (SELECT guid FROM temp.removed_names)",
          "DELETE FROM plist_album_art WHERE album IN (SELECT guid FROM temp.removed_names)",
          "DELETE FROM plist_album_artist WHERE guid IN (SELECT guid FROM temp.removed_names)",
          "DELETE FROM plist_album_composer WHERE guid IN (SELECT guid FROM temp.removed_names)"},
         {}},
        {&unused.genres,
         kGenreGroup,
         {"DELETE FROM plist_genre WHERE guid IN (SELECT guid FROM temp.removed_names)"},
         {}},
    };
    for (const auto& kind : kinds) {
        if (kind.ids->empty()) continue;
        FillIdTable(c, "removed_names", *kind.ids, kind.group);
        for (const char* statement : kind.always) db::records::Run(c, statement);
        if (!purge) continue;
        for (const char* statement : kind.purged) db::records::Run(c, statement);
        db::records::Run(
            c,
            "DELETE FROM plist_progress WHERE lguid IN (SELECT list_key FROM temp.removed_names)");
        sql::Query groups;
        groups
            .Set(
                "DELETE FROM plist_group_setup_v3 WHERE type = ? AND guid IN (SELECT guid FROM "
                "temp.removed_names)")
            .Bind(kind.group);
        db::records::Run(c, groups);
    }
    db::records::Run(c, "DROP TABLE IF EXISTS temp.removed_names");
}

}  // namespace

void CDb::RemovePlaylist(std::uint32_t source_id, const std::vector<std::string>* keep_list,
                         bool purge) {
    sql::IDevice* connection = connection_.get();
    SOwnership map;
    std::vector<std::pair<std::uint64_t, std::string>> top_folders;
    if (!ReadSourceOwnership(connection, source_id, map) ||
        !ReadTopLevelFolders(connection, source_id, top_folders))
        return;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        db::records::Run(connection, "DELETE FROM plist_music WHERE plist = ?", source_id);
        db::records::Run(connection, "DELETE FROM plist_ext WHERE plist = ?", source_id);
        RemoveUnowned(*this, map, purge);
    }
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const auto& [folder, path] : top_folders) {
            bool drop = purge;
            if (keep_list != nullptr) {
                const bool kept =
                    std::find(keep_list->begin(), keep_list->end(), path) != keep_list->end();
                drop = kept ? purge : true;
            }
            DeleteFolder(folder, drop, false);
            if (drop && !purge)
                db::records::Run(
                    connection,
                    "DELETE FROM plist_directory_top_level WHERE guid = ? AND plist = ?", folder,
                    source_id);
        }
        if (purge) {
            db::records::Run(connection, "DELETE FROM plist_directory_top_level WHERE plist = ?",
                             source_id);
            db::records::Run(connection, "DELETE FROM plist WHERE guid = ?", source_id);
            DeleteGroupSetup(kSourceGroup, source_id);
        }
    }
    // A purged source no longer exists, so nothing needs excluding.
    RemoveOrphans(purge, purge ? 0 : source_id);
    if (purge) {
        RequestVacuum();
        Optimize();
    }
}

std::uint32_t CDb::RemoveOrphans(bool purge, std::uint32_t excluded_source) {
    sql::IDevice* connection = connection_.get();
    SOwnership map;
    if (!RemoveOrphanedFolders(*this, purge) ||
        !ReadLibraryOwnership(connection, excluded_source, map))
        return 0;
    std::uint32_t removed = 0;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const auto& [track, source] : map.strayLinks) RemoveTrackFromSource(source, track);
        removed += RemoveUnowned(*this, map, purge);
    }
    SUnused unused;
    if (!ReadUnused(connection, purge, unused)) return 0;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        // Genre ids are 32-bit.
        for (std::uint64_t& id : unused.genres) id = static_cast<std::uint32_t>(id);
        if (unused.artists.size() + unused.composers.size() + unused.albums.size() +
                unused.genres.size() >=
            kTracksBySet) {
            DeleteNamesBySet(*this, unused, purge);
        } else {
            for (std::uint64_t id : unused.artists) DeleteArtist(id, purge);
            for (std::uint64_t id : unused.composers) DeleteComposer(id, purge);
            for (std::uint64_t id : unused.albums) DeleteAlbum(id, purge);
            for (std::uint64_t id : unused.genres)
                DeleteGenre(static_cast<std::uint32_t>(id), purge);
        }
        if (purge)
            removed += static_cast<std::uint32_t>(unused.artists.size() + unused.composers.size() +
                                                  unused.albums.size() + unused.genres.size());
        for (std::uint64_t id : unused.art) {
            db::records::Run(connection, "DELETE FROM plist_art WHERE guid = ?", id);
            if (purge)
                db::records::Run(connection, "DELETE FROM plist_album_art WHERE art = ?", id);
        }
        for (std::uint64_t id : unused.lyrics) DeleteLyrics(id, purge);
        for (std::uint64_t id : unused.extPlaylists) DeleteExtPlaylist(id, true, false);
        removed += static_cast<std::uint32_t>(unused.extPlaylists.size());
        RemoveUnusedVariousArtists();
    }
    if (purge) ClearUserTablesIfEmpty();
    return removed;
}

void CDb::RemoveUnclaimedTopLevelFolders() {
    sql::IDevice* connection = connection_.get();
    std::vector<std::uint64_t> roots;
    // A folder whose row names source 0 is claimed by nobody.
    std::unordered_set<std::uint64_t> claimed;
    if (!ForEachRow(connection,
                    Statement("SELECT guid, parent, path FROM plist_directory WHERE guid = parent"),
                    [&](const sql::Row& row) { roots.push_back(FieldId(row[0])); }) ||
        !ForEachRow(connection, Statement("SELECT guid, plist FROM plist_directory_top_level"),
                    [&](const sql::Row& row) {
                        if (row[1].AsUInt32() != 0) claimed.insert(FieldId(row[0]));
                    }))
        return;
    std::optional<TransactionScope> scope;
    OpenScope(connection, scope);
    // Only the row itself: its subfolders become roots for the next orphan
    // clean-up.
    for (std::uint64_t folder : roots)
        if (claimed.count(folder) == 0) DeleteFolder(folder, true, false);
}

void CDb::ClearUserTablesIfEmpty() {
    sql::IDevice* connection = connection_.get();
    std::int64_t tracks = -1;
    if (!ForEachRow(connection, Statement("SELECT COUNT(guid) FROM plist_music_details"),
                    [&](const sql::Row& row) { tracks = row[0].AsInt64(); }) ||
        tracks != 0)
        return;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        db::records::EndWriterStretch();
        for (const char* statement :
             {"DELETE FROM plist_music_dsp", "DELETE FROM rating_music",
              "DELETE FROM plist_recently_added", "DELETE FROM plist_recently_played_v2",
              "DELETE FROM plist_most_played", "DELETE FROM plist_progress"})
            db::records::Run(connection, statement);
    }
    ClearDSPProtos();
}

bool CDb::HasAlbumTracks(std::uint64_t album_id) {
    bool found = false;
    ForEachRow(
        connection_.get(),
        Statement("SELECT guid FROM plist_music_details WHERE album = ? LIMIT 0,1", album_id),
        [&](const sql::Row&) { found = true; });
    return found;
}

bool CDb::CountSources(std::uint32_t& count) {
    bool read = false;
    return ForEachRow(connection_.get(), Statement("SELECT COUNT(guid) FROM plist"),
                      [&](const sql::Row& row) {
                          count = row[0].AsUInt32();
                          read = true;
                      }) &&
           read;
}

}  // namespace ovix::mp
