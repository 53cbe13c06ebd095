// Escape from the desktop's keyboard on the real program under Xvfb: a song
// plays with its lyrics set to open by themselves, so the lyrics view lies
// over the main screen; xdotool's Escape closes it, and a second Escape, with
// nothing open over the main screen, leaves the screen as it was and the
// program running to the script's end. The program's own script dumps the
// object tree before and after each key, waiting for the key's command in
// the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace escape_key_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The host's log line of the Escape key it hands the core.
constexpr char kEscapeCommand[] = "command 40 flags 1 a 27 ";

// The main screen's shown layers ("Lyr[...]") with their boxes: where its
// pages rest and what covers them. (The panels in them come and go by
// themselves: the top controls hide a while after they were shown.)
std::set<std::string> ShownLayers(const std::vector<SDumpedObject>& tree) {
    std::set<std::string> layers;
    for (const SDumpedObject& o : tree) {
        const std::string& name = o.AnyName();
        if (!o.shown || name.rfind("Lyr[", 0) != 0) continue;
        layers.insert(name + " " + std::to_string(o.box[0]) + "," + std::to_string(o.box[1]) + "," +
                      std::to_string(o.box[2]) + "," + std::to_string(o.box[3]));
    }
    return layers;
}

TEST(EscapeKeyRun, UnderXvfbEscapeClosesTheLyricsViewAndThenDoesNothing) {
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    ProgramSandbox box("escape-key");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string flac = music + "/train.flac";
    const std::string lrc = music + "/train.lrc";
    WriteText(lrc, "[ti:Night Train]\n[00:00.00]First light\n[10:00.00]Second carriage\n");
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", flac, "synth", "30",
                         "sine", "440", "vol", "0.3"}));
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null", "--music", music}), 0);
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(data, ';Lyrics:0;', ';Lyrics:1;'), "
           "';LyricsAuto:0;', ';LyricsAuto:1;') WHERE name = 'SETTING__MISC';");

    const std::string open = box.root.File("open.txt"), closed = box.root.File("closed.txt"),
                      again = box.root.File("again.txt"), shot = box.root.File("again.png");
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "frames 120\ndump " + ScriptWord(open) + "\nawait \"" + kEscapeCommand +
                         "\"\nframes 30\ndump " + ScriptWord(closed) + "\nawait \"" +
                         kEscapeCommand + "\"\nframes 30\ndump " + ScriptWord(again) + "\nshot " +
                         ScriptWord(shot) + "\n");
    // The keys wait for the dump before them; the program stops at the
    // script's end.
    const std::string run_script = box.root.File("run.sh");
    WriteText(run_script,
              "set -u\nLOG=$1\nshift\n\"$@\" &\npid=$!\n"
              "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n" +
                  std::string(kAwaitSurface) + kLogWaits + kAwaitFocus + AwaitFile(open) +
                  ThenAwait("xdotool key Escape\n", {kEscapeCommand}) + AwaitFile(closed) +
                  ThenAwait("xdotool key Escape\n", {kEscapeCommand}) +
                  "wait $pid\necho \"exit $?\"\n");
    const std::vector<std::string> argv = InDrawingEnvironment(box, true,
                                                               {"xvfb-run",
                                                                "-a",
                                                                "-s",
                                                                "-screen 0 1024x1024x24 -noreset",
                                                                "sh",
                                                                run_script,
                                                                box.Log(),
                                                                KESTROVPX_PROGRAM,
                                                                "--window",
                                                                "--audio",
                                                                "null",
                                                                "--music",
                                                                music,
                                                                "--loop",
                                                                "on",
                                                                "--script",
                                                                steps,
                                                                "--run-ms",
                                                                std::to_string(kScriptRunBudgetMs),
                                                                "--log",
                                                                box.Log()});
    std::string out, err;
    kt::RunCapture(argv, out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << err << log;
    EXPECT_EQ(out.find(kMissedLine), std::string::npos) << out << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    const std::vector<SDumpedObject> before = ReadObjectTree(open);
    const std::vector<SDumpedObject> after = ReadObjectTree(closed);
    const std::vector<SDumpedObject> last = ReadObjectTree(again);
    ASSERT_GE(FindObject(before, "LYRICS-WDG", true), 0) << "the lyrics view did not open";
    EXPECT_LT(FindObject(after, "LYRICS-WDG"), 0) << "Escape left the lyrics view open";
    EXPECT_LT(FindObject(last, "LYRICS-WDG"), 0);
    // With nothing over the main screen Escape moves nothing (the main
    // screen rests on its home page, where Escape has nothing to do).
    EXPECT_FALSE(ShownLayers(after).empty());
    EXPECT_EQ(ShownLayers(after), ShownLayers(last));
}

}  // namespace escape_key_run
}  // namespace ovix::mp::host::testing
