// The DSP settings dialog on the real program, headless at 480x800, playing
// three seconds of noise in a loop into the file output: the D key opens
// it; the equaliser and compressor switches toggled and Cancel: both back
// (the dialog opened again shows them off; a whole play after the Cancel is
// the source's, the transfer within 0.05 dB of flat); Undo: every shown
// switch off; the compressor switched on and Done: on after a restart (its
// settings row says so, sqlite3), and the pictures at 480x800 and 800x480
// hold it by region (its switch lit, the others not, no row's texts under
// its icon); the chain-order chooser, compressor then
// equaliser picked: the row holds "EFFECT__COMPRESSOR|EFFECT__EQUALISER".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace dsp_settings_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// A run ends well before this unless a step never comes.
constexpr int kDspRunMs = 60000;
// The typed character command with 'd': the D key of a keyboard.
constexpr char kDspKey[] = "cmd 14 0 100 0 0\n";
// The end of one play of the three-second track.
constexpr double kNoiseSeconds = 3.0;
constexpr char kPlayEndLine[] = "now playing position 3000 ms, 0 ms left";
constexpr char kPlayEnd[] = "await \"now playing position 3000 ms, 0 ms left\"\n";
// The dialogs' rows are 80 high from y 220, their switches at x 437; the
// bar's Cancel, Undo and Done at y 773.
constexpr int kSwitchX = 437;
constexpr int kBarY = 773;
constexpr int kCancelX = 107, kUndoX = 240, kDoneX = 373;
int RowY(int row) { return 259 + 80 * row; }

std::string Tap(int x, int y) {
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\nframes 5\n";
}

// A headless run in the sandbox playing `music` into `wav` with `script`.
bool RunDsp(const ProgramSandbox& box, const std::string& script, const std::string& music,
            const std::string& wav) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    fs::remove(box.Log());
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box)) argv.push_back(e);
    for (const std::string& w :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--script"), steps, std::string("--run-ms"),
          std::to_string(kDspRunMs), std::string("--log"), box.Log(), std::string("--audio"),
          "file:" + wav, std::string("--music"), music, std::string("--loop"), std::string("on")})
        argv.push_back(w);
    return kt::Run(argv);
}

// The state bits of the shown switch whose touch box holds (x, y); -1 when
// none does.
int SwitchState(const std::vector<SDumpedObject>& tree, const std::string& window, int x, int y) {
    const int top = FindObject(tree, window, true);
    if (top < 0) return -1;
    for (size_t i = static_cast<size_t>(top) + 1; i < tree.size(); ++i) {
        const SDumpedObject& o = tree[i];
        if (o.depth <= tree[static_cast<size_t>(top)].depth) break;
        if (o.kind != "button" || !o.shown || !o.name.empty()) continue;
        if (x >= o.hit[0] && x <= o.hit[2] && y >= o.hit[1] && y <= o.hit[3] &&
            o.hit[2] - o.hit[0] < 120)
            return o.state;
    }
    return -1;
}

constexpr int kOff = 1, kOn = 2;
// The lit switch's LED in the middle of its face.
constexpr char kLitSwitch[] = "ff0000";

TEST(DspSettingsRun, SwitchesCancelUndoDoneAndTheChainOrder) {
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    ProgramSandbox box("dsp-settings-run");
    ASSERT_TRUE(box.root.ok());
    // Three seconds of noise at about -20 dBFS, played in a loop: a whole
    // play follows each change within seconds.
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string noise = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "3",
                         "whitenoise", "vol", "0.17"}));
    const auto file = [&](const char* name) { return box.root.File(name); };

    // Equaliser (row 0) and compressor (row 1) on, Cancel; then the track
    // plays on to the end of the play after the one the Cancel came in.
    std::string s = "await \"track change\"\nframes 30\n" + std::string(kDspKey) + "frames 5\n";
    s += "dump " + ScriptWord(file("open.txt")) + " now\n";
    s += Tap(kSwitchX, RowY(0)) + Tap(kSwitchX, RowY(1));
    s += "dump " + ScriptWord(file("toggled.txt")) + " now\n";
    // A mark in the log right after the Cancel: the plays ended before it
    // are counted there.
    s += Tap(kCancelX, kBarY) + "dump " + ScriptWord(file("cancelled.txt")) + " now\n";
    s += std::string(kPlayEnd) + kPlayEnd;
    // Opened again: both off. Undo, every shown switch off; compressor on,
    // Done.
    s += std::string(kDspKey) + "frames 5\ndump " + ScriptWord(file("again.txt")) + " now\n";
    s += Tap(kSwitchX, RowY(2)) + Tap(kUndoX, kBarY) + "frames 5\n";
    s += "dump " + ScriptWord(file("undone.txt")) + " now\n";
    s += Tap(kSwitchX, RowY(1)) + Tap(kDoneX, kBarY);
    // The chain order: the row below the filter's (row 4), compressor then
    // equaliser, Done.
    s += std::string(kDspKey) + "frames 5\n" + Tap(240, 580);
    s += Tap(kSwitchX, RowY(1)) + Tap(kSwitchX, RowY(0));
    s += "dump " + ScriptWord(file("picked.txt")) + " now\n" + Tap(kDoneX, kBarY);
    s += "key Escape\nframes 10\n";
    const std::string wav = file("first.wav");
    ASSERT_TRUE(RunDsp(box, s, music, wav)) << ReadWholeFile(box.Log());

    const auto tree = [&](const char* name) { return ReadObjectTree(file(name)); };
    const auto open = tree("open.txt"), toggled = tree("toggled.txt"), again = tree("again.txt"),
               undone = tree("undone.txt"), picked = tree("picked.txt");
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(SwitchState(open, "DSP-SETTINGS", kSwitchX, RowY(row)), kOff) << row;
    EXPECT_EQ(SwitchState(toggled, "DSP-SETTINGS", kSwitchX, RowY(0)), kOn);
    EXPECT_EQ(SwitchState(toggled, "DSP-SETTINGS", kSwitchX, RowY(1)), kOn);
    EXPECT_EQ(SwitchState(again, "DSP-SETTINGS", kSwitchX, RowY(0)), kOff);
    EXPECT_EQ(SwitchState(again, "DSP-SETTINGS", kSwitchX, RowY(1)), kOff);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(SwitchState(undone, "DSP-SETTINGS", kSwitchX, RowY(row)), kOff) << row;
    EXPECT_EQ(SwitchState(picked, "LIST-SEL-T[1]", kSwitchX, RowY(0)), kOn);
    EXPECT_EQ(SwitchState(picked, "LIST-SEL-T[1]", kSwitchX, RowY(1)), kOn);

    // After the Cancel the source plays as it is: the first whole play after
    // it (the one after the play the Cancel came in) is the source's, flat
    // within 0.05 dB.
    const std::string log = ReadWholeFile(box.Log());
    const size_t mark = log.find("cancelled.txt");
    ASSERT_NE(mark, std::string::npos) << log;
    const std::string before = log.substr(0, mark);
    int ended = 0;
    for (size_t at = before.find(kPlayEndLine); at != std::string::npos;
         at = before.find(kPlayEndLine, at + 1))
        ++ended;
    const double wholePlay = kNoiseSeconds * (ended + 1);
    std::string error;
    auto flat = DspMeasure(
        {"transfer", noise, wav, "-", "--after", std::to_string(wholePlay - 0.1)}, &error);
    ASSERT_FALSE(flat.empty()) << error;
    // The output starts with a little silence before the first play.
    EXPECT_GE(flat["offset"], wholePlay - 0.1);
    EXPECT_LT(flat["offset"], wholePlay + 1.0);
    EXPECT_LT(flat["LL.deviation"], 0.05);
    EXPECT_LT(flat["RR.deviation"], 0.05);

    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_COMMON'")
                  .find("EffectChainOrder:EFFECT__COMPRESSOR|EFFECT__EQUALISER;"),
              std::string::npos)
        << Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_COMMON'");
    EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_COMPRESSOR'")
                  .find("Enabled:1;"),
              std::string::npos)
        << Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_COMPRESSOR'");

    // A restart: the compressor is on, the equaliser off; the dialog's
    // pictures at both sizes, each after its list came to rest.
    const std::string restarted = file("restarted.txt");
    // The lists' opening hint off: the pictures and the dumps then agree.
    Sqlite(db,
           "UPDATE settings SET data = replace(data, ';UIListDemo:1;', ';UIListDemo:0;') "
           "WHERE name = 'SETTING__MISC';");
    ASSERT_TRUE(RunDsp(box,
                       "await \"track change\"\nframes 30\n" + std::string(kDspKey) +
                           "frames 5\ndump " + ScriptWord(restarted) + " now\nframes 30\ndump " +
                           ScriptWord(file("tall.txt")) + "\nshot " + ScriptWord(file("tall.png")) +
                           "\nsize 800x480\nframes 30\ndump " + ScriptWord(file("wide.txt")) +
                           "\nshot " + ScriptWord(file("wide.png")) + "\n",
                       music, file("second.wav")))
        << ReadWholeFile(box.Log());
    const auto after = ReadObjectTree(restarted);
    EXPECT_EQ(SwitchState(after, "DSP-SETTINGS", kSwitchX, RowY(1)), kOn)
        << ReadWholeFile(restarted);
    EXPECT_EQ(SwitchState(after, "DSP-SETTINGS", kSwitchX, RowY(0)), kOff);
    // By region: the compressor's switch lit, the others not; every row's
    // texts inside the picture and beside (not under) its icon.
    const auto at = [](int row) {
        return "@" + std::to_string(kSwitchX) + "," + std::to_string(RowY(row));
    };
    EXPECT_EQ("", DialogRegionFailures(file("tall.txt"), file("tall.png"), "DSP-SETTINGS",
                                       {"--no-overlap", "--led", kLitSwitch, "--lit", at(1),
                                        "--unlit", at(0), "--unlit", at(2), "--unlit", at(3)}));
    EXPECT_EQ("", DialogRegionFailures(file("wide.txt"), file("wide.png"), "DSP-SETTINGS",
                                       {"--no-overlap"}));
}

// Profiles written by the test: one bound to the headphones' output kind
// with the compressor on at slot 12 and the AGC at slot -1, the playback
// profile (everything off) bound to the speaker. A route to the headphones
// applies the first (both switches on, the slots clamped to the last of the
// three presets), a route back to the speaker the playback profile (both
// off); applying leaves the stored records as they were.
TEST(DspSettingsRun, ARouteAppliesTheProfileBoundToItsOutputKind) {
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    ProgramSandbox box("dsp-profile-route-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/noise.flac",
                         "synth", "3", "whitenoise", "vol", "0.17"}));
    const auto file = [&](const char* name) { return box.root.File(name); };
    // A first start makes the library, its rows and the playback profile.
    ASSERT_TRUE(RunDsp(box, "await \"track change\"\nframes 10\n", music, file("start.wav")))
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string playback =
        Sqlite(db, "SELECT data FROM profiles WHERE name = 'recorder__playback'");
    ASSERT_FALSE(playback.empty());
    const std::string guid =
        Sqlite(db, "SELECT guid FROM profiles WHERE name = 'recorder__playback'");
    const std::string bound =
        Sqlite(db,
               "SELECT json_set(data, '$.settings.dsp.compressor', json('{\"active\":true,"
               "\"preset\":12}'), '$.settings.dsp.agc', json('{\"active\":true,\"preset\":-1}'))"
               " FROM profiles WHERE name = 'recorder__playback'");
    ASSERT_FALSE(bound.empty());
    const std::string profiles = box.LibraryFolder() + "/profles.xml";
    WriteText(profiles,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\">\n"
              "\t<profile id=\"1001\" name=\"Headphones\">" +
                  bound + "</profile>\n</profiles>\n");
    Sqlite(db, "DELETE FROM settings WHERE name = 'SETTING__PROFILE_MGR'");
    Sqlite(db,
           "INSERT INTO settings (name, version, data) VALUES ('SETTING__PROFILE_MGR', 1, "
           "'DeviceBinding:speaker|" +
               guid + ",lineout|1001;')");

    const std::string s =
        "await \"track change\"\nframes 30\nroute 1\nframes 30\n" + std::string(kDspKey) +
        "frames 5\ndump " + ScriptWord(file("headphones.txt")) +
        " now\nkey Escape\nframes 5\nroute 4\nframes 30\n" + kDspKey + "frames 5\ndump " +
        ScriptWord(file("speaker.txt")) + " now\nkey Escape\nframes 5\n";
    ASSERT_TRUE(RunDsp(box, s, music, file("route.wav"))) << ReadWholeFile(box.Log());
    const auto headphones = ReadObjectTree(file("headphones.txt"));
    const auto speaker = ReadObjectTree(file("speaker.txt"));
    EXPECT_EQ(SwitchState(headphones, "DSP-SETTINGS", kSwitchX, RowY(1)), kOn)
        << ReadWholeFile(box.Log());
    EXPECT_EQ(SwitchState(headphones, "DSP-SETTINGS", kSwitchX, RowY(2)), kOn);
    EXPECT_EQ(SwitchState(speaker, "DSP-SETTINGS", kSwitchX, RowY(1)), kOff);
    EXPECT_EQ(SwitchState(speaker, "DSP-SETTINGS", kSwitchX, RowY(2)), kOff);
    // Read, never written: the playback row and the bound profile as stored.
    EXPECT_EQ(Sqlite(db, "SELECT data FROM profiles WHERE name = 'recorder__playback'"), playback);
    const std::string after = ReadWholeFile(profiles);
    EXPECT_NE(after.find("\"compressor\":{\"active\":true,\"preset\":12}"), std::string::npos)
        << after;
    EXPECT_NE(after.find("\"agc\":{\"active\":true,\"preset\":-1}"), std::string::npos) << after;
}

// The same for the first five seconds of the DSP checks' noise.
constexpr char kFiveSecondEnd[] = "await \"now playing position 5000 ms, 0 ms left\"\n";
// A one-band preset: a +6 dB peak at 1 kHz of Q 1.41.
constexpr char kPeakPreset[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"Peak\" bind=\"0\" lock=\"0\" preamp=\"0.000000\">\n"
    "\t\t<band type=\"PEAKEQ\" gain=\"6\" freq=\"1000\" Q=\"1.41\" />\n"
    "\t</preset>\n</eqp>\n";

// The route's sound, stage by stage: a profile bound to the headphones with
// the equaliser on with its one preset (a +6 dB peak at 1 kHz of Q 1.41,
// also bound to the headphones in the equaliser's row) and the first
// crossfeed preset; the playback profile (nothing that changes the sound)
// bound to the speaker. Each route reopens the output, and the file output
// then starts its WAV again, so each run ends on the route it measures,
// over the first five seconds of the DSP checks' noise (sox's cut: the whole
// would only play longer in real time) played in a loop: after `route 1` the
// next whole play is sox's `equalizer 1000 1.41q 6` then libbs2b's crossfeed
// (`ffmpeg -af bs2b=fcut=700:feed=45`) in all four paths within 0.1 dB, up
// to one common gain; after `route 1` and `route 4` (which pauses; the play
// command goes on) it is flat within 0.05 dB.
TEST(DspSettingsRun, ARouteToTheHeadphonesPlaysTheirPresetAndCrossfeedAndBackIsFlat) {
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    const std::string whole = DspTrack(kDspNoise);
    ASSERT_FALSE(whole.empty()) << "the DSP tracks could not be made";
    ProgramSandbox box("dsp-route-sound-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string noise = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", whole, noise, "trim", "0", "5"}));
    const auto file = [&](const char* name) { return box.root.File(name); };
    ASSERT_TRUE(RunDsp(box, "await \"track change\"\nframes 10\n", music, file("start.wav")))
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    WriteText(box.LibraryFolder() + "/eq_presets.xml", kPeakPreset);
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:0;PresetIdUnb:1;PresetBindJack:1;');");
    StopWithoutFade(db);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', json('false'), "
           "'$.settings.dsp.dither.active', json('false'), '$.settings.dsp.fc.active', "
           "json('false')) WHERE name = 'recorder__playback'");
    const std::string guid =
        Sqlite(db, "SELECT guid FROM profiles WHERE name = 'recorder__playback'");
    const std::string bound =
        Sqlite(db,
               "SELECT json_set(data, '$.settings.dsp.eq', json('{\"active\":true,\"preset\":1}'), "
               "'$.settings.dsp.crossfeed', json('{\"active\":true,\"preset\":0}')) "
               "FROM profiles WHERE name = 'recorder__playback'");
    ASSERT_FALSE(bound.empty());
    WriteText(box.LibraryFolder() + "/profles.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\">\n"
              "\t<profile id=\"1001\" name=\"Headphones\">" +
                  bound + "</profile>\n</profiles>\n");
    Sqlite(db, "DELETE FROM settings WHERE name = 'SETTING__PROFILE_MGR'");
    Sqlite(db,
           "INSERT INTO settings (name, version, data) VALUES ('SETTING__PROFILE_MGR', 1, "
           "'DeviceBinding:speaker|" +
               guid + ",lineout|1001;')");

    // The play running when the route came, then a whole one; the file
    // output writes in real time, behind the decoder: time for the rest.
    const std::string wav = file("headphones.wav"), flatWav = file("speaker.wav");
    ASSERT_TRUE(RunDsp(box,
                       "await \"track change\"\nframes 30\nroute 1\n" +
                           std::string(kFiveSecondEnd) + kFiveSecondEnd + "frames 1 3000\n",
                       music, wav))
        << ReadWholeFile(box.Log());
    ASSERT_TRUE(RunDsp(box,
                       "await \"track change\"\nframes 30\nroute 1\nframes 30\nroute 4\n"
                       "frames 30\ncmd 1 1 0 0 0\n" +
                           std::string(kFiveSecondEnd) + kFiveSecondEnd + "frames 1 3000\n",
                       music, flatWav))
        << ReadWholeFile(box.Log());

    const std::string peak = file("peak.wav"), reference = file("reference.wav");
    ASSERT_TRUE(SoxReference(noise, {"equalizer", "1000", "1.41q", "6"}, peak));
    ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-nostdin", "-i", peak, "-af",
                         "bs2b=fcut=700:feed=45", "-c:a", "pcm_f32le", reference}));
    std::string error;
    const auto measured = DspMeasureEach({{"transfer", noise, wav, reference, "--pairs", "all",
                                           "--after", "0.5", "--lo", "30", "--hi", "15000"},
                                          {"transfer", noise, flatWav, "-", "--after", "0.5"}},
                                         &error);
    ASSERT_EQ(measured.size(), 2u) << error;
    std::map<std::string, double> routed = measured[0], back = measured[1];
    ASSERT_FALSE(routed.empty()) << error;
    ASSERT_FALSE(back.empty()) << error;
    EXPECT_LT(routed["common.deviation"], 0.1) << [&] {
        std::string all;
        for (const auto& [k, v] : routed) all += k + " " + std::to_string(v) + "\n";
        return all;
    }();
    EXPECT_LT(back["LL.deviation"], 0.05) << "at " << back["offset"] << " s";
    EXPECT_LT(back["RR.deviation"], 0.05);
}

}  // namespace dsp_settings_run
}  // namespace ovix::mp::host::testing
