// The real program, as the README starts it without a surface, on a music
// folder that holds, beside one song (made by sox), files no song or list is
// made of: FIFOs named as a song, a playlist, a cue sheet and lyrics; a
// playlist nested 50,000 deep. Each start scans the folder; the run ends by
// itself at its run time, or within TermExitBoundMs() of SIGTERM, and the song is
// in the library (read by sqlite3). And a listener's untidy folder: names
// no tidy copy has, things that are no file, a link above the folder and a
// path longer than the system opens, scanned and played to the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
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
    const bool refreshed = AwaitLogLine(box.Log(), "ui message DB_UPDATED", kStopBoundMs);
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

// `levels` folders of 200-byte names under `top`, each inside the one
// before, made by descriptor (a path this long is refused whole), with a
// copy of `song` at the bottom.
bool MakeDeepSong(const std::string& top, int levels, const std::string& song) {
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(200, 'd');
    for (int i = 0; i < levels && dir >= 0; ++i) {
        ::mkdirat(dir, name.c_str(), 0755);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    const int out = ::openat(dir, "deep.flac", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (out < 0) return false;
    const std::string bytes = ReadWholeFile(song);
    const bool written =
        ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(out);
    return written;
}

// A music folder as an old Windows copy, a macOS copy and a careless user
// leave it, played from its first start to its end: every song by a name a
// Linux folder holds is in the library under its bytes and plays once, and
// every log line stays one line; what is no song (a FIFO, a socket, a device
// behind a link, an empty file) and a folder past the longest path the
// system opens are named once in the log; a link to the folder above the
// music folder is not followed, so neither the song beside the music folder
// nor the WAV being written there is read.
TEST(BadFilesRun, AnUntidyFolderIsScannedAndPlayedWithinItself) {
    ProgramSandbox box("untidy-music");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    const std::string song = box.root.File("song.flac");
    ASSERT_TRUE(MakeSong(box.root.File("song.wav")));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-o", song, box.root.File("song.wav")}));
    // The songs, by folder and name; the folders end in a blank and a dot.
    const std::vector<std::pair<std::string, std::string>> songs = {
        {"", "Caf\xe9 latin1.flac"},
        {"M\xfcsik", "in latin1.flac"},
        {"", "Cafe\xcc\x81 nfd.flac"},
        {"", "Caf\xc3\xa9 nfc.flac"},
        {"", "new\nline.flac"},
        {"", "tab\there.flac"},
        {"", "-dash.flac"},
        {"Album ", "blank.flac"},
        {"Album.", "dot.flac"},
        {"", std::string(250, 'a') + ".flac"},
    };
    std::vector<std::string> stored;
    for (const auto& [folder, name] : songs) {
        const std::string dir = folder.empty() ? music : music + "/" + folder;
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(song, dir + "/" + name);
        stored.push_back(HexOf(name));
    }
    std::sort(stored.begin(), stored.end());
    ASSERT_EQ(::mkfifo((music + "/fifo.flac").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sock_path = music + "/socket.flac";
    ASSERT_LT(sock_path.size(), sizeof address.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    std::filesystem::create_symlink("/dev/zero", music + "/zero.mp3");
    WriteText(music + "/empty.flac", "");
    std::filesystem::create_symlink("..", music + "/up");
    // 22 levels of 201 bytes: past the 4,096 bytes a path may have.
    ASSERT_TRUE(MakeDeepSong(music, 22, song));

    const std::string wav = box.root.File("out.wav");
    const std::string steps = box.root.File("play-steps.txt");
    WriteText(steps, "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n");
    std::vector<std::string> args = box.Arguments(kScriptRunBudgetMs);
    for (const std::string& a :
         {std::string("--script"), steps, std::string("--loop"), std::string("off"),
          std::string("--audio"), "file:" + wav, std::string("--music"), music})
        args.push_back(a);
    ASSERT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                         box.root.File("err.txt")),
              0)
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    std::string listed;
    for (const std::string& name : stored) listed += (listed.empty() ? "" : "\n") + name;
    EXPECT_EQ(Sqlite(db, "SELECT hex(filename) FROM plist_music_details ORDER BY 1"), listed)
        << log;
    EXPECT_EQ(CountOf(log, "track change: "), songs.size()) << log;
    EXPECT_EQ(CountOf(log, "track change: \"new\\nline\""), 1u) << log;
    for (const std::string& line : kt::SplitLines(log, true)) EXPECT_EQ(line.front(), '[') << line;
    for (const char* name : {"fifo.flac", "socket.flac", "zero.mp3", "empty.flac"})
        EXPECT_EQ(CountOf(log, std::string("scan: cannot be read as a song, skipped: \"") + music +
                                   "/" + name + "\""),
                  1u)
            << name << "\n"
            << log;
    EXPECT_EQ(CountOf(log, "scan: a link above the source's folder, skipped: \"" + music + "/up\""),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, "scan: folder cannot be listed, skipped: \"" + music + "/ddd"), 1u)
        << log;
    // Each song once, whole: a second for each and less than one more.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_GT(played.channels, 0u) << log;
    const size_t frames = played.samples.size() / played.channels;
    EXPECT_GE(frames, songs.size() * played.rate) << log;
    EXPECT_LT(frames, (songs.size() + 1) * played.rate) << log;
}

}  // namespace
}  // namespace ovix::mp::host::testing
