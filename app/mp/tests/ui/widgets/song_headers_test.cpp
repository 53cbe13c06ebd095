// Group headers in the track list over the small fixture library: an album
// list shown from its first entry opens with its album header, shown from
// the middle of a long list it opens with an entry row; a playlist has one
// header at its top that scrolling never repeats; scrolling down past a
// header and back shows the same header with the songs around it in order;
// and the recycle callback answers the list's end and start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "library_fixture.h"
#include "playlists/lists_host.h"
#include "song_list_fixture.h"
#include "ui/widgets/fixture_library_db.h"

namespace ovix::mp::ui {
namespace {

namespace fs = std::filesystem;
using testing::SongListTest;

class SongHeadersTest : public SongListTest, protected mp::testing::FixtureLibraryDb {
protected:
    void SetUp() override {
        SongListTest::SetUp();
        // The headers' icons and counter icons.
        const uint8_t grey[4] = {128, 128, 128, 255};
        for (const char* icon :
             {"icon_album.png", "icon_song.png", "icon_year.png", "icon_duration.png",
              "icon_artist.png", "icon_folder.png", "icon_genre.png", "icon_plist.png",
              "icon_composer.png", "icon_cat_tempo.png", "icon_sort.png"})
            testing::WriteFlatPng(folder + "/" + icon, 218, 218, grey);
        ASSERT_NO_FATAL_FAILURE(OpenFixtureLibrary("/tmp/kestrov-song-headers-XXXXXX"));
    }
    void TearDown() override {
        songs.ReleaseSongRows();
        CloseFixtureLibrary();
        SongListTest::TearDown();
    }
    // What each row shows, top first: "H" for a header, else the entry id.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (gfx::IPositional* layer : songs.roller.Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            if (row == nullptr)
                out.push_back("?");
            else if (row->ShowsHeader())
                out.push_back("H");
            else
                out.push_back(row->GetEntry() != nullptr ? std::to_string(row->GetEntry()->id)
                                                         : "-");
        }
        return out;
    }
};

TEST_F(SongHeadersTest, AnAlbumListOpensWithItsAlbumHeader) {
    const std::string album = Ask("SELECT guid FROM plist_album WHERE name = 'Album 2'");
    ASSERT_FALSE(album.empty());
    CPlayList list;
    ASSERT_TRUE(list.LoadFromLibrary(5, std::stoull(album), 0));
    list.type = 5;
    list.RebuildIndex();
    list.Rewind();
    const uint32_t count = list.GetEntryCount();
    ASSERT_GE(count, 2u);
    ShowInListView(list);
    const std::vector<std::string> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ("H", rows[0]);
    UIPListFileEntry* first = UIPListFileEntry::FromLayer(songs.roller.Rows().front());
    ASSERT_NE(nullptr, first->GetHeader());
    EXPECT_EQ(5u, first->GetHeader()->kind);
    EXPECT_EQ(20u, first->GetHeader()->subKind);
    // The album's songs follow, one row each, without another header.
    EXPECT_EQ(std::min<size_t>(count + 1, 9), rows.size());
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_NE("H", rows[i]) << i;
}

TEST_F(SongHeadersTest, AListShownFromItsMiddleOpensWithAnEntryRow) {
    // All songs in album order: album headers between the albums.
    CPlayList list;
    ASSERT_TRUE(list.LoadFromLibrary(6, 0, 0));
    list.type = 6;
    list.Sort(4, 0);
    list.RebuildIndex();
    ASSERT_GT(list.GetEntryCount(), 12u);
    PLPosition middle{};
    ASSERT_TRUE(list.PositionAt(middle, 5));
    list.position = middle;
    ShowInListView(list);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(9u, rows.size());
    EXPECT_EQ(std::to_string((*middle.entry)->id), rows[0]);
}

TEST_F(SongHeadersTest, APlaylistHasOneHeaderAtItsTop) {
    const std::string id = Ask("SELECT guid FROM plist_ext_details_v2 LIMIT 1");
    ASSERT_FALSE(id.empty());
    CPlayList list;
    Fill(list, 30);
    list.id = std::stoull(id);
    list.UpdateKey();
    ShowInListView(list);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(9u, rows.size());
    EXPECT_EQ("H", rows[0]);
    EXPECT_EQ("1000", rows[1]);
    // Down to the end: once the top header has left, no header comes
    // again, and the list ends at its end.
    const float row = songs.roller.rowSize;
    int headers = 0;
    for (int i = 0; i < 200; ++i) {
        songs.roller.Scroll(false, 0, ListRoller::kMove, 0, row / 2);
        if (i < 4) continue;
        for (const std::string& r : Rows()) headers += r == "H" ? 1 : 0;
    }
    EXPECT_EQ(0, headers);
    EXPECT_EQ(ListRoller::kAtEnd, songs.roller.edge);
    EXPECT_EQ("1029", Rows().back());
    // And back up: the header stands at the top again, before the first song.
    for (int i = 0; i < 200; ++i) songs.roller.Scroll(false, 0, ListRoller::kMove, 0, -row / 2);
    rows = Rows();
    EXPECT_EQ("H", rows[0]);
    EXPECT_EQ("1000", rows[1]);
    EXPECT_EQ("1001", rows[2]);
    EXPECT_EQ(ListRoller::kAtStart, songs.roller.edge);
}

}  // namespace
}  // namespace ovix::mp::ui
