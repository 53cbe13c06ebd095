// The player's side of the removal over the fixture library, checked
// against the library's own rows read with sqlite3: an ignored track leaves
// the library and is listed under its full path (as sqlite3 joins folder
// and file name), its neighbours stay; an ignored folder leaves with every
// track in it and is listed under its path; what the library does not know
// changes nothing.
#include "ui/screens/browser/file_removal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "list_test_support.h"
#include "player/host/screens_part_data.h"
#include "playlists/list_kinds.h"
#include "ui/library/file_removal_host.h"

namespace ovix::mp {
namespace {

// Each test reads the rows it needs by SQL, acts through the globally installed removal host, then
// queries the tables again, so the outcome is judged by the database itself. Removals of single
// tracks are closed with FinishTracks before anything is counted, while a folder removal is
// checked straight after its call. Ask returns a query's result as text, and Column and One turn
// that into numbers. Removals of rows that exist pass false as their last argument, which leaves
// them on an ignore list.
class FileRemoval : public testing::LibraryPlayerTest {
protected:
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        InstallFileRemovalHost(&player_);
        ASSERT_NE(FileRemovalHost(), nullptr);
    }
    void TearDown() override {
        // The host is withdrawn before the base class tears down, the reverse of SetUp, so the
        // global access point does not outlast the fixture's player.
        InstallFileRemovalHost(nullptr);
        LibraryPlayerTest::TearDown();
    }
    // Expects one integer per line: std::stoll throws on text that does not start with a number.
    // Blank lines are skipped, so a query without rows gives an empty vector.
    std::vector<int64_t> Column(const std::string& query) {
        std::vector<int64_t> values;
        std::istringstream lines(Ask(query));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) values.push_back(std::stoll(line));
        return values;
    }
    // Gives 0 for no row and also for several rows, so a lookup by guid treats 0 as not found.
    // Only a query that yields exactly one row, such as count(*), makes an expected 0 a real
    // value.
    int64_t One(const std::string& query) {
        const std::vector<int64_t> v = Column(query);
        return v.size() == 1 ? v[0] : 0;
    }
    static std::string Text(int64_t id) { return std::to_string(id); }
    // A track's full path as the library's two tables give it.
    std::string TrackPath(int64_t id) {
        return Ask(
            "SELECT f.path || '/' || d.filename FROM plist_music_details d JOIN "
            "plist_directory f ON f.guid = d.loc WHERE d.guid = " +
            Text(id));
    }
};

TEST_F(FileRemoval, AnIgnoredTrackLeavesTheLibraryAndIsListedByItsPath) {
    const int64_t album = One("SELECT guid FROM plist_album WHERE name = 'Album 0'");
    ASSERT_NE(album, 0);
    const std::vector<int64_t> songs =
        Column("SELECT guid FROM plist_music_details WHERE album = " + Text(album));
    // The count of 7 expected after the removal rests on this 8.
    ASSERT_EQ(songs.size(), 8u);
    const int64_t gone = songs[3];
    // The path has to be read before the removal, which deletes the details row that TrackPath
    // joins on.
    const std::string path = TrackPath(gone);
    ASSERT_FALSE(path.empty());
    const int64_t total = One("SELECT count(*) FROM plist_music_details");

    IFileRemovalHost& host = *FileRemovalHost();
    SRemovalEntry entry;
    ASSERT_TRUE(host.FindEntry(kListAlbum, static_cast<uint64_t>(album),
                               static_cast<uint64_t>(gone), entry));
    EXPECT_EQ(entry.path, path);
    host.RemoveTrack(kListAlbum, static_cast<uint64_t>(album), static_cast<uint64_t>(gone), false);
    host.FinishTracks();

    // The ignore row keeps the track's guid, so the old id still finds it after the track has left
    // the library tables.
    EXPECT_EQ(Ask("SELECT path FROM plist_music_ignore_v2 WHERE guid = " + Text(gone)), path);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music WHERE guid = " + Text(gone)), 0);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_details WHERE guid = " + Text(gone)), 0);
    // The total and the album's count each drop by exactly one, which shows that no neighbour went
    // along with the track.
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_details"), total - 1);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_details WHERE album = " + Text(album)), 7);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_ignore_v2"), 1);
}

TEST_F(FileRemoval, AnIgnoredFolderLeavesWithItsTracksAndIsListedByItsPath) {
    // A folder below the top-level one (whose removal would take the source).
    const int64_t folder =
        One("SELECT guid FROM plist_directory WHERE guid <> parent AND guid IN (SELECT loc FROM "
            "plist_music_details) ORDER BY path LIMIT 1");
    // The query's LIMIT 1 matters to One, which would also give 0 for several matching folders.
    // Ordering by path makes the choice repeatable.
    ASSERT_NE(folder, 0);
    const std::string path = Ask("SELECT path FROM plist_directory WHERE guid = " + Text(folder));
    const int64_t inside =
        One("SELECT count(*) FROM plist_music_details WHERE loc = " + Text(folder));
    const int64_t total = One("SELECT count(*) FROM plist_music_details");
    ASSERT_GT(inside, 0);
    // Collected before the removal, because afterwards no details row links these tracks to the
    // folder.
    const std::vector<int64_t> tracks =
        Column("SELECT guid FROM plist_music_details WHERE loc = " + Text(folder));
    // Every track queued and rated: the folder's tracks leave the queue and
    // lose their ratings, the rest keep theirs.
    Sql("INSERT INTO plist_queue_music_v2 SELECT 5, guid, guid FROM plist_music_details;"
        "INSERT OR REPLACE INTO rating_music (guid, user) SELECT guid, 3 FROM "
        "plist_music_details;");

    IFileRemovalHost& host = *FileRemovalHost();
    SRemovalEntry found;
    ASSERT_TRUE(host.FolderPath(static_cast<uint64_t>(folder), found));
    EXPECT_EQ(found.path, path);
    host.RemoveFolder(static_cast<uint64_t>(folder), false);

    EXPECT_EQ(Ask("SELECT path FROM plist_directory_ignore WHERE guid = " + Text(folder)), path);
    EXPECT_EQ(One("SELECT count(*) FROM plist_directory WHERE guid = " + Text(folder)), 0);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_details WHERE loc = " + Text(folder)), 0);
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_details"), total - inside);
    // The folder can no longer be used to find its tracks, so the guids saved earlier are looked
    // up one by one.
    for (int64_t track : tracks)
        EXPECT_EQ(One("SELECT count(*) FROM plist_music WHERE guid = " + Text(track)), 0) << track;
    // Each string is a table name plus the start of a condition, completed below with NOT IN or
    // IN. The first count shows that no row of a removed track is left. The second shows that the
    // others survived: one row was inserted per track, so total - inside must remain.
    for (const char* table : {"plist_queue_music_v2 WHERE music", "rating_music WHERE guid"}) {
        EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table +
                      " NOT IN (SELECT guid FROM plist_music_details)"),
                  0)
            << table;
        EXPECT_EQ(One(std::string("SELECT count(*) FROM ") + table +
                      " IN (SELECT guid FROM plist_music_details)"),
                  total - inside)
            << table;
    }
    // Ignoring keeps no track on the track ignore list: the folder's row covers them.
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_ignore_v2"), 0);
}

TEST_F(FileRemoval, RemovingTheSelectionEndsTheMultiSelection) {
    const int64_t album = One("SELECT guid FROM plist_album WHERE name = 'Album 0'");
    const std::vector<int64_t> songs =
        Column("SELECT guid FROM plist_music_details WHERE album = " + Text(album));
    ASSERT_GE(songs.size(), 2u);
    player_.SetMultiSelectMode(true);
    for (int64_t song : {songs[0], songs[1]})
        player_.SelectItem(kListAlbum, static_cast<uint64_t>(album), static_cast<uint64_t>(song));

    IFileRemovalHost& host = *FileRemovalHost();
    ASSERT_TRUE(host.IsMultiSelectOn());
    ASSERT_EQ(host.Selection().size(), 2u);
    for (const SRemovalItem& item : host.Selection())
        host.RemoveTrack(item.listKind, item.listId, item.entryId, false);
    // One call closes the whole batch, after both tracks have been removed.
    host.FinishTracks();
    // The selection ends last because the loop above takes its items from it.
    host.EndMultiSelect();

    EXPECT_FALSE(host.IsMultiSelectOn());
    EXPECT_TRUE(host.Selection().empty());
    // The player's own list is checked as well as the host's view, so both must have been emptied.
    EXPECT_TRUE(player_.ScreensPart().SelectedItems().empty());
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_ignore_v2"), 2);
}

TEST_F(FileRemoval, WhatTheLibraryDoesNotKnowChangesNothing) {
    // Three counts come back as one text, so a single comparison with the same query afterwards
    // covers all three tables.
    const std::string before =
        Ask("SELECT (SELECT count(*) FROM plist_music), (SELECT count(*) FROM plist_directory), "
            "(SELECT count(*) FROM plist_ext)");
    IFileRemovalHost& host = *FileRemovalHost();
    SRemovalEntry entry;
    EXPECT_FALSE(host.FindEntry(kListAlbum, 12345, 678, entry));
    EXPECT_FALSE(host.FolderPath(12345, entry));
    EXPECT_FALSE(host.PlaylistFilePath(12345, entry));
    // Unlike the other tests, the removals here pass true, so unknown ids must have no effect with
    // that value either.
    host.RemoveTrack(kListAlbum, 12345, 678, true);
    host.FinishTracks();
    host.RemoveFolder(12345, true);
    host.RemovePlaylistFile(12345, true);
    EXPECT_EQ(Ask("SELECT (SELECT count(*) FROM plist_music), (SELECT count(*) FROM "
                  "plist_directory), (SELECT count(*) FROM plist_ext)"),
              before);
    // Counts cannot be negative, so a sum of 0 means that each of the three ignore lists is empty.
    EXPECT_EQ(One("SELECT count(*) FROM plist_music_ignore_v2") +
                  One("SELECT count(*) FROM plist_directory_ignore") +
                  One("SELECT count(*) FROM plist_ext_ignore"),
              0);
}

TEST_F(FileRemoval, ThePlayersOwnFoldersAreKept) {
    const removal::SKeptFolders kept = FileRemovalHost()->KeptFolders();
    for (const std::string& folder :
         {player_.StartValues().libraryFolder, player_.StartValues().dataFolder}) {
        // A start value may be unset, and an empty path names no folder to check.
        if (folder.empty()) continue;
        EXPECT_FALSE(removal::MayDeleteFromStorage(folder, folder, kept)) << folder;
        // Deleting the folder above would take the kept one with it, so the parent must be refused
        // too. "/a/b" gives "/a", while "/a" gives an empty string and is skipped. Without any
        // slash, substr returns the whole name, and the same folder is checked again.
        const std::string parent = folder.substr(0, folder.find_last_of('/'));
        if (!parent.empty()) {
            EXPECT_FALSE(removal::MayDeleteFromStorage(parent, parent, kept)) << parent;
        }
    }
}

}  // namespace
}  // namespace ovix::mp
