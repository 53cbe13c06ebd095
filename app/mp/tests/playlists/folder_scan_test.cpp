// The library folder scan over the generated library, checked from outside:
// python's sqlite3 reads the written database, mutagen, ffprobe and
// cuebreakpoints say what it should hold (check_scan_library.py). Also the
// scan token withdrawn on the scan's thread and from another one, the source
// record and single files.
#include "playlists/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "db/db.h"
#include "db/db_records.h"
#include "db/library_reads.h"
#include "fs/url_file.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "kinds/playlist_file.h"
#include "library_fixture.h"
#include "ovixsql/sql.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/install.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "scan_library.h"
#include "test_engine.h"
#include "util/ids.h"

namespace ovix::mp {
namespace {

using kestrov::testing::TempDir;

constexpr std::uint32_t kSource = 7;

// The player's side as the scan sees it: a token, the switches, the
// database, and the progress reports it receives.
class ScanHost final : public IListsHost {
public:
    std::uint32_t GetScanToken() override { return token.load(); }
    std::uint32_t ExchangeScanToken(std::uint32_t id) override { return token.exchange(id); }
    void ReportScanProgress(std::int32_t source, std::int32_t files, std::int32_t folders,
                            const char* path) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++reports;
        lastFiles = files;
        if (onReport) onReport(files);
    }
    SScanSettings GetScanSettings() override { return {scanFlags, 0, false}; }
    CDb* LibraryDatabase() override { return db; }

    std::atomic<std::uint32_t> token{0};
    std::uint32_t scanFlags = 0;
    CDb* db = nullptr;
    std::mutex mutex;  // guards reports, lastFiles and onReport's state
    int reports = 0;
    std::int32_t lastFiles = 0;
    std::function<void(std::int32_t)> onReport;
};

// A fresh library database in a private folder with the scan's host installed.
class FolderScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        InitFileKindTables();
        playlists::InstallPlaylistReader();
    }

    void SetUp() override {
        top_ = testing::ScanLibraryFolder();
        ASSERT_FALSE(top_.empty());
        OpenDatabase(dir_.path());
        SetListsHost(&host_);
    }
    void TearDown() override {
        SetListsHost(nullptr);
        database_.reset();
    }

    void OpenDatabase(const std::string& folder) {
        folder_ = folder;
        // The one open first goes first: each puts back the database host it
        // found, so a second one made while the first is open would put back
        // the first's host after that is gone.
        database_.reset();
        database_ = std::make_unique<testing::CFixtureDatabase>(folder);
        ASSERT_TRUE(database_->IsOpen());
        // The fixture's own source and folder are not part of these libraries.
        sql::Execute(database_->Db().GetConnection(),
                     "DELETE FROM plist; DELETE FROM plist_directory; "
                     "DELETE FROM plist_directory_top_level");
        host_.db = &database_->Db();
    }

    // Scans the generated library as source kSource; the scan's result.
    bool Scan(SFolderScanContext& context, bool notify = false) {
        CPlayList list;
        EXPECT_TRUE(CreateSourceRecord(&list, kSource, "Generated"));
        InitScanContext(context);
        host_.ExchangeScanToken(kSource);
        const bool ok = ScanSourceFolder(&list, context, top_, notify, nullptr);
        host_.ExchangeScanToken(0);
        return ok;
    }

    std::int64_t Count(const char* table) {
        sql::Query q;
        q.Set((std::string("SELECT COUNT(*) FROM ") + table).c_str());
        auto rows = db::ReadRows(database_->Db().GetConnection(), q);
        const sql::Row* row = db::FirstRow(rows);
        return row != nullptr ? (*row)[0].AsInt64() : -1;
    }

    std::string DatabasePath() { return CDb::DatabasePath(folder_); }
    // Closes the database, so that the checker reads every commit.
    void Close() {
        host_.db = nullptr;
        database_.reset();
    }

    TempDir dir_{"folder-scan"};
    std::string folder_;
    ScanHost host_;
    std::unique_ptr<testing::CFixtureDatabase> database_;
    std::string top_;
};

// Whether the installed reader reads playlist files other than CUE sheets.
bool ReaderReadsPlaylists(const std::string& top) {
    CPlaylistFile list;
    return playlists::PlaylistReader().Open(list, top + "/Playlists/mix.m3u", "mix.m3u", nullptr);
}

TEST_F(FolderScan, GeneratedLibraryAgreesWithTheReferences) {
    struct Case {
        std::uint32_t flags;
        bool noMedia;
    };
    for (const Case c : {Case{kScanNoMedia, true}, Case{0, false}}) {
        SCOPED_TRACE(c.noMedia ? "the marker file is honoured" : "the marker file is ignored");
        TempDir library("folder-scan-case");
        OpenDatabase(library.path());
        host_.scanFlags = c.flags;
        SFolderScanContext context;
        EXPECT_TRUE(Scan(context));
        EXPECT_EQ(context.filesAdded, Count("plist_music_details"));
        EXPECT_EQ(context.foldersDone, Count("plist_directory"));
        EXPECT_GT(context.artLinked, 0);
        Close();
        const std::string problems =
            testing::CheckScannedLibrary(DatabasePath(), c.noMedia, ReaderReadsPlaylists(top_));
        EXPECT_EQ(problems, "");
    }
    if (!ReaderReadsPlaylists(top_)) {
        std::printf("the installed reader reads CUE sheets only: playlist rows not checked\n");
    }
}

TEST_F(FolderScan, SourceRecordNamesAndIds) {
    CPlayList list;
    EXPECT_EQ(NextLibrarySourceId(), 1u);
    ASSERT_TRUE(CreateSourceRecord(&list, 0, nullptr));
    EXPECT_EQ(list.id, 1);
    ASSERT_TRUE(CreateSourceRecord(&list, 41, "My%20Music"));
    EXPECT_EQ(NextLibrarySourceId(), 42u);
    ASSERT_TRUE(CreateSourceRecord(&list, 0, "Caf\xE9"));  // not UTF-8: the legacy code page
    EXPECT_EQ(list.id, 42);
    Close();
    std::string names;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"sqlite3", DatabasePath(), "SELECT guid || '=' || name FROM plist ORDER BY guid"}, names));
    EXPECT_EQ(names, "1=#1\n41=My Music\n42=Caf\xC3\xA9\n");
}

// The library's ignore lists keep a folder, a track and a playlist out; the
// rest of the tree is scanned as usual.
TEST_F(FolderScan, IgnoreListsKeepPathsOut) {
    const auto id = [](const std::string& path) {
        return util::Crc64Hash(path.data(), path.size());
    };
    const std::string folder = top_ + "/Suite";
    const std::string track = top_ + "/Multi/bonus 1.flac";
    const std::string playlist = top_ + "/Playlists/mix.m3u";
    CDb& db = database_->Db();
    ASSERT_TRUE(db.IgnoreFolder(id(folder), folder));
    db.SetIgnoredTrackPath(static_cast<std::int64_t>(id(track)), track);
    ASSERT_TRUE(db.IgnoreExtPlaylist(id(playlist), playlist));
    SFolderScanContext context;
    EXPECT_TRUE(Scan(context));
    const auto rows = [&](const std::string& sql) {
        sql::Query q;
        q.Set(sql.c_str());
        auto result = db::ReadRows(db.GetConnection(), q);
        const sql::Row* row = db::FirstRow(result);
        return row != nullptr ? (*row)[0].AsInt64() : -1;
    };
    const auto ids = [&](const std::string& path) {
        return std::to_string(static_cast<std::int64_t>(id(path)));
    };
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_directory WHERE guid = " + ids(folder)), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_music_details WHERE loc = " + ids(folder)), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_music_details WHERE guid = " + ids(track)), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_ext_details_v2 WHERE guid = " + ids(playlist)), 0);
    // Their neighbours are in.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_music_details WHERE guid = " +
                   ids(top_ + "/Multi/bonus 2.flac")),
              1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM plist_ext_details_v2 WHERE guid = " +
                   ids(top_ + "/Playlists/radio.pls")),
              1);
    EXPECT_EQ(context.filesAdded, Count("plist_music_details"));
}

TEST(FolderScanNames, FileTitleOfPath) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/music/a/song.flac", "song"}, {"song.flac", "song"}, {"/music/a.b/song", "/music/a"},
        {"/music/.flac", "/music/"},    {"/music/noext", ""},  {"a.tar.gz", "a.tar"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTitleOfPath(c.path), c.title) << c.path;
}

// Withdrawn on the scan's own thread right after a report: at most the file
// in hand is added, the folder finishes and every folder above fails.
TEST_F(FolderScan, WithdrawnTokenStopsWithinOneFile) {
    constexpr std::int32_t kStopAt = 10;
    std::int32_t seen = -1;
    host_.onReport = [&](std::int32_t files) {
        if (seen < 0 && files >= kStopAt) {
            seen = files;
            host_.token.store(0);
        }
    };
    SFolderScanContext context;
    EXPECT_FALSE(Scan(context, true));
    ASSERT_GE(seen, kStopAt);
    EXPECT_LE(context.filesAdded, seen + 1);
    EXPECT_EQ(Count("plist_music_details"), context.filesAdded);
    EXPECT_EQ(Count("plist_music"), context.filesAdded);
}

// A server's file the scan opens asks the scan whether it is still wanted:
// once the token is withdrawn (the user stops the scan, the player quits) an
// open waiting on a server that stopped answering gives up instead of holding
// the stop up to 45 s a file. Outside a scan nothing is asked.
TEST_F(FolderScan, ItsFileOpensAreNoLongerWantedOnceTheTokenIsWithdrawn) {
    std::vector<bool> wanted;
    host_.onReport = [&](std::int32_t files) {
        if (files == 0 || !wanted.empty()) return;
        wanted.push_back(CUrlOpenWanted::Wanted());
        host_.token.store(0);
        wanted.push_back(CUrlOpenWanted::Wanted());
    };
    SFolderScanContext context;
    EXPECT_FALSE(Scan(context, true));
    EXPECT_EQ(wanted, (std::vector<bool>{true, false}));
    EXPECT_TRUE(CUrlOpenWanted::Wanted());
}

// Withdrawn from another thread while the scan runs (the thread sanitizer's
// case): the scan ends early, and what it stored stays whole.
TEST_F(FolderScan, TokenWithdrawnFromAnotherThread) {
    std::atomic<bool> started{false};
    host_.onReport = [&](std::int32_t files) {
        if (files > 0) started.store(true);
    };
    SFolderScanContext context;
    bool ok = true;
    std::thread scan([&] { ok = Scan(context, true); });
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host_.ExchangeScanToken(0);
    scan.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(Count("plist_music_details"), context.filesAdded);
    EXPECT_LT(context.filesAdded, 200);
}

TEST_F(FolderScan, SingleFileIsAddedWithItsTags) {
    SFolderScanContext context;
    InitScanContext(context);
    context.sourceId = kSource;
    const std::string folder = top_ + "/Live";
    EXPECT_TRUE(ImportTrackFile(context, folder, "concert.flac"));
    EXPECT_FALSE(AddSingleFile(context, top_ + "/Misc", "empty.flac"));
    EXPECT_FALSE(AddSingleFile(context, top_ + "/Misc", "readme.txt"));
    Close();
    const std::string path = folder + "/concert.flac";
    const std::uint64_t id = util::Crc64Hash(path.data(), path.size());
    std::string row;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"sqlite3", DatabasePath(),
         "SELECT m.title || '|' || m.duration || '|' || p.plist FROM plist_music_details m "
         "JOIN plist_music p ON p.guid = m.guid WHERE m.guid = " +
             std::to_string(static_cast<std::int64_t>(id))},
        row));
    EXPECT_EQ(row, "Concert|30000|" + std::to_string(kSource) + "\n");
}

// The scan's check names a folder or file closed to it with what its own
// listing or open then says, as an ordinary user meets it (root's overrides
// of the permission bits left out while it runs): what another user shut
// is refused (EACCES) however the real ids stand, what stands open or is
// gone since the listing is no refusal.
TEST(ScanRefusal, SaysWhatTheListingOrTheOpenThenSays) {
    TempDir root("scan-refusal");
    const uid_t other = 4321;
    if (::chown(root.path().c_str(), other, other) != 0)
        GTEST_SKIP() << "files of another user need root: " << std::strerror(errno);
    ASSERT_EQ(::chown(root.path().c_str(), ::geteuid(), ::getegid()), 0);
    struct SCase {
        const char* name;
        bool isFolder;
        mode_t mode;
        bool made;
    };
    const SCase cases[] = {
        {"shut-folder", true, 0700, true}, {"open-folder", true, 0755, true},
        {"shut-file", false, 0600, true},  {"open-file", false, 0644, true},
        {"gone-file", false, 0644, false},
    };
    for (const SCase& c : cases) {
        const std::string path = root.File(c.name);
        if (c.made) {
            if (c.isFolder) {
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            } else {
                std::ofstream(path) << "x";
            }
            ASSERT_EQ(::chown(path.c_str(), other, other), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        const int mode = c.isFolder ? R_OK | X_OK : R_OK;
        const char* refusal = nullptr;
        int got = 0;
        {
            kestrov::testing::PermissionBitsEnforced asAUser;
            refusal = folder_scan::RefusalOf(path, mode);
            if (c.isFolder) {
                DIR* listing = ::opendir(path.c_str());
                if (listing == nullptr) got = errno;
                if (listing != nullptr) ::closedir(listing);
            } else {
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0) got = errno;
                if (fd >= 0) ::close(fd);
            }
        }
        const bool refused = got == EACCES || got == EPERM;
        EXPECT_EQ(got, c.mode == 0755 || c.mode == 0644 ? (c.made ? 0 : ENOENT) : EACCES) << c.name;
        EXPECT_EQ(refusal != nullptr ? std::string(refusal) : std::string(),
                  refused ? std::string(std::strerror(got)) : std::string())
            << c.name;
    }
}

}  // namespace
}  // namespace ovix::mp
