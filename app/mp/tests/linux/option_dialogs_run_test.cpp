// The option dialogs in the real program, headless at 480x800, in one start
// over a minute's tone played into a WAV from the line out (--route-mask 1),
// each opened by the script's dialog step as its parent would open it:
// - connection and controls, with the power and proximity features switched
//   off (command 26): their rows are absent and Done leaves their options;
//   Undo, auto-stop off, a typed delay of 99999999999 s and a typed button
//   sound volume of 5 (shown 60 and 1.00);
// - the spectrum analyser: linear scale, typed -1, 9000 and 0.01 (shown
//   clamped: 0.05, 5000, 0.050);
// - direct USB output: digital on, typed lower limit 1.5 (shown as typed),
//   4 KiB of digits as the upper limit (no finite number: refused, the box
//   keeps its value);
// - lyrics: time stamps off; audio focus: pause on, a typed volume of 2
//   (shown 2.00).
// Every Done is read back from its settings row with sqlite3 (the USB limits
// and the focus volume as the player took them: 1), and the line out pulled
// afterwards (`route 4`) keeps playing: the log shows no pause and the WAV
// the output wrote after the change still sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace option_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Rows are 80 high from y 220 with their switches at x 437 and a slider's
// value box at x 425, 58 below the row's top; Undo and Done are the second
// and third buttons of the bar.
constexpr int kSwitchX = 437;
constexpr int kValueX = 425;
int RowY(int row) { return 260 + 80 * row; }
int ValueY(int row) { return 220 + 80 * row + 58; }
constexpr int kBarY = 773;
constexpr int kUndoX = 240;
constexpr int kDoneX = 373;

// A script of the steps below, one a line.
class OptionScript {
public:
    void Line(const std::string& line) { s_ << line << "\n"; }
    void Tap(int x, int y, int frames = 5) {
        s_ << "tap " << x << " " << y << "\nframes " << frames << "\n";
    }
    // A dialog opened, and the tree at its first steady frame.
    void Open(const char* id, const std::string& dump) {
        s_ << "dialog " << id << "\nframes 10\ndump " << ScriptWord(dump) << "\n";
    }
    // A value box's entry: its text cleared, `typed` typed, Return.
    void Type(int x, int y, const std::string& typed) { s_ << ScriptTypeInto(x, y, typed, 12); }
    // A finger's drag up the list, a frame a step: the list goes down rows.
    void DragUp() {
        s_ << "down 240 660\n";
        for (int y = 640; y >= 260; y -= 20) s_ << "move 240 " << y << "\nframes 1\n";
        s_ << "up 240 260\nframes 60\n";
    }
    std::string Text() const { return s_.str(); }

private:
    std::ostringstream s_;
};

// Whether a shown label of the dialog reads `text`.
bool ShowsText(const std::string& dump, const std::string& id, const std::string& text) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    const int window = FindObject(tree, id, true);
    if (window < 0) return false;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.has_text && o.text == text) return true;
    }
    return false;
}

// A number sox's "stat" prints for `words` after `key`, -1 when none.
double OptionSoxStat(const std::vector<std::string>& words, const std::string& key) {
    std::string line = "sox";
    for (const std::string& w : words) line += " '" + w + "'";
    std::string out;
    if (!kt::RunCapture({"sh", "-c", line + " stat 2>&1"}, out)) return -1;
    const size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

TEST(OptionDialogsRun, EachDoneIsStoredAndAutoStopOffKeepsPlayingWhenTheLineOutGoes) {
    ProgramSandbox box("option-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "60", "sine", "440", "vol", "0.3"}));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const auto row = [&](const char* name) {
        return Sqlite(db, std::string("SELECT data FROM settings WHERE name = '") + name + "'");
    };
    // Options the dialogs' Done must leave: the charger's auto-play (its
    // feature is off) and an auto-play mask, which Undo clears. The lists'
    // opening hint off: a list longer than the view would glide back to its
    // top first, and a press on a moving list only stops it.
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(replace(data, ';PowerAutoPlay:0;', "
           "';PowerAutoPlay:1;'), ';DevAutoPlay:0;', ';DevAutoPlay:32;'), ';UIListDemo:1;', "
           "';UIListDemo:0;') WHERE name = 'SETTING__MISC';");
    const std::string before = row("SETTING__MISC");
    ASSERT_NE(before.find(";UIListDemo:0;"), std::string::npos) << before;
    ASSERT_NE(before.find(";PowerAutoPlay:1;"), std::string::npos) << before;
    ASSERT_NE(before.find(";DevAutoPlay:32;"), std::string::npos) << before;
    ASSERT_NE(before.find(";JackAutoStop:1;"), std::string::npos) << before;

    const auto file = [&](const char* name) { return box.root.File(name); };
    OptionScript s;
    s.Line("await \"now playing: state 1\"");
    // The charger's and the proximity sensor's features off.
    s.Line("cmd 26 1 3 0 0");
    s.Line("cmd 26 1 11 0 0");
    s.Line("frames 5");
    s.Open("CONNCTRL-SETUP", file("conn.txt"));
    s.Tap(kUndoX, kBarY);
    s.Tap(kSwitchX, RowY(1));  // auto-stop off
    s.Tap(200, RowY(2));       // play at start: its delay slider
    s.Type(kValueX, ValueY(2), "99999999999");
    s.Tap(200, RowY(3));  // the button sound: its volume slider
    s.Type(kValueX, ValueY(3), "5");
    s.Line("dump " + ScriptWord(file("conn-typed.txt")));
    s.Tap(kDoneX, kBarY, 10);

    s.Open("SPECTRUM-SETUP", file("spectrum.txt"));
    s.Tap(kSwitchX, RowY(2));  // linear scale
    s.Type(kValueX, ValueY(4), "-1");
    s.Type(kValueX, ValueY(5), "9000");
    s.DragUp();
    s.DragUp();
    s.Type(kValueX, ValueY(5), "0.01");
    s.Line("dump " + ScriptWord(file("spectrum-typed.txt")));
    s.Tap(kDoneX, kBarY, 10);

    s.Open("USB_DRV-SETUP", file("usb.txt"));
    s.Tap(kSwitchX, RowY(0));  // digital
    for (int i = 0; i < 3; ++i) s.DragUp();
    s.Type(kValueX, ValueY(4), "1.5");
    s.Type(kValueX, ValueY(5), std::string(4096, '9'));
    s.Line("dump " + ScriptWord(file("usb-typed.txt")));
    s.Tap(kDoneX, kBarY, 10);

    s.Open("LRC-SETUP", file("lyrics.txt"));
    s.Tap(kSwitchX, RowY(3));  // time stamps off
    s.Tap(kDoneX, kBarY, 10);

    s.Open("FOCUS-SETUP", file("focus.txt"));
    s.Tap(kSwitchX, RowY(0));  // pause
    s.Type(kValueX, ValueY(1), "2");
    s.Line("dump " + ScriptWord(file("focus-typed.txt")));
    s.Tap(kDoneX, kBarY, 10);

    // Route changes in the 5 s after the output woke (the first play, which
    // the script waited for) neither play nor pause: the dialogs' steps take
    // longer than that, and a second more keeps it so on a quick machine.
    s.Line("frames 60");
    s.Line("route 4");
    s.Line("frames 120");
    const std::string steps = file("steps.txt");
    WriteText(steps, s.Text());
    const std::string wav = file("out.wav");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--route-mask", "1", "--music", music, "--script", steps, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;

    // Without the charger's and the sensor's features their rows are absent.
    EXPECT_EQ(ShownRowNames(ReadObjectTree(file("conn.txt")), "CONNCTRL-SETUP"),
              (std::vector<std::string>{"Play on Connection", "Pause on Disconnection",
                                        "Play at Start", "Button Sound"}));
    // Typed values as the refreshes show them.
    EXPECT_TRUE(ShowsText(file("conn-typed.txt"), "CONNCTRL-SETUP", "60"));
    EXPECT_TRUE(ShowsText(file("conn-typed.txt"), "CONNCTRL-SETUP", "1.00"));
    for (const char* shown : {"0.05", "5000", "0.050"})
        EXPECT_TRUE(ShowsText(file("spectrum-typed.txt"), "SPECTRUM-SETUP", shown)) << shown;
    EXPECT_TRUE(ShowsText(file("usb-typed.txt"), "USB_DRV-SETUP", "1.50"));
    // 4096 nines give no finite number: the box keeps its value.
    EXPECT_FALSE(ShowsText(file("usb-typed.txt"), "USB_DRV-SETUP", "inf"));
    EXPECT_TRUE(ShowsText(file("focus-typed.txt"), "FOCUS-SETUP", "2.00"));

    // Each Done, read back from its row after the save at the end.
    const std::string misc = row("SETTING__MISC");
    for (const char* stored :
         {";JackAutoStop:0;", ";PowerAutoPlay:1;", ";DevAutoPlay:0;", ";PlayOnStart:0;",
          ";PlayOnStartDelay:60;", ";MediaButtonSignalVolume:1.000000;", ";EQSensitivity:0.050000;",
          ";USBDigital:1;", ";USBMinVolume:1.000000;", ";USBMaxVolume:1.000000;", ";LyricsTs:0;",
          ";LyricsWakeLock:1;", ";AudioFocusPause:1;", ";AudioFocusVolume:1.000000;"})
        EXPECT_NE(misc.find(stored), std::string::npos) << stored << "\n" << misc;
    const std::string ui = row("SETTING__UI");
    for (const char* stored : {";FreqScaleType:0;", ";SpectrDelay:5000;", ";SpectrScale:0.050000;"})
        EXPECT_NE(ui.find(stored), std::string::npos) << stored << "\n" << ui;

    // The line out pulled with auto-stop off: told, no pause, still playing.
    EXPECT_EQ(CountOf(log, "audio route 1 -> 4: told"), 1u) << log;
    EXPECT_EQ(log.find("audio route: pause"), std::string::npos) << log;
    const size_t pulled = log.find("audio route 1 -> 4: told");
    ASSERT_NE(pulled, std::string::npos);
    const size_t stopping = log.find("script done: stopping", pulled);
    const std::string after = log.substr(pulled, stopping - pulled);
    EXPECT_EQ(after.find("now playing: state 0"), std::string::npos) << after;
    // The output opened again for the speaker writes its WAV afresh: what it
    // holds is the sound after the change, and its last half second sounds.
    const double length = OptionSoxStat({wav, "-n"}, "Length (seconds):");
    ASSERT_GT(length, 1.0) << log;
    EXPECT_GT(
        OptionSoxStat({wav, "-n", "trim", std::to_string(length - 0.5)}, "Maximum amplitude:"), 0.2)
        << log;
}

}  // namespace option_dialogs_run
}  // namespace ovix::mp::host::testing
