// Whole-file chores on real files: XML saved and checked by xmllint, loaded
// back; temporary copies, their clean-up and cancelling; a file's CRC-32
// against zlib's; the never-index marker.
#include "fs/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fs/documents.h"
#include "fs/sources_host.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using kestrov::testing::Bytes;
using kestrov::testing::TempDir;

std::string FileText(const std::string& path) {
    const Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(kestrov::testing::WriteFile(path, text)) << path;
}

size_t CountFiles(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : stdfs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

TEST(XmlFiles, SaveWritesTheDeclarationAndTabIndentedText) {
    TempDir dir("xml");
    TiXmlDocument document;
    auto* root = new TiXmlElement("presets");
    root->SetAttribute("version", "2");
    auto* child = new TiXmlElement("preset");
    child->SetAttribute("name", "Rock & \"Roll\"");
    child->LinkEndChild(new TiXmlText("gain < 3"));
    root->LinkEndChild(child);
    root->LinkEndChild(new TiXmlElement("empty"));
    document.LinkEndChild(root);

    const std::string path = dir.File("presets.xml");
    ASSERT_TRUE(SaveXmlFile(document, path));
    EXPECT_EQ(FileText(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<presets version=\"2\">\n"
              "\t<preset name='Rock &amp; &quot;Roll&quot;'>gain &lt; 3</preset>\n"
              "\t<empty />\n"
              "</presets>\n");
    EXPECT_TRUE(kestrov::testing::Run({"xmllint", "--noout", path}));
    std::string canonical;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"xmllint", "--xpath", "string(/presets/preset/@name)", path}, canonical));
    EXPECT_EQ(canonical, "Rock & \"Roll\"\n");

    TiXmlDocument loaded;
    ASSERT_TRUE(LoadXmlFile(loaded, path));
    ASSERT_NE(loaded.RootElement(), nullptr);
    const TiXmlElement* preset = loaded.RootElement()->FirstChildElement("preset");
    ASSERT_NE(preset, nullptr);
    EXPECT_STREQ(preset->Attribute("name"), "Rock & \"Roll\"");
    EXPECT_STREQ(preset->GetText(), "gain < 3");

    // A missing folder: false, and nothing is made.
    EXPECT_FALSE(SaveXmlFile(document, dir.File("missing/presets.xml")));
    EXPECT_FALSE(stdfs::exists(dir.File("missing")));
}

TEST(XmlFiles, LoadStopsAtAZeroByteAndRefusesEmptyOrBrokenText) {
    TempDir dir("xml");
    WriteText(dir.File("zero.xml"), std::string("<a>1</a>\0<b>2</b>", 17));
    TiXmlDocument cut;
    ASSERT_TRUE(LoadXmlFile(cut, dir.File("zero.xml")));
    ASSERT_NE(cut.RootElement(), nullptr);
    EXPECT_STREQ(cut.RootElement()->Value(), "a");
    EXPECT_EQ(cut.RootElement()->NextSiblingElement(), nullptr);

    WriteText(dir.File("both.xml"), "<a>1</a><b>2</b>");
    TiXmlDocument both;
    ASSERT_TRUE(LoadXmlFile(both, dir.File("both.xml")));
    EXPECT_NE(both.RootElement()->NextSiblingElement(), nullptr);

    // Past the first few kilobytes alike: the whole text, up to a zero byte.
    const std::string long_text = "<a>" + std::string(9000, 'x') + "</a>";
    WriteText(dir.File("long-zero.xml"), long_text + std::string(1, '\0') + "<b>2</b>");
    WriteText(dir.File("long-both.xml"), long_text + "<b>2</b>");
    for (const char* name : {"long-zero.xml", "long-both.xml"}) {
        TiXmlDocument document;
        ASSERT_TRUE(LoadXmlFile(document, dir.File(name))) << name;
        ASSERT_NE(document.RootElement(), nullptr) << name;
        EXPECT_EQ(std::string(document.RootElement()->GetText()), std::string(9000, 'x')) << name;
        EXPECT_EQ(document.RootElement()->NextSiblingElement() != nullptr,
                  std::string(name) == "long-both.xml")
            << name;
    }

    WriteText(dir.File("empty.xml"), "");
    WriteText(dir.File("leading-zero.xml"), std::string("\0<a/>", 5));
    WriteText(dir.File("broken.xml"), "<a><b></a>");
    for (const char* name : {"empty.xml", "leading-zero.xml", "broken.xml", "missing.xml"}) {
        TiXmlDocument document;
        EXPECT_FALSE(LoadXmlFile(document, dir.File(name))) << name;
    }
}

// A settings file (a preset, the effect chain) nested 50,000 deep is damaged:
// refused without a crash, as the settings readers take an unreadable file.
TEST(XmlFiles, LoadRefusesADeeplyNestedFile) {
    TempDir dir("xml");
    std::string deep = "<presets>";
    for (int i = 0; i < 50000; ++i) deep += "<preset>";
    WriteText(dir.File("eq_presets.xml"), deep);
    TiXmlDocument document;
    EXPECT_FALSE(LoadXmlFile(document, dir.File("eq_presets.xml")));
    EXPECT_EQ(document.RootElement(), nullptr);
}

class TempCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.ok() && files_.ok());
        oxa::fs::set_temp_dir(temp_.path().c_str());
    }
    void TearDown() override {
        oxa::fs::remove_temp_files();
        oxa::fs::set_temp_dir("/tmp");
    }
    TempDir temp_{"temp"};
    TempDir files_{"files"};
};

// Each copy replaces the one before; the bytes are the file's.
TEST_F(TempCopies, CopyHoldsTheBytesAndOnlyTheLatestCopyExists) {
    std::string bytes(3 * 4096 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteText(files_.File("a.bin"), bytes);
    WriteText(files_.File("empty.bin"), "");

    std::string first;
    ASSERT_TRUE(CopyToTempFile(files_.File("a.bin").c_str(), nullptr, first));
    EXPECT_EQ(stdfs::path(first).parent_path(), stdfs::path(temp_.path()));
    EXPECT_EQ(FileText(first), bytes);

    std::atomic<int32_t> keep_going{0};
    std::string second;
    ASSERT_TRUE(CopyToTempFile(files_.File("empty.bin").c_str(), &keep_going, second));
    EXPECT_NE(second, first);
    EXPECT_FALSE(stdfs::exists(first));
    EXPECT_EQ(FileText(second), "");
    EXPECT_EQ(CountFiles(temp_.path()), 1u);

    std::string none = "untouched";
    EXPECT_FALSE(CopyToTempFile(files_.File("missing").c_str(), nullptr, none));
    EXPECT_EQ(none, "untouched");
    EXPECT_FALSE(CopyToTempFile(nullptr, nullptr, none));
}

TEST_F(TempCopies, CancelledOrUnreadableCopyLeavesNoFile) {
    WriteText(files_.File("a.bin"), std::string(10000, 'a'));
    std::atomic<int32_t> stop{1};
    std::string out;
    EXPECT_FALSE(CopyToTempFile(files_.File("a.bin").c_str(), &stop, out));
    EXPECT_EQ(CountFiles(temp_.path()), 0u);

    // A folder is no file to copy; nor is a FIFO, which is refused without
    // waiting for a writer (none comes).
    stdfs::create_directories(files_.File("folder"));
    EXPECT_FALSE(CopyToTempFile(files_.File("folder").c_str(), nullptr, out));
    EXPECT_EQ(CountFiles(temp_.path()), 0u);
    ASSERT_EQ(mkfifo(files_.File("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(CopyToTempFile(files_.File("pipe").c_str(), nullptr, out));
    EXPECT_EQ(CountFiles(temp_.path()), 0u);
}

// Two blocks of bytes whose reader sets the stop flag once it has read the
// first, as a writer that sets it between two blocks would.
class CStopAfterFirstRead final : public ovix::CFileMemoryStatic {
public:
    explicit CStopAfterFirstRead(std::atomic<int32_t>& stop) : stop_(stop) {}
    uint32_t Read(void* buffer, uint32_t length) override {
        const uint32_t got = CFileMemoryStatic::Read(buffer, length);
        stop_.store(1);
        return got;
    }

private:
    std::atomic<int32_t>& stop_;
};

// A granted folder whose every file is a `TFile` over `bytes` of `fill`,
// given the test's `TState` to watch or set.
template <class TFile, class TState>
class COneKindPlace final : public testing::CountedConnection {
public:
    COneKindPlace(TState& state, size_t bytes, char fill) : state_(state), block_(bytes, fill) {}
    int32_t Enumerate(EnumerateCallback, void*, uint32_t, const char*) override { return 0; }
    ovix::IFile* OpenFile(const char*, const char* mode) override {
        ovix::SFileMemoryArgs args{};
        args.size = sizeof args;
        args.data = reinterpret_cast<uint8_t*>(block_.data());
        args.length = block_.size();
        auto* file = new TFile(state_);
        if (file->Open(&args, mode, ovix::kFileSeekable) == 0) return file;
        file->Release();
        return nullptr;
    }
    bool Exists(const char*, uint32_t) override { return true; }
    bool CreateDirectory(const char*) override { return false; }
    bool Remove(const char*, uint32_t) override { return false; }
    bool Move(const char*, const char*, uint32_t) override { return false; }

private:
    TState& state_;
    std::string block_;
};

// The flag set while the copy runs, between two blocks: the copy sees it
// after a read at the latest and never reaches the end.
TEST_F(TempCopies, CancelWhileCopyingLeavesNoFile) {
    std::atomic<int32_t> stop{0};
    COneKindPlace<CStopAfterFirstRead, std::atomic<int32_t>> place(stop, 2 * 4096, 'p');
    testing::TestHost host;
    host.connections[kGrantedFoldersConnectionId] = &place;
    SetSourcesHost(&host);
    std::string out;
    EXPECT_FALSE(CopyToTempFile("uwpm://Music/two-blocks.bin", &stop, out));
    SetSourcesHost(nullptr);
    EXPECT_EQ(stop.load(), 1) << "the copy read its first block";
    EXPECT_EQ(CountFiles(temp_.path()), 0u);
    EXPECT_EQ(place.references.load(), 1);
}

// A remote source whose body never ends and whose size is unknown, as a
// chunked reply that goes on: every read gives a full block.
class CEndlessRemote final : public ovix::CFileMemoryStatic {
public:
    explicit CEndlessRemote(std::atomic<int64_t>& given) : given_(given) {}
    uint32_t Read(void* buffer, uint32_t length) override {
        std::memset(buffer, 'e', length);
        given_.fetch_add(length);
        return length;
    }
    bool IsEof() override { return false; }
    bool IsRemote() override { return true; }
    int64_t GetSize() override { return 0; }

private:
    std::atomic<int64_t>& given_;
};

// A remote body without end: both copies stop at the bound of a remote copy
// (32 MiB) and fail, leaving no file, instead of filling the disk.
TEST_F(TempCopies, AnEndlessRemoteBodyStopsAtTheBoundAndLeavesNoFile) {
    std::atomic<int64_t> given{0};
    COneKindPlace<CEndlessRemote, std::atomic<int64_t>> place(given, 4096, 'e');
    testing::TestHost host;
    host.connections[kGrantedFoldersConnectionId] = &place;
    SetSourcesHost(&host);
    std::string out;
    EXPECT_FALSE(CopyToTempFile("uwpm://Music/endless.bin", nullptr, out));
    EXPECT_EQ(CountFiles(temp_.path()), 0u);
    const int64_t first = given.load();
    EXPECT_GT(first, int64_t{32} << 20);
    EXPECT_LE(first, (int64_t{32} << 20) + (int64_t{1} << 20));
    EXPECT_FALSE(DownloadToTempFile("uwpm://Music/endless.bin", nullptr, out));
    EXPECT_EQ(CountFiles(temp_.path()), 0u);
    EXPECT_EQ(given.load(), 2 * first);
    SetSourcesHost(nullptr);
}

// Paths handed to the platform: local ones canonical (or as given when they
// do not exist), documents paths resolved, bytes written to a temporary
// file; network paths fail while their sources are not available.
TEST_F(TempCopies, LocalFilePaths) {
    WriteText(files_.File("a.flac"), "a");
    ASSERT_EQ(symlink(files_.path().c_str(), temp_.File("link").c_str()), 0);
    std::string real;
    ASSERT_TRUE(kestrov::testing::RunCapture({"realpath", "-e", files_.File("a.flac")}, real));
    real.pop_back();

    oxa::strings::fstring<char> out;
    auto text = [&] { return std::string(out.c_str(), out.length()); };
    ASSERT_TRUE(GetLocalFilePath(temp_.File("link/a.flac").c_str(), nullptr, 0, out));
    EXPECT_EQ(text(), real);
    ASSERT_TRUE(GetLocalFilePath("/no/such/file.flac", nullptr, 0, out));
    EXPECT_EQ(text(), "/no/such/file.flac");

    SetDocumentsFolder(files_.path());
    ASSERT_TRUE(GetLocalFilePath("idoc://a.flac", nullptr, 0, out));
    EXPECT_EQ(text(), real);
    SetDocumentsFolder("");

    const std::string bytes("\0\1\2 logo", 8);
    ASSERT_TRUE(GetLocalFilePath(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size()), out));
    EXPECT_EQ(stdfs::path(text()).parent_path(), stdfs::canonical(temp_.path()));
    EXPECT_EQ(FileText(text()), bytes);

    // The logo lies in the media folder the player's host names.
    struct MediaHost : ISourcesHost {
        std::string GetMediaFolder() override { return "/opt/kestrov/media"; }
    } media;
    SetSourcesHost(&media);
    ASSERT_TRUE(GetLocalFilePath("LOGO", nullptr, 0, out));
    SetSourcesHost(nullptr);
    EXPECT_EQ(text(), "/opt/kestrov/media/art_fs.png");

    EXPECT_FALSE(GetLocalFilePath("smb://host/share/a.flac", nullptr, 0, out));
    EXPECT_FALSE(GetLocalFilePath(nullptr, nullptr, 0, out));
}

TEST(FileChecksums, AgreeWithZlib) {
    TempDir dir("crc");
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{10001}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 3));
        const std::string path = dir.File("f" + std::to_string(size));
        WriteText(path, bytes);
        const uLong expected =
            crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uInt>(bytes.size()));
        EXPECT_EQ(FileCrc32(path.c_str(), "rb"), expected) << size;
    }
    EXPECT_EQ(FileCrc32(dir.File("missing").c_str(), "rb"), 0u);
    EXPECT_EQ(FileCrc32(nullptr, "rb"), 0u);
}

TEST(NoIndexMarker, MadeOnceAndLeftAlone) {
    TempDir dir("mark");
    const std::string marker = dir.File(".metadata_never_index");
    MarkNoIndex(dir.path());
    ASSERT_TRUE(stdfs::is_regular_file(marker));
    EXPECT_EQ(stdfs::file_size(marker), 0u);

    WriteText(marker, "kept");
    MarkNoIndex(dir.path() + "/");
    EXPECT_EQ(FileText(marker), "kept");

    stdfs::create_directories(dir.File("sub"));
    MarkNoIndex(dir.File("sub/"));
    EXPECT_TRUE(stdfs::is_regular_file(dir.File("sub/.metadata_never_index")));
    EXPECT_EQ(CountFiles(dir.File("sub")), 1u);
}

}  // namespace
}  // namespace ovix::mp::fs
