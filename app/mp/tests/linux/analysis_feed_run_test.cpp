// The analysis feed on the real program, as far as the program shows it
// without its meters on screen: a sox sine at -20 dBFS plays headless
// through the file output with the automatic gain on (the stored default);
// the automatic gain's thread received the analyser's levels (it logs the
// first, near the sine's level), and neither the listener on the output nor
// the automatic gain (no excess over full scale) changed what was written:
// the WAV reads sox's level of the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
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

}  // namespace analysis_feed_run
}  // namespace ovix::mp::host::testing
