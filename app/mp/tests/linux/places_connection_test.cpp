// The granted-folder connection on scratch folders: which paths belong to a
// granted folder (equal to it or below it, never a neighbour with a longer
// name, a ".." step or a link out), the listing, the item operations and the
// open modes of its files.
#include "linux/places_connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "scratch_files.h"

namespace ovix::mp::host {
namespace {

namespace fs = std::filesystem;
using testing::ReadScratchFile;
using testing::WriteScratchFile;

// Scratch folders A/B (granted), A/b, A/BC and A/C beside it, each with an
// x.flac; in A/B a folder, a hidden file, a link to its own folder and a link
// out to A/C.
class GrantedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        root_ = fs::canonical(dir_.path()).string();
        a_ = root_ + "/A";
        b_ = a_ + "/B";
        for (const char* folder : {"/B", "/b", "/BC", "/C"})
            WriteScratchFile(a_ + folder + "/x.flac", "x");
        WriteScratchFile(b_ + "/sub/y.flac", "y");
        WriteScratchFile(b_ + "/.hidden", "h");
        fs::create_directory_symlink(b_ + "/sub", b_ + "/in");
        fs::create_directory_symlink(a_ + "/C", b_ + "/out");
        Grant(b_);
    }
    void Grant(const std::string& folder) {
        auto record = std::make_unique<SGrantedFolder>();
        record->folder = folder;
        connection_->Append(std::move(record));
    }
    std::string Target(const std::string& path, bool folder = false) {
        const auto resolved = connection_->ResolveGrantedPath(path.c_str(), folder);
        return resolved ? resolved->scope + " " + resolved->target : "none";
    }
    std::vector<std::string> List(const std::string& folder, uint32_t mode = 0) {
        std::vector<std::string> names;
        connection_->Enumerate(
            [](void* user, const void* item) {
                const auto* entry = static_cast<const SMediaItem*>(item);
                static_cast<std::vector<std::string>*>(user)->push_back(
                    std::string(entry->path) + (entry->folder ? " folder" : ""));
                return true;
            },
            &names, mode, folder.c_str());
        return names;
    }

    kestrov::testing::TempDir dir_{"places"};
    std::string root_, a_, b_;
    ovix::auto_deref_ptr<CMPMediaDBConnectionAppleFs> connection_{
        new CMPMediaDBConnectionAppleFs()};
};

TEST_F(GrantedFolder, APathBelongsToTheFolderOnlyWhenItStaysInside) {
    const struct {
        std::string rest;
        bool inside;
    } cases[] = {
        {"/B", true},                // the folder itself
        {"/B/x.flac", true},         // a file in it
        {"/B/sub/y.flac", true},     // deeper
        {"/B/in/y.flac", true},      // a link that stays inside
        {"/B/new.flac", true},       // not there yet: its folder decides
        {"/B/gone/new.flac", true},  // nor its folder: the nearest existing one
        {"/b/x.flac", false},        // letter case counts
        {"/BC/x.flac", false},       // a neighbour whose name goes on
        {"/BC", false},
        {"/B/../C/x.flac", false},    // a ".." step
        {"/B/sub/../x.flac", false},  // even one that would stay inside
        {"/B/out/x.flac", false},     // a link out
        {"/B/out/new.flac", false},   // a new file behind a link out
        {"/B/out", false},
        {"", false},  // the parent of the folder
    };
    for (const auto& c : cases) {
        const std::string path = a_ + c.rest;
        const std::string expected =
            c.inside ? b_ + " " + (c.rest == "/B" ? b_ : path) : std::string("none");
        EXPECT_EQ(Target(path), expected) << c.rest;
    }
    EXPECT_EQ(Target(""), "none");
    EXPECT_FALSE(connection_->ResolveGrantedPath(nullptr, true));
}

TEST_F(GrantedFolder, TheFolderEarlierInTheListWins) {
    Grant(a_);  // after A/B
    EXPECT_EQ(Target(b_ + "/x.flac"), b_ + " " + b_ + "/x.flac");
    EXPECT_EQ(Target(a_ + "/BC/x.flac"), a_ + " " + a_ + "/BC/x.flac");
    // A link from A/B out to A/C leads into A, the later folder.
    EXPECT_EQ(Target(b_ + "/out/x.flac"), a_ + " " + b_ + "/out/x.flac");
}

TEST_F(GrantedFolder, ListsTheDirectChildrenWithFullPathsAndFolderFlags) {
    EXPECT_EQ(List(b_), (std::vector<std::string>{b_ + "/in", b_ + "/out", b_ + "/sub folder",
                                                  b_ + "/x.flac"}));
    EXPECT_EQ(List(b_ + "/sub"), (std::vector<std::string>{b_ + "/sub/y.flac"}));
    EXPECT_TRUE(List(b_, 1).empty());
    EXPECT_TRUE(List(a_ + "/C").empty());
    EXPECT_TRUE(List(b_ + "/out").empty());
    EXPECT_EQ(connection_->Enumerate(nullptr, nullptr, 0, b_.c_str()), 0);
    // A callback that stops at the first entry: that entry counts.
    EXPECT_EQ(
        connection_->Enumerate([](void*, const void*) { return false; }, nullptr, 0, b_.c_str()),
        1);
}

TEST_F(GrantedFolder, ItemOperationsStayInsideAndNeverFollowLinks) {
    EXPECT_TRUE(connection_->Exists((b_ + "/x.flac").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Exists((b_ + "/x.flac").c_str(), kItemFolder));
    EXPECT_TRUE(connection_->Exists((b_ + "/sub").c_str(), kItemFolder));
    EXPECT_FALSE(connection_->Exists((b_ + "/none").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Exists((a_ + "/BC/x.flac").c_str(), kItemFile));

    EXPECT_TRUE(connection_->CreateDirectory((b_ + "/made").c_str()));
    EXPECT_TRUE(fs::is_directory(b_ + "/made"));
    EXPECT_FALSE(connection_->CreateDirectory((b_ + "/made").c_str()));
    EXPECT_FALSE(connection_->CreateDirectory((b_ + "/gone/deeper").c_str()));
    EXPECT_FALSE(connection_->CreateDirectory((a_ + "/BC/made").c_str()));
    EXPECT_FALSE(connection_->CreateDirectory((b_ + "/out/made").c_str()));
    EXPECT_FALSE(fs::exists(a_ + "/C/made"));

    // Moving: never over an item, never out.
    WriteScratchFile(b_ + "/sub/z.flac", "z");
    EXPECT_FALSE(
        connection_->Move((b_ + "/x.flac").c_str(), (b_ + "/sub/z.flac").c_str(), kItemFile));
    EXPECT_EQ(ReadScratchFile(b_ + "/sub/z.flac"), "z");
    EXPECT_TRUE(
        connection_->Move((b_ + "/x.flac").c_str(), (b_ + "/made/x.flac").c_str(), kItemFile));
    EXPECT_EQ(ReadScratchFile(b_ + "/made/x.flac"), "x");
    EXPECT_FALSE(
        connection_->Move((b_ + "/made/x.flac").c_str(), (a_ + "/BC/x2.flac").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Move((b_ + "/made/x.flac").c_str(), nullptr, kItemFile));

    // Removing a folder whose contents hold a link out: the link goes, what
    // it points at stays.
    fs::create_directory_symlink(a_ + "/C", b_ + "/made/link");
    EXPECT_TRUE(connection_->Remove((b_ + "/made").c_str(), kItemFolder));
    EXPECT_FALSE(fs::exists(b_ + "/made"));
    EXPECT_EQ(ReadScratchFile(a_ + "/C/x.flac"), "x");
    EXPECT_TRUE(connection_->Remove((b_ + "/sub/z.flac").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Remove((b_ + "/sub/z.flac").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Remove((a_ + "/BC/x.flac").c_str(), kItemFile));
    EXPECT_FALSE(connection_->Remove((b_ + "/out/x.flac").c_str(), kItemFile));
    EXPECT_TRUE(fs::exists(a_ + "/BC/x.flac"));
    EXPECT_TRUE(fs::exists(a_ + "/C/x.flac"));
}

TEST_F(GrantedFolder, FilesOpenInEveryModeAtPositionZero) {
    WriteScratchFile(b_ + "/long.bin", "0123456789");
    struct {
        const char* name;
        const char* mode;
        const char* write;
        const char* after;  // the file's bytes after the write and Close
    } cases[] = {
        {"long.bin", "rb", "ab", "0123456789"},   // read only: the write does nothing
        {"long.bin", "rb+", "ab", "ab23456789"},  // update from 0
        {"long.bin", "ab", "cd", "cd23456789"},   // append updates from 0 too
        {"long.bin", "wb", "ef", "ef23456789"},   // an existing file keeps its length
        {"new.bin", "wb", "gh", "gh"},            // a missing one is made
    };
    for (const auto& c : cases) {
        const std::string path = b_ + "/" + c.name;
        ovix::IFile* file = connection_->OpenFile(path.c_str(), c.mode);
        ASSERT_NE(file, nullptr) << c.name << " " << c.mode;
        EXPECT_TRUE(file->IsOpen());
        EXPECT_EQ(file->Tell(), 0) << c.mode;
        EXPECT_STREQ(file->GetName(), path.c_str());
        const uint32_t written = file->Write(c.write, 2);
        EXPECT_EQ(written, std::string(c.mode) == "rb" ? 0u : 2u) << c.mode;
        EXPECT_TRUE(file->Seek(0, ovix::kSeekBegin));
        char first = 0;
        EXPECT_EQ(file->Read(&first, 1), std::string(c.mode) == "wb" ? 0u : 1u) << c.mode;
        file->Close();
        EXPECT_FALSE(file->IsOpen());
        file->Release();
        EXPECT_EQ(ReadScratchFile(path), c.after) << c.name << " " << c.mode;
    }
    EXPECT_EQ(connection_->OpenFile((b_ + "/none.bin").c_str(), "rb"), nullptr);
    EXPECT_EQ(connection_->OpenFile((a_ + "/BC/x.flac").c_str(), "rb"), nullptr);
    EXPECT_EQ(connection_->OpenFile((b_ + "/out/x.flac").c_str(), "rb"), nullptr);
    EXPECT_EQ(connection_->OpenFile((b_ + "/out/new.bin").c_str(), "wb"), nullptr);
    EXPECT_EQ(connection_->OpenFile((b_ + "/../BC/new.bin").c_str(), "wb"), nullptr);
    // A link inside that leads out to a file not made yet.
    fs::create_symlink(a_ + "/C/made.bin", b_ + "/dangling.bin");
    EXPECT_EQ(connection_->OpenFile((b_ + "/dangling.bin").c_str(), "wb"), nullptr);
    EXPECT_FALSE(fs::exists(a_ + "/C/made.bin"));
    EXPECT_FALSE(fs::exists(a_ + "/C/new.bin"));
    EXPECT_FALSE(fs::exists(a_ + "/BC/new.bin"));
    EXPECT_EQ(connection_->OpenFile(nullptr, "rb"), nullptr);
    // A FIFO inside (no one writes into it) is no file: refused without
    // waiting for a writer, in every mode.
    ASSERT_EQ(::mkfifo((b_ + "/f.wav").c_str(), 0600), 0);
    for (const char* mode : {"rb", "rb+", "wb"})
        EXPECT_EQ(connection_->OpenFile((b_ + "/f.wav").c_str(), mode), nullptr) << mode;

    CFileAppleFs file(*connection_.get());
    EXPECT_EQ(file.Open(nullptr, "rb", 0), 3u);
    EXPECT_EQ(file.Open((b_ + "/long.bin").c_str(), nullptr, 0), 3u);
    EXPECT_EQ(file.Open((a_ + "/C/x.flac").c_str(), "rb", 0), 8u);
    fs::rename(b_, a_ + "/moved");
    EXPECT_EQ(file.Open((b_ + "/long.bin").c_str(), "rb", 0), 8u);
}

TEST_F(GrantedFolder, ARecordResolvesFromItsBookmarkWhileTheFolderIsThere) {
    CMPMediaDBConnectionAppleFs other;
    const std::string bookmark = root_ + "/bookmark";
    WriteScratchFile(bookmark, a_ + "/C");
    auto record = std::make_unique<SGrantedFolder>();
    record->bookmark_file = bookmark;
    MM_ResolveGrantedFolder(*record);
    EXPECT_EQ(record->folder.value_or("none"), a_ + "/C");

    SGrantedFolder gone;
    gone.bookmark_file = root_ + "/bookmark2";
    WriteScratchFile(gone.bookmark_file, a_ + "/none");
    MM_ResolveGrantedFolder(gone);
    EXPECT_FALSE(gone.folder.has_value());
}

}  // namespace
}  // namespace ovix::mp::host
