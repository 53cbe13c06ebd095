// Haptic feedback on the real program: with the vibration option on, the
// user's presses on the library page reach the host's vibration callback,
// which this desktop host answers with one log line for the whole run,
// naming the configured length (read back from the settings row by
// sqlite3); with the option off nothing reaches it, and neither does the
// start's own play of the music it was given, which no one pressed.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace haptic_run {

namespace kt = kestrov::testing;

// The start's own steps, before any press: the refresh of the music folder
// it was given ends with the library's first update, after which the host
// asks for the start's play again; once that has gone out and the screen is
// at rest (the dump waits for the steady frame), the start is over.
std::string StartOver(const std::string& settle) {
    return "await \"ui message DB_UPDATED\"\nawait \"command 1 flags 9 a 0 b 0 delay 0\"\ndump " +
           ScriptWord(settle) + "\n";
}

TEST(HapticRun, FeedbackReachesTheHostOnlyWithTheOptionAndTheHostSaysSoOnce) {
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    struct SCase {
        const char* option;
        bool pressed;
        size_t lines;
    };
    const SCase kCases[] = {
        {";Vibrator:0;", true, 0}, {";Vibrator:1;", false, 0}, {";Vibrator:1;", true, 1}};
    // Each case from the scanned state in a sandbox of its own, its option
    // stored there; the three runs side by side, as they spend most of their
    // time waiting for the screen to come to rest.
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<std::string> durations;
    std::vector<SSideRun> runs;
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.option) + (c.pressed ? " with presses" : " without presses"));
        boxes.push_back(std::make_unique<ProgramSandbox>("haptic-run"));
        const ProgramSandbox& box = *boxes.back();
        ASSERT_TRUE(box.root.ok());
        const std::string music = roads.UseScannedLibrary(box);
        ASSERT_FALSE(music.empty());
        const std::string db = box.LibraryFolder() + "/kestrovpx.db";
        // The scanned state has the option off, as a new install.
        ASSERT_TRUE(kt::Run({"sqlite3", db,
                             "UPDATE settings SET data = replace(data, ';Vibrator:0;', '" +
                                 std::string(c.option) + "') WHERE name = 'SETTING__MISC';"}));
        ASSERT_EQ(Sqlite(db, std::string("SELECT instr(data, '") + c.option +
                                 "') > 0 FROM settings WHERE name = 'SETTING__MISC'"),
                  "1");
        durations.push_back(
            Sqlite(db,
                   "SELECT substr(data, instr(data, ';VibratorDur:') + 13, instr(substr(data, "
                   "instr(data, ';VibratorDur:') + 13), ';') - 1) FROM settings WHERE name = "
                   "'SETTING__MISC'"));
        ASSERT_FALSE(durations.back().empty());
        // Presses on the library page: the TOP list's first row, then the
        // bottom bar's back button, twice, each on a screen at rest; the
        // last dump waits for what the last press started. Without them the
        // run stays two seconds past the start: the time is the check, an
        // idle stretch through which nothing may reach the callback.
        const std::string settle = box.root.File("settle.txt");
        std::string script = StartOver(settle);
        if (c.pressed) {
            script += RoadDragToLibraryAtRest(settle);
            for (int i = 0; i < 2; ++i)
                script += RoadTapAtRest(settle, 240, 160) + RoadTapAtRest(settle, 107, 773);
            script += "dump " + ScriptWord(settle) + "\n";
        } else {
            script += "frames 120\n";
        }
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, script);
        runs.push_back({HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                              steps, "--run-ms", std::to_string(kScriptRunBudgetMs),
                                              "--log", box.Log(), "--music", music}),
                        box.root.File("output.txt")});
    }
    const std::vector<bool> ran = RunSideBySide(runs);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const SCase& c = kCases[i];
        SCOPED_TRACE(std::string(c.option) + (c.pressed ? " with presses" : " without presses"));
        const std::string text = ReadWholeFile(boxes[i]->Log());
        ASSERT_TRUE(ran[i]) << ReadWholeFile(runs[i].output) << text;
        ASSERT_NE(text.find("script done: stopping"), std::string::npos) << text;
        EXPECT_EQ(CountOf(text, "callback 16 vibrate"), c.lines) << text;
        // The start's play went out all the same, as the host's own request.
        EXPECT_NE(text.find("command 1 flags 9 a 0 b 0 delay 0"), std::string::npos) << text;
        if (c.lines > 0) {
            EXPECT_EQ(CountOf(text, "callback 16 vibrate for " + durations[i] +
                                        " ms: no vibration on this host"),
                      1u)
                << text;
        }
    }
}

}  // namespace haptic_run
}  // namespace ovix::mp::host::testing
