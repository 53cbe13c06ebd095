// A restart goes on where the last run stopped: a run stopped mid-track
// keeps the played part of its song in the stored list position (read with
// sqlite3), and the next start plays on from there. What the second run's
// WAV holds against flac -d's samples of the noise track: from its first
// sound on, the track's own frames from the stored point on, not from the
// track's start. A stored entry the list no longer holds (a queued file
// outside the library) lends its played part to no other song: the list's
// song plays from its first frame; so does the first song of an album
// played again whose stored song was deleted between two runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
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
namespace resume_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kSeconds = 20;
constexpr size_t kRate = 44100;

// The played part the stored list position gives, in ten-thousandths of
// the song; -1 when the row holds none.
long long StoredProgress(const std::string& db) {
    const std::string data =
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLIST_POS'");
    const size_t at = data.find("EPRGR:");
    if (at == std::string::npos) return -1;
    return std::strtoll(data.c_str() + at + 6, nullptr, 10);
}

// One run of the program on the music folder with `steps` and the `extra`
// words, its sound into `audio`; the log it wrote.
std::string RunSteps(const ProgramSandbox& box, const std::string& music, const std::string& audio,
                     const std::string& steps, const std::vector<std::string>& extra = {}) {
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    fs::remove(box.Log());
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(),
                {"--script", script, "--loop", "off", "--music", music, "--audio", audio});
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
    return log;
}

TEST(ResumeRun, ARestartGoesOnMidTrackWhereTheLastRunStopped) {
    ProgramSandbox box("resume-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Noise: every four frames stand once in the track.
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                         std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(song);
    const size_t frames = kRate * kSeconds;
    ASSERT_EQ(source.size(), frames * 2);

    // The first start scans the song and plays it; its script ends six
    // seconds into it, which stops the program. (By the clock: the position
    // reports come about a second apart and may step past any one second.)
    const std::string first =
        RunSteps(box, music, "null", "await \"now playing: state 1\"\nframes 1 6000\n");
    ASSERT_NE(first.find("script done: stopping"), std::string::npos) << first;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const long long progress = StoredProgress(db);
    // Mid-track: past its first second (a loaded machine may play less than
    // the six seconds of the clock), short of its end whatever the stop took.
    EXPECT_GE(progress, 1000) << first;
    EXPECT_LT(progress, 10000) << first;
    if (HasFailure()) return;

    // The next start plays on from there.
    const std::string wav = box.root.File("out.wav");
    const std::string second =
        RunSteps(box, music, "file:" + wav, "await \"now playing: state 1\"\nframes 60 1000\n");
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << second;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, kRate / 2);
    ASSERT_FALSE(runs.empty()) << "half a second of the track unchanged\n" << second;
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played)) << "the first sound is the track's";
    // The stored point holds the played part to a ten-thousandth of the
    // song: the first frame played lies within that of it.
    const double point = static_cast<double>(progress) * static_cast<double>(frames) / 10000.0;
    EXPECT_NEAR(static_cast<double>(runs[0].ref), point, static_cast<double>(frames) / 10000.0)
        << second;
}

// The queue of a list opened from outside the library keeps only the
// library's songs across a restart (it stores song ids). The stopped run
// was half through the outside file; the song that stands first after the
// restart plays from its start, not from half its length.
TEST(ResumeRun, AStoredEntryTheQueueNoLongerHoldsLendsItsPlaceToNoOtherSong) {
    ProgramSandbox box("resume-gone");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string outside = box.root.File("outside");
    fs::create_directories(music);
    fs::create_directories(outside);
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                         std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", outside + "/away.flac",
                         "synth", "8", "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(song);
    const std::string list = outside + "/list.m3u";
    WriteText(list, "away.flac\n" + song + "\n");

    // The list opened plays as the queue, the outside file first; the run
    // stops within it.
    const std::string first =
        RunSteps(box, music, "null", "await \"track change: \\\"away\\\"\"\nframes 1 3000\n",
                 {"--open", list});
    ASSERT_NE(first.find("script done: stopping"), std::string::npos) << first;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string stored =
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLIST_POS'");
    ASSERT_NE(stored.find("PTYPE:7;"), std::string::npos) << stored << "\n" << first;
    ASSERT_GE(StoredProgress(db), 1000) << stored << "\n" << first;

    const std::string wav = box.root.File("out.wav");
    const std::string second =
        RunSteps(box, music, "file:" + wav, "await \"now playing: state 1\"\nframes 60 1000\n");
    EXPECT_NE(second.find("track change: \"noise\""), std::string::npos) << second;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << second;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, kRate / 2);
    ASSERT_FALSE(runs.empty()) << "half a second of the song unchanged\n" << second;
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played)) << "the first sound is the song's";
    EXPECT_EQ(runs[0].ref, 0u) << "the song from its first frame\n" << second;
}

// With "History" on, a start reopens the list that played last at its entry
// (the stored list position), not the browser's text of "SETTING__PLIST":
// an M3U list of two noise songs, stored as played from its first entry,
// the Songs list as the browser's: the WAV starts with the list's first
// song (flac -d's samples) from its first frame, not with the library's
// first song.
TEST(ResumeRun, WithHistoryOnAStartReopensTheLastListAtItsEntry) {
    ProgramSandbox box("resume-history");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Noise, each file its own: every four frames stand once in a song.
    for (const char* name : {"a.flac", "b.flac"})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/" + name,
                             "synth", "10", "whitenoise", "vol", "0.3"}));
    WriteText(music + "/list.m3u", "b.flac\na.flac\n");
    const std::vector<float> listFirst = FlacSamples(music + "/b.flac");
    ASSERT_FALSE(ScanAndPlayListNextFromItsStart(box, music, "list.m3u").empty());
    const std::string db = LibraryDatabase(box);
    Sqlite(db,
           "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__PLIST', 1, "
           "'TOP:5,ITR:1,POS:0|')");

    const std::string wav = box.root.File("out.wav");
    const std::string log =
        RunSteps(box, music, "file:" + wav, "await \"now playing: state 1\"\nframes 60 1000\n",
                 {"--setting", "History=1"});
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, listFirst, kRate / 4);
    ASSERT_FALSE(runs.empty()) << "the list's first song does not play\n" << log;
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played)) << "the first sound is the list's first\n"
                                                       << log;
    EXPECT_EQ(runs[0].ref, 0u) << log;
}

// A list played again without a place given (a "search-play" link names the
// album) goes on with its stored entry; a stored entry the list no longer
// holds (its song deleted between two runs) lends its played part to no
// other song: the list's first song plays from its first frame.
TEST(ResumeRun, AListPlayedAgainLendsAGoneEntrysPlaceToNoOtherSong) {
    ProgramSandbox box("resume-list-gone");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music + "/Alpha");
    fs::create_directories(music + "/Beta");
    const std::string one = music + "/Alpha/01 One.flac", two = music + "/Alpha/02 Two.flac";
    for (const std::string& song : {one, two, music + "/Beta/01 Three.flac"})
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                             std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(one);

    // The album's second song plays a few seconds, then the other album:
    // the first album's progress is stored for its second song.
    const std::string first =
        RunSteps(box, music, "null",
                 "await \"now playing: state 1\"\nopen search-play://raw:x|album:alpha\n"
                 "await \"search-play: list kind 5\"\nframes 30\ncmd 2 1 0 0 0\n"
                 "await \"track change: \\\"Two\\\"\"\n"
                 "frames 1 4000\nopen search-play://raw:x|album:beta\n"
                 "await \"track change: \\\"Three\\\"\"\nframes 1 500\n");
    ASSERT_NE(first.find("script done: stopping"), std::string::npos) << first;
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string stored = Sqlite(db, "SELECT data FROM plist_progress");
    ASSERT_NE(stored.find("EPRGR:"), std::string::npos) << stored << "\n" << first;

    // The second song goes; the next start's refresh takes it out, and the
    // album played again starts its first song.
    fs::remove(two);
    const std::string wav = box.root.File("out.wav");
    const std::string second =
        RunSteps(box, music, "file:" + wav,
                 "await \"now playing: state 1\"\nawait \"library reload\"\n"
                 "open search-play://raw:x|album:alpha\nawait \"track change: \\\"One\\\"\"\n"
                 "frames 60 2000\n");
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << second;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, kRate / 2);
    ASSERT_FALSE(runs.empty()) << "half a second of the song unchanged\n" << second;
    EXPECT_EQ(runs[0].ref, 0u) << "the song from its first frame\n" << stored << "\n" << second;
}

}  // namespace resume_run
}  // namespace ovix::mp::host::testing
