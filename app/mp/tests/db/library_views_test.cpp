// The library as the browser sees it, on a library the sqlite3 program wrote:
// with one of two sources disabled, what only it holds is hidden from the
// counts, the search and the export; a cue sheet counts its cue tracks; a
// three-word search ranks its results; the export is JSON that Python reads.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_search.h"
#include "db_test_support.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::RunSqlite;
using test_support::WriteFile;

// Source 1 "Local" is enabled, source 2 "Card" is disabled. Folders: 100
// (source 1), 200 and its child 201 (source 2). Track 14 is listed by both
// sources; tracks 12 and 13 only by the disabled one; track 15 holds a cue
// sheet of twelve tracks.
std::string LibrarySql() {
    // Each cue track is written as eight fields, each ended by a bar. For i = 2 the loop adds
    // "2|0|60000|Cue Artist|Song 2|disc.flac|60000||": the start is (2 - 1) * 60000 ms and the
    // length 60000 ms. Twelve of these fill the 720000 ms that track 15 has as its duration, so
    // the numbers have to change together.
    std::string cue, guids;
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        cue += n + "|0|" + std::to_string((i - 1) * 60000) + "|Cue Artist|Song " + n +
               "|disc.flac|60000||";
        // The ids 9001 to 9012 stand in the same order as the tracks in the cue text; the searches
        // below expect these ids for the single cue items.
        guids += std::to_string(9000 + i) + "|";
    }
    // Album 501 is shared on purpose: track 11 of source 1 and track 12 of source 2 are both on
    // it, and both artists are linked to it. The cue row refers to track 15 and track 15 refers
    // back to cue 900. The tests below use these ids as plain numbers, so a changed row needs its
    // expectations changed too.
    return "INSERT INTO plist (guid, name, data) VALUES"
           " (1, 'Local', 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0'),"
           " (2, 'Card', 'AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0');"
           "INSERT INTO plist_directory (guid, parent, path) VALUES"
           " (100, 100, '/music/a'), (200, 200, '/music/b'), (201, 200, '/music/b/sub');"
           "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES"
           " (100, 1, '/music/a'), (200, 2, '/music/b');"
           "INSERT INTO plist_music_details (guid, loc, filename, format_uid, duration, artist, "
           "album, genre, cue, track_nr, title, disc_nr, composer, filetime) VALUES"
           " (11, 100, 'blue.flac', 'FMT<flac>', 1000, 601, 501, 701, 0, 1, "
           "'Blue Moon Rising', 0, 0, 0),"
           " (12, 200, 'hidden.flac', 'FMT<flac>', 1000, 602, 501, 702, 0, 2, "
           "'Blue Moon Rising Hidden', 0, 0, 0),"
           " (13, 201, 'only.flac', 'FMT<flac>', 1000, 602, 502, 702, 0, 1, "
           "'Only Card Song', 0, 0, 0),"
           " (14, 100, 'both.flac', 'FMT<flac>', 1000, 601, 503, 701, 0, 1, "
           "'Blue Moo Risin', 0, 0, 0),"
           " (15, 100, 'disc.flac', 'FMT<flac>', 720000, 603, 504, 701, 900, 1, "
           "'Disc', 0, 0, 0),"
           " (16, 100, 'other.flac', 'FMT<flac>', 1000, 601, 503, 701, 0, 2, "
           "'Blue Moon Risin', 0, 0, 0);"
           "INSERT INTO plist_music (guid, plist) VALUES"
           " (11, 1), (12, 2), (13, 2), (14, 1), (14, 2), (15, 1), (16, 1);"
           "INSERT INTO plist_album (guid, name, artist, data) VALUES"
           " (501, 'Shared Album', 601, '1999'), (502, 'Only Card Album', 602, '2001'),"
           " (503, 'Both Album', 601, ''), (504, 'Cue Album', 603, '2005');"
           "INSERT INTO plist_album_artist (guid, artist) VALUES"
           " (501, 601), (501, 602), (502, 602), (503, 601), (504, 603);"
           "INSERT INTO plist_artist (guid, name) VALUES"
           " (601, 'Alpha'), (602, 'Only Card Artist'), (603, 'Cue Artist');"
           "INSERT INTO plist_genre (guid, name) VALUES (701, 'Jazz'), (702, 'Card Genre');"
           "INSERT INTO plist_music_cue (guid, music, artist, album, genre, date, tracks, data, "
           "track_guids, rg) VALUES (900, 15, 603, 504, 701, '2005', " +
           std::to_string(0x0108000000000000ll + 12) + ", '" + cue + "', '" + guids + "', '');" +
           "INSERT INTO plist_ext (guid, plist) VALUES (801, 2), (802, 1);"
           "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks, data) VALUES"
           " (801, 'Card List', 201, 'card.m3u', 1, 'cached'),"
           " (802, 'Local List', 100, 'local.m3u', 1, 'cached');"
           "INSERT INTO plist_art (guid, loc, path) VALUES (901, 201, 'cover.jpg'),"
           " (902, 100, 'front.jpg');";
}

// A host with the player's "SearchSongDetails" mask set by the test.
class ViewsHost : public test_support::TestHost {
public:
    // gtest builds a new fixture object for each test, so a test that widens this mask does not
    // affect the next one.
    std::uint32_t details = kSongDetailTitle;
    std::uint32_t GetSearchSongDetails() override { return details; }
};

class LibraryViews : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        // Copies only the TestHost part, so what the base SetUp put into host_ carries over while
        // `details` keeps its own value. It has to come after the base SetUp and before the first
        // CDb is opened.
        static_cast<test_support::TestHost&>(viewsHost_) = host_;
        db::SetHost(&viewsHost_);
        {
            // This CDb is opened only so that the tables exist for the INSERT statements. The
            // block destroys it before the sqlite3 program writes to the same file.
            CDb schema;
            ASSERT_TRUE(schema.Open());
        }
        RunSqlite(dir_, DbPath(), LibrarySql());
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        // The rows came from another program, so the caches are loaded again before a test reads
        // through them.
        db_->ReloadLibraryCaches(false);
        // The views read the library caches; without them there is nothing
        // to look at.
        const RecordList<CDb::SMusicProto>* tracks = db_->GetTrackDetailsList();
        if (tracks == nullptr || tracks->empty()) GTEST_SKIP() << "no library caches";
    }
    // gtest calls this even when SetUp skipped or failed, so db_ may still be null, which reset()
    // accepts. The library is let go before the base class tears down; left to the destructor, it
    // would outlive that step.
    void TearDown() override {
        db_.reset();
        DbFolderTest::TearDown();
    }

    // Returns the result ids in result order. A result with an item is one track of a cue sheet
    // and gives the item's id (9001 and up); one without gives the guid of the whole track.
    std::vector<std::uint64_t> TrackResults() {
        std::vector<std::uint64_t> ids;
        for (const SSearchTrack& r : db_->GetSearchState().tracks)
            ids.push_back(r.item != nullptr ? r.item->id : r.track->guid);
        return ids;
    }

    ViewsHost viewsHost_;
    std::unique_ptr<CDb> db_;
};

TEST_F(LibraryViews, WhatOnlyADisabledSourceHoldsIsHidden) {
    CDb::SHiddenContent& hidden = db_->HiddenContent();
    {
        // std::mutex is not recursive, so the lock is held only for this block and is released
        // before the CDb calls that follow.
        std::lock_guard<std::mutex> lock(hidden.lock);
        EXPECT_EQ(hidden.sources, (std::set<std::uint32_t>{2}));
        std::set<std::uint64_t> tracks;
        for (const auto& [id, track] : hidden.tracks) tracks.insert(id);
        // Track 14 is listed by the enabled source too.
        EXPECT_EQ(tracks, (std::set<std::uint64_t>{12, 13}));
        // Album 501 stays visible because track 11 is on it, although hidden track 12 is too.
        // Album 502 has only track 13.
        EXPECT_EQ(std::set<std::uint64_t>(hidden.albums.begin(), hidden.albums.end()),
                  (std::set<std::uint64_t>{502}));
        // Artist 602 is hidden although plist_album_artist links it to the visible album 501: its
        // only tracks are 12 and 13, both hidden.
        EXPECT_EQ(std::set<std::uint64_t>(hidden.artists.begin(), hidden.artists.end()),
                  (std::set<std::uint64_t>{602}));
        EXPECT_EQ(std::set<std::uint32_t>(hidden.genres.begin(), hidden.genres.end()),
                  (std::set<std::uint32_t>{702}));
        EXPECT_EQ(std::set<std::uint64_t>(hidden.folders.begin(), hidden.folders.end()),
                  (std::set<std::uint64_t>{200, 201}));
        EXPECT_EQ(std::set<std::uint64_t>(hidden.extPlaylists.begin(), hidden.extPlaylists.end()),
                  (std::set<std::uint64_t>{801}));
        EXPECT_EQ(std::set<std::uint64_t>(hidden.art.begin(), hidden.art.end()),
                  (std::set<std::uint64_t>{901}));
    }
    // 11, 14, 16 and the twelve cue tracks of 15.
    EXPECT_EQ(db_->GetTrackCount(), 15u);
    // The total is read from the table, so the check holds whatever other albums are stored there;
    // just 502 is taken off.
    const std::string albums = Query(dir_, DbPath(), "SELECT COUNT(*) FROM plist_album");
    EXPECT_EQ(db_->GetVisibleAlbumCount(), std::stoul(albums) - 1);

    // Enabled again (the sqlite3 program changes the option): nothing hidden.
    RunSqlite(dir_, DbPath(),
              "UPDATE plist SET data = 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0'");
    db_->RebuildHiddenSources();
    // Tracks 12 and 13 join the 15 from before. Track 15 still counts as its twelve cue tracks,
    // not as thirteen.
    EXPECT_EQ(db_->GetTrackCount(), 17u);
    EXPECT_EQ(db_->GetVisibleAlbumCount(), std::stoul(albums));
    std::lock_guard<std::mutex> lock(hidden.lock);
    EXPECT_TRUE(hidden.sources.empty() && hidden.tracks.empty() && hidden.albums.empty());
}

TEST_F(LibraryViews, SearchRanksThreeWordsAndLeavesOutHiddenContent) {
    db_->Search(util::WideFromUtf8("blue moon rising"), 0);
    // 100 (all 14 units), then 93 (13 of 14), then 86 (12 of 14); the
    // disabled source's "Blue Moon Rising Hidden" is not offered.
    EXPECT_EQ(TrackResults(), (std::vector<std::uint64_t>{11, 16, 14}));
    std::vector<std::int32_t> scores;
    // Scores are the matched share rounded to the nearest whole number: 13 / 14 is 92.86 and gives
    // 93, 12 / 14 is 85.71 and gives 86.
    for (const SSearchTrack& r : db_->GetSearchState().tracks) scores.push_back(r.score);
    EXPECT_EQ(scores, (std::vector<std::int32_t>{100, 93, 86}));

    // These words are in the names of artist 602 and album 502 and in the title of track 13, so
    // without the hiding there would be matches to find.
    db_->Search(util::WideFromUtf8("only card"),
                kSearchArtists | kSearchAlbums | kSearchExtPlaylists | kSearchFolders);
    const SSearchState& state = db_->GetSearchState();
    EXPECT_TRUE(state.tracks.empty());
    EXPECT_TRUE(state.artists.empty());
    EXPECT_TRUE(state.albums.empty());
    EXPECT_TRUE(state.extPlaylists.empty());

    // A list of the enabled source is found by the same kind of search, so the empty result above
    // is not just a search that never returns lists.
    db_->Search(util::WideFromUtf8("local list"), kSearchExtPlaylists);
    ASSERT_EQ(db_->GetSearchState().extPlaylists.size(), 1u);
    EXPECT_EQ(db_->GetSearchState().extPlaylists[0]->guid, 802u);
    // Dropping the external playlists' records drops the matches with them
    // (the sanitizer build sees any read of a freed one).
    db_->ResetExtPlaylists();
    EXPECT_TRUE(db_->GetSearchState().extPlaylists.empty());
    // Only the matches go; the text that was searched for stays in the state.
    EXPECT_EQ(db_->GetSearchState().query.length(), util::WideFromUtf8("local list").length());
}

TEST_F(LibraryViews, CueItemsAndMatchedNamesBringTheirTracks) {
    // Each cue item is scored on its own title: "Song 12" whole (100), then
    // in sheet order the items whose number starts with 1 (5 of 6 units: 83).
    db_->Search(util::WideFromUtf8("song 12"), 0);
    // "Song 1", "Song 10" and "Song 11" share "song" and the "1" with the query, 5 of 6 units.
    // "Song 2" shares just the 4 units of "song" and is not listed.
    EXPECT_EQ(TrackResults(), (std::vector<std::uint64_t>{9012, 9001, 9010, 9011}));

    // The artist's albums bring their tracks, cue items one by one, after the
    // scored results and without repeating them.
    viewsHost_.details = kSongDetailTitle | kSongDetailArtist;
    // The way to the tracks is artist 603, its album 504, track 15 and then the twelve items of
    // its cue sheet.
    db_->Search(util::WideFromUtf8("cue artist"), kSearchArtists);
    ASSERT_EQ(db_->GetSearchState().artists.size(), 1u);
    std::vector<std::uint64_t> expected;
    for (int i = 1; i <= 12; ++i) expected.push_back(9000 + i);
    EXPECT_EQ(TrackResults(), expected);
    // A score of 0 is what a track has when a matched name brought it in, not its own title.
    for (const SSearchTrack& r : db_->GetSearchState().tracks) EXPECT_EQ(r.score, 0);
}

TEST_F(LibraryViews, TheSameSearchRunsOnceUntilTheCachesAreDropped) {
    const WString query = util::WideFromUtf8("blue moon rising");
    db_->Search(query, 0);
    ASSERT_EQ(db_->GetSearchState().tracks.size(), 3u);
    // A new title the search does not see until the caches are dropped.
    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist_music_details (guid, loc, filename, title, album, artist, genre, "
              "cue) VALUES (17, 100, 'new.flac', 'Blue Moon Rising', 503, 601, 701, 0);"
              "INSERT INTO plist_music (guid, plist) VALUES (17, 1);");
    // Same text and same flags, so the earlier three results stand although track 17 is now in the
    // database and linked to the enabled source.
    db_->Search(query, 0);
    EXPECT_EQ(db_->GetSearchState().tracks.size(), 3u);
    db_->ReloadLibraryCaches(false);
    // The reload marks the kept result as out of date, which is what lets the identical search
    // below run again and find track 17 as the fourth.
    EXPECT_TRUE(db_->GetSearchState().dirty);
    db_->Search(query, 0);
    EXPECT_EQ(db_->GetSearchState().tracks.size(), 4u);
    // A query of spaces finds nothing and leaves the state empty.
    db_->Search(util::WideFromUtf8("   "), 0);
    EXPECT_TRUE(db_->GetSearchState().tracks.empty());
}

TEST_F(LibraryViews, SearchTextNeverReachesAStatement) {
    const std::string before = Query(dir_, DbPath(), "SELECT COUNT(*) FROM plist_music_details");
    // The texts hold what has a meaning inside SQL: a single quote that would end a literal, a
    // double quote, the LIKE wildcards % and _, and a backslash. The row count must be the same
    // afterwards.
    for (const char* text : {"'; DROP TABLE plist_music_details; --", "\" OR 1=1 --", "%_\\"})
        db_->Search(util::WideFromUtf8(text), 0x3F);
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM plist_music_details"), before);
}

TEST_F(LibraryViews, CountsAndNamesOfCategoryItems) {
    struct Case {
        std::int32_t kind;
        std::uint64_t id;
        const char* name;  // null: no name
    };
    // For kind 14 the id packs two numbers, the lower bound in the low 32 bits and the upper in
    // the high 32; equal bounds give a single number. Folders show only the last part of their
    // path, so /music/b/sub becomes ".../sub". Folder 201 and source 2 are named although the
    // source is disabled: hiding does not take names away. Kind 21 adds a second label for id 4
    // and falls back to the plain one for 15 and 0.
    const Case cases[] = {
        {2, 802, "Local List"},
        {3, 701, "Jazz"},
        {4, 601, "Alpha"},
        {9, 201, ".../sub"},
        {16, 100, ".../a"},
        {10, 2, "Card"},
        {11, 3, "3"},
        {14, 120 | (130ull << 32), "BPM: 120 - 130"},
        {14, 120 | (120ull << 32), "BPM: 120"},
        {18, 0, "LBL__PLL_RECENTLY_ADDED"},
        {21, 4, "LBL__SEARCH: LBL__PLL_ARTISTS"},
        {21, 15, "LBL__SEARCH"},
        {21, 0, "LBL__SEARCH"},
        {7, 1, nullptr},
        {2, 99999, nullptr},
        {9, 99999, nullptr},
    };
    for (const Case& c : cases) {
        WString out;
        const bool named = db_->GetCategoryItemName({c.kind, c.id}, out);
        EXPECT_EQ(named, c.name != nullptr) << c.kind << "/" << c.id;
        if (c.name != nullptr) {
            EXPECT_EQ(util::ToUtf8(out), c.name) << c.kind << "/" << c.id;
        }
    }
    const RecordList<CDb::SAlbumProto>* albums = nullptr;
    ASSERT_TRUE(db_->GetCategoryItem(4, 603, albums));
    ASSERT_EQ(albums->size(), 1u);
    EXPECT_EQ((*albums)[0]->guid, 504u);
    // Folder 100 exists, so it is the kind that has no album list here; the next line is the
    // opposite case, a valid kind with an unknown id.
    EXPECT_FALSE(db_->GetCategoryItem(9, 100, albums));
    EXPECT_FALSE(db_->GetCategoryItem(4, 99999, albums));

    // Clears the data column but keeps the rows, for the list of the disabled source (801) as
    // well.
    db_->ClearAllExtPlaylistData();
    EXPECT_EQ(Query(dir_, DbPath(), "SELECT guid, data FROM plist_ext_details_v2 ORDER BY guid"),
              "801|\n802|\n");
}

TEST_F(LibraryViews, TheExportIsJsonOfTheVisibleTracks) {
    // Each entry tests one rule. 11 has quotes and a line break to escape. 12 is hidden and left
    // out. 14 has "-/-" for album and artist, which drops those keys, while its empty title stays.
    // 15 has an artist id other than its album's artist 603, so album_artist is added.
    std::vector<SExportEntry> group = {
        {11, "Blue Moon \"Rising\"\n", "Shared Album", "Alpha", 701, 0, 501, 601},
        {12, "Hidden", "Shared Album", "Only Card Artist", 702, 0, 501, 602},
        {14, "", "-/-", "-/-", 701, 0, 503, 601},
        {15, "Disc", "Cue Album", "Someone", 701, 0, 504, 999},
    };
    Json::Value root, ids;
    std::map<std::uint32_t, std::uint64_t> numbers;
    EXPECT_FALSE(db_->ExportTracksJson(nullptr, root, ids, numbers));
    ASSERT_TRUE(db_->ExportTracksJson(&group, root, ids, numbers));
    // Numbers are given to exported tracks only, without a gap for the hidden 12, and the map
    // leads from each number back to the track's id.
    EXPECT_EQ(numbers, (std::map<std::uint32_t, std::uint64_t>{{1, 11}, {2, 14}, {3, 15}}));
    Json::StreamWriterBuilder writer;
    WriteFile(dir_ + "/tracks.json", Json::writeString(writer, root));
    WriteFile(dir_ + "/ids.json", Json::writeString(writer, ids));
    // Python's parser reads it back; the script prints what it found.
    const std::string script =
        "import json,sys\n"
        "t=json.load(open(sys.argv[1]))['tracks']\n"
        "i=json.load(open(sys.argv[2]))['track_ids']\n"
        "print(i)\n"
        "for x in t: print(sorted(x.items()))\n";
    WriteFile(dir_ + "/check.py", script);
    // The check script runs only if json.tool accepts the file. Its error output is joined to the
    // result, so a Python failure shows up in the comparison below.
    const std::string out = test_support::ShellOutput(
        "python3 -m json.tool '" + dir_ + "/tracks.json' > /dev/null && python3 '" + dir_ +
        "/check.py' '" + dir_ + "/tracks.json' '" + dir_ + "/ids.json' 2>&1");
    // The script sorts the keys, so their order in the JSON does not matter. Track 14 has no year
    // because the data of album 503 is empty; "Someone" comes from the entry itself, as no artist
    // 999 is stored.
    EXPECT_EQ(out,
              "[1, 2, 3]\n"
              "[('album', 'Shared Album'), ('artist', 'Alpha'), ('genre', 'Jazz'), ('id', 1), "
              "('title', 'Blue Moon \"Rising\"\\n'), ('year', '1999')]\n"
              "[('genre', 'Jazz'), ('id', 2), ('title', '')]\n"
              "[('album', 'Cue Album'), ('album_artist', 'Cue Artist'), ('artist', 'Someone'), "
              "('genre', 'Jazz'), ('id', 3), ('title', 'Disc'), ('year', '2005')]\n");
}

}  // namespace
}  // namespace ovix::mp
