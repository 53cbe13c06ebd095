// A pause on the program's first start, through the script's commands: the
// first track paused 0.9 s in, held until the library reload that the first
// scan's update brings two seconds later has run, and played again. What
// the WAV holds against flac -d's samples of the noise track: the track
// from its start, the pause's fade into silence, and the play going on with
// the source frame after the last one faded, not from the track's start.
// And a stop with the rewind, then a play, of a list's first track: the
// three tracks from the first one's start, joined as flac -d gives them.
// And a next during the pause's fade to a web file whose server answers
// after the fade: the next track plays.
#include <gtest/gtest.h>

#include <cmath>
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
    const std::vector<float> source = FlacSamples(song);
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
        const std::vector<float> part = FlacSamples(song);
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

// A web server that answers for one name only once the player's log holds
// a line with a given text (30 s at most), the other names at once:
//   late_server.py FOLDER PORT-FILE NAME LOG TEXT
// listens on a free loopback port and writes it to PORT-FILE.
constexpr char kLateServer[] = R"(
import http.server, os, sys, time
folder, port_file, late, log, text = sys.argv[1:6]
class Late(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=folder, **k)
    def send_head(self):
        if self.path.lstrip('/') == late:
            for _ in range(600):
                try:
                    if text.encode() in open(log, 'rb').read():
                        break
                except OSError:
                    pass
                time.sleep(0.05)
        return super().send_head()
    def log_message(self, *a):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Late)
open(port_file + '.new', 'w').write(str(server.server_address[1]))
os.rename(port_file + '.new', port_file)
server.serve_forever()
)";

// A next asked while a pause fades out, to an entry that opens in the
// background (a web file) and answers only after the fade has ended: the
// next track plays, as a local one does. What the WAV holds against
// flac -d's samples of that track: the track from its first frame on. Before,
// the fade's end stopped the play the open's answer was to start, and the
// player ended stopped on the next track.
TEST(PauseRun, ANextDuringThePausesFadeToATrackThatOpensLatePlaysIt) {
    ProgramSandbox box("pause-next-late-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = box.root.File("served");
    fs::create_directories(served);
    fs::create_directories(box.root.File("music"));
    const std::string first = box.root.File("first.flac"), next = served + "/next.flac";
    for (const std::string& song : {first, next})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "6",
                             "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(next);

    // The answer for the next track waits for the script's step after the
    // fade (half a second) has ended.
    WriteText(box.root.File("late.py"), kLateServer);
    const std::string portFile = box.root.File("port");
    SPortServer server;
    StartPortServer(server, box, "server",
                    {"/usr/bin/python3", box.root.File("late.py"), served, portFile, "next.flac",
                     box.Log(), "script line 7:"},
                    portFile);
    ASSERT_FALSE(server.port.empty()) << ReadWholeFile(box.root.File("server.err"));
    const std::string list = box.root.File("list.m3u");
    WriteText(list, "#EXTM3U\n" + first + "\nhttp://127.0.0.1:" + server.port + "/next.flac\n");

    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, "open " + ScriptWord(list) +
                         "\n"
                         "await \"track change: \\\"first\\\"\"\n"
                         "frames 30 500\n"
                         "cmd 0 1 0 0 0\n"
                         "cmd 2 1 0 0 0\n"
                         "frames 60 1500\n"
                         "frames 1\n"
                         "await \"track change: \\\"next.flac\\\"\"\n"
                         "frames 60 2000\n");
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(), {"--script", steps, "--loop", "off", "--music", box.root.File("music"),
                             "--audio", "file:" + wav});
    const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const size_t late = log.find("script line 7:");
    ASSERT_NE(late, std::string::npos) << log;
    EXPECT_NE(log.find("now playing: state 1", late), std::string::npos) << log;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, 44100 / 2);
    ASSERT_FALSE(runs.empty()) << "half a second of the next track unchanged\n" << log;
    EXPECT_EQ(runs[0].ref, 0u) << log;
    EXPECT_GE(runs[0].frames, 44100u) << log;
}

// The samples that sound in the WAV the output wrote (none without one: a
// stopped player may never open its file).
size_t SoundingSamples(const std::string& wav) {
    if (!fs::exists(wav) || fs::file_size(wav) <= 44) return 0;
    size_t sounding = 0;
    for (const float sample : PlayerWave(wav).samples)
        if (std::fabs(sample) > 1e-4f) ++sounding;
    return sounding;
}

// A stop while a web file's open waits for a server that holds its answer:
// the answer, once it comes, plays nothing (a slow server's track started
// after the listener stopped it, the stop answered as done). Opened alone
// (its request asks to play), as a list's entry (the list's play asks), and
// a web play list of two entries whose server holds the list: the list read
// after the stop is the queue, and plays nothing until the next play. And an
// audio interruption's pause instead of the stop (a call that comes while the
// track opens): the track does not start into it.
TEST(PauseRun, AStopWhileATrackOpensLateStaysStoppedWhenTheServerAnswers) {
    enum class EOpen { kAlone, kListEntry, kWebList };
    const struct {
        EOpen way;
        const char* halt;
        const char* name;
    } cases[] = {{EOpen::kAlone, "cmd 0 1 0 0 0", "stop-late-alone-run"},
                 {EOpen::kListEntry, "cmd 0 1 0 0 0", "stop-late-list-run"},
                 {EOpen::kWebList, "cmd 0 1 0 0 0", "stop-late-web-list-run"},
                 {EOpen::kAlone, "interrupt begin", "stop-late-interrupted-run"}};
    for (const auto& c : cases) {
        const EOpen way = c.way;
        const bool alone = way == EOpen::kAlone;
        SCOPED_TRACE(c.name);
        ProgramSandbox box(c.name);
        ASSERT_TRUE(box.root.ok());
        const std::string served = box.root.File("served");
        fs::create_directories(served);
        fs::create_directories(box.root.File("music"));
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                             served + "/late.flac", "synth", "3", "whitenoise", "vol", "0.3"}));
        // The answer waits for the script's step after the stop.
        WriteText(box.root.File("late.py"), kLateServer);
        const std::string portFile = box.root.File("port");
        SPortServer server;
        StartPortServer(
            server, box, "server",
            {"/usr/bin/python3", box.root.File("late.py"), served, portFile,
             way == EOpen::kWebList ? "two.m3u" : "late.flac", box.Log(), "script line 5:"},
            portFile);
        ASSERT_FALSE(server.port.empty()) << ReadWholeFile(box.root.File("server.err"));
        const std::string url = "http://127.0.0.1:" + server.port + "/late.flac";
        const std::string list = box.root.File("list.m3u");
        WriteText(list, "#EXTM3U\n" + url + "\n");
        WriteText(served + "/two.m3u", "#EXTM3U\n" + url + "\n" + url + "\n");
        const std::string opened = alone ? url
                                   : way == EOpen::kListEntry
                                       ? list
                                       : "http://127.0.0.1:" + server.port + "/two.m3u";
        const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
        // The library's first update comes first: the host's start asks it
        // for a play when nothing played before it.
        WriteText(steps,
                  "await \"ui message DB_UPDATED\"\n"
                  "open " +
                      ScriptWord(opened) +
                      "\n"
                      "frames 20 400\n" +
                      c.halt +
                      "\n"
                      "frames 1\n"
                      "frames 120 3000\n");
        std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
        args.insert(args.end(), {"--script", steps, "--loop", "off", "--music",
                                 box.root.File("music"), "--audio", "file:" + wav});
        const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                      box.root.File("err.txt"));
        const std::string log = ReadWholeFile(box.Log());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        const size_t stop = log.find("script line 4:");
        ASSERT_NE(stop, std::string::npos) << log;
        EXPECT_NE(log.find("stop: the open on its way plays on no answer", stop), std::string::npos)
            << log;
        // The late answer came: its track is the current one, not playing.
        EXPECT_NE(log.find("track change: \"late.flac\"", stop), std::string::npos) << log;
        EXPECT_EQ(log.find("now playing: state 1", stop), std::string::npos) << log;
        // Nothing sounds in what the output wrote.
        EXPECT_EQ(SoundingSamples(wav), 0u) << log;
    }
}

// A first start whose scan is still on its way while the listener opens a
// track and stops it before its file answers (a slow disk holds the file,
// which the scanned folder holds too, so the scan waits for it as well):
// the library's first update, after the disk answers, starts nothing. The
// start's play at that update is for a start that took up no track, and a
// track opened and stopped never played. Without a surface and with one.
TEST(PauseRun, ATrackOpenedAndStoppedDuringTheFirstScanStaysStoppedAtItsUpdate) {
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "headless" : "no surface");
        ProgramSandbox box(drawn ? "scan-stop-drawn-run" : "scan-stop-run");
        ASSERT_TRUE(box.root.ok());
        const std::string music = box.root.File("music");
        fs::create_directories(music);
        for (const char* name : {"a", "b", "opened"})
            ASSERT_TRUE(
                kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                         music + "/" + name + ".flac", "synth", "3", "whitenoise", "vol", "0.3"}));
        const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
        const std::string release = box.root.File("release");
        // The disk answers once the script's step after the stop has come.
        WriteText(steps, "open " + ScriptWord(music + "/opened.flac") +
                             "\n"
                             "frames 20 400\n"
                             "cmd 0 1 2 0 0\n"
                             "await \"stop: the open on its way plays on no answer\"\n"
                             "frames 1\n"
                             "await \"ui message DB_UPDATED\"\n"
                             "frames 120 3000\n");
        const std::vector<std::string> words = {"--script",    steps,
                                                "--loop",      "off",
                                                "--music",     music,
                                                "--audio",     "file:" + wav,
                                                "--run-ms",    std::to_string(kScriptRunBudgetMs),
                                                "--resources", box.resources,
                                                "--log",       box.Log()};
        std::vector<std::string> args;
        std::vector<std::string> env;
        if (drawn) {
            args = {"env", "-C", box.cwd, "-i"};
            for (const std::string& e :
                 HeldOpenEnvironment(DrawingEnvironment(box), "opened.flac", release))
                args.push_back(e);
            args.insert(args.end(), {KESTROVPX_PROGRAM, "--headless", "--size", "480x800"});
        } else {
            args = {KESTROVPX_PROGRAM, "--no-gui"};
            env = HeldOpenEnvironment(box.Environment(), "opened.flac", release);
        }
        args.insert(args.end(), words.begin(), words.end());
        const pid_t program =
            StartProgram(args, env, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
        ASSERT_GT(program, 0);
        bool stopped = false;
        for (int i = 0; i < 600 && !stopped; ++i) {
            stopped = ReadWholeFile(box.Log()).find("script line 5:") != std::string::npos;
            if (!stopped) ::usleep(100000);
        }
        WriteText(release, "");
        const int status = WaitBounded(program, kScriptRunBudgetMs);
        const std::string log = ReadWholeFile(box.Log());
        ASSERT_TRUE(stopped) << log;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        // The scan was held until after the stop: its update came later.
        const size_t stop = log.find("script line 5:");
        ASSERT_NE(log.find("ui message DB_UPDATED", stop), std::string::npos) << log;
        ASSERT_EQ(log.find("ui message DB_UPDATED"), log.find("ui message DB_UPDATED", stop))
            << log;
        // Nothing ever played, and nothing sounds in what the output wrote.
        EXPECT_EQ(log.find("now playing: state 1"), std::string::npos) << log;
        EXPECT_EQ(SoundingSamples(wav), 0u) << log;
    }
}

}  // namespace pause_run
}  // namespace ovix::mp::host::testing
