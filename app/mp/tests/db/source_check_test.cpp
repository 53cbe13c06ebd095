// The file check before a rescan, on real folders: what is gone from disk
// leaves the library with its user data, what was written since its row is
// found to be read again; a top-level folder that cannot be
// reached (moved away like an unmounted disk, or without read permission) and
// a cancelled scan delete nothing. The sqlite3 program writes the library and
// counts what is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::RunSqlite;
using test_support::TestHost;
using test_support::WriteFile;
namespace fs = std::filesystem;

constexpr std::uint32_t kSource = 1;

// The scan of kSource runs until `cancelAfter` looks at the running scan.
struct ScanHost : TestHost {
    std::atomic<int> cancelAfter{-1};
    std::atomic<int> looks{0};
    std::uint32_t GetActiveScanSource() override {
        const int n = looks++;
        return cancelAfter < 0 || n < cancelAfter ? kSource : 0;
    }
};

class FileCheck : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        InstallHost(scan_);
        music_ = dir_ + "/music";
        for (const char* folder : {"", "/a", "/b", "/empty"})
            fs::create_directories(music_ + folder);
        for (const char* file : {"/a/1.flac", "/a/2.flac", "/a/cover.jpg", "/b/3.flac", "/b/b.jpg",
                                 "/b/l.m3u", "/top.jpg"})
            WriteFile(music_ + file, "x");
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        const std::string m = music_;
        RunSqlite(
            dir_, DbPath(),
            "INSERT INTO plist (guid, name, data) VALUES (1, 'S', '');"
            "INSERT INTO plist_directory_top_level VALUES (10, 1, '" +
                m +
                "');"
                "INSERT INTO plist_directory VALUES (10, 10, '" +
                m + "'), (11, 10, '" + m + "/a'), (12, 10, '" + m + "/b'), (14, 10, '" + m +
                "/empty');"
                "INSERT INTO plist_music_details (guid, loc, filename) VALUES (101, 11, '1.flac'),"
                " (102, 11, '2.flac'), (103, 12, '3.flac');"
                "INSERT INTO plist_music (guid, plist) VALUES (101, 1), (102, 1), (103, 1);"
                "INSERT INTO rating_music (guid, user) VALUES (101, 1), (102, 2), (103, 3);"
                "INSERT INTO plist_most_played VALUES (102, 5), (103, 6);"
                "INSERT INTO plist_art VALUES (201, 11, 'cover.jpg'), (202, 10, 'top.jpg'),"
                " (203, 12, 'b.jpg');"
                "INSERT INTO plist_album_art VALUES (70, 203);"
                "INSERT INTO plist_ext VALUES (301, 1, '');"
                "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES"
                " (301, 'L', 12, 'l.m3u', 1);");
    }
    void TearDown() override {
        for (const char* folder : {"", "/a", "/empty"}) ::chmod((music_ + folder).c_str(), 0755);
        db_.reset();
        DbFolderTest::TearDown();
    }
    std::string Rows() {
        return Query(dir_, DbPath(),
                     "SELECT (SELECT group_concat(guid) FROM plist_directory),"
                     " (SELECT group_concat(guid) FROM plist_music_details),"
                     " (SELECT group_concat(guid) FROM plist_music),"
                     " (SELECT group_concat(guid) FROM rating_music),"
                     " (SELECT group_concat(guid) FROM plist_most_played),"
                     " (SELECT group_concat(guid) FROM plist_art),"
                     " (SELECT group_concat(album) FROM plist_album_art),"
                     " (SELECT group_concat(guid) FROM plist_ext_details_v2)");
    }
    // Runs both checks with one listing cache; answers their results.
    std::pair<std::uint32_t, std::uint32_t> Check() {
        tracks_.clear();
        art_.clear();
        lists_.clear();
        CDb::DirListCache listings;
        const std::uint32_t files = db_->CheckPlaylistFiles(kSource, listings, tracks_, art_);
        const std::uint32_t ext = db_->CheckPlaylistExtFiles(kSource, listings, lists_);
        return {files, ext};
    }

    ScanHost scan_;
    std::string music_;
    std::unique_ptr<CDb> db_;
    std::unordered_set<std::string> tracks_;
    std::map<std::string, std::uint64_t> art_;
    std::unordered_set<std::string> lists_;
};

const char* const kAll =
    "10,11,12,14|101,102,103|101,102,103|101,102,103|102,103|201,202,203|70|301\n";

TEST_F(FileCheck, EverythingThereIsReportedAndKept) {
    EXPECT_EQ(Check(), std::make_pair(0u, 0u));
    EXPECT_EQ(tracks_, (std::unordered_set<std::string>{music_ + "/a/1.flac", music_ + "/a/2.flac",
                                                        music_ + "/b/3.flac"}));
    // Art directly in the top-level folder is not checked.
    EXPECT_EQ(art_, (std::map<std::string, std::uint64_t>{{music_ + "/a/cover.jpg", 201},
                                                          {music_ + "/b/b.jpg", 203}}));
    EXPECT_EQ(lists_, std::unordered_set<std::string>{music_ + "/b/l.m3u"});
    EXPECT_EQ(Rows(), kAll);
}

TEST_F(FileCheck, ADeletedFileLeavesWithItsRating) {
    fs::remove(music_ + "/a/2.flac");
    EXPECT_EQ(Check(), std::make_pair(1u, 0u));
    EXPECT_EQ(Rows(), "10,11,12,14|101,103|101,103|101,103|103|201,202,203|70|301\n");
}

TEST_F(FileCheck, ADeletedSubfolderLeavesWithEverythingInIt) {
    fs::remove_all(music_ + "/b");
    fs::remove_all(music_ + "/empty");
    // Folders b and empty, track 103, art 203; then the playlist in b.
    const auto [files, ext] = Check();
    EXPECT_EQ(files, 4u);
    EXPECT_GT(ext, 0u);
    EXPECT_EQ(Rows(), "10,11|101,102|101,102|101,102|102|201,202||\n");
}

// The files gone take with them their rows in every queue (a track queued
// twice too) and their play statistics, analysis results and ignore rows;
// the tracks kept keep theirs, each queue its order, and another source its
// link. One file gone and two gone are the same deletion of a set.
TEST_F(FileCheck, DeletedFilesLeaveEveryQueueAndTheirOtherRows) {
    RunSqlite(dir_, DbPath(),
              "INSERT INTO plist (guid, name, data) VALUES (2, 'T', '');"
              "INSERT INTO plist_music (guid, plist) VALUES (103, 2);"
              "INSERT INTO plist_queue_music_v2 VALUES (7, 102, 0), (7, 101, 1), (7, 103, 2),"
              " (7, 102, 3), (8, 103, 0), (8, 102, 1);"
              "INSERT INTO plist_recently_played_v2 VALUES (101, 1), (102, 2), (103, 3);"
              "INSERT INTO plist_recently_added (guid, timestamp) VALUES (102, 1), (103, 2);"
              "INSERT INTO plist_music_dsp (guid, ngain) VALUES (101, 1), (103, 2);"
              "INSERT INTO plist_music_bpm (guid, bpm) VALUES (102, 120), (103, 90);"
              "INSERT INTO plist_music_ignore_v2 VALUES (102, 'x'), (999, 'y');");
    const auto rest = [&] {
        return Query(dir_, DbPath(),
                     "SELECT (SELECT group_concat(queue || ':' || music || ':' || sorder, ' ')"
                     " FROM (SELECT * FROM plist_queue_music_v2 ORDER BY queue, sorder)),"
                     " (SELECT group_concat(guid || ':' || plist) FROM plist_music),"
                     " (SELECT group_concat(guid) FROM plist_recently_played_v2),"
                     " (SELECT group_concat(guid) FROM plist_recently_added),"
                     " (SELECT group_concat(guid) FROM plist_music_dsp),"
                     " (SELECT group_concat(guid) FROM plist_music_bpm),"
                     " (SELECT group_concat(guid) FROM plist_music_ignore_v2),"
                     " (SELECT group_concat(guid) FROM rating_music),"
                     " (SELECT group_concat(guid) FROM plist_music_details);"
                     "PRAGMA integrity_check;");
    };
    fs::remove(music_ + "/a/2.flac");
    EXPECT_EQ(Check().first, 1u);
    EXPECT_EQ(rest(),
              "7:101:1 7:103:2 8:103:0|101:1,103:1,103:2|101,103|103|101,103|103|999|101,103|"
              "101,103\nok\n");
    fs::remove(music_ + "/a/1.flac");
    fs::remove(music_ + "/b/3.flac");
    EXPECT_EQ(Check().first, 2u);
    // 103 stays listed by the other source but its details go with its file.
    EXPECT_EQ(rest(), "|103:2|||||999||\nok\n");
}

// Nothing may be deleted when the top-level folder cannot be reached, though
// every file below it then looks missing; as root a folder of mode 000 still
// lists, and it fails the check by its mode bits all the same.
TEST_F(FileCheck, AnUnreachableTopLevelFolderDeletesNothing) {
    struct SCase {
        const char* name;
        void (*make)(const std::string& music);
        void (*undo)(const std::string& music);
    };
    const SCase cases[] = {
        {"moved_away", [](const std::string& m) { fs::rename(m, m + ".off"); },
         [](const std::string& m) { fs::rename(m + ".off", m); }},
        {"mode_000", [](const std::string& m) { ::chmod(m.c_str(), 0); },
         [](const std::string& m) { ::chmod(m.c_str(), 0755); }},
    };
    fs::remove(music_ + "/a/2.flac");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(music_);
        EXPECT_EQ(Check(), std::make_pair(0u, 0u));
        EXPECT_TRUE(tracks_.empty());
        EXPECT_EQ(Rows(), kAll);
        c.undo(music_);
    }
    // Reachable again: the deleted file goes.
    EXPECT_EQ(Check().first, 1u);
}

// A folder below the top-level one that is still there but cannot be read
// (its mode taken away) is no folder gone. One with songs stops the check
// before it deletes anything (the file gone beside it stays listed too), so
// its songs keep their ratings and plays; one without songs stays while the
// rest is checked. As root such a folder still lists, and reads as
// unreadable by its mode bits.
TEST_F(FileCheck, ASubfolderThatCannotBeReadDeletesNothing) {
    fs::remove(music_ + "/b/3.flac");
    const char* const without_three =
        "10,11,12,14|101,102|101,102|101,102|102|201,202,203|70|301\n";
    ASSERT_EQ(::chmod((music_ + "/a").c_str(), 0), 0);
    EXPECT_EQ(Check(), std::make_pair(0u, 0u));
    EXPECT_EQ(Rows(), kAll);
    ::chmod((music_ + "/a").c_str(), 0755);

    ASSERT_EQ(::chmod((music_ + "/empty").c_str(), 0), 0);
    EXPECT_EQ(Check().first, 1u);
    EXPECT_EQ(Rows(), without_three);
    ::chmod((music_ + "/empty").c_str(), 0755);
    EXPECT_EQ(Check().first, 0u);
    EXPECT_EQ(Rows(), without_three);
}

// A folder reached through a link into another disk, the disk unplugged: the
// link is still there and names nothing, which is no folder deleted either.
// With the disk back, a file gone from it leaves as any other.
TEST_F(FileCheck, AFolderBehindALinkWhoseDiskIsGoneDeletesNothing) {
    const std::string disk = dir_ + "/disk";
    fs::create_directories(disk);
    fs::rename(music_ + "/a", disk + "/a");
    fs::create_directory_symlink(disk + "/a", music_ + "/a");
    fs::remove(music_ + "/b/3.flac");
    fs::rename(disk, disk + ".off");
    EXPECT_EQ(Check(), std::make_pair(0u, 0u));
    EXPECT_EQ(Rows(), kAll);

    fs::rename(disk + ".off", disk);
    fs::remove(disk + "/a/2.flac");
    EXPECT_EQ(Check().first, 2u);
    EXPECT_EQ(Rows(), "10,11,12,14|101|101|101||201,202,203|70|301\n");
}

// Asked for them, the check finds beside it the tracks whose files were
// written since their rows (the file's time is not the row's), by id with
// the path it gives the file, and still reports every file there: a row with
// the file's own time is unchanged, so is a file whose time is 0, which the
// scan never stores, and a file that is gone (deleted by the check).
TEST_F(FileCheck, FilesChangedInPlaceAreFoundBesideTheCheck) {
    const auto timeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
    };
    const std::string one = music_ + "/a/1.flac", two = music_ + "/a/2.flac",
                      three = music_ + "/b/3.flac";
    // 1 as scanned; 2 written a minute after its row; 3 of time 0.
    const long long scanned = timeOf(one);
    RunSqlite(dir_, DbPath(),
              "UPDATE plist_music_details SET filetime = " + std::to_string(scanned) +
                  " WHERE guid IN (101, 102); UPDATE plist_music_details SET filetime = 77 "
                  "WHERE guid = 103;");
    const struct timespec later[2] = {{scanned + 60, 0}, {scanned + 60, 0}};
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, two.c_str(), later, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, three.c_str(), epoch, 0), 0);

    CDb::DirListCache listings;
    CDb::CChangedFiles changed;
    EXPECT_EQ(db_->CheckPlaylistFiles(kSource, listings, tracks_, art_, &changed), 0u);
    EXPECT_EQ(changed.Take(), (std::map<std::uint64_t, std::string>{{102, two}}));
    EXPECT_EQ(tracks_, (std::unordered_set<std::string>{one, two, three}));
    EXPECT_EQ(Rows(), kAll);

    // Gone, it is not changed: the check takes it out.
    fs::remove(two);
    CDb::DirListCache again;
    CDb::CChangedFiles none;
    EXPECT_EQ(db_->CheckPlaylistFiles(kSource, again, tracks_, art_, &none), 1u);
    EXPECT_TRUE(none.Take().empty());
}

TEST_F(FileCheck, ACancelMidCheckDeletesNothing) {
    fs::remove(music_ + "/a/2.flac");
    fs::remove_all(music_ + "/b");
    for (int looks : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(looks);
        scan_.looks = 0;
        scan_.cancelAfter = looks;
        CDb::DirListCache listings;
        EXPECT_EQ(db_->CheckPlaylistFiles(kSource, listings, tracks_, art_), 0u);
        // The playlist check looks at the start, at its one playlist and
        // before it deletes.
        scan_.looks = 0;
        scan_.cancelAfter = std::min(looks, 2);
        EXPECT_EQ(db_->CheckPlaylistExtFiles(kSource, listings, lists_), 0u);
        EXPECT_EQ(Rows(), kAll);
    }
}

}  // namespace
}  // namespace ovix::mp
