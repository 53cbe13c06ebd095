// The pinned response plot of the DSP set-up dialogs on the real program,
// headless, in one start: with the "LockDSPPlot" setting at its default
// (on) the compressor's and the parametric equaliser's plots stand above
// their lists, outside them, at 480x800 and at 800x480; the plot's pin
// toggle turns the setting off and the equaliser's plot goes back into the
// first row of its list, in both orientations, and the compressor opened
// after it has its plot in its list too; the setting is saved off
// (sqlite3). Each picture is checked by region against its dump. The
// script's dialog step reaches the profile list by its window id too.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace plot_pin_run {

namespace kt = kestrov::testing;

// The pin toggle in the plot's top right corner, at 800x480 (the plot at
// the top of the screen, as wide as the list beside the button column).
constexpr int kWidePin[2] = {621, 12};

TEST(DspPlotPinRun, ThePinnedPlotStandsAboveTheListAndItsToggleMovesItIntoTheList) {
    KESTROV_SKIP_UNDER_SANITIZERS("the placement is driven in process there");
    ProgramSandbox box("plot-pin");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    ASSERT_TRUE(kt::Run({"mkdir", "-p", music}));
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                         music + "/01 tone.flac", "synth", "3", "sine", "440", "vol", "0.1"}));
    ASSERT_EQ(MakeLibraryFirst(box), 0);
    // The lists' opening hint off: the pictures and the dumps then agree.
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "UPDATE settings SET data = replace(data, ';UIListDemo:1;', ';UIListDemo:0;') "
           "WHERE name = 'SETTING__MISC';");
    const auto at = [&](const std::string& name, const char* ext) {
        return box.root.File(name + ext);
    };
    std::string s;
    const auto picture = [&](const std::string& name) {
        s += "frames 30\ndump " + ScriptWord(at(name, ".txt")) + "\nshot " +
             ScriptWord(at(name, ".png")) + "\n";
    };
    s += "frames 10\ndialog COMPRESSOR-SETUP\n";
    picture("comp-pinned");
    s += "key Escape\nframes 10\ndialog EQ-SETUP\n";
    picture("eq-pinned");
    s += "size 800x480\n";
    picture("eq-pinned-wide");
    s += "tap " + std::to_string(kWidePin[0]) + " " + std::to_string(kWidePin[1]) + "\n";
    picture("eq-row-wide");
    s += "size 480x800\n";
    picture("eq-row");
    s += "key Escape\nframes 10\ndialog COMPRESSOR-SETUP\n";
    picture("comp-row");
    s += "key Escape\nframes 10\ndialog PROFILE-LIST\nframes 10\ndump " +
         ScriptWord(at("profiles", ".txt")) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + box.root.File("out.wav"), "--loop", "off",
              "--script", steps, "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log(),
              "--music", music})));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The compressor's curve and the equaliser's flat one are both drawn in
    // the plot's colour.
    const auto place = [](const char* where) {
        return std::vector<std::string>{"--plot-place", where,    "--inside",    "plot",
                                        "--curve",      "786bff", "--no-overlap"};
    };
    for (const auto& [shot, window, where] :
         {std::tuple{"comp-pinned", "COMPRESSOR-SETUP", "pinned"},
          {"eq-pinned", "EQ-SETUP", "pinned"},
          {"eq-pinned-wide", "EQ-SETUP", "pinned"},
          {"eq-row-wide", "EQ-SETUP", "row"},
          {"eq-row", "EQ-SETUP", "row"},
          {"comp-row", "COMPRESSOR-SETUP", "row"}})
        EXPECT_EQ("",
                  DialogRegionFailures(at(shot, ".txt"), at(shot, ".png"), window, place(where)))
            << shot;
    EXPECT_NE(
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__UI'").find(";LockDSPPlot:0;"),
        std::string::npos);
}

}  // namespace plot_pin_run
}  // namespace ovix::mp::host::testing
