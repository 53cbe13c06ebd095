// The A-B loop on the real program: with the loop type "LoopAB" stored, the
// loop button's first press, three seconds into a noise track, sets the
// loop's start where the song is, the second, three seconds later, its end;
// the song then goes back to the start point and plays the stretch between
// the presses over and over. What the WAV holds against flac -d's samples
// of the track and sox's trim of it between the two points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace ab_loop_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kSeconds = 10;
constexpr size_t kRate = 44100;

// The loop type "LoopAB" in the stored loop options; false when the row
// could not be changed.
bool StoreLoopAB(const std::string& db) {
    const std::string query = "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'";
    const std::string row = Sqlite(db, query);
    const std::string changed =
        kt::Pattern("(^|;)PbModeType:[0-9]+;").ReplaceAll(row, "$1PbModeType:3;");
    if (changed == row && row.find("PbModeType:3;") == std::string::npos) return false;
    Sqlite(db, "UPDATE settings SET data = '" + changed + "' WHERE name = 'SETTING__PLISTBHVR'");
    return Sqlite(db, query) == changed;
}

// sox's samples of `song` from frame `from` up to frame `to`, as floats.
std::vector<float> SoxSection(const ProgramSandbox& box, const std::string& song, size_t from,
                              size_t to) {
    const std::string raw = box.root.File("section.raw");
    EXPECT_TRUE(kt::Run({"sox", song, "-t", "raw", "-e", "signed", "-b", "16", "-L", raw, "trim",
                         std::to_string(from) + "s", "=" + std::to_string(to) + "s"}));
    return ReferenceSamples(raw, 16);
}

TEST(AbLoopRun, TheSecondPressLoopsTheSongBackToWhereTheFirstPressWas) {
    ProgramSandbox box("ab-loop-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Noise: every four frames stand once in the track.
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                         std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(song);
    ASSERT_EQ(source.size(), kRate * kSeconds * 2);

    // The first start makes the library and its settings rows.
    const std::string first =
        RunScriptIntoWav(box, music, box.root.File("first.wav"), "frames 30\n");
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    ASSERT_TRUE(StoreLoopAB(db)) << first;

    // The loop button, as its tap sends it (state 0: the button off).
    const std::string wav = box.root.File("loop.wav");
    const std::string log = RunScriptIntoWav(box, music, wav,
                                             "await \"now playing: state 1\"\n"
                                             "frames 1 3000\ncmd 38 1 0 0 0\n"
                                             "frames 1 3000\ncmd 38 1 0 0 0\n"
                                             "frames 1 7500\n");
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, kRate / 10);
    ASSERT_GE(runs.size(), 3u) << "the song, then at least two rounds of the loop\n" << log;
    // The start goes on where the first run left the song, a moment in.
    EXPECT_LT(runs[0].ref, kRate) << log;
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played));

    // The rounds after the first stretch: each starts where the first press
    // was and, but for the last (which the run's end cuts), ends where the
    // second was. The start is the first press's: three seconds in, and
    // whatever the steps took beyond their time.
    const size_t a = runs[1].ref;
    const size_t b = a + runs[1].frames;
    EXPECT_GT(a, 2 * kRate) << "the loop starts where the first press was, not at the song's "
                               "start: "
                            << a << " to " << b;
    EXPECT_LT(a, 5 * kRate);
    EXPECT_GT(b - a, 2 * kRate) << "the loop runs up to the second press";
    EXPECT_LT(b - a, 4 * kRate);
    // The first stretch plays on up to the second press at least.
    EXPECT_GE(runs[0].ref + runs[0].frames, b) << a << " to " << b;
    if (HasFailure()) return;

    // Every round holds sox's frames of the song between the two points,
    // back to back from the first round on.
    const std::vector<float> section = SoxSection(box, song, a, b);
    ASSERT_EQ(section.size(), (b - a) * 2);
    const size_t frames = played.samples.size() / 2;
    size_t rounds = 0;
    for (size_t at = runs[1].wav; at + (b - a) <= frames; at += b - a, ++rounds)
        EXPECT_EQ(CompareFrames(played, at, section, 2, 0.0f, false), "") << "round " << rounds;
    EXPECT_GE(rounds, 2u) << log;
    for (size_t i = 2; i < runs.size(); ++i) EXPECT_EQ(runs[i].ref, a) << "round " << i;
}

}  // namespace ab_loop_run
}  // namespace ovix::mp::host::testing
