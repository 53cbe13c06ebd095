// The real program, as the README starts it without a surface, on a music
// folder that holds, beside one song (made by sox), files no song or list is
// made of: FIFOs named as a song, a playlist, a cue sheet and lyrics; a
// playlist nested 50,000 deep. Each start scans the folder; the run ends by
// itself at its run time, or within TermExitBoundMs() of SIGTERM, and the song is
// in the library (read by sqlite3).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

// How long a run may take past its own run time before the test takes it
// for hung and kills it: far more than any machine needs to stop.
constexpr int kStopBoundMs = 60000;

// A one-second stereo sine by sox.
bool MakeSong(const std::string& path) {
    return kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1",
                    "sine", "440"});
}

// Waits up to `bound_ms` for the log to hold `text`.
bool AwaitLogLine(const ProgramSandbox& box, const std::string& text, int bound_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (ReadWholeFile(box.Log()).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A run of the program on `music` with ALSA's null device, stopping after
// `run_ms`; started, not waited for.
pid_t StartOnMusic(const ProgramSandbox& box, const std::string& music, int run_ms) {
    std::vector<std::string> args = box.Arguments(run_ms);
    for (const char* word : {"--audio", "null", "--music"}) args.push_back(word);
    args.push_back(music);
    return StartProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                        box.root.File("err.txt"));
}

bool ExitedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST(BadFilesRun, FifosInTheMusicFolderHoldNeitherTheScanNorTheStop) {
    ProgramSandbox box("fifo-music");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeSong(music + "/song.wav"));
    // No one ever writes into them: an open that waits for a writer waits
    // for good.
    for (const char* name : {"f.wav", "f.m3u", "f.cue", "f.txt"})
        ASSERT_EQ(::mkfifo((music + "/" + name).c_str(), 0600), 0) << name;
    const std::string db = LibraryDatabase(box);

    // The first start scans the folder and ends at its run time.
    const int first = WaitBounded(StartOnMusic(box, music, 4000), 4000 + kStopBoundMs);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ExitedWith(first, 0)) << "status " << first << "\n" << log;
    EXPECT_NE(log.find("run time of 4000 ms over: stopping"), std::string::npos) << log;
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details"), "song.wav");

    // The next start refreshes the folder, FIFOs and all; SIGTERM then ends
    // it, with the usual stop.
    std::filesystem::remove(box.Log());
    const pid_t second = StartOnMusic(box, music, 600000);
    ASSERT_GT(second, 0);
    const bool refreshed = AwaitLogLine(box, "ui message DB_UPDATED", kStopBoundMs);
    const int status = TerminateBounded(second);
    const std::string second_log = ReadWholeFile(box.Log());
    EXPECT_TRUE(refreshed) << second_log;
    EXPECT_TRUE(ExitedWith(status, 0)) << "status " << status << "\n" << second_log;
    EXPECT_NE(second_log.find("signal Terminated: stopping"), std::string::npos) << second_log;
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details"), "song.wav");
}

// An XSPF list nested 50,000 deep (which overran the scanning thread's stack)
// beside a song and a list of it: the scan takes the deep list for damaged
// and goes on, the run ends at its time, and the song and the good list are
// in the library.
TEST(BadFilesRun, ADeeplyNestedPlaylistIsPassedOverByTheScan) {
    ProgramSandbox box("deep-xspf");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeSong(music + "/song.wav"));
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
        "<track><location>song.wav</location></track></trackList>";
    WriteText(music + "/good.xspf", head + "</playlist>\n");
    std::string deep = head + "<extension application=\"x\">";
    for (int i = 0; i < 50000; ++i) deep += "<x>";
    for (int i = 0; i < 50000; ++i) deep += "</x>";
    WriteText(music + "/deep.xspf", deep + "</extension></playlist>\n");

    const int status = WaitBounded(StartOnMusic(box, music, 4000), 4000 + kStopBoundMs);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ExitedWith(status, 0)) << "status " << status << "\n" << log;
    EXPECT_NE(log.find("run time of 4000 ms over: stopping"), std::string::npos) << log;
    const std::string db = LibraryDatabase(box);
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details"), "song.wav");
    EXPECT_EQ(Sqlite(db, "SELECT filename || ' ' || tracks FROM plist_ext_details_v2"),
              "good.xspf 1");
}

}  // namespace
}  // namespace ovix::mp::host::testing
