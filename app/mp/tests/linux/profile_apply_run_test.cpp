// A DSP profile chosen in the profile list while a track plays, in the real
// program, headless at 480x800 with its sound into a WAV: the choice waits
// for the next sound ("applies at the next sound"), the next track plays
// under it (the profile's preamp of -12 dB: the second track's level against
// the first, sox), an equaliser switch flipped after it lands in that
// profile ("profles.xml", xmllint), "SETTING__MISC" keeps it as the current
// profile (sqlite3), and the next start applies it again; chosen and quit
// before any next sound, it is the one the next start plays under.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace profile_apply_run {

namespace kt = kestrov::testing;

// The list's first row's radio and the bar's Done at 480x800; the main
// screen's equaliser switch.
constexpr char kChooseFirstProfile[] =
    "dialog ProfileListDialog::Show\nframes 30\ntap 437 260\nframes 10\ntap 373 773\nframes 30\n";
constexpr char kEqSwitch[] = "tap 56 758\nframes 20\n";

class ProfileApplyRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "sqlite3", "xmllint"})
            if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is needed";
        ASSERT_TRUE(box.root.ok());
        music = box.root.File("music");
        std::filesystem::create_directories(music);
        // Two tracks of one tone at -6 dBFS, the second a second longer.
        for (const auto& [name, seconds] : {std::pair{"a.flac", "4"}, std::pair{"b.flac", "5"}})
            ASSERT_TRUE(
                kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/" + name,
                         "synth", seconds, "sine", "1000", "vol", "0.5"}));
        ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
        WriteText(box.LibraryFolder() + "/profles.xml",
                  "<profiles><profile id=\"1001\" name=\"Quiet\">"
                  "{\"settings\":{\"dsp\":{\"preamp\":-12.0}}}</profile></profiles>\n");
    }

    // A headless run over the music with the shipped resources (the
    // dialogs' radios need their pictures); its log.
    std::string Run(const std::string& name, const std::string& steps) const {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        std::vector<std::string> argv = HeadlessCommand(
            box,
            {"--size", "480x800", "--audio", "file:" + box.root.File(name + ".wav"), "--loop",
             "off", "--script", script, "--run-ms", "60000", "--log", box.Log(), "--music", music});
        std::filesystem::remove(box.Log());
        EXPECT_TRUE(kt::Run(argv));
        return ReadWholeFile(box.Log());
    }

    // sox's RMS level in dB of `seconds` of the WAV from `from`.
    double Level(const std::string& wav, double from, double seconds) const {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"sh", "-c",
                                    "sox '" + wav + "' -n trim " + std::to_string(from) + " " +
                                        std::to_string(seconds) + " stats 2>&1"},
                                   out));
        const size_t at = out.find("RMS lev dB");
        return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + 10, nullptr);
    }

    ProgramSandbox box{"profile-apply-run"};
    std::string music;
};

TEST_F(ProfileApplyRun, AProfileChosenWhileATrackPlaysTakesTheNextTrack) {
    const std::string log = Run(
        "choose", "await \"now playing: state 1\"\nframes 30\n" + std::string(kChooseFirstProfile) +
                      "await \"track change: \\\"b\\\"\"\nframes 150 2500\ndump " +
                      ScriptWord(box.root.File("before.txt")) + "\n" + kEqSwitch + "dump " +
                      ScriptWord(box.root.File("after.txt")) + "\n" +
                      "await \"now playing: state 0\"\nframes 10\n");
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    const size_t waits = log.find("profiles: the profile 1001 applies at the next sound");
    ASSERT_NE(waits, std::string::npos) << log;
    EXPECT_NE(log.find("profiles: the profile 1001 applies with the next sound", waits),
              std::string::npos)
        << log;
    // The first track as it is, the second 12 dB lower until the equaliser
    // goes on, each measured away from the change: the waiting profile
    // applies when the player sees the second track, a frame after the
    // engine went on into it (under the sanitizers some 0.4 s), so the
    // second's level is read from a second into it. Both are read from the
    // first track's first sound, not the file's start: the file is written
    // from the output's open, and on a busy machine the play comes later.
    const std::string wav = box.root.File("choose.wav");
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_GT(played.rate, 0u);
    const double onset = static_cast<double>(FirstSoundingFrame(played)) / played.rate;
    const double first = Level(wav, onset + 0.5, 2.0);
    const double second = Level(wav, onset + 5.0, 1.2);
    EXPECT_NEAR(first, -9.03, 0.1);
    EXPECT_NEAR(second - first, -12.0, 0.1) << log;
    // The equaliser switched on under the profile is the profile's.
    const auto eqState = [](const std::string& dump) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int at = FindObject(tree, "But[EQ]", true);
        return at < 0 ? -1 : tree[static_cast<size_t>(at)].state;
    };
    const int eqOff = eqState(box.root.File("before.txt"));
    const int eqOn = eqState(box.root.File("after.txt"));
    ASSERT_NE(eqOff, -1);
    ASSERT_NE(eqOn, eqOff);
    const std::string file = box.LibraryFolder() + "/profles.xml";
    std::string data;
    ASSERT_TRUE(
        kt::RunCapture({"xmllint", "--xpath", "string(//profile[@id='1001'])", file}, data));
    EXPECT_NE(data.find("\"eq\":{\"active\":true"), std::string::npos) << data;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string misc =
        ";" + Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(misc.find(";Profile:1001;"), std::string::npos) << misc;

    // The next start plays under it: its equaliser on.
    const std::string again = Run("again", "await \"now playing: state 1\"\nframes 30\ndump " +
                                               ScriptWord(box.root.File("again.txt")) + "\n");
    EXPECT_EQ(eqState(box.root.File("again.txt")), eqOn) << again;
}

// Chosen while the first track plays and the program quit before any next
// sound: the choice is what "SETTING__MISC" keeps, and the next start plays
// under it from its first sound to the next track's (12 dB lower than the
// tracks are).
TEST_F(ProfileApplyRun, AProfileChosenAndQuitBeforeTheNextSoundAppliesAtTheNextStart) {
    // Quit near the first track's end (the seek), so that the next start
    // resumes it with the second track linked at once.
    const std::string log =
        Run("quit", "await \"now playing: state 1\"\nframes 30\n" +
                        std::string(kChooseFirstProfile) + "cmd 31 0 0 2800 0\nframes 10\n");
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    ASSERT_NE(log.find("profiles: the profile 1001 applies at the next sound"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("profiles: the profile 1001 applies with the next sound"), std::string::npos)
        << log;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string misc =
        ";" + Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    EXPECT_NE(misc.find(";Profile:1001;"), std::string::npos) << misc;

    // On from the first track's rest into the second: the engine starts
    // that one by itself, a frame before the player sees the change, so the
    // linked sound must already carry the profile's level.
    const std::string again = Run("restart", "await \"now playing: state 1\"\nframes 150 2500\n");
    ASSERT_NE(again.find("script done"), std::string::npos) << again;
    ASSERT_NE(again.find("track change: \"b\""), std::string::npos) << again;
    const std::string wav = box.root.File("restart.wav");
    std::string length;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", wav}, length));
    const double seconds = std::strtod(length.c_str(), nullptr);
    ASSERT_GT(seconds, 2.0) << again;
    // From the first sound on (the file begins at the output's open).
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_GT(played.rate, 0u);
    const double onset = static_cast<double>(FirstSoundingFrame(played)) / played.rate;
    for (double at = onset + 0.1; at + 0.4 < seconds; at += 0.1)
        EXPECT_NEAR(Level(wav, at, 0.1), -9.03 - 12.0, 0.3) << "at " << at << " s\n" << again;
}

}  // namespace profile_apply_run
}  // namespace ovix::mp::host::testing
