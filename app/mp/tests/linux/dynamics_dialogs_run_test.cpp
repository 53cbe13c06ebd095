// The compressor, tempo and automatic gain set-up dialogs in the real
// program, headless at 480x800, in one start over five tracks played into a
// WAV, each dialog opened by the script's dialog step as its button opens it:
// - the first track, longer than the run, ends by the hotkey n as the window
//   hands it on with no text entry open (a typed character);
// - the compressor, while a lead-in plays: ratio 4 (typed as "n4": the value
//   box drops the letter, and the track plays on), threshold -20 and knee 0
//   typed into the value boxes, Done, the compressor switched on by its main
//   screen button: over the next track, 1 kHz steps from -50 to 0 dBFS, the
//   output levels (sox's RMS of each step's settled half) rise as fast as
//   the steps below -30 dBFS (slope 1 +- 0.05) and a quarter as fast above
//   -10 (0.25 +- 0.03); then switched off again;
// - tempo and pitch: seven presses of the tempo's +100 cents arrow while the
//   third track plays, Done: the fourth track lasts as long as sox's `tempo`
//   makes it at 2^(700/1200) (within 1 %), its tone is 1 kHz times that
//   ratio (the tone not kept);
// - the automatic gain while the fourth track plays: reset gain typed as -6
//   and Done: the output drops by 6 dB at once (within 0.05 dB), and the
//   gain row stores the value.
// At the end the compressor's set-up opened again draws, at 480x800 and
// 800x480, the curve of the values it kept (slopes 1 and 1/4 around its
// -20 dB knee by the plot's own axis labels). No sample of the WAV is NaN
// or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
namespace dynamics_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The bar's Done and the value box of the second slider row.
constexpr int kDynBarY = 773;
constexpr int kDynDoneX = 373;
constexpr int kResetGainX = 426;
constexpr int kResetGainY = 358;
// The compressor's first three value boxes (ratio, threshold, knee) below
// its plot, and its main-screen button.
constexpr int kCompressorValueX = 426;
constexpr int kCompressorValueY[3] = {438, 518, 598};
constexpr int kCompressorButtonX = 148, kCompressorButtonY = 758;
// The player's command for a character typed on the desktop's keyboard.
constexpr int kTypedCharacterCommand = 14;
// The steps of the compressor's track, dBFS, a second each.
constexpr int kStepCount = 11;
constexpr double kStepFirstDb = -50, kStepDb = 5;

// The middle of a shown object named `name` in a dumped tree; false when
// there is none.
bool CentreOf(const std::string& dump, const std::string& name, int& x, int& y) {
    for (const SDumpedObject& o : ReadObjectTree(dump)) {
        if (o.name != name || !o.shown) continue;
        x = (o.box[0] + o.box[2]) / 2;
        y = (o.box[1] + o.box[3]) / 2;
        return true;
    }
    return false;
}

// "KEY VALUE" lines of a numpy measure of the WAV's last stretch, a tone of
// `hz` after one of `before` Hz: where it begins (the first of the 10 ms
// windows whose zero crossings count the new tone and go on doing so) and
// ends (its last sample above a tenth of its peak), its length, and the
// median RMS (dB, 100 ms windows) of its first and last 0.8 s with the
// count of windows more than 0.5 dB away from both.
std::map<std::string, double> MeasureLastTone(const std::string& wav, double before, double hz) {
    const std::string code =
        "import sys, numpy\n"
        "from scipy.io import wavfile\n"
        "rate, d = wavfile.read(sys.argv[1])\n"
        "d = numpy.asarray(d, dtype=numpy.float64)\n"
        "print('nonfinite', int(numpy.sum(~numpy.isfinite(d))))\n"
        "x = d[:, 0] if d.ndim > 1 else d\n"
        "m = rate // 100\n"
        "zc = numpy.array([numpy.sum(numpy.diff(numpy.signbit(x[i:i + m])) != 0)\n"
        "                  for i in range(0, len(x) - m + 1, m)])\n"
        "cut = (float(sys.argv[2]) + float(sys.argv[3])) * m / rate\n"
        "new = zc > cut\n"
        "run = [i for i in range(len(new) - 20) if new[i:i + 20].all()]\n"
        "if run:\n"
        "    lo = run[0] * m\n"
        "    while lo > 0 and numpy.sum(numpy.diff(numpy.signbit(x[lo - m:lo])) != 0) > cut:\n"
        "        lo -= m // 10\n"
        "    p = numpy.max(numpy.abs(x[lo:]))\n"
        "    hi = lo + numpy.nonzero(numpy.abs(x[lo:]) > p / 10)[0][-1]\n"
        "    print('first', lo / rate)\n"
        "    print('length', (hi - lo + 1) / rate)\n"
        "    n = rate // 10\n"
        "    r = [20 * numpy.log10(numpy.sqrt(numpy.mean(x[i:i + n] ** 2)))\n"
        "         for i in range(lo + n, hi - 2 * n, n)]\n"
        "    print('rms.first', numpy.median(r[:8]))\n"
        "    print('rms.last', numpy.median(r[-8:]))\n"
        "    a, b = numpy.median(r[:8]), numpy.median(r[-8:])\n"
        "    print('rms.between', sum(1 for v in r if abs(v - a) > 0.5 and abs(v - b) > 0.5))\n";
    return PythonMeasure({"-c", code, wav, std::to_string(before), std::to_string(hz)});
}

TEST(DynamicsDialogsRun, CompressorSlopesTempoLengthAndResetGainInOneStart) {
    // Timed by the sound itself; the dialogs' code runs under the sanitizers
    // in the in-process tests.
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process dialog tests drive this code");
    ProgramSandbox box("dynamics-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // A first track the hotkey ends (longer than the run: it never ends by
    // itself), a lead-in, the compressor's steps, a lead-in, the tempo's tone.
    const std::string intro = music + "/0 intro.flac";
    std::error_code copied;
    ASSERT_TRUE(fs::copy_file(LongToneTrack(), intro, copied)) << copied.message();
    const std::string lead = music + "/a lead.flac", steps = music + "/b steps.flac";
    const std::string first = music + "/c first.flac", second = music + "/d second.flac";
    for (const std::string& tone : {lead, first})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "8",
                             "sine", "440", "vol", "0.25"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", second, "synth", "10",
                         "sine", "1000", "vol", "0.25"}));
    std::vector<std::string> join = {"sox"};
    for (int i = 0; i < kStepCount; ++i) {
        const std::string part = box.root.File("step" + std::to_string(i) + ".flac");
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", part, "synth", "1",
                             "sine", "1000", "gain", std::to_string(kStepFirstDb + kStepDb * i)}));
        join.push_back(part);
    }
    join.push_back(steps);
    ASSERT_TRUE(kt::Run(join));
    // The list plays in the order the files came (their times): put them in
    // the order of their names, a minute apart.
    const char* stamps[5] = {"2026-01-01 09:59", "2026-01-01 10:00", "2026-01-01 10:01",
                             "2026-01-01 10:02", "2026-01-01 10:03"};
    const std::string tracks[5] = {intro, lead, steps, first, second};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(kt::Run({"touch", "-d", stamps[i], tracks[i]}));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // The lists' opening hint off: a press on a moving list only stops it.
    Sqlite(db,
           "UPDATE settings SET data = replace(data, ';UIListDemo:1;', ';UIListDemo:0;') "
           "WHERE name = 'SETTING__MISC';");

    const auto file = [&](const char* name) { return box.root.File(name); };
    // The arrow's place from a run of the dialog alone would be a second
    // start: the layout's is fixed, and the dump checks it. (The fourth
    // track's sound may be made before the taps: it takes the new rate too.)
    const int arrowX = 37, arrowY = 381;
    std::ostringstream s;
    const auto type = [&s](int x, int y, const char* text) { s << ScriptTypeInto(x, y, text); };
    // The window hands a key typed with no text entry open to the player
    // as this command: the typed character, here n.
    s << "await \"now playing: state 1\"\n"
      << "cmd " << kTypedCharacterCommand << " 1 " << int{'n'} << " 0 0\n"
      << "await \"track change: \\\"a lead\\\"\"\n"
      << "dialog COMPRESSOR-SETUP\nframes 10\n";
    const char* typed[3] = {"n4", "-20", "0"};
    for (int i = 0; i < 3; ++i) type(kCompressorValueX, kCompressorValueY[i], typed[i]);
    s << "dump " << ScriptWord(file("compressor.txt")) << "\n"
      << "tap " << kDynDoneX << " " << kDynBarY << "\nframes 10\n"
      << "tap " << kCompressorButtonX << " " << kCompressorButtonY << "\nframes 10\n"
      << "await \"main screen: COMPRESSOR on\"\n"
      << "await \"track change: \\\"b steps\\\"\"\n"
      << "await \"track change: \\\"c first\\\"\"\n"
      << "tap " << kCompressorButtonX << " " << kCompressorButtonY << "\nframes 10\n"
      << "await \"main screen: COMPRESSOR off\"\n"
      << "dialog PITCH-SETUP\nframes 10\n";
    for (int i = 0; i < 7; ++i) s << "tap " << arrowX << " " << arrowY << "\nframes 3\n";
    s << "dump " << ScriptWord(file("pitch-700.txt")) << "\n"
      << "tap " << kDynDoneX << " " << kDynBarY << "\nframes 10\n"
      << "await \"track change: \\\"d second\\\"\"\n"
      << "frames 60\n"
      << "dialog AGP-SETUP\nframes 10\n";
    type(kResetGainX, kResetGainY, "-6");
    // Done, then the list plays to its end (the output stops with it).
    s << "tap " << kDynDoneX << " " << kDynBarY << "\nframes 10\n"
      << "await \"now playing: state 0\"\n";
    // The compressor's set-up again, with the values its Done kept: its
    // pictures at both sizes, each after the list came to rest.
    s << "dialog COMPRESSOR-SETUP\nframes 30\ndump " << ScriptWord(file("compressor-tall.txt"))
      << "\nshot " << ScriptWord(file("compressor-tall.png")) << "\nsize 800x480\nframes 30\ndump "
      << ScriptWord(file("compressor-wide.txt")) << "\nshot "
      << ScriptWord(file("compressor-wide.png")) << "\n";
    const std::string script = file("script.txt");
    WriteText(script, s.str());
    const std::string wav = file("out.wav");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--music", music, "--script", script, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    // The n typed into the ratio's box skipped no track: the steps came
    // after the compressor was switched on, the lead-in having played out.
    const size_t switchedOn = log.find("main screen: COMPRESSOR on");
    const size_t stepsCame = log.find("track change: \"b steps\"");
    EXPECT_NE(switchedOn, std::string::npos);
    EXPECT_NE(stepsCame, std::string::npos);
    if (switchedOn != std::string::npos && stepsCame != std::string::npos) {
        EXPECT_LT(switchedOn, stepsCame) << log;
    }
    ASSERT_TRUE(ran) << err << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;

    // The arrow the script pressed is the tempo's +100, and it counted 700.
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(file("pitch-700.txt"), "But[TEMPO+100]", x, y));
    EXPECT_EQ(arrowX, x);
    EXPECT_EQ(arrowY, y);
    bool shown700 = false;
    for (const SDumpedObject& o : ReadObjectTree(file("pitch-700.txt")))
        if (o.name == "Lbl[CENTS]" && o.text == "700") shown700 = true;
    EXPECT_TRUE(shown700);

    // The values as typed, in the dialog's boxes.
    for (const char* shown : {"4.00", "-20.00", "0.00"}) {
        bool found = false;
        for (const SDumpedObject& o : ReadObjectTree(file("compressor.txt")))
            if (o.shown && o.has_text && o.text == shown) found = true;
        EXPECT_TRUE(found) << shown;
    }
    // The curve the dialog draws for them once more at the end, at both
    // sizes: the plot's inputs
    // and outputs by its axes' labels, a hard knee at -20 dB, ratio 4
    // (the output gain shifts the curve, never its slopes); no caption
    // under a thumb or an icon.
    for (const char* shot : {"compressor-tall", "compressor-wide"})
        EXPECT_EQ(
            "", DialogRegionFailures(file((std::string(shot) + ".txt").c_str()),
                                     file((std::string(shot) + ".png").c_str()), "COMPRESSOR-SETUP",
                                     {"--inside", "plot", "--curve", "786bff", "--slope=-60:-30:1",
                                      "--slope=-10:0:0.25", "--no-overlap"}))
            << shot;
    // The steps in the WAV: where the lead-in's 440 Hz gives way to 1 kHz.
    const std::map<std::string, double> at = MeasureLastTone(wav, 440.0, 1000.0);
    ASSERT_TRUE(at.count("first")) << log;
    // Each step's level in the track and in the WAV, measured in one run.
    std::vector<std::vector<std::string>> levels;
    for (int i = 0; i < kStepCount; ++i) {
        const std::string from = std::to_string(i + 0.5), half = "0.45";
        levels.push_back({"level", steps, "--from", from, "--seconds", half});
        levels.push_back(
            {"level", wav, "--from", std::to_string(at.at("first") + i + 0.5), "--seconds", half});
    }
    std::string measureError;
    std::vector<std::map<std::string, double>> measured = DspMeasureEach(levels, &measureError);
    std::vector<double> in, outLevel;
    for (int i = 0; i < kStepCount; ++i) {
        ASSERT_TRUE(measured[2 * i].count("rms.0") && measured[2 * i + 1].count("rms.0"))
            << "step " << i << ": " << measureError;
        in.push_back(measured[2 * i]["rms.0"]);
        outLevel.push_back(measured[2 * i + 1]["rms.0"]);
    }
    for (int i = 0; i + 1 < kStepCount; ++i) {
        const double slope = (outLevel[i + 1] - outLevel[i]) / (in[i + 1] - in[i]);
        if (kStepFirstDb + kStepDb * (i + 1) <= -30) {
            EXPECT_NEAR(1.0, slope, 0.05) << "below the threshold, step " << i;
        }
        if (kStepFirstDb + kStepDb * i >= -10) {
            EXPECT_NEAR(0.25, slope, 0.03) << "above the threshold, step " << i;
        }
    }

    // sox's tempo at the same ratio: the reference length.
    const double ratio = std::pow(2.0, 700.0 / 1200.0);
    const std::string reference = file("tempo.wav");
    ASSERT_TRUE(kt::Run({"sox", second, reference, "tempo", std::to_string(ratio)}));
    std::string soxLength;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", reference}, soxLength));
    const std::map<std::string, double> m = MeasureLastTone(wav, 440.0 * ratio, 1000.0 * ratio);
    ASSERT_TRUE(m.count("length")) << log;
    EXPECT_EQ(0, m.at("nonfinite"));
    EXPECT_NEAR(std::stod(soxLength), m.at("length"), 0.01 * std::stod(soxLength));
    // The reset gain: one step of -6 dB in the second track.
    EXPECT_NEAR(-6.0, m.at("rms.last") - m.at("rms.first"), 0.05);
    // At once: no window but the one the change falls in lies between the
    // two levels (a ramp of a second would fill ten).
    EXPECT_LE(m.at("rms.between"), 1);
    const std::string gain = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__GAIN'");
    EXPECT_NE(gain.find("AGPResetGainValue:-6.0"), std::string::npos) << gain;
}

// The stretch of a WAV that lies between -70 and -50 dBFS (10 ms RMS
// windows of its first channel): its length in seconds ("quiet"), the
// length of the sound above -20 dBFS ("tone"), and over the longest run of
// quiet windows the normalised cross-correlation peak ("match", 1 for the
// same signal) and the level difference in dB ("level") against argv[2]
// (flac -d's WAV of the track) from argv[3] s for argv[4] s.
constexpr const char* kQuietStretch = R"(
import sys, numpy
from scipy import signal
from scipy.io import wavfile
rate, d = wavfile.read(sys.argv[1])
d = numpy.asarray(d, dtype=numpy.float64)
x = d[:, 0] if d.ndim > 1 else d
m = rate // 100
w = numpy.array([numpy.sqrt(numpy.mean(x[i:i + m] ** 2)) for i in range(0, len(x) - m + 1, m)])
level = 20 * numpy.log10(numpy.maximum(w, 1e-12))
quiet = (level > -70) & (level < -50)
print('quiet', numpy.sum(quiet) * m / rate)
print('tone', numpy.sum(level > -20) * m / rate)
# Half-second medians, for the reader of a failure.
for i in range(0, len(level) - 50, 50):
    print('at%.1f' % (i * m / rate), '%.1f' % numpy.median(level[i:i + 50]))
best, run, at = 0, 0, 0
for i, q in enumerate(quiet):
    run = run + 1 if q else 0
    if run > best:
        best, at = run, i - run + 1
if best > 10:
    y = x[(at + 15) * m:(at + best - 15) * m]
    _, ref = wavfile.read(sys.argv[2])
    scale = float(2 ** (8 * ref.dtype.itemsize - 1)) if ref.dtype.kind == 'i' else 1.0
    ref = numpy.asarray(ref, dtype=numpy.float64)[:, 0] / scale
    first = int(float(sys.argv[3]) * rate)
    ref = ref[first:first + int(float(sys.argv[4]) * rate)]
    c = signal.correlate(ref, y, mode='valid', method='fft')
    k = int(numpy.argmax(numpy.abs(c)))
    part = ref[k:k + len(y)]
    print('match', abs(c[k]) / numpy.sqrt(numpy.sum(part ** 2) * numpy.sum(y ** 2)))
    print('level', 10 * numpy.log10(numpy.sum(y ** 2) / numpy.sum(part ** 2)))
)";

// The silence detector on (its profile row), its set-up dialog opened as
// its switch opens it while a lead-in plays: threshold -40, 100 ms and
// 1000 ms typed, Done: the next track's 3 s at -60 dBFS between its tones
// does not reach the WAV, the tones do; then -80 typed and Done, no
// restart: the same stretch of the track after it is in the WAV as flac -d
// gives it (cross-correlation, level within 0.1 dB).
TEST(DynamicsDialogsRun, TheSilenceDetectorsDoneKeepsOutTheQuietStretchUntilItsThresholdIsLowered) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process dialog tests drive this code");
    const std::string gap = DspTrack(kDspQuietGap);
    ASSERT_TRUE(fs::exists(gap)) << gap;
    ProgramSandbox box("silence-dialog-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string lead = music + "/a lead.flac";
    const std::string tracks[3] = {lead, music + "/b gap.flac", music + "/c gap.flac"};
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", lead, "synth", "4",
                         "sine", "440", "vol", "0.25"}));
    for (int i = 1; i < 3; ++i) {
        fs::copy_file(gap, tracks[i]);
        ASSERT_TRUE(kt::Run({"metaflac", "--remove-all-tags", tracks[i]}));
    }
    const char* stamps[3] = {"2026-01-01 10:00", "2026-01-01 10:01", "2026-01-01 10:02"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(kt::Run({"touch", "-d", stamps[i], tracks[i]}));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // The detector's switch on in the profile, as the main screen's switch
    // leaves it; no peak gain or dither to move the levels.
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.silence.active', "
           "json('true'), '$.settings.dsp.agp.active', json('false'), "
           "'$.settings.dsp.dither.active', json('false'));");
    StopWithoutFade(db);

    const auto file = [&](const char* name) { return box.root.File(name); };
    // The dialog's three value boxes, one slider row each.
    constexpr int kSilenceValueX = 426;
    constexpr int kSilenceValueY[3] = {278, 358, 438};
    std::ostringstream s;
    const auto type = [&s](int x, int y, const char* text) { s << ScriptTypeInto(x, y, text); };
    s << "await \"now playing: state 1\"\ndialog SDET-SETUP\nframes 10\n";
    const char* typed[3] = {"-40", "100", "1000"};
    for (int i = 0; i < 3; ++i) type(kSilenceValueX, kSilenceValueY[i], typed[i]);
    s << "dump " << ScriptWord(file("silence.txt")) << "\n"
      << "tap " << kDynDoneX << " " << kDynBarY << "\nframes 10\n"
      << "await \"track change: \\\"c gap\\\"\"\n"
      << "dialog SDET-SETUP\nframes 10\n";
    type(kSilenceValueX, kSilenceValueY[0], "-80");
    s << "tap " << kDynDoneX << " " << kDynBarY << "\nframes 10\n"
      << "await \"now playing: state 0\"\n";
    const std::string script = file("script.txt");
    WriteText(script, s.str());
    const std::string wav = file("out.wav");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--music", music, "--script", script, "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;
    const auto shows = [&](const char* dump, const std::string& text) {
        for (const SDumpedObject& o : ReadObjectTree(file(dump)))
            if (o.shown && o.has_text && o.text == text) return true;
        return false;
    };
    EXPECT_TRUE(shows("silence.txt", "-40.00")) << ReadWholeFile(file("silence.txt"));
    EXPECT_TRUE(shows("silence.txt", "100"));
    EXPECT_TRUE(shows("silence.txt", "1000"));
    // The profile row holds what Done gave it.
    const std::string held = Sqlite(
        db,
        "SELECT json_extract(data, '$.settings.dsp.silence.args.silence_threshold') || ' ' || "
        "json_extract(data, '$.settings.dsp.silence.args.time_silence') || ' ' || "
        "json_extract(data, '$.settings.dsp.silence.args.time_sound') FROM profiles WHERE "
        "name = 'recorder__playback'");
    EXPECT_EQ(held, "-80.0 100 1000") << held;

    const std::string raw = file("gap.wav");
    ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "-o", raw, gap}));
    std::string measured, error;
    ASSERT_TRUE(
        kt::RunPythonCapture({"-c", kQuietStretch, wav, raw, "2.02", "2.96"}, measured, &error))
        << error;
    std::map<std::string, double> m;
    std::istringstream lines(measured);
    std::string key;
    double value = 0;
    while (lines >> key >> value) m[key] = value;
    // One quiet stretch, the last track's: the one before was kept out.
    EXPECT_NEAR(3.0, m["quiet"], 0.1) << measured << log;
    // The tones of both tracks, 4 s each.
    EXPECT_GT(m["tone"], 8.0) << measured;
    ASSERT_TRUE(m.count("match")) << measured;
    EXPECT_GT(m.at("match"), 0.999) << measured;
    EXPECT_NEAR(0.0, m.at("level"), 0.1) << measured;
    EXPECT_EQ(0, DspMeasure({"finite", wav})["nonfinite"]);
}

}  // namespace dynamics_dialogs_run
}  // namespace ovix::mp::host::testing
