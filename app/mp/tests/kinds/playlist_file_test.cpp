// Play-list files: the reader slot, and CUE sheets carried in a tag handed to
// the installed reader as a sheet beside the file that carries them.
#include "kinds/playlist_file.h"

#include <gtest/gtest.h>

#include <string>

#include "oxalib/file.h"
#include "test_engine.h"

namespace ovix::mp::playlists {
namespace {

// Keeps what it was given; reads one entry when the stream holds text.
class RecordingReader : public IPlaylistReader {
public:
    bool Open(CPlaylistFile& list, const std::string& path, const std::string& name,
              ovix::IFile* file) override {
        this->path = path;
        this->name = name;
        folder = list.folder;
        text.clear();
        char buffer[256];
        for (uint32_t n; file != nullptr && (n = file->Read(buffer, sizeof buffer)) > 0;) {
            text.append(buffer, n);
        }
        if (text.empty()) return false;
        list.kind = 3;
        list.AddEntry().path = "named in the sheet.wav";
        return true;
    }
    std::string path, name, folder, text;
};

TEST(PlaylistReaderSlot, EmbeddedSheetsGoThroughTheInstalledReader) {
    util::testing::BindEngine();
    ITagCollection* tags = util::testing::NewTags();
    util::testing::AddText16(tags, "TNID__CUESHEET", "FILE \"\xC3\xA4.wav\" WAVE\n");

    // Without an installed reader nothing can read the sheet.
    CPlaylistFile none;
    EXPECT_FALSE(ReadEmbeddedCueSheet(tags, "/m", "a.flac", &none));

    RecordingReader reader;
    SetPlaylistReader(&reader);
    CPlaylistFile list;
    ASSERT_TRUE(ReadEmbeddedCueSheet(tags, "/m", "a.flac", &list));
    EXPECT_EQ(reader.path, "/m/a.flac.cue");
    EXPECT_EQ(reader.name, "a.flac");
    EXPECT_EQ(reader.folder, "/m");
    EXPECT_EQ(reader.text, "FILE \"\xC3\xA4.wav\" WAVE\n");  // a UTF-16 tag arrives as UTF-8
    EXPECT_EQ(list.fileName, "a.flac");
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_TRUE(list.entries[0]->path.empty());  // every track plays the carrying file

    ITagCollection* empty = util::testing::NewTags();
    CPlaylistFile untouched;
    untouched.title = "keep";
    EXPECT_FALSE(ReadEmbeddedCueSheet(empty, "/m", "a.flac", &untouched));
    EXPECT_EQ(untouched.title, "keep");
    EXPECT_FALSE(ReadEmbeddedCueSheet(nullptr, "/nowhere", "missing.flac", &untouched));
    SetPlaylistReader(nullptr);
    empty->Release();
    tags->Release();
}

}  // namespace
}  // namespace ovix::mp::playlists
