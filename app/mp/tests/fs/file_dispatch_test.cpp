// The file calls by source kind: local, mounted and documents paths through
// the foundation, checked against what std::filesystem sees; every kind that
// cannot be reached here answers its failure value and touches nothing.
#include "fs/file_dispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "captured_log.h"
#include "fs/documents.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"
#include "shares/web_files.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::Text;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Names(const oxa::fs::dir_list& list) {
    std::set<std::string> names;
    for (const auto& entry : list) names.insert(entry.name);
    return names;
}

class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    // The unreachable servers' attempts keep their handles for the next
    // command to the same server, as the player's stop lets them go.
    void TearDown() override { ClearWebHandles(); }
    kestrov::testing::TempDir dir{"fs-dispatch"};
};

TEST_F(LocalFiles, OpenWritesAndReadsThroughTheFoundationFile) {
    const std::string path = dir.File("song.bin");
    const std::string bytes = std::string("\0\x01payload\xff", 10);
    {
        auto_deref_ptr<ovix::IFile> out(OpenFile(path.c_str(), 0, "wb", nullptr));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }
    EXPECT_EQ(Read(path), bytes);
    auto_deref_ptr<ovix::IFile> in(OpenFile(path.c_str(), 0, "rb", nullptr));
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->IsSeekable());
    char back[32] = {};
    EXPECT_EQ(in->Read(back, sizeof back), bytes.size());
    EXPECT_EQ(std::string(back, bytes.size()), bytes);

    EXPECT_EQ(OpenFile(dir.File("missing").c_str(), 0, "rb", nullptr), nullptr);
    EXPECT_EQ(OpenFile(nullptr, 0, "rb", nullptr), nullptr);
    EXPECT_EQ(OpenFile("", 0, "rb", nullptr), nullptr);
    // Kinds that count as local names: nothing by those names exists here.
    EXPECT_EQ(OpenFile("mms://host/stream", 0, "rb", nullptr), nullptr);
    EXPECT_EQ(OpenFile("imap://mail.host", 0, "rb", nullptr), nullptr);
}

// Why a local file did not open, as its open met it: a file another user
// shut is refused for this user however the real ids stand (root's
// overrides of the permission bits left out while it runs); a missing one
// does not exist.
TEST_F(LocalFiles, AFailedOpenTellsAShutFileFromAMissingOne) {
    const std::string shut = dir.File("shut.flac");
    Write(shut, "x");
    ASSERT_EQ(::chmod(shut.c_str(), 0600), 0);
    if (::chown(shut.c_str(), 4321, 4321) != 0)
        GTEST_SKIP() << "files of another user need root: " << std::strerror(errno);
    kestrov::testing::PermissionBitsEnforced asAUser;
    const struct {
        std::string path;
        util::EOpenFailure why;
    } cases[] = {{shut, util::EOpenFailure::kAccessDenied},
                 {dir.File("missing.flac"), util::EOpenFailure::kNoSuchFile}};
    for (const auto& c : cases) {
        util::EOpenFailure why = util::EOpenFailure::kUnknown;
        EXPECT_EQ(OpenFile(c.path.c_str(), 0, "rb", nullptr, &why), nullptr) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
}

TEST_F(LocalFiles, ExistenceTestsTellFilesFromFolders) {
    Write(dir.File("f"), "x");
    stdfs::create_directory(dir.File("d"));
    const struct {
        std::string path;
        bool file, folder;
    } cases[] = {
        {dir.File("f"), true, false},
        {dir.File("d"), false, true},
        {dir.File("missing"), false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path.c_str(), 0), c.file) << c.path;
        EXPECT_EQ(FileExists(c.path.c_str(), 0, kSourceLocal), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path.c_str(), 0), c.folder) << c.path;
    }
    EXPECT_FALSE(FileExists(nullptr, 0));
    EXPECT_FALSE(DirectoryExists(nullptr, 0));
}

TEST_F(LocalFiles, ListingKeepsTheMasksAndEmptiesTheListFirst) {
    Write(dir.File("a.flac"), "a");
    Write(dir.File("b.mp3"), "b");
    stdfs::create_directory(dir.File("sub"));
    const struct {
        uint32_t exclude, include;
        std::set<std::string> names;
    } cases[] = {
        {0, 0xFFFFFFFFu, {".", "..", "a.flac", "b.mp3", "sub"}},
        {oxa::fs::kind_directory, 0xFFFFFFFFu, {"a.flac", "b.mp3"}},
        {0, oxa::fs::kind_directory, {".", "..", "sub"}},
    };
    for (const auto& c : cases) {
        oxa::fs::dir_list list;
        list.add("stale");
        EXPECT_EQ(ListDirectory(list, dir.path(), c.exclude, c.include), c.names.size());
        EXPECT_EQ(Names(list), c.names);
    }
    oxa::fs::dir_list list;
    list.add("stale");
    EXPECT_EQ(ListDirectory(list, "", 0, 0xFFFFFFFFu), 0u);
    EXPECT_TRUE(list.empty());
}

// A dangling link and a link loop named like songs cannot be told files or
// folders: they are left out of the listing, and each is named in the log,
// once, however often its folder is listed (the browser lists it at each
// visit); the songs beside them are listed.
TEST_F(LocalFiles, ListingNamesEachEntryItCannotReadOnce) {
    Write(dir.File("a.flac"), "a");
    stdfs::create_symlink(dir.File("gone.flac"), dir.File("dangling.flac"));
    stdfs::create_symlink(dir.File("loop-b.flac"), dir.File("loop-a.flac"));
    stdfs::create_symlink(dir.File("loop-a.flac"), dir.File("loop-b.flac"));
    stdfs::create_symlink(dir.File("a.flac"), dir.File("link.flac"));
    std::vector<std::string> logged;
    {
        ovix::mp::testing::CCapturedLog log;
        for (int round = 0; round < 2; ++round) {
            oxa::fs::dir_list list;
            EXPECT_EQ(ListDirectory(list, dir.path(), oxa::fs::kind_directory, 0xFFFFFFFFu), 2u);
            EXPECT_EQ(Names(list), (std::set<std::string>{"a.flac", "link.flac"}));
        }
        logged = log.Lines();
    }
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "listing: \"" + dir.File("dangling.flac") +
                              "\" cannot be read (No such file or directory), left out",
                          "listing: \"" + dir.File("loop-a.flac") +
                              "\" cannot be read (Too many levels of symbolic links), left out",
                          "listing: \"" + dir.File("loop-b.flac") +
                              "\" cannot be read (Too many levels of symbolic links), left out",
                      }));
}

TEST_F(LocalFiles, FolderAndFileChangesReachTheDisk) {
    const std::string folder = dir.File("new");
    ASSERT_TRUE(CreateDirectory(folder.c_str(), 0));
    EXPECT_TRUE(stdfs::is_directory(folder));
    EXPECT_EQ(stdfs::status(folder).permissions() & stdfs::perms::owner_all,
              stdfs::perms::owner_all);

    Write(folder + "/one", "1");
    ASSERT_TRUE(RenameFile(Text(folder + "/one"), Text(folder + "/two")));
    EXPECT_FALSE(stdfs::exists(folder + "/one"));
    EXPECT_EQ(Read(folder + "/two"), "1");
    EXPECT_FALSE(RenameFile(Text(""), Text(folder + "/three")));
    EXPECT_FALSE(RenameFile(Text(folder + "/two"), Text("")));
    EXPECT_TRUE(stdfs::exists(folder + "/two"));

    ASSERT_TRUE(DeleteFile((folder + "/two").c_str(), 0));
    EXPECT_FALSE(stdfs::exists(folder + "/two"));
    EXPECT_FALSE(DeleteFile((folder + "/two").c_str(), 0));

    // The contents go; the folder itself only with the flag.
    stdfs::create_directories(folder + "/deep/er");
    Write(folder + "/deep/er/f", "f");
    ASSERT_TRUE(RemoveDirectory(folder.c_str(), 0, false));
    EXPECT_TRUE(stdfs::is_directory(folder));
    EXPECT_TRUE(stdfs::is_empty(folder));
    ASSERT_TRUE(RemoveDirectory(folder.c_str(), 0, true));
    EXPECT_FALSE(stdfs::exists(folder));
}

TEST_F(LocalFiles, CopyKeepsAnExistingFileUnlessToldToOverwrite) {
    const std::string source = dir.File("source");
    const std::string target = dir.File("target");
    const std::string bytes(10000, 'q');  // more than one 4,096-byte block
    Write(source, bytes);

    ASSERT_TRUE(CopyFile(target, source, false));
    EXPECT_EQ(Read(target), bytes);
    Write(target, "mine");
    CopyFile(target, source, false);
    EXPECT_EQ(Read(target), "mine");
    ASSERT_TRUE(CopyFile(target, source, true));
    EXPECT_EQ(Read(target), bytes);

    stdfs::create_directory(dir.File("folder"));
    EXPECT_FALSE(CopyFile(dir.File("folder"), source, true));
    EXPECT_FALSE(CopyFile(dir.File("other"), dir.File("missing"), true));
    EXPECT_FALSE(stdfs::exists(dir.File("other")));
}

// One path of every kind whose source is not reachable here: FTP names a
// closed port of the loopback (so no name is looked up outside), SFTP has no
// saved entry, the other network layers are not built, the device library and the granted folders
// have no platform connection, and the mount and documents paths name an empty slot, no Documents
// folder or a step out of their folder.
const char* const kUnreachable[] = {
    "smb://host/share/f.flac",
    "SMB://host/share/f.flac",
    "upnp://server/item",
    "ftp://127.0.0.1:1/f.flac",
    "ftps://127.0.0.1:1/f.flac",
    "sftp://host/f.flac",
    "http://host/f.flac",
    "rtsp://host/stream",
    "itunes://item/1.mp3",
    "itunes://all/1.ipls",
    "uwpm://music/f",
    "uwps:///tmp",
    "usd0://f.flac",
    "usd5://",
    "idoc://../f",
};

TEST_F(LocalFiles, UnreachableKindsAnswerTheirFailureAndTouchNothing) {
    const std::string local = dir.File("local");
    Write(local, "kept");
    for (const char* path : kUnreachable) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenFile(path, 0, "rb", nullptr), nullptr);
        EXPECT_EQ(OpenFile(path, 0, "wb", nullptr), nullptr);
        EXPECT_FALSE(FileExists(path, 0));
        oxa::fs::dir_list list;
        list.add("stale");
        EXPECT_EQ(ListDirectory(list, path, 0, 0xFFFFFFFFu), 0u);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(DeleteFile(path, 0));
        EXPECT_FALSE(RenameFile(Text(path), Text(local)));
        EXPECT_FALSE(CreateDirectory(path, 0));
        EXPECT_FALSE(RemoveDirectory(path, 0, true));
        EXPECT_FALSE(CopyFile(dir.File("copy"), path, true));
        EXPECT_FALSE(CopyFile(path, local, true));
    }
    EXPECT_EQ(Read(local), "kept");
    EXPECT_FALSE(stdfs::exists(dir.File("copy")));
    // Nothing was made under the working folder in the schemes' names.
    for (const char* name : {"smb:", "SMB:", "upnp:", "idoc:", "usd0:", "usd5:", "uwps:"})
        EXPECT_FALSE(stdfs::exists(name)) << name;
}

// The device library's folders need no connection: they are a rule on the
// path.
TEST_F(LocalFiles, DeviceLibraryFoldersAreARuleOnThePath) {
    EXPECT_TRUE(DirectoryExists("itunes://", 0));
    EXPECT_TRUE(DirectoryExists("itunes://all", 0));
    EXPECT_FALSE(DirectoryExists("itunes://all/a/b", 0));
}

// Mounts and documents reach real folders: every dispatcher on paths of
// both schemes, checked against what std::filesystem sees.
class ResolvedFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(card.ok());
        ASSERT_TRUE(documents.ok());
        host.product_data = card.path();
        testing::MountScope::Mount({card.path()});
        SetDocumentsFolder(documents.path());
    }
    void TearDown() override { SetDocumentsFolder(""); }

    kestrov::testing::TempDir card{"fs-card"};
    kestrov::testing::TempDir documents{"fs-docs"};
    testing::TestHost host;
    testing::MountScope scope{host};
};

TEST_F(ResolvedFolders, EveryOperationReachesTheRealFolder) {
    const struct {
        const char* prefix;
        std::string real;
    } schemes[] = {{"usd0://", card.path()}, {"idoc://", documents.path()}};
    for (const auto& scheme : schemes) {
        SCOPED_TRACE(scheme.prefix);
        const std::string root = scheme.prefix;
        const std::string& real = scheme.real;

        ASSERT_TRUE(CreateDirectory((root + "Music").c_str(), 0));
        ASSERT_TRUE(stdfs::is_directory(real + "/Music"));
        ASSERT_TRUE(CreateDirectory((root + "Music/sub").c_str(), 0));
        {
            auto_deref_ptr<ovix::IFile> out(
                OpenFile((root + "Music/a.flac").c_str(), 0, "wb", nullptr));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->Write("flac", 4), 4u);
        }
        EXPECT_EQ(Read(real + "/Music/a.flac"), "flac");
        Write(real + "/Music/b.mp3", "mp3");

        EXPECT_TRUE(FileExists((root + "Music/a.flac").c_str(), 0));
        EXPECT_FALSE(FileExists((root + "Music").c_str(), 0));
        EXPECT_TRUE(DirectoryExists((root + "Music").c_str(), 0));
        EXPECT_TRUE(DirectoryExists(root.c_str(), 0));

        const struct {
            uint32_t exclude, include;
            std::set<std::string> names;
        } masks[] = {
            {0, 0xFFFFFFFFu, {".", "..", "a.flac", "b.mp3", "sub"}},
            {oxa::fs::kind_directory, 0xFFFFFFFFu, {"a.flac", "b.mp3"}},
            {0, oxa::fs::kind_directory, {".", "..", "sub"}},
        };
        for (const auto& m : masks) {
            oxa::fs::dir_list list;
            EXPECT_EQ(ListDirectory(list, root + "Music", m.exclude, m.include), m.names.size());
            EXPECT_EQ(Names(list), m.names);
        }

        ASSERT_TRUE(RenameFile(Text(root + "Music/b.mp3"), Text(root + "Music/sub/c.mp3")));
        EXPECT_EQ(Read(real + "/Music/sub/c.mp3"), "mp3");
        EXPECT_FALSE(stdfs::exists(real + "/Music/b.mp3"));

        // The copy of a prefixed path streams its blocks.
        ASSERT_TRUE(CopyFile(root + "Music/copy.flac", root + "Music/a.flac", false));
        EXPECT_EQ(Read(real + "/Music/copy.flac"), "flac");
        Write(real + "/Music/copy.flac", "mine");
        EXPECT_FALSE(CopyFile(root + "Music/copy.flac", root + "Music/a.flac", false));
        EXPECT_EQ(Read(real + "/Music/copy.flac"), "mine");

        ASSERT_TRUE(DeleteFile((root + "Music/a.flac").c_str(), 0));
        EXPECT_FALSE(stdfs::exists(real + "/Music/a.flac"));

        ASSERT_TRUE(RemoveDirectory((root + "Music").c_str(), 0, false));
        EXPECT_TRUE(stdfs::is_directory(real + "/Music"));
        EXPECT_TRUE(stdfs::is_empty(real + "/Music"));
        ASSERT_TRUE(RemoveDirectory((root + "Music").c_str(), 0, true));
        EXPECT_FALSE(stdfs::exists(real + "/Music"));
        // Nothing there is nothing to remove; a file is no folder.
        EXPECT_TRUE(RemoveDirectory((root + "Music").c_str(), 0, true));
        Write(real + "/file", "f");
        EXPECT_FALSE(RemoveDirectory((root + "file").c_str(), 0, true));
        EXPECT_TRUE(stdfs::exists(real + "/file"));
    }
}

TEST_F(ResolvedFolders, APathOutOfTheFolderReachesNothing) {
    // A sibling of the card that a ".." would reach.
    const std::string outside = card.path() + "-outside";
    stdfs::create_directory(outside);
    Write(outside + "/victim", "kept");
    const std::string escape = "usd0://../" + stdfs::path(outside).filename().string();
    EXPECT_FALSE(FileExists((escape + "/victim").c_str(), 0));
    EXPECT_FALSE(DeleteFile((escape + "/victim").c_str(), 0));
    EXPECT_FALSE(RemoveDirectory(escape.c_str(), 0, true));
    EXPECT_FALSE(RenameFile(Text(escape + "/victim"), Text("usd0://taken")));
    EXPECT_FALSE(CopyFile("usd0://taken", escape + "/victim", true));
    EXPECT_EQ(Read(outside + "/victim"), "kept");
    EXPECT_FALSE(stdfs::exists(card.File("taken")));
    stdfs::remove_all(outside);
}

}  // namespace
}  // namespace ovix::mp::fs
