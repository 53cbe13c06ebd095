// Removing and emptying library sources and the clean-up after them, checked
// with the sqlite3 program: each case's own counts, taken before the removal
// from the rules of what goes, must be what is left afterwards. A read made
// to fail (its table renamed or replaced by a broken view) deletes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/record_sql.h"
#include "db_test_support.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::RunSqlite;

// Source 1 ("/m/a" and "/m/a2") and source 2 ("/m/b") share track 1002;
// track 1004 carries a cue sheet whose cue track 4001 is rated.
const char* const kTwoSources = R"(
INSERT INTO plist (guid, name, data) VALUES (1, 'A', ''), (2, 'B', '');
INSERT INTO plist_directory_top_level VALUES (100, 1, '/m/a'), (110, 1, '/m/a2'), (200, 2, '/m/b');
INSERT INTO plist_directory VALUES (100, 100, '/m/a'), (101, 100, '/m/a/x'),
  (102, 101, '/m/a/x/deep'), (110, 110, '/m/a2'), (200, 200, '/m/b'), (201, 200, '/m/b/y');
INSERT INTO plist_music_details (guid, loc, filename, artist, album, genre, composer, cue) VALUES
  (1001, 101, '1.flac', 7, 70, 700, 77, 0), (1002, 101, '2.flac', 8, 80, 800, 88, 0),
  (1003, 110, '3.flac', 7, 70, 700, 77, 0), (1004, 102, 'c.flac', 7, 70, 700, 77, 3000),
  (2001, 201, '4.flac', 9, 90, 900, 99, 0);
INSERT INTO plist_music (guid, plist) VALUES (1001, 1), (1002, 1), (1002, 2), (1003, 1),
  (1004, 1), (2001, 2);
INSERT INTO plist_music_cue (guid, music, tracks, track_guids) VALUES (3000, 1004, 2, '4001|4002|');
INSERT INTO rating_music (guid, user) VALUES (1001, 3), (1002, 4), (1003, 5), (2001, 2), (4001, 1);
INSERT INTO plist_most_played VALUES (1001, 2), (1002, 3), (2001, 4), (4002, 1);
INSERT INTO plist_recently_played_v2 VALUES (1001, 10), (1002, 20), (2001, 30);
INSERT INTO plist_music_dsp (guid, ngain, dc_off, data) VALUES (1001, 1.0, 0.0, 'IsRMS:1;');
INSERT INTO plist_artist (guid, name) VALUES (7, 'a7'), (8, 'a8'), (9, 'a9');
INSERT INTO plist_composer (guid, name) VALUES (77, 'c77'), (88, 'c88'), (99, 'c99');
INSERT INTO plist_album (guid, name, artist) VALUES (70, 'b70', 7), (80, 'b80', 8), (90, 'b90', 9);
INSERT INTO plist_genre (guid, name) VALUES (700, 'g700'), (800, 'g800'), (900, 'g900');
INSERT INTO plist_art VALUES (5001, 101, 'cover.jpg'), (5002, 201, 'b.jpg');
INSERT INTO plist_album_art VALUES (70, 5001), (90, 5002);
INSERT INTO plist_ext VALUES (6001, 1, ''), (6002, 2, '');
INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES
  (6001, 'L1', 101, 'l.m3u', 1), (6002, 'L2', 201, 'm.m3u', 1);
INSERT INTO plist_lyrics (guid, loc, filename) VALUES (7001, 101, '1.lrc'), (7002, 201, '4.lrc');
INSERT INTO plist_group_setup_v3 VALUES (1, 10, 'TITLE', 0, ''), (2, 10, 'TITLE', 0, ''),
  (100, 9, 'TITLE', 0, ''), (110, 9, 'TITLE', 0, ''), (200, 9, 'TITLE', 0, '');
)";

// The tables whose row counts show whether anything was deleted.
const char* const kCountedTables[] = {"plist",
                                      "plist_directory_top_level",
                                      "plist_directory",
                                      "plist_music_details",
                                      "plist_music",
                                      "plist_music_cue",
                                      "rating_music",
                                      "plist_most_played",
                                      "plist_artist",
                                      "plist_album",
                                      "plist_art",
                                      "plist_album_art",
                                      "plist_ext",
                                      "plist_ext_details_v2",
                                      "plist_lyrics",
                                      "plist_group_setup_v3",
                                      "plist_recently_played_v2"};

class SourceRemoval : public DbFolderTest {
public:
    void SetUp() override {
        DbFolderTest::SetUp();
        OpenDb();
        RunSqlite(dir_, DbPath(), kTwoSources);
    }
    void TearDown() override {
        db_.reset();
        DbFolderTest::TearDown();
    }
    void OpenDb() {
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
    }
    std::string Count(const std::string& statement) { return Query(dir_, DbPath(), statement); }
    // The counts of the statements, in one run of the reference.
    std::string CountAll(const std::vector<std::string>& statements) {
        std::string all = "SELECT 0";
        for (const std::string& statement : statements) all += ", (" + statement + ")";
        return Count(all);
    }
    // The row counts of the counted tables except `skip`.
    std::string Counts(const std::string& skip = "") {
        std::vector<std::string> statements;
        for (const char* table : kCountedTables)
            if (table != skip) statements.push_back(std::string("SELECT COUNT(*) FROM ") + table);
        return CountAll(statements);
    }

    // A fresh library of the two sources and `more` rows.
    void Reset(const char* more) {
        db_.reset();
        std::filesystem::remove_all(host_.library);
        std::filesystem::create_directory(host_.library);
        OpenDb();
        RunSqlite(dir_, DbPath(), kTwoSources);
        if (more != nullptr) RunSqlite(dir_, DbPath(), more);
    }
    CDb& Db() { return *db_; }

    std::unique_ptr<CDb> db_;
};

// What each removal leaves: {what, the count before the removal that
// predicts it, the count afterwards}.
struct SCheck {
    const char* what;
    const char* predicted;
    const char* actual;
};

struct SRemovalCase {
    const char* name;
    bool purge;
    bool hasKeepList;
    std::vector<std::string> keep;
    std::vector<SCheck> checks;
};

// Tracks listed by the other source stay; with purge, only their user data.
#define OTHER_TRACKS "(SELECT guid FROM plist_music WHERE plist = 2)"
// The group sort setups of folders (kind 9) go with their folder's data.
#define FOLDER_GROUPS "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE type = 9"
const SCheck kCommon[] = {
    {"tracks", "SELECT COUNT(*) FROM plist_music_details WHERE guid IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM plist_music_details"},
    {"links", "SELECT COUNT(*) FROM plist_music WHERE plist = 2",
     "SELECT COUNT(*) FROM plist_music"},
    {"cue sheets", "SELECT COUNT(*) FROM plist_music_cue WHERE music IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM plist_music_cue"},
    {"folders", "SELECT COUNT(*) FROM plist_directory WHERE path NOT LIKE '/m/a%'",
     "SELECT COUNT(*) FROM plist_directory"},
    {"artists",
     "SELECT COUNT(*) FROM plist_artist WHERE guid IN (SELECT artist FROM plist_music_details "
     "WHERE guid IN " OTHER_TRACKS ")",
     "SELECT COUNT(*) FROM plist_artist"},
    {"albums",
     "SELECT COUNT(*) FROM plist_album WHERE guid IN (SELECT album FROM plist_music_details "
     "WHERE guid IN " OTHER_TRACKS ")",
     "SELECT COUNT(*) FROM plist_album"},
    {"album art",
     "SELECT COUNT(*) FROM plist_album_art WHERE album IN (SELECT album FROM plist_music_details "
     "WHERE guid IN " OTHER_TRACKS ")",
     "SELECT COUNT(*) FROM plist_album_art"},
    {"art", "SELECT COUNT(*) FROM plist_art WHERE loc IN (200, 201)",
     "SELECT COUNT(*) FROM plist_art"},
    {"lyrics", "SELECT COUNT(*) FROM plist_lyrics WHERE loc IN (200, 201)",
     "SELECT COUNT(*) FROM plist_lyrics"},
};

std::vector<SCheck> With(std::vector<SCheck> own) {
    own.insert(own.begin(), std::begin(kCommon), std::end(kCommon));
    return own;
}

const SCheck kPurgedUserData[] = {
    {"ratings", "SELECT COUNT(*) FROM rating_music WHERE guid IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM rating_music"},
    {"play counts", "SELECT COUNT(*) FROM plist_most_played WHERE guid IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM plist_most_played"},
    {"recently played", "SELECT COUNT(*) FROM plist_recently_played_v2 WHERE guid IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM plist_recently_played_v2"},
    {"analysis", "SELECT COUNT(*) FROM plist_music_dsp WHERE guid IN " OTHER_TRACKS,
     "SELECT COUNT(*) FROM plist_music_dsp"},
    {"source", "SELECT COUNT(*) FROM plist WHERE guid = 2", "SELECT COUNT(*) FROM plist"},
    {"top-level rows", "SELECT COUNT(*) FROM plist_directory_top_level WHERE plist = 2",
     "SELECT COUNT(*) FROM plist_directory_top_level"},
    {"folder groups", FOLDER_GROUPS " AND guid = 200", FOLDER_GROUPS},
    {"source group", "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE type = 10 AND guid = 2",
     "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE type = 10"},
    {"playlists", "SELECT COUNT(*) FROM plist_ext_details_v2 WHERE guid = 6002",
     "SELECT COUNT(*) FROM plist_ext_details_v2"},
    {"vacuum request", "SELECT 1",
     "SELECT COUNT(*) FROM settings WHERE name = 'EXECUTE_VACUUM_DB_ON_START'"},
};

// Emptied for a rescan: user data, the source and its kept folders' data stay.
const SCheck kKeptUserData[] = {
    {"ratings", "SELECT COUNT(*) FROM rating_music", "SELECT COUNT(*) FROM rating_music"},
    {"play counts", "SELECT COUNT(*) FROM plist_most_played",
     "SELECT COUNT(*) FROM plist_most_played"},
    {"analysis", "SELECT COUNT(*) FROM plist_music_dsp", "SELECT COUNT(*) FROM plist_music_dsp"},
    {"source", "SELECT COUNT(*) FROM plist", "SELECT COUNT(*) FROM plist"},
    {"playlists", "SELECT COUNT(*) FROM plist_ext_details_v2",
     "SELECT COUNT(*) FROM plist_ext_details_v2"},
    {"vacuum request", "SELECT 0",
     "SELECT COUNT(*) FROM settings WHERE name = 'EXECUTE_VACUUM_DB_ON_START'"},
};

std::vector<SCheck> Purged() {
    return With({std::begin(kPurgedUserData), std::end(kPurgedUserData)});
}

std::vector<SCheck> Kept(std::vector<SCheck> folders) {
    std::vector<SCheck> all = With({std::begin(kKeptUserData), std::end(kKeptUserData)});
    all.insert(all.end(), folders.begin(), folders.end());
    return all;
}

const std::vector<SRemovalCase>& RemovalCases() {
    static const std::vector<SRemovalCase> cases = {
        {"purge", true, false, {}, Purged()},
        {"purge_with_keep_list", true, true, {"/m/a"}, Purged()},
        {"empty_for_rescan",
         false,
         false,
         {},
         Kept({{"top-level rows", "SELECT COUNT(*) FROM plist_directory_top_level",
                "SELECT COUNT(*) FROM plist_directory_top_level"},
               {"folder groups", FOLDER_GROUPS, FOLDER_GROUPS}})},
        {"empty_keeping_one_folder",
         false,
         true,
         {"/m/a"},
         Kept({{"top-level rows",
                "SELECT COUNT(*) FROM plist_directory_top_level WHERE plist = 2 OR path = '/m/a'",
                "SELECT COUNT(*) FROM plist_directory_top_level"},
               {"folder groups", FOLDER_GROUPS " AND guid <> 110", FOLDER_GROUPS}})},
        {"empty_keeping_nothing",
         false,
         true,
         {},
         Kept({{"top-level rows", "SELECT COUNT(*) FROM plist_directory_top_level WHERE plist = 2",
                "SELECT COUNT(*) FROM plist_directory_top_level"},
               {"folder groups", FOLDER_GROUPS " AND guid = 200", FOLDER_GROUPS}})},
    };
    return cases;
}

// Each case on the two sources (and `more` rows after them): what is left is
// what the checks' predictions counted before the removal.
void CheckRemovalCases(SourceRemoval& test, const char* more,
                       const std::vector<SCheck>& purged_more,
                       const std::vector<SCheck>& kept_more) {
    for (const SRemovalCase& c : RemovalCases()) {
        SCOPED_TRACE(c.name);
        test.Reset(more);
        std::vector<SCheck> checks = c.checks;
        const std::vector<SCheck>& extra = c.purge ? purged_more : kept_more;
        checks.insert(checks.end(), extra.begin(), extra.end());

        std::vector<std::string> predictions, actuals;
        for (const SCheck& check : checks) {
            predictions.push_back(check.predicted);
            actuals.push_back(check.actual);
        }
        const std::string predicted = test.CountAll(predictions);
        test.Db().RemovePlaylist(1, c.hasKeepList ? &c.keep : nullptr, c.purge);
        const std::string actual = test.CountAll(actuals);
        // One column per check, in order.
        for (std::size_t i = 0, p = 0, a = 0; i <= checks.size(); ++i) {
            const std::size_t pe = predicted.find_first_of("|\n", p);
            const std::size_t ae = actual.find_first_of("|\n", a);
            if (i > 0) {
                EXPECT_EQ(actual.substr(a, ae - a), predicted.substr(p, pe - p))
                    << checks[i - 1].what;
            }
            p = pe + 1;
            a = ae + 1;
        }
        EXPECT_EQ(test.Count("PRAGMA integrity_check"), "ok\n");
    }
}

TEST_F(SourceRemoval, LeavesWhatTheRulesPredict) { CheckRemovalCases(*this, nullptr, {}, {}); }

// 150 more tracks in source 1's folder, every third listed by source 2 too,
// each with the user's data, two with a cue sheet, ignore entries of folders,
// and 100 artists, composers, albums and genres no track uses, with links and
// group setups: enough that their rows go by one statement per table.
const char* const kManyTracks = R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149)
INSERT INTO plist_music_details (guid, loc, filename, artist, album, genre, composer, cue)
  SELECT 10000 + i, 101, 'm' || i || '.flac', 8, 80, 800, 88, 0 FROM n;
INSERT INTO plist_music (guid, plist) SELECT guid, 1 FROM plist_music_details WHERE guid >= 10000;
INSERT INTO plist_music (guid, plist) SELECT guid, 2 FROM plist_music_details
  WHERE guid >= 10000 AND guid % 3 = 0;
INSERT INTO rating_music (guid, user) SELECT guid, 1 + guid % 5 FROM plist_music_details
  WHERE guid >= 10000;
INSERT INTO plist_most_played SELECT guid, 2 FROM plist_music_details WHERE guid >= 10000;
INSERT INTO plist_recently_played_v2 SELECT guid, guid FROM plist_music_details
  WHERE guid >= 10000;
INSERT INTO plist_recently_added (guid, timestamp) SELECT guid, guid FROM plist_music_details
  WHERE guid >= 10000;
INSERT INTO plist_music_bpm (guid, bpm) SELECT guid, 120 FROM plist_music_details
  WHERE guid >= 10000;
INSERT INTO plist_music_dsp (guid, ngain, dc_off, data) SELECT guid, 1.0, 0.0, '' FROM
  plist_music_details WHERE guid >= 10000 AND guid % 2 = 0;
INSERT INTO plist_music_details_performer SELECT guid, 8 FROM plist_music_details
  WHERE guid >= 10000 AND guid % 2 = 1;
INSERT INTO plist_queue_music_v2 SELECT 1, guid, guid FROM plist_music_details WHERE guid >= 10000;
INSERT INTO plist_music_ignore_v2 SELECT guid, '/m/a/x/m' || guid FROM plist_music_details
  WHERE guid >= 10000 AND guid % 4 = 0;
INSERT INTO plist_music_cue (guid, music, tracks, track_guids) VALUES (3001, 10001, 1, '4003|'),
  (3002, 10002, 1, '4004|');
INSERT INTO plist_directory_ignore VALUES (101, '/m/a/x'), (102, '/m/a/x/deep'), (201, '/m/b/y');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)
INSERT INTO plist_artist (guid, name) SELECT 20000 + i, 'u' || i FROM n;
INSERT INTO plist_composer (guid, name) SELECT guid, name FROM plist_artist WHERE guid >= 20000;
INSERT INTO plist_album (guid, name, artist) SELECT guid, name, guid FROM plist_artist
  WHERE guid >= 20000;
INSERT INTO plist_genre (guid, name) SELECT guid, name FROM plist_artist WHERE guid >= 20000;
INSERT INTO plist_album_artist SELECT guid, guid FROM plist_artist WHERE guid >= 20000;
INSERT INTO plist_album_artist VALUES (80, 20001), (80, 8);
INSERT INTO plist_album_composer SELECT guid, guid FROM plist_artist WHERE guid >= 20000;
INSERT INTO plist_album_composer VALUES (80, 20002), (80, 88);
INSERT INTO plist_group_setup_v3 SELECT guid, type, 'TITLE', 0, '' FROM plist_artist,
  (SELECT 3 AS type UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 13)
  WHERE guid >= 20000 AND guid < 20010;
)";

// A table's rows: those `kept` selects before, all of them after.
#define ROWS_KEPT(table, kept) \
    SCheck { table, "SELECT COUNT(*) FROM " table " WHERE " kept, "SELECT COUNT(*) FROM " table }

// The group setups of genres, artists, albums and composers.
#define NAME_GROUPS "type IN (3, 4, 5, 13)"

TEST_F(SourceRemoval, ManyTracksLeaveWhatTheRulesPredict) {
    // A purge takes each gone track's rows; emptying for a rescan its details
    // and performer row and leaves the user's data.
    const std::vector<SCheck> purged = {
        ROWS_KEPT("plist_music_details_performer", "guid IN " OTHER_TRACKS),
        ROWS_KEPT("plist_music_bpm", "guid IN " OTHER_TRACKS),
        ROWS_KEPT("plist_recently_added", "guid IN " OTHER_TRACKS),
        ROWS_KEPT("plist_queue_music_v2", "music IN " OTHER_TRACKS),
        ROWS_KEPT("plist_music_ignore_v2", "guid IN " OTHER_TRACKS),
        ROWS_KEPT("plist_directory_ignore", "guid IN (200, 201)"),
        ROWS_KEPT("plist_album_artist", "guid < 20000 AND artist < 20000"),
        ROWS_KEPT("plist_album_composer", "guid < 20000 AND composer < 20000"),
        {"name groups",
         "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE " NAME_GROUPS " AND guid < 20000",
         "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE " NAME_GROUPS},
        ROWS_KEPT("plist_composer",
                  "guid IN (SELECT composer FROM plist_music_details WHERE guid IN " OTHER_TRACKS
                  ")"),
        ROWS_KEPT("plist_genre",
                  "guid IN (SELECT genre FROM plist_music_details WHERE guid IN " OTHER_TRACKS ")"),
    };
    const std::vector<SCheck> kept = {
        ROWS_KEPT("plist_music_details_performer", "guid IN " OTHER_TRACKS),
        ROWS_KEPT("plist_music_bpm", "1"),
        ROWS_KEPT("plist_recently_added", "1"),
        ROWS_KEPT("plist_queue_music_v2", "1"),
        ROWS_KEPT("plist_music_ignore_v2", "1"),
        ROWS_KEPT("plist_directory_ignore", "1"),
        ROWS_KEPT("plist_album_artist", "guid < 20000"),
        ROWS_KEPT("plist_album_composer", "guid < 20000"),
        {"name groups", "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE " NAME_GROUPS,
         "SELECT COUNT(*) FROM plist_group_setup_v3 WHERE " NAME_GROUPS},
        ROWS_KEPT("plist_composer",
                  "guid IN (SELECT composer FROM plist_music_details WHERE guid IN " OTHER_TRACKS
                  ")"),
        ROWS_KEPT("plist_genre",
                  "guid IN (SELECT genre FROM plist_music_details WHERE guid IN " OTHER_TRACKS ")"),
    };
    CheckRemovalCases(*this, kManyTracks, purged, kept);
}

// The lists' progress rows are keyed by each list's hash, not its id: on top
// of the many tracks (whose subfolders and unused names go by set), progress
// rows of folders and names that go and of some that stay, an external
// playlist both sources list, and a progress row of no item. Each removal
// keeps exactly the rows its rule keeps.
TEST_F(SourceRemoval, ListProgressAndSharedPlaylistsFollowTheirItems) {
    // {type, id, stays when purged}. Emptying keeps every list's progress but
    // that of a top-level folder it drops (those are the cases' own checks).
    const struct {
        std::uint32_t type;
        std::uint64_t id;
        bool stays;
    } lists[] = {
        {9, 100, false},   {9, 110, false},    {9, 101, false},   {9, 102, false},
        {9, 200, true},    {9, 201, true},     {5, 20000, false}, {4, 20001, false},
        {3, 20002, false}, {13, 20003, false}, {5, 90, true},     {4, 9, true},
    };
    std::string more = std::string(kManyTracks) + "INSERT INTO plist_ext VALUES (6002, 1, '');";
    more += "INSERT INTO plist_progress (guid, type, lguid) VALUES (0, 0, 12345)";
    std::string kept = "12345", below_top = "12345", top;
    for (const auto& list : lists) {
        const std::string key = std::to_string(
            static_cast<std::int64_t>(db::records::GroupListKey(list.type, list.id)));
        more +=
            ", (" + std::to_string(list.id) + ", " + std::to_string(list.type) + ", " + key + ")";
        if (list.stays) kept += ", " + key;
        if (list.type == 9 && (list.id == 100 || list.id == 110))
            top += (top.empty() ? "" : ", ") + key;
        else
            below_top += ", " + key;
    }
    more += ";";
    auto progress = [](const std::string& where) {
        return "SELECT group_concat(lguid) FROM (SELECT lguid FROM plist_progress WHERE " + where +
               " ORDER BY lguid)";
    };
    const std::string kept_rows = progress("lguid IN (" + kept + ")");
    const std::string left = progress("1");
    const std::string below_top_rows = progress("lguid IN (" + below_top + ")");
    const std::string left_below_top = progress("lguid NOT IN (" + top + ")");
    // Every source's links to external playlists go with it; the one source 2
    // lists too stays.
    const SCheck links = {"playlist links",
                          "SELECT group_concat(guid || '/' || plist) FROM (SELECT * FROM plist_ext "
                          "WHERE plist = 2 ORDER BY guid, plist)",
                          "SELECT group_concat(guid || '/' || plist) FROM (SELECT * FROM plist_ext "
                          "ORDER BY guid, plist)"};
    const std::vector<SCheck> purged = {
        {"progress", kept_rows.c_str(), left.c_str()},
        links,
        ROWS_KEPT("plist_ext_details_v2", "guid = 6002"),
    };
    const std::vector<SCheck> emptied = {
        {"progress", below_top_rows.c_str(), left_below_top.c_str()},
        links,
        ROWS_KEPT("plist_ext_details_v2", "1"),
    };
    CheckRemovalCases(*this, more.c_str(), purged, emptied);
}

TEST_F(SourceRemoval, AFailedReadDeletesNothing) {
    struct SFailure {
        const char* table;
        bool removeSource;  // else the orphan clean-up
    };
    const SFailure failures[] = {
        {"plist_music", true},      {"plist_ext", true},
        {"plist_music_cue", true},  {"plist_directory_top_level", true},
        {"plist", false},           {"plist_music_details", false},
        {"plist_music", false},     {"plist_music_cue", false},
        {"plist_directory", false},
    };
    // Source 1's links made stray: the orphan clean-up would unlink and purge.
    const char* const kStray = "DELETE FROM plist WHERE guid = 1;";
    for (const SFailure& f : failures) {
        SCOPED_TRACE(f.table);
        db_.reset();
        std::filesystem::remove_all(host_.library);
        std::filesystem::create_directory(host_.library);
        OpenDb();
        RunSqlite(dir_, DbPath(), std::string(kTwoSources) + (f.removeSource ? "" : kStray));
        const std::string table = f.table;
        RunSqlite(dir_, DbPath(), "ALTER TABLE " + table + " RENAME TO gone_" + table + ";");
        const std::string before = Counts(table);
        if (f.removeSource) {
            db_->RemovePlaylist(1, nullptr, true);
        } else {
            EXPECT_EQ(db_->RemoveOrphans(true, 0), 0u);
        }
        EXPECT_EQ(Counts(table), before);

        RunSqlite(dir_, DbPath(), "ALTER TABLE gone_" + table + " RENAME TO " + table + ";");
        if (f.removeSource)
            db_->RemovePlaylist(1, nullptr, true);
        else
            EXPECT_GT(db_->RemoveOrphans(true, 0), 0u);
        EXPECT_NE(Counts(), before);
    }
}

// Without any source the open purges every track; a count of the sources
// that fails is no such answer.
TEST_F(SourceRemoval, StartUpCleanUpNeedsASuccessfulCountOfNone) {
    db_.reset();
    RunSqlite(dir_, DbPath(),
              "ALTER TABLE plist RENAME TO plist_kept; CREATE TABLE gone (guid INTEGER);"
              "CREATE VIEW plist AS SELECT guid FROM gone; DROP TABLE gone;");
    OpenDb();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_music_details"), "5\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rating_music"), "5\n");

    db_.reset();
    RunSqlite(dir_, DbPath(), "DROP VIEW plist; CREATE TABLE plist AS SELECT * FROM plist_kept;");
    OpenDb();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_music_details"), "5\n");

    db_.reset();
    RunSqlite(dir_, DbPath(), "DELETE FROM plist;");
    OpenDb();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_music_details"), "0\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rating_music"), "0\n");
}

// Orphaned subtrees go whole; names still used stay; the user tables are
// wiped only when the count of tracks says none is left.
TEST_F(SourceRemoval, OrphanCleanUpFollowsTheTree) {
    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist_directory VALUES (900, 899, '/gone'), (901, 900, '/gone/1'),"
              "(902, 901, '/gone/1/2'), (903, 900, '/gone/3');"
              "INSERT INTO plist_artist (guid, name) VALUES (5, 'unused');"
              "INSERT INTO plist_music (guid, plist) VALUES (2001, 7);");
    EXPECT_EQ(db_->RemoveOrphans(true, 0), 1u);  // the unused artist
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_directory WHERE guid >= 900"), "0\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_directory"), "6\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_music WHERE plist = 7"), "0\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_artist"), "3\n");
    EXPECT_TRUE(db_->HasAlbumTracks(70));
    EXPECT_FALSE(db_->HasAlbumTracks(71));

    // Excluding both sources leaves no owner: the last track takes the user
    // tables with it.
    RunSqlite(dir_, DbPath(), "INSERT INTO plist_progress VALUES (1, 2, 3, 'x', '');");
    RunSqlite(dir_, DbPath(), "DELETE FROM plist WHERE guid = 2;");
    db_->RemoveOrphans(true, 1);
    for (const char* table : {"plist_music_details", "rating_music", "plist_most_played",
                              "plist_recently_played_v2", "plist_music_dsp", "plist_progress"})
        EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + table), "0\n") << table;
}

TEST_F(SourceRemoval, AFailingTrackCountWipesNoUserTable) {
    RunSqlite(dir_, DbPath(),
              "DELETE FROM plist_music_details; ALTER TABLE plist_music_details RENAME TO held;");
    db_->ClearUserTablesIfEmpty();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rating_music"), "5\n");
    RunSqlite(dir_, DbPath(), "ALTER TABLE held RENAME TO plist_music_details;");
    db_->ClearUserTablesIfEmpty();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rating_music"), "0\n");
}

TEST_F(SourceRemoval, UnclaimedTopLevelFoldersGoAtTheCheck) {
    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist_directory VALUES (300, 300, '/n'), (301, 300, '/n/s');"
              "INSERT INTO plist_group_setup_v3 VALUES (300, 9, 'TITLE', 0, '');");
    db_->CheckTopLevelFolders();
    EXPECT_EQ(Count("SELECT guid FROM plist_directory WHERE guid >= 300 ORDER BY guid"), "301\n");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_group_setup_v3 WHERE guid = 300"), "0\n");
    db_->RemoveOrphans(true, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM plist_directory WHERE guid >= 300"), "0\n");
}

// Beside kManyTracks: tracks of source 1 at the ends of the id range (SQLite's
// negative ids are the high unsigned ones), one of them shared with source
// 2, and folders below source 1's top folder (whose subfolders become the
// roots of the orphan walk) and in two trees whose parents do not exist, with
// more subfolders than one read's chunk and negative ids.
const char* const kWideTree = R"(
INSERT INTO plist_music (guid, plist) VALUES (-1, 1), (-4, 1), (-4, 2), (-9223372036854775807, 1),
  (9223372036854775807, 1), (0, 1);
INSERT INTO plist_directory VALUES (103, 100, '/m/a/103'), (-20, 100, '/m/a/-20'),
  (5000, 100, '/m/a/5000'), (104, 101, '/m/a/x/104'), (105, 101, '/m/a/x/105'),
  (106, 101, '/m/a/x/106'), (-7, 101, '/m/a/x/-7'), (107, 104, '/m/a/x/104/107'),
  (108, 104, '/m/a/x/104/108'), (-30, 5000, '/m/a/5000/-30'), (109, -20, '/m/a/-20/109'),
  (6000, 999999, '/stray'), (6001, 6000, '/stray/6001'), (7000, -1, '/stray2');
)";

// A host that notes what the removal tells it of tracks and folders.
struct SNotingHost : test_support::TestHost {
    std::vector<std::int64_t> loudness, tempo, folders;
    void RemoveLoudnessJob(std::uint64_t track) override {
        loudness.push_back(static_cast<std::int64_t>(track));
    }
    void RemoveTempoJob(std::uint64_t track) override {
        tempo.push_back(static_cast<std::int64_t>(track));
    }
    bool CollectLoadedItemTracks(std::uint32_t category, std::uint64_t id,
                                 std::vector<std::uint64_t>&) override {
        if (category == 9) folders.push_back(static_cast<std::int64_t>(id));
        return false;
    }
};

// Reads of three ids at a time: the host hears of each track only source 1
// lists once, in ascending unsigned order after the cue tracks, and of each
// folder in the walk's order, depth first from the roots; the library is left
// as by reads of the usual size.
TEST_F(SourceRemoval, ReadsInChunksTellTheHostOfEachItemOnceInOrder) {
    auto lines = [](const std::string& text) {
        std::vector<std::int64_t> out;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(std::stoll(text.substr(start, end - start)));
        return out;
    };
    // The library without the database's own random device id.
    auto dump = [&] {
        const std::string all = RunSqlite(dir_, DbPath(), ".dump", true);
        const std::string udn = "INSERT INTO settings VALUES('SETTING__UDN',";
        std::string kept;
        std::size_t start = 0;
        for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            if (all.compare(start, udn.size(), udn) != 0)
                kept += all.substr(start, end - start + 1);
        return kept;
    };
    SNotingHost noted[2];
    std::string dumps[2];
    std::vector<std::int64_t> tracks;
    for (int round = 0; round < 2; ++round) {
        SNotingHost& host = noted[round];
        host.library = host_.library;
        host.fallback = host_.fallback;
        host.strings.media = host_.strings.media;
        db::SetHost(&host);
        Reset(kManyTracks);
        RunSqlite(dir_, DbPath(), kWideTree);
        tracks = lines(Count(
            "SELECT guid FROM plist_music WHERE guid IS NOT NULL GROUP BY guid HAVING max(plist IS "
            "NOT 1) = 0 ORDER BY guid < 0, guid"));
        db::SetRemovalReadChunk(round == 0 ? 3 : 4096);
        Db().RemovePlaylist(1, nullptr, true);
        db::SetRemovalReadChunk(4096);
        dumps[round] = dump();
        db::SetHost(&host_);
    }
    // Three of kTwoSources', 100 of kManyTracks' and four at the ends.
    ASSERT_EQ(tracks.size(), 107u);
    // The cue sheets' tracks first (10002, with 4004, is shared).
    std::vector<std::int64_t> told = {4001, 4002, 4003};
    told.insert(told.end(), tracks.begin(), tracks.end());
    const std::vector<std::int64_t> walk = {100, 110, 101,  102, 104, 107, 108,  105,  106,
                                            -7,  103, 5000, -30, -20, 109, 6000, 6001, 7000};
    for (const SNotingHost& host : noted) {
        EXPECT_EQ(host.loudness, told);
        EXPECT_EQ(host.tempo, told);
        EXPECT_EQ(host.folders, walk);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(Count("SELECT count(*) FROM plist_directory WHERE guid NOT IN (200, 201)"), "0\n");
    // Only source 2's links stay, and its folders.
    EXPECT_EQ(Count("SELECT count(*) FROM plist_music WHERE plist IS NOT 2"), "0\n");
}

}  // namespace
}  // namespace ovix::mp
