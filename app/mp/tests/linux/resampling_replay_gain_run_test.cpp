// The resampling and ReplayGain set-up dialogs in the real program, headless
// at 480x800, the output a 96 kHz WAV, in one start over six 44.1 kHz
// tracks, each dialog opened by the script's dialog step as its opener
// does, changed by taps and typed values, closed by Done:
// - after a lead-in (the start plays on from where the first start
//   stopped), a sweep plays with the player's first mode ("quality"); the
//   resampling dialog's second row and Done as a second copy begins: that
//   copy's images above 22.05 kHz are lower, its spectrum closer to sox's
//   `rate -v` of the same sweep;
// - a 1 kHz sine is at 1000 +- 0.5 Hz in the WAV; the ReplayGain dialog's
//   album switch, -9 typed as the default value and Done while it plays:
//   its end (no tags) is 9.00 +- 0.05 dB below flac -d's level;
// - the ReplayGain-tagged album's first track then plays at its album gain
//   (metaflac's tag) against flac -d's level, an untagged copy of it at the
//   default, -9 dB.
// The settings row holds "ResampleQ:audiophile", "ReplayGainType:album;"
// and the default value; a second start shows them in both dialogs. (A
// typed stored level gain is checked in process: a start drops the stored
// gains of tracks that no album or folder preset binding holds.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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
namespace resampling_replay_gain_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kOutRate = 96000;
// The bar's Done, the resampling dialog's second radio button, the
// ReplayGain dialog's album switch and its default value's box.
constexpr int kRrBarY = 773, kRrDoneX = 373;
constexpr int kAudiophileX = 437, kAudiophileY = 339;
constexpr int kAlbumSwitchX = 437, kAlbumSwitchY = 419;
constexpr int kDefaultValueX = 426, kDefaultValueY = 598;

// The tracks in the order they play, with their lengths in seconds.
struct STrack {
    const char* file;
    double seconds;
};
constexpr STrack kRrTracks[] = {{"0 lead.flac", 4},  {"a sweep.flac", 10}, {"b sweep.flac", 10},
                                {"c sine.flac", 10}, {"d first.flac", 4},  {"e first.flac", 4}};
constexpr int kRrTrackCount = 6;

// Finds each reference (argv[2:], sox's 96 kHz conversions of the tracks)
// in the WAV (argv[1]) one after the other by cross-correlation of the
// first channels, each starting within 6 s after the end of the one
// before (the first within 12 s of the WAV's start: after the lead-in), and
// prints for track i: "start.i"; "rms.i" (dB, from 1.5 s to 0.5 s before
// its end), "first.i" and "last.i" (the median RMS of 0.1 s windows over
// its first and last second but 0.3 s); "images.i" and "ref.images.i" (dB
// of the power above 23 kHz to that under 20 kHz, Welch, for the WAV and
// the reference, from 1.5 s on); "dev.i" (the mean |difference| of the two
// spectra in dB over 100 Hz to 20 kHz after their median difference);
// "frequency.i" (the strongest frequency, Hann window, parabolic
// interpolation, 2 s); "nonfinite".
constexpr const char* kRrMeasure = R"(
import sys, numpy
from scipy import signal
from scipy.io import wavfile
rate, d = wavfile.read(sys.argv[1])
d = numpy.asarray(d, dtype=numpy.float64)
print('nonfinite', int(numpy.sum(~numpy.isfinite(d))))
x = d[:, 0]
lo = 0
def db(v):
    return 10 * numpy.log10(max(v, 1e-30))
for i, path in enumerate(sys.argv[2:]):
    r_rate, ref = wavfile.read(path)
    ref = numpy.asarray(ref, dtype=numpy.float64)[:, 0]
    n = len(ref)
    part = x[lo:lo + n + (6 if i else 12) * rate]
    c = signal.correlate(part, ref, mode='valid', method='fft')
    at = lo + int(numpy.argmax(numpy.abs(c)))
    print('start.%d' % i, at / rate)
    seg = x[at:at + n]
    core = seg[int(1.5 * rate):n - rate // 2]
    print('rms.%d' % i, db(numpy.mean(core ** 2)))
    w = rate // 10
    r = [db(numpy.mean(seg[k:k + w] ** 2)) for k in range(0, n - w + 1, w)]
    print('first.%d' % i, numpy.median(r[3:10]))
    print('last.%d' % i, numpy.median(r[-10:-3]))
    def spectrum(v):
        f, p = signal.welch(v, fs=rate, nperseg=16384)
        return f, p
    f, p = spectrum(core)
    _, q = spectrum(ref[int(1.5 * rate):n - rate // 2])
    band = f < 20000
    high = f > 23000
    print('images.%d' % i, db(numpy.sum(p[high])) - db(numpy.sum(p[band])))
    print('ref.images.%d' % i, db(numpy.sum(q[high])) - db(numpy.sum(q[band])))
    pass_band = (f > 100) & (f < 20000)
    diff = 10 * numpy.log10(p[pass_band] + 1e-30) - 10 * numpy.log10(q[pass_band] + 1e-30)
    print('dev.%d' % i, numpy.mean(numpy.abs(diff - numpy.median(diff))))
    t = seg[rate:3 * rate] * numpy.hanning(2 * rate)
    s = numpy.abs(numpy.fft.rfft(t))
    k = int(numpy.argmax(s[1:-1])) + 1
    a, b, g = numpy.log(s[k - 1] + 1e-30), numpy.log(s[k] + 1e-30), numpy.log(s[k + 1] + 1e-30)
    print('frequency.%d' % i, (k + 0.5 * (a - g) / (a - 2 * b + g)) * rate / len(t))
    lo = at + n
)";

std::map<std::string, double> RrMeasure(const std::string& wav,
                                        const std::vector<std::string>& references,
                                        std::string* error) {
    std::vector<std::string> argv = {"-c", kRrMeasure, wav};
    argv.insert(argv.end(), references.begin(), references.end());
    return PythonMeasure(argv, error);
}

// A tag's value in dB ("-4.56 dB") as metaflac shows it; NaN without it.
double TagGain(const std::string& flac, const char* tag) {
    std::string out;
    if (!kt::RunCapture({"metaflac", std::string("--show-tag=") + tag, flac}, out)) return NAN;
    const size_t eq = out.find('=');
    return eq == std::string::npos ? NAN : std::strtod(out.c_str() + eq + 1, nullptr);
}

// A track and the seconds it lasts.
struct SRmsSource {
    std::string flac;
    double seconds;
};

// flac -d's RMS (dB) of each track's first channel over the same stretch the
// measure takes, through dsp_measure.py's level (one run for all); NaN for
// a track it could not measure.
std::vector<double> SourceRms(const ProgramSandbox& box, const std::vector<SRmsSource>& sources) {
    std::vector<std::vector<std::string>> levels;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string wav = box.root.File("source" + std::to_string(i) + ".wav");
        kt::Run({"flac", "-d", "-s", "-f", "-o", wav, sources[i].flac});
        levels.push_back(
            {"level", wav, "--from", "1.5", "--seconds", std::to_string(sources[i].seconds - 2.0)});
    }
    std::vector<double> rms;
    for (const std::map<std::string, double>& m : DspMeasureEach(levels))
        rms.push_back(m.count("rms.0") != 0 ? m.at("rms.0") : NAN);
    return rms;
}

bool ShowsText(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.shown && o.has_text && o.text == text) return true;
    return false;
}

// Whether the switch drawn at (x, y) is on (its state 2; 1 is off); -1
// when no switch-sized button is drawn there (the rows are buttons too).
int SwitchOnAt(const std::vector<SDumpedObject>& tree, int x, int y) {
    for (const SDumpedObject& o : tree)
        if (o.shown && o.kind == "button" && o.box[2] - o.box[0] < 100 && x >= o.box[0] &&
            x <= o.box[2] && y >= o.box[1] && y <= o.box[3])
            return o.state == 2 ? 1 : (o.state == 1 ? 0 : -1);
    return -1;
}

TEST(ResamplingReplayGainRun, ModesAndGainsSetInTheDialogsReachTheWavAndTheSettingsRow) {
    // Timed by the sound; the dialogs' code runs under the sanitizers in
    // the in-process tests.
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process dialog tests drive this code");
    const std::string sweep = DspTrack(kDspSweep), sine = DspTrack(kDspSine1k);
    const std::string first = DspTrack(kDspAlbumFirst), lead = DspTrack(kDspSine440);
    ASSERT_TRUE(fs::exists(sweep) && fs::exists(sine) && fs::exists(first)) << sweep;
    ProgramSandbox box("resampling-replay-gain-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string sources[kRrTrackCount] = {lead, sweep, sweep, sine, first, first};
    constexpr int kTagged = 4, kUntagged = 5, kSine = 3;
    std::vector<std::string> tracks;
    for (int i = 0; i < kRrTrackCount; ++i) {
        const std::string name = kRrTracks[i].file;
        tracks.push_back(music + "/" + name);
        // The lead-in is heard by no check: its first seconds (sox's cut)
        // outlast the first start.
        if (i == 0)
            ASSERT_TRUE(kt::Run({"sox", sources[i], tracks.back(), "trim", "0",
                                 std::to_string(static_cast<int>(kRrTracks[i].seconds))}));
        else
            fs::copy_file(sources[i], tracks.back());
        // Their own titles, and no album: the list is the folder's, and
        // only the tagged track keeps its ReplayGain tags.
        std::vector<std::string> edit = {"metaflac", "--remove-tag=TITLE", "--remove-tag=ALBUM",
                                         "--remove-tag=TRACKNUMBER"};
        if (i != kTagged) edit.push_back("--remove-all-tags");
        edit.push_back("--set-tag=TITLE=" + name.substr(0, name.size() - 5));
        edit.push_back(tracks.back());
        ASSERT_TRUE(kt::Run(edit));
        ASSERT_TRUE(kt::Run({"touch", "-d", "2026-01-01 10:0" + std::to_string(i), tracks.back()}));
    }
    const double albumGain = TagGain(tracks[kTagged], "REPLAYGAIN_ALBUM_GAIN");
    ASSERT_FALSE(std::isnan(albumGain));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // No fades to move the levels; the list's opening hint off.
    StopWithoutFade(db, true);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', "
           "json('false'), '$.settings.dsp.dither.active', json('false'));");

    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    s << "await \"track change: \\\"b sweep\\\"\"\n"
      << "dialog RESAMPLING-SETUP\nframes 10\n"
      << "tap " << kAudiophileX << " " << kAudiophileY << "\nframes 10\n"
      << "tap " << kRrDoneX << " " << kRrBarY << "\nframes 10\n"
      << "await \"track change: \\\"c sine\\\"\"\n"
      << "dialog RESAMPLING-SETUP\nframes 10\n"
      << "dump " << ScriptWord(file("resampling.txt")) << "\n"
      << "shot " << ScriptWord(file("resampling.png")) << "\n"
      << "tap " << kRrDoneX << " " << kRrBarY << "\nframes 10\n"
      << "dialog RG-SETUP\nframes 10\n"
      << "tap " << kAlbumSwitchX << " " << kAlbumSwitchY << "\nframes 10\n"
      << ScriptTypeInto(kDefaultValueX, kDefaultValueY, "-9") << "dump "
      << ScriptWord(file("rg.txt")) << "\n"
      << "shot " << ScriptWord(file("rg.png")) << "\n"
      << "tap " << kRrDoneX << " " << kRrBarY << "\nframes 10\n"
      << "await \"now playing: state 0\"\n";
    const std::string script = file("script.txt");
    WriteText(script, s.str());
    const std::string wav = file("out.wav");
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + wav, "--rate", std::to_string(kOutRate),
                  "--loop", "off", "--music", music, "--script", script, "--run-ms",
                  std::to_string(kScriptRunBudgetMs), "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;
    EXPECT_EQ(log.find(": no dialog"), std::string::npos) << log;

    // What the taps made: the second row's radio button on (the dialog
    // opened again shows the player's mode), the album switch on, the
    // default value typed.
    EXPECT_EQ(1, SwitchOnAt(ReadObjectTree(file("resampling.txt")), kAudiophileX, kAudiophileY));
    const std::vector<SDumpedObject> rg = ReadObjectTree(file("rg.txt"));
    EXPECT_EQ(1, SwitchOnAt(rg, kAlbumSwitchX, kAlbumSwitchY));
    EXPECT_TRUE(ShowsText(rg, "-9.00")) << ReadWholeFile(file("rg.txt"));

    std::string soxiRate;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-r", wav}, soxiRate));
    EXPECT_EQ(std::to_string(kOutRate), soxiRate.substr(0, soxiRate.find('\n')));
    // sox's 96 kHz conversions of the tracks after the lead-in.
    std::vector<std::string> references;
    for (int i = 1; i < kRrTrackCount; ++i) {
        references.push_back(box.root.File("ref" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(kt::Run({"sox", tracks[i], "-e", "floating-point", "-b", "32",
                             references.back(), "rate", "-v", std::to_string(kOutRate)}));
    }
    std::string error;
    const std::map<std::string, double> m = RrMeasure(wav, references, &error);
    ASSERT_TRUE(m.count("frequency.4")) << error;
    // Track i of the list is reference i - 1.
    const auto at = [&m](const char* key, int track) {
        return m.at(key + std::string(".") + std::to_string(track - 1));
    };
    EXPECT_EQ(0, m.at("nonfinite"));
    for (int i = 2; i < kRrTrackCount; ++i)
        EXPECT_NEAR(at("start", i - 1) + kRrTracks[i - 1].seconds, at("start", i), 1.0)
            << "tracks in order, back to back: " << i;
    // The two modes: the second sweep's images lower, its spectrum closer
    // to sox's.
    EXPECT_LT(at("images", 2), at("images", 1) - 1.0);
    EXPECT_LT(at("dev", 2), at("dev", 1));
    // The sine at its frequency; its end, after Done, 9 dB down.
    EXPECT_NEAR(1000.0, at("frequency", kSine), 0.5);
    const std::vector<double> sourceRms =
        SourceRms(box, {{tracks[kSine], 10}, {tracks[kTagged], 4}});
    const double sineRms = sourceRms[0];
    EXPECT_NEAR(-9.0, at("last", kSine) - sineRms, 0.05);
    // The tagged track at its album gain, its untagged copy at the default.
    const double firstRms = sourceRms[1];
    EXPECT_NEAR(albumGain, at("rms", kTagged) - firstRms, 0.05);
    EXPECT_NEAR(-9.0, at("rms", kUntagged) - firstRms, 0.05);

    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(misc.find("ResampleQ:audiophile;"), std::string::npos) << misc;
    EXPECT_NE(misc.find("ReplayGainType:album;"), std::string::npos) << misc;
    EXPECT_NE(misc.find("ReplayGainDefV:-9"), std::string::npos) << misc;

    // A second start reads them back: both dialogs show them.
    std::ostringstream again;
    again << "frames 30\ndialog RESAMPLING-SETUP\nframes 10\n"
          << "dump " << ScriptWord(file("resampling-again.txt")) << "\n"
          << "tap " << kRrDoneX << " " << kRrBarY << "\nframes 10\n"
          << "dialog RG-SETUP\nframes 10\n"
          << "dump " << ScriptWord(file("rg-again.txt")) << "\n";
    const std::string againScript = file("again.txt");
    WriteText(againScript, again.str());
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "null", "--script", againScript, "--run-ms",
              std::to_string(kScriptRunBudgetMs), "--log", box.Log()})));
    EXPECT_EQ(1,
              SwitchOnAt(ReadObjectTree(file("resampling-again.txt")), kAudiophileX, kAudiophileY));
    const std::vector<SDumpedObject> rgAgain = ReadObjectTree(file("rg-again.txt"));
    EXPECT_EQ(1, SwitchOnAt(rgAgain, kAlbumSwitchX, kAlbumSwitchY));
    EXPECT_TRUE(ShowsText(rgAgain, "-9.00"));
}

}  // namespace resampling_replay_gain_run
}  // namespace ovix::mp::host::testing
