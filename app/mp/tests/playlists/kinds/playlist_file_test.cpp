// Play-list files: CUE sheets carried in a FLAC file's tag (written by
// metaflac), read as if they were a sheet beside the file.
#include "playlists/kinds/playlist_file.h"

#include <gtest/gtest.h>

#include <string>

#include "test_engine.h"

namespace ovix::mp::playlists {
namespace {

using util::testing::Shell;

// Builds a tone with a cue sheet in a temporary folder once for the whole suite, stores the sheet
// in a FLAC tag and encodes an MP3 without one, then checks what ReadEmbeddedCueSheet makes of
// each.
class StreamSources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        folder_ = new std::string(util::testing::MakeTempFolder());
        const std::string& d = *folder_;
        util::testing::MakeToneWithCueSheet(d);
        // The sheet's text becomes the tag's value, so sheet.txt and tagged.flac must be in the
        // folder before this runs.
        Shell("cd " + d + " && metaflac --set-tag-from-file=CUESHEET=sheet.txt tagged.flac");
        Shell("cd " + d + " && lame --silent tone.wav tagged.mp3");
    }
    static void TearDownTestSuite() {
        Shell("rm -rf " + *folder_);
        delete folder_;
    }
    static std::string* folder_;
};

std::string* StreamSources::folder_ = nullptr;

TEST_F(StreamSources, EmbeddedCueSheet) {
    CPlaylistFile list;
    // With no tag collection passed, the sheet has to come from the file that the folder and name
    // point to.
    ASSERT_TRUE(ReadEmbeddedCueSheet(nullptr, *folder_, "tagged.flac", &list));
    EXPECT_EQ(list.kind, 3u);
    EXPECT_EQ(list.folder, *folder_);
    EXPECT_EQ(list.fileName, "tagged.flac");
    EXPECT_EQ(list.title, "Cue Album");
    EXPECT_EQ(list.performer, "Cue Artist");
    EXPECT_EQ(list.genre, "Jazz");
    EXPECT_EQ(list.date, "2001");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1]->title, "Two");
    EXPECT_EQ(list.entries[1]->artist, "Guest");
    // In milliseconds: a start of 00:01:15 gives 1000 + 15 * 1000 / 75 = 1200.
    EXPECT_EQ(list.entries[1]->start, 1200);  // mm:ss:ff, 75 frames a second
    EXPECT_TRUE(list.entries[0]->path.empty());

    // A read that finds no sheet must leave the caller's list as it was.
    CPlaylistFile untouched;
    untouched.title = "keep";
    EXPECT_FALSE(ReadEmbeddedCueSheet(nullptr, *folder_, "tagged.mp3", &untouched));
    EXPECT_EQ(untouched.title, "keep");
    EXPECT_FALSE(ReadEmbeddedCueSheet(nullptr, *folder_, "missing.flac", &untouched));
}

}  // namespace
}  // namespace ovix::mp::playlists
