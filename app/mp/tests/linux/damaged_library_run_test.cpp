// The real program over a damaged library database. The damaged file is
// kept aside under its own name: with a good safety copy the library comes
// back from it, with both damaged a new empty one is started (sqlite3 opens
// it), and each time the log and the player's notice say so once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::damaged_library {
namespace {

namespace fs = std::filesystem;
using testing::CountOf;
using testing::FileText;
using testing::FirstStartRun;
using testing::HeadlessCommand;
using testing::kScriptRunBudgetMs;
using testing::ProgramSandbox;
using testing::ReadObjectTree;
using testing::ReadWholeFile;
using testing::RunFirstStart;
using testing::RunSideBySide;
using testing::ScriptWord;
using testing::SDumpedObject;
using testing::Sqlite;
using testing::SSideRun;
using testing::StartProgram;
using testing::WaitBounded;
using testing::WriteText;

constexpr char kNewLibraryLine[] =
    "the library could not be read; a new one was started, the old files are kept as ";
constexpr char kRestoredLine[] =
    "the library could not be read; it was restored from its safety copy, the damaged file is "
    "kept as ";

// Garbage of a database's size that no SQLite reader takes for one.
std::string DatabaseGarbage(char seed) {
    std::string bytes;
    for (int i = 0; i < 9000; ++i) bytes.push_back(static_cast<char>((i * 131 + seed) & 0xFF));
    return bytes;
}

// The files of the library folder whose name starts with `prefix` and ends
// in ".bak".
std::vector<std::string> KeptFiles(const ProgramSandbox& box, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(box.LibraryFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.ends_with(".bak")) out.push_back(name);
    }
    return out;
}

struct SLibraryRun {
    std::unique_ptr<ProgramSandbox> box;
    std::string database;
    std::string output;
    bool exited_ok = false;
};

// What the test does to the library before the second start: garbage in the
// database, garbage in both the database and its copy, or a database file
// emptied to no bytes.
enum EDamage { kDatabase, kBoth, kEmptied, kDamageKinds };

// A first start that makes the library and its safety copy, a marker table
// written into the copy by sqlite3, then the damage; the next start headless
// with a script that waits for the notice and dumps the explanation.
class DamagedLibraryRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const char* const kNames[kDamageKinds] = {"damaged-db", "damaged-both",
                                                         "damaged-empty"};
        std::vector<SSideRun> firsts;
        for (int kind = 0; kind < kDamageKinds; ++kind) {
            SLibraryRun& run = runs_[kind];
            run.box = std::make_unique<ProgramSandbox>(kNames[kind]);
            if (!run.box->root.ok()) return;
            firsts.push_back(FirstStartRun(*run.box, {"--audio", "null"}));
        }
        const std::vector<bool> made = RunSideBySide(firsts);
        std::vector<SSideRun> runs;
        std::vector<int> kinds;
        for (int kind = 0; kind < kDamageKinds; ++kind) {
            SLibraryRun& run = runs_[kind];
            const ProgramSandbox& box = *run.box;
            const std::string database = box.LibraryFolder() + "/kestrovpx.db";
            if (!made[kind] || !fs::exists(database + "-copy")) continue;
            run.database = database;
            Sqlite(run.database + "-copy",
                   "CREATE TABLE marker (x); INSERT INTO marker VALUES ('copy');");
            const bool both = kind == kBoth;
            WriteText(run.database, kind == kEmptied ? std::string() : DatabaseGarbage(1));
            if (both) WriteText(run.database + "-copy", DatabaseGarbage(2));
            const std::string steps = box.root.File("steps.txt");
            // The damage is told in the explanation dialog and the notice;
            // a new library first asks for its language, whose answer lets
            // the damage be told (the sources prompt waits for it).
            const std::string language =
                both ? std::string("await \"") + testing::kLanguageChoiceShown + "\"\nkey Escape\n"
                     : std::string();
            WriteText(steps, language + "await \"explanation BAD_DB shown\"\n" +
                                 "await \"notice NOTIFY__LIBRARY_" + (both ? "NEW" : "RESTORED") +
                                 "\"\ndump " + ScriptWord(box.root.File("explain.txt")) + "\n");
            fs::remove(box.Log());
            run.output = box.root.File("output.txt");
            runs.push_back({HeadlessCommand(box, {"--size", "480x800", "--script", steps,
                                                  "--run-ms", std::to_string(kScriptRunBudgetMs),
                                                  "--log", box.Log(), "--audio", "null"}),
                            run.output});
            kinds.push_back(kind);
        }
        const std::vector<bool> exited_ok = RunSideBySide(runs);
        for (size_t i = 0; i < kinds.size() && i < exited_ok.size(); ++i)
            runs_[kinds[i]].exited_ok = exited_ok[i];
    }
    static void TearDownTestSuite() {
        for (SLibraryRun& run : runs_) run = SLibraryRun();
    }
    static SLibraryRun& Run(bool both) { return runs_[both ? kBoth : kDatabase]; }

    static SLibraryRun runs_[kDamageKinds];
};

SLibraryRun DamagedLibraryRun::runs_[kDamageKinds];

// The texts of the explanation dialog's dump run together: a long path
// wraps over several lines, each a label of its own.
std::string ExplanationText(const ProgramSandbox& box) {
    std::string text;
    for (const SDumpedObject& o : ReadObjectTree(box.root.File("explain.txt")))
        if (o.has_text) text += o.text;
    return text;
}

TEST_F(DamagedLibraryRun, BothFilesDamagedStartANewLibraryAndKeepBoth) {
    const SLibraryRun& run = Run(true);
    ASSERT_TRUE(run.box && run.box->root.ok());
    ASSERT_FALSE(run.database.empty()) << "the first start made no library and copy";
    const std::string log = ReadWholeFile(run.box->Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.output) << log;

    // Both damaged files, under their own names, with their bytes.
    const std::vector<std::string> db = KeptFiles(*run.box, "kestrovpx.db.");
    const std::vector<std::string> copy = KeptFiles(*run.box, "kestrovpx.db-copy.");
    ASSERT_EQ(db.size(), 1u) << log;
    ASSERT_EQ(copy.size(), 1u) << log;
    const std::string folder = run.box->LibraryFolder() + "/";
    EXPECT_EQ(FileText(folder + db[0]), DatabaseGarbage(1));
    EXPECT_EQ(FileText(folder + copy[0]), DatabaseGarbage(2));

    // One line in the log, naming both; one notice, naming them too.
    EXPECT_EQ(CountOf(log, "the library could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log, kNewLibraryLine + folder + db[0] + ", " + folder + copy[0]), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "notice NOTIFY__LIBRARY_NEW: THE LIBRARY COULD NOT BE READ; A NEW "
                      "ONE WAS STARTED, THE OLD FILES ARE KEPT AS " +
                          db[0] + ", " + copy[0]),
              1u)
        << log;

    // The explanation names both kept files, the database's first.
    const std::string explained = ExplanationText(*run.box);
    const size_t dbAt = explained.find(folder + db[0]);
    EXPECT_NE(dbAt, std::string::npos) << explained;
    EXPECT_NE(explained.find(folder + copy[0], dbAt), std::string::npos) << explained;

    // The new library opens, whole and empty of what the copy held.
    EXPECT_EQ(Sqlite(run.database, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite(run.database, "SELECT count(*) FROM sqlite_master WHERE name = 'marker'"),
              "0");
    EXPECT_NE(Sqlite(run.database, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "0");
    EXPECT_EQ(Sqlite(run.database + "-copy", "PRAGMA integrity_check"), "ok");
}

TEST_F(DamagedLibraryRun, ADamagedDatabaseComesBackFromItsSafetyCopy) {
    const SLibraryRun& run = Run(false);
    ASSERT_TRUE(run.box && run.box->root.ok());
    ASSERT_FALSE(run.database.empty()) << "the first start made no library and copy";
    const std::string log = ReadWholeFile(run.box->Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.output) << log;

    const std::vector<std::string> db = KeptFiles(*run.box, "kestrovpx.db.");
    ASSERT_EQ(db.size(), 1u) << log;
    EXPECT_TRUE(KeptFiles(*run.box, "kestrovpx.db-copy.").empty());
    const std::string folder = run.box->LibraryFolder() + "/";
    EXPECT_EQ(FileText(folder + db[0]), DatabaseGarbage(1));

    EXPECT_EQ(CountOf(log, "the library could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log, kRestoredLine + folder + db[0]), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "notice NOTIFY__LIBRARY_RESTORED: THE LIBRARY COULD NOT BE READ; IT "
                      "WAS RESTORED FROM ITS SAFETY COPY, THE DAMAGED FILE IS KEPT AS " +
                          db[0]),
              1u)
        << log;

    // The library is the copy's: its marker is there.
    EXPECT_EQ(Sqlite(run.database, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite(run.database, "SELECT x FROM marker"), "copy");
}

// A database file of no bytes where a library was is damage too: the empty
// file is kept aside (no bytes under its backup name), the library comes
// back from its copy, the log, the notice and the explanation say so once,
// and the copy left at the stop is the library's, not a new empty one.
TEST_F(DamagedLibraryRun, AnEmptiedDatabaseComesBackFromItsSafetyCopy) {
    const SLibraryRun& run = runs_[kEmptied];
    ASSERT_TRUE(run.box && run.box->root.ok());
    ASSERT_FALSE(run.database.empty()) << "the first start made no library and copy";
    const std::string log = ReadWholeFile(run.box->Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.output) << log;

    const std::vector<std::string> db = KeptFiles(*run.box, "kestrovpx.db.");
    ASSERT_EQ(db.size(), 1u) << log;
    EXPECT_TRUE(KeptFiles(*run.box, "kestrovpx.db-copy.").empty());
    const std::string folder = run.box->LibraryFolder() + "/";
    EXPECT_TRUE(fs::is_regular_file(folder + db[0]));
    EXPECT_EQ(fs::file_size(folder + db[0]), 0u);

    EXPECT_EQ(CountOf(log, "the library could not be read"), 1u) << log;
    EXPECT_EQ(CountOf(log, kRestoredLine + folder + db[0]), 1u) << log;
    EXPECT_EQ(CountOf(log,
                      "notice NOTIFY__LIBRARY_RESTORED: THE LIBRARY COULD NOT BE READ; IT "
                      "WAS RESTORED FROM ITS SAFETY COPY, THE DAMAGED FILE IS KEPT AS " +
                          db[0]),
              1u)
        << log;
    const std::string explained = ExplanationText(*run.box);
    EXPECT_NE(explained.find(folder + db[0]), std::string::npos) << explained;
    EXPECT_NE(explained.find("the file is empty"), std::string::npos) << explained;

    // The library and the copy the stop made are the copy's, marker and
    // settings both.
    for (const std::string& file : {run.database, run.database + "-copy"}) {
        EXPECT_EQ(Sqlite(file, "PRAGMA integrity_check"), "ok") << file;
        EXPECT_EQ(Sqlite(file, "SELECT x FROM marker"), "copy") << file;
        EXPECT_NE(Sqlite(file, "SELECT count(*) FROM settings"), "0") << file;
    }
}

// sqlite3 on a database, its statements fed through a pipe the test keeps
// open, so the locks they take are held until Release: then "COMMIT" goes
// in, the pipe closes and sqlite3, at the end of its input, ends.
class CSqliteHolder {
public:
    CSqliteHolder(const std::string& db, const std::string& statements, const std::string& out)
        : out_(out) {
        // Kept from every other child: a copy of the pipe's end in another
        // process would keep sqlite3 from ever seeing the end of its input.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || ::dup2(ends[0], 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0)
                ::_exit(127);
            ::close(ends[1]);
            ::execlp("sqlite3", "sqlite3", "-batch", db.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        input_ = ends[1];
        Say(statements + "\nSELECT 'held';\n");
    }
    ~CSqliteHolder() { Release(); }
    CSqliteHolder(const CSqliteHolder&) = delete;
    CSqliteHolder& operator=(const CSqliteHolder&) = delete;

    // Whether sqlite3 answered the statements (it took its locks), within 30 s.
    bool Holds() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (ReadWholeFile(out_).find("held") != std::string::npos) return true;
            if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Commits what it began, ends sqlite3 and waits for its end (once); true
    // when it ended well.
    bool Release() {
        if (pid_ > 0) {
            Say("COMMIT;\n");
            if (input_ >= 0) ::close(input_);
            input_ = -1;
            endedWell_ = testing::WaitBounded(pid_, 30000) == 0;
            pid_ = -1;
        }
        return endedWell_;
    }

private:
    void Say(const std::string& text) {
        if (input_ >= 0 && ::write(input_, text.data(), text.size()) != ssize_t(text.size())) {
            ::close(input_);
            input_ = -1;
        }
    }
    std::string out_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool endedWell_ = false;
};

// When the holder lets go of the library: after the player ended, once the
// player says it waits for the library, or once its start answered.
enum class ELetGo { kAfterTheRun, kOnTheWait, kOnTheStart };

struct SHeldCase {
    const char* name;
    const char* statements;  // what the other program holds the library with
    ELetGo letGo;
    bool starts;         // the player starts on the library
    const char* marker;  // the marker rows the library holds at the end
};

// Another program holds the library while the player starts, as the issue's
// listener met it and as the tools they run beside it do: in SQLite's
// exclusive mode all through the start (the player waits for it, then says
// so and does not start; nothing is moved and the safety copy stays as it
// was), in exclusive mode let go of while the player waits (it starts on
// the live library), as a plain writer and as a reader (the player starts
// at once); and a second player on the same home, which waits for the
// first to stop before it starts. A start whose library another player holds
// all through its wait (the lock held by util-linux's flock(1)) says so and
// does not start. The library holds a marker row written after its safety
// copy was made: no run may fall back to that copy, and no file of the folder
// is set aside.
TEST(HeldLibraryRun, ALibraryHeldByAnotherProgramIsWaitedForAndNeverTakenForDamage) {
    const SHeldCase cases[] = {
        {"exclusive", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", ELetGo::kAfterTheRun,
         false, "live"},
        {"exclusive-let-go", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", ELetGo::kOnTheWait,
         true, "live"},
        {"writer", "BEGIN IMMEDIATE; INSERT INTO marker VALUES ('writer');", ELetGo::kOnTheStart,
         true, "live writer"},
        {"reader", "BEGIN; SELECT count(*) FROM marker;", ELetGo::kAfterTheRun, true, "live"},
    };
    const size_t kCases = std::size(cases);
    // The last sandboxes are the second player's and the held lock's.
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> firsts;
    for (size_t i = 0; i <= kCases + 1; ++i) {
        boxes.push_back(std::make_unique<ProgramSandbox>(std::string("held-") +
                                                         (i < kCases    ? cases[i].name
                                                          : i == kCases ? "second-player"
                                                                        : "player-lock")));
        ASSERT_TRUE(boxes.back()->root.ok());
        firsts.push_back(FirstStartRun(*boxes.back(), {"--audio", "null"}));
    }
    const std::vector<bool> made = RunSideBySide(firsts);
    // What each folder held before: the names (but for the write-ahead
    // files, which SQLite makes and removes) and the safety copy's bytes.
    auto names = [](const ProgramSandbox& box) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(box.LibraryFolder())) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with("-wal") && !name.ends_with("-shm")) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::vector<std::string>> namesBefore;
    std::vector<std::string> copies;
    for (size_t i = 0; i <= kCases + 1; ++i) {
        ASSERT_TRUE(made[i]) << ReadWholeFile(boxes[i]->root.File("first-start.txt"));
        const std::string db = boxes[i]->LibraryFolder() + "/kestrovpx.db";
        ASSERT_TRUE(fs::exists(db + "-copy"));
        Sqlite(db, "CREATE TABLE marker (x); INSERT INTO marker VALUES ('live');");
        namesBefore.push_back(names(*boxes[i]));
        copies.push_back(FileText(db + "-copy"));
        fs::remove(boxes[i]->Log());
    }

    std::vector<std::unique_ptr<CSqliteHolder>> holders;
    for (size_t i = 0; i < kCases; ++i) {
        holders.push_back(std::make_unique<CSqliteHolder>(
            boxes[i]->LibraryFolder() + "/kestrovpx.db", cases[i].statements,
            boxes[i]->root.File("holder.txt")));
        ASSERT_TRUE(holders.back()->Holds())
            << cases[i].name << ": " << ReadWholeFile(boxes[i]->root.File("holder.txt"));
    }
    auto start = [](const ProgramSandbox& box, const std::string& log, const std::string& out) {
        std::vector<std::string> args = box.Arguments(2000);
        args.insert(args.end(), {"--audio", "null", "--log", log});
        return StartProgram(args, box.Environment(), box.cwd, out, out + ".err");
    };
    std::vector<pid_t> players;
    for (size_t i = 0; i < kCases; ++i)
        players.push_back(start(*boxes[i], boxes[i]->Log(), boxes[i]->root.File("run.txt")));
    // The player lock held by another program (its holder is no player, so
    // the file names no running one).
    const ProgramSandbox& locked = *boxes[kCases + 1];
    const std::string lock = locked.LibraryFolder() + "/../../kestrovpx.lock";
    const pid_t lockHolder =
        StartProgram({"flock", lock, "sleep", "120"}, locked.Environment(), locked.cwd,
                     locked.root.File("lock.txt"), locked.root.File("lock.err"));
    for (int tries = 0; tries < 500 && kestrov::testing::Run({"flock", "-n", lock, "true"});
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(kestrov::testing::Run({"flock", "-n", lock, "true"}))
        << ReadWholeFile(locked.root.File("lock.err"));
    const pid_t lockedPlayer = start(locked, locked.Log(), locked.root.File("run.txt"));
    // Two players on the last home at once.
    const ProgramSandbox& shared = *boxes[kCases];
    const pid_t second[2] = {
        start(shared, shared.Log(), shared.root.File("run.txt")),
        start(shared, shared.root.File("second.log"), shared.root.File("second.txt"))};

    // Each holder lets go when its player gets there; every player ends
    // within the run budget.
    std::vector<int> statuses(kCases, -1);
    std::vector<bool> ended(kCases, false);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kScriptRunBudgetMs);
    for (size_t left = kCases; left > 0 && std::chrono::steady_clock::now() < until;) {
        for (size_t i = 0; i < kCases; ++i) {
            if (ended[i]) continue;
            const std::string log = ReadWholeFile(boxes[i]->Log());
            if ((cases[i].letGo == ELetGo::kOnTheWait &&
                 log.find("the library is held by another program; waiting") !=
                     std::string::npos) ||
                (cases[i].letGo == ELetGo::kOnTheStart &&
                 log.find("APP_Start answered") != std::string::npos)) {
                EXPECT_TRUE(holders[i]->Release()) << cases[i].name;
            }
            int status = 0;
            if (::waitpid(players[i], &status, WNOHANG) == players[i]) {
                statuses[i] = status;
                ended[i] = true;
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < kCases; ++i) {
        if (!ended[i]) statuses[i] = WaitBounded(players[i], 0);
        holders[i]->Release();
    }
    const int secondStatus[2] = {WaitBounded(second[0], kScriptRunBudgetMs),
                                 WaitBounded(second[1], kScriptRunBudgetMs)};
    const int lockedStatus = WaitBounded(lockedPlayer, kScriptRunBudgetMs);
    ::kill(lockHolder, SIGTERM);
    WaitBounded(lockHolder, 5000);

    for (size_t i = 0; i < kCases; ++i) {
        const SHeldCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const ProgramSandbox& box = *boxes[i];
        const std::string db = box.LibraryFolder() + "/kestrovpx.db";
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_EQ(CountOf(log, "could not be read"), 0u) << log;
        EXPECT_EQ(names(box), namesBefore[i]) << log;
        EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Sqlite(db, "SELECT group_concat(x, ' ') FROM marker"), c.marker);
        if (c.starts) {
            EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0)
                << statuses[i] << "\n"
                << log;
            EXPECT_EQ(CountOf(log, "APP_Start answered 1"), 1u) << log;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) != 0) << statuses[i] << "\n"
                                                                             << log;
        EXPECT_EQ(CountOf(log, "core DB: the library " + db +
                                   " is held by another program (database is locked) and stayed "
                                   "so for 10 s; nothing was changed and the player does not "
                                   "start on another library"),
                  1u)
            << log;
        EXPECT_EQ(CountOf(log, "APP_Start answered 0"), 1u) << log;
        // The copy was not made again from a library the player never had.
        EXPECT_EQ(FileText(db + "-copy"), copies[i]);
    }

    // Both players of one home ran their time and stopped well, and neither
    // took the library for damaged; one waited for the other's stop, so the
    // one that stops last cannot undo what the other stored.
    const std::string db = shared.LibraryFolder() + "/kestrovpx.db";
    size_t waited = 0;
    for (int p = 0; p < 2; ++p) {
        const std::string log =
            ReadWholeFile(p == 0 ? shared.Log() : shared.root.File("second.log"));
        EXPECT_TRUE(WIFEXITED(secondStatus[p]) && WEXITSTATUS(secondStatus[p]) == 0)
            << secondStatus[p] << "\n"
            << log;
        EXPECT_EQ(CountOf(log, "could not be read"), 0u) << log;
        EXPECT_EQ(CountOf(log, "APP_Start answered 1"), 1u) << log;
        waited += CountOf(log, "the library is in use by another kestrovpx");
    }
    EXPECT_EQ(waited, 1u);
    EXPECT_EQ(names(shared), namesBefore[kCases]);
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite(db, "SELECT group_concat(x, ' ') FROM marker"), "live");

    // The start on the held lock waited, said why and started nothing.
    const std::string lockedDb = locked.LibraryFolder() + "/kestrovpx.db";
    const std::string lockedLog = ReadWholeFile(locked.Log());
    EXPECT_TRUE(WIFEXITED(lockedStatus) && WEXITSTATUS(lockedStatus) == 2) << lockedStatus << "\n"
                                                                           << lockedLog;
    // The holder is named by the pid its file holds where that process
    // still runs: here the lock's holder is flock(1), and the file may name
    // an earlier player not yet gone, so the pid is not part of the check.
    EXPECT_EQ(CountOf(lockedLog, "the library is in use by another kestrovpx"), 1u) << lockedLog;
    EXPECT_EQ(CountOf(lockedLog, "; waiting up to 10000 ms"), 1u) << lockedLog;
    const std::string refused = ReadWholeFile(locked.root.File("run.txt.err"));
    EXPECT_EQ(CountOf(refused, "is in use by another kestrovpx"), 1u) << refused;
    EXPECT_EQ(CountOf(refused, "; nothing was started (stop that one first)"), 1u) << refused;
    EXPECT_EQ(CountOf(lockedLog, "APP_Start"), 0u) << lockedLog;
    EXPECT_EQ(names(locked), namesBefore[kCases + 1]);
    EXPECT_EQ(Sqlite(lockedDb, "SELECT group_concat(x, ' ') FROM marker"), "live");
    EXPECT_EQ(FileText(lockedDb + "-copy"), copies[kCases + 1]);
}

}  // namespace
}  // namespace ovix::mp::host::damaged_library
