// Haptic feedback on the real program: with the vibration option on, the
// user's presses on the library page reach the host's vibration callback,
// which this desktop host answers with one log line for the whole run,
// naming the configured length (read back from the settings row by
// sqlite3); with the option off nothing reaches it, and neither does the
// start's own play of the music it was given, which no one pressed.
#include <gtest/gtest.h>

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

// How often `text` occurs in `log`.
int Count(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

TEST(HapticRun, FeedbackReachesTheHostOnlyWithTheOptionAndTheHostSaysSoOnce) {
    ProgramSandbox box("haptic-run");
    ASSERT_TRUE(box.root.ok());
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::string music = roads.UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    // Presses on the library page: the TOP list's first row, then the
    // bottom bar's back button, twice. Without them the run only waits while
    // the start's play plays.
    const std::string settle = box.root.File("settle.txt");
    std::string presses = "frames 200\n" + RoadDragToLibrary();
    for (int i = 0; i < 2; ++i)
        presses += RoadTap(settle, 240, 160) + "frames 30\n" + RoadTap(settle, 107, 773);
    presses += "frames 30\n";
    struct SCase {
        const char* option;
        bool pressed;
        int lines;
    };
    std::string from = ";Vibrator:0;";
    for (const SCase& c : {SCase{";Vibrator:0;", true, 0}, SCase{";Vibrator:1;", false, 0},
                           SCase{";Vibrator:1;", true, 1}}) {
        SCOPED_TRACE(std::string(c.option) + (c.pressed ? " with presses" : " without presses"));
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, c.pressed ? presses : std::string("frames 400\n"));
        ASSERT_TRUE(kt::Run({"sqlite3", db,
                             "UPDATE settings SET data = replace(data, '" + from + "', '" +
                                 c.option + "') WHERE name = 'SETTING__MISC';"}));
        from = c.option;
        ASSERT_EQ(Sqlite(db, std::string("SELECT instr(data, '") + c.option +
                                 "') > 0 FROM settings WHERE name = 'SETTING__MISC'"),
                  "1");
        const std::string duration =
            Sqlite(db,
                   "SELECT substr(data, instr(data, ';VibratorDur:') + 13, instr(substr(data, "
                   "instr(data, ';VibratorDur:') + 13), ';') - 1) FROM settings WHERE name = "
                   "'SETTING__MISC'");
        ASSERT_FALSE(duration.empty());
        const std::string log = box.root.File(std::string("run-") + c.option[10] +
                                              (c.pressed ? "-pressed" : "") + ".log");
        std::string out;
        ASSERT_TRUE(kt::RunCapture(
            HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                  "--run-ms", "40000", "--log", log, "--music", music}),
            out))
            << out;
        const std::string text = ReadWholeFile(log);
        ASSERT_NE(text.find("script done: stopping"), std::string::npos) << text;
        EXPECT_EQ(Count(text, "callback 16 vibrate"), c.lines) << text;
        // The start's play went out all the same, as the host's own request.
        EXPECT_NE(text.find("command 1 flags 9 a 0 b 0 delay 0"), std::string::npos) << text;
        if (c.lines > 0) {
            EXPECT_EQ(Count(text, "callback 16 vibrate for " + duration +
                                      " ms: no vibration on this host"),
                      1)
                << text;
        }
    }
}

}  // namespace haptic_run
}  // namespace ovix::mp::host::testing
