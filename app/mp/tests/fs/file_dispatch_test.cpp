// The file calls by source kind: local paths through the foundation, checked
// against what std::filesystem sees; every other kind answers "not
// available" and touches nothing.
#include "fs/file_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "kestrov/testing.h"
#include "util/url_schemes.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

oxa::strings::fstring<char> Text(const std::string& s) {
    oxa::strings::fstring<char> text;
    text.assign(s.c_str(), s.size());
    return text;
}

std::set<std::string> Names(const oxa::fs::dir_list& list) {
    std::set<std::string> names;
    for (const auto& entry : list) names.insert(entry.name);
    return names;
}

// The scheme decides the kind, the first match winning, letters in any case.
TEST(SourceKinds, PrefixesGiveTheKindsOfTheTable) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"", kSourceNone},
        {"/music/a.flac", kSourceLocal},
        {"smb://host/share", kSourceSmb},
        {"SMB://host/share", kSourceSmb},
        {"smb:/host/share", kSourceLocal},
        {"upnp://server/item", kSourceUpnp},
        {"ftp://host/a", kSourceFtp},
        {"FTPS://host/a", kSourceFtp},
        {"sftp://host/a", kSourceSftp},
        {"https://host/a", kSourceHttp},
        {"rtsp://host/a", kSourceHttp},
        {"applehttp://host/a", kSourceHttp},
        {"mms://host/a", kSourceLocal},
        {"hls://host/a", kSourceLocal},
        {"file:///music/a.flac", kSourceLocal},
        {"itunes://item", kSourceDeviceLibrary},
        {"idoc://KestrovPX/playlists", kSourceDocuments},
        {"uwpm://music", kSourcePlaces},
        {"uwps://x", kSourcePlaces},
        {"usd0://a", kSourceUsb},
        {"usd7://a", kSourceUsb},
        {"usd8://a", kSourceLocal},
        {"usd0:/a", kSourceLocal},
        {"imap://mail.host", kSourceMail},
        {"pop3s://mail.host", kSourceMail},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyUrl(c.path), c.kind) << c.path;
    EXPECT_EQ(ClassifyUrl(nullptr), kSourceNone);
}

class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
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
        EXPECT_EQ(FileExists(c.path.c_str(), 0, 0), c.file) << c.path;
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

// One path of every kind whose source is not built yet.
const char* const kOtherKinds[] = {
    "smb://host/share/f.flac", "SMB://host/share/f.flac", "upnp://server/item",
    "ftp://host/f.flac",       "ftps://host/f.flac",      "sftp://host/f.flac",
    "http://host/f.flac",      "rtsp://host/stream",      "itunes://item/1",
    "idoc://KestrovPX/f",      "uwpm://music/f",          "usd0://f.flac",
};

TEST_F(LocalFiles, OtherKindsAnswerNotAvailableAndTouchNothing) {
    const std::string local = dir.File("local");
    Write(local, "kept");
    for (const char* path : kOtherKinds) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenFile(path, 0, "rb", nullptr), nullptr);
        EXPECT_EQ(OpenFile(path, 0, "wb", nullptr), nullptr);
        EXPECT_FALSE(FileExists(path, 0));
        EXPECT_FALSE(DirectoryExists(path, 0));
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
    for (const char* name : {"smb:", "SMB:", "upnp:", "idoc:", "usd0:"})
        EXPECT_FALSE(stdfs::exists(name)) << name;
}

}  // namespace
}  // namespace ovix::mp::fs
