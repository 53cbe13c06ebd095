// A playlist in the music folder whose entries name what no song is made
// of: a file outside every library source (absolute, climbing out with "..",
// as a file:// URL, which names that file), a FIFO no one writes into, a
// folder; then the folder's one song, and last a file that is gone. The
// first start scans the folder and keeps the list with all seven entries
// (sqlite3 reads it); the next start plays the list from its first entry,
// as a start does for the list the user played last. Each bad entry is
// refused with a log line saying why, play goes on to the next, nothing
// hangs, and the WAV holds the song, flac -d's samples exactly. Once the
// missing last entry is refused, the track change names it, not the song.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
namespace list_entries_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The list's entries as the file names them (the song last), and the end of
// the name the log gives each when it is refused.
const struct {
    const char* entry;
    const char* logged;
} kBadEntries[] = {{"/etc/passwd", "/etc/passwd"},
                   {"../../etc/passwd", "etc/passwd"},
                   {"file:///etc/passwd", "/etc/passwd"},
                   {"pipe.flac", "pipe.flac"},
                   {"folder.flac", "folder.flac"}};

TEST(ListEntriesRun, EntriesThatAreNoSongAreRefusedAndTheListPlaysOn) {
    ProgramSandbox box("list-entries-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music + "/folder.flac");
    ASSERT_EQ(::mkfifo((music + "/pipe.flac").c_str(), 0600), 0);
    const std::string song = music + "/song.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "2",
                         "whitenoise", "vol", "0.3"}));
    std::string list = "#EXTM3U\n";
    for (const auto& bad : kBadEntries) list += std::string(bad.entry) + "\n";
    WriteText(music + "/list.m3u", list + "song.flac\ngone.flac\n");

    // The first start scans the folder: the list is kept with its entries,
    // and becomes the one played last, at its first entry.
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u");
    ASSERT_FALSE(guid.empty());
    const std::string db = LibraryDatabase(box);
    EXPECT_EQ(Sqlite(db, "SELECT tracks FROM plist_ext_details_v2 WHERE guid = " + guid), "7");
    ASSERT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLIST_POS'"),
              "PGUID:" + guid + ";PTYPE:2;EGUID:0;EPRGR:0");

    // The next start plays it to its end.
    fs::remove(box.Log());
    const std::string steps = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(steps, "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n");
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    args.insert(args.end(), {"--script", steps, "--loop", "off", "--audio", "file:" + wav});
    const int status = RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                                  box.root.File("err.txt"));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;

    // Each bad entry refused once, in the list's order, before the song.
    size_t at = 0;
    for (const auto& bad : kBadEntries) {
        const std::string name = bad.logged;
        const size_t refused = log.find("play: \"", at);
        ASSERT_NE(refused, std::string::npos) << bad.entry << "\n" << log;
        const std::string line = log.substr(refused, log.find('\n', refused) - refused);
        EXPECT_NE(line.find(name + "\" cannot be played: "), std::string::npos) << line;
        at = refused + line.size();
    }
    EXPECT_EQ(CountOf(log, "cannot be played"), std::size(kBadEntries) + 1) << log;
    const size_t played = log.find("track change: \"song\"", at);
    EXPECT_NE(played, std::string::npos) << log;
    // The missing last entry is refused after the song, and the track line
    // that follows names it, not the song before it.
    const size_t gone = log.find("gone.flac\" cannot be played: it does not exist", played);
    ASSERT_NE(gone, std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "track change: \"song\""), 1u) << log;
    EXPECT_NE(log.find("track change: \"gone.flac\", 0 ms", gone), std::string::npos) << log;
    // The reasons: no audio in a regular file (the absolute path's and the
    // file URL's), no regular file.
    EXPECT_EQ(CountOf(log, "play: \"/etc/passwd\" cannot be played: it holds no audio format"), 2u)
        << log;
    for (const char* why :
         {"/etc/passwd\" cannot be played: it holds no audio format the engine opens",
          "pipe.flac\" cannot be played: it is no regular file",
          "folder.flac\" cannot be played: it is no regular file"})
        EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;

    // The WAV: the song from its first sound on, then silence.
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    const std::vector<float> reference = DecodedFromFirstSound(song, 2);
    ASSERT_EQ(reference.size(), 44100u * 2 * 2);
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, 0.0f, true), "");
}

}  // namespace list_entries_run
}  // namespace ovix::mp::host::testing
