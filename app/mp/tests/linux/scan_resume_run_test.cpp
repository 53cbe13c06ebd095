// A first scan the player does not get through: the real program, as the
// README starts it without a surface, on a folder of 1,200 tiny songs
// (make_scan_library.py --tiny), is killed with SIGKILL at points of its
// first scan: as the folder is handed over, and with the scan held by a slow
// disk at a song (the source stored but no song yet, after the first songs,
// near the end), read by sqlite3. The next start scans the source again (a part-filled library is
// not left for good): the library then holds every song once, the source's automatic refresh is on
// and no scan is left open. A third start only refreshes: none of it changes, not even a title the
// test gave some songs (a rescan would write them again from the files). The cases run side by
// side, each in a sandbox of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "scan_library.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace scan_resume_run {

namespace kt = kestrov::testing;

constexpr std::uint32_t kFolders = 12;
constexpr std::uint32_t kFilesPerFolder = 100;
constexpr int kSongs = static_cast<int>(kFolders * kFilesPerFolder);
// How long a first start may take to reach its kill point, and a later start
// to finish its scan: far more than any machine needs, never tuned to one.
constexpr int kBoundMs = 120000;

// Where a first start is killed. With `held`, the first start runs on a
// slow disk (held_open.cpp) whose open of the file of that name never
// answers, so its scan stops there for good: it is killed once sqlite3
// answers "1" to `due`, the state the scan left before that file. Without,
// it is killed once its log holds `log_text`, wherever the start then is.
// After the kill, `left` (when given) answers "1": the scan did not finish.
struct SKillPoint {
    const char* name;
    const char* held;
    const char* due;
    const char* log_text;
    const char* left;
};

// The scan commits every 500 songs: held at song 601 it has stored 500.
constexpr SKillPoint kKillPoints[] = {
    {"as the folder is handed over", nullptr, nullptr, "APP_AddMusicFolders(", nullptr},
    {"with the source stored and no song yet", "0001 tone.wav", "SELECT count(*) = 1 FROM plist",
     nullptr,
     "SELECT (SELECT count(*) FROM plist_music) = 0 AND "
     "(SELECT count(*) FROM plist_directory_top_level) = 1"},
    {"after the first songs", "0601 tone.wav", "SELECT count(*) = 500 FROM plist_music", nullptr,
     "SELECT count(*) = 500 FROM plist_music"},
    {"near the end", "1200 tone.wav", "SELECT count(*) = 1000 FROM plist_music", nullptr,
     "SELECT (SELECT count(*) FROM plist_music) = 1000 AND "
     "(SELECT data LIKE 'AutoRefresh:0;%' FROM plist)"},
};

// The sandbox's environment, on a disk that holds the opens of files named
// `held` for good (null: the usual disk). Under the address sanitizer the
// preloaded library comes before its runtime, which it is told to allow.
std::vector<std::string> FirstStartEnvironment(const ProgramSandbox& box, const char* held) {
    std::vector<std::string> env = box.Environment();
    if (held == nullptr) return env;
    env.push_back("LD_PRELOAD=" + PreloadPath(KESTROV_HELD_OPEN));
    env.push_back(std::string("KESTROV_HELD_NAME=") + held);
    env.push_back("KESTROV_RELEASE_PATH=" + box.root.File("never-released"));
    if (kt::UnderSanitizers()) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return env;
}

// sqlite3's answer, or empty while the database cannot answer yet (not made,
// its tables not there): a poll's read, which never makes the file itself.
std::string PollSqlite(const std::string& db, const std::string& sql) {
    std::error_code ec;
    if (!std::filesystem::exists(db, ec)) return {};
    std::string out, error;
    if (!kt::RunCapture({"sqlite3", "-batch", "-noheader", db, sql}, out, &error)) return {};
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The program on `music` with ALSA's null device, stopping at the bound.
std::vector<std::string> StartArguments(const ProgramSandbox& box, const std::string& music) {
    std::vector<std::string> args = box.Arguments(kBoundMs);
    args.insert(args.end(), {"--audio", "null", "--music", music});
    return args;
}

// A later start in the sandbox's own environment, ending once a line of its
// log holds "ui message DB_UPDATED": the library's first update, which comes
// after the source's scan (a new source's, one done again or a refresh).
SSideRun StartUntilUpdated(const ProgramSandbox& box, const std::string& music,
                           const std::string& output) {
    std::vector<std::string> argv = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) argv.push_back(e);
    for (const std::string& a : StartArguments(box, music)) argv.push_back(a);
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "await \"ui message DB_UPDATED\"\n");
    argv.insert(argv.end(), {"--script", steps});
    return {argv, output};
}

// A title no file gives: a refresh keeps a song's row as it is, a rescan
// writes it again from the file.
constexpr char kKeptTitle[] = "Left as it was";

// What a start may not change: the source rows, the top folders, the songs
// and those given kKeptTitle.
std::string LibraryState(const std::string& db) {
    return Sqlite(db,
                  "SELECT guid, name, data FROM plist; "
                  "SELECT plist, path FROM plist_directory_top_level; "
                  "SELECT count(*), count(DISTINCT guid) FROM plist_music; "
                  "SELECT count(*) FROM plist_music_details; "
                  "SELECT count(*) FROM plist_music_details WHERE title = '" +
                      std::string(kKeptTitle) + "';");
}

struct SCase {
    const SKillPoint& point;
    std::unique_ptr<ProgramSandbox> box;
    std::string db;
    pid_t pid = -1;
    bool killed = false;
};

TEST(ScanResumeRun, AFirstScanKilledOnTheWayIsDoneAgainByTheNextStart) {
    const std::string music = ovix::mp::testing::TinySongsLibraryFolder(kFolders, kFilesPerFolder);
    ASSERT_FALSE(music.empty());
    const std::string top = std::filesystem::path(music).lexically_normal().string();

    std::vector<SCase> cases;
    for (const SKillPoint& point : kKillPoints) {
        SCase c{point, std::make_unique<ProgramSandbox>("scan-resume"), {}, -1, false};
        ASSERT_TRUE(c.box->root.ok());
        c.db = LibraryDatabase(*c.box);
        cases.push_back(std::move(c));
    }

    // The first starts, side by side, each killed at its point.
    for (SCase& c : cases) {
        c.pid =
            StartProgram(StartArguments(*c.box, music), FirstStartEnvironment(*c.box, c.point.held),
                         c.box->cwd, c.box->root.File("out.txt"), c.box->root.File("err.txt"));
        ASSERT_GT(c.pid, 0);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    for (size_t pending = cases.size(); pending > 0;) {
        for (SCase& c : cases) {
            if (c.killed) continue;
            const bool due =
                c.point.held != nullptr
                    ? PollSqlite(c.db, c.point.due) == "1"
                    : ReadWholeFile(c.box->Log()).find(c.point.log_text) != std::string::npos;
            if (!due && std::chrono::steady_clock::now() < end) continue;
            ::kill(c.pid, SIGKILL);
            int status = 0;
            ::waitpid(c.pid, &status, 0);
            c.killed = true;
            --pending;
            EXPECT_TRUE(due) << c.point.name << ": never got there\n"
                             << ReadWholeFile(c.box->Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const SCase& c : cases) {
        if (c.point.left == nullptr) continue;
        ASSERT_EQ(Sqlite(c.db, c.point.left), "1") << c.point.name << "\n" << LibraryState(c.db);
        ASSERT_EQ(Sqlite(c.db, "PRAGMA integrity_check;"), "ok") << c.point.name;
    }

    // The second starts, side by side.
    std::vector<SSideRun> second;
    for (const SCase& c : cases) {
        std::filesystem::remove(c.box->Log());
        second.push_back(StartUntilUpdated(*c.box, music, c.box->root.File("second.txt")));
    }
    const std::vector<bool> second_ok = RunSideBySide(second);
    std::vector<std::string> finished(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.point.name);
        const std::string log = ReadWholeFile(c.box->Log());
        EXPECT_TRUE(second_ok[i]) << log;
        EXPECT_NE(log.find("ui message DB_UPDATED"), std::string::npos) << log;
        EXPECT_EQ(Sqlite(c.db, "PRAGMA integrity_check;"), "ok");
        // One source, on the folder, its automatic refresh on and no scan
        // open; every song in it once.
        EXPECT_EQ(Sqlite(c.db, "SELECT count(*) || '|' || min(data) FROM plist"),
                  "1|AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0");
        EXPECT_EQ(Sqlite(c.db, "SELECT path FROM plist_directory_top_level"), top);
        EXPECT_EQ(Sqlite(c.db, "SELECT count(*) || '|' || count(DISTINCT guid) FROM plist_music"),
                  std::to_string(kSongs) + "|" + std::to_string(kSongs));
        EXPECT_EQ(Sqlite(c.db,
                         "SELECT count(*) || '|' || count(DISTINCT loc || '/' || filename) "
                         "FROM plist_music_details"),
                  std::to_string(kSongs) + "|" + std::to_string(kSongs));
        // The first song of each folder gets a title of the test's own.
        Sqlite(c.db, "UPDATE plist_music_details SET title = '" + std::string(kKeptTitle) +
                         "' WHERE filename LIKE '%01 tone.wav'");
        EXPECT_EQ(Sqlite(c.db, "SELECT count(*) FROM plist_music_details WHERE title = '" +
                                   std::string(kKeptTitle) + "'"),
                  std::to_string(kFolders));
        finished[i] = LibraryState(c.db);
    }

    // A third start only refreshes the finished source and changes nothing.
    std::vector<SSideRun> third;
    for (const SCase& c : cases) {
        std::filesystem::remove(c.box->Log());
        third.push_back(StartUntilUpdated(*c.box, music, c.box->root.File("third.txt")));
    }
    const std::vector<bool> third_ok = RunSideBySide(third);
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.point.name);
        EXPECT_TRUE(third_ok[i]) << ReadWholeFile(c.box->Log());
        EXPECT_EQ(LibraryState(c.db), finished[i]);
    }
}

}  // namespace scan_resume_run
}  // namespace ovix::mp::host::testing
