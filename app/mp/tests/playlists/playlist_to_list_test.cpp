// A read playlist file as a play list: ids against a bit-by-bit CRC-64 (the
// one xz uses), lengths of CUE tracks against files sox made, titles from
// file names and stream URLs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "playlists/kinds/file_kinds.h"
#include "playlists/list_export.h"
#include "playlists/play_list.h"
#include "test_engine.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {
namespace {

using util::testing::Shell;

// CRC-64 with the ECMA-182 polynomial, reflected, all ones in and out.
uint64_t Crc64(const std::string& bytes) {
    uint64_t crc = ~uint64_t{0};
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xC96C5795D7870F42ull : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<PLEntry*> Entries(CPlayList& list) {
    std::vector<PLEntry*> out;
    for (PLGroup* section : list.groups) {
        for (PLEntry* e : section->entries) out.push_back(e);
    }
    return out;
}

class PlaylistToList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        InitFileKindTables();
        folder_ = new std::string(util::testing::MakeTempFolder());
        const std::string& d = *folder_;
        Shell("cd " + d + " && sox -n -r 8000 -c 1 -b 16 a.wav synth 1.25 sine 300");
        // Ten minutes of silence, small as FLAC.
        Shell("cd " + d + " && sox -n -r 8000 -c 1 -b 16 long.wav trim 0 600" +
              " && flac -s -o long.flac long.wav && rm long.wav");
    }
    static void TearDownTestSuite() {
        Shell("rm -rf " + *folder_);
        delete folder_;
    }
    // Reads `text` as the file `name` beside the audio, then loads the list.
    static bool Load(CPlayList& list, const std::string& name, const std::string& text) {
        const std::string path = *folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        CPlaylistFile file;
        file.folder = *folder_;
        if (!file.Open(path, name, nullptr)) return false;
        list.type = kListPlaylistFile;
        list.fileKind = static_cast<uint32_t>(file.kind);
        list.filePath = path;
        return list.LoadPlaylistFile(file);
    }
    static std::string* folder_;
};

std::string* PlaylistToList::folder_ = nullptr;

TEST_F(PlaylistToList, FilesListedTwiceGetTwoIdsAndTheirOwnTexts) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "twice.m3u", "a.wav\nhttp://radio.example/live\na.wav\n"));
    const std::vector<PLEntry*> e = Entries(list);
    ASSERT_EQ(e.size(), 3u);
    const std::string path = *folder_ + "/a.wav";
    EXPECT_EQ(e[0]->id, Crc64(path));
    EXPECT_EQ(e[2]->id, Crc64(path + std::string("\x01\x00\x00\x00", 4)));
    // No tags: the file's name; no title: the stream's URL.
    EXPECT_EQ(util::ToUtf8(e[0]->titleText), "a.wav");
    EXPECT_EQ(util::ToUtf8(e[1]->titleText), "http://radio.example/live");
    EXPECT_EQ(e[1]->pathIsUrl, 1);
    EXPECT_EQ(e[1]->id, Crc64("http://radio.example/live"));
    // The length the engine measures, as soxi gives it.
    const double seconds = std::stod(Shell("soxi -D " + path));
    EXPECT_EQ(e[0]->duration, static_cast<int64_t>(seconds * 1000));
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i]->ordinal, static_cast<int32_t>(i));
        EXPECT_EQ(e[i]->trackTotal, 3);
        EXPECT_EQ(e[i]->cueId, kOtherFileCueId);
    }
}

TEST_F(PlaylistToList, OneFileSheetTracksShareItsPathAndLength) {
    CPlayList list;
    ASSERT_TRUE(Load(list, "long.cue",
                     "PERFORMER \"P\"\nTITLE \"Album\"\nFILE \"long.flac\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 03:00:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 06:40:00\n"));
    const std::vector<PLEntry*> e = Entries(list);
    ASSERT_EQ(e.size(), 3u);
    const int64_t lengths[] = {180000, 220000, 200000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i]->duration, lengths[i]) << i;
        EXPECT_EQ(e[i]->path, e[0]->path);
        EXPECT_EQ(e[i]->cueTrack, i + 1);
        EXPECT_EQ(e[i]->trackNumber, i + 1);
        EXPECT_NE(e[i]->cueId, 0u);
        EXPECT_EQ(util::ToUtf8(e[i]->album), "Album");
        EXPECT_EQ(util::ToUtf8(e[i]->artist), "P");
    }
    EXPECT_EQ(e[0]->FullPath(), *folder_ + "/long.flac");
    EXPECT_NE(e[0]->id, e[1]->id);
}

// Two files: the last track of the first file does not end where the first
// track of the second starts.
TEST_F(PlaylistToList, SheetsOverTwoFilesMeasureEachTrackInItsOwnFile) {
    Shell("cd " + *folder_ + " && cp a.wav b.wav");
    CPlayList list;
    ASSERT_TRUE(Load(list, "two.cue",
                     "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:50\n"
                     "FILE \"b.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n"));
    const std::vector<PLEntry*> e = Entries(list);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->duration, 666);  // 50 frames into a.wav
    EXPECT_EQ(e[1]->duration, 584);  // the rest of a.wav's 1250 ms
    EXPECT_EQ(e[2]->duration, 850);  // b.wav from 400 ms
    EXPECT_EQ(e[1]->FullPath(), *folder_ + "/a.wav");
    EXPECT_EQ(e[2]->FullPath(), *folder_ + "/b.wav");
}

TEST_F(PlaylistToList, RecordsWithoutNumbersGiveNoList) {
    CPlaylistFile file;
    file.kind = kFileKindM3u;
    file.AddEntry().path = "x.flac";
    file.AddEntry().path = "y.flac";
    CPlayList list;
    EXPECT_FALSE(list.LoadPlaylistFile(file));
    EXPECT_EQ(list.GetEntryCount(), 0u);
}

TEST(PlaylistEntryPaths, FolderPathAndSheetFile) {
    CPlaylistFile file;
    file.fileName = "album.flac";
    const struct {
        const char* folder;
        const char* path;
        const char* full;
        uint8_t standalone;
    } cases[] = {
        {"/m", "a.flac", "/m/a.flac", 1},
        {"/m/", "//a.flac", "/m/a.flac", 1},
        {"smb://srv/share", "a.flac", "smb://srv/share\\a.flac", 1},
        {"/m", "", "/m", 1},
        {"", "rel/a.flac", "rel/a.flac", 0},
        {"", "", "album.flac", 0},
    };
    for (const auto& c : cases) {
        auto& e = file.AddEntry();
        e.folder = c.folder;
        e.path = c.path;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string path;
        uint8_t standalone = 9;
        GetPlaylistEntryPath(file, i, path, standalone);
        EXPECT_EQ(path, cases[i].full) << i;
        EXPECT_EQ(standalone, cases[i].standalone) << i;
    }
    std::string untouched = "keep";
    uint8_t flag = 7;
    GetPlaylistEntryPath(file, std::size(cases), untouched, flag);
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(flag, 7);
}

}  // namespace
}  // namespace ovix::mp
