// The library's sources are refreshed some seconds after every start: on
// the real program, a song put into a music folder while the program was
// not running is in the library (sqlite3) after the next start, without
// the folder being given again, when the source's automatic refresh is on,
// and not when the user switched it off for that source.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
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
SSideRun Start(const ProgramSandbox& box, int run_ms, const std::vector<std::string>& extra,
               const std::string& awaited = {}) {
    std::vector<std::string> argv = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) argv.push_back(e);
    for (const std::string& a : box.Arguments(run_ms)) argv.push_back(a);
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!awaited.empty()) {
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, "await \"" + awaited + "\"\n");
        argv.insert(argv.end(), {"--script", steps});
    }
    return {argv, box.root.File("out.txt")};
}

TEST(StartRefreshRun, ASongAddedBetweenTwoStartsComesInOnlyWhileTheSourceRefreshesItself) {
    ProgramSandbox box("start-refresh");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeSong(music + "/first.flac", "440"));
    // The first start scans the folder and plays its song (a second long):
    // it ends once the song has played to its end.
    ASSERT_TRUE(RunSideBySide({Start(box, 6000, {"--audio", "null", "--music", music},
                                     "now playing position 1000 ms, 0 ms left")})[0])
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
        const char* to;  // the source's option, from "AutoRefresh:1"
        const char* after;
        // What ends the start once the refresh has written the library;
        // without it the start runs its whole time (the refresh may not come).
        const char* awaited;
    } kCases[] = {
        // Switched off, the start leaves the source as it is.
        {"automatic refresh off", "AutoRefresh:0", "first.flac", ""},
        {"automatic refresh on", "AutoRefresh:1", "first.flac\nsecond.flac",
         "ui message DB_UPDATED"},
    };
    // Each case's start from a copy of the first start's state, the two side
    // by side: the one the refresh must not come to runs its whole time.
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> starts;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        boxes.push_back(std::make_unique<ProgramSandbox>("start-refresh-case"));
        const ProgramSandbox& copy = *boxes.back();
        ASSERT_TRUE(CopyScannedState(box, copy));
        const std::string copied = copy.LibraryFolder() + "/kestrovpx.db";
        Sqlite(copied, std::string("UPDATE plist SET data = replace(data, 'AutoRefresh:1', '") +
                           c.to + "')");
        ASSERT_EQ(Sqlite(copied, option), c.to[12] == '1' ? "1" : "0");
        starts.push_back(Start(copy, kRefreshRunMs, {"--audio", "null"}, c.awaited));
    }
    const std::vector<bool> ran = RunSideBySide(starts);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        const ProgramSandbox& copy = *boxes[i];
        ASSERT_TRUE(ran[i]) << ReadWholeFile(copy.Log());
        EXPECT_EQ(Sqlite(copy.LibraryFolder() + "/kestrovpx.db", songs), kCases[i].after)
            << ReadWholeFile(copy.Log());
    }
}

}  // namespace start_refresh_run
}  // namespace ovix::mp::host::testing
