// The hardware set-up in the real program, headless, over a sox-made track
// (a 1 kHz sine on the left, noise on the right) played into a WAV, with a test HOME whose
// .asoundrc makes ALSA's default device a null PCM (the device the engine's ALSA driver lists and
// the output opens; the WAV only replaces where the sound goes):
// - the script's `dialog HW-SETUP` opens it, as the main screen's preamp
//   button does: the information rows (CPU as lscpu names it, the device,
//   44100 Hz), the dither and reversed stereo switches and the frequency
//   row, drawn at 480x800;
// - reversed stereo switched on, and in the frequency row's chooser (the
//   default and the rates the device takes) 96000 picked, Done: the
//   device's row of the output device table holds 96000 (sqlite3), the
//   output opens again and the WAV is written at 96000 Hz (soxi), the
//   tone's peak at 1000 Hz on the right, the left the source's right (its
//   cross-correlation with sox's 96 kHz conversion of the track);
// - after a restart the stored configuration still holds: the new WAV is
//   96000 Hz from its start, the channels still swapped, and the dialog
//   shows 96000.
// And the device's speaker set-up with the upmix switch: how a stereo track
// spreads over a six-channel WAV (below).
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
namespace hardware_setup_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kHwAsoundrc[] = "pcm.!default { type null }\n";
constexpr const char* kHwWindow = "HW-SETUP";

// One headless run over `music` with `steps` as its script, its sound into
// `wav`; the log it wrote.
std::string RunHwScript(const ProgramSandbox& box, const std::string& music, const std::string& wav,
                        const std::string& steps) {
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    fs::remove(box.Log());
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop",
                                      "off", "--music", music, "--script", script, "--run-ms",
                                      std::to_string(kScriptRunBudgetMs), "--log", box.Log()})));
    return ReadWholeFile(box.Log());
}

std::string SoxiRate(const std::string& wav) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"soxi", "-r", wav}, out)) << wav;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The texts of the shown labels inside the window `id`.
std::vector<std::string> WindowTexts(const std::vector<SDumpedObject>& tree, const char* id) {
    const int window = FindObject(tree, id, true);
    return window >= 0 ? LabelTexts(tree, window) : std::vector<std::string>{};
}

// The centre of the shown name label whose text is `text` in window `id`.
std::pair<int, int> RowAt(const std::vector<SDumpedObject>& tree, const char* id,
                          const std::string& text) {
    const int window = FindObject(tree, id, true);
    if (window < 0) return {-1, -1};
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.name == "Lbl[NAME]" && o.text == text) return {o.CentreX(), o.CentreY()};
    }
    return {-1, -1};
}

// lscpu's model name, or empty.
std::string LscpuModel() {
    std::string out;
    if (!kt::RunCapture({"lscpu"}, out)) return {};
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Model name:", 0) == 0) return line.substr(line.find_first_not_of(" ", 11));
    return {};
}

// The text of the shown line label under the frequency row's name.
std::string FrequencyRowText(const std::vector<SDumpedObject>& tree) {
    const int window = FindObject(tree, kHwWindow, true);
    if (window < 0) return {};
    int top = -1;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.name == "Lbl[NAME]" && o.text == "Frequency (Device)") top = o.box[3];
    }
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (top >= 0 && o.shown && o.kind == "label" && o.name.empty() && o.box[1] >= top &&
            o.box[1] < top + 30)
            return o.text;
    }
    return {};
}

// How well channel `of_reference` of the reference matches channel
// `of_wav` of the WAV (1 for the same signal), as a measure's command.
std::vector<std::string> ChannelMatch(const std::string& reference, const std::string& wav,
                                      int of_reference, int of_wav) {
    return {"lag",
            reference,
            wav,
            "--cha",
            std::to_string(of_reference),
            "--chb",
            std::to_string(of_wav)};
}

// The WAV's tone in channel `channel` over two seconds from `from` is at
// 1 kHz, and the source's right (noise) is the WAV's left: the two
// resamplers' noise differs near the top of the band, so the match is well
// under 1, but the source's right does not reach the WAV's right at all.
// The three measures in one run of the script.
void ExpectToneAndSwapped(const std::string& reference, const std::string& wav, const char* from,
                          int channel) {
    std::string error;
    std::vector<std::map<std::string, double>> measured =
        DspMeasureEach({{"frequency", wav, "--from", from, "--seconds", "2"},
                        ChannelMatch(reference, wav, 1, 0),
                        ChannelMatch(reference, wav, 1, 1)},
                       &error);
    for (const std::map<std::string, double>& m : measured) EXPECT_FALSE(m.empty()) << error;
    const std::string tone = "frequency." + std::to_string(channel);
    EXPECT_NEAR(measured[0].count(tone) ? measured[0][tone] : 0.0, 1000.0, 0.5) << wav;
    const double swapped = measured[1].count("match") ? measured[1]["match"] : 0.0;
    const double straight = measured[2].count("match") ? measured[2]["match"] : 0.0;
    EXPECT_GT(swapped, 0.3) << wav;
    EXPECT_LT(straight, 0.05) << wav;
}

TEST(HardwareSetupRun, TheDeviceRateChosenReachesTheWavAndHoldsAfterARestart) {
    if (!ProgramOnPath("soxi") || !ProgramOnPath("sqlite3"))
        GTEST_SKIP() << "sox and sqlite3 are needed";
    ProgramSandbox box("hardware-setup-run");
    ASSERT_TRUE(box.root.ok());
    WriteText(box.home + "/.asoundrc", kHwAsoundrc);
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // A 1 kHz sine on the left, noise on the right.
    const std::string track = music + "/tone-noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", track, "synth",
                         "10", "sine", "1000", "whitenoise", "gain", "-20"}));
    // The track at the device's new rate, as sox makes it.
    const std::string reference = box.root.File("reference-96k.wav");
    ASSERT_TRUE(kt::Run({"sox", track, "-r", "96000", reference}));
    ASSERT_EQ(RunFirstStart(box, {"--music", music}), 0) << ReadWholeFile(box.Log());

    const auto file = [&](const char* name) { return box.root.File(name); };
    // At 480x800 the list shows six rows: the wheel brings the frequency
    // row up (its button at 447 659), and two notches in the chooser put
    // 96000's switch at 437 578; both are checked against the dumps below.
    std::ostringstream s;
    s << "await \"now playing: state 1\"\n";
    s << "dialog " << kHwWindow << "\nframes 20\n";
    s << "dump " << ScriptWord(file("dialog.txt")) << "\nshot " << ScriptWord(file("dialog.png"))
      << "\n";
    s << "move 240 500\nwheel 5\nframes 30\n";
    s << "dump " << ScriptWord(file("scrolled.txt")) << "\n";
    s << "tap 465 499\nframes 10\n";
    s << "tap 447 659\nframes 60\n";
    s << "move 240 500\nwheel 2\nframes 30\n";
    s << "dump " << ScriptWord(file("chooser.txt")) << "\nshot " << ScriptWord(file("chooser.png"))
      << "\n";
    s << "tap 437 578\nframes 20\n";
    s << "tap 373 773\nframes 20\n";
    s << "dump " << ScriptWord(file("picked.txt")) << "\n";
    s << "tap 373 773\nframes 10\n";
    s << "await \"device configuration stored\"\nawait \"output reopened\"\n";
    s << "await \"now playing: state 0\"\n";
    const std::string log = RunHwScript(box, music, file("first.wav"), s.str());
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The information rows: the processor as lscpu names it, the device's
    // rate before the change.
    const std::vector<std::string> texts =
        WindowTexts(ReadObjectTree(file("dialog.txt")), kHwWindow);
    const std::string model = LscpuModel();
    const bool cpu_shown = std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return !model.empty() && t.rfind(model, 0) == 0;
    });
    EXPECT_TRUE(model.empty() || cpu_shown) << model;
    for (const char* shown : {"CPU", "VEC", "DRV", "Channels", "Frequency", "44100", "Bits",
                              "Latency", "Dither", "Reverse Stereo", "Device (Recording)"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    // Where the taps went.
    EXPECT_EQ(RowAt(ReadObjectTree(file("scrolled.txt")), kHwWindow, "Frequency (Device)").second,
              649);
    const std::vector<SDumpedObject> chooser = ReadObjectTree(file("chooser.txt"));
    bool rate_row = false;
    for (const SDumpedObject& o : chooser)
        rate_row =
            rate_row || (o.shown && o.text == "96000" && o.box[1] < 578 && o.box[3] + 20 > 578);
    EXPECT_TRUE(rate_row) << ReadWholeFile(file("chooser.txt"));
    EXPECT_EQ(FrequencyRowText(ReadObjectTree(file("picked.txt"))), "96000")
        << "the choice shows before Done";

    // Done stored the rate in the device's row and opened the output again:
    // the WAV written since is at 96000 Hz, the tone at 1 kHz.
    const std::string db = LibraryDatabase(box);
    EXPECT_EQ(Sqlite(db,
                     "SELECT json_extract(data, '$.settings.frequency.value') FROM audio_devices "
                     "WHERE name = 'default'"),
              "96000");
    // Reversed stereo with it: the tone on the right, the noise on the left.
    EXPECT_EQ(SoxiRate(file("first.wav")), "96000");
    ExpectToneAndSwapped(reference, file("first.wav"), "0.5", 1);

    // A restart: the stored configuration holds from the start, and the
    // dialog shows it.
    std::ostringstream again;
    again << "await \"now playing: state 1\"\n";
    again << "dialog " << kHwWindow << "\nframes 20\n";
    again << "dump " << ScriptWord(file("again.txt")) << "\n";
    again << "move 240 500\nwheel 5\nframes 30\n";
    again << "dump " << ScriptWord(file("again-scrolled.txt")) << "\n";
    again << "key Escape\nframes 10\nawait \"now playing: state 0\"\n";
    const std::string log2 = RunHwScript(box, music, file("second.wav"), again.str());
    EXPECT_NE(log2.find("script done: stopping"), std::string::npos) << log2;
    EXPECT_EQ(SoxiRate(file("second.wav")), "96000");
    ExpectToneAndSwapped(reference, file("second.wav"), "1", 1);
    const std::vector<std::string> texts2 =
        WindowTexts(ReadObjectTree(file("again.txt")), kHwWindow);
    EXPECT_NE(std::find(texts2.begin(), texts2.end(), "96000"), texts2.end())
        << "the device's rate in the information row";
    EXPECT_EQ(FrequencyRowText(ReadObjectTree(file("again-scrolled.txt"))), "96000");
}

// The WAV's channels against the track's decoded samples spread by a
// matrix given as rows (one an output channel, its gains of the left and
// right input: "1,0;0,1;..."): from the WAV's first sounding frame, which
// the track's samples found there place, every frame of the track is
// compared. Prints the frames compared and the largest difference.
constexpr char kSpreadCheck[] = R"(
import struct, sys
import numpy as np
wav, raw, rows = sys.argv[1], sys.argv[2], sys.argv[3]
m = np.array([[float(g) for g in r.split(',')] for r in rows.split(';')])
data = open(wav, 'rb').read()
at, channels, out = 12, 0, None
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    if kind == b'fmt ':
        channels = struct.unpack('<H', data[at + 10:at + 12])[0]
    if kind == b'data':
        out = np.frombuffer(data[at + 8:at + 8 + size], '<f4').reshape(-1, channels)
    at += 8 + size + (size & 1)
if out is None or channels != m.shape[0]:
    print(0, 'channels', channels)
    sys.exit(0)
source = np.fromfile(raw, '<i2').reshape(-1, 2).astype(np.float64) / 32768.0
expected = source @ m.T
sounding = np.nonzero(np.abs(out).sum(axis=1))[0]
if len(sounding) == 0:
    print(0, 'silence')
    sys.exit(0)
first = sounding[0]
# Where in the track the WAV's sound begins: the sum of its channels over
# its first 2048 frames found in the sum of the spread track's (the noise
# makes the place unique; the sine alone repeats every 441 frames).
probe = out[first:first + 2048].astype(np.float64).sum(axis=1)
at = int(np.argmax(np.correlate(expected.sum(axis=1), probe, 'valid')))
n = min(len(out) - first, len(expected) - at)
print(n, np.abs(out[first:first + n].astype(np.float64) - expected[at:at + n]).max())
)";

// A stereo track (a sine on the left, noise on the right) played into a
// six-channel WAV (two for mono mode): the speaker set-up of the device
// (its row of the output device table, where the output set-up stores it),
// the current profile's upmix and the mono mode are set with sqlite3 before
// each start. Sample for sample against numpy's spread of flac's decoding of
// the track: with upmix on, the plain 5.1 layout mixes by the layouts (the
// centre and the low frequencies 0.70710677 of each side, the back speakers
// the sides), the 6-way Y split gives each speaker the side its label names
// ("L, R, L (sL), R (sR), L (C), R (LFE)"); with upmix off only the front
// pair sounds; mono mode with upmix on gives both speakers of a stereo
// output half of each side. The mono mode given as the README gives an item
// of the row, `--setting MonoMode=...` over a stored row that says the
// other, is the one the sound follows (on and off), and stays stored; an
// up-mix given so against the profile's is the profile's (the log says so).
TEST(HardwareSetupRun, UpmixSpreadsAStereoTrackAsTheSpeakerSetupSays) {
    if (!ProgramOnPath("flac") || !ProgramOnPath("sqlite3") ||
        !kt::RunPython({"-c", "import numpy"}))
        GTEST_SKIP() << "flac, sqlite3 and Debian's python3 with numpy are needed";
    ProgramSandbox box("upmix-run");
    ASSERT_TRUE(box.root.ok());
    WriteText(box.home + "/.asoundrc", kHwAsoundrc);
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string track = music + "/tone-noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", track, "synth",
                         "2", "sine", "1000", "whitenoise", "gain", "-6"}));
    const std::string raw = box.root.File("track.raw");
    ASSERT_TRUE(DecodeFlacRaw(track, raw));
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "alsa"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // No fades, no peak gain and no dither to move a sample.
    StopWithoutFade(db);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', "
           "json('false'), '$.settings.dsp.dither.active', json('false'));");
    const std::string misc = "SELECT data FROM settings WHERE name = 'SETTING__MISC'";
    ASSERT_NE(Sqlite(db, misc).find(";Upmix:1;"), std::string::npos) << Sqlite(db, misc);
    ASSERT_NE(Sqlite(db, misc).find(";MonoMode:0;"), std::string::npos) << Sqlite(db, misc);

    const std::string a = "0.70710677";
    struct SCase {
        const char* speakers;
        bool upmix, mono;
        std::string rows;            // FL FR FC LFE BL BR (FL FR for stereo)
        bool monoBySetting = false;  // --setting gives the mono mode, the row the other
    } const cases[] = {
        {"SPKR_SETUP__51", true, false, "1,0;0,1;" + a + "," + a + ";" + a + "," + a + ";1,0;0,1"},
        {"SPKR_SETUP__51_Y-WAY", true, false, "1,0;0,1;1,0;0,1;1,0;0,1"},
        {"SPKR_SETUP__51", false, false, "1,0;0,1;0,0;0,0;0,0;0,0"},
        {"SPKR_SETUP__STEREO", true, true, "0.5,0.5;0.5,0.5"},
        {"SPKR_SETUP__STEREO", true, true, "0.5,0.5;0.5,0.5", true},
        {"SPKR_SETUP__STEREO", true, false, "1,0;0,1", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.speakers) + (c.upmix ? ", upmix" : ", no upmix") +
                     (c.mono ? ", mono" : "") + (c.monoBySetting ? " by --setting" : ""));
        const std::string on = c.upmix ? "1" : "0", given = c.mono ? "1" : "0";
        const std::string mono = c.mono != c.monoBySetting ? "1" : "0";
        Sqlite(db, std::string("UPDATE audio_devices SET data = json_set(data, ") +
                       "'$.settings.channels.value', '" + c.speakers +
                       "') WHERE name = 'default';"
                       "UPDATE profiles SET data = json_set(data, '$.settings.hw.upmix', json('" +
                       (c.upmix ? "true" : "false") +
                       "'));"
                       "UPDATE settings SET data = replace(replace(replace(replace(data, "
                       "';Upmix:0;', ';Upmix:" +
                       on + ";'), ';Upmix:1;', ';Upmix:" + on + ";'), ';MonoMode:0;', ';MonoMode:" +
                       mono + ";'), ';MonoMode:1;', ';MonoMode:" + mono +
                       ";') WHERE name = "
                       "'SETTING__MISC';");
        ASSERT_EQ(Sqlite(db,
                         "SELECT json_extract(data, '$.settings.channels.value') FROM "
                         "audio_devices WHERE name = 'default'"),
                  c.speakers);
        // Without a surface: nothing is drawn, the sound is the same.
        const std::string wav = box.root.File("out.wav");
        const std::string script = box.root.File("steps.txt");
        WriteText(script, "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n");
        fs::remove(box.Log());
        std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
        for (const std::string& more :
             {std::string("--audio"), "file:" + wav, std::string("--loop"), std::string("off"),
              std::string("--music"), music, std::string("--script"), script})
            args.push_back(more);
        if (c.monoBySetting) {
            for (const std::string& item :
                 {"MonoMode=" + given, std::string("Upmix=") + (c.upmix ? "0" : "1")}) {
                args.push_back("--setting");
                args.push_back(item);
            }
        }
        EXPECT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                             box.root.File("err.txt")),
                  0);
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
        EXPECT_NE(Sqlite(db, misc).find(";MonoMode:" + given + ";"), std::string::npos)
            << Sqlite(db, misc);
        EXPECT_NE(Sqlite(db, misc).find(";Upmix:" + on + ";"), std::string::npos)
            << Sqlite(db, misc);
        EXPECT_EQ(CountOf(log, "setting Upmix: the audio profile's option, left as it is"),
                  c.monoBySetting ? 1u : 0u);
        std::string compared;
        ASSERT_TRUE(kt::RunPythonCapture({"-c", kSpreadCheck, wav, raw, c.rows}, compared));
        std::istringstream words(compared);
        long frames = 0;
        double largest = 1.0;
        words >> frames >> largest;
        EXPECT_GT(frames, 66150) << compared;  // three quarters of the track
        EXPECT_LT(largest, 1e-6) << compared;
    }
}

// The mono mode given as the README gives an item of the row on the start
// that makes the library (no settings row yet): that start plays in mono
// already, and stores it. A track sounding on its left side alone comes out
// on both sides alike, its right side silent without the item.
TEST(HardwareSetupRun, AMonoModeGivenOnTheFirstStartHoldsOnThatStart) {
    if (!ProgramOnPath("sqlite3")) GTEST_SKIP() << "sqlite3 is needed";
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "MonoMode=1" : "no item");
        ProgramSandbox box(mono ? "first-mono-run" : "first-stereo-run");
        ASSERT_TRUE(box.root.ok());
        const std::string music = box.root.File("music");
        fs::create_directories(music);
        ASSERT_TRUE(kt::Run({"sox",   "-R",    "-n",   "-r",   "44100",
                             "-c",    "2",     "-b",   "16",   music + "/left.flac",
                             "synth", "2",     "sine", "1000", "sine",
                             "1000",  "remix", "1",    "0",    "gain",
                             "-6"}));
        const std::string wav = box.root.File("out.wav"), script = box.root.File("steps.txt");
        WriteText(script, "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n");
        std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
        args.insert(args.end(), {"--audio", "file:" + wav, "--loop", "off", "--music", music,
                                 "--script", script});
        if (mono) args.insert(args.end(), {"--setting", "MonoMode=1"});
        ASSERT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                             box.root.File("err.txt")),
                  0)
            << ReadWholeFile(box.Log());
        const std::string log = ReadWholeFile(box.Log());
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        const SWaveSamples played = PlayerWave(wav);
        ASSERT_EQ(played.channels, 2u) << log;
        double left = 0, right = 0, apart = 0;
        for (size_t i = 0; i + 1 < played.samples.size(); i += 2) {
            left += played.samples[i] * played.samples[i];
            right += played.samples[i + 1] * played.samples[i + 1];
            const double d = played.samples[i] - played.samples[i + 1];
            apart += d * d;
        }
        // Most of the track sounds, on the left at least.
        ASSERT_GT(left, 0.01 * played.samples.size()) << log;
        if (mono) {
            EXPECT_LT(apart, 1e-6 * left) << log;
        } else {
            EXPECT_LT(right, 1e-6 * left) << log;
        }
        const std::string stored =
            Sqlite(LibraryDatabase(box), "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
        EXPECT_NE(stored.find(std::string(";MonoMode:") + (mono ? "1" : "0") + ";"),
                  std::string::npos)
            << stored;
    }
}

}  // namespace hardware_setup_run
}  // namespace ovix::mp::host::testing
