// The platform places: their translation, the granted-folder list and its
// natural order, and the kind-8 file calls through a granted-folder
// connection that the test stands in for over real folders.
#include "fs/platform_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fs/file_dispatch.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"
#include "util/text.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::FakeGrantedFolders;
using testing::TestHost;
using testing::Text;

std::string ResolvePlace(const char* path) {
    std::string out;
    CUniString<std::string> view(out);
    return ResolveUwpPath(view, path) ? out : "(none)";
}

TEST(Places, PlaceTextsResolveAgainstTheirFolder) {
    // The music folder outlives a test, so the tests here set it before relying on it and clear it
    // when done.
    SetMusicPlaceFolder("");
    EXPECT_EQ(ResolvePlace("uwps:///private/var/a.flac"), "/private/var/a.flac");
    EXPECT_EQ(ResolvePlace("uwps://"), "");
    // With no music folder the rest of the text stands alone, with no slash put in front.
    EXPECT_EQ(ResolvePlace("uwpm://x/y"), "x/y");
    EXPECT_EQ(ResolvePlace("uwpd://x/y"), "x/y");
    SetMusicPlaceFolder("/M");
    // The scheme matches in either case, and one slash joins folder and rest. An empty rest still
    // gets that slash, hence "/M/" below.
    EXPECT_EQ(ResolvePlace("UWPM://x/y"), "/M/x/y");
    EXPECT_EQ(ResolvePlace("uwpm://"), "/M/");
    EXPECT_EQ(ResolvePlace("/M/x"), "(none)");
    EXPECT_EQ(ResolvePlace(nullptr), "(none)");

    std::string out;
    CUniString<std::string> view(out);
    EXPECT_TRUE(MakeMusicPlaceUrl(view, "/M//x/y", 0));
    EXPECT_EQ(out, "uwpm://x/y");
    // "/Music/x" begins with the letters of "/M" but is not inside that folder, so a match must
    // end at a separator.
    EXPECT_FALSE(MakeMusicPlaceUrl(view, "/Music/x", 0));
    SetMusicPlaceFolder("");
    EXPECT_FALSE(MakeMusicPlaceUrl(view, "/M/x", 0));
}

TEST(Places, StepsUpResolveWhenThePathExists) {
    kestrov::testing::TempDir dir{"fs-places"};
    ASSERT_TRUE(dir.ok());
    stdfs::create_directories(dir.File("a/b"));
    // canonical() also follows links in the temporary folder's own path, so the expected text is
    // built the same way.
    const std::string canonical = stdfs::canonical(dir.File("a")).string();
    EXPECT_EQ(ResolvePlace(("uwps://" + dir.path() + "/a/b/..").c_str()), canonical);
    // A path that does not exist cannot be made canonical, so its ".." stays in the text as given.
    const std::string missing = "uwps://" + dir.path() + "/none/../x";
    EXPECT_EQ(ResolvePlace(missing.c_str()), dir.path() + "/none/../x");
}

TEST(Places, GrantedFoldersBecomeSortedRoots) {
    // The first entry, "A", becomes the music folder and is no root. The others become roots, the
    // empty entries are skipped, and X1, x2, x10 come out by number whatever their case.
    SetGrantedFolders("A;x10;;x2;X1;");
    EXPECT_EQ(MusicPlaceFolder(), "A");
    EXPECT_EQ(GrantedPlaceRoots(),
              (std::vector<std::string>{"uwps://X1", "uwps://x2", "uwps://x10"}));
    EXPECT_EQ(AddGrantedPlace("x01"), "uwps://x01");
    EXPECT_EQ(AddGrantedPlace("x01"), "uwps://x01");  // granted again: still one root
    EXPECT_EQ(GrantedPlaceRoots(),
              (std::vector<std::string>{"uwps://x01", "uwps://X1", "uwps://x2", "uwps://x10"}));
    EXPECT_EQ(RemoveGrantedPlace("x2"), "uwps://x2");
    // Removing a name that was never granted still returns its URL and leaves the list as it was.
    EXPECT_EQ(RemoveGrantedPlace("nothing"), "uwps://nothing");
    EXPECT_EQ(GrantedPlaceRoots(),
              (std::vector<std::string>{"uwps://x01", "uwps://X1", "uwps://x10"}));
    SetGrantedFolders("");
    EXPECT_TRUE(GrantedPlaceRoots().empty());
    SetGrantedFolders(nullptr);
    EXPECT_TRUE(GrantedPlaceRoots().empty());
    // SetGrantedFolders made "A" the music folder above, so it is cleared for the tests that
    // follow.
    SetMusicPlaceFolder("");
    EXPECT_TRUE(IsUwpPath("uwpd://x"));
    EXPECT_FALSE(IsUwpPath("/x"));
}

// Digit runs compare by value, so 2 comes before 10. On equal values the one with the leading zero
// goes first, which places x01 ahead of X1 in the root list. Texts that differ only in case are
// less in neither direction.
TEST(Places, NaturalOrderOfRoots) {
    EXPECT_TRUE(util::NaturalLess("x2", "x10"));
    EXPECT_FALSE(util::NaturalLess("x10", "x2"));
    EXPECT_TRUE(util::NaturalLess("x01", "x1"));
    EXPECT_FALSE(util::NaturalLess("ABC", "abc"));
    EXPECT_FALSE(util::NaturalLess("abc", "ABC"));
    EXPECT_TRUE(util::NaturalLess("a b", "ac"));
}

// Linux has no granted-folder connection: every place operation fails.
TEST(Places, WithoutAConnectionNothingIsReached) {
    kestrov::testing::TempDir dir{"fs-places"};
    ASSERT_TRUE(dir.ok());
    // The file really is on disk, so the failures below show that a place path does not fall back
    // to the plain file calls.
    std::ofstream(dir.File("f")) << "x";
    const std::string place = "uwps://" + dir.path();
    EXPECT_EQ(OpenFile((place + "/f").c_str(), 0, "rb", nullptr), nullptr);
    EXPECT_FALSE(FileExists((place + "/f").c_str(), 0));
    EXPECT_FALSE(DirectoryExists(place.c_str(), 0));
    oxa::fs::dir_list list;
    EXPECT_EQ(ListDirectory(list, place, 0, 0xFFFFFFFFu), 0u);
    EXPECT_FALSE(DeleteFile((place + "/f").c_str(), 0));
    EXPECT_FALSE(RemoveDirectory(place.c_str(), 0, true));
    EXPECT_TRUE(stdfs::exists(dir.File("f")));
}

class GrantedPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(dir.ok());
        host.connections[kGrantedFoldersConnectionId] = &connection;
        SetSourcesHost(&host);
        stdfs::create_directories(dir.File("Music/sub/deeper"));
        std::ofstream(dir.File("Music/a.flac")) << "a";
        std::ofstream(dir.File("Music/.hidden")) << "h";
        std::ofstream(dir.File("Music/sub/b.mp3")) << "b";
        std::ofstream(dir.File("Music/sub/deeper/c.ogg")) << "c";
        SetMusicPlaceFolder(dir.path());
    }
    void TearDown() override {
        SetMusicPlaceFolder("");
        SetSourcesHost(nullptr);
        // The one reference left is the fixture's own; a higher count means that a file call kept
        // one.
        EXPECT_EQ(connection.references.load(), 1);  // every fetched reference went back
    }

    kestrov::testing::TempDir dir{"fs-granted"};
    FakeGrantedFolders connection;
    TestHost host;
};

TEST_F(GrantedPlaces, ListingsKeepTheDotsAndTheMasks) {
    const struct {
        // Kinds to leave out and kinds to let in. The two dot entries pass every mask, ".hidden"
        // is never listed, and the last row still lists "sub" with an include mask of 0.
        uint32_t exclude, include;
        std::set<std::string> names;
    } cases[] = {
        {0, 0xFFFFFFFFu, {".", "..", "a.flac", "sub"}},
        {oxa::fs::kind_directory, 0xFFFFFFFFu, {".", "..", "a.flac"}},
        {0, oxa::fs::kind_file, {".", "..", "a.flac"}},
        {oxa::fs::kind_file, 0, {".", "..", "sub"}},
    };
    for (const char* folder : {"uwpm://Music", "uwpm://Music/"}) {
        for (const auto& c : cases) {
            oxa::fs::dir_list list;
            // An entry already in the list must be gone afterwards: listing replaces the contents
            // and does not append.
            list.add("stale");
            EXPECT_EQ(ListDirectory(list, folder, c.exclude, c.include), c.names.size());
            std::set<std::string> names;
            for (const auto& entry : list) {
                names.insert(entry.name);
                // With ".hidden" left out, only "." and ".." begin with a dot, and both are
                // reported as directories.
                const bool folder_entry = entry.name == "sub" || entry.name[0] == '.';
                EXPECT_EQ(entry.attributes,
                          folder_entry ? oxa::fs::kind_directory : oxa::fs::kind_file);
            }
            EXPECT_EQ(names, c.names) << folder;
        }
    }
}

TEST_F(GrantedPlaces, FileCallsGoThroughTheConnection) {
    EXPECT_TRUE(FileExists("uwpm://Music/a.flac", 0));
    EXPECT_FALSE(FileExists("uwpm://Music/sub", 0));
    EXPECT_TRUE(DirectoryExists("uwpm://Music/sub", 0));
    {
        // The block ends this file's scope before a.flac is renamed below.
        auto_deref_ptr<ovix::IFile> file(OpenFile("uwpm://Music/a.flac", 0, "rb", nullptr));
        ASSERT_TRUE(file);
        char c = 0;
        EXPECT_EQ(file->Read(&c, 1), 1u);
        EXPECT_EQ(c, 'a');
    }
    ASSERT_TRUE(CreateDirectory("uwpm://Music/new", 0));
    EXPECT_TRUE(stdfs::is_directory(dir.File("Music/new")));
    ASSERT_TRUE(RenameFile(Text("uwpm://Music/new"), Text("uwpm://Music/renamed")));
    EXPECT_TRUE(stdfs::is_directory(dir.File("Music/renamed")));
    ASSERT_TRUE(RenameFile(Text("uwpm://Music/a.flac"), Text("uwps://" + dir.path() + "/a.flac")));
    EXPECT_TRUE(stdfs::exists(dir.File("a.flac")));
    ASSERT_TRUE(DeleteFile("uwpm://a.flac", 0));
    EXPECT_FALSE(stdfs::exists(dir.File("a.flac")));
    EXPECT_FALSE(DeleteFile("uwpm://Music/sub", 0));  // a folder is no file
}

TEST_F(GrantedPlaces, RemovingATreeWalksItThroughTheConnection) {
    // The contents go (hidden items are not listed, so they stay), then the
    // folder itself only with the flag.
    ASSERT_TRUE(RemoveDirectory("uwpm://Music/sub", 0, false));
    EXPECT_TRUE(stdfs::is_directory(dir.File("Music/sub")));
    // "deeper" and its c.ogg are gone too: the flag spares only the folder named in the call, not
    // the folders below it.
    EXPECT_TRUE(stdfs::is_empty(dir.File("Music/sub")));
    ASSERT_TRUE(RemoveDirectory("uwpm://Music/sub", 0, true));
    EXPECT_FALSE(stdfs::exists(dir.File("Music/sub")));
    // The hidden file keeps the folder from going: the folder's own removal
    // decides.
    EXPECT_FALSE(RemoveDirectory("uwpm://Music", 0, true));
    EXPECT_TRUE(stdfs::exists(dir.File("Music/.hidden")));
    // The call returned false, yet the listed contents were already deleted; a failed removal is
    // not undone.
    EXPECT_FALSE(stdfs::exists(dir.File("Music/a.flac")));
}

TEST_F(GrantedPlaces, AConnectionThatIsNotReadyAnswersLikeNone) {
    // The host still hands out the connection here, so TearDown's count also checks that the
    // refusing paths give their references back.
    connection.availability = 1;
    oxa::fs::dir_list list;
    EXPECT_EQ(ListDirectory(list, "uwpm://Music", 0, 0xFFFFFFFFu), 0u);
    EXPECT_FALSE(FileExists("uwpm://Music/a.flac", 0));
    EXPECT_FALSE(DeleteFile("uwpm://Music/a.flac", 0));
    EXPECT_TRUE(stdfs::exists(dir.File("Music/a.flac")));
}

}  // namespace
}  // namespace ovix::mp::fs
