// The main screen's meters in the real program, headless at 480x800 with the
// stored panel mode (both meters): a 1 kHz sine at -20 dBFS on both channels
// after a second of silence, then the end of the song. On the artwork page
// the needle meter settles on the sine's level and the waveform strip's
// peak read-out on its amplitude (both from sox's own measure of the file),
// and both windows look different once the music has stopped. Once with the
// automatic gain on (the stored default) and once with it off. In the panel
// modes without the needle the strip reaches down into the needle's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace meters_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// While the song plays: a dump and a shot every kDumpSpacingMs from the
// arrival on the artwork page, kDumps of them (past the song's end); then
// the shot at rest kRestMs after the end, once the needle has fallen the
// 40 dB from the sine's level to the floor at 12.5 dB a second.
constexpr int kDumps = 36;
constexpr int kDumpSpacingMs = 250;
constexpr int kRestMs = 4000;

// Whether the shots' pixels are checked. Not under the sanitizers: the
// checks read the shots the program wrote (the drawing and the writing run
// in both builds, where the sanitizers watch them) with ImageMagick and
// numpy, and the same code draws the same pixels in both builds, so the
// plain build alone compares them. The dumps' read-outs are checked in both.
bool ChecksPixels() { return !kt::UnderSanitizers(); }

// sox's measure of the tone file's loud part: its RMS level in dB (on the
// meter's scale, where a full-scale sine reads 0 dB) and its peak amplitude.
struct SToneLevel {
    double db = 0;
    double peak = 0;
};

SToneLevel MeasureTone(const std::string& file) {
    std::string out, err;
    EXPECT_TRUE(
        kt::RunCapture({"sox", file, "-n", "trim", "2", "4", "remix", "1", "stats"}, out, &err));
    SToneLevel level;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RMS lev dB", 0) == 0) level.db = std::stod(line.substr(10));
        if (line.rfind("Pk lev dB", 0) == 0)
            level.peak = std::pow(10.0, std::stod(line.substr(9)) / 20.0);
    }
    // The meter reads a mean square x as 10 log10(2x): sox's RMS level plus 3 dB.
    level.db += 10.0 * std::log10(2.0);
    return level;
}

// The text of the first shown label under the window `window` whose name or
// debug name is `name` (any label when `name` is empty); empty when none.
std::string LabelText(const std::vector<SDumpedObject>& tree, const std::string& window,
                      const std::string& name) {
    const int top = FindObject(tree, window, true);
    if (top < 0) return {};
    for (int i : Descendants(tree, top)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.has_text && (name.empty() || o.AnyName() == name)) return o.text;
    }
    return {};
}

// The box `r` of a shot as a PNG of its own.
std::string Crop(const ProgramSandbox& box, const std::string& shot, const int r[4],
                 const std::string& name) {
    const std::string part = box.root.File(name);
    EXPECT_TRUE(CropOpaque(shot, CropGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]), part));
    return part;
}

// Pixels of two pictures that differ by more than 3 % (-1 when they cannot
// be compared, such as pictures of two sizes).
long PixelsThatDiffer(const std::string& a, const std::string& b) {
    std::string out;
    kt::RunCapture(
        {"sh", "-c", "compare -metric AE -fuzz 3% \"$1\" \"$2\" null: 2>&1; true", "sh", a, b},
        out);
    try {
        size_t used = 0;
        const long n = std::stol(out, &used);
        return used == out.find_first_of(" \n") || used == out.size() ? n : -1;
    } catch (...) {
        return -1;
    }
}

// Pixels of two shots' box `r` that differ by more than 3 %.
long PixelsThatDiffer(const ProgramSandbox& box, const std::string& a, const std::string& b,
                      const int r[4]) {
    return PixelsThatDiffer(Crop(box, a, r, "region-a.png"), Crop(box, b, r, "region-b.png"));
}

// The box `r` of the shot against the stored golden `name`: at most 1 % of
// its pixels off by more than 3 % (the needle's and the text's edges). On a
// failure the region is kept where a developer finds it.
void ExpectGolden(const ProgramSandbox& box, const std::string& shot, const int r[4],
                  const std::string& name) {
    const std::string part = Crop(box, shot, r, "golden-" + name);
    const std::string golden =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + name;
    const long area = static_cast<long>(r[2] - r[0]) * (r[3] - r[1]);
    const long off = PixelsThatDiffer(part, golden);
    EXPECT_TRUE(off >= 0 && off * 100 <= area) << name << ": " << off << " of " << area;
    if (off >= 0 && off * 100 <= area) return;
    const std::string keep = std::string(KESTROV_TEST_TMP) + "/meters_run";
    fs::create_directories(keep);
    std::error_code ignored;
    fs::copy_file(part, keep + "/" + name, fs::copy_options::overwrite_existing, ignored);
    ADD_FAILURE() << "region kept in " << keep;
}

// numpy's levels of the display's bars for a 512-sample block of the tone,
// one a line, as the display's rule gives them: the Blackman-Harris window
// and its normalisation, the power of each bin, a row of `bars` bands spaced
// logarithmically from 20 Hz to the top bin (a band takes its lowest bin, or
// the largest of its bins below its highest), each band's weight rising
// from 0.6875 x 60 to 60 dB.
std::vector<double> ReferenceBarLevels(const std::string& wav, int bars) {
    std::string out;
    EXPECT_TRUE(kt::RunPythonCapture(
        {"-c",
         "import sys, numpy, scipy.io.wavfile as w\n"
         "rate, d = w.read(sys.argv[1]); n = int(sys.argv[2])\n"
         "d = d.astype(numpy.float64) / 32768.0\n"
         "x = d[3 * rate:3 * rate + 512].mean(axis=1)\n"
         "i = numpy.arange(512)\n"
         "win = (0.35875 - 0.48829 * numpy.cos(2 * numpy.pi * i / 511) + 0.14128 * numpy.cos(4 * "
         "numpy.pi * i / 511) - 0.01168 * numpy.cos(6 * numpy.pi * i / 511))\n"
         "p = numpy.abs(numpy.fft.rfft(x * win)) ** 2 * 4 / win.sum() ** 2\n"
         "buf = p\n"
         "H, Q = 256, rate // 2; bw = Q / H; top = Q - bw\n"
         "r = (top / 20.0) ** (1.0 / (n - 1)); e = 20.0 / bw; b = 0\n"
         "for k in range(n):\n"
         "    lo = b; t = int(numpy.floor(e + 0.5)); e *= r\n"
         "    b = 0 if t == 0 else (t if t < H else H - 1); hi = b\n"
         "    m = buf[lo] if lo >= hi else buf[lo:hi].max()\n"
         "    wt = 60 - 0.3125 * 60 * (n - 1 - k) / (n - 1)\n"
         "    print(min(60.0, max(0.0, wt + 10 * numpy.log10(m + 1e-30))))\n",
         wav, std::to_string(bars)},
        out));
    std::vector<double> levels;
    std::istringstream lines(out);
    for (double level = 0; lines >> level;) levels.push_back(level);
    return levels;
}

// The boxes of the main-screen plot's bars, left to right.
std::vector<std::array<int, 4>> PlotBars(const std::vector<SDumpedObject>& tree) {
    std::vector<std::array<int, 4>> bars;
    const int plot = FindObject(tree, "Lyr[EQ-PLOT]", true);
    if (plot < 0) return bars;
    for (int i : Descendants(tree, plot)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.parent == plot && o.kind == "lines")
            bars.push_back({o.box[0], o.box[1], o.box[2], o.box[3]});
    }
    return bars;
}

// The lit lines of a bar in a shot: the rows of its middle column, within
// its box, that are brighter than the plot's background.
int LitLines(const std::string& shot, const std::array<int, 4>& b) {
    const int x = (b[0] + b[2]) / 2, h = b[3] - b[1];
    const std::string crop = CropGeometry(x, b[1], 1, h);
    std::string out;
    kt::RunCapture({"convert", shot, "-crop", crop, "+repage", "-alpha", "off", "-colorspace",
                    "gray", "-depth", "8", "gray:-"},
                   out);
    int lit = 0;
    for (unsigned char v : out) lit += v > 60 ? 1 : 0;
    return lit;
}

// The plot's bars in the shot against numpy's levels of the sine, and the
// plot against its golden.
void CheckPlot(const ProgramSandbox& box, const std::string& tone, const std::string& plotShot,
               const std::string& plotTree, const std::vector<std::array<int, 4>>& bars) {
    const std::string wav = box.root.File("tone.wav");
    ASSERT_TRUE(kt::Run({"sox", tone, wav}));
    const std::vector<double> reference = ReferenceBarLevels(wav, static_cast<int>(bars.size()));
    ASSERT_EQ(reference.size(), bars.size());
    const size_t peak = static_cast<size_t>(std::max_element(reference.begin(), reference.end()) -
                                            reference.begin());
    ASSERT_GT(peak, 0u);
    ASSERT_LT(peak + 1, bars.size());
    for (size_t i = peak - 1; i <= peak + 1; ++i) {
        const int lines = (bars[i][3] - bars[i][1]) / 2;
        ASSERT_GT(lines, 0);
        const double shown = 60.0 * LitLines(plotShot, bars[i]) / lines;
        EXPECT_NEAR(shown, reference[i], 1.0) << "bar " << i << " of " << lines << " lines";
    }

    // The plot as its golden shows it under the sine.
    const std::vector<SDumpedObject> plotObjects = ReadObjectTree(plotTree);
    const int plot = FindObject(plotObjects, "Lyr[EQ-PLOT]", true);
    ASSERT_GE(plot, 0);
    ExpectGolden(box, plotShot, plotObjects[static_cast<size_t>(plot)].box, "meters_plot_bars.png");
}

// One run of the meters over the tone, with the automatic gain on or off:
// its sandbox, the tone's measure, the files its script writes, and what
// the run left.
struct SMetersRun {
    std::unique_ptr<ProgramSandbox> box;
    std::string music, tone, plotShot, plotTree, rest, restTree;
    std::vector<std::string> dumps, shots;
    SToneLevel level;
    SSideRun command;
    bool prepared = false;
    bool exited_ok = false;
};

// The sandbox, the tone and the script of a run (with the automatic gain
// off, after its first start: StoreGainOff); `run.prepared` stays false
// (with a failure) when a tool failed.
void PrepareMeters(bool agp, SMetersRun& run) {
    run.box = std::make_unique<ProgramSandbox>(agp ? "meters-run-agp" : "meters-run");
    const ProgramSandbox& box = *run.box;
    ASSERT_TRUE(box.root.ok());
    run.music = box.root.File("music");
    fs::create_directories(run.music);
    run.tone = run.music + "/tone.flac";
    // A second of silence first: the meter, made before anything played,
    // swings once to the top of its scale when its page first shows. Under
    // the sanitizers on two cores the steps before the artwork page (the
    // plot's shot, the drag) can take most of ten seconds, and the needle
    // then fell onto the sine's level only as it ended: there the sine lasts
    // twice as long (the run waits for its end either way).
    const std::string seconds = kt::UnderSanitizers() ? "20" : "10";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", run.tone, "synth",
                         seconds, "sine", "1000", "vol", "0.1", "pad", "1", "0"}));
    run.level = MeasureTone(run.tone);
    ASSERT_NEAR(run.level.db, -20.0, 0.1);
    ASSERT_NEAR(run.level.peak, 0.1, 0.002);

    // To the artwork page, then a dump and a shot every quarter second while
    // the song plays (the needle moves by the clock); the song's end (the
    // first steady frame), and once the needle is down a shot at rest.
    // First the display page's plot while the sine plays (it starts a
    // second after the song), then the meters on the artwork page.
    run.plotShot = box.root.File("plot.png");
    run.plotTree = box.root.File("plot.txt");
    std::string steps = "frames 30\nframes 2 2000\ndump " + ScriptWord(run.plotTree) +
                        " now\nshot " + ScriptWord(run.plotShot) + " now\n" +
                        ScriptDrag(60, 420, 40);
    run.rest = box.root.File("rest.png");
    run.restTree = box.root.File("rest.txt");
    for (int i = 0; i < kDumps; ++i) {
        run.dumps.push_back(box.root.File("playing-" + std::to_string(i) + ".txt"));
        run.shots.push_back(box.root.File("playing-" + std::to_string(i) + ".png"));
        steps += "frames 2 " + std::to_string(kDumpSpacingMs) + "\ndump " +
                 ScriptWord(run.dumps.back()) + " now\nshot " + ScriptWord(run.shots.back()) +
                 " now\n";
    }
    // The song's end by the log (the dumps outlast a ten-second sine, not
    // always the longer one), then its first steady frame.
    steps += "await \"now playing: state 1\"\nawait \"now playing: state 0\"\nshot " +
             ScriptWord(box.root.File("end.png")) + "\nframes 2 " + std::to_string(kRestMs) +
             "\nshot " + ScriptWord(run.rest) + " now\ndump " + ScriptWord(run.restTree) + " now\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    run.command = {HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off",
                                         "--music", run.music, "--script", script, "--run-ms",
                                         std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
                   box.root.File("output.txt")};
    run.prepared = true;
}

// The first start of the run with the automatic gain off stores the
// settings (`ran`: whether it ended well); then the automatic gain goes off.
// `run.prepared` turns false (with a failure) when either failed.
void StoreGainOff(bool ran, SMetersRun& run) {
    const bool prepared = run.prepared;
    run.prepared = false;
    ASSERT_TRUE(prepared);
    const ProgramSandbox& box = *run.box;
    ASSERT_TRUE(ran) << ReadWholeFile(box.root.File("first-start.txt"));
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__GAIN', 1, "
           "'AGP:0;')");
    ASSERT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__GAIN'"), "AGP:0;");
    run.prepared = true;
}

// The checks of a run once it has run.
void CheckMeters(const SMetersRun& run) {
    ASSERT_TRUE(run.prepared) << "the run could not be prepared";
    const ProgramSandbox& box = *run.box;
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.command.output) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(log.find("analysis panels after arranging"), std::string::npos);
    EXPECT_EQ(log.find("spectrum display clear"), std::string::npos);

    // The plot's bars stand as high as the display's rule makes them for
    // the sine: the tallest band (the one of 1 kHz) and its neighbours within
    // a dB (a line of a bar is 60 dB over the bar's lines).
    const std::vector<std::array<int, 4>> bars = PlotBars(ReadObjectTree(run.plotTree));
    ASSERT_EQ(bars.size(), 64u) << ReadWholeFile(run.plotTree);
    if (ChecksPixels()) CheckPlot(box, run.tone, run.plotShot, run.plotTree, bars);

    // Two dumps in a row read the sine: the needle's read-out within a dB
    // of its level, the strip's peak within a hundredth of its amplitude.
    int settled = 0, at = -1;
    std::string seen;
    for (int i = 0; i < kDumps && settled < 2; ++i) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(run.dumps[static_cast<size_t>(i)]);
        const std::string db = LabelText(tree, "RMS-DISPLAY", "Lbl[RMS-VALUE]");
        const std::string peak = LabelText(tree, "WAVEFORM", "Lbl[LEVEL]");
        seen += "[" + db + " | " + peak + "] ";
        bool on = false;
        try {
            on = db.size() > 3 && db.substr(db.size() - 3) == " dB" &&
                 std::abs(std::stod(db) - run.level.db) <= 1.0 &&
                 std::abs(std::stod(peak) - run.level.peak) <= 0.0101;
        } catch (...) {
            on = false;
        }
        settled = on ? settled + 1 : 0;
        at = i;
    }
    ASSERT_GE(settled, 2) << "read-outs while playing: " << seen;
    const std::string playing = run.shots[static_cast<size_t>(at)];

    // At rest the strip is flat and the needle down, and both windows look
    // different from the shot taken while the sine played.
    const std::vector<SDumpedObject> after = ReadObjectTree(run.restTree);
    const int wave = FindObject(after, "WAVEFORM", true);
    const int meter = FindObject(after, "RMS-DISPLAY", true);
    ASSERT_GE(wave, 0) << ReadWholeFile(run.restTree);
    ASSERT_GE(meter, 0) << ReadWholeFile(run.restTree);
    EXPECT_EQ("0.00", LabelText(after, "WAVEFORM", "Lbl[LEVEL]"));
    EXPECT_EQ("-60 dB", LabelText(after, "RMS-DISPLAY", "Lbl[RMS-VALUE]"));
    const int* waveBox = after[static_cast<size_t>(wave)].box;
    const int* meterBox = after[static_cast<size_t>(meter)].box;
    if (!ChecksPixels()) return;
    EXPECT_GT(PixelsThatDiffer(box, playing, run.rest, waveBox), 300) << "the strip";
    EXPECT_GT(PixelsThatDiffer(box, playing, run.rest, meterBox), 300) << "the meter";

    // The meter at the sine's level and at rest, and the strip at rest, as
    // their goldens show them.
    ExpectGolden(box, playing, meterBox, "meters_rms_20db.png");
    ExpectGolden(box, run.rest, meterBox, "meters_rms_rest.png");
    ExpectGolden(box, run.rest, waveBox, "meters_wave_rest.png");
}

// The waveform strip's box on the artwork page in a stored panel mode
// (stored in the interface's settings row), and whether the needle meter is
// there.
struct SStripPlace {
    int box[4] = {0, 0, 0, 0};
    bool strip = false, needle = false;
};

// Stores the panel mode in `box` and gives the run that dumps the artwork
// page into `tree`.
SSideRun ModeRun(const ProgramSandbox& box, int mode, const std::string& tree) {
    // Only the mode: the row's other options keep their defaults.
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string row = "DspWidgets:" + std::to_string(mode) + ";";
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__UI', 1, '" + row + "')");
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__UI'"), row);
    const std::string script = box.root.File("mode-steps.txt");
    // The dump waits for the page at rest (the needle too, once it has
    // swung on the page's first showing).
    WriteText(script, "frames 30\n" + ScriptDrag(60, 420, kHandOverFrames) + "dump " +
                          ScriptWord(tree) + "\n");
    return {
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                              "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        box.root.File("output.txt")};
}

// The strip's place in the tree a mode's run dumped.
SStripPlace StripPlace(const std::string& tree) {
    SStripPlace place;
    const std::vector<SDumpedObject> objects = ReadObjectTree(tree);
    const int strip = FindObject(objects, "WAVEFORM", true);
    place.strip = strip >= 0;
    place.needle = FindObject(objects, "RMS-DISPLAY", true) >= 0;
    if (strip >= 0) std::copy(objects[strip].box, objects[strip].box + 4, place.box);
    return place;
}

// The runs of the panel modes' case: one first start's state, copied into a
// sandbox a mode, each run dumping the artwork page; once they have run,
// whether each step ended well.
struct SModesRun {
    std::unique_ptr<ProgramSandbox> first, one, three;
    bool first_started = false, copied_one = false, copied_three = false;
    bool ran[2] = {false, false};  // mode 1, mode 3
    std::string shared_tree, alone_tree;
};

// The runs with the automatic gain on and off (some twenty seconds each of
// playing and of watching the clock) and the panel modes' runs go side by
// side, once for the suite, after the first starts they need (side by side
// too); each case checks its own.
class MetersRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (bool agp : {true, false}) PrepareMeters(agp, runs_[agp ? 1 : 0]);
        SMetersRun& off = runs_[0];
        modes_.first = std::make_unique<ProgramSandbox>("meters-run-modes");
        std::vector<SSideRun> starts;
        if (off.prepared)
            starts.push_back(FirstStartRun(*off.box, {"--audio", "null", "--loop", "off"}));
        const bool first_made = modes_.first->root.ok();
        if (first_made) starts.push_back(FirstStartRun(*modes_.first, {"--audio", "null"}));
        const std::vector<bool> started = RunSideBySide(starts);
        size_t next = 0;
        if (off.prepared) StoreGainOff(started[next++], off);
        if (first_made) modes_.first_started = started[next++];

        std::vector<SSideRun> commands;
        std::vector<bool*> exited_ok;
        for (SMetersRun& run : runs_) {
            if (!run.prepared) continue;
            commands.push_back(run.command);
            exited_ok.push_back(&run.exited_ok);
        }
        if (modes_.first_started) {
            modes_.one = std::make_unique<ProgramSandbox>("meters-run-mode-1");
            modes_.three = std::make_unique<ProgramSandbox>("meters-run-mode-3");
            modes_.copied_one = CopyScannedState(*modes_.first, *modes_.one);
            modes_.copied_three = CopyScannedState(*modes_.first, *modes_.three);
            modes_.shared_tree = modes_.one->root.File("mode-1.txt");
            modes_.alone_tree = modes_.three->root.File("mode-3.txt");
            if (modes_.copied_one && modes_.copied_three) {
                commands.push_back(ModeRun(*modes_.one, 1, modes_.shared_tree));
                exited_ok.push_back(&modes_.ran[0]);
                commands.push_back(ModeRun(*modes_.three, 3, modes_.alone_tree));
                exited_ok.push_back(&modes_.ran[1]);
            }
        }
        const std::vector<bool> ran = RunSideBySide(commands);
        for (size_t i = 0; i < ran.size(); ++i) *exited_ok[i] = ran[i];
    }
    static void TearDownTestSuite() {
        for (SMetersRun& run : runs_) run = SMetersRun();
        modes_ = SModesRun();
    }

    static const SMetersRun& Run(bool agp) { return runs_[agp ? 1 : 0]; }
    static const SModesRun& Modes() { return modes_; }

private:
    static SMetersRun runs_[2];  // [0] gain off, [1] on
    static SModesRun modes_;
};
SMetersRun MetersRun::runs_[2];
SModesRun MetersRun::modes_;

// In the panel modes without the needle (3 and 4) the strip reaches down
// into the needle's place on the artwork page; in mode 1 it shares the page
// with the needle and ends above it. Each mode starts from a copy of one
// first start's state, the two runs side by side.
TEST_F(MetersRun, WithoutTheNeedleTheStripReachesLower) {
    const SModesRun& modes = Modes();
    ASSERT_TRUE(modes.first && modes.first->root.ok());
    ASSERT_TRUE(modes.first_started) << ReadWholeFile(modes.first->root.File("first-start.txt"));
    ASSERT_TRUE(modes.copied_one);
    ASSERT_TRUE(modes.copied_three);
    const ProgramSandbox& one = *modes.one;
    const ProgramSandbox& three = *modes.three;
    const std::string& shared_tree = modes.shared_tree;
    const std::string& alone_tree = modes.alone_tree;
    EXPECT_TRUE(modes.ran[0]) << ReadWholeFile(one.root.File("output.txt"))
                              << ReadWholeFile(one.Log());
    EXPECT_TRUE(modes.ran[1]) << ReadWholeFile(three.root.File("output.txt"))
                              << ReadWholeFile(three.Log());
    const SStripPlace shared = StripPlace(shared_tree);
    const SStripPlace alone = StripPlace(alone_tree);
    ASSERT_TRUE(shared.strip);
    ASSERT_TRUE(alone.strip);
    EXPECT_TRUE(shared.needle);
    EXPECT_FALSE(alone.needle);
    EXPECT_EQ(alone.box[1], shared.box[1]) << "the same top";
    EXPECT_GT(alone.box[3], shared.box[3] + 100) << "reaching well lower";
    EXPECT_LE(alone.box[3], 800) << "on the screen";
}

TEST_F(MetersRun, TheMetersFollowTheSineAndComeToRestWithTheAutomaticGainOn) {
    CheckMeters(Run(true));
}

TEST_F(MetersRun, TheMetersFollowTheSineAndComeToRestWithTheAutomaticGainOff) {
    CheckMeters(Run(false));
}

}  // namespace meters_run
}  // namespace ovix::mp::host::testing
