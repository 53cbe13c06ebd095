// The track-details and folder caches on rows the sqlite3 program wrote:
// counts, orders, track numbers from file names, the folder tree with its
// display lists and subfolder lists, and what a hidden source leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache_test_support.h"

namespace ovix::mp {
namespace {

using test_support::CacheTest;
using test_support::Utf8;

using FolderCacheTest = CacheTest;

// A track row of plist_music_details.
std::string DetailsRow(int guid, int folder, int album, int track_nr, const std::string& file) {
    return "INSERT INTO plist_music_details (guid, loc, filename, format_uid, duration, artist, "
           "album, genre, cue, track_nr, title, disc_nr, composer, filetime) VALUES (" +
           std::to_string(guid) + "," + std::to_string(folder) + ",'" + file + "','flac'," +
           std::to_string(guid * 1000) + ",0," + std::to_string(album) + ",0,0," +
           std::to_string(track_nr) + ",'t" + std::to_string(guid) + "',1,0,0);";
}

TEST_F(FolderCacheTest, TrackNumbersComeFromSmallLeadingNumbersOfFileNamesOnly) {
    struct Case {
        int trackNr;
        const char* file;
        int expected;
    };
    const Case cases[] = {
        {0, "65537 wraps.flac", 0},  // 0x10001: its low 16 bits would read as 1
        {0, "300 too large.flac", 0}, {0, "256.flac", 0},       {0, "255 largest.flac", 255},
        {0, "07 - seven.flac", 7},    {0, "no number.flac", 0}, {9, "3 stored wins.flac", 9},
    };
    std::string rows;
    int guid = 1;
    for (const Case& c : cases) rows += DetailsRow(guid++, 1, 1, c.trackNr, c.file);
    Sql(rows);
    guid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CDb::SMusicProto* track = db->FindTrackDetails(static_cast<std::uint64_t>(guid++));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->trackNumber, c.expected);
        EXPECT_EQ(std::string(track->fileName), c.file);
    }
}

TEST_F(FolderCacheTest, TrackListHoldsEveryRowOrderedByAlbumWithTextsAsStored) {
    // An emoji (above U+FFFF) and a title in two scripts stay byte for byte.
    Sql(DetailsRow(1, 1, 30, 1, "a.flac") + DetailsRow(2, 1, 10, 2, "b.flac") +
        DetailsRow(3, 1, 20, 3, "c.flac") + DetailsRow(4, 1, 10, 4, "d.flac") +
        "UPDATE plist_music_details SET title = 'Ünï 😀 曲' WHERE guid = 2;");
    const RecordList<CDb::SMusicProto>& list = *db->GetTrackDetailsList();
    ASSERT_EQ(static_cast<long>(list.size()),
              AskNumber("SELECT count(*) FROM plist_music_details"));
    std::string albums;
    for (const CDb::SMusicProto* t : list) albums += std::to_string(t->album) + " ";
    EXPECT_EQ(albums, "10 10 20 30 ");
    // Equal albums keep the order of the table.
    EXPECT_EQ(list[0]->guid, 2u);
    EXPECT_EQ(list[1]->guid, 4u);
    EXPECT_EQ(std::string(list[0]->title), "Ünï 😀 曲");
    EXPECT_EQ(list[0]->duration, 2000);
    EXPECT_EQ(std::string(list[0]->formatId), "flac");
}

// Folders: 1 "/m" (root) with 2 "/m/a" (tracks) and its child 3 "/m/a/x"
// (tracks), 4 "/m/b" (empty), 5 "/m/c" (no tracks, one child 6 "/m/c/d" with
// tracks), 10 "/m/a2" (tracks); roots 7 "solo" and 8 "/" with tracks; 9 an
// SMB folder.
class FolderTree : public FolderCacheTest {
protected:
    void SetUp() override {
        FolderCacheTest::SetUp();
        Sql("INSERT INTO plist_directory (guid, parent, path) VALUES "
            "(1,1,'/m'),(2,1,'/m/a'),(3,2,'/m/a/x'),(4,1,'/m/b'),(5,1,'/m/c'),(6,5,'/m/c/d'),"
            "(10,1,'/m/a2'),(7,7,'solo'),(8,8,'/'),(9,9,'smb://host\\share\\music');" +
            DetailsRow(1, 2, 1, 1, "1.flac") + DetailsRow(2, 2, 1, 2, "2.flac") +
            DetailsRow(3, 3, 1, 3, "3.flac") + DetailsRow(4, 6, 2, 1, "4.flac") +
            DetailsRow(5, 7, 2, 2, "5.flac") + DetailsRow(6, 8, 2, 3, "6.flac") +
            DetailsRow(7, 9, 2, 4, "7.flac") + DetailsRow(8, 10, 2, 5, "8.flac") +
            DetailsRow(9, 99, 2, 6, "9.flac"));  // a folder that is not in the table
    }

    static std::string Paths(const RecordList<CDb::SFolderProto>& folders) {
        std::string out;
        for (const CDb::SFolderProto* f : folders) out += std::string(f->path) + ";";
        return out;
    }
};

TEST_F(FolderTree, EveryRowIsCachedWithItsOwnTracksAndVisibleChildren) {
    const CDb::FolderMap& folders = *db->GetFolderMap();
    EXPECT_EQ(static_cast<long>(folders.size()), AskNumber("SELECT count(*) FROM plist_directory"));
    const CDb::SFolderProto* a = db->FindFolder(2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tracks.size(), 2u);
    EXPECT_EQ(a->trackCount, -1);
    EXPECT_EQ(a->subtreeCount, -1);
    EXPECT_EQ(Paths(a->subfolders), "/m/a/x;");
    EXPECT_EQ(db->FindFolder(1)->subfolders.size(), 4u);
    // A root is its own parent and nobody's child.
    EXPECT_TRUE(db->FindFolder(7)->subfolders.empty());
    EXPECT_EQ(db->FindFolder(99), nullptr);
    EXPECT_EQ(db->FindFolder(2), a);
}

TEST_F(FolderTree, SubfolderListsHoldFoldersWithTracksOrChildrenInNaturalPathOrder) {
    EXPECT_EQ(Paths(*db->GetSubfolders(0)), "/;/m;smb://host\\share\\music;solo;");
    // "/m/b" has neither tracks nor children; "/m/c" has a child only.
    EXPECT_EQ(Paths(*db->GetSubfolders(1)), "/m/a;/m/a2;/m/c;");
    EXPECT_EQ(Paths(*db->GetSubfolders(5)), "/m/c/d;");
}

TEST_F(FolderTree, AnEmptySubfolderListIsKeptUntilTheCachesAreDropped) {
    const RecordList<CDb::SFolderProto>* none = db->GetSubfolders(4);
    EXPECT_TRUE(none->empty());
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (11,4,'/m/b/new');" +
        DetailsRow(20, 11, 1, 1, "20.flac"));
    EXPECT_EQ(db->GetSubfolders(4), none);
    EXPECT_TRUE(db->GetSubfolders(4)->empty());
    db->ClearLibraryCache();
    EXPECT_EQ(Paths(*db->GetSubfolders(4)), "/m/b/new;");
}

TEST_F(FolderTree, DisplayListsNameFoldersWithTracksByTheirLastTwoComponents) {
    struct Entry {
        std::string name, parent, path;
    };
    std::vector<Entry> byName, byPath;
    for (const CDb::SFolderEntry* e : *db->GetFolders(false))
        byName.push_back({Utf8(e->name), Utf8(e->parentName), std::string(e->folder->path)});
    for (const CDb::SFolderEntry* e : *db->GetFolders(true))
        byPath.push_back({Utf8(e->name), Utf8(e->parentName), std::string(e->folder->path)});
    // "/m/c" has no tracks of its own, so it is not listed.
    const std::vector<std::string> names = {"/", "a", "a2", "d", "music", "solo", "x"};
    ASSERT_EQ(byName.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(byName[i].name, names[i]) << i;
    const std::vector<std::string> paths = {
        "/", "/m/a", "/m/a/x", "/m/a2", "/m/c/d", "smb://host\\share\\music", "solo"};
    ASSERT_EQ(byPath.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(byPath[i].path, paths[i]) << i;
    for (const Entry& e : byName) {
        SCOPED_TRACE(e.path);
        // "/" and "solo" have no parent name; an SMB path splits at '\'.
        const std::string parent = e.path == "/m/a/x"                      ? "a"
                                   : e.path == "/m/c/d"                    ? "c"
                                   : e.path == "smb://host\\share\\music"  ? "share"
                                   : e.path == "/m/a" || e.path == "/m/a2" ? "m"
                                                                           : "";
        EXPECT_EQ(e.parent, parent);
    }
}

TEST_F(FolderTree, AHiddenFolderIsLeftOutOfListsAndLinksButStaysInTheMap) {
    HideSourceOne().folders.insert(2);
    EXPECT_NE(db->FindFolder(2), nullptr);
    EXPECT_EQ(Paths(*db->GetSubfolders(1)), "/m/a2;/m/c;");
    EXPECT_EQ(Paths(db->FindFolder(1)->subfolders).find("/m/a;"), std::string::npos);
    for (const CDb::SFolderEntry* e : *db->GetFolders(true))
        EXPECT_NE(std::string(e->folder->path), "/m/a");
}

TEST_F(FolderTree, HiddenTracksStayOutOfTheirFolders) {
    CDb::SHiddenContent& hidden = HideSourceOne();
    hidden.tracks[1] = nullptr;
    EXPECT_EQ(db->FindFolder(2)->tracks.size(), 1u);
    EXPECT_EQ(db->FindTrackDetails(1)->hidden, 1u);
    EXPECT_EQ(hidden.tracks[1], db->FindTrackDetails(1));
    db->ClearLibraryCache();
    EXPECT_EQ(hidden.tracks.count(1), 1u);
    EXPECT_EQ(hidden.tracks[1], nullptr);
}

TEST_F(FolderCacheTest, AnEmptyFolderTableIsReadAgainAtTheNextUse) {
    EXPECT_TRUE(db->GetFolderMap()->empty());
    EXPECT_EQ(db->FindFolder(1), nullptr);
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (1,1,'/m');");
    EXPECT_NE(db->FindFolder(1), nullptr);
}

// The browser asks for the top folders before the first scan has written any
// (the Folders category then counted 0 for good): what was asked of the
// empty table gives way to the folders a later read finds.
TEST_F(FolderCacheTest, SubfolderListsAskedOfAnEmptyTableGiveWayToTheFoldersReadLater) {
    EXPECT_TRUE(db->GetSubfolders(0)->empty());
    EXPECT_TRUE(db->GetSubfolders(1)->empty());
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (1,1,'/m'),(2,1,'/m/a');" +
        DetailsRow(1, 2, 1, 1, "1.flac"));
    const RecordList<CDb::SFolderProto>& top = *db->GetSubfolders(0);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(std::string(top[0]->path), "/m");
    ASSERT_EQ(db->GetSubfolders(1)->size(), 1u);
    EXPECT_EQ(std::string((*db->GetSubfolders(1))[0]->path), "/m/a");
}

// A list handed out before the first load stays readable through it: the
// browser's folder level holds the root's children while it asks for the
// folder count, whose read loads the map a scan has just written.
TEST_F(FolderCacheTest, ASubfolderListHeldAcrossTheFirstLoadStaysReadable) {
    const RecordList<CDb::SFolderProto>& held = *db->GetSubfolders(0);
    ASSERT_TRUE(held.empty());
    Sql("INSERT INTO plist_directory (guid, parent, path) VALUES (1,1,'/m');" +
        DetailsRow(1, 1, 1, 1, "1.flac"));
    EXPECT_EQ(db->GetFolders(true)->size(), 1u);
    EXPECT_TRUE(held.empty()) << "the list held is the one handed out";
    EXPECT_EQ(db->GetSubfolders(0)->size(), 1u);
}

}  // namespace
}  // namespace ovix::mp
