// The recording set-up in the real program, headless at 480x800: the list
// opened by the play controls' record settings button, its format row
// opening the format list, MP3 chosen there, its row opening the MP3 set-up
// (the VBR rows), that set-up's Done and the list's; the set-up list then
// shows the new format, the recorder's row (sqlite3) names it, and after a
// restart the list still shows it and the formats row is JSON holding the
// MP3 quality (python3 -m json.tool).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace recording_setup_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kRecordingSetupRunMs = 30000;
// To the page with the play controls, at rest, whose record settings button
// is then at 445 564.
const std::string kToPlayControls = ScriptDrag(60, 420, 30) + "await \"play controls: in place\"\n";

// Whether a shown label of the window `window` reads `text`.
bool WindowShows(const std::vector<SDumpedObject>& tree, const std::string& window,
                 const std::string& text) {
    const int top = FindObject(tree, window, true);
    if (top < 0) return false;
    for (int i : Descendants(tree, top)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.has_text && o.text == text) return true;
    }
    return false;
}

TEST(RecordingSetupRun, AFormatChosenFromTheSetUpListIsShownStoredAndKept) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the in-process recording dialog tests drive these dialogs, the recorder run its rows");
    if (!ProgramOnPath("sqlite3")) GTEST_SKIP() << "sqlite3 is needed";
    ProgramSandbox box("recording-setup");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0);
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    auto run = [&](const std::string& name, const std::string& steps) {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        fs::remove(box.Log());
        EXPECT_TRUE(kt::Run(HeadlessCommand(
            box, {"--size", "480x800", "--audio", "null", "--script", script, "--run-ms",
                  std::to_string(kRecordingSetupRunMs), "--log", box.Log()})));
        return ReadWholeFile(box.Log());
    };
    const std::string opened = box.root.File("opened.txt"), list = box.root.File("list.txt"),
                      setup = box.root.File("setup.txt"), chosen = box.root.File("chosen.txt"),
                      again = box.root.File("again.txt");
    // The format row; MP3's radio in the format list, then its row; the
    // set-up's Done, then the list's.
    const std::string log =
        run("choose",
            "frames 30\n" + kToPlayControls + "tap 445 564\nframes 10\ndump " + ScriptWord(opened) +
                "\nshot " + ScriptWord(opened + ".png") + "\ntap 240 340\nframes 10\ndump " +
                ScriptWord(list) + "\ntap 437 579\nframes 10\ntap 100 580\nframes 10\ndump " +
                ScriptWord(setup) + "\nshot " + ScriptWord(setup + ".png") +
                "\ntap 373 773\nframes 10\ntap 373 773\nframes 10\ndump " + ScriptWord(chosen) +
                // The set-up list's close turns the record settings button;
                // the settings root's, with the top controls open, their
                // settings button.
                "\nkey Escape\nawait \"spin: \\\"But[REC-SETTINGS]\\\"\"\nframes 10\n"
                "cmd 27 0 0 0 0\nframes 30\nkey Escape\n"
                "await \"spin: \\\"But[TOP-SETTINGS]\\\"\"\nframes 10\n");
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    EXPECT_TRUE(WindowShows(ReadObjectTree(opened), "RECORDING-SETUP", "WAV, PCM, 16-bit"));
    EXPECT_TRUE(WindowShows(ReadObjectTree(list), "FORMAT-LIST", "MP3"));
    // The device row, alone of the list's rows, is set apart by the row
    // marker (an 8 by 8 mark at its lower left).
    {
        const std::vector<SDumpedObject> tree = ReadObjectTree(opened);
        std::vector<std::string> marked;
        const int window = FindObject(tree, "RECORDING-SETUP", true);
        ASSERT_GE(window, 0);
        for (int r : Descendants(tree, window)) {
            const SDumpedObject& row = tree[static_cast<size_t>(r)];
            if (!row.shown || row.AnyName() != "Lyr[LENTRY]") continue;
            std::string name;
            bool mark = false;
            for (int d : Descendants(tree, r)) {
                const SDumpedObject& o = tree[static_cast<size_t>(d)];
                if (o.shown && o.name == "Lbl[NAME]") name = o.text;
                if (o.shown && o.kind == "prim" && o.box[2] - o.box[0] == 8 &&
                    o.box[3] - o.box[1] == 8)
                    mark = true;
            }
            if (mark) marked.push_back(name);
        }
        EXPECT_EQ(marked, std::vector<std::string>{"Device"});
    }
    const std::vector<SDumpedObject> rows = ReadObjectTree(setup);
    for (const char* name :
         {"Sld[BITRATE_NOMINAL]", "Sld[BITRATE_MIN]", "Sld[BITRATE_MAX]", "Sld[QUALITY]"})
        EXPECT_GE(FindObject(rows, name, true), 0) << name;
    EXPECT_TRUE(WindowShows(rows, "FMT-SETUP", "VBR"));
    // The set-up list and the MP3 set-up in VBR as drawn: their texts inside
    // the picture and clear of the icons, each shot against its golden
    // (looked at when it was made); a failing run's shots are kept.
    for (const auto& [dump, window, golden] :
         {std::tuple{opened, "RECORDING-SETUP", "recording_setup.png"},
          std::tuple{setup, "FMT-SETUP", "fmt_setup_mpeg_vbr.png"}}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(DialogRegionFailures(dump, dump + ".png", window, {"--no-overlap"}), "");
        const long differing =
            PixelsDifferingFromGolden(box.root.File("flat.png"), dump + ".png", golden);
        EXPECT_GE(differing, 0) << "see " << dump << ".png";
        EXPECT_LE(differing, 40) << "see " << dump << ".png";
        if (differing < 0 || differing > 40) {
            const std::string keep = std::string(KESTROV_TEST_TMP) + "/recording-setup-run";
            fs::create_directories(keep);
            fs::copy_file(dump + ".png", keep + "/" + golden, fs::copy_options::overwrite_existing);
            fs::copy_file(dump, keep + "/" + golden + ".txt", fs::copy_options::overwrite_existing);
        }
    }
    // Each close turned its button once, and nothing else turned.
    for (const char* button : {"spin: \"But[REC-SETTINGS]\"", "spin: \"But[TOP-SETTINGS]\""}) {
        const size_t at = log.find(button);
        EXPECT_NE(at, std::string::npos) << button << "\n" << log;
        if (at != std::string::npos) {
            EXPECT_EQ(log.find(button, at + 1), std::string::npos) << button << "\n" << log;
        }
    }
    EXPECT_EQ(CountOf(log, "spin: "), 2u) << log;
    const std::vector<SDumpedObject> after = ReadObjectTree(chosen);
    EXPECT_LT(FindObject(after, "FORMAT-LIST", true), 0) << "Done closed the format list";
    EXPECT_TRUE(WindowShows(after, "RECORDING-SETUP", "MP3"));
    const std::string row = Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER'");
    EXPECT_NE(row.find("Format:FMT<mpeg>;"), std::string::npos) << row;

    const std::string restarted =
        run("again", "frames 30\ndialog RECORDING-SETUP\ndump " + ScriptWord(again) + "\n");
    ASSERT_NE(restarted.find("script done"), std::string::npos) << restarted;
    EXPECT_TRUE(WindowShows(ReadObjectTree(again), "RECORDING-SETUP", "MP3"));
    EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER'")
                  .find("Format:FMT<mpeg>;"),
              std::string::npos);
    const std::string json = box.root.File("formats.json");
    WriteText(json, Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER_FORMATS'"));
    std::string pretty;
    EXPECT_TRUE(kt::RunPythonCapture({"-m", "json.tool", json}, pretty)) << ReadWholeFile(json);
    std::string quality;
    EXPECT_TRUE(kt::RunPythonCapture(
        {"-c", "import json,sys;print(json.load(open(sys.argv[1]))['mp3']['quality'])", json},
        quality))
        << pretty;
    EXPECT_EQ(quality, "2\n") << "the MP3 set-up's default, kept by a Done without a change";
}

}  // namespace recording_setup_run
}  // namespace ovix::mp::host::testing
