// The music library over a manifest: the names it lists and when it falls
// back to the song, podcast and audiobook lists, the existence test through
// the id index (decimal and hexadecimal names, letter case), the playlist
// files byte for byte, and the host handing the connection out through its
// media callback only when a manifest was given.
#include "linux/music_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "kestrov/testing.h"
#include "linux/platform_state.h"
#include "linux/run_end.h"

namespace ovix::mp::host::testing {
namespace {

// The one library most cases use: items 11 and 42 with their types, some the
// library would give without a usable id or with a video type, and three
// playlists (7 "Road", 8 without a name, 9 empty and unnamed, one without an id).
constexpr char kManifest[] = R"({
  "items": [
    {"id": 11, "type": 1},
    {"type": 1},
    {"id": 12, "type": 1},
    {"id": 13, "type": 1024},
    {"id": "fourteen", "type": 1},
    {"id": 15},
    {"id": 42, "type": 255}
  ],
  "songs": [{"id": 500, "type": 1}],
  "playlists": [
    {"id": 7, "name": "Road", "items": [11, 42]},
    {"name": "no id", "items": [11]},
    {"id": 8, "items": [12, "x", 11]},
    {"id": 9, "name": ""}
  ]
})";

// Every item without an audio type: the song, podcast and audiobook lists
// stand in.
constexpr char kVideoOnly[] = R"({
  "items": [{"id": 1, "type": 256}],
  "songs": [{"id": 2, "type": 1}, {"id": 3, "type": 1}],
  "podcasts": [{"id": 4, "type": 2}],
  "audiobooks": [{"id": 5, "type": 4}],
  "playlists": [{"id": 6, "name": "P", "items": []}]
})";

struct Names {
    std::vector<std::string> seen;
    size_t stop_after = SIZE_MAX;
};

bool Collect(void* user, const void* item) {
    auto* names = static_cast<Names*>(user);
    names->seen.emplace_back(static_cast<const char*>(item));
    return names->seen.size() < names->stop_after;
}

bool Unreachable(void*, const void*) {
    ADD_FAILURE() << "the existence test called its callback";
    return true;
}

class MusicLibrary : public ::testing::Test {
protected:
    // Loads `manifest` and makes a connection over it.
    void Load(const char* manifest) {
        const std::string path = dir_.File("library.json");
        std::ofstream(path) << manifest;
        std::string error;
        ASSERT_TRUE(LoadMusicLibrary(path, library_, error)) << error;
        connection_.reset(new CMPMediaDBConnectionItunes(library_, cache_));
    }

    // The whole content of a playlist file opened by name.
    std::string ReadPlaylist(const char* name) {
        ovix::auto_deref_ptr<ovix::IFile> file(connection_->OpenFile(name, "rb"));
        if (!file) return "<null>";
        EXPECT_STREQ(file->GetName(), name);
        EXPECT_EQ(file->GetNameLength(), std::strlen(name));
        EXPECT_TRUE(file->IsOpen());
        std::string bytes;
        char chunk[5];
        while (const uint32_t n = file->Read(chunk, sizeof chunk)) bytes.append(chunk, n);
        EXPECT_TRUE(file->IsEof());
        EXPECT_EQ(file->GetSize(), static_cast<int64_t>(bytes.size()));
        return bytes;
    }

    kestrov::testing::TempDir dir_{"music_library"};
    SMusicLibrary library_;
    SMediaLibraryIdCache cache_;
    ovix::auto_deref_ptr<CMPMediaDBConnectionItunes> connection_;
};

TEST_F(MusicLibrary, ListsAudioItemsThenPlaylistsAndStopsWhenAsked) {
    Load(kManifest);
    Names names;
    EXPECT_EQ(connection_->Enumerate(&Collect, &names, 0, nullptr), 6);
    EXPECT_EQ(names.seen, (std::vector<std::string>{"11.itrk", "12.itrk", "42.itrk", "7.ipls",
                                                    "8.ipls", "9.ipls"}));

    Names first;
    first.stop_after = 1;
    EXPECT_EQ(connection_->Enumerate(&Collect, &first, 0, nullptr), 1);
    EXPECT_EQ(first.seen, std::vector<std::string>{"11.itrk"});

    Names none;
    for (uint32_t mode : {0u, 1u, 2u})
        EXPECT_EQ(connection_->Enumerate(nullptr, &none, mode, "11.itrk"), 0);
    EXPECT_EQ(connection_->Enumerate(&Collect, &none, 2, nullptr), 0);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(MusicLibrary, WithoutAudioItemsTheSongPodcastAndAudiobookListsStandIn) {
    Load(kVideoOnly);
    Names names;
    EXPECT_EQ(connection_->Enumerate(&Collect, &names, 0, nullptr), 5);
    EXPECT_EQ(names.seen,
              (std::vector<std::string>{"2.itrk", "3.itrk", "4.itrk", "5.itrk", "6.ipls"}));
    // A stop inside the songs ends everything: no podcast, no playlist.
    Names stopped;
    stopped.stop_after = 2;
    EXPECT_EQ(connection_->Enumerate(&Collect, &stopped, 0, nullptr), 2);
    EXPECT_EQ(stopped.seen, (std::vector<std::string>{"2.itrk", "3.itrk"}));
}

TEST_F(MusicLibrary, ExistenceTestsGoThroughTheIdIndex) {
    Load(kManifest);
    struct Case {
        const char* path;
        int32_t exists;
    };
    const Case cases[] = {
        {"11.itrk", 1},      {"itunes://12.ITRK", 1}, {"0x0C.itrk", 1}, {"#2a.iTrK", 1},
        {"a\\b/42.itrk", 1}, {"13.itrk", 0},          {"12.mp3", 0},    {"abc.itrk", 0},
        {"0.itrk", 0},       {"7.ipls", 1},           {"x/7.IPLS", 1},  {"11.ipls", 0},
        {"7.itrk", 0},       {"1.itrk", 0},           {nullptr, 0},     {"500.itrk", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection_->Enumerate(&Unreachable, nullptr, 1, c.path), c.exists)
            << (c.path != nullptr ? c.path : "null");
    }
    // Three tracks and three playlists were accepted into the index.
    {
        std::lock_guard<std::mutex> lock(cache_.mutex);
        EXPECT_EQ(cache_.count, 6u);
        EXPECT_EQ(cache_.tracks.size(), 3u);
        EXPECT_EQ(cache_.playlists.size(), 3u);
    }
    // The index answers until it is emptied; then it fills again.
    library_.items.push_back({99, 1});
    EXPECT_EQ(connection_->Enumerate(&Unreachable, nullptr, 1, "99.itrk"), 0);
    ClearMediaLibraryIdCache(cache_);
    EXPECT_EQ(connection_->Enumerate(&Unreachable, nullptr, 1, "99.itrk"), 1);
}

TEST_F(MusicLibrary, ExistsAsksOnlyTheNameAndTheLibraryIsReadOnly) {
    Load(kManifest);
    EXPECT_TRUE(connection_->Exists("123.ipls", 1));
    EXPECT_TRUE(connection_->Exists("99999.IPLS", 2));  // no such playlist: still true
    EXPECT_TRUE(connection_->Exists("x.ipls", 1));
    EXPECT_FALSE(connection_->Exists("1.ipl", 1));
    EXPECT_FALSE(connection_->Exists("11.itrk", 1));
    EXPECT_FALSE(connection_->Exists(".ipls", 1));
    EXPECT_FALSE(connection_->Exists(nullptr, 1));
    EXPECT_FALSE(connection_->CreateDirectory("a"));
    EXPECT_FALSE(connection_->Remove("7.ipls", 1));
    EXPECT_FALSE(connection_->Move("7.ipls", "8.ipls", 1));
    EXPECT_EQ(connection_->GetError(), 0);
}

TEST_F(MusicLibrary, PlaylistFilesRenderTheirNameAndItemsByteForByte) {
    Load(kManifest);
    using namespace std::string_literals;
    // "Road" with the items 11 and 42: 24 bytes.
    const std::string road =
        "Road\n\0"s
        "11.itrk\n\0"s
        "42.itrk\n\0"s;
    ASSERT_EQ(road.size(), 24u);
    EXPECT_EQ(ReadPlaylist("x/7.IPLS"), road);
    EXPECT_EQ(ReadPlaylist("itunes://7.ipls"), road);
    EXPECT_EQ(ReadPlaylist("0x7.ipls"), road);
    // No name; an item without a persistent id renders as 0.
    EXPECT_EQ(ReadPlaylist("8.ipls"),
              "unnamed playlist\n\0"s
              "12.itrk\n\0"s
              "0.itrk\n\0"s
              "11.itrk\n\0"s);
    EXPECT_EQ(ReadPlaylist("9.ipls"), "unnamed playlist\n\0"s);
    for (const char* refused : {"1.ipl", "abcd", "7.itrk", "12345.ipls", "0.ipls", "abc.ipls"})
        EXPECT_EQ(ReadPlaylist(refused), "<null>") << refused;
}

TEST_F(MusicLibrary, PlaylistFileOpenAnswersAndForwarding) {
    Load(kManifest);
    ovix::auto_deref_ptr<CFileIPLS> file(new CFileIPLS(library_));
    EXPECT_EQ(file->Open(nullptr, "rb", 0), 3u);
    EXPECT_EQ(file->Open("0.ipls", "rb", 0), 8u);
    EXPECT_EQ(file->Open("55.ipls", "rb", 0), 8u);
    ASSERT_EQ(file->Open("7.ipls", "rb", 0), 0u);
    EXPECT_TRUE(file->IsSeekable());
    EXPECT_FALSE(file->IsRemote());
    EXPECT_EQ(file->GetTime(), 0);
    EXPECT_EQ(file->GetHandle(), nullptr);
    EXPECT_TRUE(file->Seek(6, ovix::kSeekBegin));
    char line[9] = {};
    EXPECT_EQ(file->Read(line, 9), 9u);
    EXPECT_EQ(std::string(line, 9), std::string("11.itrk\n\0", 9));
    EXPECT_EQ(file->Tell(), 15);
    EXPECT_EQ(file->Write("x", 1), 0u);  // opened for reading
    EXPECT_FALSE(file->CanWrite());
    EXPECT_EQ(file->Close(), 0);
    EXPECT_TRUE(file->IsOpen());
}

TEST_F(MusicLibrary, ManifestsOfTheWrongFormAreRefused) {
    const char* bad[] = {"[1, 2]", "{\"items\": 5}", "{\"playlists\": [{\"items\": 3}]}",
                         "{\"songs\": [7]}", "not json"};
    for (const char* text : bad) {
        const std::string path = dir_.File("bad.json");
        std::ofstream(path) << text;
        SMusicLibrary out;
        std::string error;
        EXPECT_FALSE(LoadMusicLibrary(path, out, error)) << text;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    }
    std::string error;
    SMusicLibrary out;
    EXPECT_FALSE(LoadMusicLibrary(dir_.File("missing.json"), out, error));
}

using MusicLibraryHost = HostFixture;

TEST_F(MusicLibraryHost, TheCallbackHandsOutTheManifestsLibraryOnly) {
    const std::string manifest = Dir().File("library.json");
    std::ofstream(manifest) << kManifest;
    struct Answers {
        int32_t music = -1, granted = -1;
        IMPMediaDBConnection* out = nullptr;
        std::string playlist;
        int32_t exists = -1;
    } got;
    FakeCore().on_surface = [&got] {
        auto media = Cell<GetMediaDbConnectionFn>(kCallbackGetMediaDbConnection);
        SMediaDbConnectionId id{kMediaDbGrantedFoldersId, kMediaDbConnectionVersion,
                                kMediaDbConnectionFamily};
        got.granted = media(&id, &got.out);
        if (got.out != nullptr) got.out->Release();
        got.out = nullptr;
        id.id = kMediaDbMusicLibraryId;
        got.music = media(&id, &got.out);
        if (got.out == nullptr) return;
        // The caller's protocol: check, one operation, release.
        got.exists = got.out->GetError() == 0
                         ? got.out->Enumerate(&Unreachable, nullptr, 1, "itunes://0x2A.itrk")
                         : -1;
        if (ovix::IFile* file = got.out->OpenFile("itunes://7.ipls", "rb")) {
            char bytes[64];
            got.playlist.assign(bytes, file->Read(bytes, sizeof bytes));
            file->Release();
        }
        got.out->Release();
    };
    ASSERT_EQ(Run({"--music-library", manifest}), kExitOk) << Log();
    EXPECT_EQ(got.granted, kMediaDbFound);  // the granted folders' own connection
    EXPECT_EQ(got.music, kMediaDbFound);
    EXPECT_EQ(got.exists, 1);
    EXPECT_EQ(got.playlist, std::string("Road\n\0"
                                        "11.itrk\n\0"
                                        "42.itrk\n\0",
                                        24));

    const std::string broken = Dir().File("broken.json");
    std::ofstream(broken) << "{\"items\": 1}";
    EXPECT_NE(Run({"--music-library", broken}), kExitOk);
}

}  // namespace
}  // namespace ovix::mp::host::testing
