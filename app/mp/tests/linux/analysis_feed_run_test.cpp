// The analysis feed on the real program, as far as the program shows it
// without its meters on screen: a sox sine at -20 dBFS plays headless
// through the file output with the automatic gain on (the stored default);
// the automatic gain's thread received the analyser's levels (it logs the
// first, near the sine's level), and neither the listener on the output nor
// the automatic gain (no excess over full scale) changed what was written:
// the WAV reads sox's level of the source. And the automatic gain's law
// over a square wave past full scale (below).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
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
namespace analysis_feed_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// sox's "RMS lev dB" of a file's first channel.
double RmsDb(const std::string& file) {
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture({"sox", file, "-n", "remix", "1", "stats"}, out, &err));
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("RMS lev dB", 0) == 0) return std::stod(line.substr(10));
    ADD_FAILURE() << err;
    return 0.0;
}

TEST(AnalysisFeedRun, PlayedLevelsReachTheAutomaticGain) {
    ProgramSandbox box("analysis-feed-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string tone = music + "/tone.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "2",
                         "sine", "1000", "vol", "0.1"}));
    const std::string wav = box.root.File("out.wav");
    std::vector<std::string> args = box.Arguments(3500);
    for (const std::string& a : {std::string("--loop"), std::string("off"), std::string("--audio"),
                                 "file:" + wav, std::string("--music"), music})
        args.push_back(a);
    EXPECT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                         box.root.File("err.txt")),
              0);
    const std::string log = ReadWholeFile(box.Log());
    const std::string first = "automatic gain: levels from the analyser (";
    const size_t at = log.find(first);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("output listener of the level analysis"), std::string::npos);
    EXPECT_EQ(log.find("CPlayer::AttachDSPDataListener: not available"), std::string::npos);
    // The source's level, unchanged by the listener (-23 dB RMS: -20 dBFS).
    const double source = RmsDb(tone);
    EXPECT_NEAR(source, -23.01, 0.05);
    // Against a full-scale sine: -20 dB (the first block may hold the
    // sine's start, or silence before it).
    const double firstDb = std::strtod(log.c_str() + at + first.size(), nullptr);
    EXPECT_TRUE(std::fabs(firstDb - (source + 3.0103)) < 1.0 || firstDb <= -119.0) << firstDb;
    // The WAV holds the sine and the silence after it; its loudest second
    // is the sine at the source's level.
    const std::string part = box.root.File("part.wav");
    ASSERT_TRUE(kt::Run({"sox", wav, part, "trim", "0.5", "1"}));
    EXPECT_NEAR(RmsDb(part), source, 0.1);
}

// A square wave of 44-frame periods (1002 Hz) at amplitude 0.88 on both
// channels, 5 s of 16-bit samples into argv[1].
constexpr char kLoudSquare[] = R"(
import sys
import numpy as np
t = np.arange(44100 * 5)
x = np.round(np.where((t // 22) % 2 == 0, 0.88, -0.88) * 32768).astype('<i2')
np.repeat(x[:, None], 2, axis=1).tofile(sys.argv[1])
)";

// The gain's course in the WAV argv[1] against the track's samples argv[2]
// (16-bit stereo), from the WAV's first sounding frame (the track's first):
// "level" the track's level as the analyser measures it (10 log10 of twice
// the mean square of 440 samples over 441); "plateaus" the gains (dB) it
// plays at, each for 441 frames or more, in order; "last" the seconds the
// last one lasts; "untouched" the largest difference from the track while
// the first one plays.
constexpr char kGainCourse[] = R"(
import struct, sys
import numpy as np
data = open(sys.argv[1], 'rb').read()
at, channels, out = 12, 0, None
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    if kind == b'fmt ':
        channels = struct.unpack('<H', data[at + 10:at + 12])[0]
    if kind == b'data':
        out = np.frombuffer(data[at + 8:at + 8 + size], '<f4').reshape(-1, channels)[:, 0]
    at += 8 + size + (size & 1)
x = np.fromfile(sys.argv[2], '<i2').reshape(-1, 2)[:, 0].astype(np.float64) / 32768.0
first = np.nonzero(out)[0][0]
n = min(len(out) - first, len(x))
out, x = out[first:first + n].astype(np.float64), x[:n]
print('level', 10 * np.log10(2 * np.sum(x[:440] ** 2) / 441))
gain = 20 * np.log10(np.abs(out / x))
plateaus, start, length, firstEnd = [], 0, 0, 0
for i in range(1, len(gain) + 1):
    if i == len(gain) or abs(gain[i] - gain[i - 1]) > 1e-4:
        if i - start >= 441:
            plateaus.append(gain[start])
            length = i - start
            if len(plateaus) == 1:
                firstEnd = i
        start = i
print('plateaus', *plateaus)
print('last', length / 44100.0)
print('untouched', np.abs(out[:firstEnd] - x[:firstEnd]).max())
)";

// The automatic gain switched on by its main-screen button while a square
// wave plays at -1.1 dBFS (+1.9 dB as the analyser measures a square),
// played into a WAV and read back against the track's own samples. The
// law: at its stored sensitivity 1 the smoothed level is each measurement's
// 10 log10(2 x mean square), and a measurement past full scale (twice its
// mean square 1.01 or more) lowers the preamp by that level, to the
// millibel. So before the switch the track plays untouched although it is
// past full scale; after it the gain only falls, each step the level of the
// track at a gain it played at before (measurements of sound made before a
// step may come after it) that was past full scale, until the level stays
// below full scale to the end. (Several steps may fall within one block.)
TEST(AnalysisFeedRun, TheAutomaticGainLowersThePreampByEachLevelPastFullScale) {
    // The course is read sample by sample against the track, so one block
    // the real-time file output wrote late under the sanitizers' pace reads
    // as a wrong law; the law itself is checked in process by the analyser's
    // and the gain's own tests, which the sanitizer pass runs.
    KESTROV_SKIP_UNDER_SANITIZERS("the gain's in-process tests drive this law");
    if (!ProgramOnPath("flac") || !ProgramOnPath("sqlite3") ||
        !kt::RunPython({"-c", "import numpy"}))
        GTEST_SKIP() << "flac, sqlite3 and Debian's python3 with numpy are needed";
    ProgramSandbox box("automatic-gain-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string raw = box.root.File("square.raw"), track = music + "/square.flac";
    ASSERT_TRUE(kt::RunPython({"-c", kLoudSquare, raw}));
    ASSERT_TRUE(
        kt::Run({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                 "--channels=2", "--bps=16", "--sample-rate=44100", "-o", track, raw}));
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // The course is read against the track from its first frame on.
    PlayCurrentEntryNextFromItsStart(db);
    // The automatic gain off at the start, the preamp at 0 dB, nothing else
    // in the path.
    StopWithoutFade(db);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.agp.active', json('false'), "
           "'$.settings.dsp.preamp', 0.0, '$.settings.dsp.eq.active', json('false'), "
           "'$.settings.dsp.dither.active', json('false'));");
    // The main screen's automatic gain button at 480 x 800 (the dumps say
    // where and how it stands).
    constexpr int kAgpX = 332, kAgpY = 758;
    const std::string before = box.root.File("off.txt"), after = box.root.File("on.txt");
    const std::string wav = box.root.File("out.wav"), script = box.root.File("steps.txt");
    WriteText(script, "await \"now playing: state 1\"\nframes 60 1000\ndump " + ScriptWord(before) +
                          " now\ntap " + std::to_string(kAgpX) + " " + std::to_string(kAgpY) +
                          "\nframes 10\ndump " + ScriptWord(after) +
                          " now\nawait \"now playing: state 0\"\n");
    fs::remove(box.Log());
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop",
                                      "off", "--music", music, "--script", script, "--run-ms",
                                      std::to_string(kScriptRunBudgetMs), "--log", box.Log()})));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    for (const auto& [dump, state] : {std::pair{before, 1}, std::pair{after, 2}}) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int button = FindObject(tree, "But[AGP]", true);
        ASSERT_GE(button, 0) << ReadWholeFile(dump);
        const SDumpedObject& agp = tree[static_cast<size_t>(button)];
        EXPECT_NEAR(agp.CentreX(), kAgpX, 8);
        EXPECT_NEAR(agp.CentreY(), kAgpY, 8);
        EXPECT_EQ(agp.state & 3, state) << dump;
    }

    std::string course;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kGainCourse, wav, raw}, course));
    std::istringstream lines(course);
    double level = 0, last = 0, untouched = 1;
    std::vector<double> plateaus;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "level") words >> level;
        if (what == "last") words >> last;
        if (what == "untouched") words >> untouched;
        if (what == "plateaus")
            plateaus.assign(std::istream_iterator<double>(words), std::istream_iterator<double>());
    }
    // The full-scale mark: twice the mean square 1.01.
    const double mark = 10 * std::log10(1.01);
    const double step = 0.006;  // the preamp's millibel, and the level's float
    EXPECT_NEAR(level, 1.890, 0.001) << course;
    ASSERT_GE(plateaus.size(), 2u) << course << log;
    EXPECT_NEAR(plateaus[0], 0.0, 1e-4) << course;
    EXPECT_EQ(untouched, 0.0) << course;
    // Each fall between plateaus: one step of the law, or several that came
    // within a block (the gains between them never played): a sum of up
    // to four levels of the track at gains it played at before, each past
    // full scale.
    for (size_t i = 1; i < plateaus.size(); ++i) {
        const double fall = plateaus[i - 1] - plateaus[i];
        std::vector<double> steps;
        for (size_t j = 0; j < i; ++j)
            if (level + plateaus[j] >= mark) steps.push_back(level + plateaus[j]);
        const std::function<bool(double, int)> sums = [&](double left, int terms) {
            if (std::fabs(left) < step * terms) return terms > 0;
            if (terms == 4 || left < 0) return false;
            for (double s : steps)
                if (sums(left - s, terms + 1)) return true;
            return false;
        };
        EXPECT_TRUE(sums(fall, 0)) << "fall " << i << " of " << fall << " dB\n" << course;
    }
    EXPECT_LT(level + plateaus.back(), mark) << course;
    EXPECT_GT(last, 1.0) << course;
}

}  // namespace analysis_feed_run
}  // namespace ovix::mp::host::testing
