// A pause on the program's first start, through the script's commands: the
// first track paused 0.9 s in, held until the library reload that the first
// scan's update brings two seconds later has run, and played again. What
// the WAV holds against flac -d's samples of the noise track: the track
// from its start, the pause's fade into silence, and the play going on with
// the source frame after the last one faded, not from the track's start.
// And a stop with the rewind, then a play, of a list's first track: the
// three tracks from the first one's start, joined as flac -d gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "player_library.h"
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

// A stop with the rewind while the first of a list's three tracks plays,
// 0.64 s in (the first track, held in memory whole, has handed out its last
// chunk by the end of the stop's fade), then a play: the list plays again from the first track's
// first frame, the three tracks joined as flac -d gives them, nothing dropped.
constexpr char kStopThenPlaySteps[] =
    "await \"now playing: state 1\"\n"
    "frames 40\n"
    "cmd 0 1 2 0 0\n"
    "await \"now playing: state 0\"\n"
    "frames 10 200\n"
    "cmd 1 1 0 0 0\n"
    "await \"now playing: state 1\"\n"
    "await \"now playing: state 0\"\n";

TEST(PlaybackStopRun, APlayAfterAStopWithRewindPlaysTheListFromItsFirstTrackJoined) {
    ProgramSandbox box("stop-then-play-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Noise, each track its own: every four frames stand once in the three.
    std::vector<float> joined;
    std::string list = "#EXTM3U\n";
    for (const char* name : {"a", "b", "c"}) {
        const std::string song = music + "/" + name + ".flac";
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "2",
                             "whitenoise", "vol", "0.3"}));
        const std::string raw = box.root.File(std::string(name) + ".raw");
        ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                             "--sign=signed", "-o", raw, song}));
        const std::vector<float> part = ReferenceSamples(raw, 16);
        ASSERT_EQ(part.size(), 44100u * 2 * 2) << name;
        joined.insert(joined.end(), part.begin(), part.end());
        list += std::string(name) + ".flac\n";
    }
    WriteText(music + "/list.m3u", list);

    // The first start scans the folder; the list becomes the one played
    // last, at its first entry, which the next start plays.
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u");
    ASSERT_FALSE(guid.empty());
    const std::string db = LibraryDatabase(box);

    fs::remove(box.Log());
    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, kStopThenPlaySteps);
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(), {"--script", steps, "--loop", "off", "--audio", "file:" + wav});
    const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;

    // The first play up to the stop, then the three tracks whole in one run.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, joined, 441);
    ASSERT_GE(runs.size(), 2u) << log;
    EXPECT_EQ(runs[0].ref, 0u);
    const SSourceRun& last = runs.back();
    EXPECT_EQ(last.ref, 0u) << log;
    EXPECT_EQ(last.frames, joined.size() / 2)
        << "WAV frame " << last.wav << " on holds " << last.frames << " frames of the tracks\n"
        << log;
}

}  // namespace pause_run
}  // namespace ovix::mp::host::testing
