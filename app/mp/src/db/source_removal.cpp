// Source removal and library clean-up: which tracks, folders, names and files
// nothing holds any more, and in which transactions they go.
//
// Every read that decides a deletion runs before the first deletion of its
// step. When one fails the step stops: what was already committed stands, and
// the next clean-up finds the rest again. A failed read must never pass for
// "no rows": a source list read as empty would unlink every track.
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/checked_reads.h"
#include "db/db.h"
#include "db/row_deletes.h"

namespace ovix::mp {

namespace {

using db::IdAt;
using db::ReadRows;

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
    auto rows =
        ReadRows(connection, "SELECT guid, music, track_guids FROM plist_music_cue", "cue sheets");
    if (!rows) return false;
    db::ForEachRow(rows, [&](const sql::Row& row) {
        auto it = map.tracks.find(IdAt(row, 1));
        if (it == map.tracks.end()) return;
        it->second.cueSheet = IdAt(row, 0);
        it->second.cueTrackIds = row[2].GetText();
    });
    return true;
}

// Ownership for one source S: every other source's listing counts once.
bool ReadSourceOwnership(sql::IDevice* connection, std::uint32_t source_id, SOwnership& map) {
    auto tracks = ReadRows(connection, "SELECT guid, plist FROM plist_music", "track sources");
    if (!tracks) return false;
    db::ForEachRow(tracks, [&](const sql::Row& row) {
        STrackOwners& owners = map.tracks[IdAt(row, 0)];
        if (row[1].AsUInt32() != source_id) ++owners.owners;
    });
    auto lists = ReadRows(connection, "SELECT guid, plist FROM plist_ext", "playlist sources");
    if (!lists) return false;
    db::ForEachRow(lists, [&](const sql::Row& row) {
        std::uint32_t& owners = map.extPlaylists[IdAt(row, 0)];
        if (row[1].AsUInt32() != source_id) ++owners;
    });
    return ReadCueSheets(connection, map);
}

// Ownership for the whole library as if source X were gone; links to sources
// that do not exist are noted for deletion.
bool ReadLibraryOwnership(sql::IDevice* connection, std::uint32_t excluded, SOwnership& map) {
    auto sources = ReadRows(connection, "SELECT guid FROM plist", "sources");
    if (!sources) return false;
    std::unordered_set<std::uint32_t> live;
    db::ForEachRow(sources, [&](const sql::Row& row) { live.insert(row[0].AsUInt32()); });
    if (excluded != 0) live.erase(excluded);

    auto details = ReadRows(connection, "SELECT guid FROM plist_music_details", "tracks");
    if (!details) return false;
    auto links = ReadRows(connection, "SELECT guid, plist FROM plist_music", "track sources");
    if (!links) return false;
    db::ForEachRow(links, [&](const sql::Row& row) {
        const std::uint64_t track = IdAt(row, 0);
        const std::uint32_t source = row[1].AsUInt32();
        STrackOwners& owners = map.tracks[track];
        if (live.count(source) != 0)
            ++owners.owners;
        else
            map.strayLinks.emplace_back(track, source);
    });
    // A track that no row lists has no owner.
    db::ForEachRow(details, [&](const sql::Row& row) { map.tracks.try_emplace(IdAt(row, 0)); });
    return ReadCueSheets(connection, map);
}

// Deletes the tracks and (with purge) external playlists nobody owns; answers
// how many went (tracks count only with purge).
std::uint32_t RemoveUnowned(sql::IDevice* connection, const SOwnership& map, bool purge) {
    std::uint32_t removed = 0;
    for (const auto& [track, owners] : map.tracks) {
        if (owners.owners != 0) continue;
        if (owners.cueSheet != 0)
            for (std::uint64_t cue_track : ParseCueTrackIds(owners.cueTrackIds))
                db::rows::DeleteTrackLinks(connection, cue_track, purge, false);
        db::rows::DeleteTrackDetails(connection, track, purge, false);
        removed += purge ? 1 : 0;
    }
    if (!purge) return removed;
    for (const auto& [list, owners] : map.extPlaylists) {
        if (owners != 0) continue;
        db::rows::DeleteExtPlaylist(connection, list, true, false);
        ++removed;
    }
    return removed;
}

// The top-level folders of a source as {id, path}.
bool ReadTopLevelFolders(sql::IDevice* connection, std::uint32_t source_id,
                         std::vector<std::pair<std::uint64_t, std::string>>& out) {
    sql::Query q;
    q.Set("SELECT guid, path FROM plist_directory_top_level WHERE plist = ?").Bind(source_id);
    auto rows = ReadRows(connection, q, "top-level folders");
    if (!rows) return false;
    db::ForEachRow(rows,
                   [&](const sql::Row& row) { out.emplace_back(IdAt(row, 0), row[1].GetText()); });
    return true;
}

// The ids of the first column of every row, into a set.
bool ReadIdSet(sql::IDevice* connection, const char* statement, const char* what,
               std::unordered_set<std::uint64_t>& out) {
    auto rows = ReadRows(connection, statement, what);
    if (!rows) return false;
    db::ForEachRow(rows, [&](const sql::Row& row) { out.insert(IdAt(row, 0)); });
    return true;
}

// Deletes every folder whose parent is gone, with its whole subtree, depth
// first, in batches; false when the folder read failed.
bool RemoveOrphanedFolders(sql::IDevice* connection, bool purge) {
    auto rows = ReadRows(connection, "SELECT guid, parent, path FROM plist_directory", "folders");
    if (!rows) return false;
    std::unordered_map<std::uint64_t, std::uint64_t> parents;
    db::ForEachRow(rows, [&](const sql::Row& row) { parents[IdAt(row, 0)] = IdAt(row, 1); });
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
    OpenScope(connection, scope);
    std::uint32_t since_commit = 0;
    // Each folder has one parent, so the walk from the roots meets each once.
    struct SLevel {
        const std::vector<std::uint64_t>* folders;
        std::size_t next;
    };
    static const std::vector<std::uint64_t> kNone;
    for (std::uint64_t root : roots) {
        db::rows::DeleteFolder(connection, root, purge, false);
        ++since_commit;
        std::vector<SLevel> stack;
        auto kids = children.find(root);
        stack.push_back({kids != children.end() ? &kids->second : &kNone, 0});
        while (!stack.empty()) {
            SLevel& level = stack.back();
            if (level.next == level.folders->size()) {
                stack.pop_back();
                if (since_commit >= kFolderBatch) {
                    scope.reset();
                    OpenScope(connection, scope);
                    since_commit = 0;
                }
                continue;
            }
            const std::uint64_t folder = (*level.folders)[level.next++];
            db::rows::DeleteFolder(connection, folder, purge, false);
            ++since_commit;
            auto sub = children.find(folder);
            stack.push_back({sub != children.end() ? &sub->second : &kNone, 0});
        }
    }
    return true;
}

// What the names-and-files step deletes, read before it deletes anything.
struct SUnused {
    std::vector<std::uint64_t> artists, composers, albums, genres;
    std::vector<std::uint64_t> art, lyrics, extPlaylists, variousArtists;
};

bool ReadUnused(sql::IDevice* connection, bool purge, SUnused& out) {
    // The names the tracks use, read once: a probe per name without an index
    // on these columns would scan the track table once per name.
    auto used =
        ReadRows(connection, "SELECT artist, composer, album, genre FROM plist_music_details",
                 "names of tracks");
    if (!used) return false;
    std::unordered_set<std::uint64_t> artists, composers, albums, genres;
    db::ForEachRow(used, [&](const sql::Row& row) {
        artists.insert(IdAt(row, 0));
        composers.insert(IdAt(row, 1));
        albums.insert(IdAt(row, 2));
        genres.insert(IdAt(row, 3));
    });
    const struct {
        const char* statement;
        const std::unordered_set<std::uint64_t>* used;
        std::vector<std::uint64_t>* unused;
    } names[] = {{"SELECT guid FROM plist_artist", &artists, &out.artists},
                 {"SELECT guid FROM plist_composer", &composers, &out.composers},
                 {"SELECT guid FROM plist_album", &albums, &out.albums},
                 {"SELECT guid FROM plist_genre", &genres, &out.genres}};
    for (const auto& kind : names) {
        auto rows = ReadRows(connection, kind.statement, "names");
        if (!rows) return false;
        db::ForEachRow(rows, [&](const sql::Row& row) {
            if (kind.used->count(IdAt(row, 0)) == 0) kind.unused->push_back(IdAt(row, 0));
        });
    }

    std::unordered_set<std::uint64_t> folders;
    if (!ReadIdSet(connection, "SELECT guid FROM plist_directory", "folders", folders))
        return false;
    const struct {
        const char* statement;
        std::vector<std::uint64_t>* gone;
    } files[] = {{"SELECT guid, loc FROM plist_art", &out.art},
                 {"SELECT guid, loc FROM plist_lyrics", &out.lyrics},
                 {"SELECT guid, loc FROM plist_ext_details_v2", &out.extPlaylists}};
    for (const auto& kind : files) {
        if (kind.gone == &out.extPlaylists && !purge) continue;
        auto rows = ReadRows(connection, kind.statement, "files of folders");
        if (!rows) return false;
        db::ForEachRow(rows, [&](const sql::Row& row) {
            if (folders.count(IdAt(row, 1)) == 0) kind.gone->push_back(IdAt(row, 0));
        });
    }

    auto performers = ReadRows(connection,
                               "SELECT pa.guid FROM plist_artist_va AS pa LEFT JOIN "
                               "plist_music_details_performer AS pmdp ON pmdp.artist = pa.guid "
                               "WHERE pmdp.artist IS NULL",
                               "unused performers");
    if (!performers) return false;
    db::ForEachRow(performers,
                   [&](const sql::Row& row) { out.variousArtists.push_back(IdAt(row, 0)); });
    return true;
}

}  // namespace

void CDb::RemovePlaylist(std::uint32_t source_id, const std::vector<std::string>* keep_list,
                         bool purge) {
    sql::IDevice* connection = connection_.get();
    SOwnership map;
    std::vector<std::pair<std::uint64_t, std::string>> top_folders;
    if (!ReadSourceOwnership(connection, source_id, map) ||
        !ReadTopLevelFolders(connection, source_id, top_folders)) {
        db::LogStopped("source removal");
        return;
    }
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        sql::Query q;
        q.Set("DELETE FROM plist_music WHERE plist = ?").Bind(source_id);
        sql::ExecuteQuery(connection, q);
        q.Clear().Set("DELETE FROM plist_ext WHERE plist = ?").Bind(source_id);
        sql::ExecuteQuery(connection, q);
        RemoveUnowned(connection, map, purge);
    }
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const auto& [folder, path] : top_folders) {
            bool drop = purge;
            if (keep_list != nullptr) {
                bool kept = false;
                for (const std::string& keep : *keep_list) kept = kept || keep == path;
                drop = kept ? purge : true;
            }
            db::rows::DeleteFolder(connection, folder, drop, false);
            if (drop && !purge) {
                sql::Query q;
                q.Set("DELETE FROM plist_directory_top_level WHERE guid = ? AND plist = ?")
                    .Bind(folder)
                    .Bind(source_id);
                sql::ExecuteQuery(connection, q);
            }
        }
        if (purge) {
            sql::Query q;
            q.Set("DELETE FROM plist_directory_top_level WHERE plist = ?").Bind(source_id);
            sql::ExecuteQuery(connection, q);
            q.Clear().Set("DELETE FROM plist WHERE guid = ?").Bind(source_id);
            sql::ExecuteQuery(connection, q);
            db::rows::DeleteGroupSetup(connection, db::rows::kGroupSource, source_id);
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
    if (!RemoveOrphanedFolders(connection, purge)) {
        db::LogStopped("orphan clean-up");
        return 0;
    }
    std::uint32_t removed = 0;
    SOwnership map;
    if (!ReadLibraryOwnership(connection, excluded_source, map)) {
        db::LogStopped("orphan clean-up");
        return 0;
    }
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const auto& [track, source] : map.strayLinks)
            db::rows::RemoveTrackFromSource(connection, source, track);
        removed += RemoveUnowned(connection, map, purge);
    }
    SUnused unused;
    if (!ReadUnused(connection, purge, unused)) {
        db::LogStopped("orphan clean-up");
        return 0;
    }
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        const std::uint32_t per_name = purge ? 1 : 0;
        for (std::uint64_t id : unused.artists) db::rows::DeleteArtist(connection, id, purge);
        for (std::uint64_t id : unused.composers) db::rows::DeleteComposer(connection, id, purge);
        for (std::uint64_t id : unused.albums) db::rows::DeleteAlbum(connection, id, purge);
        for (std::uint64_t id : unused.genres) db::rows::DeleteGenre(connection, id, purge);
        removed +=
            per_name * static_cast<std::uint32_t>(unused.artists.size() + unused.composers.size() +
                                                  unused.albums.size() + unused.genres.size());
        for (std::uint64_t id : unused.art) db::rows::DeleteArt(connection, id, purge);
        for (std::uint64_t id : unused.lyrics) db::rows::DeleteLyrics(connection, id, purge);
        for (std::uint64_t id : unused.extPlaylists)
            db::rows::DeleteExtPlaylist(connection, id, true, false);
        removed += static_cast<std::uint32_t>(unused.extPlaylists.size());
        for (std::uint64_t id : unused.variousArtists)
            db::rows::DeleteVariousArtist(connection, id);
    }
    if (purge) ClearUserTablesIfEmpty();
    return removed;
}

void CDb::RemoveUnclaimedTopLevelFolders() {
    sql::IDevice* connection = connection_.get();
    auto roots =
        ReadRows(connection, "SELECT guid, parent, path FROM plist_directory WHERE guid = parent",
                 "root folders");
    auto claims = ReadRows(connection, "SELECT guid, plist FROM plist_directory_top_level",
                           "top-level folders");
    if (!roots || !claims) {
        db::LogStopped("top-level folder check");
        return;
    }
    // A folder whose row names source 0 is claimed by nobody.
    std::unordered_set<std::uint64_t> claimed;
    db::ForEachRow(claims, [&](const sql::Row& row) {
        if (row[1].AsUInt32() != 0) claimed.insert(IdAt(row, 0));
    });
    std::optional<TransactionScope> scope;
    OpenScope(connection, scope);
    db::ForEachRow(roots, [&](const sql::Row& row) {
        // Only the row itself: its subfolders become roots for the next
        // orphan clean-up.
        if (claimed.count(IdAt(row, 0)) == 0)
            db::rows::DeleteFolder(connection, IdAt(row, 0), true, false);
    });
}

void CDb::ClearUserTablesIfEmpty() {
    sql::IDevice* connection = connection_.get();
    auto rows = ReadRows(connection, "SELECT COUNT(guid) FROM plist_music_details", "track count");
    if (!rows) return;
    const sql::Row& row = rows->Next();
    if (!row.IsValid() || row[0].AsInt64() != 0) return;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const char* table :
             {"plist_music_dsp", "rating_music", "plist_recently_added", "plist_recently_played_v2",
              "plist_most_played", "plist_progress"}) {
            std::string statement = "DELETE FROM ";
            statement += table;
            sql::Execute(connection, statement.c_str());
        }
    }
    ClearDSPProtos();
}

bool CDb::HasAlbumTracks(std::uint64_t album_id) {
    sql::Query q;
    q.Set("SELECT guid FROM plist_music_details WHERE album = ? LIMIT 0,1").Bind(album_id);
    auto rows = sql::SelectQuery(connection_.get(), q);
    return rows && !rows->IsEmpty();
}

bool CDb::CountSources(std::uint32_t& count) {
    auto rows = ReadRows(connection_.get(), "SELECT COUNT(guid) FROM plist", "source count");
    if (!rows) return false;
    const sql::Row& row = rows->Next();
    if (!row.IsValid()) return false;
    count = row[0].AsUInt32();
    return true;
}

}  // namespace ovix::mp
