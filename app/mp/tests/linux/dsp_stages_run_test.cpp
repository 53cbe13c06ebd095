// DSP stages set in their dialogs in the real program, headless at 480x800,
// the output a 48 kHz WAV, in one start over six tracks, each
// dialog opened by the script's dialog step as its opener does:
// - while the noise (at the output's rate) plays, the resampling set-up's
//   second mode and Done: the sound is made again where it stood, so the
//   WAV holds flac -d's decoding of the noise up to the change and then on
//   from (about) the same point to its end: one join, no restart from its
//   beginning, no gap longer than the reopen takes;
// - the compressor's preset buttons #1 to #3 show each preset's values, a
//   ratio typed into preset #2 and Cancel: the dialog opened again shows
//   preset #1 and the stored ratio, and the stored row keeps them; the
//   automatic gain control's buttons #1 to #3 likewise; no slider row's
//   caption touches a thumb;
// - the limiter switched on with threshold -20 and knee 0 typed, Done, the
//   compressor on: over sox's 1 kHz steps from -50 to 0 dBFS the output
//   rises by under 0.03 dB a dB above -10 dBFS and as fast as the steps
//   below -30 (1 +- 0.05) (sox's RMS of each step's settled half);
// - tempo and pitch: twelve presses of the pitch's +100 cents arrow, Done:
//   the last track's 1 kHz tone is where sox's `pitch 1200` puts it (the
//   strongest frequency of both within 2 Hz).
// No sample of the WAV is NaN or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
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
namespace dsp_stages_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kStagesOutRate = 48000;
// The bar's Cancel and Done (a dialog with Cancel, Undo and Done).
constexpr int kStagesBarY = 773, kStagesCancelX = 107, kStagesDoneX = 373;
// The resampling set-up's second radio button.
constexpr int kStagesAudiophileX = 437, kStagesAudiophileY = 339;
// The steps of the limiter's track, dBFS, a second each.
constexpr int kStagesStepCount = 11;
constexpr double kStagesStepFirstDb = -50, kStagesStepDb = 5;

// Finds flac -d's decoding of the noise (argv[2]) in the WAV
// (argv[1]) 0.1 s window by window (a hop of 0.05 s), each near where the
// one before was found (else anywhere), and prints: "start" (where the
// decoding begins in the WAV, s), "windows" (found), "lost" (sounding
// windows found nowhere: the join's own), "jumps" (how often the place in
// the decoding moves against the WAV's time by more than 5 samples),
// "skip" (by how much it moved in all, s: minus the gap the join added),
// "first" (the first window's place in the decoding, s), "last" (how far
// into the decoding the last window reaches, its share), "silence" (the
// longest run of zero samples between the first and the last window, s).
constexpr const char* kStagesJoin = R"(
import sys, numpy
from scipy import signal
from scipy.io import wavfile
rate, d = wavfile.read(sys.argv[1])
x = numpy.asarray(d, dtype=numpy.float64)
x = x[:, 0] if x.ndim > 1 else x
_, r = wavfile.read(sys.argv[2])
ref = numpy.asarray(r, dtype=numpy.float64)
ref = ref[:, 0] if ref.ndim > 1 else ref
w = rate // 10
hop = rate // 20
def locate(seg, lo, hi):
    lo = max(lo, 0)
    hi = min(hi, len(ref))
    if hi - lo < len(seg):
        return -1, 0.0
    part = ref[lo:hi]
    c = signal.correlate(part, seg, mode='valid', method='fft')
    k = int(numpy.argmax(numpy.abs(c)))
    e = numpy.sum(part[k:k + len(seg)] ** 2) * numpy.sum(seg ** 2)
    return lo + k, (abs(c[k]) / numpy.sqrt(e)) if e > 0 else 0.0
head = ref[rate // 2:rate // 2 + rate]
c = signal.correlate(x, head, mode='valid', method='fft')
t0 = int(numpy.argmax(numpy.abs(c))) - rate // 2
print('start', t0 / rate)
found = []
moved = 0
lost = 0
for s in range(max(t0, 0), len(x) - w, hop):
    seg = x[s:s + w]
    if numpy.sqrt(numpy.mean(seg ** 2)) < 1e-3:
        continue
    guess = s - t0 + moved
    k, m = locate(seg, guess - rate // 2, guess + rate // 2 + w)
    if m < 0.95:
        k, m = locate(seg, 0, len(ref))
    if m < 0.95:
        lost += 1
        continue
    moved = k - (s - t0)
    found.append((s, k, moved))
    if k + w >= len(ref) - hop:
        break
print('windows', len(found))
print('lost', lost)
if found:
    print('jumps', sum(1 for a, b in zip(found, found[1:]) if abs(b[2] - a[2]) > 5))
    print('skip', (found[-1][2] - found[0][2]) / rate)
    print('first', found[0][1] / rate)
    print('last', (found[-1][1] + w) / len(ref))
    q = numpy.abs(x[found[0][0]:found[-1][0] + w]) < 1e-6
    edges = numpy.diff(numpy.concatenate(([0], q.astype(numpy.int8), [0])))
    runs = numpy.nonzero(edges == -1)[0] - numpy.nonzero(edges == 1)[0]
    print('silence', (runs.max() if len(runs) else 0) / rate)
)";

std::map<std::string, double> StagesMeasure(const std::string& code,
                                            const std::vector<std::string>& arguments,
                                            std::string* error) {
    std::vector<std::string> argv = {"-c", code};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return PythonMeasure(argv, error);
}

// The value boxes of a set-up dialog's slider rows in a dump, by the
// slider's name ("Sld[RATIO]" gives "RATIO"): the first number-like text
// after each slider.
std::map<std::string, std::string> SliderValues(const std::string& dump) {
    std::map<std::string, std::string> values;
    std::string slider;
    for (const SDumpedObject& o : ReadObjectTree(dump)) {
        if (o.kind == "slider" && o.name.rfind("Sld[", 0) == 0) {
            slider = o.name.substr(4, o.name.size() - 5);
            continue;
        }
        if (slider.empty() || !o.has_text || o.text.empty()) continue;
        const char c = o.text[0];
        if ((c >= '0' && c <= '9') || c == '-') {
            values[slider] = o.text;
            slider.clear();
        }
    }
    return values;
}

// How many slider captions of a dumped dialog (the window `window`) share a
// line of pixels with one of its sliders' thumbs (their own row's or the
// row's above); -1 without any caption.
int CaptionsOnThumbs(const std::string& dump, const std::string& window) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
    std::vector<std::pair<int, int>> thumbs, captions;
    const int w = FindObject(tree, window, true);
    if (w < 0) return -1;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind != "slider" || o.name.rfind("Sld[", 0) != 0) continue;
        thumbs.emplace_back(o.hit[1], o.hit[3]);
        for (int k : Descendants(tree, i)) {
            const SDumpedObject& c = tree[static_cast<size_t>(k)];
            if (c.kind == "label" && c.has_text && !c.text.empty() &&
                !(c.text[0] == '-' || (c.text[0] >= '0' && c.text[0] <= '9')))
                captions.emplace_back(c.box[1], c.box[3]);
        }
    }
    if (captions.empty()) return -1;
    int touching = 0;
    for (const auto& [top, bottom] : captions)
        for (const auto& [thumbTop, thumbBottom] : thumbs)
            if (top < thumbBottom && thumbTop < bottom) {
                ++touching;
                break;
            }
    return touching;
}

// Where the 1 kHz steps begin in the WAV: the first of the 10 ms windows
// of a run of at least 5 s whose zero crossings count a tone between 850
// and 1150 Hz ("start", s).
constexpr const char* kStagesSteps = R"(
import sys, numpy
from scipy.io import wavfile
rate, d = wavfile.read(sys.argv[1])
x = numpy.asarray(d, dtype=numpy.float64)
x = x[:, 0] if x.ndim > 1 else x
m = rate // 100
n = len(x) // m
b = numpy.signbit(x[:n * m]).reshape(n, m)
zc = numpy.sum(b[:, 1:] != b[:, :-1], axis=1)
near = (zc >= 17) & (zc <= 23)
run = 0
for i, v in enumerate(near):
    run = run + 1 if v else 0
    if run == 500:
        print('start', (i - run + 1) * m / rate)
        break
)";

// "KEY VALUE" lines of a numpy measure: the strongest frequency (Hann
// window, parabolic interpolation) of the first channel over the 2 s that
// end 1 s before the last sample above a tenth of the peak.
constexpr const char* kStagesLastTone = R"(
import sys, numpy
from scipy.io import wavfile
rate, d = wavfile.read(sys.argv[1])
d = numpy.asarray(d, dtype=numpy.float64)
print('nonfinite', int(numpy.sum(~numpy.isfinite(d))))
x = d[:, 0] if d.ndim > 1 else d
end = int(numpy.nonzero(numpy.abs(x) > numpy.max(numpy.abs(x)) / 10)[0][-1])
t = x[end - 3 * rate:end - rate] * numpy.hanning(2 * rate)
s = numpy.abs(numpy.fft.rfft(t))
k = int(numpy.argmax(s[1:-1])) + 1
a, b, g = numpy.log(s[k - 1] + 1e-30), numpy.log(s[k] + 1e-30), numpy.log(s[k + 1] + 1e-30)
print('frequency', (k + 0.5 * (a - g) / (a - 2 * b + g)) * rate / len(t))
)";

TEST(DspStagesRun, ReopenPresetsCancelLimiterAndPitchInOneStart) {
    // Timed by the sound; the dialogs' and the player's code runs under the
    // sanitizers in the in-process tests.
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process tests drive this code");
    const std::string noise = DspTrack(kDspNoise);
    ASSERT_TRUE(fs::exists(noise)) << noise;
    ProgramSandbox box("dsp-stages-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // A first track longer than the run, which the hotkey ends once the
    // dialogs alone are checked; the noise; a lead-in; the limiter's steps;
    // a lead-in; the pitch's tone.
    const std::string intro = music + "/0 intro.flac", noiseTrack = music + "/a noise.flac";
    const std::string lead = music + "/b lead.flac", steps = music + "/c steps.flac";
    const std::string second = music + "/d lead.flac", tone = music + "/e tone.flac";
    std::error_code copied;
    ASSERT_TRUE(fs::copy_file(LongToneTrack(), intro, copied)) << copied.message();
    // The noise at the output's rate: what the WAV holds of it is flac -d's
    // decoding, sample for sample, whichever resampling mode is chosen.
    ASSERT_TRUE(kt::Run(
        {"sox", noise, "-b", "24", noiseTrack, "rate", "-v", std::to_string(kStagesOutRate)}));
    ASSERT_TRUE(kt::Run({"metaflac", "--remove-all-tags", noiseTrack}));
    // The lead-ins as long as the set-ups they carry take, with room.
    for (const auto& [t, seconds] : {std::pair{lead, "6"}, std::pair{second, "4"}})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", t, "synth", seconds,
                             "sine", "440", "vol", "0.25"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "4",
                         "sine", "1000", "vol", "0.25"}));
    std::vector<std::string> join = {"sox"};
    for (int i = 0; i < kStagesStepCount; ++i) {
        const std::string part = box.root.File("step" + std::to_string(i) + ".flac");
        ASSERT_TRUE(
            kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", part, "synth", "1", "sine",
                     "1000", "gain", std::to_string(kStagesStepFirstDb + kStagesStepDb * i)}));
        join.push_back(part);
    }
    join.push_back(steps);
    ASSERT_TRUE(kt::Run(join));
    // The list plays in the order the files came (their times).
    const std::string tracks[6] = {intro, noiseTrack, lead, steps, second, tone};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(kt::Run({"touch", "-d", "2026-01-01 10:0" + std::to_string(i), tracks[i]}));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // No fades, no peak gain or dither to move the levels; the lists'
    // opening hint off.
    StopWithoutFade(db, true);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', "
           "json('false'), '$.settings.dsp.dither.active', json('false'));");
    // The dynamics plots in their lists' first rows (not pinned above them):
    // all six values of a preset then show from the list's top.
    Sqlite(db,
           "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__UI', 1, "
           "'LockDSPPlot:0;');");

    const auto file = [&](const std::string& name) { return box.root.File(name); };
    // Where things are at 480x800: the compressor's and the automatic gain
    // control's preset buttons, the compressor's limiter switch (both once
    // the list is scrolled to its end), its value boxes (ratio, threshold,
    // knee) at the list's top, its main-screen button, the pitch's +100
    // cents arrow.
    constexpr int kPresetY = 672, kPresetX[3] = {128, 240, 353};
    constexpr int kLimiterX = 437, kLimiterY = 489;
    constexpr int kValueX = 426, kRatioY = 438, kThresholdY = 518, kKneeY = 598;
    constexpr int kCompressorButtonX = 148, kCompressorButtonY = 758;
    constexpr int kPitchUpX = 33, kPitchUpY = 623;
    // The player's command for a character typed on the desktop's keyboard.
    constexpr int kTypedCharacterCommand = 14;
    std::ostringstream s;
    const auto type = [&s](int x, int y, const char* text) { s << ScriptTypeInto(x, y, text); };
    const auto toEnd = [&s] { s << "wheel 20\nframes 30\n"; };
    const auto toTop = [&s] { s << "wheel -20\nframes 30\n"; };
    const auto cancel = [&s] {
        s << "tap " << kStagesCancelX << " " << kStagesBarY << "\nframes 10\n";
    };
    const auto done = [&s] {
        s << "tap " << kStagesDoneX << " " << kStagesBarY << "\nframes 10\n";
    };
    s << "await \"now playing: state 1\"\n";
    // The compressor's presets, each shown from the list's top; then #2
    // with a typed ratio, Cancel, and the dialog opened again.
    s << "dialog COMPRESSOR-SETUP\nframes 10\n";
    for (int i : {1, 2, 0}) {
        toEnd();
        s << "tap " << kPresetX[i] << " " << kPresetY << "\nframes 10\n";
        toTop();
        s << "dump " << ScriptWord(file("compressor-" + std::to_string(i + 1) + ".txt")) << "\n";
    }
    toEnd();
    s << "tap " << kPresetX[1] << " " << kPresetY << "\nframes 10\n";
    toTop();
    type(kValueX, kRatioY, "8");
    s << "dump " << ScriptWord(file("compressor-typed.txt")) << "\n";
    cancel();
    s << "dialog COMPRESSOR-SETUP\nframes 10\ndump " << ScriptWord(file("compressor-again.txt"))
      << "\n";
    toEnd();
    s << "tap " << kPresetX[1] << " " << kPresetY << "\nframes 10\n";
    toTop();
    s << "dump " << ScriptWord(file("compressor-again-2.txt")) << "\n";
    cancel();
    // The automatic gain control's presets.
    s << "dialog AGC-SETUP\nframes 10\n";
    toEnd();
    for (int i : {1, 2, 0})
        s << "tap " << kPresetX[i] << " " << kPresetY << "\nframes 10\ndump "
          << ScriptWord(file("agc-" + std::to_string(i + 1) + ".txt")) << "\n";
    cancel();
    // The first track ends by the hotkey n; while the noise plays, the
    // resampling set-up's second mode and Done.
    s << "cmd " << kTypedCharacterCommand << " 1 " << int{'n'} << " 0 0\n"
      << "await \"track change: \\\"a noise\\\"\"\n"
      << "frames 10 3000\n"
      << "dialog RESAMPLING-SETUP\nframes 10\n"
      << "tap " << kStagesAudiophileX << " " << kStagesAudiophileY << "\nframes 10\n";
    done();
    // While the lead-in plays: the limiter with threshold -20 and knee 0,
    // Done, the compressor on for the steps.
    s << "await \"track change: \\\"b lead\\\"\"\n"
      << "dialog COMPRESSOR-SETUP\nframes 10\n";
    type(kValueX, kThresholdY, "-20");
    type(kValueX, kKneeY, "0");
    toEnd();
    s << "tap " << kLimiterX << " " << kLimiterY << "\nframes 10\n"
      << "dump " << ScriptWord(file("limiter.txt")) << "\n";
    done();
    s << "tap " << kCompressorButtonX << " " << kCompressorButtonY << "\nframes 10\n"
      << "await \"main screen: COMPRESSOR on\"\n"
      << "await \"track change: \\\"c steps\\\"\"\n"
      << "await \"track change: \\\"d lead\\\"\"\n"
      << "tap " << kCompressorButtonX << " " << kCompressorButtonY << "\nframes 10\n"
      << "await \"main screen: COMPRESSOR off\"\n"
      << "dialog PITCH-SETUP\nframes 10\n";
    for (int i = 0; i < 12; ++i) s << "tap " << kPitchUpX << " " << kPitchUpY << "\nframes 3\n";
    s << "dump " << ScriptWord(file("pitch.txt")) << "\n";
    done();
    s << "await \"now playing: state 0\"\n";
    const std::string script = file("script.txt");
    WriteText(script, s.str());
    const std::string wav = file("out.wav");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + wav, "--rate",
                  std::to_string(kStagesOutRate), "--loop", "off", "--music", music, "--script",
                  script, "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;

    // The presets' values, as the defaults give them.
    using Values = std::map<std::string, std::string>;
    const Values compressor[3] = {
        {{"RATIO", "2.00"},
         {"THRESHOLD", "-12.00"},
         {"KNEE", "100.00"},
         {"ATTACK", "60.00"},
         {"RELEASE", "260.00"},
         {"OUTPUT_GAIN", "2.00"}},
        {{"RATIO", "4.00"},
         {"THRESHOLD", "-12.00"},
         {"KNEE", "100.00"},
         {"ATTACK", "60.00"},
         {"RELEASE", "260.00"},
         {"OUTPUT_GAIN", "4.00"}},
        {{"RATIO", "6.00"},
         {"THRESHOLD", "-12.00"},
         {"KNEE", "100.00"},
         {"ATTACK", "60.00"},
         {"RELEASE", "260.00"},
         {"OUTPUT_GAIN", "6.00"}},
    };
    const auto expectShown = [](const std::string& dump, const Values& want) {
        const Values shown = SliderValues(dump);
        for (const auto& [slider, text] : want) {
            const auto found = shown.find(slider);
            ASSERT_NE(found, shown.end()) << slider << " in " << dump;
            EXPECT_EQ(found->second, text) << slider << " in " << dump;
        }
    };
    for (int i = 0; i < 3; ++i)
        expectShown(file("compressor-" + std::to_string(i + 1) + ".txt"), compressor[i]);
    // Each row's caption stands between the row's top and its thumb.
    EXPECT_EQ(0, CaptionsOnThumbs(file("compressor-1.txt"), "COMPRESSOR-SETUP"));
    expectShown(file("compressor-typed.txt"), {{"RATIO", "8.00"}});
    // Cancel put the selection and the preset back.
    expectShown(file("compressor-again.txt"), compressor[0]);
    expectShown(file("compressor-again-2.txt"), compressor[1]);
    const Values agc[3] = {
        {{"TARGET_GAIN", "0.00"},
         {"WINDOW", "0.10"},
         {"AMP_GAIN_MIN", "-18.00"},
         {"AMP_GAIN_MAX", "18.00"}},
        {{"TARGET_GAIN", "0.50"},
         {"WINDOW", "0.20"},
         {"AMP_GAIN_MIN", "-18.00"},
         {"AMP_GAIN_MAX", "18.00"}},
        {{"TARGET_GAIN", "1.00"},
         {"WINDOW", "0.40"},
         {"AMP_GAIN_MIN", "-36.00"},
         {"AMP_GAIN_MAX", "36.00"}},
    };
    for (int i = 0; i < 3; ++i) expectShown(file("agc-" + std::to_string(i + 1) + ".txt"), agc[i]);
    // The stored row: preset #2 kept its ratio.
    const std::string stored =
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__DSP_COMPRESSOR'");
    EXPECT_NE(stored.find("Preset_1:Ratio[4.000000]"), std::string::npos) << stored;

    // The noise across the reopen: one join, where it stood.
    const std::string converted = file("noise.wav");
    ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "-o", converted, noiseTrack}));
    std::string error;
    const std::map<std::string, double> j = StagesMeasure(kStagesJoin, {wav, converted}, &error);
    ASSERT_TRUE(j.count("jumps")) << error << log;
    // The reopen after Done, as the log has it: the seek of the sound made
    // again, to where the noise stood (a good way in, not its beginning),
    // before the next track.
    const size_t opened = log.find("dialog RESAMPLING-SETUP");
    ASSERT_NE(opened, std::string::npos) << log;
    const size_t seek = log.find(", forced 1,", opened);
    ASSERT_NE(seek, std::string::npos) << "no reopen after Done\n" << log.substr(opened);
    EXPECT_LT(seek, log.find("track change: \"b lead\"", opened));
    const size_t line = log.rfind("position ", seek);
    ASSERT_NE(line, std::string::npos);
    EXPECT_GT(std::strtol(log.c_str() + line + 9, nullptr, 10), 1000) << log.substr(line, 80);
    // In the WAV, the decoding from its beginning to its end, at most one
    // join, which neither begins it again nor leaves out or adds more than a
    // few milliseconds (at the output's rate the reopen joins exactly).
    EXPECT_EQ(j.at("lost"), 0);
    EXPECT_LE(j.at("jumps"), 1);
    EXPECT_LT(j.at("first"), 0.2) << "the noise does not begin in the WAV";
    EXPECT_GT(j.at("last"), 0.98) << "the noise does not play to its end";
    EXPECT_NEAR(j.at("skip"), 0.0, 0.03);
    EXPECT_LT(j.at("silence"), 0.03);

    // The limiter on as the switch shows it, then the steps in the WAV: a
    // second each, the output level's rise per dB of the input's (sox's
    // RMS of each step's settled half).
    bool limiterOn = false;
    for (const SDumpedObject& o : ReadObjectTree(file("limiter.txt")))
        if (o.shown && o.kind == "button" && o.box[2] - o.box[0] < 100 && kLimiterX >= o.box[0] &&
            kLimiterX <= o.box[2] && kLimiterY >= o.box[1] && kLimiterY <= o.box[3])
            limiterOn = o.state == 2;
    EXPECT_TRUE(limiterOn) << ReadWholeFile(file("limiter.txt"));
    const std::map<std::string, double> at = StagesMeasure(kStagesSteps, {wav}, &error);
    ASSERT_TRUE(at.count("start")) << error << log;
    // Every step's two levels in one run of the script: the input's at even
    // places, the WAV's after each.
    std::vector<std::vector<std::string>> levels;
    for (int i = 0; i < kStagesStepCount; ++i) {
        const std::string half = "0.45";
        levels.push_back({"level", steps, "--from", std::to_string(i + 0.5), "--seconds", half});
        levels.push_back(
            {"level", wav, "--from", std::to_string(at.at("start") + i + 0.5), "--seconds", half});
    }
    std::string levelError;
    std::vector<std::map<std::string, double>> measured = DspMeasureEach(levels, &levelError);
    std::vector<double> in, outLevel;
    for (int i = 0; i < kStagesStepCount; ++i) {
        in.push_back(measured[2 * i]["rms.0"]);
        outLevel.push_back(measured[2 * i + 1]["rms.0"]);
    }
    ASSERT_TRUE(measured[0].count("rms.0")) << levelError;
    for (int i = 0; i + 1 < kStagesStepCount; ++i) {
        const double slope = (outLevel[i + 1] - outLevel[i]) / (in[i + 1] - in[i]);
        if (kStagesStepFirstDb + kStagesStepDb * (i + 1) <= -30) {
            EXPECT_NEAR(1.0, slope, 0.05) << "below the threshold, step " << i;
        }
        if (kStagesStepFirstDb + kStagesStepDb * i >= -10) {
            EXPECT_LT(std::fabs(slope), 0.03) << "above the threshold, step " << i;
        }
    }

    // The pitch: twelve hundred cents, the tone where sox's pitch puts it.
    bool shown1200 = false;
    for (const SDumpedObject& o : ReadObjectTree(file("pitch.txt")))
        if (o.name == "Lbl[CENTS]" && o.text == "1200") shown1200 = true;
    EXPECT_TRUE(shown1200);
    const std::string pitched = file("tone-pitched.wav");
    ASSERT_TRUE(kt::Run({"sox", tone, "-r", std::to_string(kStagesOutRate), "-e", "floating-point",
                         "-b", "32", pitched, "pitch", "1200"}));
    const std::map<std::string, double> heard = StagesMeasure(kStagesLastTone, {wav}, &error);
    const std::map<std::string, double> made = StagesMeasure(kStagesLastTone, {pitched}, &error);
    ASSERT_TRUE(heard.count("frequency") && made.count("frequency")) << error;
    EXPECT_NEAR(heard.at("frequency"), made.at("frequency"), 2.0);
    EXPECT_EQ(0, heard.at("nonfinite"));
}

}  // namespace dsp_stages_run
}  // namespace ovix::mp::host::testing
