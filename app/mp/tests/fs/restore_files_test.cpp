// Restore archives as a user's backup may arrive, built by Python's zipfile:
// a refusal names its entry and its reason and leaves nothing outside the
// destination; entries under "plugins" are skipped; and the all-or-nothing
// copy into the library folder, checked by sha256sum, keeps the library's
// files when a write fails halfway (a file-size limit in a child process).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/zip_archive.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs::restore_files_test {
namespace {

namespace stdfs = std::filesystem;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

void Python(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    ASSERT_TRUE(RunCapture(argv, out)) << program;
}

// Every path below `root`, relative, with "/" after folders.
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> out;
    if (!stdfs::exists(root)) return out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        std::string rel = stdfs::relative(e.path(), root).string();
        if (e.is_directory()) rel += "/";
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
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

}  // namespace
}  // namespace ovix::mp::fs::restore_files_test
