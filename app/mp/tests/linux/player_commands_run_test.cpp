// Player commands on the real program, sent by its --script as the host's
// own commands go, heard in the WAV the file output writes and read in its
// log: a remote button's press plays the action tone (a sine sox wrote into
// the resources) only with the button-sound option on; unplugging the
// charger stops the playback only with the stop-on-unplug option on; an
// audio session that comes back after a loss has the output device opened
// again a second later and resumes what the loss stopped; an engine restart
// while a song plays goes on playing it where it stood; a song played to its
// end is counted in the recently and most played lists (by sqlite3) only
// with those options on, and its lost length is measured and stored again;
// an audio interruption's end that wishes playback back resumes what the
// interruption paused; a lowered session plays at the focus level until it
// is active again; an output reset ends the output until its restart; the
// file holds the play up to an engine restart and up to the quit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace player_commands_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// A number sox's "stat" prints after `key`, NAN when it printed none.
double StatOfSox(const std::vector<std::string>& command, const std::string& key) {
    std::string line = "sox";
    for (const std::string& word : command) line += " '" + word + "'";
    std::string out;
    if (!kt::RunCapture({"sh", "-c", line + " stat 2>&1"}, out)) return NAN;
    const size_t at = out.find(key);
    return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// The peak of the WAV's last `seconds`, as sox measures it.
double TailPeak(const std::string& wav, double seconds) {
    const double length = StatOfSox({wav, "-n"}, "Length (seconds):");
    if (!(length > seconds)) return NAN;
    return StatOfSox({wav, "-n", "trim", std::to_string(length - seconds)}, "Maximum amplitude:");
}

// The minute of white noise each case's music holds (a copy: a case may
// remove it), made once for every test of the build: its encoding took a
// case more processor time than the case's own checks.
std::string SharedNoise() {
    const std::vector<std::string> make = {"sox", "-n",         "-r",  "44100",      "-c",
                                           "2",   "-b",         "16",  "noise.flac", "synth",
                                           "60",  "whitenoise", "vol", "0.2"};
    std::string recipe;
    for (const std::string& word : make) recipe += word + " ";
    const std::string folder =
        kt::SharedFixtures("player-commands-noise", recipe, {}, [&](const std::string& out) {
            std::vector<std::string> command = make;
            command[8] = out + "/noise.flac";
            return kt::Run(command);
        });
    return folder.empty() ? folder : folder + "/noise.flac";
}

// With its option off a command's run takes the same road as with it on,
// and stops where the option is read.
constexpr char kOffRunsAreLess[] = "the option-on run drives the same command further";

class PlayerCommandsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box.root.ok());
        music = box.root.File("music");
        fs::create_directories(music);
        const std::string noise = SharedNoise();
        ASSERT_FALSE(noise.empty());
        fs::copy_file(noise, music + "/noise.flac");
        // The first start makes the library and its settings rows.
        Start(box.root.File("first.wav"), "frames 30\n");
        db = box.LibraryFolder() + "/kestrovpx.db";
        ASSERT_TRUE(fs::exists(db)) << ReadWholeFile(box.Log());
        // A stop without its fade-out, so that silence follows it at once.
        SetMisc(";StopFadeOut:500;", ";StopFadeOut:0;");
    }
    // Replaces `from` by `to` in the stored "SETTING__MISC" row, checked.
    void SetMisc(const std::string& from, const std::string& to) {
        Sqlite(db, "UPDATE settings SET data = replace(data, '" + from + "', '" + to +
                       "') WHERE name = 'SETTING__MISC';");
        ASSERT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'").find(to),
                  std::string::npos)
            << to;
    }
    // One run of the program with `steps` as its script; its log.
    std::string Start(const std::string& wav, const std::string& steps) {
        return RunScriptIntoWav(box, music, wav, steps);
    }
    ProgramSandbox box{"player-commands-run"};
    std::string music;
    std::string db;
};

TEST_F(PlayerCommandsRun, ARemoteButtonPlaysTheActionToneOnlyWithTheButtonSoundOption) {
    fs::remove(music + "/noise.flac");
    fs::create_directories(box.resources + "/sound");
    ASSERT_TRUE(
        kt::Run({"sox", "-n", "-r", "44100", "-c", "2", box.resources + "/sound/tone_action.ogg",
                 "synth", "0.5", "sine", "880", "vol", "0.5"}));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "option on" : "option off");
        if (!on && kt::LeftOutUnderSanitizers("option off", kOffRunsAreLess)) continue;
        SetMisc(on ? ";MediaButtonSignal:0;" : ";MediaButtonSignal:1;",
                on ? ";MediaButtonSignal:1;" : ";MediaButtonSignal:0;");
        // Rewind as a remote button sends it (flags 0x41). The song the
        // start would play again is gone: all the WAV can hold is the tone.
        const std::string wav = box.root.File(on ? "tone.wav" : "quiet.wav");
        const std::string log = Start(wav, "frames 60\ncmd 18 65 0 0 0\nframes 120\n");
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        const double peak = StatOfSox({wav, "-n"}, "Maximum amplitude:");
        if (on) {
            EXPECT_GT(peak, 0.2) << log;
            // The tone's own pitch, as sox's rough frequency estimate finds
            // it on the first channel from where the tone begins.
            const double frequency = StatOfSox(
                {wav, "-n", "remix", "1", "silence", "1", "0.01", "1%", "trim", "0", "0.3"},
                "Rough   frequency:");
            EXPECT_NEAR(frequency, 880.0, 40.0) << log;
        } else {
            EXPECT_TRUE(std::isnan(peak) || peak == 0.0) << peak << "\n" << log;
        }
    }
}

TEST_F(PlayerCommandsRun, UnpluggingTheChargerStopsPlaybackOnlyWithTheStopOption) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "option on" : "option off");
        if (!on && kt::LeftOutUnderSanitizers("option off", kOffRunsAreLess)) continue;
        SetMisc(on ? ";PowerAutoStop:0;" : ";PowerAutoStop:1;",
                on ? ";PowerAutoStop:1;" : ";PowerAutoStop:0;");
        const std::string wav = box.root.File(on ? "stopped.wav" : "played.wav");
        const std::string log =
            Start(wav, "frames 60\ncmd 1 1 0 0 0\nframes 120\ncmd 29 1 0 0 0\nframes 180\n");
        ASSERT_NE(log.find("command 29 flags 1 a 0 b 0 delay 0"), std::string::npos) << log;
        const double tail = TailPeak(wav, 0.5);
        if (on)
            EXPECT_EQ(tail, 0.0) << log;
        else
            EXPECT_GT(tail, 0.1) << log;
    }
}

TEST_F(PlayerCommandsRun, ASessionBackAfterALossReopensTheOutputAndResumes) {
    const std::string wav = box.root.File("session.wav");
    const std::string log = Start(wav,
                                  "frames 60\ncmd 1 1 0 0 0\nframes 120\ncmd 22 1 0 0 0\n"
                                  "frames 60\ncmd 22 1 1 0 0\nawait \"output reopened: driver\"\n"
                                  "frames 120\n");
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const size_t back = log.find("command 22 flags 1 a 1 b 0 delay 0");
    ASSERT_NE(back, std::string::npos) << log;
    EXPECT_NE(log.find("output reopened: driver", back), std::string::npos) << log;
    // Playing again after the reopen.
    EXPECT_GT(TailPeak(wav, 0.5), 0.1) << log;
}

TEST_F(PlayerCommandsRun, TheEndOfAnInterruptionResumesWhatItPaused) {
    const std::string wav = box.root.File("interruption.wav");
    const std::string log = Start(wav,
                                  "frames 60\ncmd 1 1 0 0 0\nframes 120\ninterrupt begin\n"
                                  "frames 60\ninterrupt end resume\nframes 120\n");
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const size_t ended = log.find("audio interruption ended, resume");
    ASSERT_NE(ended, std::string::npos) << log;
    const size_t began = log.find("audio interruption began");
    ASSERT_LT(began, ended) << log;
    // Paused while it lasted, playing again after its end.
    EXPECT_LT(log.find("now playing: state 0", began), ended) << log;
    EXPECT_NE(log.find("now playing: state 1", ended), std::string::npos) << log.substr(ended);
    EXPECT_GT(TailPeak(wav, 0.5), 0.1) << log;
}

// The RMS level of the WAV's first half second of sound and of its last
// half second, as sox measures them.
constexpr char kRmsKey[] = "RMS     amplitude:";
double HeadRms(const std::string& wav) {
    return StatOfSox({wav, "-n", "silence", "1", "0.01", "1%", "trim", "0", "0.5"}, kRmsKey);
}
double TailRms(const std::string& wav, double seconds) {
    const double length = StatOfSox({wav, "-n"}, "Length (seconds):");
    if (!(length > seconds)) return NAN;
    return StatOfSox({wav, "-n", "trim", std::to_string(length - seconds)}, kRmsKey);
}
double WavSeconds(const std::string& wav) { return StatOfSox({wav, "-n"}, "Length (seconds):"); }

// Another application speaking lowers the session (command 22 with 2): the
// song goes on at the stored focus level, 0.3 of its own, until the session
// is active again (command 22 with 1), which brings it back to full level.
TEST_F(PlayerCommandsRun, ALoweredSessionPlaysAtTheFocusLevelUntilItIsActiveAgain) {
    struct SCase {
        const char* name;
        const char* wav;
        const char* steps;
        double ratio;
    };
    const SCase cases[] = {
        {"lowered", "low.wav", "cmd 22 1 2 0 0\nframes 150\n", 0.3},
        {"lowered and back", "back.wav", "cmd 22 1 2 0 0\nframes 90\ncmd 22 1 1 0 0\nframes 150\n",
         1.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ratio == 1.0 && kt::LeftOutUnderSanitizers(c.name, "the lowered run drives the ramp"))
            continue;
        const std::string wav = box.root.File(c.wav);
        const std::string log =
            Start(wav, std::string("frames 60\ncmd 1 1 0 0 0\nframes 120\n") + c.steps);
        ASSERT_NE(log.find("command 22 flags 1 a 2 b 0 delay 0"), std::string::npos) << log;
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        const double head = HeadRms(wav);
        ASSERT_GT(head, 0.05) << log;
        EXPECT_NEAR(TailRms(wav, 0.5) / head, c.ratio, 0.03) << log;
    }
}

// The output control (command 10): its bit 0 resets the output, which then
// renders no more (the WAV ends there), and with bit 1 as well the output
// starts again a moment later and the song goes on to the run's end.
TEST_F(PlayerCommandsRun, AnOutputResetStopsTheOutputAndItsRestartBringsItBack) {
    std::vector<int> controls = {1, 3};
    if (kt::UnderSanitizers()) controls = {3};
    double seconds[4] = {};
    for (const int control : controls) {
        SCOPED_TRACE("control " + std::to_string(control));
        const std::string wav = box.root.File("control" + std::to_string(control) + ".wav");
        const std::string log = Start(wav, "frames 60\ncmd 1 1 0 0 0\nframes 120\ncmd 10 1 " +
                                               std::to_string(control) + " 0 0\nframes 150\n");
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        seconds[control] = WavSeconds(wav);
        ASSERT_GT(seconds[control], 1.0) << log;
        // Restarted, the song sounds to the end.
        if (control == 3) {
            EXPECT_GT(TailPeak(wav, 0.5), 0.1) << log;
        }
    }
    // Reset alone: the 150 frames after it (over two seconds) are not in the
    // WAV.
    if (seconds[1] > 0.0) {
        EXPECT_LT(seconds[1], seconds[3] - 1.5);
    }
}

// The positions the log's now-playing records give, in ms, from `from` on.
std::vector<long> LoggedPositions(const std::string& log, size_t from) {
    std::vector<long> positions;
    const std::string key = "now playing position ";
    for (size_t at = log.find(key, from); at != std::string::npos; at = log.find(key, at + 1))
        positions.push_back(std::strtol(log.c_str() + at + key.size(), nullptr, 10));
    return positions;
}

TEST_F(PlayerCommandsRun, AnEngineRestartWhilePlayingGoesOnWhereTheSongStood) {
    const std::string wav = box.root.File("restart.wav");
    // Command 24 with a = 1 restarts the engine at once when nothing holds it.
    const std::string log = Start(wav,
                                  "frames 60\ncmd 1 1 0 0 0\nframes 150\ncmd 24 1 0 0 0\n"
                                  "await \"now playing: state 1\"\nframes 120\n");
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const size_t restart = log.find("command 24 flags 1 a 0 b 0 delay 0");
    ASSERT_NE(restart, std::string::npos) << log;
    const std::vector<long> before = LoggedPositions(log.substr(0, restart), 0);
    const std::vector<long> after = LoggedPositions(log, restart);
    ASSERT_FALSE(before.empty()) << log;
    ASSERT_FALSE(after.empty()) << log;
    // The song goes on from where it stood, not from its start, and sounds.
    EXPECT_GE(after.front(), before.back()) << log.substr(restart);
    EXPECT_GT(TailPeak(wav, 0.5), 0.1) << log;
}

// The stamp of the log line that holds `at`, in seconds ("[S.MMM] ..."), the
// host's clock to the millisecond; NAN for a line without one.
double StampOf(const std::string& log, size_t at) {
    const size_t end = log.rfind('\n', at);
    const size_t line = end == std::string::npos ? 0 : end + 1;
    if (line >= log.size() || log[line] != '[') return NAN;
    return std::strtod(log.c_str() + line + 1, nullptr);
}

// A listener recording what plays finds it all in the file, wherever the
// file writer's last wake-up fell: the play up to an engine restart, after
// which the song goes on from where it stood by the clock (in the file,
// written afresh), and the play up to the quit. The clock is the log's: a
// song playing since "state 1" from a position P stands at least at P plus
// the time since.
TEST_F(PlayerCommandsRun, TheFileHoldsThePlayUpToARestartAndUpToTheQuit) {
    const std::string wav = box.root.File("upto.wav");
    // Command 24 with a = 1 and flags 5 restarts the engine before the call
    // returns: the restart begins as the log says the command.
    const std::string log = Start(wav,
                                  "await \"now playing: state 1\"\nframes 67\ncmd 24 5 1 0 0\n"
                                  "await \"now playing: state 1\"\nframes 60\n");
    const std::string opened = "the output device is open", playing = "now playing: state 1";
    const size_t open1 = log.find(opened);
    const size_t start1 = log.find(playing, open1);
    const size_t restart = log.find("command 24 flags 5 a 1 b 0 delay 0", start1);
    const size_t open2 = log.find(opened, restart);
    const size_t start2 = log.find(playing, open2);
    const size_t quit = log.find("script done: stopping", start2);
    ASSERT_NE(quit, std::string::npos) << log;
    // Where the song stood as each play began: the last position before it.
    const std::vector<long> at1 = LoggedPositions(log.substr(0, start1), open1);
    const std::vector<long> at2 = LoggedPositions(log.substr(0, start2), open2);
    ASSERT_FALSE(at1.empty()) << log;
    ASSERT_FALSE(at2.empty()) << log;
    const double atRestart = at1.back() / 1000.0 + StampOf(log, restart) - StampOf(log, start1);
    const double atQuit = at2.back() / 1000.0 + StampOf(log, quit) - StampOf(log, start2);
    ASSERT_FALSE(std::isnan(atRestart) || std::isnan(atQuit)) << log;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<float> source = FlacSamples(music + "/noise.flac");
    const std::vector<SSourceRun> runs = SourceRuns(played, source, 441);
    // One stretch of the song, from the file's first sound on.
    ASSERT_EQ(runs.size(), 1u) << log;
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played)) << log;
    const double rate = played.rate;
    // The restart resumes at its position as a ten-thousandth of the song
    // (3 ms of this minute), the log's stamps and positions are whole
    // milliseconds: 5 ms of room.
    const double room = 0.005;
    EXPECT_GE(runs[0].ref / rate, atRestart - room) << "the song went on from earlier than where "
                                                       "it stood at the restart\n"
                                                    << log;
    EXPECT_GE((runs[0].ref + runs[0].frames) / rate, atQuit - room)
        << "the file ends short of the play at the quit\n"
        << log;
}

// A song whose length the library lost (0) has it stored again as it plays,
// the length soxi reads; played to its end it is counted in the recently and
// most played lists only with those lists on.
TEST_F(PlayerCommandsRun, APlayedSongIsMeasuredAndCountedOnlyWithThePlayedListsOn) {
    fs::remove(music + "/noise.flac");
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/short.flac",
                         "synth", "2", "sine", "440", "vol", "0.2"}));
    const std::string guid = "(SELECT guid FROM plist_music_details WHERE filename = 'short.flac')";
    const std::string counted =
        "SELECT (SELECT COUNT(*) FROM plist_recently_played_v2 WHERE guid = " + guid +
        ") || ',' || (SELECT COUNT(*) FROM plist_most_played WHERE "
        "guid = " +
        guid + " AND times_play > 0);";
    // The count is taken a while after the song's end; the log says when.
    const std::string steps =
        "frames 60\ncmd 1 1 0 0 0\nawait \"now playing: state 1\"\nawait \"now playing: state "
        "0\"\nawait \"play count of entry \"\nframes 10\n";
    // The first start made the library before the song was there: this one
    // scans it in.
    Start(box.root.File("scan.wav"), "await \"ui message DB_UPDATED\"\nframes 30\n");
    const std::string length =
        "SELECT duration FROM plist_music_details WHERE filename = "
        "'short.flac'";
    ASSERT_NE(Sqlite(db, length), "") << ReadWholeFile(box.Log());
    Sqlite(db, "UPDATE plist_music_details SET duration = 0 WHERE filename = 'short.flac';");
    std::string seconds;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", music + "/short.flac"}, seconds));
    const double expectedMs = std::strtod(seconds.c_str(), nullptr) * 1000.0;
    // Under the sanitizers the run with the lists on drives all this code;
    // the one with them off adds only the options' gate.
    std::vector<bool> runs = {false, true};
    if (kt::UnderSanitizers()) runs = {true};
    for (const bool on : runs) {
        SCOPED_TRACE(on ? "lists on" : "lists off");
        if (on) {
            // The options row is stored once an option changes; until then
            // the start's defaults hold (both lists off).
            Sqlite(db,
                   "DELETE FROM settings WHERE name = 'SETTING__OPT'; INSERT INTO settings "
                   "(name, version, data) VALUES ('SETTING__OPT', 1, "
                   "'Playlist:1;RecentlyPlayed:1;MostPlayed:1;');");
        }
        const std::string log = Start(box.root.File(on ? "on.wav" : "off.wav"), steps);
        ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
        ASSERT_NE(Sqlite(db,
                         "SELECT COUNT(*) FROM plist_music_details WHERE filename = "
                         "'short.flac'"),
                  "0")
            << log;
        EXPECT_EQ(Sqlite(db, counted), on ? "1,1" : "0,0") << log;
        EXPECT_NEAR(std::strtod(Sqlite(db, length).c_str(), nullptr), expectedMs, 25.0) << log;
    }
}

}  // namespace player_commands_run
}  // namespace ovix::mp::host::testing
