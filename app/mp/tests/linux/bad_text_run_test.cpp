// The real program, as the README starts it without a surface, on a music
// folder whose folder and file names and whose tags (Vorbis comments, ID3v2,
// APEv2) and lists (M3U, PLS) are not valid UTF-8 (make_bad_text_music.py).
// Every text the library stores reads back as UTF-8 in another reader
// (Python's sqlite3, decoding strictly), the names keep their bytes (read by
// the sqlite3 tool), and the next start still plays the songs by them: the
// WAV holds the noise song's samples as flac -d decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

// The run plays the folder from its start to its end (the loop off).
constexpr char kPlayToTheEnd[] = "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n";

constexpr char kFolderName[] = "Bad\xff\xfe folder";
constexpr char kFlacName[] = "flac \xff\xfe.flac";
constexpr char kId3Name[] = "id3 \xfe.mp3";
constexpr char kApeName[] = "ape \xff.mp3";

// One run of the program on `music` that plays it to its end into `audio`;
// true when it ended with 0.
bool PlayFolder(const ProgramSandbox& box, const std::string& music, const std::string& audio) {
    const std::string steps = box.root.File("play-steps.txt");
    WriteText(steps, kPlayToTheEnd);
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    for (const std::string& a :
         {std::string("--script"), steps, std::string("--loop"), std::string("off"),
          std::string("--audio"), audio, std::string("--music"), music})
        args.push_back(a);
    return RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                      box.root.File("err.txt")) == 0;
}

TEST(BadTextRun, TextsAreStoredAsUtf8AndTheSongsPlayByTheirByteNames) {
    ProgramSandbox box("bad-text");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    const std::string script =
        (std::filesystem::path(KESTROV_SOURCE_DIR) / "app/mp/tests/linux/make_bad_text_music.py")
            .string();
    ASSERT_TRUE(kt::RunPython({script, music}));

    // The first start scans the folder and stops once the library is filled.
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--audio", "null", "--music", music}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    std::string report;
    ASSERT_TRUE(kt::RunPythonCapture(
        {std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/db/text_columns.py", db}, report));
    // No line names a text that is not UTF-8.
    EXPECT_EQ(report.rfind("texts ", 0), 0u) << report;

    std::vector<std::string> files = {HexOf(kFlacName), HexOf(kId3Name), HexOf(kApeName)};
    std::sort(files.begin(), files.end());
    std::string listed;
    for (const std::string& f : files) listed += (listed.empty() ? "" : "\n") + f;
    EXPECT_EQ(Sqlite(db, "SELECT hex(filename) FROM plist_music_details ORDER BY 1"), listed);
    EXPECT_EQ(Sqlite(db, "SELECT hex(filename) FROM plist_ext_details_v2 ORDER BY 1"),
              HexOf("list \xfe.pls") + "\n" + HexOf("list \xff.m3u"));
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_directory WHERE hex(path) = '" +
                             HexOf(music + "/" + kFolderName) + "'"),
              "1");

    // The next start plays the songs from the stored library to the end.
    const std::string wav = box.root.File("out.wav");
    std::filesystem::remove(box.Log());
    ASSERT_TRUE(PlayFolder(box, music, "file:" + wav)) << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_GE(CountOf(log, "track change: "), 3u) << log;
    const std::vector<float> noise =
        DecodedFromFirstSound(music + "/" + kFolderName + "/" + kFlacName, 2);
    ASSERT_FALSE(noise.empty());
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, noise, 441);
    ASSERT_FALSE(runs.empty()) << log;
    // The noise song from its first frame to its last, unchanged.
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].frames, noise.size() / 2);
}

}  // namespace
}  // namespace ovix::mp::host::testing
