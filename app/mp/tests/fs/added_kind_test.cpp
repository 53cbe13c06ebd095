// A source kind added through the table of kinds alone: a "toy://" kind
// whose paths name files of a scratch folder. The player's file calls and its
// file factory reach it without a line of theirs knowing it, and what they
// did is checked on the folder with std::filesystem.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fs/file_dispatch.h"
#include "fs/file_factory.h"
#include "kestrov/testing.h"
#include "util/places/source_kinds.h"

namespace ovix::mp::fs {
// Its own namespace: the area's tests are compiled as one unit.
namespace added_kind {
namespace {

namespace stdfs = std::filesystem;

// The scratch folder behind "toy://"; one for the whole program, as the kind
// stays in the table once added.
const std::string& ToyRoot() {
    static kestrov::testing::TempDir dir{"toy-kind"};
    return dir.path();
}

constexpr const char* kToyScheme = "toy://";

// The folder path of a toy path (its scheme in any case).
std::string Real(const char* path) { return ToyRoot() + "/" + (path + std::strlen(kToyScheme)); }

const SSourceKindOps kToyOps = {
    [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure*) {
        return CFileFactory::Instance().Open(Real(path).c_str(), mode, 0);
    },
    [](const char* path, uint32_t) { return stdfs::is_regular_file(Real(path)); },
    [](const char* path, uint32_t) { return stdfs::is_directory(Real(path)); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        return out.read(Real(folder).c_str(), exclude, include);
    },
    [](const char* path, uint32_t) {
        std::error_code error;
        return stdfs::remove(Real(path), error);
    },
    // Renames within the kind only.
    [](const char* from, const char* to) {
        if (ClassifyUrl(to) != ClassifyUrl(from)) return false;
        std::error_code error;
        stdfs::rename(Real(from), Real(to), error);
        return !error;
    },
    [](const char* path, uint32_t) {
        std::error_code error;
        return stdfs::create_directory(Real(path), error);
    },
    nullptr,  // the toy kind removes no folder
};

ESourceKind ToyKind() {
    static const ESourceKind kind = [] {
        SSourceKindRow row;
        row.name = "toy";
        row.schemes[0] = kToyScheme;
        row.groups = kKindLocal;
        row.ops = &kToyOps;
        return AddSourceKind(row);
    }();
    return kind;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const oxa::fs::dir_list& list) {
    std::set<std::string> names;
    for (const auto& entry : list) names.insert(entry.name);
    return names;
}

oxa::strings::fstring<char> Text(const char* text) {
    oxa::strings::fstring<char> out;
    out.assign(text, std::strlen(text));
    return out;
}

TEST(AddedKind, IsClassifiedByItsSchemeInAnyCaseAndGrouped) {
    ASSERT_FALSE(ToyRoot().empty());
    const int kind = ToyKind();
    ASSERT_GE(kind, kFirstAddedKind);
    EXPECT_EQ(ClassifyUrl("toy://a.flac"), kind);
    EXPECT_EQ(ClassifyUrl("TOY://a.flac"), kind);
    EXPECT_EQ(ClassifyUrl("toy:/a.flac"), kSourceLocal);
    EXPECT_TRUE(IsLocalKind(kind));
    EXPECT_FALSE(IsNetworkKind(kind));
    EXPECT_TRUE(IsSchemeKind(kind));
    ASSERT_NE(SourceKindRow(kind), nullptr);
    EXPECT_STREQ(SourceKindRow(kind)->name, "toy");
    // The player's own kinds keep their numbers and schemes.
    EXPECT_EQ(ClassifyUrl("smb://h/s"), kSourceSmb);
    EXPECT_EQ(ClassifyUrl("/music/a.flac"), kSourceLocal);
}

TEST(AddedKind, ATakenSchemeOrARowWithoutOperationsIsRefused) {
    SSourceKindRow taken;
    taken.schemes[0] = "smb://";
    taken.ops = &kToyOps;
    EXPECT_EQ(AddSourceKind(taken), kSourceNone);
    // A scheme is compared with the text folded to small letters, and only on
    // texts that begin with a letter: any other could never match.
    for (const char* malformed : {"Toy2://", "2toy://", ".toy://"}) {
        SSourceKindRow row;
        row.schemes[0] = malformed;
        row.ops = &kToyOps;
        EXPECT_EQ(AddSourceKind(row), kSourceNone) << malformed;
    }
    EXPECT_EQ(ClassifyUrl("toy2://x"), kSourceLocal);
    SSourceKindRow again;
    again.schemes[0] = kToyScheme;
    again.ops = &kToyOps;
    ASSERT_GE(ToyKind(), kFirstAddedKind);
    EXPECT_EQ(AddSourceKind(again), kSourceNone);
    SSourceKindRow bare;
    bare.schemes[0] = "bare://";
    EXPECT_EQ(AddSourceKind(bare), kSourceNone);
    EXPECT_EQ(ClassifyUrl("bare://x"), kSourceLocal);
    SSourceKindRow unnamed;
    unnamed.ops = &kToyOps;
    EXPECT_EQ(AddSourceKind(unnamed), kSourceNone);
}

TEST(AddedKind, TheFileCallsReachItThroughItsTable) {
    ASSERT_GE(ToyKind(), kFirstAddedKind);
    const std::string bytes("toy bytes\0\xff", 11);
    {
        auto_deref_ptr<ovix::IFile> out(OpenFile("toy://song.bin", 0, "wb", nullptr));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }
    EXPECT_EQ(Read(ToyRoot() + "/song.bin"), bytes);
    EXPECT_TRUE(FileExists("toy://song.bin", 0));
    EXPECT_TRUE(FileExists("toy://song.bin", 0, ToyKind()));
    EXPECT_FALSE(FileExists("toy://other.bin", 0));
    EXPECT_TRUE(CFileFactory::Instance().FileExists("TOY://song.bin"));

    EXPECT_TRUE(CreateDirectory("toy://sub", 0));
    EXPECT_TRUE(stdfs::is_directory(ToyRoot() + "/sub"));
    EXPECT_TRUE(DirectoryExists("toy://sub", 0));
    EXPECT_TRUE(CFileFactory::Instance().DirectoryExists("toy://sub"));

    oxa::fs::dir_list list;
    EXPECT_GE(ListDirectory(list, "toy://", 0, 0xFFFFFFFFu), 2u);
    EXPECT_TRUE(Names(list).count("song.bin"));
    EXPECT_TRUE(Names(list).count("sub"));

    EXPECT_TRUE(RenameFile(Text("toy://song.bin"), Text("toy://sub/moved.bin")));
    EXPECT_FALSE(stdfs::exists(ToyRoot() + "/song.bin"));
    EXPECT_EQ(Read(ToyRoot() + "/sub/moved.bin"), bytes);
    // A rename into another kind is the kind's own to refuse.
    EXPECT_FALSE(RenameFile(Text("toy://sub/moved.bin"), Text("/tmp/moved.bin")));

    // The copy streams between kinds through their own opens.
    const std::string local = ToyRoot() + "/local.bin";
    EXPECT_TRUE(CopyFile(local, "toy://sub/moved.bin", false));
    EXPECT_EQ(Read(local), bytes);

    // An operation the table leaves out answers false and touches nothing.
    EXPECT_FALSE(RemoveDirectory("toy://sub", 0, true));
    EXPECT_TRUE(stdfs::is_directory(ToyRoot() + "/sub"));

    EXPECT_TRUE(DeleteFile("toy://sub/moved.bin", 0));
    EXPECT_FALSE(stdfs::exists(ToyRoot() + "/sub/moved.bin"));
}

}  // namespace
}  // namespace added_kind
}  // namespace ovix::mp::fs
