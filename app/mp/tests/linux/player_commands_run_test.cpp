// Player commands on the real program, sent by its --script as the host's
// own commands go, heard in the WAV the file output writes and read in its
// log: a remote button's press plays the action tone (a sine sox wrote into
// the resources) only with the button-sound option on; unplugging the
// charger stops the playback only with the stop-on-unplug option on; an
// audio session that comes back after a loss has the output device opened
// again a second later and resumes what the loss stopped.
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

// With its option off a command's run takes the same road as with it on,
// and stops where the option is read.
constexpr char kOffRunsAreLess[] = "the option-on run drives the same command further";

class PlayerCommandsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box.root.ok());
        music = box.root.File("music");
        fs::create_directories(music);
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                             music + "/noise.flac", "synth", "60", "whitenoise", "vol", "0.2"}));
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

}  // namespace player_commands_run
}  // namespace ovix::mp::host::testing
