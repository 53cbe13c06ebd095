// Source removal and library clean-up: which tracks, folders, names and files
// nothing holds any more, and in which transactions they go.
//
// Every read that decides a deletion runs before the deletions it decides
// are collected. When one fails the step stops: what was already committed
// stands, and the next clean-up finds the rest again. A failed read must never
// pass for "no rows": a source list read as empty would unlink every track.
// The one set SQLite picks again inside the transaction (the tracks only the
// removed source lists, whose rows go by set) fails the transaction when it
// fails. The reads take ids as integers, no row kept as text, and what grows
// with the source (the tracks the host is told of, the folder walk) is read a
// chunk at a time while the transaction collects: a chunk that fails to read
// gives the open transaction up (sql::AbandonStaticTransaction), though the
// host and the caches may have been told of the tracks before it.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"

namespace ovix::mp {

namespace {

using db::records::FieldId;
using db::records::ForEachIntegerRow;
using db::records::ForEachRow;
using db::records::Statement;

// The browse category of library sources, whose group sort setup goes with
// a purged source.
constexpr std::uint32_t kSourceGroup = 10;

// A batch of orphaned-folder deletions closes at the first climb out of a
// subfolder after this many deletions, so a huge tree is not one transaction.
constexpr std::uint32_t kFolderBatch = 50000;

// From this many tracks on, their rows go by one statement per table over a
// temporary table of their ids rather than by a dozen statements per track.
constexpr std::size_t kTracksBySet = 64;

// Where a read of the tracks only one source lists goes on (done unless a
// read started it): ids in unsigned order are SQLite's non-negative ones,
// then its negative ones.
struct STrackCursor {
    std::int64_t from = 0;
    bool negatives = false;
    bool done = true;
};

// What nobody owns once a source's links go (or, for the clean-up, once the
// links to sources that do not exist go), each list of ids in ascending order.
struct SUnowned {
    // Not 0: the tracks are those only this source lists (kOnlySourceTracks),
    // `tracks` their first ones and `next` where the rest are read, a chunk
    // at a time, as the host is told of them.
    std::uint32_t onlySource = 0;
    STrackCursor next;
    std::vector<std::uint64_t> tracks;
    std::vector<std::uint64_t> extPlaylists;
    // The track_guids text of the cue sheet of each such track that has one.
    std::unordered_map<std::uint64_t, std::string> cueTrackIds;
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

// The tracks that source ? lists and no other source does, read in order a
// range of ids and a chunk at a time, and the same put into the table of the
// tracks that go.
constexpr const char* kOnlySourceTracks =
    "SELECT guid FROM plist_music WHERE guid >= ? AND guid <= ? GROUP BY guid HAVING max(plist "
    "IS NOT ?) = 0 ORDER BY guid LIMIT ?";
constexpr const char* kOnlySourceTracksGo =
    "INSERT INTO temp.removed_tracks (guid) SELECT guid FROM plist_music WHERE guid IS NOT NULL "
    "GROUP BY guid HAVING max(plist IS NOT ?) = 0";

// Ids as SQLite orders them (signed) put in the order of their unsigned
// values, so that they can be searched: the ones read first, with the top
// bit set, go last.
void PutInIdOrder(std::vector<std::uint64_t>& ids) {
    std::rotate(ids.begin(),
                std::partition_point(ids.begin(), ids.end(),
                                     [](std::uint64_t id) { return (id >> 63) != 0; }),
                ids.end());
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
}

// Reads the ids of a query of one integer column, in ascending order.
bool ReadIds(sql::IDevice* connection, const sql::Query& query, std::vector<std::uint64_t>& out) {
    if (!ForEachIntegerRow(connection, query, [&](const std::int64_t* values) {
            out.push_back(static_cast<std::uint64_t>(values[0]));
        }))
        return false;
    PutInIdOrder(out);
    return true;
}

bool Holds(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Ids handed over per read of what SQLite picks (see db::SetRemovalReadChunk).
std::size_t g_readChunk = 4096;

// Up to `limit` more of the tracks only source S lists, from `at` on, in
// ascending unsigned order, to `out` (emptied first); `at` moves past them.
bool ReadOnlySourceTracks(sql::IDevice* connection, std::uint32_t source_id, STrackCursor& at,
                          std::size_t limit, std::vector<std::uint64_t>& out) {
    out.clear();
    while (!at.done && out.size() < limit) {
        const std::int64_t last = at.negatives ? -1 : INT64_MAX;
        const std::size_t wanted = limit - out.size();
        const std::size_t before = out.size();
        if (!ForEachIntegerRow(connection,
                               Statement(kOnlySourceTracks, at.from, last, source_id,
                                         static_cast<std::int64_t>(wanted)),
                               [&](const std::int64_t* values) {
                                   out.push_back(static_cast<std::uint64_t>(values[0]));
                               }))
            return false;
        const std::size_t got = out.size() - before;
        const std::int64_t reached = got != 0 ? static_cast<std::int64_t>(out.back()) : last;
        if (got == wanted && reached != last) {
            at.from = reached + 1;
        } else if (!at.negatives) {
            at = STrackCursor{INT64_MIN, true, false};
        } else {
            at.done = true;
        }
    }
    return true;
}

// The cue sheet of every unowned track that has one; of two sheets of one
// track the one read last counts, and a sheet numbered 0 counts as none. For
// the tracks only one source lists SQLite picks the sheets.
bool ReadCueSheets(sql::IDevice* connection, SUnowned& unowned) {
    const sql::Query query =
        unowned.onlySource != 0
            ? Statement(
                  "SELECT guid, music, track_guids FROM plist_music_cue AS c WHERE EXISTS "
                  "(SELECT 1 FROM plist_music AS m WHERE m.guid = c.music) AND NOT EXISTS "
                  "(SELECT 1 FROM plist_music AS m WHERE m.guid = c.music AND m.plist IS "
                  "NOT ?)",
                  unowned.onlySource)
            : Statement("SELECT guid, music, track_guids FROM plist_music_cue");
    return ForEachRow(connection, query, [&](const sql::Row& row) {
        const std::uint64_t track = FieldId(row[1]);
        if (unowned.onlySource == 0 && !Holds(unowned.tracks, track)) return;
        if (FieldId(row[0]) == 0)
            unowned.cueTrackIds.erase(track);
        else
            unowned.cueTrackIds[track] = row[2].GetText();
    });
}

// What source S alone lists: each track and external playlist that has a row
// of S and none of another source. SQLite groups each table's rows by their
// primary key's index, so nothing but the answer is read out of it.
bool ReadSourceUnowned(sql::IDevice* connection, std::uint32_t source_id, SUnowned& unowned) {
    unowned.onlySource = source_id;
    unowned.next = STrackCursor{0, false, false};
    // The first chunk is at least what decides between deleting by set and
    // track by track.
    return ReadOnlySourceTracks(connection, source_id, unowned.next,
                                std::max(g_readChunk, kTracksBySet), unowned.tracks) &&
           ReadIds(connection,
                   Statement("SELECT guid FROM plist_ext GROUP BY guid HAVING max(plist IS NOT "
                             "?) = 0 ORDER BY guid",
                             source_id),
                   unowned.extPlaylists) &&
           ReadCueSheets(connection, unowned);
}

// What the whole library holds unowned as if source X were gone; links to
// sources that do not exist are noted for deletion.
bool ReadLibraryUnowned(sql::IDevice* connection, std::uint32_t excluded, SUnowned& unowned) {
    std::unordered_set<std::uint32_t> live;
    if (!ForEachIntegerRow(connection, Statement("SELECT guid FROM plist"),
                           [&](const std::int64_t* values) {
                               live.insert(static_cast<std::uint32_t>(values[0]));
                           }))
        return false;
    if (excluded != 0) live.erase(excluded);
    // Each track's count of live sources that list it.
    std::unordered_map<std::uint64_t, std::uint32_t> owners;
    if (!ForEachIntegerRow(connection, Statement("SELECT guid FROM plist_music_details"),
                           [&](const std::int64_t* values) {
                               owners.try_emplace(static_cast<std::uint64_t>(values[0]), 0);
                           }))
        return false;
    const bool links =
        ForEachIntegerRow(connection, Statement("SELECT guid, plist FROM plist_music"),
                          [&](const std::int64_t* values) {
                              const auto track = static_cast<std::uint64_t>(values[0]);
                              const auto source = static_cast<std::uint32_t>(values[1]);
                              std::uint32_t& count = owners[track];
                              if (live.count(source) != 0)
                                  ++count;
                              else
                                  unowned.strayLinks.emplace_back(track, source);
                          });
    if (!links) return false;
    for (const auto& [track, count] : owners)
        if (count == 0) unowned.tracks.push_back(track);
    std::sort(unowned.tracks.begin(), unowned.tracks.end());
    return ReadCueSheets(connection, unowned);
}

// Ids bound into one statement that fills the temporary table.
constexpr std::size_t kIdsPerInsert = 500;

// Makes the temporary table `name` when missing and empties it.
void MakeIdTable(sql::IDevice* c, const char* name) {
    db::records::Run(c, (std::string("CREATE TEMP TABLE IF NOT EXISTS ") + name +
                         " (guid INTEGER PRIMARY KEY, list_key INTEGER)")
                            .c_str());
    db::records::Run(c, (std::string("DELETE FROM temp.") + name).c_str());
}

// Fills the temporary table `name` (made when missing, emptied first) with
// `ids` and, for a group type, each id's play-list key.
void FillIdTable(sql::IDevice* c, const char* name, const std::vector<std::uint64_t>& ids,
                 std::uint32_t list_type) {
    const std::string table = std::string("temp.") + name;
    MakeIdTable(c, name);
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
        db::records::Run(c, std::move(insert));
    }
}

// The rows DeleteTrackLinks deletes with purge, as set-based statements over
// the temporary table of the tracks' ids.
constexpr const char* kLinksBySet[] = {
    "DELETE FROM plist_queue_music_v2 WHERE music IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM plist_music_dsp WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM plist_music_bpm WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM rating_music WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM plist_recently_added WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM plist_recently_played_v2 WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
    "DELETE FROM plist_most_played WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
};
constexpr const char* kIgnoreBySet =
    "DELETE FROM plist_music_ignore_v2 WHERE guid IN (SELECT guid FROM temp.removed_tracks)";

// What DeleteTrackLinks tells the host and the caches with purge, for each
// of `tracks` in their order.
void TellLinksGone(CDb& db, const std::vector<std::uint64_t>& tracks) {
    for (std::uint64_t track : tracks) {
        db::Host().RemoveLoudnessJob(track);
        db.RemoveDSPProto(track);
        db::Host().RemoveTempoJob(track);
        db.RemoveTrackBpm(track);
    }
}

// The rows the statements above delete for the ids in temp.removed_tracks.
void DeleteLinkRows(sql::IDevice* c, bool keep_ignore) {
    for (const char* statement : kLinksBySet) db::records::Run(c, statement);
    if (!keep_ignore) db::records::Run(c, kIgnoreBySet);
}

// DeleteTrackLinks with purge for each of `tracks`, as set-based statements
// of the open transaction: a table without an index on the track (the
// queues') is read once for them all, not once per track.
void DeleteLinksBySet(CDb& db, const std::vector<std::uint64_t>& tracks, bool keep_ignore) {
    if (tracks.empty()) return;
    sql::IDevice* c = db.GetConnection();
    db::records::EndWriterStretch();  // its recently-added deletes
    TellLinksGone(db, tracks);
    FillIdTable(c, "removed_tracks", tracks, 0);
    DeleteLinkRows(c, keep_ignore);
    db::records::Run(c, "DROP TABLE temp.removed_tracks");
}

// The rows DeleteTrackDetails (and with purge DeleteTrackLinks) deletes for
// each of `tracks`, with the same calls to the host and the caches per track,
// as set-based statements of the open transaction: deletions only, so their
// order does not change what is left. When they are those only source
// `unowned.onlySource` lists, `tracks` holds the first ones and the host and
// the caches are told of the rest as they are read, a chunk at a time; SQLite
// picks them again at the transaction's run to fill the table of their ids
// instead of each id being bound. False when a read of them failed: the
// transaction is then given up. `told` counts the tracks. With `keep_ignore`
// their ignore-list rows stay.
bool DeleteTracksBySet(CDb& db, const SUnowned& unowned, bool purge, bool keep_ignore,
                       std::uint32_t& told) {
    sql::IDevice* c = db.GetConnection();
    const std::uint32_t only_source = unowned.onlySource;
    const std::vector<std::uint64_t>& tracks = unowned.tracks;
    if (purge) db::records::EndWriterStretch();  // its recently-added deletes
    auto tell = [&](const std::vector<std::uint64_t>& chunk) {
        told += static_cast<std::uint32_t>(chunk.size());
        if (purge) TellLinksGone(db, chunk);
    };
    tell(tracks);
    if (only_source != 0) {
        STrackCursor at = unowned.next;
        std::vector<std::uint64_t> chunk;
        while (!at.done) {
            if (!ReadOnlySourceTracks(c, only_source, at, g_readChunk, chunk)) {
                sql::AbandonStaticTransaction(c);
                return false;
            }
            tell(chunk);
        }
    }
    if (only_source != 0) {
        MakeIdTable(c, "removed_tracks");
        db::records::Run(c, kOnlySourceTracksGo, only_source);
    } else {
        FillIdTable(c, "removed_tracks", tracks, 0);
    }
    static const char* const kDetails[] = {
        "DELETE FROM plist_music_details WHERE guid IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_cue WHERE music IN (SELECT guid FROM temp.removed_tracks)",
        "DELETE FROM plist_music_details_performer WHERE guid IN (SELECT guid FROM "
        "temp.removed_tracks)",
    };
    for (const char* statement : kDetails) db::records::Run(c, statement);
    if (purge) DeleteLinkRows(c, keep_ignore);
    db::records::Run(c, "DROP TABLE temp.removed_tracks");
    return true;
}

// Deletes the tracks and (with purge) external playlists nobody owns; answers
// how many went (tracks count only with purge), or nothing when a read of the
// tracks failed (the transaction is then given up).
std::optional<std::uint32_t> RemoveUnowned(CDb& db, const SUnowned& unowned, bool purge) {
    std::uint32_t removed = 0;
    const bool by_set = !unowned.next.done || unowned.tracks.size() >= kTracksBySet;
    if (!by_set) {
        for (std::uint64_t track : unowned.tracks) {
            auto cue = unowned.cueTrackIds.find(track);
            if (cue != unowned.cueTrackIds.end())
                for (std::uint64_t cue_track : ParseCueTrackIds(cue->second))
                    db.DeleteTrackLinks(cue_track, purge, false);
            db.DeleteTrackDetails(track, purge, false);
            removed += purge ? 1 : 0;
        }
    } else {
        // The cue tracks of the unowned tracks that have a sheet, in the
        // tracks' order.
        std::vector<std::uint64_t> cued;
        cued.reserve(unowned.cueTrackIds.size());
        for (const auto& entry : unowned.cueTrackIds) cued.push_back(entry.first);
        std::sort(cued.begin(), cued.end());
        std::vector<std::uint64_t> cue_tracks;
        for (std::uint64_t track : cued)
            for (std::uint64_t cue_track : ParseCueTrackIds(unowned.cueTrackIds.at(track)))
                cue_tracks.push_back(cue_track);
        if (purge) DeleteLinksBySet(db, cue_tracks, false);
        std::uint32_t told = 0;
        if (!DeleteTracksBySet(db, unowned, purge, false, told)) return std::nullopt;
        removed += purge ? told : 0;
    }
    if (!purge) return removed;
    for (std::uint64_t list : unowned.extPlaylists) {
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

// The progress rows of the removed items' lists. The progress rows are few
// and the removed items many: each progress row is looked up among the
// items' list keys (SQLite indexes them for the look-up only when there is a
// progress row at all), instead of every key being looked up among them.
constexpr const char* kFolderProgress =
    "DELETE FROM plist_progress WHERE lguid IN (SELECT p.lguid FROM plist_progress AS p CROSS "
    "JOIN temp.removed_folders AS r WHERE r.list_key = p.lguid)";
constexpr const char* kNameProgress =
    "DELETE FROM plist_progress WHERE lguid IN (SELECT p.lguid FROM plist_progress AS p CROSS "
    "JOIN temp.removed_names AS r WHERE r.list_key = p.lguid)";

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
                 kFolderProgress,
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

// A number for each walk's temporary table: the connection's temporary
// tables are shared by its threads.
std::atomic<std::uint64_t> g_walkSerial{0};

// Deletes every folder whose parent is gone, with its whole subtree, depth
// first, in batches; false when a folder read failed. Roots go in the order
// of {parent, folder}, subfolders in the order of their ids (unsigned). The
// folders' links to their parents are put into a temporary table indexed by
// parent, from which the walk reads the parents that are gone, and each
// folder's subfolders (a gone parent's are roots), a chunk at a time, each
// with whether it has subfolders of its own, so that no list the size of the
// library is kept here. Runs outside any
// transaction: the table is made at once, before the first deletion.
bool RemoveOrphanedFolders(CDb& db, bool purge) {
    sql::IDevice* c = db.GetConnection();
    const std::string table = "temp.folder_links_" + std::to_string(++g_walkSerial);
    // Unsigned order is SQLite's signed order with the negative ids last: an
    // id sorts by (id < 0, id).
    const std::string make = "CREATE TEMP TABLE " + table.substr(5) +
                             " (parent_top INTEGER, parent INTEGER, top INTEGER, folder INTEGER, "
                             "PRIMARY KEY (parent_top, parent, top, folder)) WITHOUT ROWID";
    const std::string fill = "INSERT OR IGNORE INTO " + table +
                             " SELECT ifnull(parent, 0) < 0, ifnull(parent, 0), ifnull(guid, 0) < "
                             "0, ifnull(guid, 0) FROM plist_directory WHERE guid IS NOT parent";
    const std::string has_subs = "EXISTS (SELECT 1 FROM " + table +
                                 " AS s WHERE s.parent_top = l.top AND s.parent = l.folder)";
    // The parents that are no folder, each looked up once.
    const std::string read_gone = "SELECT parent_top, parent FROM " + table +
                                  " AS l WHERE (parent_top, parent) > (?, ?) GROUP BY parent_top, "
                                  "parent HAVING NOT EXISTS (SELECT 1 FROM plist_directory AS p "
                                  "WHERE p.guid = l.parent) ORDER BY parent_top, parent LIMIT ?";
    const std::string read_subs = "SELECT 0, 0, l.top, l.folder, " + has_subs + " FROM " + table +
                                  " AS l WHERE l.parent_top = ? AND l.parent = ? AND (l.top, "
                                  "l.folder) > (?, ?) ORDER BY l.top, l.folder LIMIT ?";
    struct SDrop {
        sql::IDevice* c;
        const std::string& table;
        ~SDrop() { db::records::Run(c, ("DROP TABLE IF EXISTS " + table).c_str()); }
    } drop{c, table};
    if (!db::records::Run(c, make.c_str()) || !db::records::Run(c, fill.c_str())) return false;

    // A folder being walked, or a parent that is gone (whose subfolders are
    // roots), or at the bottom the parents that are gone: a chunk of its
    // entries {id, has subfolders}, the next one to enter, and where the next
    // chunk starts.
    struct SLevel {
        explicit SLevel(std::uint64_t id, bool gone_parent = false)
            : folder(id), gone(gone_parent) {}
        std::uint64_t folder;
        bool gone;  // a parent that is gone: leaving it is no climb
        std::vector<std::pair<std::uint64_t, bool>> subs;
        std::size_t next = 0;
        bool more = true;
        std::int64_t after[2] = {-1, 0};  // the last one read, as its sort key
    };
    std::vector<SLevel> stack;
    stack.emplace_back(0);
    auto read_next = [&](SLevel& level) {
        level.subs.clear();
        level.next = 0;
        const bool bottom = &level == &stack.front();
        const auto folder = static_cast<std::int64_t>(level.folder);
        const auto chunk = static_cast<std::int64_t>(g_readChunk);
        const sql::Query query =
            bottom ? Statement(read_gone.c_str(), level.after[0], level.after[1], chunk)
                   : Statement(read_subs.c_str(), static_cast<std::int64_t>(folder < 0), folder,
                               level.after[0], level.after[1], chunk);
        const std::size_t first = bottom ? 0 : 2;
        if (!ForEachIntegerRow(c, query, [&](const std::int64_t* values) {
                level.after[0] = values[first];
                level.after[1] = values[first + 1];
                level.subs.emplace_back(static_cast<std::uint64_t>(values[first + 1]),
                                        bottom || values[4] != 0);
            }))
            return false;
        level.more = level.subs.size() == g_readChunk;
        return true;
    };
    // The first roots are read before any deletion: a failure there stops
    // the step with nothing done.
    if (!read_next(stack.front())) return false;

    std::optional<CDb::TransactionScope> scope;
    std::uint32_t since_commit = 0;
    // The batch's folders, whose rows go by set just before its commit.
    std::vector<std::uint64_t> batch;
    // After each climb out of a folder, a batch of enough folders commits.
    auto climbed = [&] {
        if (since_commit < kFolderBatch) return;
        DeleteFoldersBySet(db, batch, purge);
        batch.clear();
        scope.reset();
        OpenScope(c, scope);
        since_commit = 0;
    };
    // Each folder has one parent, so the walk from the roots meets each once.
    while (!stack.empty()) {
        SLevel& level = stack.back();
        if (level.next == level.subs.size() && level.more && !read_next(level)) {
            // What was read decides the open batch's rows: none of them go.
            if (scope) sql::AbandonStaticTransaction(c);
            return false;
        }
        if (level.next == level.subs.size()) {
            const bool climb = stack.size() > 1 && !level.gone;
            stack.pop_back();
            if (climb) climbed();
            continue;
        }
        const auto [folder, has_subs_of_its_own] = level.subs[level.next++];
        if (stack.size() == 1) {
            stack.emplace_back(folder, true);
            continue;
        }
        if (!scope) OpenScope(c, scope);
        if (purge) {
            SEqBinding binding{kFolderGroup, folder};
            db.RemoveEqPresetBinding(binding);
        }
        batch.push_back(folder);
        ++since_commit;
        if (has_subs_of_its_own)
            stack.emplace_back(folder);
        else
            climbed();  // in and out at once
    }
    if (!scope) return true;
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
    if (!ForEachIntegerRow(
            connection, Statement("SELECT artist, composer, album, genre FROM plist_music_details"),
            [&](const std::int64_t* values) {
                artists.insert(static_cast<std::uint64_t>(values[0]));
                composers.insert(static_cast<std::uint64_t>(values[1]));
                albums.insert(static_cast<std::uint64_t>(values[2]));
                genres.insert(static_cast<std::uint64_t>(values[3]));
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
        if (!ForEachIntegerRow(connection, Statement(kind.statement),
                               [&](const std::int64_t* values) {
                                   const auto id = static_cast<std::uint64_t>(values[0]);
                                   if (kind.used->count(id) == 0) kind.unused->push_back(id);
                               }))
            return false;
    }

    std::unordered_set<std::uint64_t> folders;
    if (!ForEachIntegerRow(connection, Statement("SELECT guid FROM plist_directory"),
                           [&](const std::int64_t* values) {
                               folders.insert(static_cast<std::uint64_t>(values[0]));
                           }))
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
        if (!ForEachIntegerRow(connection, Statement(kind.statement),
                               [&](const std::int64_t* values) {
                                   if (folders.count(static_cast<std::uint64_t>(values[1])) == 0)
                                       kind.gone->push_back(static_cast<std::uint64_t>(values[0]));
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
        db::records::Run(c, kNameProgress);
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

void db::SetRemovalReadChunk(std::size_t ids) { g_readChunk = ids != 0 ? ids : 1; }

void CDb::DeleteTrackDetails(const std::vector<std::uint64_t>& tracks, bool purge,
                             bool keep_ignore) {
    if (tracks.empty()) return;
    SUnowned unowned;
    unowned.tracks = tracks;
    std::uint32_t told = 0;
    // Nothing is read for a given list of tracks, so it cannot fail.
    DeleteTracksBySet(*this, unowned, purge, keep_ignore, told);
}

void CDb::RemovePlaylist(std::uint32_t source_id, const std::vector<std::string>* keep_list,
                         bool purge) {
    sql::IDevice* connection = connection_.get();
    SUnowned unowned;
    std::vector<std::pair<std::uint64_t, std::string>> top_folders;
    if (!ReadSourceUnowned(connection, source_id, unowned) ||
        !ReadTopLevelFolders(connection, source_id, top_folders))
        return;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        // The tracks' rows first: SQLite picks them by the source's links.
        if (!RemoveUnowned(*this, unowned, purge)) return;
        db::records::Run(connection, "DELETE FROM plist_music WHERE plist = ?", source_id);
        db::records::Run(connection, "DELETE FROM plist_ext WHERE plist = ?", source_id);
    }
    unowned = SUnowned();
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
    SUnowned unowned;
    if (!RemoveOrphanedFolders(*this, purge) ||
        !ReadLibraryUnowned(connection, excluded_source, unowned))
        return 0;
    std::uint32_t removed = 0;
    {
        std::optional<TransactionScope> scope;
        OpenScope(connection, scope);
        for (const auto& [track, source] : unowned.strayLinks) RemoveTrackFromSource(source, track);
        // Nothing is read here: it fails only for a source's tracks.
        removed += RemoveUnowned(*this, unowned, purge).value_or(0);
    }
    unowned = SUnowned();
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
