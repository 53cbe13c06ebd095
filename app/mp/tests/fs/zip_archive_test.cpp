// Backup archives against Info-ZIP's zipinfo and unzip and Python's zipfile:
// the entries, folders and dates the packer writes and the entries a filter
// takes, extraction back with the dates,
// hostile entry names refused whole, altered archives refused before
// anything is made, the size limit, and files that cannot be read.
#include "fs/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::Tree;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// Local times in the test's own zone; touch reads them the same way.
void Touch(const std::string& path, const std::string& local_time) {
    ASSERT_TRUE(kestrov::testing::Run({"touch", "-h", "-d", local_time, path})) << path;
}

std::string Python(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_TRUE(RunCapture(argv, out)) << program;
    return out;
}

std::string ReadText(const std::string& path) {
    std::string out;
    kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    out.assign(bytes.begin(), bytes.end());
    return out;
}

// A small tree: two files with known local times, a folder with a file and
// a sub-folder, and a folder that will be left out.
class ZipArchives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        src_ = dir_.File("src");
        stdfs::create_directories(src_ + "/sub/deep");
        stdfs::create_directories(src_ + "/skip/inner");
        ASSERT_TRUE(WriteFile(src_ + "/december.txt", std::string("winter\n")));
        ASSERT_TRUE(WriteFile(src_ + "/sub/january.bin", std::string(10000, 'j')));
        ASSERT_TRUE(WriteFile(src_ + "/sub/deep/c.txt", std::string("deep")));
        ASSERT_TRUE(WriteFile(src_ + "/skip/inner/x.txt", std::string("left out")));
        ASSERT_TRUE(WriteFile(src_ + "/skip.txt", std::string("a file named like it")));
        Touch(src_ + "/december.txt", "2025-12-15 10:20:30");
        Touch(src_ + "/sub/january.bin", "2024-01-03 23:59:58");
        Touch(src_ + "/sub/deep/c.txt", "2023-06-30 00:00:00");
        Touch(src_ + "/skip.txt", "2022-02-02 02:02:02");
        Touch(src_ + "/sub/deep", "2023-07-01 12:00:00");
        Touch(src_ + "/sub", "2023-08-01 12:00:00");
        archive_ = dir_.File("backup.zip");
    }

    // zipinfo's decimal listing: name -> "yyyymmdd.hhmmss", in archive order.
    std::vector<std::pair<std::string, std::string>> ZipInfo(const std::string& archive) {
        std::string out;
        EXPECT_TRUE(RunCapture({"zipinfo", "-T", archive}, out));
        std::vector<std::pair<std::string, std::string>> entries;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            std::string w;
            while (fields >> w) f.push_back(w);
            // Entry lines have eight fields: mode, version, system, size,
            // type, method, date, name.
            if (f.size() == 8 && f[6].size() == 15 && f[6][8] == '.')
                entries.emplace_back(f[7], f[6]);
        }
        return entries;
    }

    TempDir dir_{"zip"};
    std::string src_;
    std::string archive_;
};

TEST_F(ZipArchives, ZipinfoListsEntriesWithTheirDatesAndFolders) {
    const std::set<std::string> excluded = {src_ + "/skip"};
    ASSERT_TRUE(CreateZipArchive(archive_, src_, &excluded));

    const auto entries = ZipInfo(archive_);
    std::map<std::string, std::string> dates;
    std::map<std::string, size_t> order;
    for (size_t i = 0; i < entries.size(); ++i) {
        dates[entries[i].first] = entries[i].second;
        order[entries[i].first] = i;
    }
    // The local times as touch set them; folders with their trailing '/';
    // the excluded folder and all below it missing; the file that shares its
    // name kept.
    const std::map<std::string, std::string> expected = {
        {"december.txt", "20251215.102030"}, {"skip.txt", "20220202.020202"},
        {"sub/", "20230801.120000"},         {"sub/january.bin", "20240103.235958"},
        {"sub/deep/", "20230701.120000"},    {"sub/deep/c.txt", "20230630.000000"},
    };
    EXPECT_EQ(dates, expected);
    // A folder's entry comes before its contents.
    EXPECT_LT(order["sub/"], order["sub/january.bin"]);
    EXPECT_LT(order["sub/"], order["sub/deep/"]);
    EXPECT_LT(order["sub/deep/"], order["sub/deep/c.txt"]);

    // Python reads the same: deflated files, stored folders with the folder
    // bit 16 on folders only, the bytes, the months, and the CRCs (testzip).
    const std::string listing = Python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in sorted(z.infolist(), key=lambda i: i.filename):
    print(i.filename, i.is_dir(), i.compress_type, i.external_attr, len(z.read(i)), i.date_time[1])
)",
                                       {archive_});
    EXPECT_EQ(listing,
              "december.txt False 8 0 7 12\n"
              "skip.txt False 8 0 20 2\n"
              "sub/ True 0 16 0 8\n"
              "sub/deep/ True 0 16 0 7\n"
              "sub/deep/c.txt False 8 0 4 6\n"
              "sub/january.bin False 8 0 10000 1\n");
    EXPECT_TRUE(kestrov::testing::Run({"unzip", "-tq", archive_}));
    // unzip makes the folders as folders, and zipinfo marks them so.
    const std::string out = dir_.File("unzipped");
    ASSERT_TRUE(kestrov::testing::Run({"unzip", "-q", archive_, "-d", out}));
    std::vector<std::string> packed = Tree(src_);
    packed.erase(std::remove_if(packed.begin(), packed.end(),
                                [](const std::string& p) { return p.rfind("skip/", 0) == 0; }),
                 packed.end());
    EXPECT_EQ(Tree(out), packed);
    std::string long_listing;
    ASSERT_TRUE(RunCapture({"zipinfo", archive_}, long_listing));
    std::istringstream lines(long_listing);
    size_t folders = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.back() != '/') continue;
        EXPECT_EQ(line.front(), 'd') << line;
        ++folders;
    }
    EXPECT_EQ(folders, 2u) << long_listing;
}

// A filter takes entries by their archive names; a folder it leaves out
// leaves out everything below it.
TEST_F(ZipArchives, FilterChoosesTheEntries) {
    std::vector<std::string> asked;
    const ZipEntryFilter filter = [&asked](std::string_view name, bool folder) {
        asked.push_back(std::string(name) + (folder ? "/" : ""));
        return name != "sub/deep" && name != "skip.txt";
    };
    ASSERT_TRUE(CreateZipArchive(archive_, src_, nullptr, filter));
    std::string names;
    ASSERT_TRUE(
        RunCapture({"sh", "-c", "zipinfo -1 \"$1\" | LC_ALL=C sort", "sh", archive_}, names));
    EXPECT_EQ(names, "december.txt\nskip/\nskip/inner/\nskip/inner/x.txt\nsub/\nsub/january.bin\n");
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"december.txt", "skip.txt", "skip/", "skip/inner/",
                                               "skip/inner/x.txt", "sub/", "sub/deep/",
                                               "sub/january.bin"}));
}

TEST_F(ZipArchives, ExtractionBringsBackContentsAndDates) {
    ASSERT_TRUE(CreateZipArchive(archive_, src_, nullptr));
    ASSERT_TRUE(ExtractZipArchive(archive_, dir_.File("restored")));
    const std::string restored = dir_.File("restored");
    EXPECT_EQ(Tree(restored), Tree(src_));
    for (const char* file :
         {"december.txt", "sub/january.bin", "sub/deep/c.txt", "skip/inner/x.txt", "skip.txt"}) {
        EXPECT_EQ(ReadText(restored + "/" + file), ReadText(src_ + "/" + file)) << file;
    }
    // December comes back as December, in local time.
    for (const char* path : {"december.txt", "sub/january.bin", "skip.txt"}) {
        std::string want, got;
        ASSERT_TRUE(RunCapture({"stat", "-c", "%y", src_ + "/" + path}, want));
        ASSERT_TRUE(RunCapture({"stat", "-c", "%y", restored + "/" + path}, got));
        EXPECT_EQ(got.substr(0, 19), want.substr(0, 19)) << path;
    }
}

// Nothing to pack: false. (minizip cannot open an archive without entries,
// so the attempts fail verification and leave no archive behind.)
TEST_F(ZipArchives, EmptyFolderGivesFalse) {
    const std::string empty = dir_.File("empty");
    stdfs::create_directories(empty);
    EXPECT_FALSE(CreateZipArchive(archive_, empty, nullptr));
    EXPECT_FALSE(stdfs::exists(archive_));
}

// A file the packer cannot open (a socket) or cannot read to its end (this
// process's memory file, which fails at offset 0) fails every attempt, and
// no archive is left: a backup never carries an empty stand-in.
TEST_F(ZipArchives, UnreadableFileFailsThePacking) {
    const std::string socket_path = src_ + "/sub/socket";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(CreateZipArchive(archive_, src_, nullptr));
    EXPECT_FALSE(stdfs::exists(archive_));
    close(fd);
    stdfs::remove(socket_path);

    ASSERT_EQ(symlink("/proc/self/mem", (src_ + "/memory").c_str()), 0);
    EXPECT_FALSE(CreateZipArchive(archive_, src_, nullptr));
    EXPECT_FALSE(stdfs::exists(archive_));
    stdfs::remove(src_ + "/memory");

    EXPECT_TRUE(CreateZipArchive(archive_, src_, nullptr));
}

// Hostile names, each in an archive Python writes beside a harmless entry:
// the whole archive is refused before the destination is made, and nothing
// appears anywhere in the test's folder. Names that only look alike pass.
TEST_F(ZipArchives, HostileNamesAreRefusedWhole) {
    const std::vector<std::string> hostile = {"../x", "/x", "a/../../x", "a\\..\\..\\x", "C:x",
                                              "\\x",  "..", "a/..",      "c:/x",         ""};
    std::vector<std::string> args = {dir_.path()};
    args.insert(args.end(), hostile.begin(), hostile.end());
    Python(R"(
import os, sys, zipfile
folder = sys.argv[1]
for i, name in enumerate(sys.argv[2:]):
    with zipfile.ZipFile(os.path.join(folder, 'hostile%d.zip' % i), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('ok.txt'), b'fine')
        z.writestr(zipfile.ZipInfo(name), b'escaped')
with zipfile.ZipFile(os.path.join(folder, 'fine.zip'), 'w') as z:
    for name in ('a..b', '...', 'ab:c', 'd/..e'):
        z.writestr(zipfile.ZipInfo(name), b'1')
)",
           args);
    const auto before = Tree(dir_.path());
    for (size_t i = 0; i < hostile.size(); ++i) {
        const std::string archive = dir_.File("hostile" + std::to_string(i) + ".zip");
        ASSERT_TRUE(VerifyZipArchive(archive)) << hostile[i];
        EXPECT_FALSE(ExtractZipArchive(archive, dir_.File("dest/inner"))) << hostile[i];
        EXPECT_EQ(Tree(dir_.path()), before) << hostile[i];
    }
    EXPECT_FALSE(stdfs::exists(dir_.File("dest")));

    stdfs::create_directories(dir_.File("dest/d"));
    ASSERT_TRUE(ExtractZipArchive(dir_.File("fine.zip"), dir_.File("dest")));
    EXPECT_EQ(Tree(dir_.File("dest")),
              (std::vector<std::string>{"...", "a..b", "ab:c", "d/", "d/..e"}));
}

// One altered byte in an entry's data: verification fails, unzip agrees,
// and extraction makes nothing, not even the destination.
TEST_F(ZipArchives, AlteredArchiveIsNeverExtracted) {
    ASSERT_TRUE(CreateZipArchive(archive_, src_, nullptr));
    Python(R"(
import sys, zipfile, struct
path = sys.argv[1]
z = zipfile.ZipFile(path)
info = z.getinfo('sub/january.bin')
z.close()
data = bytearray(open(path, 'rb').read())
o = info.header_offset
name_len, extra_len = struct.unpack('<HH', data[o + 26:o + 30])
start = o + 30 + name_len + extra_len
data[start + info.compress_size // 2] ^= 0x55
open(path, 'wb').write(data)
)",
           {archive_});
    EXPECT_FALSE(kestrov::testing::Run({"unzip", "-tq", archive_}));
    EXPECT_FALSE(VerifyZipArchive(archive_));
    EXPECT_FALSE(ExtractZipArchive(archive_, dir_.File("restored")));
    EXPECT_FALSE(stdfs::exists(dir_.File("restored")));
    EXPECT_FALSE(VerifyZipArchive(dir_.File("missing.zip")));
    ASSERT_TRUE(WriteFile(dir_.File("not.zip"), std::string("PK not really")));
    EXPECT_FALSE(VerifyZipArchive(dir_.File("not.zip")));
}

// The limit counts every byte written; reaching it is allowed, passing it
// stops with false.
TEST_F(ZipArchives, SizeLimitStopsExtraction) {
    ASSERT_TRUE(CreateZipArchive(archive_, src_, nullptr));
    const uint64_t total = 7 + 10000 + 4 + 8 + 20;
    EXPECT_FALSE(ExtractZipArchive(archive_, dir_.File("small"), total - 1));
    EXPECT_FALSE(ExtractZipArchive(archive_, dir_.File("tiny"), 0));
    EXPECT_TRUE(ExtractZipArchive(archive_, dir_.File("exact"), total));
    EXPECT_EQ(Tree(dir_.File("exact")), Tree(src_));
}

}  // namespace
}  // namespace ovix::mp::fs
