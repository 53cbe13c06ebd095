// Restore archives as a user's backup may arrive, built by Python's zipfile:
// a refusal names its entry and its reason and leaves nothing outside the
// destination; what the central directory declares (ZIP64 records, sizes
// past the limit or the free space of a small disk, sizes the data does not
// keep to) refuses the archive before anything is written; entries under
// "plugins" are skipped; archives of earlier builds still unpack; and the
// all-or-nothing copy into the library folder, checked by sha256sum, keeps
// the library's files when a write fails halfway (a file-size limit in a
// child process) and keeps the files it replaced until they are put back or
// dropped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_replacement.h"
#include "fs/zip_archive.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs::restore_files_test {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::Tree;
using kestrov::testing::RunCapture;
using kestrov::testing::RunPythonCapture;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

void Python(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    ASSERT_TRUE(RunCapture(argv, out)) << program;
}

// sha256sum over every file below `root`, by relative name.
std::string Hashes(const std::string& root) {
    std::string out;
    EXPECT_TRUE(
        RunCapture({"sh", "-c", "cd \"$1\" && find . -type f | LC_ALL=C sort | xargs -r sha256sum",
                    "sh", root},
                   out));
    return out;
}

// One archive per case: a harmless entry, then the case's entry.
TEST(RestoreArchives, RefusalNamesTheEntryAndItsReason) {
    TempDir dir("restore-refusals");
    ASSERT_TRUE(dir.ok());
    struct SCase {
        std::string name;
        uint64_t size;  // zero bytes in the entry
        const char* reason;
    };
    const std::vector<SCase> cases = {
        {"/x", 4, "absolute"}, {"../x", 4, "climbs out"},          {"a/../../x", 4, "climbs out"},
        {"C:x", 4, "drive"},   {"big.bin", 1 << 20, "size limit"},
    };
    constexpr uint64_t kLimit = 64 * 1024;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string archive = dir.File("case" + std::to_string(i) + ".zip");
        Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('kestrovpx.db', b'db')
    z.writestr(zipfile.ZipInfo(sys.argv[2]), bytes(int(sys.argv[3])), zipfile.ZIP_DEFLATED)
)",
               {archive, cases[i].name, std::to_string(cases[i].size)});
    }
    stdfs::create_directories(dir.File("library"));
    const auto before = Tree(dir.path());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        SZipExtractOptions options;
        options.limit = kLimit;
        SZipExtractResult result;
        const std::string restore = dir.File("library/restore");
        EXPECT_FALSE(ExtractZipArchive(dir.File("case" + std::to_string(i) + ".zip"), restore,
                                       options, result));
        EXPECT_EQ(result.entry, cases[i].name);
        EXPECT_NE(result.reason.find(cases[i].reason), std::string::npos) << result.reason;
        // The size case wrote inside the restore folder only; the rest wrote nothing.
        stdfs::remove_all(restore);
        EXPECT_EQ(Tree(dir.path()), before);
    }
}

// Writes FOLDER/CASE.zip for a case of archives whose central directory
// says more than it should; the records of an entry are rewritten in place
// (its local and its central record alike, so that only the data disagrees).
constexpr char kCraft[] = R"(
import struct, sys, zipfile, zlib

def central(data, name):
    at = 0
    while True:
        at = data.index(b'PK\x01\x02', at)
        n = struct.unpack_from('<H', data, at + 28)[0]
        if data[at + 46:at + 46 + n] == name.encode():
            return at
        at += 4

def declare(path, name, size=None, crc=None):
    with zipfile.ZipFile(path) as z:
        local = z.getinfo(name).header_offset
    data = bytearray(open(path, 'rb').read())
    record = central(data, name)
    if crc is not None:
        struct.pack_into('<I', data, local + 14, crc)
        struct.pack_into('<I', data, record + 16, crc)
    if size is not None:
        struct.pack_into('<I', data, local + 22, size)
        struct.pack_into('<I', data, record + 24, size)
    open(path, 'wb').write(data)

def write(path, entries):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)

folder, case = sys.argv[1], sys.argv[2]
path = folder + '/' + case + '.zip'
if case == 'over_limit':
    write(path, [('part%d.bin' % i, bytes(300 << 10)) for i in range(4)])
elif case == 'zip64_end':
    # The ZIP64 end records, which Python writes for many entries.
    zipfile.ZIP_FILECOUNT_LIMIT = 0
    write(path, [('a.txt', b'a'), ('b.txt', b'b')])
elif case == 'huge':
    # 5 bytes declared as 4 GiB: the central record takes the ZIP64 sizes.
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('ok.txt', b'fine')
        z.writestr('huge.bin', b'hello')
        z.getinfo('huge.bin').file_size = 4 << 30
elif case == 'short':
    write(path, [('ok.txt', b'fine'), ('short.bin', b'hello')])
    declare(path, 'short.bin', size=1 << 19)
elif case == 'past':
    write(path, [('ok.txt', b'fine'), ('past.bin', bytes(1 << 20))])
    declare(path, 'past.bin', size=5, crc=zlib.crc32(bytes(5)))
elif case == 'bad_crc':
    write(path, [('ok.txt', b'fine'), ('crc.bin', b'hello')])
    declare(path, 'crc.bin', crc=zlib.crc32(b'hellO'))
elif case == 'big_entry':
    write(path, [('ok.txt', b'fine'), ('settings.xml', bytes(4096))])
elif case == 'refused_name':
    write(path, [('ok.txt', b'fine'), ('tool.exe', b'MZ')])
elif case == 'room':
    write(path, [('ok.txt', b'fine'), ('zeros.bin', bytes(2 << 20))])
elif case == 'fits':
    write(path, [('ok.txt', b'fine'), ('zeros.bin', bytes(256 << 10))])
elif case == 'earlier_backup':
    # As earlier builds packed: a folder entry without its '/' (the folder
    # attribute alone) and deflated, ZIP64 sizes in the local records only,
    # December stored as month 13.
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        when = (2025, 13, 30, 10, 0, 0)
        entry = zipfile.ZipInfo('playlists', date_time=when)
        entry.external_attr = 16
        z.writestr(entry, b'', zipfile.ZIP_DEFLATED)
        for name, data in (('playlists/a.m3u', b'#EXTM3U\n'), ('kestrovpx.db', b'db')):
            entry = zipfile.ZipInfo(name, date_time=when)
            entry.compress_type = zipfile.ZIP_DEFLATED
            with z.open(entry, 'w', force_zip64=True) as f:
                f.write(data)
)";

void Craft(const std::string& folder, const std::string& name) {
    std::string out;
    ASSERT_TRUE(RunPythonCapture({"-c", kCraft, folder, name}, out)) << name;
}

// Each archive is refused before anything is written: not even the
// destination is made. unzip -t passes those that only declare what a
// backup never does (ZIP64 records, sizes past the limit, a name the caller
// refuses, sizes the data falls short of) and fails those whose data
// disagrees with its CRC-32.
TEST(RestoreArchives, DeclarationsAreCheckedBeforeAnythingIsWritten) {
    TempDir dir("restore-declared");
    ASSERT_TRUE(dir.ok());
    struct SCase {
        const char* name;
        const char* entry;
        const char* reason;
        bool unzipPasses;
        bool verifies;  // VerifyZipArchive, which reads the data and not the limits
    };
    const SCase cases[] = {
        {"over_limit", "part3.bin", "pass the size limit", true, true},
        {"zip64_end", "", "ZIP64 archive", true, true},
        {"huge", "huge.bin", "ZIP64 format", true, false},
        {"short", "short.bin", "short of its declared size", true, false},
        {"past", "past.bin", "past its declared size", false, false},
        {"bad_crc", "crc.bin", "does not match its CRC-32", false, false},
        {"refused_name", "tool.exe", "no programs", true, true},
        {"big_entry", "settings.xml", "it declares 4096 bytes, more than the 1024 a settings file",
         true, true},
    };
    for (const SCase& c : cases) Craft(dir.path(), c.name);
    const auto before = Tree(dir.path());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dir.File(std::string(c.name) + ".zip");
        EXPECT_EQ(kestrov::testing::Run({"unzip", "-tqq", archive}), c.unzipPasses);
        SZipExtractOptions options;
        options.limit = 1 << 20;
        options.refuse = [](std::string_view name) -> const char* {
            return name.size() > 4 && name.substr(name.size() - 4) == ".exe" ? "no programs"
                                                                             : nullptr;
        };
        options.entryBound = [](std::string_view name) {
            return name.ends_with(".xml") ? SZipEntryBound{1024, "a settings file"}
                                          : SZipEntryBound{};
        };
        SZipExtractResult result;
        const std::string restore = dir.File("library/restore");
        EXPECT_FALSE(ExtractZipArchive(archive, restore, options, result));
        EXPECT_EQ(result.entry, c.entry);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        EXPECT_EQ(Tree(dir.path()), before);
        EXPECT_EQ(VerifyZipArchive(archive), c.verifies);
    }
}

// On a disk of 1 MiB (a tmpfs in a mount namespace of a child process) an
// archive that declares 2 MiB is refused before a byte is written, and one
// that declares 256 KiB unpacks.
TEST(RestoreArchives, DeclaredSizesPastTheFreeSpaceAreRefused) {
    TempDir dir("restore-space");
    ASSERT_TRUE(dir.ok());
    Craft(dir.path(), "room");
    Craft(dir.path(), "fits");
    const std::string disk = dir.File("disk");
    stdfs::create_directories(disk);
    constexpr int kNoNamespace = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kestrov-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            ::_exit(kNoNamespace);
        }
        SZipExtractOptions options;
        SZipExtractResult result;
        int failures = 0;
        if (ExtractZipArchive(dir.File("room.zip"), disk + "/restore", options, result) ||
            result.entry != "zeros.bin" || result.reason.find("free space") == std::string::npos)
            failures |= 1;
        if (stdfs::exists(disk + "/restore")) failures |= 2;
        if (!ExtractZipArchive(dir.File("fits.zip"), disk + "/restore", options, result) ||
            stdfs::file_size(disk + "/restore/zeros.bin") != 256u << 10)
            failures |= 4;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What earlier builds packed unpacks as before.
TEST(RestoreArchives, BackupsOfEarlierBuildsStillUnpack) {
    TempDir dir("restore-earlier");
    ASSERT_TRUE(dir.ok());
    Craft(dir.path(), "earlier_backup");
    const std::string archive = dir.File("earlier_backup.zip");
    ASSERT_TRUE(kestrov::testing::Run({"unzip", "-tqq", archive}));
    SZipExtractOptions options;
    SZipExtractResult result;
    ASSERT_TRUE(ExtractZipArchive(archive, dir.File("restore"), options, result)) << result.reason;
    EXPECT_EQ(Tree(dir.File("restore")),
              (std::vector<std::string>{"kestrovpx.db", "playlists/", "playlists/a.m3u"}));
}

TEST(RestoreArchives, PluginEntriesAreSkippedAndFoldersMade) {
    TempDir dir("restore-plugins");
    ASSERT_TRUE(dir.ok());
    const std::string archive = dir.File("good.zip");
    // No folder entries: zipfile writes none unless asked.
    Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('kestrovpx.db', b'db')
    z.writestr('playlists/a.m3u', b'#EXTM3U\n')
    z.writestr('plugins/libpluginx.so', b'\x7fELF')
    z.writestr('PlugIns/liby.so', b'\x7fELF')
    z.writestr('./plugins/libz.so', b'\x7fELF')
    z.writestr('notplugins/keep.txt', b'kept')
)",
           {archive});
    std::vector<std::string> skipped;
    SZipExtractOptions options;
    options.skip = [&skipped](std::string_view name) {
        if (!IsPluginFolderEntry(name)) return false;
        skipped.emplace_back(name);
        return true;
    };
    SZipExtractResult result;
    ASSERT_TRUE(ExtractZipArchive(archive, dir.File("restore"), options, result)) << result.reason;
    EXPECT_EQ(result.skipped, 3u);
    EXPECT_EQ(skipped, (std::vector<std::string>{"plugins/libpluginx.so", "PlugIns/liby.so",
                                                 "./plugins/libz.so"}));
    EXPECT_EQ(Tree(dir.File("restore")),
              (std::vector<std::string>{"kestrovpx.db", "notplugins/", "notplugins/keep.txt",
                                        "playlists/", "playlists/a.m3u"}));
}

TEST(RestoreArchives, PluginFolderTable) {
    struct SCase {
        const char* name;
        bool plugin;
    };
    for (const SCase c : {SCase{"plugins", true},
                          {"plugins/", true},
                          {"PLUGINS/x.so", true},
                          {"./plugins/x", true},
                          {"//plugins/x", true},
                          {"plugins\\x.so", true},
                          {"plugin/x", false},
                          {"pluginsx/y", false},
                          {"a/plugins/x", false},
                          {"", false},
                          {"libplugin.so", false}}) {
        EXPECT_EQ(IsPluginFolderEntry(c.name), c.plugin) << c.name;
    }
}

class ReplaceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        from_ = dir_.File("restore");
        to_ = dir_.File("library");
        stdfs::create_directories(from_ + "/playlists");
        stdfs::create_directories(from_ + "/plugins");
        stdfs::create_directories(to_ + "/playlists");
        ASSERT_TRUE(WriteFile(to_ + "/kestrovpx.db", std::string(3000, 'o')));
        ASSERT_TRUE(WriteFile(to_ + "/playlists/a.m3u", std::string("old list")));
        ASSERT_TRUE(WriteFile(to_ + "/eq_presets.xml", std::string("<old/>")));
        // Small files first in no order the copy promises; one large file
        // that passes the child's size limit.
        ASSERT_TRUE(WriteFile(from_ + "/kestrovpx.db", std::string(1000, 'n')));
        ASSERT_TRUE(WriteFile(from_ + "/playlists/a.m3u", std::string("new list")));
        ASSERT_TRUE(WriteFile(from_ + "/playlists/large.m3u", std::string(200000, 'L')));
        ASSERT_TRUE(WriteFile(from_ + "/plugins/libpluginx.so", std::string("\x7f"
                                                                            "ELF")));
    }
    TempDir dir_{"replace-files"};
    std::string from_, to_;
};

TEST_F(ReplaceFiles, EveryFileReplacedOrNone) {
    const std::string before = Hashes(to_);
    // A child whose writes stop at 64 KiB: the large file's copy fails.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failed;
        const bool ok = ReplaceFilesFrom(from_, to_, nullptr, failed);
        ::_exit(ok ? 0 : (failed == "playlists/large.m3u" ? 3 : 4));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Hashes(to_), before);
    EXPECT_EQ(Tree(to_), (std::vector<std::string>{"eq_presets.xml", "kestrovpx.db", "playlists/",
                                                   "playlists/a.m3u"}));

    // Without the limit every file arrives, "plugins" left out.
    std::string failed;
    ASSERT_TRUE(ReplaceFilesFrom(
        from_, to_, [](std::string_view name) { return IsPluginFolderEntry(name); }, failed))
        << failed;
    stdfs::remove_all(from_ + "/plugins");
    ASSERT_TRUE(WriteFile(from_ + "/eq_presets.xml", std::string("<old/>")));
    EXPECT_EQ(Hashes(to_), Hashes(from_));
}

// Kept: after the replacement the replaced files wait at "<name>.replaced"
// (their old sums) and the new files are in place; putting back gives the
// library its files again, the added ones removed; dropping keeps the new.
TEST_F(ReplaceFiles, ReplacedFilesWaitUntilPutBackOrDropped) {
    const std::string before = Hashes(to_);
    std::string failed;
    SSetAsideFiles previous;
    ASSERT_TRUE(SetFileAside(to_ + "/eq_presets.xml", previous));
    ASSERT_TRUE(SetFileAside(to_ + "/missing.xml", previous));
    ASSERT_TRUE(ReplaceFilesFrom(
        from_, to_, [](std::string_view name) { return IsPluginFolderEntry(name); }, failed,
        &previous))
        << failed;
    EXPECT_EQ(Tree(to_),
              (std::vector<std::string>{"eq_presets.xml.replaced", "kestrovpx.db",
                                        "kestrovpx.db.replaced", "playlists/", "playlists/a.m3u",
                                        "playlists/a.m3u.replaced", "playlists/large.m3u"}));
    auto text = [](const std::string& path) {
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text(to_ + "/kestrovpx.db"), std::string(1000, 'n'));
    EXPECT_EQ(text(to_ + "/kestrovpx.db.replaced"), std::string(3000, 'o'));
    EXPECT_EQ(text(to_ + "/playlists/a.m3u"), "new list");
    EXPECT_EQ(text(to_ + "/playlists/a.m3u.replaced"), "old list");
    EXPECT_EQ(text(to_ + "/eq_presets.xml.replaced"), "<old/>");
    ASSERT_TRUE(PutBackFiles(previous, failed)) << failed;
    EXPECT_EQ(Hashes(to_), before);
    EXPECT_TRUE(previous.kept.empty() && previous.added.empty());

    ASSERT_TRUE(ReplaceFilesFrom(from_, to_, nullptr, failed, &previous)) << failed;
    DropSetAsideFiles(previous);
    stdfs::remove_all(from_ + "/plugins");
    ASSERT_TRUE(WriteFile(from_ + "/eq_presets.xml", std::string("<old/>")));
    stdfs::remove_all(to_ + "/plugins");
    EXPECT_EQ(Hashes(to_), Hashes(from_));
}

}  // namespace
}  // namespace ovix::mp::fs::restore_files_test
