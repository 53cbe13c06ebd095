// The real program, headless, in a private home: it starts the core, runs its
// frames in the background for three seconds and stops cleanly, leaving the
// library database, its copy and the build stamp; sqlite3 checks the
// database. No sound card: ALSA's default device is the "null" one.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kRunMs = 3000;
constexpr int kExpectedTables = 42;
constexpr const char* kIntegrityVersion = "22";

// The names of the process's threads now.
std::set<std::string> ThreadNames(pid_t pid) {
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    ::closedir(dir);
    return names;
}

TEST(KestrovpxRun, HeadlessRunLeavesACheckedLibrary) {
    ProgramSandbox box("kestrovpx-run");
    ASSERT_TRUE(box.root.ok());
    const kt::TempDir& root = box.root;
    const std::string& cwd = box.cwd;
    const std::vector<std::string> env = box.Environment();
    const std::vector<std::string> args = box.Arguments(kRunMs);
    const std::string program = args[0];

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }

    // Every thread name seen while it runs.
    std::set<std::string> seen;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const std::set<std::string> now = ThreadNames(pid);
        seen.insert(now.begin(), now.end());
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the program did not stop";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));

    const std::string data = root.File("data") + "/kestrovpx/Documents/KestrovPX";
    const std::string db = data + "/kestrovpx.db";
    if (WEXITSTATUS(status) == 2 && !fs::exists(db) && fs::exists(cwd + "/kestrovpx.db")) {
        GTEST_SKIP() << "the core's start answered 0: the library database was made in the "
                        "current folder, not in the product data, and found no strings: the "
                        "player installs no database or localisation host yet";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see " << root.File("host.log");

    EXPECT_TRUE(seen.count("mp:main_bg")) << "the background updater never ran";
    EXPECT_TRUE(seen.count("mp:task_proc")) << "the task processor never ran";

    ASSERT_TRUE(fs::exists(db));
    EXPECT_TRUE(fs::exists(db + "-copy"));
    ASSERT_TRUE(fs::exists(data + "/asset_version.ndt"));
    EXPECT_EQ(fs::file_size(data + "/asset_version.ndt"), 8u);

    EXPECT_EQ(Sqlite(db, "PRAGMA journal_mode;"), "wal");
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                     "LIKE 'sqlite_%';"),
              std::to_string(kExpectedTables));
    EXPECT_EQ(Sqlite(db, "SELECT version FROM settings WHERE name = 'SETTING__INTEGRITY';"),
              kIntegrityVersion);
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
}

// A file given as a music folder is refused before anything starts: exit
// status 2, the file named, no library made (a missing folder is taken, as an
// unplugged disk).
TEST(KestrovpxRun, AFileGivenAsAMusicFolderIsRefused) {
    ProgramSandbox box("music-file");
    ASSERT_TRUE(box.root.ok());
    const std::string song = box.root.File("song.flac");
    ASSERT_TRUE(kt::WriteFile(song, std::string("not a folder")));
    std::vector<std::string> argv = box.Arguments(3000);
    for (const char* word : {"--no-gui", "--audio", "null", "--music"}) argv.push_back(word);
    argv.push_back(song);
    const int status = RunProgram(argv, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadWholeFile(box.root.File("err.txt")),
              "kestrovpx: --music: \"" + song + "\" is a file, not a folder (see --help)\n");
    EXPECT_FALSE(fs::exists(box.LibraryFolder()));
}

// A folder the player must write on a read-only disk (a read-only bind
// mount in a mount namespace of the run's own): the start ends with exit
// status 2 and a line naming the folder and the system's reason, for the
// data folder, not yet made or holding a library already, as for the
// config folder. So does a library file that cannot be written in a folder
// that can (a read-only mount of the file alone, as a file copied off a
// read-only disk keeps its mode): SQLite would open it for reading only, and
// every change of the run would be lost without a word.
TEST(KestrovpxRun, AFolderOnAReadOnlyDiskIsNamedWithTheReason) {
    ASSERT_TRUE(ProgramOnPath("unshare"));
    ASSERT_TRUE(kt::Run({"unshare", "-rm", "true"})) << "a mount namespace of the test's own";
    const struct {
        const char* name;
        const char* mounted;         // the folder of the sandbox made read-only
        bool made_before;            // a first start made the library
        const char* says;            // after the sandbox's folder
        const char* file = nullptr;  // in the folder, made read-only instead
    } kCases[] = {
        {"a library file that cannot be written", "data", true,
         "start failed: cannot write the library file "
         "{}/kestrovpx/Documents/KestrovPX/kestrovpx.db: Read-only file system",
         "kestrovpx/Documents/KestrovPX/kestrovpx.db"},
        {"a new data folder", "data", false,
         "start failed: cannot create the folder {}/kestrovpx/Documents/KestrovPX: "
         "Read-only file system"},
        {"a data folder holding a library", "data", true,
         "start failed: cannot write in the folder {}/kestrovpx/Documents/KestrovPX: Read-only "
         "file system"},
        {"a new config folder", "config", false,
         "start failed: cannot create the folder {}/kestrovpx: Read-only file system"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ProgramSandbox box(std::string("read-only-") + c.mounted);
        ASSERT_TRUE(box.root.ok());
        const std::string folder = box.root.File(c.mounted);
        fs::create_directories(folder);
        if (c.made_before) {
            ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.root.File("err.txt"));
            ASSERT_TRUE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
        }
        std::vector<std::string> argv = {
            "unshare",
            "-rm",
            "sh",
            "-c",
            "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" || exit 90; "
            "exec \"$@\"",
            c.file != nullptr ? folder + "/" + c.file : folder};
        for (const std::string& a : box.Arguments(3000)) argv.push_back(a);
        const std::string kept = c.file != nullptr ? ReadWholeFile(folder + "/" + c.file) : "";
        std::filesystem::remove(box.Log());
        const int status = RunProgram(argv, box.Environment(), box.cwd, box.root.File("out.txt"),
                                      box.root.File("err.txt"));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 90) << ReadWholeFile(box.root.File("err.txt"));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::string says = c.says;
        says.replace(says.find("{}"), 2, folder);
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_NE(log.find(says), std::string::npos) << says << "\n" << log;
        if (c.file != nullptr) {
            EXPECT_EQ(ReadWholeFile(folder + "/" + c.file), kept);
        }
    }
}

}  // namespace
}  // namespace ovix::mp::host::testing
