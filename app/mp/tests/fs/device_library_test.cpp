// The device-library and documents schemes: the track marker file, the rules
// on library paths, the library's listing and tests through a connection the
// test stands in for, and the documents translations.
#include "fs/device_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs {
namespace {

using testing::FakeMusicLibrary;
using testing::TestHost;

// Stops at the first Read that returns 0 and appends by count, not as a C string, so the marker's
// zero bytes survive. Its 24 bytes arrive as 7, 7, 7 and 3.
std::string ReadAll(ovix::IFile* file) {
    std::string bytes;
    char block[7];  // odd-sized reads cross the marker's fields
    for (uint32_t got; (got = file->Read(block, sizeof block)) != 0;) bytes.append(block, got);
    return bytes;
}

TEST(DeviceLibrary, ATrackOpensAsTheMarkerNamedByItsPath) {
    // The four letters take offsets 0 to 3 and the 1 sits at offset 4, which the seek further down
    // relies on.
    static const unsigned char kMarker[CFileITRK::kMarkerSize] = {
        'i', 't', 'r', 'k', 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The schemes differ in case, one path has a folder and one goes on after "itrk": all three
    // must open, so neither the scheme's case nor an exact extension is required.
    for (const char* path : {"ITUNES://ABC.ITRK", "itunes://all/123.itrk", "itunes://x.itrk2"}) {
        SCOPED_TRACE(path);
        auto_deref_ptr<ovix::IFile> track(OpenFile(path, 0, "rb", nullptr));
        ASSERT_TRUE(track);
        // The name comes back as it was passed in, capitals included.
        EXPECT_STREQ(track->GetName(), path);
        EXPECT_EQ(track->GetNameLength(), std::strlen(path));
        EXPECT_EQ(track->GetSize(), 24);
        EXPECT_TRUE(track->IsOpen());
        EXPECT_TRUE(track->IsSeekable());
        EXPECT_FALSE(track->IsRemote());
        EXPECT_EQ(track->GetHandle(), nullptr);
        EXPECT_EQ(track->GetTime(), 0);
        EXPECT_EQ(ReadAll(track.get()),
                  std::string(reinterpret_cast<const char*>(kMarker), sizeof kMarker));
        EXPECT_TRUE(track->IsEof());
        // The file stands at its end after ReadAll, so this also shows that a seek back makes it
        // readable again.
        ASSERT_TRUE(track->Seek(4, kSeekBegin));
        unsigned char version[4] = {};
        EXPECT_EQ(track->Read(version, 4), 4u);
        EXPECT_EQ(version[0], 1);
    }
    CFileITRK unopened;
    EXPECT_EQ(unopened.GetName(), nullptr);
    EXPECT_EQ(unopened.GetNameLength(), 0u);
    // A null path gives 3 and leaves the object usable: the next Open on it succeeds with 0.
    EXPECT_EQ(unopened.Open(nullptr, "rb", 0), 3u);
    // Opened twice, it still holds the marker once.
    ASSERT_EQ(unopened.Open("itunes://a.itrk", "rb", 0), 0u);
    // The second Open must replace both marker and name; if it appended, the size would be 48
    // instead of 24.
    ASSERT_EQ(unopened.Open("itunes://b.itrk", "rb", 0), 0u);
    EXPECT_EQ(unopened.GetSize(), 24);
    EXPECT_STREQ(unopened.GetName(), "itunes://b.itrk");
    unopened.AddRef();  // the stack object must not delete itself
}

// The names fail for different reasons: no scheme, no extension, a foreign one, or ".itrk" on a
// folder and not on the last part. "a.ipls" has a playlist's extension but needs the library, and
// no connection is set in this test.
TEST(DeviceLibrary, OnlyTrackAndPlaylistNamesOpen) {
    for (const char* path : {"itunes://a.mp3", "itunes://album.itrk/x", ".itrk", "i",
                             "itunes://noextension", "itunes://a.ipls"}) {
        EXPECT_EQ(OpenITunesFile(path, "rb"), nullptr) << path;
    }
    EXPECT_EQ(OpenITunesFile(nullptr, "rb"), nullptr);
}

// The expected values follow the slashes after the scheme: none or one is a folder, two are not.
// So "all/x.itrk" passes although it looks like a track, while "all//" fails.
TEST(DeviceLibrary, FoldersAreARuleOnThePath) {
    const struct {
        const char* path;
        bool folder;
    } cases[] = {
        {"itunes://", true},       {"ITUNES://", true},
        {"itunes://all", true},    {"itunes://all/x.itrk", true},
        {"itunes://a/b/c", false}, {"itunes://all//", false},
        {"/music", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ITunesDirectoryExists(c.path), c.folder) << c.path;
    EXPECT_FALSE(ITunesDirectoryExists(nullptr));
}

// Without a platform library (Linux), everything that asks the library fails.
TEST(DeviceLibrary, WithoutAConnectionTheLibraryAnswersNothing) {
    oxa::fs::dir_list list;
    // The old entry shows that a listing which fails still empties the list, so a caller never
    // takes earlier names for its result.
    list.add("stale");
    EXPECT_EQ(ListITunesDirectory(list, "itunes://"), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ITunesFileExists("itunes://1.itrk"));
    EXPECT_EQ(OpenITunesFile("itunes://1.ipls", "rb"), nullptr);
}

TEST(DeviceLibrary, TheConnectionListsTestsAndOpensPlaylists) {
    kestrov::testing::TempDir dir{"fs-itunes"};
    ASSERT_TRUE(dir.ok());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // playlist is opened.
    std::ofstream(dir.File("list.txt")) << "Favourites\n1.itrk\n";
    FakeMusicLibrary library;
    library.items = {"1.itrk", "2.itrk", "9.ipls"};
    library.playlist = dir.File("list.txt");
    TestHost host;
    // The library is found by this id through the host; both are locals, which is why the host is
    // unset before the test returns.
    host.connections[kMusicLibraryConnectionId] = &library;
    SetSourcesHost(&host);

    oxa::fs::dir_list list;
    // Nothing is excluded and every kind is included. The count of 3 would expose a duplicate that
    // the set below hides.
    EXPECT_EQ(ListDirectory(list, "itunes://", 0, 0xFFFFFFFFu), 3u);
    std::set<std::string> names;
    for (const auto& entry : list) {
        names.insert(entry.name);
        EXPECT_EQ(entry.attributes, oxa::fs::kind_file);
    }
    EXPECT_EQ(names, (std::set<std::string>{"1.itrk", "2.itrk", "9.ipls"}));
    // The library knows the item as "2.itrk", so the "all/" folder must not stop the match.
    EXPECT_TRUE(FileExists("itunes://all/2.itrk", 0));
    EXPECT_FALSE(FileExists("itunes://all/3.itrk", 0));
    // The same item without the scheme is refused: the name alone is not enough.
    EXPECT_FALSE(ITunesFileExists("/all/2.itrk"));
    {
        auto_deref_ptr<ovix::IFile> playlist(OpenFile("itunes://9.ipls", 0, "rb", nullptr));
        ASSERT_TRUE(playlist);
        EXPECT_EQ(ReadAll(playlist.get()), "Favourites\n1.itrk\n");
    }
    // Nothing is deleted, renamed or made in the library.
    EXPECT_FALSE(DeleteFile("itunes://1.itrk", 0));
    EXPECT_FALSE(RemoveDirectory("itunes://", 0, true));
    EXPECT_FALSE(CreateDirectory("itunes://x", 0));
    // A library that is not ready answers like none.
    library.availability = 1;
    EXPECT_EQ(ListITunesDirectory(list, "itunes://"), 0u);
    EXPECT_FALSE(ITunesFileExists("itunes://all/2.itrk"));
    // Checked after the unavailable calls too, so a path that gives up early without releasing its
    // reference would leave the count above 1.
    EXPECT_EQ(library.references.load(), 1);  // every fetched reference went back
    SetSourcesHost(nullptr);
}

// "(none)" marks a refused path, so it can't be mistaken for a translation that came out empty.
std::string ResolveDoc(const char* path) {
    std::string out;
    CUniString<std::string> view(out);
    return ResolveIDocPath(view, path) ? out : "(none)";
}

std::string MakeDoc(const std::string& path) {
    std::string out;
    CUniString<std::string> view(out);
    return MakeIDocPath(view, path.c_str(), static_cast<uint32_t>(path.size())) ? out : "(none)";
}

TEST(Documents, PathsTranslateBothWays) {
    SetDocumentsFolder("/var/app/Documents");
    const struct {
        const char* prefixed;
        const char* real;
    } cases[] = {
        {"idoc://KestrovPX/playlists/a.m3u8", "/var/app/Documents/KestrovPX/playlists/a.m3u8"},
        {"IDOC://a", "/var/app/Documents/a"},
        {"idoc://", "/var/app/Documents/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveDoc(c.prefixed), c.real) << c.prefixed;
    EXPECT_EQ(MakeDoc("/var/app/Documents/KestrovPX/playlists/a.m3u8"),
              "idoc://KestrovPX/playlists/a.m3u8");
    // The folder itself becomes the bare scheme, while the way back adds a slash, so this pair
    // does not round-trip to the same text.
    EXPECT_EQ(MakeDoc("/var/app/Documents"), "idoc://");
    // The match must end at a path separator; a plain prefix compare would accept this sibling
    // folder.
    EXPECT_EQ(MakeDoc("/var/app/DocumentsOld/a"), "(none)");
    EXPECT_EQ(ResolveDoc("idoc://../secret"), "(none)");
    // The depth counts, not just the first step: "a" goes down one, the first ".." returns to the
    // folder and the second leaves it.
    EXPECT_EQ(ResolveDoc("idoc://a/../../secret"), "(none)");
    EXPECT_EQ(ResolveDoc("/var/app/Documents/a"), "(none)");
    EXPECT_EQ(ResolveDoc(nullptr), "(none)");
    SetDocumentsFolder("");
    EXPECT_EQ(MakeDoc("/a"), "(none)");
}

}  // namespace
}  // namespace ovix::mp::fs
