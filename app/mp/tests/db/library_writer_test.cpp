// The library writers against references: the sqlite3 program reads back
// what the track details writer and the record operations stored from tag
// collections made here, and xz's CRC-64 gives the ids of paths and cue
// tracks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/track_records.h"
#include "db_test_support.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "sfxmini/sfx_mini.h"
#include "test_engine.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using namespace ovix::mp::testing;
using test_support::Query;

// The CRC-64 that xz stores as the check of a stream holding `bytes`, as 16
// hex digits.
std::string XzCrc64(const std::string& bytes) {
    kt::TempDir dir("xz-crc");
    kt::WriteFile(dir.File("in"), bytes);
    EXPECT_TRUE(kt::Run({"xz", "-C", "crc64", "-F", "xz", "-k", dir.File("in")}));
    std::string listing;
    EXPECT_TRUE(kt::RunCapture({"xz", "--robot", "-lvv", dir.File("in.xz")}, listing));
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("block\t", 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() > 10 && fields[9] == "CRC64") return fields[10];
    }
    ADD_FAILURE() << "no CRC64 in: " << listing;
    return {};
}

std::string Utf16Le(const std::string& utf8) {
    const WString wide = util::WideFromUtf8(utf8.c_str());
    std::string out;
    for (std::size_t i = 0; i < wide.length(); ++i) {
        out += static_cast<char>(wide.data[i] & 0xFF);
        out += static_cast<char>(wide.data[i] >> 8);
    }
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class SmallLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = SmallFixtureLibrary();
        ASSERT_FALSE(folder_.empty());
        db_ = CDb::DatabasePath(folder_);
    }
    std::string Ask(const std::string& statement) {
        return Trimmed(Query(scratch_.path(), db_, statement));
    }
    std::string TrackWhere(const char* file) {
        return std::string("(SELECT guid FROM plist_music_details WHERE filename = '") + file +
               "')";
    }

    kt::TempDir scratch_{"small-library"};
    std::string folder_;
    std::string db_;
};

TEST_F(SmallLibrary, ArtistsPerformersModulesRatingsAndTitlesAsStored) {
    // Album artist equal to the artist: that artist in the column, no performer.
    EXPECT_EQ(Ask(std::string("SELECT a.name FROM plist_music_details d JOIN plist_artist a ON "
                              "a.guid = d.artist WHERE d.filename = '") +
                  kSameArtistFile + "'"),
              kSameArtistName);
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_details_performer WHERE guid = " +
                  TrackWhere(kSameArtistFile)),
              "0");
    // Album artist A and artist B.
    EXPECT_EQ(Ask(std::string("SELECT a.name FROM plist_music_details d JOIN plist_artist a ON "
                              "a.guid = d.artist WHERE d.filename = '") +
                  kAlbumArtistFile + "'"),
              kAlbumArtistName);
    EXPECT_EQ(Ask("SELECT va.name FROM plist_music_details_performer p JOIN plist_artist_va va "
                  "ON va.guid = p.artist WHERE p.guid = " +
                  TrackWhere(kAlbumArtistFile)),
              kGuestArtistName);
    EXPECT_EQ(Ask(std::string("SELECT count(*) FROM plist_artist WHERE name = '") +
                  kGuestArtistName + "'"),
              "0");
    EXPECT_EQ(Ask(std::string("SELECT a.name FROM plist_album al JOIN plist_artist a ON a.guid = "
                              "al.artist WHERE al.name = 'Shared Album'")),
              kAlbumArtistName);
    // A tracker module: every name is "Module".
    EXPECT_EQ(Ask(std::string("SELECT g.name || '/' || al.name || '/' || a.name FROM "
                              "plist_music_details d JOIN plist_genre g ON g.guid = d.genre JOIN "
                              "plist_album al ON al.guid = d.album JOIN plist_artist a ON a.guid "
                              "= d.artist WHERE d.filename = '") +
                  kModuleFile + "'"),
              "Module/Module/Module");
    // Ratings from tags: 9 none, 10 one star, 100 five.
    EXPECT_EQ(Ask("SELECT count(*) FROM rating_music WHERE guid = " + TrackWhere(kRating9File)),
              "0");
    EXPECT_EQ(Ask("SELECT user FROM rating_music WHERE guid = " + TrackWhere(kRating10File)), "1");
    EXPECT_EQ(Ask("SELECT user FROM rating_music WHERE guid = " + TrackWhere(kRating100File)), "5");
    // An empty title is one blank.
    EXPECT_EQ(Ask(std::string("SELECT '[' || title || ']' FROM plist_music_details WHERE "
                              "filename = '") +
                  kBlankTitleFile + "'"),
              "[ ]");
    // Every track is new to the library, and the sizes add up.
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_details"),
              std::to_string(kSmallLibrary.folders * kSmallLibrary.tracksPerFolder + 8));
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_recently_added"),
              Ask("SELECT count(*) FROM plist_music_details"));
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music"),
              Ask("SELECT count(*) FROM plist_music_details"));
}

TEST_F(SmallLibrary, CueSheetRowAndTrackIdsMatchXz) {
    EXPECT_EQ(Ask("SELECT tracks = (3 | 0x0108000000000000) FROM plist_music_cue"), "1");
    EXPECT_EQ(Ask("SELECT data FROM plist_music_cue"),
              "1|0|0||Opening|sheet.flac|60000||"
              "2|60000|60000|Left:Right|Middle|sheet.flac|90000||"
              "3|150000|150000||Closing|sheet.flac|90000||");
    EXPECT_EQ(Ask("SELECT music = " + TrackWhere(kCueFile) + " FROM plist_music_cue"), "1");
    EXPECT_EQ(Ask("SELECT cue = (SELECT guid FROM plist_music_cue) FROM plist_music_details "
                  "WHERE filename = 'sheet.flac'"),
              "1");

    // Each id: the performer (the sheet's when the track has none), album and
    // title as UTF-16, then the number as 4 little-endian bytes.
    const char* const titles[] = {"Opening", "Middle", "Closing"};
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string performer = i == 1 ? kCueBarPerformer : kCuePerformer;
        const std::string bytes = Utf16Le(performer) + Utf16Le(kCueAlbum) + Utf16Le(titles[i]) +
                                  std::string({static_cast<char>(i + 1), 0, 0, 0});
        expected += XzCrc64(bytes) + "|";
    }
    const std::string ids = Ask("SELECT track_guids FROM plist_music_cue");
    std::string hex;
    std::istringstream parts(ids);
    for (std::string part; std::getline(parts, part, '|');) {
        hex += Ask("SELECT printf('%016llx', " + part + ")") + "|";
    }
    EXPECT_EQ(hex, expected) << ids;
    EXPECT_EQ(ids.back(), '|');
}

TEST_F(SmallLibrary, PathIdsAreXzCrc64OfThePath) {
    const std::string folder = kSpecialFolder;
    for (const char* file : {kSameArtistFile, kModuleFile, kBlankTitleFile, kCueFile}) {
        EXPECT_EQ(Ask(std::string("SELECT printf('%016llx', guid) FROM plist_music_details "
                                  "WHERE filename = '") +
                      file + "'"),
                  XzCrc64(folder + "/" + file))
            << file;
    }
    EXPECT_EQ(
        Ask("SELECT printf('%016llx', guid) FROM plist_directory WHERE path = '" + folder + "'"),
        XzCrc64(folder));
    EXPECT_EQ(Ask("SELECT printf('%016llx', loc) FROM plist_music_details WHERE filename = '" +
                  std::string(kModuleFile) + "'"),
              XzCrc64(folder));
    // The top-level folder is its own parent and belongs to the source.
    EXPECT_EQ(Ask(std::string("SELECT printf('%016llx', guid) || ' ' || (guid = parent) FROM "
                              "plist_directory WHERE path = '") +
                  kFixtureTopFolder + "'"),
              XzCrc64(kFixtureTopFolder) + " 1");
    EXPECT_EQ(Ask("SELECT plist || ' ' || path FROM plist_directory_top_level"),
              std::to_string(kFixtureSourceId) + " " + kFixtureTopFolder);
}

// The process that makes the shared set (a cold cache) goes on as those that
// found it made: the engine the making bound for its tag collections is
// stopped again, or its devices would show wherever the engine's devices are
// listed in that process alone.
TEST(SmallLibraryMaking, TheProcessThatMakesTheSetIsLeftWithTheEngineUnbound) {
    ovix::sfx::mini::System& engine = ovix::sfx::mini::System::Instance();
    ASSERT_FALSE(engine.IsBound()) << "bound before the set is made";
    kt::TempDir cache("fixture-cache");
    ASSERT_TRUE(cache.ok());
    const char* shared = std::getenv("KESTROV_FIXTURE_CACHE");
    const std::string kept = shared != nullptr ? shared : "";
    ::setenv("KESTROV_FIXTURE_CACHE", cache.path().c_str(), 1);
    const std::string folder = SmallFixtureLibrary();
    if (shared != nullptr)
        ::setenv("KESTROV_FIXTURE_CACHE", kept.c_str(), 1);
    else
        ::unsetenv("KESTROV_FIXTURE_CACHE");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(cache.path(), 0), 0u) << folder << " was not made afresh";
    EXPECT_FALSE(engine.IsBound());
}

TEST(LargeLibrary, HoldsItsTracksFoldersAndLinksWhole) {
    const std::string folder = LargeFixtureLibrary();
    ASSERT_FALSE(folder.empty());
    kt::TempDir scratch("large-library");
    const std::string db = CDb::DatabasePath(folder);
    const std::uint32_t tracks = kLargeLibrary.folders * kLargeLibrary.tracksPerFolder;
    EXPECT_EQ(Trimmed(Query(scratch.path(), db,
                            "SELECT (SELECT count(*) FROM plist_music_details) || ' ' || (SELECT "
                            "count(*) FROM plist_music) || ' ' || (SELECT count(*) FROM "
                            "plist_directory) || ' ' || (SELECT count(*) FROM plist_music_details "
                            "d LEFT JOIN plist_album a ON a.guid = d.album WHERE a.guid IS NULL)")),
              std::to_string(tracks) + " " + std::to_string(tracks) + " " +
                  std::to_string(kLargeLibrary.folders + 1) + " 0");
    EXPECT_EQ(Trimmed(Query(scratch.path(), db, "PRAGMA integrity_check")), "ok");
}

// ---- writers on a fresh database ------------------------------------------------------------

class RecentHost : public test_support::TestHost {
public:
    bool recentlyAdded = false;
    bool MarksRecentlyAdded() override { return recentlyAdded; }
    std::int64_t GetTimestamp() override { return 1234; }
};

class Writers : public test_support::DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        static_cast<test_support::TestHost&>(recent_) = host_;
        db::SetHost(&recent_);
    }
    std::string Ask(const std::string& statement) {
        return Trimmed(Query(dir_, DbPath(), statement));
    }
    // Writes a track of `tags` at folder/file.
    bool Write(CDb& db, const std::string& folder, const std::string& file,
               const std::vector<std::pair<const char*, std::string>>& tags,
               SCueSheet* cue = nullptr, const std::unordered_set<std::uint64_t>* known = nullptr) {
        sfx::ITagCollection* collection = util::testing::NewTags();
        for (const auto& [key, value] : tags) util::testing::AddText(collection, key, value);
        SScanContext scan;
        scan.knownTracks = known;
        util::STrackIds ids;
        const std::string path = folder + "/" + file;
        const bool ok = db.WriteTrackDetails(scan, ids, util::Crc64Hash(path.data(), path.size()),
                                             7, folder, collection, file, "FMT<flac>",
                                             SFormatRecord{1, 2, 3, 4, 5}, 1000, 99, cue);
        collection->Release();
        return ok;
    }

    RecentHost recent_;
};

SCueSheet SheetWithBarInFileName(std::uint32_t file_sections) {
    SCueSheet sheet;
    sheet.id = 42;
    sheet.performer = "P";
    sheet.albumTitle = "A";
    sheet.fileSections = file_sections;
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCueSheetTrack t;
        t.number = i + 1;
        t.title = util::WideFromUtf8(i == 0 ? "x" : "y");
        t.fileName = i == 0 ? "a|b.wav" : "c.wav";
        t.start = i * 500;
        sheet.tracks.push_back(std::move(t));
    }
    return sheet;
}

TEST_F(Writers, ACueFileNameWithABarNeverShiftsTheFields) {
    struct Case {
        std::uint32_t sections;
        const char* data;
    } const cases[] = {
        // One FILE section: every track plays the sheet's file.
        {1, "1|0|0||x||500||2|0|500||y|c.wav|500||"},
        // Several: the bar becomes a colon (no such file: skipped at play).
        {2, "1|0|0||x|a:b.wav|500||2|0|500||y|c.wav|500||"},
    };
    for (const Case& c : cases) {
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            SCueSheet sheet = SheetWithBarInFileName(c.sections);
            ASSERT_TRUE(Write(db, "/m", "s.flac", {{"TNID__TITLE", "S"}}, &sheet));
        }
        EXPECT_EQ(Ask("SELECT data FROM plist_music_cue WHERE guid = 42"), c.data) << c.sections;
        // Eight fields per track, each ending with a bar.
        EXPECT_EQ(Ask("SELECT length(data) - length(replace(data, '|', '')) FROM plist_music_cue"),
                  "16");
    }
}

TEST_F(Writers, RecentlyAddedFollowsTheOptionAndTheKnownTracks) {
    const std::string path = "/m/b.flac";
    const std::uint64_t id = util::Crc64Hash(path.data(), path.size());
    struct Case {
        bool option;
        bool known;
        const char* rows;
    } const cases[] = {{false, false, "0"}, {true, true, "0"}, {true, false, "1|1234"}};
    for (const Case& c : cases) {
        recent_.recentlyAdded = c.option;
        const std::unordered_set<std::uint64_t> known{id};
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            ovix::sql::Execute(db.GetConnection(), "DELETE FROM plist_recently_added");
            ASSERT_TRUE(Write(db, "/m", "b.flac", {{"TNID__TITLE", "B"}}, nullptr,
                              c.known ? &known : nullptr));
        }
        const std::string rows =
            Ask("SELECT count(*) || (CASE WHEN count(*) > 0 THEN '|' || "
                "max(timestamp) ELSE '' END) FROM plist_recently_added");
        EXPECT_EQ(rows, c.rows) << c.option << c.known;
    }
}

TEST_F(Writers, DeletionKeepsTheUsersDataUnlessPurged) {
    const std::string path = "/m/c.flac";
    const std::string id =
        std::to_string(static_cast<std::int64_t>(util::Crc64Hash(path.data(), path.size())));
    const std::string user_rows =
        "SELECT (SELECT count(*) FROM rating_music) || (SELECT count(*) FROM plist_most_played) "
        "|| (SELECT count(*) FROM plist_music_ignore_v2) || (SELECT count(*) FROM "
        "plist_music_details)";
    struct Case {
        bool purge;
        bool keep_ignore;
        const char* left;
    } const cases[] = {{false, false, "1110"}, {true, true, "0010"}, {true, false, "0000"}};
    for (const Case& c : cases) {
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            ASSERT_TRUE(Write(db, "/m", "c.flac", {{"TNID__TITLE", "C"}, {"TNID__RATING", "60"}}));
            ovix::sql::Execute(
                db.GetConnection(),
                ("INSERT OR REPLACE INTO plist_most_played VALUES (" + id + ", 3)").c_str());
            db.SetIgnoredTrackPath(static_cast<std::int64_t>(std::stoll(id)), path);
            ASSERT_EQ(Ask(user_rows), "1111");
            EXPECT_TRUE(db.DeleteTrackDetails(std::stoull(id), c.purge, c.keep_ignore));
        }
        EXPECT_EQ(Ask(user_rows), c.left) << c.purge << c.keep_ignore;
    }
}

// An empty song table is read once and answered from the caches until the
// table changes: tracks the scan's writer adds, tracks another program
// (sqlite3) adds, a removal that empties it and the file a restore puts in
// its place are each seen at the next call, with no cache drop between.
TEST_F(Writers, AnEmptyLibraryAnswerLastsOnlyUntilTheSongsChange) {
    const auto count = [](CDb& db) { return db.GetTrackDetailsList()->size(); };
    const std::string path = "/m/a.flac";
    const std::uint64_t id = util::Crc64Hash(path.data(), path.size());
    const std::string kept = dir_ + "/kept.db";
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(count(db), 0u);
        EXPECT_EQ(count(db), 0u);
        ASSERT_TRUE(Write(db, "/m", "a.flac", {{"TNID__TITLE", "A"}}));
        EXPECT_NE(db.FindTrackDetails(id), nullptr);
        EXPECT_EQ(count(db), 1u);

        EXPECT_TRUE(db.DeleteTrackDetails(id, true, false));
        db.ClearLibraryCache();
        EXPECT_EQ(count(db), 0u);
        test_support::RunSqlite(dir_, DbPath(),
                                "INSERT INTO plist (guid) VALUES (1);"
                                "INSERT INTO plist_music (guid, plist) VALUES (5, 1), (6, 1);"
                                "INSERT INTO plist_music_details (guid, loc, filename, title) "
                                "VALUES (5, 1, 'b.flac', 'B'), (6, 1, 'c.flac', 'C');");
        EXPECT_EQ(count(db), 2u);
        ASSERT_TRUE(db.Close());
        std::filesystem::copy_file(DbPath(), kept);

        ASSERT_TRUE(db.Open());
        test_support::RunSqlite(dir_, DbPath(), "DELETE FROM plist_music_details;");
        db.ClearLibraryCache();
        EXPECT_EQ(count(db), 0u);
        // The restore: the library closed, its files replaced by the kept
        // one alone.
        ASSERT_TRUE(db.Close());
        for (const std::string& file :
             {DbPath() + "-wal", DbPath() + "-shm",
              CDb::CopyPath(std::filesystem::path(DbPath()).parent_path())})
            std::filesystem::remove(file);
        std::filesystem::copy_file(kept, DbPath(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(count(db), 2u);
    }
}

// The name and link rows a run of track writes leaves, as sqlite3 lists them
// (in row order), is the same whether every statement runs at once or the
// run is one transaction, where a row the table's last statement wrote is
// not written again: the tracks of one album in a row, another album between
// two of them, and a deleted artist, album and genre written again.
TEST_F(Writers, OneTransactionLeavesTheNameRowsOfSingleStatementsInTheirOrder) {
    using Tags = std::vector<std::pair<const char*, std::string>>;
    const Tags x = {{"TNID__ARTIST", "X"},
                    {"TNID__ALBUM", "Al"},
                    {"TNID__GENRE", "G"},
                    {"TNID__DATE", "2000"},
                    {"TNID__COMPOSER", "C"}};
    const Tags y = {
        {"TNID__ARTIST", "Y"}, {"TNID__ALBUM", "B"}, {"TNID__GENRE", "G"}, {"TNID__DATE", "2001"}};
    const Tags various = {{"TNID__ARTIST", "V"},
                          {"TNID__PERFORMER", "Various"},
                          {"TNID__ALBUM", "Mix"},
                          {"TNID__GENRE", "H"},
                          {"TNID__COMPOSER", "C"}};
    const Tags x_later_date = {
        {"TNID__ARTIST", "X"}, {"TNID__ALBUM", "Al"}, {"TNID__GENRE", "G"}, {"TNID__DATE", "2002"}};
    const char* const dump =
        "SELECT group_concat(row, ';') FROM (SELECT 'a' || guid || name || ifnull(data, '') AS "
        "row FROM plist_artist UNION ALL SELECT 'v' || guid || name FROM plist_artist_va UNION "
        "ALL SELECT 'c' || guid || name FROM plist_composer UNION ALL SELECT 'g' || guid || name "
        "FROM plist_genre UNION ALL SELECT 'b' || guid || name || artist || data FROM plist_album "
        "UNION ALL SELECT 'l' || guid || '-' || artist FROM plist_album_artist UNION ALL SELECT "
        "'k' || guid || '-' || composer FROM plist_album_composer)";
    std::string dumps[2];
    for (int in_one = 0; in_one < 2; ++in_one) {
        std::filesystem::remove_all(host_.library);
        std::filesystem::create_directory(host_.library);
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            std::optional<CDb::TransactionScope> scope;
            if (in_one != 0) scope.emplace(db.GetConnection());
            util::STrackIds ids_x;
            auto write = [&](const std::string& file, const Tags& tags, util::STrackIds* out) {
                sfx::ITagCollection* collection = util::testing::NewTags();
                for (const auto& [key, value] : tags)
                    util::testing::AddText(collection, key, value);
                SScanContext scan;
                scan.flags = util::kLibAlbumArtist;
                util::STrackIds ids;
                const std::string path = "/m/" + file;
                EXPECT_TRUE(db.WriteTrackDetails(
                    scan, ids, util::Crc64Hash(path.data(), path.size()), 7, "/m", collection, file,
                    "FMT<flac>", SFormatRecord{1, 2, 3, 4, 5}, 1000, 99, nullptr));
                collection->Release();
                if (out != nullptr) *out = ids;
            };
            write("x1.flac", x, &ids_x);
            write("x2.flac", x, nullptr);
            write("y1.flac", y, nullptr);
            write("x3.flac", x, nullptr);
            write("v1.flac", various, nullptr);
            write("v2.flac", various, nullptr);
            write("x4.flac", x_later_date, nullptr);
            db.DeleteArtist(ids_x.artist, true);
            db.DeleteAlbum(ids_x.album, true);
            db.DeleteGenre(ids_x.genre, true);
            db.DeleteComposer(ids_x.composer, true);
            write("x5.flac", x, nullptr);
            write("x6.flac", x, nullptr);
            if (scope) {
                EXPECT_EQ(scope->End(), sql::result::ok);
            }
        }
        dumps[in_one] = Ask(dump);
    }
    // Every table has rows to compare.
    for (const char* kind : {"a", "v", "c", "g", "b", "l", "k"})
        EXPECT_NE((";" + dumps[0]).find(std::string(";") + kind), std::string::npos)
            << kind << " in " << dumps[0];
    EXPECT_EQ(dumps[1], dumps[0]);
}

// Every track table (sqlite3's .dump) ends the same whether a run of track
// writes is one transaction or each statement runs at once: tracks given a
// cue sheet or an album artist before the run and written again without
// (their rows go), a track written twice in the run, before and after
// another writer's statement and after a performer row of its own, a track
// deleted with its user data and written again, albums taken up again, and
// more new tracks than one set-based statement takes.
TEST_F(Writers, OneTransactionLeavesEveryTrackTableAsSingleStatements) {
    recent_.recentlyAdded = true;
    using Tags = std::vector<std::pair<const char*, std::string>>;
    auto album = [](int n, bool various) {
        Tags tags = {{"TNID__ARTIST", "Artist " + std::to_string(n % 7)},
                     {"TNID__ALBUM", "Album " + std::to_string(n)},
                     {"TNID__GENRE", "Genre " + std::to_string(n % 3)},
                     {"TNID__DATE", std::to_string(1990 + n % 20)}};
        if (n % 2 == 0) tags.push_back({"TNID__COMPOSER", "Composer " + std::to_string(n % 5)});
        if (various) tags.push_back({"TNID__PERFORMER", "Various"});
        return tags;
    };
    auto sheet_for = [](const std::string& path) {
        SCueSheet sheet;
        sheet.id = util::Crc64Hash(path.data(), path.size()) ^ 1;
        sheet.performer = "Sheet Performer";
        sheet.albumTitle = "Sheet Album";
        for (std::uint32_t i = 0; i < 2; ++i) {
            SCueSheetTrack t;
            t.number = i + 1;
            t.title = util::WideFromUtf8(i == 0 ? "one" : "two");
            t.fileName = "sheet.flac";
            t.start = i * 1000;
            sheet.tracks.push_back(std::move(t));
        }
        return sheet;
    };
    std::string dumps[2];
    for (int in_one = 0; in_one < 2; ++in_one) {
        std::filesystem::remove_all(host_.library);
        std::filesystem::create_directory(host_.library);
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            auto write = [&](const std::string& file, const Tags& tags, bool cue) {
                sfx::ITagCollection* collection = util::testing::NewTags();
                for (const auto& [key, value] : tags)
                    util::testing::AddText(collection, key, value);
                SScanContext scan;
                scan.flags = util::kLibAlbumArtist;
                util::STrackIds ids;
                const std::string path = "/m/" + file;
                SCueSheet sheet = sheet_for(path);
                const std::uint64_t id = util::Crc64Hash(path.data(), path.size());
                EXPECT_TRUE(db.AddTrackToSource(1, id));
                EXPECT_TRUE(db.WriteTrackDetails(scan, ids, id, 7, "/m", collection, file,
                                                 "FMT<flac>", SFormatRecord{1, 2, 3, 4, 5}, 3000,
                                                 99, cue ? &sheet : nullptr));
                collection->Release();
                return ids;
            };
            // Committed before the run, in both modes.
            write("pre cue.flac", album(1, false), true);
            write("pre various.flac", album(2, true), false);
            const std::string own = "/m/own performer.flac";
            const std::uint64_t own_id = util::Crc64Hash(own.data(), own.size());

            std::optional<CDb::TransactionScope> scope;
            if (in_one != 0) scope.emplace(db.GetConnection());
            for (int i = 0; i < 620; ++i) {
                // Ten tracks an album; every third album's tracks break up the album before.
                const int n = i / 10 + ((i % 10 == 5 && (i / 10) % 3 == 0) ? 1 : 0);
                write("t" + std::to_string(i) + ".flac", album(n, n % 4 == 1), i % 97 == 0);
            }
            write("pre cue.flac", album(1, false), false);
            write("pre various.flac", album(2, false), false);
            write("twice.flac", album(3, true), true);
            write("twice.flac", album(3, false), false);
            write("across.flac", album(4, true), true);
            const util::STrackIds gone = write("t0.flac", album(0, false), false);
            db.DeleteArtist(gone.artist, true);
            write("across.flac", album(4, false), false);
            write("t1.flac", album(0, false), false);
            const std::string again = "/m/t2.flac";
            db.DeleteTrackDetails(util::Crc64Hash(again.data(), again.size()), true, false);
            write("t2.flac", album(0, false), false);
            db.SetTrackPerformer(own_id, 5);
            write("own performer.flac", album(5, false), false);
            write("kept.flac", album(6, true), true);
            if (scope) {
                EXPECT_EQ(scope->End(), sql::result::ok);
            }
        }
        dumps[in_one] =
            test_support::RunSqlite(dir_, DbPath(), ".dump plist_%\n.dump rating_music");
    }
    // The run kept rows of each kind, and the cue sheets and performers written
    // last only.
    for (const char* table : {"plist_music_cue", "plist_music_details_performer",
                              "plist_album_artist", "plist_album_composer", "plist_artist_va"})
        EXPECT_NE(dumps[0].find(std::string("INSERT INTO ") + table + " VALUES"), std::string::npos)
            << table;
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_music_cue"), "7");
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_recently_added"), "626");
    EXPECT_EQ(dumps[1], dumps[0]);
}

// ---- group sort setup --------------------------------------------------------------------------

TEST_F(Writers, GroupSortFallsBackToTheCategoryThenTheDefault) {
    CDb db;
    ASSERT_TRUE(db.Open());
    ovix::sql::Execute(db.GetConnection(),
                       "INSERT INTO plist_group_setup_v3 (guid, type, sorder, flags) VALUES "
                       "(0, 4, 'ARTIST', 7), (9, 12, 'title', 1)");
    ASSERT_TRUE(db.SetGroupSortOrder(3, 5, SGroupSort{14, 3}));
    struct Case {
        std::uint32_t type;
        std::uint64_t id;
        bool found;
        std::uint32_t mode, flags;
    } const cases[] = {
        {4, 77, true, 2, 7},                          // the category row with its flags
        {5, 3, true, 10, 0},                          // albums: "TRACK_NR"
        {3, 8, false, 99, 99},                        // genres: no default, the record untouched
        {11, 0, true, 4, 0},                          // ratings, whole category: "ALBUM"
        {11, 2, false, 99, 99}, {12, 9, true, 0, 1},  // a stored "title" reads as mode 0
        {3, 5, true, 0, 3},                           // mode 14 was stored as "DEFAULT"
    };
    for (const Case& c : cases) {
        SGroupSort out{99, 99};
        EXPECT_EQ(db.GetGroupSortOrder(c.type, c.id, &out), c.found) << c.type << "/" << c.id;
        EXPECT_EQ(out.sortMode, c.mode) << c.type << "/" << c.id;
        EXPECT_EQ(out.flags, c.flags) << c.type << "/" << c.id;
    }
    EXPECT_FALSE(db.GetGroupSortOrder(5, 1, nullptr));
    EXPECT_EQ(
        Trimmed(Query(dir_, DbPath(), "SELECT sorder FROM plist_group_setup_v3 WHERE guid = 5")),
        "DEFAULT");
}

// ---- folder, list and entity records ---------------------------------------------------------

TEST_F(Writers, TheOpenWritesTheFolderRowOfATopLevelFolderWithoutOne) {
    {
        CDb db;
        ASSERT_TRUE(db.Open());
    }
    test_support::RunSqlite(dir_, DbPath(),
                            "INSERT INTO plist_directory_top_level VALUES (12, 1, '/top');"
                            "INSERT INTO plist_directory_ignore VALUES (12, '/top');");
    {
        CDb db;
        ASSERT_TRUE(db.Open());
    }
    EXPECT_EQ(Ask("SELECT guid || ' ' || parent || ' ' || path FROM plist_directory"),
              "12 12 /top");
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_directory_ignore"), "0");
}

TEST_F(Writers, SubfoldersInPathOrderDepthFirstAndACycleEnds) {
    CDb db;
    ASSERT_TRUE(db.Open());
    // 1 is top level; 2 (/t/b) and 3 (/t/a) its children; 4 under 3; 5 and 6
    // point at each other (a cycle written by hand).
    ovix::sql::Execute(db.GetConnection(),
                       "INSERT INTO plist_directory VALUES (1, 1, '/t'), (2, 1, '/t/b'), (3, 1, "
                       "'/t/a'), (4, 3, '/t/a/x'), (5, 6, '/c/5'), (6, 5, '/c/6')");
    std::vector<std::uint64_t> ids;
    EXPECT_EQ(db.GetSubfolderIds(1, ids, false), 2u);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2}));
    ids.clear();
    EXPECT_EQ(db.GetSubfolderIds(1, ids, true), 3u);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2, 4}));
    ids.clear();
    EXPECT_EQ(db.GetSubfolderIds(5, ids, true), 1u);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{6}));
}

TEST_F(Writers, FolderArtAndListRecords) {
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.SetFolder(10, 10, "/f"));
        ASSERT_TRUE(db.IgnoreFolder(10, "/f"));
        ASSERT_TRUE(db.IgnoreFolder(11, "/e"));
        EXPECT_TRUE(db.FolderExists(10));
        EXPECT_FALSE(db.FolderExists(11));
        EXPECT_TRUE(db.DeleteFolder(10, true, true));
        EXPECT_FALSE(db.FolderExists(10));
        std::vector<SIgnoredItem> ignored;
        ASSERT_TRUE(db.ListIgnoredFolders(ignored));
        ASSERT_EQ(ignored.size(), 2u);
        EXPECT_EQ(ignored[0].path, "/e");  // by path

        // The external play-list cache finds nothing before the lists are written.
        WString name;
        EXPECT_FALSE(db.GetExtPlaylistName(2, name));

        // The unknown album gets no art links; others do.
        EXPECT_FALSE(db.LinkAlbumArt(util::GetUnknownTextIds().album, {1, 2}));
        EXPECT_TRUE(db.LinkAlbumArt(77, {1, 2}));

        for (const auto& [id, name] : std::map<std::uint64_t, const char*>{
                 {1, "mix 10"}, {2, "Mix 2"}, {3, "alpha"}, {4, ""}}) {
            ASSERT_TRUE(db.SetExtPlaylist(id, util::WideFromUtf8(name), 10, "x.m3u", 5));
        }
        std::vector<SExtPlaylistEntry> lists;
        EXPECT_EQ(db.ListExtPlaylists(lists, CDb::kListNames | CDb::kListTrackCounts), 3u);
        std::vector<std::string> names;
        for (const SExtPlaylistEntry& e : lists) names.push_back(util::ToUtf8(e.name));
        EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Mix 2", "mix 10"}));
        EXPECT_EQ(lists[0].trackCount, 5);
        // The main thread reads the name from the cache, which read the empty
        // table before and so reads it again now.
        EXPECT_TRUE(db.GetExtPlaylistName(2, name));
        EXPECT_EQ(util::ToUtf8(name), "Mix 2");
    }
    EXPECT_EQ(Trimmed(Query(dir_, DbPath(), "SELECT count(*) FROM plist_album_art")), "2");
}

// Names and tags that are not UTF-8, as files and folders hold them: every
// text the writers store reads back as UTF-8 (Python decodes each strictly),
// while every path and file name keeps its bytes, so the file opens again by
// them, and the sheet keeps its track's file name.
TEST_F(Writers, EveryTextIsUtf8AndThePathsKeepTheirBytes) {
    struct Case {
        const char* what;
        std::string folder;
        std::string file;
        std::vector<std::pair<const char*, std::string>> tags;
    } const cases[] = {
        {"tags and names with bad bytes",
         "/m/Bad\xff\xfe folder",
         "song \xff\xfe.flac",
         {{"TNID__TITLE",
           "Fl\x80"
           "ac"},
          {"TNID__ARTIST", "Cut \xe2\x82"},
          {"TNID__ALBUM", "Sur\xed\xa0\x80gate"},
          {"TNID__GENRE", "Over\xc0\xaflong"},
          {"TNID__COMPOSER", "Five \xf8\x88\x80\x80\x80"},
          {"TNID__DATE", "20\xff"}}},
        {"no tags: the title from the name", "/m/\xfe", "\xff.mp3", {}},
        {"valid UTF-8 throughout",
         "/m/caf\xc3\xa9",
         "pi\xc3\xb1"
         "a.flac",
         {{"TNID__TITLE",
           "Pi\xc3\xb1"
           "a"},
          {"TNID__ARTIST", "\xf0\x9f\x8e\xb5"}}},
    };
    const std::string checker =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/db/text_columns.py";
    for (const Case& c : cases) {
        const std::string path = c.folder + "/" + c.file;
        const std::uint64_t track = util::Crc64Hash(path.data(), path.size());
        {
            CDb db;
            ASSERT_TRUE(db.Open());
            ASSERT_TRUE(db.SetFolder(7, 7, c.folder));
            ASSERT_TRUE(db.SetTopLevelFolder(1, 7, c.folder));
            SCueSheet sheet;
            sheet.id = 42;
            sheet.performer = "P";
            sheet.albumTitle = "A";
            sheet.date = "19\xfe";
            sheet.fileSections = 2;
            SCueSheetTrack item;
            item.number = 1;
            item.title = util::WideFromUtf8("x");
            item.fileName = c.file;
            sheet.tracks.push_back(item);
            ASSERT_TRUE(Write(db, c.folder, c.file, c.tags, &sheet)) << c.what;
            ASSERT_TRUE(db.SetArt(7, 9, "cover " + c.file));
            ASSERT_TRUE(db.IgnoreFolder(11, c.folder));
            ASSERT_TRUE(db.IgnoreExtPlaylist(12, path + ".m3u"));
            WString list_name;
            list_name.assign_codepage(c.file.data(), c.file.size());
            ASSERT_TRUE(db.SetExtPlaylist(13, list_name, 7, c.file + ".m3u", 1));
            std::string stored;
            ASSERT_TRUE(db.GetTrackFilePath(track, stored)) << c.what;
            EXPECT_EQ(stored, path) << c.what;
            ASSERT_TRUE(db.GetArtFilePath(9, stored)) << c.what;
            EXPECT_EQ(stored, c.folder + "/cover " + c.file) << c.what;
            ASSERT_TRUE(db.GetExtPlaylistPath(13, stored)) << c.what;
            EXPECT_EQ(stored, path + ".m3u") << c.what;
            std::unordered_set<std::string> ignored;
            ASSERT_TRUE(db.GetIgnoredExtPlaylistPaths(ignored));
            EXPECT_EQ(ignored, std::unordered_set<std::string>{path + ".m3u"}) << c.what;
        }
        std::string report;
        ASSERT_TRUE(kt::RunPythonCapture({checker, DbPath()}, report));
        EXPECT_EQ(report.rfind("texts ", 0), 0u) << c.what << ":\n" << report;
        // The bytes as the writers were given them, read by the sqlite3 tool
        // (the sheet track runs to the end of the file, 1000 ms).
        auto hex = [](const std::string& bytes) {
            std::string out;
            for (unsigned char b : bytes) {
                out += "0123456789ABCDEF"[b >> 4];
                out += "0123456789ABCDEF"[b & 15];
            }
            return out;
        };
        EXPECT_EQ(Ask("SELECT hex(path) FROM plist_directory WHERE guid = 7"), hex(c.folder));
        EXPECT_EQ(Ask("SELECT hex(path) FROM plist_directory_top_level WHERE guid = 7"),
                  hex(c.folder));
        EXPECT_EQ(Ask("SELECT hex(path) FROM plist_directory_ignore WHERE guid = 11"),
                  hex(c.folder));
        EXPECT_EQ(Ask("SELECT hex(filename) FROM plist_music_details WHERE guid = " +
                      std::to_string(static_cast<std::int64_t>(track))),
                  hex(c.file));
        EXPECT_EQ(Ask("SELECT hex(data) FROM plist_music_cue WHERE guid = 42"),
                  hex("1|0|0||x|" + c.file + "|1000||"));
    }
}

}  // namespace
}  // namespace ovix::mp
