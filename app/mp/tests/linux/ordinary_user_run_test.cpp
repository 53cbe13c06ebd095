// The real program run as an ordinary user (nobody, by util-linux's
// setpriv), as a listener runs it: the tests run as root, whom no mode
// stops. Its sandbox is nobody's; the songs are made by sox.
// - Songs and folders the user cannot read (a file of mode 000, a folder
//   without r, one without x): the first scan names each once in the log as
//   skipped and stores no row for them, the rest is scanned and played, and
//   the folders it made for its data are the user's alone (0700); once their
//   modes are mended the next start's refresh takes them in, and a song
//   stored earlier that was shut since is played past with the reason.
// - A start that cannot write its data folder (read-only) or its home says
//   why on its standard error as well as in the log it was given, exits 2,
//   and the library is as it was (sqlite3's integrity check, its rows).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace ordinary_user_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Debian's "nobody" and "nogroup".
constexpr char kUser[] = "65534";

struct SRun {
    int status = -1;
    std::string log;
    std::string err;
};

// The program as the user, with the sandbox's environment (or `env`) and
// `args` after the program's path; waits for its end within the run budget.
SRun RunAsUser(const ProgramSandbox& box, const std::string& name,
               const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    if (env.empty()) env = box.Environment();
    std::vector<std::string> argv = {"setpriv",
                                     std::string("--reuid=") + kUser,
                                     std::string("--regid=") + kUser,
                                     "--clear-groups",
                                     "--",
                                     KESTROVPX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = box.root.File(name + ".log");
    argv.insert(argv.end(), {"--resources", box.resources, "--log", log});
    const std::string out = box.root.File(name + ".out"), err = box.root.File(name + ".err");
    SRun run;
    run.status = WaitBounded(StartProgram(argv, env, box.cwd, out, err), kScriptRunBudgetMs);
    run.log = ReadWholeFile(log);
    run.err = ReadWholeFile(err);
    return run;
}

bool ExitedWith(const SRun& run, int code) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

int ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void Tone(const std::string& path, int hz) {
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                         "1", "sine", std::to_string(hz)}));
}

// The songs' files as the library stores them, in order.
std::string StoredSongs(const std::string& db) {
    return Sqlite(db,
                  "SELECT group_concat(p, ' ') FROM (SELECT d.path || '/' || m.filename AS p "
                  "FROM plist_music_details m JOIN plist_directory d ON d.guid = m.loc "
                  "ORDER BY p)");
}

TEST(OrdinaryUserRun, WhatTheUserCannotReadIsNamedAndSkippedAndTheDataStaysTheirs) {
    ProgramSandbox box("ordinary-user");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string open = music + "/ok/open.wav", closed = music + "/ok/shut.wav";
    const std::string unlisted = music + "/nolist", unsearched = music + "/nosearch";
    for (const std::string& folder : {music + "/ok", unlisted, unsearched})
        fs::create_directories(folder);
    Tone(open, 440);
    Tone(closed, 550);
    Tone(unlisted + "/c.wav", 660);
    Tone(unsearched + "/d.wav", 770);
    ASSERT_TRUE(kt::Run({"chown", "-R", std::string(kUser) + ":" + kUser, box.root.path()}));
    ASSERT_EQ(::chmod(box.root.path().c_str(), 0755), 0);
    ASSERT_TRUE(kt::Run(
        {"setpriv", std::string("--reuid=") + kUser, "--", "test", "-x", KESTROVPX_PROGRAM}))
        << "the program must be reachable by an ordinary user";
    fs::permissions(closed, fs::perms::none);
    fs::permissions(unlisted, fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(unsearched, fs::perms::owner_read | fs::perms::owner_write);

    // The first start: the scan and the play of what can be read.
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "await \"ui message DB_UPDATED\"\nawait \"track change: \\\"open\\\"\"\n");
    const SRun first = RunAsUser(box, "first",
                                 {"--no-gui", "--loop", "off", "--audio", "null", "--music", music,
                                  "--script", steps, "--run-ms", "60000"});
    ASSERT_TRUE(ExitedWith(first, 0)) << first.status << first.err << first.log;
    const struct {
        const char* what;
        std::string path;
    } skipped[] = {{"file", closed}, {"folder", unlisted}, {"folder", unsearched}};
    for (const auto& s : skipped)
        EXPECT_EQ(CountOf(first.log, std::string("scan: ") + s.what +
                                         " cannot be read (Permission denied), skipped: \"" +
                                         s.path + "\""),
                  1u)
            << first.log;
    EXPECT_EQ(CountOf(first.log, ", skipped: \""), 3u) << first.log;
    const std::string db = LibraryDatabase(box);
    EXPECT_EQ(StoredSongs(db), open);
    EXPECT_EQ(CountOf(first.log, "track change: \"open\""), 1u) << first.log;
    // The folders the start made are the user's alone, and so is the key's.
    for (const std::string& folder :
         {box.root.File("data/kestrovpx"), box.root.File("data/kestrovpx/Documents"),
          box.LibraryFolder(), box.root.File("config/kestrovpx")})
        EXPECT_EQ(ModeOf(folder), 0700) << folder;

    // The modes mended, the song that played shut: the next start takes the
    // others in and plays past it, saying why.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& folder : {unlisted, unsearched})
        fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(open, fs::perms::none);
    WriteText(steps,
              "await \"ui message DB_UPDATED\"\nawait \"play: \\\"" + open + "\\\" cannot\"\n");
    const SRun second = RunAsUser(box, "second",
                                  {"--no-gui", "--loop", "on", "--audio", "null", "--music", music,
                                   "--script", steps, "--run-ms", "60000"});
    ASSERT_TRUE(ExitedWith(second, 0)) << second.status << second.err << second.log;
    EXPECT_NE(second.log.find("play: \"" + open +
                              "\" cannot be played: it cannot be read (Permission denied)"),
              std::string::npos)
        << second.log;
    EXPECT_EQ(CountOf(second.log, ", skipped: \""), 0u) << second.log;
    const std::string all = unlisted + "/c.wav " + unsearched + "/d.wav " + open + " " + closed;
    EXPECT_EQ(StoredSongs(db), all);

    // Starts that cannot write: the data folder read-only, then a home of
    // the user's they may not write (no XDG folders set). Each says why where
    // the user looks and leaves the library whole.
    fs::permissions(box.LibraryFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    const SRun readOnly =
        RunAsUser(box, "read-only", {"--no-gui", "--audio", "null", "--run-ms", "2000"});
    fs::permissions(box.LibraryFolder(), fs::perms::owner_all);
    const std::string home = box.root.File("locked-home");
    fs::create_directories(home);
    ASSERT_TRUE(kt::Run({"chown", std::string(kUser) + ":" + kUser, home}));
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    const SRun homeless =
        RunAsUser(box, "homeless", {"--no-gui", "--audio", "null", "--run-ms", "2000"},
                  {"HOME=" + home, "LANG=en_US.UTF-8", "PATH=/usr/bin:/bin"});
    const struct {
        const SRun& run;
        std::string why;
    } refused[] = {
        {readOnly, "cannot write in the folder " + box.LibraryFolder() + ": Permission denied"},
        {homeless, "cannot create the folder " + home +
                       "/.local/share/kestrovpx/Documents/KestrovPX: Permission denied"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        EXPECT_TRUE(ExitedWith(r.run, 2)) << r.run.status << r.run.err << r.run.log;
        EXPECT_EQ(CountOf(r.run.log, "start failed: " + r.why), 1u) << r.run.log;
        EXPECT_EQ(CountOf(r.run.err, "kestrovpx: " + r.why + " (log: "), 1u) << r.run.err;
    }
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(StoredSongs(db), all);
}

}  // namespace ordinary_user_run
}  // namespace ovix::mp::host::testing
