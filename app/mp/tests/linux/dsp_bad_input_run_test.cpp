// The real program over damaged DSP files and values, headless at 480x800,
// the output a WAV, in one start while a long 440 Hz tone plays:
// - the user's correction presets ("fc_presets.xml", cut in a tag) and the
//   shipped AutoEq catalogue beside the program ("fc_presets_autoeq.xml",
//   cut too), each read at its first use (the correction list, its source
//   chooser's AutoEq row): the user's file is kept as ".bad" with its bytes,
//   the shipped one stays as it is, and a log line names each;
// - an equaliser preset of 99 channel sets (more than the player holds) in
//   force from the start, and one of 70 bands (more than a preset holds)
//   made current by a profile: the equaliser's set-up, its layout and the
//   filter set-up open on them;
// - that profile, bound to the line out and applied by a route to it,
//   giving slot 2^31 to every stage with presets and kind 200 (and width
//   form 200) to the per-sound filter: each stage's set-up and the sound
//   filter's open;
// and the tone plays on to the end (its frequency, a level, no sample NaN
// or infinite), eq_presets.xml and the profile file keep what they held,
// the database stays sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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
namespace dsp_bad_input_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Cut in the middle of a tag, as a write that stopped would leave them.
constexpr char kCutCorrections[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"Mine\" bind=\"0\" lock=\"0\" preamp=\"-2\">\n"
    "\t\t<band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1";
constexpr char kCutCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\">\n"
    "\t<preset id=\"1\" name=\"Phones A\" bind=\"0\" lock=\"3\" preamp=\"-4.1\">\n"
    "\t\t<band type=\"LOWSHELF\" gain=\"4\" freq=\"105\" Q=\"0.7\" />\n\t</pre";

// The ids of the two oversized presets added to the equaliser's file.
constexpr int kSetsPresetId = 9001, kBandsPresetId = 9002;
// 2^31: past every table, and negative once read into a signed slot.
constexpr char kHugeSlot[] = "2147483648";

std::string OversizedPresets() {
    std::ostringstream x;
    x << "\t<preset id=\"" << kSetsPresetId << "\" name=\"Sets 99\" bind=\"0\" lock=\"0\" "
      << "preamp=\"0\" channels=\"99\">\n";
    for (int set : {0, 1, 59, 60, 98}) {
        x << "\t\t<channel id=\"" << set << "\">"
          << "<band type=\"PEAKEQ\" gain=\"1\" freq=\"" << 1000 + set << "\" Q=\"1\" />"
          << "<band type=\"HIGHSHELF\" gain=\"-1\" freq=\"8000\" S=\"1\" /></channel>\n";
    }
    x << "\t</preset>\n\t<preset id=\"" << kBandsPresetId
      << "\" name=\"Bands 70\" bind=\"0\" lock=\"0\" preamp=\"0\">\n";
    for (int band = 0; band < 70; ++band)
        x << "\t\t<band type=\"PEAKEQ\" gain=\"0\" freq=\"" << 100 + 250 * band
          << "\" Q=\"2\" />\n";
    x << "\t</preset>\n";
    return x.str();
}

std::string Sha256(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"sha256sum", path}, out)) return "";
    return out.substr(0, out.find(' '));
}

bool DumpHasWindow(const std::string& dump, const std::string& window) {
    return FindObject(ReadObjectTree(dump), window, true) >= 0;
}

TEST(DspBadInputRun, DamagedPresetFilesOversizedPresetsAndWildProfileValuesWhilePlaying) {
    if (!kt::RunPython({"-c", "import numpy, scipy"}))
        GTEST_SKIP() << "Debian's python3 with numpy and scipy is needed";
    ProgramSandbox box("dsp-bad-input-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Longer than the run: it must still be playing when the script ends.
    const std::string tone = music + "/tone.flac";
    std::error_code copied;
    ASSERT_TRUE(fs::copy_file(LongToneTrack(), tone, copied)) << copied.message();
    ASSERT_EQ(RunFirstStart(box, {"--music", music, "--audio", "null"}), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const std::string data = box.LibraryFolder();

    // The equaliser on, over the 99 sets from the start; no fades, peak gain
    // or dither; the lists' opening hint off.
    const std::string eqFile = data + "/eq_presets.xml";
    std::string eq = ReadWholeFile(eqFile);
    const size_t end = eq.rfind("</eqp>");
    ASSERT_NE(end, std::string::npos) << eq;
    eq.insert(end, OversizedPresets());
    WriteText(eqFile, eq);
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:1;PresetIdUnb:" +
               std::to_string(kSetsPresetId) + ";');");
    StopWithoutFade(db, true);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', "
           "json('false'), '$.settings.dsp.dither.active', json('false'), "
           "'$.settings.dsp.eq', json('{\"active\":true,\"preset\":" +
               std::to_string(kSetsPresetId) + "}')) WHERE name = 'recorder__playback';");
    // The profile bound to the line out.
    const std::string slot = std::string("{\"active\":true,\"preset\":") + kHugeSlot + "}";
    const std::string wild = Sqlite(
        db, "SELECT json_set(data, '$.settings.dsp.eq', json('{\"active\":true,\"preset\":" +
                std::to_string(kBandsPresetId) + "}'), '$.settings.dsp.fc', json('" + slot +
                "'), '$.settings.dsp.compressor', json('" + slot +
                "'), '$.settings.dsp.agc', json('" + slot +
                "'), '$.settings.dsp.crossfeed', json('" + slot +
                "'), '$.settings.dsp.surround', json('{\"active\":false,\"preset\":" + kHugeSlot +
                "}'), '$.settings.dsp.crossover', json('" + slot +
                "'), '$.settings.dsp.rec_filter', json('{\"active\":true,\"args\":{\"id\":200,"
                "\"freq\":1000,\"ptype\":200,\"param\":0.7071,\"gain\":0}}')) FROM profiles "
                "WHERE name = 'recorder__playback'");
    ASSERT_NE(wild.find(kHugeSlot), std::string::npos) << wild;
    const std::string profiles = data + "/profles.xml";
    WriteText(profiles,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\">\n"
              "\t<profile id=\"1001\" name=\"Wild\">" +
                  wild + "</profile>\n</profiles>\n");
    const std::string guid =
        Sqlite(db, "SELECT guid FROM profiles WHERE name = 'recorder__playback'");
    Sqlite(db, "DELETE FROM settings WHERE name = 'SETTING__PROFILE_MGR'");
    Sqlite(db,
           "INSERT INTO settings (name, version, data) VALUES ('SETTING__PROFILE_MGR', 1, "
           "'DeviceBinding:speaker|" +
               guid + ",lineout|1001;')");
    // The damaged files.
    const std::string corrections = data + "/fc_presets.xml";
    // The program's resources beside it, linked into the sandbox's, but
    // the shipped catalogue, which is the cut one.
    const std::string catalogue = box.resources + "/media/fc_presets_autoeq.xml";
    const fs::path shipped = fs::path(KESTROVPX_PROGRAM).parent_path() / "media";
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped)) {
        const fs::path link = fs::path(box.resources) / "media" / entry.path().filename();
        fs::remove(link);
        if (entry.path().filename() != "fc_presets_autoeq.xml")
            fs::create_symlink(entry.path(), link);
    }
    WriteText(corrections, kCutCorrections);
    WriteText(catalogue, kCutCatalogue);
    const std::string correctionsSha = Sha256(corrections), catalogueSha = Sha256(catalogue);
    const std::string eqSha = Sha256(eqFile);

    const auto file = [&](const std::string& name) { return box.root.File(name); };
    std::ostringstream s;
    const auto open = [&](const char* window, const std::string& dump) {
        s << "dialog " << window << "\nframes 10\ndump " << ScriptWord(file(dump)) << "\n";
    };
    const auto close = [&s] { s << "key Escape\nframes 5\n"; };
    // The list's bar at 480x800: its new button; the choosers' first row.
    constexpr int kNewX = 240, kBarY = 773, kRowTapX = 200, kFirstRowY = 260;
    // DSP-SETTINGS' filter row (no tempo or crossover row here).
    constexpr int kFilterRowY = 499;
    s << "await \"now playing: state 1\"\nframes 10\n";
    // The 99 sets in force.
    open("EQ-SETUP", "eq-sets.txt");
    open("EQUI-SETUP", "eq-layout.txt");
    close();
    close();
    open("DSPFILTER-SETUP", "filter-sets.txt");
    close();
    // The profile: the 70 bands, the huge slots, the sound filter's kind.
    s << "route 1\nframes 30\n";
    open("EQ-SETUP", "eq-bands.txt");
    open("EQUI-SETUP", "eq-bands-layout.txt");
    close();
    close();
    for (const char* w : {"COMPRESSOR-SETUP", "AGC-SETUP", "CROSSFEED-SETUP", "SURROUND-SETUP",
                          "CROSSOVER-SETUP"}) {
        open(w, std::string(w) + ".txt");
        close();
    }
    open("DSP-SETTINGS", "dsp-settings.txt");
    s << "tap " << kRowTapX << " " << kFilterRowY << "\nframes 10\ndump "
      << ScriptWord(file("sound-filter.txt")) << "\n";
    close();
    close();
    // The correction list (its first use) and the AutoEq catalogue.
    open("FCPRST-LIST", "corrections.txt");
    s << "tap " << kNewX << " " << kBarY << "\nframes 10\ndump " << ScriptWord(file("sources.txt"))
      << "\n"
      << "tap " << kRowTapX << " " << kFirstRowY << "\nframes 10\ndump "
      << ScriptWord(file("autoeq.txt")) << "\n";
    close();
    close();
    close();
    s << "frames 60\ndump " << ScriptWord(file("last.txt")) << "\n";
    const std::string script = file("script.txt");
    WriteText(script, s.str());
    const std::string wav = file("out.wav");
    fs::remove(box.Log());
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--resources", box.resources, "--music", music, "--script", script,
                              "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;

    // Every dialog opened.
    const std::pair<const char*, const char*> opened[] = {
        {"eq-sets.txt", "EQ-SETUP"},
        {"eq-layout.txt", "EQUI-SETUP"},
        {"filter-sets.txt", "DSPFILTER-SETUP"},
        {"eq-bands.txt", "EQ-SETUP"},
        {"eq-bands-layout.txt", "EQUI-SETUP"},
        {"COMPRESSOR-SETUP.txt", "COMPRESSOR-SETUP"},
        {"AGC-SETUP.txt", "AGC-SETUP"},
        {"CROSSFEED-SETUP.txt", "CROSSFEED-SETUP"},
        {"SURROUND-SETUP.txt", "SURROUND-SETUP"},
        {"CROSSOVER-SETUP.txt", "CROSSOVER-SETUP"},
        {"dsp-settings.txt", "DSP-SETTINGS"},
        {"sound-filter.txt", "DSPFILTER-SETUP"},
        {"corrections.txt", "FCPRST-LIST"},
        {"sources.txt", "FCSRC-LIST"},
        {"autoeq.txt", "AUTOEQ-LIST"},
    };
    for (const auto& [dump, window] : opened)
        EXPECT_TRUE(DumpHasWindow(file(dump), window)) << dump << "\n" << ReadWholeFile(file(dump));

    // The equaliser's set-up on the 99 sets shows the sixty the player
    // holds and the preset's two bands; on the 70 bands, from the first.
    const auto texts = [&](const char* dump) {
        std::vector<std::string> all;
        for (const SDumpedObject& o : ReadObjectTree(file(dump)))
            if (o.has_text) all.push_back(o.text);
        return all;
    };
    const auto has = [](const std::vector<std::string>& all, const std::string& text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    const std::vector<std::string> sets = texts("eq-sets.txt");
    EXPECT_TRUE(has(sets, "#60") && !has(sets, "#61")) << ReadWholeFile(file("eq-sets.txt"));
    EXPECT_TRUE(has(sets, "Band #2 (High-shelf)") && !has(sets, "Band #3 (Peaking)"));
    const std::vector<std::string> bands = texts("eq-bands.txt");
    EXPECT_TRUE(has(bands, "100 Hz, Q: 2.00, Gain: 0.00 dB"))
        << ReadWholeFile(file("eq-bands.txt"));
    // The sound filter's set-up on a kind without a name.
    EXPECT_TRUE(has(texts("sound-filter.txt"), "FILTER: -/-"));

    // The user's corrections kept aside with their bytes, the list empty;
    // the shipped catalogue left as it was; a line names each.
    EXPECT_FALSE(fs::exists(corrections)) << ReadWholeFile(corrections);
    EXPECT_EQ(Sha256(corrections + ".bad"), correctionsSha);
    EXPECT_EQ(CountOf(log, "stored file " + corrections + " is damaged"), 1u) << log;
    EXPECT_EQ(Sha256(catalogue), catalogueSha);
    EXPECT_FALSE(fs::exists(catalogue + ".bad"));
    EXPECT_EQ(CountOf(log, "shipped preset file " + catalogue + " does not parse"), 1u) << log;

    // Nothing else lost: the equaliser's file as written, the profile's
    // values as stored, the database sound.
    EXPECT_EQ(Sha256(eqFile), eqSha);
    // The profile's values as stored, but the slots of the stages whose
    // set-ups were closed while on: their switch notes the slot in force,
    // the last preset, in place of the one no table has.
    std::string after = ReadWholeFile(profiles);
    for (size_t at = after.find("&quot;"); at != std::string::npos; at = after.find("&quot;", at))
        after.replace(at, 6, "\"");
    for (const char* stage : {"compressor", "agc", "crossfeed", "crossover"})
        EXPECT_EQ(CountOf(after, std::string("\"") + stage + "\":{\"active\":true,\"preset\":2}"),
                  1u)
            << stage << "\n"
            << after;
    EXPECT_EQ(CountOf(after, std::string("\"fc\":{\"active\":true,\"preset\":") + kHugeSlot + "}"),
              1u)
        << after;
    EXPECT_EQ(
        CountOf(after, std::string("\"surround\":{\"active\":false,\"preset\":") + kHugeSlot + "}"),
        1u)
        << after;
    EXPECT_EQ(CountOf(after,
                      "\"eq\":{\"active\":true,\"preset\":" + std::to_string(kBandsPresetId) + "}"),
              1u)
        << after;
    EXPECT_NE(after.find("\"id\":200"), std::string::npos) << after;
    EXPECT_NE(after.find("\"ptype\":200"), std::string::npos) << after;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");

    // Still playing at the end: the tone, at a level, every sample finite.
    // (The state the log last gave before the script's last dump: the stop
    // at the script's end comes after.)
    const size_t lastDump = log.find(file("last.txt"));
    ASSERT_NE(lastDump, std::string::npos) << log;
    const size_t state = log.rfind("now playing: state ", lastDump);
    ASSERT_NE(state, std::string::npos) << log;
    EXPECT_EQ(log.compare(state, 20, "now playing: state 1"), 0) << log.substr(state, 40);
    std::string seconds;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", wav}, seconds)) << log;
    const double length = std::stod(seconds);
    ASSERT_GT(length, 3.0) << log;
    const std::string from = std::to_string(length - 1.5);
    std::string error;
    const auto measured = DspMeasureEach({{"finite", wav},
                                          {"level", wav, "--from", from, "--seconds", "1"},
                                          {"frequency", wav, "--from", from, "--seconds", "1"}},
                                         &error);
    ASSERT_EQ(measured.size(), 3u);
    ASSERT_TRUE(measured[0].count("nonfinite")) << error;
    EXPECT_EQ(measured[0].at("nonfinite"), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_TRUE(measured[1].count(std::string("rms.") + channel)) << error;
        EXPECT_GT(measured[1].at(std::string("rms.") + channel), -40) << channel;
        EXPECT_NEAR(measured[2].at(std::string("frequency.") + channel), 440, 2) << channel;
    }
}

}  // namespace dsp_bad_input_run
}  // namespace ovix::mp::host::testing
