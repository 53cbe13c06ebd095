// The library's sources are refreshed some seconds after every start: on
// the real program, a song put into a music folder while the program was
// not running is in the library (sqlite3) after the next start, without
// the folder being given again, when the source's automatic refresh is on,
// and not when the user switched it off for that source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace start_refresh_run {

namespace kt = kestrov::testing;

// Long enough for the refresh 15 s after the start and its scan of a
// folder of two songs.
constexpr int kRefreshRunMs = 21000;

bool MakeSong(const std::string& path, const char* frequency) {
    return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1", "sine",
                    frequency, "vol", "0.2"});
}

// One start of the program for `run_ms`, with `extra` arguments; with
// `awaited`, the start ends as soon as a line of its log holds that text.
bool Start(const ProgramSandbox& box, int run_ms, const std::vector<std::string>& extra,
           const std::string& awaited = {}) {
    std::vector<std::string> args = box.Arguments(run_ms);
    args.insert(args.end(), extra.begin(), extra.end());
    if (!awaited.empty()) {
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, "await \"" + awaited + "\"\n");
        args.insert(args.end(), {"--script", steps});
    }
    return RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                      box.root.File("err.txt")) == 0;
}

TEST(StartRefreshRun, ASongAddedBetweenTwoStartsComesInOnlyWhileTheSourceRefreshesItself) {
    ProgramSandbox box("start-refresh");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeSong(music + "/first.flac", "440"));
    ASSERT_TRUE(Start(box, 6000, {"--audio", "null", "--music", music}))
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string songs = "SELECT filename FROM plist_music_details ORDER BY filename";
    ASSERT_EQ(Sqlite(db, songs), "first.flac") << ReadWholeFile(box.Log());
    // The one source, refreshed automatically once its first scan is done.
    ASSERT_EQ(Sqlite(db, "SELECT count(*) FROM plist"), "1");
    const std::string option = "SELECT instr(data, 'AutoRefresh:1') > 0 FROM plist";
    ASSERT_EQ(Sqlite(db, option), "1") << Sqlite(db, "SELECT data FROM plist");

    ASSERT_TRUE(MakeSong(music + "/second.flac", "660"));
    const struct {
        const char* what;
        const char* from;
        const char* to;
        const char* after;
        // What ends the start once the refresh has written the library;
        // without it the start runs its whole time (the refresh may not come).
        const char* awaited;
    } kCases[] = {
        // Switched off, the start leaves the source as it is.
        {"automatic refresh off", "AutoRefresh:1", "AutoRefresh:0", "first.flac", ""},
        {"automatic refresh on", "AutoRefresh:0", "AutoRefresh:1", "first.flac\nsecond.flac",
         "ui message DB_UPDATED"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Sqlite(db, std::string("UPDATE plist SET data = replace(data, '") + c.from + "', '" + c.to +
                       "')");
        ASSERT_EQ(Sqlite(db, option), c.to[12] == '1' ? "1" : "0");
        ASSERT_TRUE(Start(box, kRefreshRunMs, {"--audio", "null"}, c.awaited))
            << ReadWholeFile(box.Log());
        EXPECT_EQ(Sqlite(db, songs), c.after) << ReadWholeFile(box.Log());
    }
}

}  // namespace start_refresh_run
}  // namespace ovix::mp::host::testing
