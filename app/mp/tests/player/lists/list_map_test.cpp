// The player's map of open play lists over the fixture library: a key is held
// by the first list registered under it, a year reuses the album lists that
// are open and releases the ones it opened, releasing the active list leaves
// playback first, and playlist files open by the library's path, an empty
// one included.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "list_test_support.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

// The year key of "1999" as the library's caches make it.
constexpr uint32_t kYear1999 = 0x39393931u;

class ListMap : public testing::LibraryPlayerTest {
protected:
    void SetUp() override {
        Inactive().clear();
        LibraryPlayerTest::SetUp();
    }
    void PrepareLibrary() override {
        // Two albums of one year, and the files of three playlists.
        Sql("UPDATE plist_album SET data = '1999' WHERE guid IN "
            "(SELECT guid FROM plist_album ORDER BY guid LIMIT 2);");
        lists_ = dir_.File("lists");
        std::filesystem::create_directories(lists_);
        std::ofstream(lists_ + "/empty.m3u").flush();
        std::ofstream(lists_ + "/two.m3u") << "#EXTM3U\n"
                                           << dir_.File("a.flac") << "\n"
                                           << dir_.File("b.flac") << "\n";
    }
    std::vector<uint64_t> AlbumIds() {
        std::vector<uint64_t> ids;
        for (const CDb::SAlbumProto* album : *db_->GetAlbums()) ids.push_back(album->guid);
        return ids;
    }
    std::vector<uint64_t> OpenKeys() const {
        std::vector<uint64_t> keys;
        for (const auto& [key, list] : player_.OpenLists()) keys.push_back(key);
        return keys;
    }

    std::string lists_;
};

TEST_F(ListMap, TheFirstListRegisteredUnderAKeyKeepsIt) {
    const std::vector<uint64_t> albums = AlbumIds();
    ASSERT_FALSE(albums.empty());
    CPlayList* first = player_.OpenPlayList(kListAlbum, albums[0], true, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->GetEntryCount(), 0u);
    EXPECT_EQ(first->key, CPlayList::MakeKey(kListAlbum, albums[0]));
    EXPECT_EQ(player_.FindPlayList(kListAlbum, albums[0]), first);
    EXPECT_EQ(player_.FindPlayListByKey(first->key), first);

    // The second open loses: it is released (announced once) and null comes back.
    EXPECT_EQ(player_.OpenPlayList(kListAlbum, albums[0], true, nullptr), nullptr);
    EXPECT_EQ(player_.OpenLists().size(), 1u);
    EXPECT_EQ(player_.FindPlayList(kListAlbum, albums[0]), first);
    EXPECT_EQ(Inactive(), std::vector<int64_t>{static_cast<int64_t>(first->key)});

    // Registering the same list again is no change; another list under its key fails.
    EXPECT_TRUE(player_.RegisterPlayList(first));
    CPlayList other;
    other.key = first->key;
    EXPECT_FALSE(player_.RegisterPlayList(&other));
    // Without the register flag the list is the caller's.
    CPlayList* loose = player_.OpenPlayList(kListAlbum, albums[0], false, nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(player_.OpenLists().size(), 1u);
    player_.ReleasePlayList(loose, nullptr);
    EXPECT_EQ(player_.OpenLists().size(), 1u);
}

TEST_F(ListMap, AYearReusesItsOpenAlbumsAndReleasesTheOthers) {
    CDb::SCategoryProto* year = db_->FindYear(kYear1999);
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(year->albums.size(), 2u);
    const uint64_t openAlbum = year->albums[0]->guid;
    const uint64_t closedAlbum = year->albums[1]->guid;
    CPlayList* album = player_.OpenPlayList(kListAlbum, openAlbum, true, nullptr);
    ASSERT_NE(album, nullptr);

    CPlayList* list = player_.OpenPlayList(kListYear, kYear1999, true, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, kListYear);
    std::vector<uint64_t> expected = {album->key, list->key};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(OpenKeys(), expected);
    // The open album's entries are shared, the other album's were copied.
    EXPECT_EQ(list->GetEntryCount(), album->GetEntryCount() + year->albums[1]->tracks.size());
    std::size_t shared = 0;
    for (PLGroup* group : list->groups) {
        for (PLEntry* entry : group->entries) {
            PLPosition at;
            if (album->FindEntryPos(at, entry->id) && album->EntryAt(at) == entry) ++shared;
        }
    }
    EXPECT_EQ(shared, album->GetEntryCount());
    EXPECT_EQ(Inactive(), std::vector<int64_t>{
                              static_cast<int64_t>(CPlayList::MakeKey(kListAlbum, closedAlbum))});

    // A year the library does not have opens nothing.
    EXPECT_EQ(player_.OpenPlayList(kListYear, 0x30303030u, true, nullptr), nullptr);
    EXPECT_EQ(OpenKeys(), expected);
}

TEST_F(ListMap, ReleasingTheActiveListLeavesPlaybackFirst) {
    const std::vector<uint64_t> albums = AlbumIds();
    CPlayList* list = player_.OpenPlayList(kListAlbum, albums[0], true, nullptr);
    ASSERT_NE(list, nullptr);
    player_.ActivatePlayList(list, false, false);
    ASSERT_EQ(player_.ActiveList(), list);
    const uint64_t key = list->key;
    const uint64_t entry = list->GetCurrentEntry()->id;

    player_.ReleasePlayList(list, nullptr);
    EXPECT_EQ(player_.ActiveList(), nullptr);
    EXPECT_TRUE(player_.OpenLists().empty());
    EXPECT_EQ(Inactive(), std::vector<int64_t>{static_cast<int64_t>(key)});
    // Its progress was kept on the way out.
    EXPECT_EQ(Ask("SELECT type, data FROM plist_progress WHERE lguid = " +
                  std::to_string(static_cast<int64_t>(key))),
              "5|PGUID:" + std::to_string(static_cast<int64_t>(albums[0])) +
                  ";PTYPE:5;EGUID:" + std::to_string(static_cast<int64_t>(entry)) + ";EPRGR:0");
}

TEST_F(ListMap, PlaylistFilesOpenByTheLibrarysPathAnEmptyOneToo) {
    struct Case {
        const char* name;
        uint64_t id;
        bool opens;
        uint32_t entries;
    };
    const Case cases[] = {
        {"empty file", 31, true, 0},
        {"missing file", 32, false, 0},
        {"two entries", 33, true, 2},
    };
    // Rows written after the library opened (its clean-up would drop an
    // empty folder), read through SQL.
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (900, 900, '" + lists_ +
        "');"
        "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES "
        "(31, 'empty', 900, 'empty.m3u', 0), (32, 'missing', 900, 'missing.m3u', 0), "
        "(33, 'two', 900, 'two.m3u', 2);");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stored;
        EXPECT_TRUE(db_->GetExtPlaylistPath(c.id, stored));
        EXPECT_EQ(stored, lists_ + "/" +
                              (c.id == 31   ? "empty"
                               : c.id == 32 ? "missing"
                                            : "two") +
                              ".m3u");
        CPlayList* list = player_.OpenPlayList(kListPlaylistFile, c.id, true, nullptr);
        if (!c.opens) {
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(player_.FindPlayList(kListPlaylistFile, c.id), nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->type, kListPlaylistFile);
        EXPECT_EQ(list->id, c.id);
        EXPECT_EQ(list->GetEntryCount(), c.entries);
        EXPECT_EQ(list->filePath.rfind(lists_ + "/", 0), 0u) << list->filePath;
        EXPECT_EQ(player_.FindPlayList(kListPlaylistFile, c.id), list);
    }
}

// A playlist file the library browser opens leaves its files to
// the frames, as one opened from a file does: the host takes only a list
// open under its key, so the map hands them on once it has registered the
// list. A list opened without registering is read whole at once.
TEST_F(ListMap, ALargePlaylistFilesLaterFilesGoToTheFramesOnceItIsOpen) {
    constexpr uint32_t kCount = 300, kAtLoad = 0;
    {
        std::ofstream large(lists_ + "/large.m3u");
        for (uint32_t i = 0; i < kCount; ++i) large << "gone-" << i << ".flac\n";
    }
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (900, 900, '" + lists_ +
        "');"
        "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES "
        "(34, 'large', 900, 'large.m3u', 300);");
    // The interface's rule: a list the player has open under its key.
    struct CFramesHost : IListsHost {
        explicit CFramesHost(CPlayer& player) : player(player) {}
        bool DescribeEntriesLater(CPlayList& list) override {
            ++asked;
            return player.FindPlayListByKey(list.key) == &list;
        }
        CPlayer& player;
        int asked = 0;
    } frames(player_);
    IListsHost& before = ListsHost();
    SetListsHost(&frames);
    struct Case {
        const char* name;
        bool registered;
        uint32_t left;
    };
    const Case cases[] = {
        {"registered", true, kCount - kAtLoad},
        {"not registered", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames.asked = 0;
        CPlayList* list = player_.OpenPlayList(kListPlaylistFile, 34, c.registered, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetEntryCount(), kCount);
        EXPECT_EQ(list->entriesToDescribe, c.left);
        EXPECT_GE(frames.asked, 1);
        EXPECT_EQ(player_.FindPlayList(kListPlaylistFile, 34) == list, c.registered);
        uint32_t marked = 0;
        for (const PLGroup* section : list->groups)
            for (const PLEntry* entry : section->entries) marked += entry->describeLater;
        EXPECT_EQ(marked, c.left);
        player_.ReleasePlayList(list, nullptr);
    }
    SetListsHost(&before);
}

TEST_F(ListMap, KindsWithoutContentOpenNothing) {
    const std::vector<uint64_t> albums = AlbumIds();
    ASSERT_NE(player_.OpenPlayList(kListAlbum, albums[0], true, nullptr), nullptr);
    const std::vector<uint64_t> before = OpenKeys();
    for (int32_t kind : {15, 17, 20, 22, 23, 1, 27}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(player_.OpenPlayList(kind, 1, true, nullptr), nullptr);
        EXPECT_EQ(OpenKeys(), before);
    }
    // With a list of the caller's the list stays the caller's.
    CPlayList mine;
    EXPECT_EQ(player_.OpenPlayList(15, 1, true, &mine), nullptr);
    EXPECT_EQ(OpenKeys(), before);
}

TEST_F(ListMap, BulkReleasesKeepWhatTheyAreAsked) {
    const std::vector<uint64_t> albums = AlbumIds();
    ASSERT_GE(albums.size(), 2u);
    CPlayList* a = player_.OpenPlayList(kListAlbum, albums[0], true, nullptr);
    CPlayList* b = player_.OpenPlayList(kListAlbum, albums[1], true, nullptr);
    CPlayList* queue = player_.OpenPlayList(kListQueue, 6, true, nullptr);
    CPlayList* radio = player_.OpenPlayList(kListRadio, 77, true, nullptr);
    ASSERT_TRUE(a && b && queue && radio);

    player_.ReleasePlayListsOfKind(kListAlbum);
    EXPECT_EQ(player_.FindPlayList(kListAlbum, albums[0]), nullptr);
    EXPECT_EQ(player_.FindPlayList(kListAlbum, albums[1]), nullptr);
    EXPECT_EQ(player_.OpenLists().size(), 2u);

    // The active radio list stays with the one kept.
    player_.ActivatePlayList(radio, false, false);
    player_.ReleasePlayListsExcept(queue);
    std::vector<uint64_t> kept = {queue->key, radio->key};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(OpenKeys(), kept);
    EXPECT_EQ(player_.ActiveList(), radio);

    player_.ReleaseOpenListsExcept(nullptr);
    EXPECT_TRUE(player_.OpenLists().empty());
    EXPECT_EQ(player_.ActiveList(), nullptr);
}

}  // namespace
}  // namespace ovix::mp
