// The settings root and the audio and recording menu in the real program,
// headless at 480x800, one start: the platform's settings command (`cmd 27`)
// opens "SETTINGS" with the rows of a fresh player's options in order; a tap
// on its "Recording" row opens "OP-SETTINGS" as its child (the root's list
// hidden meanwhile) with its rows; the automatic gain switch flipped there
// shows the other state in the next dump, and after the program ends the
// library's "SETTING__GAIN" row holds it (sqlite3). The menu's DSP Settings,
// automatic gain and Resampling rows open their set-ups as its children.
// Back at the root, its "Output to" row opens the renderer chooser as its
// child too: the root's list hidden until the chooser closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace settings_menus_run {

namespace kt = kestrov::testing;

// The list rows are 80 high; the first row's centre in both menus.
constexpr int kMenuRowY0 = 259;
constexpr int kMenuRowHeight = 80;
constexpr int kMenuSwitchX = 437;
int MenuRowY(int row) { return kMenuRowY0 + kMenuRowHeight * row; }

std::string MenuTap(int x, int y) {
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\nframes 5\n";
}

// The shown row names of window `id`, top to bottom (the list's layers are
// not in row order).
std::vector<std::string> MenuRowNames(const std::vector<SDumpedObject>& tree, const char* id) {
    std::vector<std::pair<int, std::string>> rows;
    const int window = FindObject(tree, id, true);
    if (window >= 0)
        for (int i : Descendants(tree, window)) {
            const SDumpedObject& o = tree[static_cast<size_t>(i)];
            if (o.shown && o.name == "Lbl[NAME]" && o.hit[1] < 720)
                rows.emplace_back(o.hit[1], o.text);
        }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

// The hit box of the shown row name `text` in window `id`; all -1 without.
std::vector<int> MenuRowBox(const std::vector<SDumpedObject>& tree, const char* id,
                            const std::string& text) {
    const int window = FindObject(tree, id, true);
    if (window >= 0)
        for (int i : Descendants(tree, window)) {
            const SDumpedObject& o = tree[static_cast<size_t>(i)];
            if (o.shown && o.name == "Lbl[NAME]" && o.text == text)
                return {o.hit[0], o.hit[1], o.hit[2], o.hit[3]};
        }
    return {-1, -1, -1, -1};
}

// The state bits of the shown unnamed switch holding (x, y) in window `id`.
int MenuSwitchState(const std::vector<SDumpedObject>& tree, const char* id, int x, int y) {
    const int window = FindObject(tree, id, true);
    if (window < 0) return -1;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind != "button" || !o.shown || !o.name.empty()) continue;
        if (x >= o.hit[0] && x <= o.hit[2] && y >= o.hit[1] && y <= o.hit[3] &&
            o.hit[2] - o.hit[0] < 120)
            return o.state;
    }
    return -1;
}

constexpr int kMenuSwitchOff = 1, kMenuSwitchOn = 2;

// The audio menu's Resampling row once four wheel notches moved the rows.
constexpr int kResamplingY = 649;

// Pixels a menu's shot may differ from its golden by (more than 3 % each).
constexpr long kMenuGoldenBudget = 40;

// Each menu as drawn: its texts inside the picture and clear of its icons
// (dialog_regions.py over the dump), and the whole shot against its golden,
// looked at when it was made. A failing run's shots are kept in the test
// folder to look at.
void ExpectMenusAsDrawn(const kt::TempDir& root,
                        const std::vector<std::vector<std::string>>& menus) {
    for (const auto& m : menus) {
        SCOPED_TRACE(m[2]);
        EXPECT_EQ(DialogRegionFailures(root.File(m[0]), root.File(m[1]), m[2], {"--no-overlap"}),
                  "");
        const long differing =
            PixelsDifferingFromGolden(root.File("flat.png"), root.File(m[1]), m[3]);
        EXPECT_GE(differing, 0) << "see " << root.File(m[1]);
        EXPECT_LE(differing, kMenuGoldenBudget) << "see " << root.File(m[1]);
    }
    if (!::testing::Test::HasFailure()) return;
    const std::string keep = std::string(KESTROV_TEST_TMP) + "/settings-menus-run";
    std::filesystem::create_directories(keep);
    for (const auto& m : menus)
        std::filesystem::copy_file(root.File(m[1]), keep + "/" + m[3],
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(SettingsMenusRun, TheSettingsCommandOpensTheRootAndItsAudioMenu) {
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    ProgramSandbox box("settings-menus-run");
    ASSERT_TRUE(box.root.ok());
    const auto file = [&](const char* name) { return box.root.File(name); };
    // A fresh player has the timer and network options on and no
    // background service: the root's "Recording" row is its third, the
    // gain switch the audio menu's fifth row.
    std::string s = "frames 30\ncmd 27 0 0 0 0\nframes 30\n";
    s += "dump " + ScriptWord(file("root.txt")) + "\nshot " + ScriptWord(file("root.png")) + "\n";
    s += MenuTap(240, MenuRowY(2)) + "frames 30\n";
    s += "dump " + ScriptWord(file("audio.txt")) + "\nshot " + ScriptWord(file("audio.png")) + "\n";
    s += MenuTap(kMenuSwitchX, MenuRowY(4));
    s += "dump " + ScriptWord(file("switched.txt")) + "\n";
    // The audio menu's rows open their set-ups as its children: DSP
    // Settings, the automatic gain's (a tap beside its switch), and, four
    // wheel notches down, Resampling; Escape closes each child.
    s += MenuTap(200, MenuRowY(1)) + "frames 30\ndump " + ScriptWord(file("dsp.txt")) +
         "\nkey Escape\nframes 30\n";
    s += MenuTap(200, MenuRowY(4)) + "frames 30\ndump " + ScriptWord(file("agp.txt")) +
         "\nkey Escape\nframes 30\n";
    s += "dump " + ScriptWord(file("agp-closed.txt")) + "\nwheel 4\nframes 20\ndump " +
         ScriptWord(file("scrolled.txt")) + "\n" + MenuTap(200, kResamplingY) + "frames 30\ndump " +
         ScriptWord(file("resampling.txt")) + "\n";
    // Escape closes the resampling set-up, then the menu: the root again.
    s += "key Escape\nframes 30\nkey Escape\nframes 30\ndump " +
         ScriptWord(file("root-again.txt")) + "\n";
    s += MenuTap(200, MenuRowY(4)) + "frames 30\ndump " + ScriptWord(file("output.txt")) +
         "\nkey Escape\nframes 30\ndump " + ScriptWord(file("output-closed.txt")) + "\n";
    const std::string script = file("steps.txt");
    WriteText(script, s);
    ASSERT_TRUE(kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                              "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log()})))
        << ReadWholeFile(box.Log());

    const auto root = ReadObjectTree(file("root.txt"));
    // The six rows the screen holds of the eleven.
    const std::vector<std::string> rootRows = {"Timer: Stop", "Timer: Start", "Recording",
                                               "Profile",     "Output to",    "Interface"};
    EXPECT_EQ(MenuRowNames(root, "SETTINGS"), rootRows) << ReadWholeFile(file("root.txt"));
    // The tap landed on the row the dump names "Recording".
    const std::vector<int> recording = MenuRowBox(root, "SETTINGS", "Recording");
    EXPECT_LE(recording[1] - 40, MenuRowY(2));
    EXPECT_GE(recording[3] + 40, MenuRowY(2));

    const auto audio = ReadObjectTree(file("audio.txt"));
    // The six rows the screen holds of the eight.
    const std::vector<std::string> audioRows = {"Format",
                                                "DSP Settings",
                                                "Equalizer Presets",
                                                "Silence Detection",
                                                "Automatic Gain by Peaks",
                                                "Playback Mode"};
    EXPECT_EQ(MenuRowNames(audio, "OP-SETTINGS"), audioRows) << ReadWholeFile(file("audio.txt"));
    // The root's list hides while its child is open.
    EXPECT_TRUE(MenuRowNames(audio, "SETTINGS").empty());
    const std::vector<int> gain = MenuRowBox(audio, "OP-SETTINGS", "Automatic Gain by Peaks");
    EXPECT_LE(gain[1] - 40, MenuRowY(4));
    EXPECT_GE(gain[3] + 40, MenuRowY(4));
    // The switch shows the player's state (a fresh player's profile has the
    // gain analysis on); the flip turns it the other way, and the row the
    // program saves on its way out holds the new state.
    const int before = MenuSwitchState(audio, "OP-SETTINGS", kMenuSwitchX, MenuRowY(4));
    ASSERT_TRUE(before == kMenuSwitchOn || before == kMenuSwitchOff) << before;
    const auto switched = ReadObjectTree(file("switched.txt"));
    const int after = MenuSwitchState(switched, "OP-SETTINGS", kMenuSwitchX, MenuRowY(4));
    EXPECT_EQ(after, before == kMenuSwitchOn ? kMenuSwitchOff : kMenuSwitchOn);

    // Each row tapped opened its set-up over the menu, which stays open
    // under it; the automatic gain's tap left its switch alone.
    for (const auto& [dump, child] :
         std::vector<std::pair<const char*, const char*>>{{"dsp.txt", "DSP-SETTINGS"},
                                                          {"agp.txt", "AGP-SETUP"},
                                                          {"resampling.txt", "RESAMPLING-SETUP"}}) {
        const auto tree = ReadObjectTree(file(dump));
        EXPECT_GE(FindObject(tree, child, true), 0) << ReadWholeFile(file(dump));
        EXPECT_GE(FindObject(tree, "OP-SETTINGS"), 0) << child;
    }
    const std::vector<int> resampling =
        MenuRowBox(ReadObjectTree(file("scrolled.txt")), "OP-SETTINGS", "Resampling");
    EXPECT_LE(resampling[1] - 40, kResamplingY) << ReadWholeFile(file("scrolled.txt"));
    EXPECT_GE(resampling[3] + 40, kResamplingY);
    EXPECT_EQ(MenuSwitchState(ReadObjectTree(file("agp-closed.txt")), "OP-SETTINGS", kMenuSwitchX,
                              MenuRowY(4)),
              after);

    // The renderer chooser is the root's child: its list hides meanwhile
    // and shows again when the chooser closes.
    const auto again = ReadObjectTree(file("root-again.txt"));
    ASSERT_EQ(MenuRowNames(again, "SETTINGS"), rootRows) << ReadWholeFile(file("root-again.txt"));
    const auto output = ReadObjectTree(file("output.txt"));
    EXPECT_GE(FindObject(output, "UPnP/DLNA-OUTPUT", true), 0) << ReadWholeFile(file("output.txt"));
    EXPECT_TRUE(MenuRowNames(output, "SETTINGS").empty()) << ReadWholeFile(file("output.txt"));
    const auto closed = ReadObjectTree(file("output-closed.txt"));
    EXPECT_LT(FindObject(closed, "UPnP/DLNA-OUTPUT", true), 0);
    EXPECT_EQ(MenuRowNames(closed, "SETTINGS"), rootRows);

    ExpectMenusAsDrawn(box.root, {{"root.txt", "root.png", "SETTINGS", "settings_root.png"},
                                  {"audio.txt", "audio.png", "OP-SETTINGS", "op_settings.png"}});

    const std::string gainRow = Sqlite(box.LibraryFolder() + "/kestrovpx.db",
                                       "SELECT data FROM settings WHERE name = 'SETTING__GAIN'");
    const std::string stored = after == kMenuSwitchOn ? "AGP:1;" : "AGP:0;";
    EXPECT_NE(gainRow.find(stored), std::string::npos) << gainRow;
}

}  // namespace settings_menus_run
}  // namespace ovix::mp::host::testing
