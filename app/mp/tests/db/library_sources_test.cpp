// The library sources: rows written here read back by the sqlite3 program,
// rows the sqlite3 program wrote read here, options text both ways.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "library_rows.h"

namespace ovix::mp::test_support {
namespace {

WString Wide(const char* text) { return util::WideFromUtf8(text); }

using LibrarySources = LibraryTest;

// The rows go in as 3, 1, 12, 4 and must come back ordered by id, whatever the order of insertion.
TEST_F(LibrarySources, ListsInTableOrder) {
    EXPECT_EQ(Db().GetMaxPlaylistId(), 0u);
    EXPECT_EQ(Db().GetPlaylistCount(), 0u);
    // The leftover 9 shows that the reader empties the caller's vector even when it finds nothing
    // and answers false.
    std::vector<std::uint32_t> ids{9};
    EXPECT_FALSE(Db().GetPlaylistIds(ids));
    EXPECT_TRUE(ids.empty());

    // The cast stores raw bytes as text, which a plain literal could not do here; 0xF6 is never
    // valid in UTF-8. In the third name the hex escape ends at the "l", because that is no hex
    // digit.
    Write(
        "INSERT INTO plist (guid, name) VALUES (3, 'Drei'), (1, 'Eins'), (12, 'Zw\xc3\xb6lf'),"
        " (4, CAST(X'4cf6' AS TEXT));");
    EXPECT_EQ(Db().GetMaxPlaylistId(), 12u);
    EXPECT_EQ(Db().GetPlaylistCount(), 4u);
    // The readers must also work away from the main thread, so they run on a worker that closes
    // its own SQL state before it ends.
    OffMainThread([&] {
        std::vector<std::uint32_t> ids;
        EXPECT_TRUE(Db().GetPlaylistIds(ids));
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 4, 12}));
        // The 99 must vanish: this reader replaces the set, unlike CollectPlaylistTrackIds, which
        // adds to it.
        std::set<std::uint32_t> set{99};
        EXPECT_TRUE(Db().GetPlaylistIdSet(set));
        EXPECT_EQ(set, (std::set<std::uint32_t>{1, 3, 4, 12}));
        std::vector<SSourceName> sources;
        EXPECT_TRUE(Db().GetPlaylists(sources));
        // Stops the lambda before the indexing below if the count is wrong; it does not end the
        // test itself.
        ASSERT_EQ(sources.size(), 4u);
        EXPECT_EQ(sources[2].id, 4);
        // Not UTF-8: read through the legacy code page, one unit per byte.
        EXPECT_EQ(sources[2].name.length(), 2u);
        EXPECT_EQ(sources[3].id, 12);
        EXPECT_EQ(util::ToUtf8(sources[3].name), "Zw\xc3\xb6lf");
    });
}

// Each write is checked through the separate sqlite3 program, so a mistake shared by this
// library's writer and reader cannot hide. That program prints columns split by bars and 1 for a
// true IS NULL.
TEST_F(LibrarySources, WritersAsTheSqliteProgramReadsThem) {
    // On an empty table the highest id is 0, so the first source gets id 1.
    EXPECT_TRUE(Db().AddPlaylist(Db().GetMaxPlaylistId() + 1, Wide("M\xc3\xbcsik")));
    EXPECT_EQ(Read("SELECT guid, name, data IS NULL FROM plist"), "1|M\xc3\xbcsik|1\n");

    SSourceRecord options;
    options.AutoRefresh = true;
    options.MetaFilename = true;
    EXPECT_TRUE(Db().SetPlaylistOptions(1, options));
    // An empty name leaves the stored one.
    EXPECT_EQ(Read("SELECT name, data FROM plist WHERE guid = 1"),
              "M\xc3\xbcsik|AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:1\n");
    // The options text is written whole, not merged: MetaFilename was 1 above and falls back to 0
    // here.
    options = {};
    options.Ignore = options.IgnoreUser = true;
    options.name = "Renamed";
    EXPECT_TRUE(Db().SetPlaylistOptions(1, options));
    EXPECT_EQ(Read("SELECT name, data FROM plist WHERE guid = 1"),
              "Renamed|AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0\n");
    // The apostrophe would break a statement that pasted the name in unescaped.
    EXPECT_TRUE(Db().RenamePlaylist(1, Wide("It's")));
    EXPECT_EQ(Read("SELECT name FROM plist WHERE guid = 1"), "It's\n");
    // Adding again replaces the whole row: the options text goes.
    EXPECT_TRUE(Db().AddPlaylist(1, Wide("Again")));
    EXPECT_EQ(Read("SELECT guid, name, data IS NULL FROM plist"), "1|Again|1\n");

    // Collected by an open scope and written by its end.
    {
        CDb::TransactionScope scope(Db().GetConnection());
        EXPECT_TRUE(Db().AddPlaylist(2, Wide("Two")));
        EXPECT_TRUE(Db().RenamePlaylist(2, Wide("Second")));
        // The sqlite3 program has its own connection, so it sees nothing of the scope until the
        // scope ends. The rename acts on a row that is itself still pending, so the two writes
        // must be applied in order.
        EXPECT_EQ(Read("SELECT COUNT(*) FROM plist WHERE guid = 2"), "0\n");
    }
    EXPECT_EQ(Read("SELECT name FROM plist WHERE guid = 2"), "Second\n");
}

// Covers how flags are parsed: "1", "yes" and "true" in any case turn a flag on, while "2" and
// "no" turn it off. Text after a second colon is ignored, as in "IgnoreUser:True:x".
TEST_F(LibrarySources, OptionsTextsRead) {
    Write(
        "INSERT INTO plist (guid, name, data) VALUES"
        " (1, 'a', 'AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:1'),"
        " (2, 'b', 'Ignore:yes'), (3, 'c', 'Ignore:YES;IgnoreUser:True:x'),"
        " (4, 'd', 'Ignore:2;AutoRefresh:no'), (5, 'e', ''), (6, 'f', NULL),"
        " (7, 'g', 'ignore:1;Ignore ;MetaFilename;AutoRefresh:1');");
    // Each case sets all four flags to start and then lists what they must be after the read.
    // Source 4 starts with true: its text turns Ignore and AutoRefresh off, and the two flags it
    // does not name stay true. Source 8 does not exist, so the read answers false and changes
    // nothing.
    const struct {
        std::uint32_t id;
        bool found, start, autoRefresh, metaFilename, ignore, ignoreUser;
    } cases[] = {
        {1, true, false, true, true, false, false},
        {2, true, false, false, false, true, false},
        {3, true, false, false, false, true, true},
        {4, true, true, false, true, false, true},
        // Nothing stored: every flag as the caller set it.
        {5, true, true, true, true, true, true},
        {6, true, false, false, false, false, false},
        // Keys in full and with case; an item without ":" is skipped.
        {7, true, false, true, false, false, false},
        {8, false, true, true, true, true, true},
    };
    OffMainThread([&] {
        for (const auto& c : cases) {
            SSourceRecord options;
            options.AutoRefresh = options.MetaFilename = options.Ignore = options.IgnoreUser =
                c.start;
            // With the last argument false the reader must leave the name alone; the read after
            // the loop passes true and gets the stored one.
            options.name = "caller's";
            EXPECT_EQ(Db().GetPlaylistOptions(c.id, options, false), c.found) << c.id;
            EXPECT_EQ(options.AutoRefresh, c.autoRefresh) << c.id;
            EXPECT_EQ(options.MetaFilename, c.metaFilename) << c.id;
            EXPECT_EQ(options.Ignore, c.ignore) << c.id;
            EXPECT_EQ(options.IgnoreUser, c.ignoreUser) << c.id;
            EXPECT_EQ(options.name, "caller's");
        }
    });
    SSourceRecord options;
    EXPECT_TRUE(Db().GetPlaylistOptions(2, options, true));
    EXPECT_EQ(options.name, "b");
}

// AutoRefreshAfterScan has three states: true, false, or no value, in which case the key is left
// out of the text.
TEST_F(LibrarySources, AnOpenScanIsStoredOnlyWhileItIsOpen) {
    EXPECT_TRUE(Db().AddPlaylist(1, Wide("Music")));
    SSourceRecord options;
    options.MetaFilename = true;
    const struct {
        std::optional<bool> after;
        const char* stored;
    } writes[] = {
        {true, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1;AutoRefreshAfterScan:1\n"},
        {false, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1;AutoRefreshAfterScan:0\n"},
        // Closed: the text earlier versions write.
        {std::nullopt, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1\n"},
    };
    // All three writes go to the same row, so the last one also shows that an earlier key
    // disappears once the value is reset.
    for (const auto& w : writes) {
        options.AutoRefreshAfterScan = w.after;
        EXPECT_TRUE(Db().SetPlaylistOptions(1, options));
        EXPECT_EQ(Read("SELECT data FROM plist WHERE guid = 1"), w.stored);
    }

    Write(
        "INSERT INTO plist (guid, name, data) VALUES"
        " (2, 'a', 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1;AutoRefreshAfterScan:1'),"
        " (3, 'b', 'AutoRefreshAfterScan:0;AutoRefresh:1'),"
        " (4, 'c', 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1'),"
        " (5, 'd', 'autorefreshafterscan:1'), (6, 'e', NULL);");
    // Sources 2 and 3 hold opposite values for AutoRefresh and AutoRefreshAfterScan, in both
    // orders, so a match on the shared beginning of the keys would show. Source 5 has the key in
    // lower case, which does not count.
    const struct {
        std::uint32_t id;
        std::optional<bool> after;
        bool autoRefresh;
    } reads[] = {
        {2, true, false},         {3, false, true},         {4, std::nullopt, false},
        {5, std::nullopt, false}, {6, std::nullopt, false},
    };
    OffMainThread([&] {
        for (const auto& r : reads) {
            SSourceRecord read;
            EXPECT_TRUE(Db().GetPlaylistOptions(r.id, read, false)) << r.id;
            // Compares the optionals themselves, so an absent value and a stored false are not
            // taken for each other.
            EXPECT_EQ(read.AutoRefreshAfterScan, r.after) << r.id;
            EXPECT_EQ(read.AutoRefresh, r.autoRefresh) << r.id;
        }
    });
}

TEST_F(LibrarySources, TrackIdsOfASourceWithItsCueTracks) {
    // Track 2 belongs to both sources and carries sheet 900 with three cue tracks. Track 5 has
    // details but no source, so it must not turn up in either result.
    Write(
        "INSERT INTO plist_music (guid, plist) VALUES (1, 1), (2, 1), (3, 1), (2, 2), (4, 2);"
        "INSERT INTO plist_music_details (guid, loc, filename, cue) VALUES (1, 10, 'a', 0),"
        " (2, 10, 'b', 900), (3, 10, 'c', 0), (4, 10, 'd', 0), (5, 10, 'e', 0);"
        "INSERT INTO plist_music_cue (guid, music, tracks, data, track_guids) VALUES"
        " (900, 2, 3, '', '21|22|23|');");
    OffMainThread([&] {
        std::unordered_set<std::uint64_t> ids{77};
        // The ids are added to what the set holds, and the answer is the size of the whole set:
        // 77, three tracks and three cue tracks make 7. After the clear, source 2 gives 2 + 3 = 5.
        EXPECT_EQ(Db().CollectPlaylistTrackIds(1, ids), 7u);
        EXPECT_EQ(ids, (std::unordered_set<std::uint64_t>{77, 1, 2, 3, 21, 22, 23}));
        ids.clear();
        EXPECT_EQ(Db().CollectPlaylistTrackIds(2, ids), 5u);
        EXPECT_EQ(ids, (std::unordered_set<std::uint64_t>{2, 4, 21, 22, 23}));
        // These rows alone leave the track count at 0, so it cannot stand in for the number of
        // collected ids.
        EXPECT_EQ(Db().GetPlaylistTrackCount(1), 0u);
    });
}

TEST_F(LibrarySources, NetworkKindsOfTheTopLevelFolders) {
    Write(
        "INSERT INTO plist (guid, name, data) VALUES (1, 'Shares', ''), (2, 'Off',"
        " 'Ignore:1;IgnoreUser:1'), (3, 'Local', '');"
        "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES"
        " (11, 1, 'smb://nas/music'), (12, 1, 'FTP://host/a'), (13, 1, 'smb://nas/more'),"
        " (21, 2, 'sftp://box/x'), (22, 2, 'upnp://server/0'), (31, 3, '/music'),"
        " (32, 3, 'usd0://a');");
    // The 7 must be gone after the call: the set is replaced, not extended.
    std::set<int> kinds{7};
    OffMainThread([&] { Db().CollectNetworkKinds(kinds, false); });
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4}));
    // The user disabled source 2: its kinds are not needed.
    Db().CollectNetworkKinds(kinds, true);
    // The set still held four kinds before this call, so the shorter result also shows that it is
    // emptied first.
    EXPECT_EQ(kinds, (std::set<int>{1, 3}));
}

}  // namespace
}  // namespace ovix::mp::test_support
