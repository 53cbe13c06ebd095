// The crossfeed set-up dialog in the real program, headless, over the DSP
// checks' 10 s noise track (its two channels independent), played into a
// WAV:
// - one run draws the dialog at 480x800 and, after `size 800x480`, at
//   800x480: each picture holds the dialog's regions where its dump puts
//   them (the response plot's red crossed-path curve inside the plot's
//   box and nowhere else, the three preset buttons and the two slider rows
//   inside the window), and its buttons are where the runs below tap;
// - two runs side by side start on the third preset and on the first, tap
//   the other button (#1: 700 Hz, 4.5 dB; #3: 650 Hz, 9.5 dB) and Done: the
//   four transfers of what the program wrote (left and right in, left and
//   right out) equal libbs2b's through `ffmpeg -af bs2b=fcut=700:feed=45`
//   (then 650:95) on the same input within 0.1 dB from 30 Hz to 15 kHz, up
//   to one common gain, and the crossfeed row keeps the preset chosen;
// - the pictures' run also opens the surround set-up and the crossover's,
//   taps the crossover's filter row (the filter set-up is asked for through
//   its entry) and turns the screen to 800x480 under it: the crossover draws
//   again and the run ends as the script does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace stereo_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr const char* kWindowId = "CROSSFEED-SETUP";
// Done is the third button of the bar at 480x800.
constexpr int kBarY = 773;
constexpr int kDoneX = 373;

// Where the crossover's filter row is at 480x800 (the dump is checked).
constexpr int kFilterRowX = 200;
constexpr int kFilterRowY = 500;
// The filter set-up's settings button (the bar's third) and, in the
// advanced filter set-up it opens, the filter kind row's button.
constexpr int kSettingsX = 274, kSettingsY = 768;
constexpr int kKindRowX = 443, kKindRowY = 258;

// The tracks' seconds the transfers are measured over: after the tap.
constexpr const char* kFrom = "5";
constexpr const char* kTo = "9.5";

// The centre of the shown object `name` inside the dialog's window, or
// {-1, -1}.
std::pair<int, int> CentreOf(const std::vector<SDumpedObject>& tree, const std::string& name) {
    const int window = FindObject(tree, kWindowId, true);
    if (window < 0) return {-1, -1};
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.AnyName() == name && o.shown) return {o.CentreX(), o.CentreY()};
    }
    return {-1, -1};
}

// The crossfeed on with preset `index` (0 to 2) selected, as its settings
// row stores it (the factory presets stay: the row names none) and as the
// DSP profiles hold it (the start applies the current profile's stages).
void StoreCrossfeed(const ProgramSandbox& box, int index) {
    const std::string db = LibraryDatabase(box);
    const std::string data = "Enabled:1;Id:" + std::to_string(index) + ";";
    Sqlite(db,
           "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__DSP_CF', "
           "1, '" +
               data + "');");
    ASSERT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_CF'"), data);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.crossfeed.active', "
           "json('true'), '$.settings.dsp.crossfeed.preset', " +
               std::to_string(index) + ", '$.settings.dsp.stereo_dsp', 0);");
    ASSERT_NE(Sqlite(db,
                     "SELECT count(*) FROM profiles WHERE "
                     "json_extract(data, '$.settings.dsp.crossfeed.active') = 1"),
              "0");
}

TEST(StereoDialogsRun, CrossfeedPresetsDrawAndSoundAsLibbs2b) {
    ProgramSandbox box("stereo-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // The DSP checks' noise, its two channels independent, alone in the
    // library.
    const std::string track = music + "/noise.flac";
    ASSERT_FALSE(DspTracksFolder().empty());
    fs::copy_file(DspTrack(kDspNoise), track);
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    StoreCrossfeed(box, 0);

    // The sound runs start where the first start stopped: each in a copy of
    // its state, the pictures' run (which plays on) in a third.
    ProgramSandbox other("stereo-dialogs-run-b");
    ProgramSandbox pictures("stereo-dialogs-run-pictures");
    ASSERT_TRUE(other.root.ok());
    ASSERT_TRUE(pictures.root.ok());
    ASSERT_TRUE(CopyScannedState(box, other));
    ASSERT_TRUE(CopyScannedState(box, pictures));

    // The pictures, and where the buttons are.
    const auto file = [&](const char* name) { return pictures.root.File(name); };
    {
        std::ostringstream s;
        s << "dialog " << kWindowId << "\nframes 20\n";
        s << "dump " << ScriptWord(file("portrait.txt")) << "\nshot "
          << ScriptWord(file("portrait.png")) << "\n";
        s << "size 800x480\nframes 20\n";
        s << "dump " << ScriptWord(file("landscape.txt")) << "\nshot "
          << ScriptWord(file("landscape.png")) << "\n";
        // The surround and crossover set-ups, and the filter set-up asked
        // for from the crossover's filter row (the third row, under the plot
        // and the speakers), with the screen turned under them.
        s << "key Escape\nframes 10\nsize 480x800\nframes 10\n";
        s << "dialog SURROUND-SETUP\nframes 20\nshot " << ScriptWord(file("surround.png")) << "\n";
        s << "key Escape\nframes 10\n";
        s << "dialog CROSSOVER-SETUP\nframes 20\n";
        s << "dump " << ScriptWord(file("crossover.txt")) << "\nshot "
          << ScriptWord(file("crossover.png")) << "\n";
        s << "tap " << kFilterRowX << " " << kFilterRowY << "\nframes 10\n";
        // Its settings, and there the kind row opens the kinds' chooser;
        // both are cancelled, back to the filter set-up.
        s << "tap " << kSettingsX << " " << kSettingsY << "\nframes 20\n";
        s << "dump " << ScriptWord(file("advanced.txt")) << "\n";
        s << "tap " << kKindRowX << " " << kKindRowY << "\nframes 20\n";
        s << "dump " << ScriptWord(file("kinds.txt"))
          << "\nkey Escape\nframes 10\nkey Escape\nframes 10\n";
        s << "size 800x480\nframes 20\n";
        s << "dump " << ScriptWord(file("crossover-landscape.txt")) << "\nshot "
          << ScriptWord(file("crossover-landscape.png")) << "\n";
        s << "key Escape\nframes 10\n";
        WriteText(file("layout-steps.txt"), s.str());
        std::string out, err;
        ASSERT_TRUE(kt::RunCapture(
            HeadlessCommand(
                pictures,
                {"--size", "480x800", "--audio", "null", "--script", file("layout-steps.txt"),
                 "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", pictures.Log()}),
            out, &err))
            << err << ReadWholeFile(pictures.Log());
    }
    for (const char* shot : {"portrait", "landscape"}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ("",
                  DialogRegionFailures(
                      file((std::string(shot) + ".txt").c_str()),
                      file((std::string(shot) + ".png").c_str()), kWindowId,
                      {"--inside",        "plot",        "--inside",  "Pin[ID-0]",     "--inside",
                       "Pin[ID-1]",       "--inside",    "Pin[ID-2]", "--curve",       "ff0000",
                       "--exclusive",     "--lit",       "Pin[ID-0]", "--unlit",       "Pin[ID-1]",
                       "--unlit",         "Pin[ID-2]",   "--thumb",   "Sld[FREQ]=947", "--thumb",
                       "Sld[LEVEL]=2643", "--no-overlap"}));
    }
    // The crossover's filter row was where the tap went: the filter set-up
    // opened over the crossover, which stays under it, and both drew again
    // in landscape.
    const std::string pictures_log = ReadWholeFile(pictures.Log());
    EXPECT_NE(pictures_log.find("script done: stopping"), std::string::npos) << pictures_log;
    EXPECT_GE(FindObject(ReadObjectTree(file("crossover.txt")), "CROSSOVER-SETUP", true), 0);
    const std::vector<SDumpedObject> turned = ReadObjectTree(file("crossover-landscape.txt"));
    EXPECT_GE(FindObject(turned, "DSPFILTER-SETUP", true), 0)
        << ReadWholeFile(file("crossover-landscape.txt"));
    EXPECT_GE(FindObject(turned, "CROSSOVER-SETUP"), 0);
    bool on_filter_row = false;
    for (const SDumpedObject& o : ReadObjectTree(file("crossover.txt")))
        if (o.shown && o.name == "Lbl[NAME]" && o.text == "Filter: -/-")
            on_filter_row = on_filter_row || (o.box[1] <= kFilterRowY && o.box[3] >= kFilterRowY);
    EXPECT_TRUE(on_filter_row) << ReadWholeFile(file("crossover.txt"));
    // The advanced set-up's kind row where the tap went, and the chooser it
    // opened with the kinds.
    const std::vector<SDumpedObject> advanced = ReadObjectTree(file("advanced.txt"));
    const int advanced_window = FindObject(advanced, "DSPFILTER-ASETUP", true);
    ASSERT_GE(advanced_window, 0) << ReadWholeFile(file("advanced.txt"));
    // The row's name stands within half a row (40) of its button's centre.
    bool on_kind_row = false;
    for (int i : Descendants(advanced, advanced_window))
        if (advanced[i].shown && advanced[i].text == "Filter Type")
            on_kind_row = std::abs((advanced[i].box[1] + advanced[i].box[3]) / 2 - kKindRowY) < 40;
    EXPECT_TRUE(on_kind_row) << ReadWholeFile(file("advanced.txt"));
    const std::vector<SDumpedObject> kinds = ReadObjectTree(file("kinds.txt"));
    const int chooser = FindObject(kinds, "LIST-SEL-T[1]", true);
    ASSERT_GE(chooser, 0) << "the kind row opens no chooser\n" << ReadWholeFile(file("kinds.txt"));
    const std::vector<std::string> kind_texts = LabelTexts(kinds, chooser);
    for (const char* kind : {"Low-shelf", "Peaking", "Band-stop"})
        EXPECT_NE(std::find(kind_texts.begin(), kind_texts.end(), kind), kind_texts.end()) << kind;

    const std::vector<SDumpedObject> portrait = ReadObjectTree(file("portrait.txt"));
    // The first preset's values in the value labels.
    const int window = FindObject(portrait, kWindowId, true);
    ASSERT_GE(window, 0);
    const std::vector<std::string> texts = LabelTexts(portrait, window);
    for (const char* shown : {"700", "4.50", "#1", "#2", "#3"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    const auto first = CentreOf(portrait, "Pin[ID-0]");
    const auto third = CentreOf(portrait, "Pin[ID-2]");
    ASSERT_GE(first.first, 0) << ReadWholeFile(file("portrait.txt"));
    ASSERT_GE(third.first, 0);

    // The two sound runs, side by side.
    StoreCrossfeed(box, 2);
    StoreCrossfeed(other, 0);
    struct SRun {
        const ProgramSandbox* box;
        std::pair<int, int> tap;
        const char* fcut;
        const char* feed;
        const char* id;
    } runs[] = {{&box, first, "700", "45", "0"}, {&other, third, "650", "95", "2"}};
    // Under the sanitizers one run drives what both do.
    const size_t count = kt::UnderSanitizers() ? 1 : 2;
    std::vector<SSideRun> commands;
    for (size_t i = 0; i < count; ++i) {
        const SRun& r = runs[i];
        std::ostringstream s;
        s << "await \"now playing: state 1\"\n";
        s << "dialog " << kWindowId << "\nframes 10\n";
        s << "tap " << r.tap.first << " " << r.tap.second << "\nframes 10\n";
        s << "tap " << kDoneX << " " << kBarY << "\nframes 10\n";
        s << "await \"now playing: state 0\"\n";
        const std::string steps = r.box->root.File("sound-steps.txt");
        WriteText(steps, s.str());
        commands.push_back(
            {HeadlessCommand(*r.box,
                             {"--size", "480x800", "--audio", "file:" + r.box->root.File("out.wav"),
                              "--loop", "off", "--music", music, "--script", steps, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", r.box->Log()}),
             r.box->root.File("output.txt")});
    }
    const std::vector<bool> exited = RunSideBySide(commands);
    for (size_t i = 0; i < commands.size(); ++i) {
        const SRun& r = runs[i];
        SCOPED_TRACE(r.fcut);
        const std::string log = ReadWholeFile(r.box->Log());
        ASSERT_TRUE(exited[i]) << ReadWholeFile(r.box->root.File("output.txt")) << log;
        EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
        // libbs2b's crossfeed of the same track, through ffmpeg, against the
        // render over the seconds after the tap: the four transfers (the
        // track's channels are independent) up to one common gain.
        const std::string reference = r.box->root.File("bs2b.wav");
        ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", track, "-af",
                             std::string("bs2b=fcut=") + r.fcut + ":feed=" + r.feed, "-c:a",
                             "pcm_f32le", reference}));
        std::string error;
        auto measured =
            DspMeasure({"transfer", track, r.box->root.File("out.wav"), reference, "--pairs", "all",
                        "--from", kFrom, "--to", kTo, "--lo", "30", "--hi", "15000"},
                       &error);
        ASSERT_FALSE(measured.empty()) << error << log;
        EXPECT_LE(measured["common.deviation"], 0.1) << measured["common.gain"];
        const std::string row = Sqlite(LibraryDatabase(*r.box),
                                       "SELECT data FROM settings WHERE name = 'SETTING__DSP_CF'");
        EXPECT_NE(row.find(std::string("Id:") + r.id + ";"), std::string::npos) << row;
    }
}

}  // namespace stereo_dialogs_run
}  // namespace ovix::mp::host::testing
