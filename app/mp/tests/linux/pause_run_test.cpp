// A pause on the program's first start, through the script's commands: the
// first track paused 0.9 s in, held until the library reload that the first
// scan's update brings two seconds later has run, and played again. What
// the WAV holds against flac -d's samples of the noise track: the track
// from its start, the pause's fade into silence, and the play going on with
// the source frame after the last one faded, not from the track's start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace pause_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The pause comes 0.9 s (56 frames) after the play started; the play once
// the reload has run and half a second more of the pause has reached the
// WAV; a second of the track follows.
constexpr char kPauseSteps[] =
    "await \"now playing: state 1\"\n"
    "frames 56\n"
    "cmd 0 1 0 0 0\n"
    "await \"library reload\"\n"
    "frames 30 500\n"
    "cmd 1 1 0 0 0\n"
    "await \"now playing: state 1\"\n"
    "frames 60 1000\n";

TEST(PauseRun, AFirstStartsEarlyPauseKeepsThePositionThroughTheLibraryReload) {
    ProgramSandbox box("early-pause-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Noise: every four frames stand once in the track.
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "12",
                         "whitenoise", "vol", "0.3"}));
    const std::string raw = box.root.File("noise.raw");
    ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                         "--sign=signed", "-o", raw, song}));
    const std::vector<float> source = ReferenceSamples(raw, 16);
    ASSERT_EQ(source.size(), 44100u * 12 * 2);

    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, kPauseSteps);
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(),
                {"--script", steps, "--loop", "off", "--music", music, "--audio", "file:" + wav});
    const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;

    // The reload came while the track was paused: after the pause, before
    // the play.
    ExpectReloadWhilePaused(log, "command 0 flags 1", "command 1 flags 1");
    if (HasFatalFailure()) return;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    EXPECT_EQ(PauseAndPlayOfSource(played, source, 44100 / 2), "") << log;
}

}  // namespace pause_run
}  // namespace ovix::mp::host::testing
