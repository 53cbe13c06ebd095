// The browser's multi-selection over the fixture library: membership only
// while the mode is on, one item per containing list and entry, and the
// addition to a playlist or the queue, checked against the library's own
// rows read with sqlite3. New playlists are made exclusively under the
// playlists folder and registered with the Documents source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fs/documents.h"
#include "kestrov/text_pattern.h"
#include "list_test_support.h"
#include "player/host/screens_part_data.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/library/multi_select_host.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/multi_select_link.h"
#include "util/ids.h"
#include "util/selected_item.h"

namespace ovix::mp {
namespace {

class MultiSelection : public testing::LibraryPlayerTest {
protected:
    // The ids of the rows a query answers, one per line, in its order.
    std::vector<uint64_t> Ids(const std::string& query) {
        std::vector<uint64_t> ids;
        std::istringstream lines(Ask(query));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(static_cast<uint64_t>(std::stoll(line)));
        return ids;
    }
    uint64_t AlbumId(const std::string& name) {
        const std::vector<uint64_t> ids =
            Ids("SELECT guid FROM plist_album WHERE name = '" + name + "'");
        return ids.size() == 1 ? ids[0] : 0;
    }
    std::vector<uint64_t> SongsOfAlbum(const std::string& name) {
        return Ids(
            "SELECT guid FROM plist_music_details WHERE album = (SELECT guid FROM plist_album "
            "WHERE name = '" +
            name + "')");
    }
    static std::vector<uint64_t> Held(CPlayList& list) {
        std::vector<uint64_t> ids;
        for (PLGroup* group : list.groups)
            for (PLEntry* entry : group->entries) ids.push_back(entry->id);
        return ids;
    }
    static std::vector<uint64_t> Sorted(std::vector<uint64_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(MultiSelection, NothingCountsAsSelectedWhileTheModeIsOff) {
    const uint64_t album = AlbumId("Album 0");
    ASSERT_NE(album, 0u);
    player_.SetMultiSelectMode(true);
    player_.SelectItem(kListAlbum, album, 0);
    EXPECT_TRUE(player_.IsItemSelected(kListAlbum, album, 0));
    EXPECT_EQ(player_.GetMultiSelectCount(), 1u);
    EXPECT_EQ(player_.GetSelectionKind(), 2);

    player_.SetMultiSelectMode(false);
    EXPECT_FALSE(player_.IsItemSelected(kListAlbum, album, 0));
    EXPECT_EQ(player_.GetMultiSelectCount(), 0u);
    EXPECT_EQ(player_.GetSelectionKind(), 0);
    // Turning it on again starts from nothing.
    player_.SetMultiSelectMode(true);
    EXPECT_FALSE(player_.IsItemSelected(kListAlbum, album, 0));
    EXPECT_EQ(player_.GetMultiSelectCount(), 0u);
}

TEST_F(MultiSelection, AnItemIsItsListAndEntry) {
    const uint64_t album = AlbumId("Album 1");
    const std::vector<uint64_t> songs = SongsOfAlbum("Album 1");
    ASSERT_GE(songs.size(), 2u);
    player_.SetMultiSelectMode(true);
    struct SCase {
        int32_t kind;
        uint64_t list;
        uint64_t entry;
    };
    // The same song in two containing lists is two items; ticking one again
    // keeps one.
    const SCase cases[] = {{kListAlbum, album, songs[0]},
                           {kListPlaylistFile, album, songs[0]},
                           {kListAlbum, album, songs[1]},
                           {kListAlbum, album, songs[0]}};
    for (const SCase& c : cases) player_.SelectItem(c.kind, c.list, c.entry);
    EXPECT_EQ(player_.GetMultiSelectCount(), 3u);
    EXPECT_EQ(player_.GetSelectionKind(), 1);
    for (const SCase& c : cases) EXPECT_TRUE(player_.IsItemSelected(c.kind, c.list, c.entry));
    EXPECT_FALSE(player_.IsItemSelected(kListAlbum, album, 0));
    EXPECT_NE(SelectionKey({kListAlbum, album, songs[0]}),
              SelectionKey({kListPlaylistFile, album, songs[0]}));
    // The multi-selection's dialog is handed the same items, in the order
    // of their last tick.
    InstallMultiSelectHost(&player_);
    const std::vector<SSelectionItem> handed = MultiSelectHost() != nullptr
                                                   ? MultiSelectHost()->Selection()
                                                   : std::vector<SSelectionItem>{};
    InstallMultiSelectHost(nullptr);
    ASSERT_EQ(handed.size(), 3u);
    for (size_t i = 0; i < handed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handed[i].listKind, cases[i + 1].kind);
        EXPECT_EQ(handed[i].listId, cases[i + 1].list);
        EXPECT_EQ(handed[i].entryId, cases[i + 1].entry);
    }
    player_.DeselectItem(kListAlbum, album, songs[0]);
    EXPECT_EQ(player_.GetMultiSelectCount(), 2u);
    EXPECT_FALSE(player_.IsItemSelected(kListAlbum, album, songs[0]));
    // Deselecting what is not there changes nothing.
    player_.DeselectItem(kListAlbum, album, songs[0]);
    EXPECT_EQ(player_.GetMultiSelectCount(), 2u);
}

TEST_F(MultiSelection, TheTargetReceivesExactlyTheTickedSongs) {
    const uint64_t album0 = AlbumId("Album 0"), album1 = AlbumId("Album 1");
    const std::vector<uint64_t> whole = SongsOfAlbum("Album 0");
    const std::vector<uint64_t> other = SongsOfAlbum("Album 1");
    ASSERT_EQ(whole.size(), 8u);
    ASSERT_GE(other.size(), 3u);
    CPlayList target;
    target.type = kListPlaylistFile;
    target.id = 99;
    target.UpdateKey();
    player_.SetMultiSelectMode(true);
    player_.SelectItem(kListAlbum, album0, 0);
    player_.SelectItem(kListAlbum, album1, other[2]);
    // A list that does not exist and an entry its list does not hold are
    // skipped, the rest is added.
    player_.SelectItem(kListAlbum, 12345, 0);
    player_.SelectItem(kListAlbum, album1, 777);
    EXPECT_EQ(player_.AddSelectionTo(&target, false), 1);

    std::vector<uint64_t> expected = whole;
    expected.push_back(other[2]);
    EXPECT_EQ(Sorted(Held(target)), Sorted(expected));
    // The single entry comes after the whole list, as ticked.
    ASSERT_FALSE(Held(target).empty());
    EXPECT_EQ(Held(target).back(), other[2]);
    // A completed addition ends the mode; the lists it opened are gone.
    EXPECT_FALSE(player_.ScreensPart().MultiSelectOn());
    EXPECT_EQ(player_.GetMultiSelectCount(), 0u);
    EXPECT_EQ(player_.FindPlayList(kListAlbum, album0), nullptr);
}

TEST_F(MultiSelection, ASelectionHoldingItsOwnTargetAddsItOnce) {
    const uint64_t album = AlbumId("Album 0");
    const std::vector<uint64_t> songs = SongsOfAlbum("Album 0");
    ASSERT_EQ(songs.size(), 8u);
    // Open in the player's map (found) and not open (a second copy opened).
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        CPlayList* target = player_.OpenPlayList(kListAlbum, album, registered, nullptr);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->GetEntryCount(), 8u);
        player_.SetMultiSelectMode(true);
        player_.SelectItem(kListAlbum, album, 0);
        player_.SelectItem(kListAlbum, album, songs[3]);
        EXPECT_EQ(player_.AddSelectionTo(target, false), 1);
        // The list itself is skipped; the single entry is a copy of one of
        // its own songs.
        EXPECT_EQ(target->GetEntryCount(), 9u);
        const std::vector<uint64_t> held = Held(*target);
        EXPECT_EQ(std::count(held.begin(), held.end(), songs[3]), 2);
        player_.ReleasePlayList(target, nullptr);
    }
}

TEST_F(MultiSelection, AddingAfterACurrentTrackNotInTheQueueStops) {
    const uint64_t album = AlbumId("Album 0");
    const std::vector<uint64_t> songs = SongsOfAlbum("Album 0");
    CPlayList* queue = player_.FindQueuePlayList(6, true);
    ASSERT_NE(queue, nullptr);
    CPlayList* albumList = player_.OpenPlayList(kListAlbum, album, true, nullptr);
    ASSERT_NE(albumList, nullptr);
    // The queue holds one song and is the active list; the current track is
    // another.
    ASSERT_TRUE(queue->AddEntry(albumList->groups.front()->entries.front(), true));
    queue->RebuildIndex();
    player_.SetActiveList(queue);
    // No sound is open: there is no current track to add after.
    ASSERT_EQ(player_.GetCurrentTrackId(), 0);
    player_.SetMultiSelectMode(true);
    player_.SelectItem(kListAlbum, album, songs[5]);
    EXPECT_EQ(player_.AddSelectionTo(queue, true), 0);
    EXPECT_TRUE(player_.ScreensPart().MultiSelectOn());
    EXPECT_EQ(player_.GetMultiSelectCount(), 1u);
    EXPECT_EQ(queue->GetEntryCount(), 1u);
    player_.SetActiveList(nullptr);
}

// A Documents source whose playlists folder the library does not hold yet
// (never scanned): it is still the source of the new playlists.
class NewPlaylists : public MultiSelection {
protected:
    void PrepareLibrary() override {
        documents_ = dir_.File("documents");
        std::filesystem::create_directories(documents_ + "/KestrovPX/playlists");
        const std::string root = "idoc://";
        const auto guid = static_cast<int64_t>(util::Crc64Hash(root.data(), root.size()));
        Sql("INSERT INTO plist (guid, name, data) VALUES (2, 'Documents', '');"
            "INSERT INTO plist_directory (guid, parent, path) VALUES (" +
            std::to_string(guid) + ", " + std::to_string(guid) +
            ", 'idoc://');"
            "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (" +
            std::to_string(guid) + ", 2, 'idoc://');");
    }
    void SetUp() override {
        MultiSelection::SetUp();
        ::ovix::mp::fs::SetDocumentsFolder(documents_);
    }
    std::string Folder() const { return documents_ + "/KestrovPX/playlists"; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Folder()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string documents_;
};

// The playlists folder is in the library but no source holds it: New makes
// no playlist and leaves no file behind.
TEST_F(NewPlaylists, WithTheFolderOwnedByNoSourceNoneIsMadeAndNoFileStays) {
    const std::string folder = ::ovix::mp::fs::kDocumentsPlaylistFolder;
    const auto guid = static_cast<int64_t>(util::Crc64Hash(folder.data(), folder.size()));
    Sql("DELETE FROM plist_directory_top_level; INSERT INTO plist_directory (guid, parent, path) "
        "VALUES (" +
        std::to_string(guid) + ", " + std::to_string(guid) + ", '" + folder + "');");
    EXPECT_EQ(player_.CreatePlaylist(false), 0u);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_ext_details_v2 WHERE filename LIKE 'plist-%'"), "0");
}

TEST_F(NewPlaylists, AreRegisteredWithTheDocumentsSource) {
    const uint64_t first = player_.CreatePlaylist(false);
    const uint64_t second = player_.CreatePlaylist(false);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    const kestrov::testing::Pattern name(
        "plist-\\d\\d_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d{4}(-2)?\\.m3u8");
    for (const std::string& file : files) {
        EXPECT_TRUE(name.Matches(file)) << file;
        // An empty M3U8 playlist: its header alone.
        std::ifstream in(Folder() + "/" + file);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << file;
        EXPECT_NE(line.find("#EXTM3U"), std::string::npos) << file;
    }
    // Both are the Documents source's, under their own file names.
    EXPECT_EQ(Ask("SELECT count(*) FROM plist_ext WHERE plist = 2"), "2");
    EXPECT_EQ(Ask("SELECT filename FROM plist_ext_details_v2 WHERE filename LIKE 'plist-%' "
                  "ORDER BY filename"),
              files[0] + "\n" + files[1]);
    EXPECT_EQ(Ask("SELECT count(*) FROM plist"), "2");
    // The last one made is the one marked for the chooser.
    EXPECT_EQ(player_.ScreensPart().MarkedPlaylists(), std::vector<uint64_t>{second});
}

TEST_F(NewPlaylists, ATakenNameGetsTheNextSuffix) {
    // Retried when the clock's second turns between the name and the
    // reservation.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string taken = CPlayList::MakeExportPath("queue");
        const std::string file = taken.substr(taken.rfind('/') + 1);
        const std::string stem = file.substr(0, file.size() - 5);
        std::ofstream(Folder() + "/" + file) << "keep\n";
        std::ofstream(Folder() + "/" + stem + "-2.m3u8") << "keep 2\n";
        const std::string reserved = CPlayList::ReserveExportPath("queue");
        if (CPlayList::MakeExportPath("queue") != taken) continue;
        EXPECT_EQ(reserved,
                  std::string(::ovix::mp::fs::kDocumentsPlaylistFolder) + "/" + stem + "-3.m3u8");
        // Neither taken file was touched.
        std::ifstream one(Folder() + "/" + file), two(Folder() + "/" + stem + "-2.m3u8");
        std::string a, b;
        std::getline(one, a);
        std::getline(two, b);
        EXPECT_EQ(a, "keep");
        EXPECT_EQ(b, "keep 2");
        return;
    }
    GTEST_SKIP() << "the clock's second turned three times";
}

}  // namespace
}  // namespace ovix::mp
