// The audio route, the system volume, interruptions and reachability as the
// real program's script fakes them for the file driver (started on the line
// out, --route-mask 1): a microphone coming alone is not told; the line out
// pulled (the speaker's mask) is, and with JackAutoStop the playback pauses;
// an outside volume goes to the player as command 12
// and the player's own answer to it is not sent back; an interruption's end
// tells the route afresh; the network's state goes out as command 36. With
// auto-play on, routes that arrive play again, Bluetooth's among them. The
// outside volume reaches the sound: the file output has no volume of its own,
// so the half lowers the output bus, which sox and numpy measure on OUT.wav,
// and a reopened output's bus keeps it; the half comes in without a step
// (against flac -d's samples); a DSD song the reopen moves to a new
// sound goes on where it stood. The power supplies' charging side
// reaches the player, and each output device it opens has its route read
// again. Network notices lost while the player did not run leave it idle.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/dsf_file.h"
#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace route_volume_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The command line of a run without a surface over `music`, its sound into
// `wav`, started on the route `mask` and driven by `script` (the loop off,
// `run_ms` at most, the sandbox's resources and log), with the sandbox's
// environment alone.
std::vector<std::string> RouteRunCommand(const ProgramSandbox& box, const std::string& music,
                                         const std::string& wav, const char* mask,
                                         const std::string& script, int run_ms) {
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--no-gui"), std::string("--loop"),
          std::string("off"), std::string("--music"), music, std::string("--audio"), "file:" + wav,
          std::string("--route-mask"), std::string(mask), std::string("--script"), script,
          std::string("--run-ms"), std::to_string(run_ms), std::string("--resources"),
          box.resources, std::string("--log"), box.Log()})
        command.push_back(a);
    return command;
}

// Runs RouteRunCommand's command line to its end: whether it ended well,
// its log into `log`.
bool RunOnRoute(const ProgramSandbox& box, const std::string& music, const std::string& wav,
                const char* mask, const std::string& script, int run_ms, std::string& log) {
    const bool ran = kt::Run(RouteRunCommand(box, music, wav, mask, script, run_ms));
    log = ReadWholeFile(box.Log());
    return ran;
}

TEST(RouteVolumeRun, RouteVolumeInterruptionAndNetworkStepsReachThePlayer) {
    ProgramSandbox box("route-volume-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "30");
    ASSERT_FALSE(music.empty());
    // Route changes in the player's first 5 s after a wake (here the first
    // play, which waits for the scan) neither play nor pause: the script
    // waits for the play and then waits them out. The pause the line out
    // pulled makes is awaited by its line: a loaded core may take it late.
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "sysvol 0.5\n"
              "await \"now playing: state 1\"\n"
              "frames 360\n"
              "route 3\n"
              "route 3\n"
              "net 0\n"
              "net 1\n"
              "route 4\n"
              "await \"audio route: pause (the output kind 1 went)\"\n"
              "frames 90\n"
              "interrupt end\n"
              "interrupt begin\n"
              "route 1\n"
              "interrupt end resume\n"
              "frames 10\n");
    const std::string wav = box.root.File("out.wav");
    std::string log;
    ASSERT_TRUE(RunOnRoute(box, music, wav, "1", script, 60000, log)) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The microphone alone: stored, not told, and the same mask again is no change.
    EXPECT_NE(log.find("audio route 1 -> 3: a microphone alone, not told"), std::string::npos)
        << log;
    EXPECT_NE(log.find("audio route 3 -> 3: unchanged"), std::string::npos) << log;
    EXPECT_EQ(log.find("command 21 flags 1 a 3 "), std::string::npos) << log;
    // The line out pulled: told once, and the player paused: silence after.
    EXPECT_EQ(CountOf(log, "command 21 flags 1 a 4 "), 1u) << log;
    EXPECT_NE(log.find("audio route: pause"), std::string::npos) << log;

    // The volume: told as (12, 5, 5000, 3); the player's set back inside the
    // report is its echo and goes nowhere.
    EXPECT_EQ(CountOf(log, "command 12 flags 5 a 5000 b 3"), 1u) << log;
    EXPECT_EQ(CountOf(log, "command 12 "), 1u) << log;

    // The network's two states.
    EXPECT_NE(log.find("command 36 flags 1 a 0 "), std::string::npos) << log;
    EXPECT_NE(log.find("command 36 flags 1 a 1 "), std::string::npos) << log;

    // An end without a beginning does nothing; a route change while
    // interrupted is not told; the end with "resume" sends no pause and
    // tells the route afresh (the line out the script set).
    EXPECT_NE(log.find("audio interruption ended: none had begun"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "command 23 flags 2 a 2 "), 1u) << log;
    EXPECT_NE(log.find("audio route 1: interrupted, not told"), std::string::npos) << log;
    const size_t ended = log.find("audio interruption ended, resume");
    ASSERT_NE(ended, std::string::npos) << log;
    const std::string after = log.substr(ended);
    EXPECT_NE(after.find("command 23 flags 2 a 0 "), std::string::npos) << after;
    EXPECT_EQ(after.find("command 0 flags 1 "), std::string::npos) << after;
    EXPECT_NE(after.find("command 21 flags 1 a 1 "), std::string::npos) << after;
}

// The play state (0 or 1) the player told last before `marker` in the log
// (before its end when the log has no such line); -1 when none was told.
int StateBefore(const std::string& log, const std::string& marker) {
    const std::string told = "callback 12 now playing: state ";
    const size_t end = log.find(marker);
    const size_t at = log.rfind(told, end == std::string::npos ? std::string::npos : end);
    return at == std::string::npos ? -1 : log[at + told.size()] - '0';
}

// With `DevAutoPlay` on for the wired and the Bluetooth routes (stored while
// the program was stopped) and `JackAutoStop` on: from the line out, the
// speaker alone pauses and the line out back plays; the headphones' own bit
// coming alone is stored and not told; a Bluetooth (bluealsa) card taking
// over plays on, its leaving pauses and its coming back plays. The route
// changes that play wait out the quiet 5 s after the output woke (the
// first play), counted from the line that says the output took the route,
// and the pauses are awaited by their own lines: a reopen under load may
// take a second. The last play is awaited by its state, and the WAV's
// sound is counted from there: the reopen before it may be slow too.
TEST(RouteVolumeRun, RoutesPlayAndPauseAsTheAutoPlayAndAutoStopSettingsSay) {
    ProgramSandbox box("route-play-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "60");
    ASSERT_FALSE(music.empty());
    const std::string script = box.root.File("steps.txt");
    const auto start = [&](const std::string& wav, const std::string& steps) {
        WriteText(script, steps);
        const std::vector<std::string> command =
            RouteRunCommand(box, music, wav, "1", script, 90000);
        std::filesystem::remove(box.Log());
        EXPECT_TRUE(kt::Run(command));
        return ReadWholeFile(box.Log());
    };
    // The first start ends once it plays: stopped sooner, a loaded machine's
    // scan may not have put the song in the library the second start plays.
    start(box.root.File("first.wav"), "await \"now playing: state 1\"\n");
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    // Auto-play bits: 2 the wired route, 4 Bluetooth.
    Sqlite(db,
           "UPDATE settings SET data = replace(replace(data, ';DevAutoPlay:0;', ';DevAutoPlay:6;'),"
           " ';JackAutoStop:0;', ';JackAutoStop:1;') WHERE name = 'SETTING__MISC';");
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    ASSERT_NE(misc.find(";DevAutoPlay:6;"), std::string::npos) << misc;
    ASSERT_NE(misc.find(";JackAutoStop:1;"), std::string::npos) << misc;

    const std::string wav = box.root.File("out.wav");
    const std::string log = start(wav,
                                  "await \"now playing: state 1\"\n"
                                  "frames 360\n"
                                  "route 4\n"
                                  "await \"audio route: pause (the output kind 1 went)\"\n"
                                  "await \"now playing: state 0\"\n"
                                  "route 1\n"
                                  "await \"audio route: mask 1 (kind 0), output kind 1\"\n"
                                  "frames 360\n"
                                  "route 3\n"
                                  "route 8\n"
                                  "await \"audio route: mask 8 (kind 0), output kind 8\"\n"
                                  "frames 360\n"
                                  "route 4\n"
                                  "await \"audio route: pause (the output kind 8 went)\"\n"
                                  "await \"now playing: state 0\"\n"
                                  "route 8\n"
                                  "await \"audio route: mask 8 (kind 0), output kind 8\"\n"
                                  "await \"now playing: state 1\"\n"
                                  "frames 120\n");
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // Every change told but the headphones' bit alone.
    for (const char* told :
         {"audio route 1 -> 4: told", "audio route 4 -> 1: told",
          "audio route 1 -> 3: a microphone alone, not told", "audio route 3 -> 8: told",
          "audio route 8 -> 4: told", "audio route 4 -> 8: told"})
        EXPECT_EQ(CountOf(log, told), 1u) << told << "\n" << log;
    EXPECT_EQ(CountOf(log, "command 21 flags 1 a 3 "), 0u) << log;
    EXPECT_EQ(CountOf(log, "command 21 flags 1 a 8 "), 2u) << log;
    // The output kinds the player takes: Bluetooth for the bluealsa card.
    EXPECT_EQ(CountOf(log, "audio route: mask 8 (kind 0), output kind 8"), 2u) << log;
    EXPECT_EQ(CountOf(log, "audio route: pause (the output kind 1 went)"), 1u) << log;
    EXPECT_EQ(CountOf(log, "audio route: pause (the output kind 8 went)"), 1u) << log;

    // The play state once each change has settled (the step two after it).
    EXPECT_EQ(StateBefore(log, "script line 3:"), 1) << log;
    EXPECT_EQ(StateBefore(log, "script line 6:"), 0) << "the speaker alone pauses\n" << log;
    EXPECT_EQ(StateBefore(log, "script line 9:"), 1) << "the line out back plays\n" << log;
    EXPECT_EQ(StateBefore(log, "script line 13:"), 1) << "the card plays on\n" << log;
    EXPECT_EQ(StateBefore(log, "script line 16:"), 0) << "the card gone pauses\n" << log;
    EXPECT_EQ(StateBefore(log, "script done"), 1) << "the card back plays\n" << log;
    // Each change of output opens the output anew, and the file driver then
    // starts its WAV again: what it holds at the end is the last play.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const size_t frames = played.samples.size() / 2;
    size_t sounding = 0;
    for (size_t f = 0; f < frames; ++f) sounding += played.samples[f * 2] != 0.0f ? 1 : 0;
    EXPECT_GT(sounding, played.rate / 5) << "the tone plays again; " << frames << " frames";
}

// A power supply folder as the kernel lays one out: a folder per supply
// with its attribute files.
void WriteSupplies(const std::string& folder,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, value] : files) {
        fs::create_directories(fs::path(folder + "/" + path).parent_path());
        WriteText(folder + "/" + path, value + "\n");
    }
}

// The power supplies as udev reports them, read from the kernel's layout
// (--power-supplies, then a script's `power DIR` for the change): the start
// on battery tells nothing, the adapter plugged in is told once as charging
// (a mouse's battery discharging beside it says nothing of the machine), a
// re-read without a change tells nothing, and pulled again with
// "PowerAutoStop" on it stops the playback. The output devices the player
// opens (at the start, and again for a USB route) each have the output
// card's route read again, which finds it as it was. No line of the host
// says anything is served "yet"; backup exclusion says once that Linux has
// none. What this proves: the host reads the kernel's files and the player
// acts on what it is told; udev's report itself cannot be made here (no
// supply changes), nor a second sound card (the file driver has none).
TEST(RouteVolumeRun, PowerSuppliesAndOutputDevicesAreFollowed) {
    ProgramSandbox box("power-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "30");
    ASSERT_FALSE(music.empty());
    const std::string battery = box.root.File("battery");
    const std::string mains = box.root.File("mains");
    WriteSupplies(battery, {{"AC/type", "Mains"},
                            {"AC/online", "0"},
                            {"BAT0/type", "Battery"},
                            {"BAT0/scope", "System"},
                            {"BAT0/status", "Discharging"}});
    WriteSupplies(mains, {{"AC/type", "Mains"},
                          {"AC/online", "1"},
                          {"BAT0/type", "Battery"},
                          {"BAT0/status", "Charging"},
                          {"hidpp_battery_0/type", "Battery"},
                          {"hidpp_battery_0/scope", "Device"},
                          {"hidpp_battery_0/status", "Discharging"}});
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "await \"now playing: state 1\"\n"
              "power " +
                  ScriptWord(mains) +
                  "\n"
                  "power\n"
                  "route 32\n"
                  "await \"ui message HW_DEVICE_CHANGED 1\"\n"
                  "frames 10\n"
                  "power " +
                  ScriptWord(battery) +
                  "\n"
                  "await \"now playing: state 0\"\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--no-gui"), std::string("--music"), music,
          std::string("--audio"), "file:" + box.root.File("out.wav"),
          std::string("--power-supplies"), battery, std::string("--setting"),
          std::string("PowerAutoStop=1"), std::string("--script"), script, std::string("--run-ms"),
          std::string("60000"), std::string("--resources"), box.resources, std::string("--log"),
          box.Log()})
        command.push_back(a);
    ASSERT_TRUE(kt::Run(command)) << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    EXPECT_NE(log.find("battery state: 2 power supplies in " + battery), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "battery state: plugged in, told"), 1u) << log;
    EXPECT_EQ(CountOf(log, "battery state: on battery, told"), 1u) << log;
    EXPECT_EQ(CountOf(log, "command 29 flags 1 a 1 "), 1u) << log;
    EXPECT_EQ(CountOf(log, "command 29 flags 1 a 0 "), 1u) << log;
    // Unplugged with PowerAutoStop on: the play stopped after the report.
    const size_t pulled = log.find("battery state: on battery, told");
    ASSERT_NE(pulled, std::string::npos) << log;
    EXPECT_NE(log.find("callback 12 now playing: state 0", pulled), std::string::npos) << log;
    EXPECT_EQ(StateBefore(log, "battery state: on battery, told"), 1) << log;

    // Each output device opened had its card's route read again: the
    // start's, and the reopen the USB route asked for.
    EXPECT_GE(CountOf(log, "ui message HW_DEVICE_CHANGED 1: the output device is open"), 2u) << log;
    EXPECT_EQ(CountOf(log, "ui message HW_DEVICE_CHANGED 0: the output device closes"), 1u) << log;
    EXPECT_GE(CountOf(log, "output device opened: its card's route read again"), 2u) << log;
    const size_t reopened = log.find("ui message HW_DEVICE_CHANGED 0");
    ASSERT_NE(reopened, std::string::npos) << log;
    const size_t reread = log.find("output device opened: its card's route read again", reopened);
    ASSERT_NE(reread, std::string::npos) << log;
    const std::string unchanged = "audio route 32 -> 32: unchanged";
    EXPECT_EQ(log.find("audio route ", reread), log.find(unchanged, reread)) << log;

    // The library's messages are taken, and nothing says "yet".
    EXPECT_NE(log.find("ui message DB_UPDATED: the library changed"), std::string::npos) << log;
    EXPECT_NE(log.find("ui message DB_SOURCE_MODIFIED: a library source came or went"),
              std::string::npos)
        << log;
    EXPECT_EQ(CountOf(log, "not on Linux: backup exclusion"), 1u) << log;
    for (const std::string& line : kt::SplitLines(log)) {
        if (line.find("] core ") != std::string::npos) continue;
        EXPECT_EQ(line.find(" yet"), std::string::npos) << line;
        EXPECT_EQ(line.find("not served"), std::string::npos) << line;
    }
}

// The processor time (user and system) the process `pid` has used, in
// clock ticks, from /proc; -1 when it cannot be read.
long ProcessorTicks(pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold blanks: the fields count from after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = -1, stime = -1;
    // utime and stime are the stat's 14th and 15th fields, the 12th and 13th
    // after the name.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stol(field);
        if (i == 13) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// Waits up to `bound_ms` until every thread of `pid` is stopped (a SIGSTOP
// takes each thread as it next leaves the kernel): whether they all are.
bool AwaitStopped(pid_t pid, int bound_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (;;) {
        bool all = true, any = false;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            const std::string stat = ReadWholeFile(task.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            any = true;
            if (close == std::string::npos || close + 2 >= stat.size() ||
                (stat[close + 2] != 'T' && stat[close + 2] != 't'))
                all = false;
        }
        if (any && all) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The player in a network of its own, stopped (SIGSTOP) while 3000 address
// changes (ip's batch) overflow its rtnetlink socket, and let go again: the
// socket reports the lost notices as an error beside its queue. The player
// takes the error, reads the status afresh and goes back to sleep: over the
// 3 s after, it uses less than half a core (a loop woken at once by an
// error it never takes uses all of one).
TEST(RouteVolumeRun, NetworkNoticesLostWhileStoppedLeaveThePlayerIdle) {
    ASSERT_TRUE(ProgramOnPath("unshare") && ProgramOnPath("nsenter") && ProgramOnPath("ip"));
    if (!kt::Run({"unshare", "-n", "true"})) GTEST_SKIP() << "no network namespace (not root)";
    ProgramSandbox box("reachability-flood");
    ASSERT_TRUE(box.root.ok());
    std::string changes;
    for (const char* op : {"add", "del"})
        for (int i = 0; i < 1500; ++i)
            changes += std::string("addr ") + op + " 10.98." + std::to_string(i / 250) + "." +
                       std::to_string(i % 250 + 1) + "/32 dev lo\n";
    const std::string batch = box.root.File("changes.txt");
    WriteText(batch, changes);
    // unshare runs the program in its own process: its id is the player's.
    std::vector<std::string> argv = {"unshare", "-n"};
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) argv.push_back(a);
    const pid_t pid = StartProgram(argv, box.Environment(), box.cwd, box.root.File("out.txt"),
                                   box.root.File("err.txt"));
    ASSERT_GT(pid, 0);
    const bool followed = AwaitLogLine(box.Log(), "network reachability 0", 60000);
    bool flooded = false;
    if (followed) {
        ::kill(pid, SIGSTOP);
        // Flooded before every thread stopped, the player would read the
        // notices as they came, and no loss would be reported.
        flooded = AwaitStopped(pid, 10000) &&
                  kt::Run({"nsenter", "-t", std::to_string(pid), "-n", "ip", "-batch", batch});
        ::kill(pid, SIGCONT);
    }
    // The 3 s begin as the player runs again: its serving of the loss counts.
    const long before = ProcessorTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = ProcessorTicks(pid);
    const int status = TerminateBounded(pid);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(followed) << log;
    ASSERT_TRUE(flooded);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, before);
    const long ticks_a_second = ::sysconf(_SC_CLK_TCK);
    EXPECT_LT(after - before, ticks_a_second * 3 / 2)
        << "ticks of " << ticks_a_second << " a second\n"
        << log;
    // The loss was taken and the status read afresh, and the player stopped well.
    const size_t at = log.find("rtnetlink reports lost (No buffer space available); read afresh");
    ASSERT_NE(at, std::string::npos) << "the changes did not fill the socket, or the loss was "
                                        "not taken\n"
                                     << log;
    EXPECT_NE(log.find("network reachability 0", at), std::string::npos) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
}

// sox's RMS level (dB) of a whole file.
double SoxRmsDb(const std::string& path) {
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture({"sox", path, "-n", "stats"}, out, &err)) << path;
    const size_t at = err.find("RMS lev dB");
    return at == std::string::npos ? NAN : std::strtod(err.c_str() + at + 10, nullptr);
}

// A run of the program on a 30 s tone into a WAV, started on the speaker
// (--route-mask 4) with `steps`.
struct SVolumeCase {
    const char* name;
    const char* steps;
    bool fullFirst;  // the WAV begins at the source's level, before the step
};

class RouteVolumeSound : public ::testing::TestWithParam<SVolumeCase> {};

TEST_P(RouteVolumeSound, AnOutsideVolumeOfAHalfLowersTheSoundBySixDecibels) {
    const SVolumeCase c = GetParam();
    ProgramSandbox box(std::string("route-volume-") + c.name);
    ASSERT_TRUE(box.root.ok());
    const std::string music = ToneMusic(box, "30");
    ASSERT_FALSE(music.empty());
    const std::string tone = music + "/tone.flac";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, c.steps);
    const std::string wav = box.root.File("out.wav");
    std::string log;
    ASSERT_TRUE(RunOnRoute(box, music, wav, "4", script, kScriptRunBudgetMs, log)) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "command 12 flags 5 a 5000 b 3"), 1u) << log;

    // Each tenth of a second that sounds is at the source's level (sox's
    // reading) before the step and 6.02 dB under it after; one tenth may
    // hold the change, and no full one comes after a half one. The tenth the
    // song starts in holds silence before it, as much as the output's start
    // happens to leave: it is left out.
    const double source = SoxRmsDb(tone);
    ASSERT_FALSE(std::isnan(source));
    const std::vector<double> levels = TenthLevels(wav);
    std::string shown;
    size_t full = 0, half = 0, between = 0, fullAfterHalf = 0;
    bool started = false;
    for (double level : levels) {
        shown += std::to_string(level) + " ";
        if (level < -60.0) continue;  // before the song starts
        if (!started) {
            started = true;
            continue;
        }
        if (std::fabs(level - source) <= 0.05) {
            ++full;
            if (half != 0) ++fullAfterHalf;
        } else if (std::fabs(level - (source - 6.02)) <= 0.05) {
            ++half;
        } else {
            ++between;
        }
    }
    if (c.fullFirst) {
        EXPECT_GE(full, 5u) << shown;
        // The half comes in without a step: against flac -d's tone, the
        // WAV's gain moves by less than 0.015 a frame between loud samples
        // (the step went from 1 to 0.5 in one frame, at least 0.03 a frame
        // across the tone's quiet stretch around it).
        const SWaveSamples wave = PlayerWave(wav);
        ASSERT_EQ(wave.channels, 2u);
        const std::vector<float> reference = DecodedFromFirstSound(tone, 2);
        const size_t first = FirstSoundingFrame(wave);
        float peak = 0.0f;
        for (float v : reference) peak = std::max(peak, std::fabs(v));
        double fastest = 0.0, previous = -1.0, last = -1.0;
        size_t previousAt = 0, fastestAt = 0;
        for (size_t f = first; f * 2 < wave.samples.size() && (f - first) * 2 < reference.size();
             ++f) {
            const float want = reference[(f - first) * 2];
            if (std::fabs(want) < peak / 2) continue;
            const double gain = static_cast<double>(wave.samples[f * 2]) / want;
            if (previous >= 0.0) {
                const double rate =
                    std::fabs(gain - previous) / static_cast<double>(f - previousAt);
                if (rate > fastest) {
                    fastest = rate;
                    fastestAt = f - first;
                }
            }
            previous = gain;
            previousAt = f;
            last = gain;
        }
        EXPECT_LT(fastest, 0.015) << "at frame " << fastestAt << " of the sound";
        EXPECT_NEAR(last, 0.5, 1e-3);
    } else {
        EXPECT_NE(log.find("output reopened: driver 0, result 0, playing"), std::string::npos)
            << log;
        EXPECT_EQ(full, 0u) << shown << "\n" << log;
    }
    EXPECT_GE(half, 5u) << shown << "\n" << log;
    EXPECT_LE(between, 1u) << shown;
    EXPECT_EQ(fullAfterHalf, 0u) << shown;
}

// The file output has no volume of its own: the half goes to its output
// bus. The headphones plugged in (route 5, after the 5 s from the first play
// in which route changes are waited out) reopen the output, which writes the
// WAV afresh: the new bus gets the half too, from its first block. A slow
// start under load delays the play, and a slow reopen the play after it:
// the steps count from their lines. The file output writes by the clock,
// so the frames after them are that much sound.
INSTANTIATE_TEST_SUITE_P(
    Steps, RouteVolumeSound,
    ::testing::Values(SVolumeCase{"mid-play",
                                  "await \"now playing: state 1\"\nframes 90\nsysvol 0.5\n"
                                  "frames 120\n",
                                  true},
                      SVolumeCase{"reopened",
                                  "await \"now playing: state 1\"\nframes 150\nsysvol 0.5\n"
                                  "frames 220\nroute 5\n"
                                  "await \"output reopened: driver 0, result 0, playing\"\n"
                                  "await \"now playing: state 1\"\nframes 120\n",
                                  false}),
    [](const ::testing::TestParamInfo<SVolumeCase>& info) {
        return std::string(info.param.fullFirst ? "MidPlay" : "Reopened");
    });

// A DSD stream file (DSF, 2.8224 MHz, two channels alike) of `seconds`:
// silence for `silentSeconds`, then a 1 kHz sine at half scale, made 1-bit
// by a first-order sigma-delta modulator; true when written.
bool WriteDsfTone(const std::string& path, int seconds, int silentSeconds) {
    constexpr uint32_t kDsdRate = 2822400;
    const uint64_t bits = uint64_t{kDsdRate} * static_cast<uint64_t>(seconds);
    std::vector<uint8_t> mono = kt::DsfChannelBytes(bits, 0);
    const uint64_t silent = uint64_t{kDsdRate} * static_cast<uint64_t>(silentSeconds);
    double integral = 0.0, out = 0.0;
    for (uint64_t i = 0; i < bits; ++i) {
        const double x = i < silent ? 0.0
                                    : 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                     static_cast<double>(i) / kDsdRate);
        integral += x - out;
        out = integral >= 0.0 ? 1.0 : -1.0;
        // The first sample of a byte is its lowest bit, as DSF stores them.
        if (out > 0.0) mono[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    return kt::WriteFile(path, kt::DsfStereoFile(kDsdRate, bits, mono));
}

// The headphones plugged in while a DSD song plays reopen the output, and a
// DSD sound moves to the new output as a new sound: it goes on where it
// stood. The song is 3 s of silence and then a tone (FFmpeg's decoding says
// so); the plug comes past those 3 s, and the WAV the reopened output
// writes afresh sounds the tone from its start. A new sound that began
// again from the song's start would give 3 s of silence there.
TEST(RouteVolumeRun, ADsdSongMovedToAReopenedOutputGoesOnWhereItStood) {
    ProgramSandbox box("route-volume-dsd");
    ASSERT_TRUE(box.root.ok());
    const std::string made = kt::SharedFixtures(
        "route-dsd-tone", "dsf 2822400 12 s: 3 s silence, sine 1000 0.5; ffmpeg f32", {},
        [](const std::string& out) {
            return WriteDsfTone(out + "/tone.dsf", 12, 3) &&
                   kt::Run({"ffmpeg", "-v", "error", "-i", out + "/tone.dsf", "-ar", "44100",
                            "-c:a", "pcm_f32le", "-y", out + "/tone.wav"});
        });
    ASSERT_FALSE(made.empty());
    const std::vector<double> source = TenthLevels(made + "/tone.wav");
    ASSERT_GE(source.size(), 110u);
    for (size_t t = 0; t < 29; ++t) ASSERT_LT(source[t], -60.0) << "tenth " << t;
    for (size_t t = 31; t < 110; ++t) ASSERT_NEAR(source[t], source[50], 0.5) << "tenth " << t;
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    fs::copy_file(made + "/tone.dsf", music + "/tone.dsf");
    // Route changes in the first 5 s from the play are waited out; the
    // frames after the reopen are that much sound in the WAV.
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "await \"now playing: state 1\"\nframes 380\nroute 5\n"
              "await \"output reopened: driver 0, result 0, playing\"\n"
              "await \"now playing: state 1\"\nframes 180\n");
    const std::string wav = box.root.File("out.wav");
    std::string log;
    ASSERT_TRUE(RunOnRoute(box, music, wav, "4", script, kScriptRunBudgetMs, log)) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("output reopened: driver 0, result 0, playing"), std::string::npos) << log;

    // The first 2.5 s of the reopened output: the tone, but for the start
    // the output's opening leaves silent.
    const std::vector<double> levels = TenthLevels(wav);
    std::string shown;
    for (double level : levels) shown += std::to_string(level) + " ";
    ASSERT_GE(levels.size(), 25u) << shown;
    size_t sounding = 0;
    for (size_t t = 0; t < 25; ++t)
        if (levels[t] > source[50] - 20.0) ++sounding;
    EXPECT_GE(sounding, 18u) << shown << "\n" << log;
}

}  // namespace route_volume_run
}  // namespace ovix::mp::host::testing
