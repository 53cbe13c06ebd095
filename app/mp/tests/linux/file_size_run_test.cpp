// The real program under a file-size limit (set with setrlimit in the child
// that starts it; SIGXFSZ left at its default, so the program has to ignore
// it itself): a write past the limit fails, the program says which save
// failed and why and exits non-zero, and nothing it wrote before is left
// damaged or moved aside. Its log goes into a pipe, which no limit cuts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Runs the program with files limited to `limit` bytes (RLIM_INFINITY: no
// limit); its standard error, the log, is read into `log`. The program's
// exit code, or 128 and the signal that ended it.
int RunLimited(const ProgramSandbox& box, const std::vector<std::string>& args, rlim_t limit,
               std::string& log) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(ends[0]);
        const rlimit files{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &files) != 0) ::_exit(126);
        ::signal(SIGXFSZ, SIG_DFL);
        const int status = RunProgram(args, box.Environment(), box.cwd, "/dev/null",
                                      "/proc/self/fd/" + std::to_string(ends[1]));
        if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
        ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127);
    }
    ::close(ends[1]);
    log.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        log.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Names in the library folder that a start took for a damaged database's
// leftovers ("kestrovpx.db.<seconds>.bak" and its write-ahead files).
std::vector<std::string> MovedAside(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".bak") != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST(FileSizeRun, FailedWritesAreReportedAndDamageNothing) {
    ProgramSandbox box("file-size-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string script = box.root.File("stop.txt");
    WriteText(script, "frames 5\n");
    const std::vector<std::string> args = {KESTROVPX_PROGRAM, "--no-gui", "--resources",
                                           box.resources,     "--script", script,
                                           "--music",         music};
    const std::string folder = box.LibraryFolder();
    const std::string db = folder + "/kestrovpx.db";
    const std::vector<std::string> xml_files = {folder + "/eq_presets.xml", folder + "/theme.xml"};

    std::string log;
    ASSERT_EQ(RunLimited(box, args, RLIM_INFINITY, log), 0) << log;
    ASSERT_TRUE(fs::exists(db)) << log;
    const int rows = std::stoi(Sqlite(db, "SELECT count(*) FROM settings"));
    ASSERT_GT(rows, 0);
    // The limits below sit under the sizes of the files a first run left.
    ASSERT_GT(fs::file_size(db), 48u * 1024u);

    struct Case {
        rlim_t limit;
        int exit_code;
        std::vector<std::string> lines;  // what the log says
    };
    const Case cases[] = {
        // The database's shared-memory file cannot grow: the start's check
        // cannot run, so the start is refused and the library left alone.
        {8192, 2, {"APP_Start answered 0"}},
        // The start works inside the limit; the stop's safety copy of the
        // database does not fit.
        {48 * 1024,
         1,
         {"safety copy of the database not made: File too large",
          "APP_Shutdown answered 0: a save at the stop failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        EXPECT_EQ(RunLimited(box, args, c.limit, log), c.exit_code) << log;
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Sqlite(db + "-copy", "PRAGMA integrity_check"), "ok");
        // No row lost; a save that fitted may have added some.
        EXPECT_GE(std::stoi(Sqlite(db, "SELECT count(*) FROM settings")), rows);
        EXPECT_TRUE(MovedAside(folder).empty());
        for (const std::string& xml : xml_files)
            EXPECT_TRUE(kt::Run({"xmllint", "--noout", xml})) << xml;
    }

    // Without the limit the next run finds its library and stops cleanly.
    EXPECT_EQ(RunLimited(box, args, RLIM_INFINITY, log), 0) << log;
    EXPECT_EQ(log.find("APP_Shutdown answered 0"), std::string::npos) << log;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
}

// The file output under the limit: the WAV cannot grow past it a few
// seconds into the first track (32-bit float stereo, 352,800 bytes a
// second), while the library's files fit. The player sees its output fail
// and stops the playback, instead of playing on into nothing for the whole
// list; the run's script waits for that and ends the run.
TEST(FileSizeRun, AFileOutputThatCannotGrowStopsThePlayback) {
    const std::string music = DspTracksFolder();
    ASSERT_FALSE(music.empty()) << "the DSP tracks could not be made";
    ProgramSandbox box("file-output-full");
    ASSERT_TRUE(box.root.ok());
    const std::string wav = box.root.File("out.wav"), script = box.root.File("steps.txt");
    WriteText(script, "await \"the output failed: the playback stops\"\n");
    const std::vector<std::string> args = {
        KESTROVPX_PROGRAM, "--no-gui", "--resources", box.resources, "--audio",  "file:" + wav,
        "--music",         music,      "--script",    script,        "--run-ms", "30000"};
    std::string log;
    EXPECT_EQ(RunLimited(box, args, 1024 * 1024, log), 0) << log;
    const size_t failed = log.find("the output failed: the playback stops");
    ASSERT_NE(failed, std::string::npos) << log;
    // Stopped in the first track, with nothing after it played.
    EXPECT_EQ(log.find("track change", failed), std::string::npos) << log;
    EXPECT_LE(fs::file_size(wav), 1024u * 1024u);
}

// A record of the thread `name` in the player that writes `wav` ("io" or
// "status"); empty while there is none.
std::string PlayerTaskRecord(const std::string& wav, const std::string& name,
                             const std::string& record) {
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string cmdline = ReadWholeFile(process.path().string() + "/cmdline");
        if (cmdline.find("file:" + wav) == std::string::npos) continue;
        for (const fs::directory_entry& task :
             fs::directory_iterator(process.path() / "task", error)) {
            if (ReadWholeFile(task.path().string() + "/comm") != name + "\n") continue;
            return ReadWholeFile(task.path().string() + "/" + record);
        }
    }
    return {};
}

// The write calls of the file output's writer thread ("sfx:drvo-file") in
// the player that writes `wav` ("syscw" and "wchar" of its task's io
// record); false while there is none.
bool WriterCalls(const std::string& wav, unsigned long long& calls, unsigned long long& bytes) {
    const std::string io = PlayerTaskRecord(wav, "sfx:drvo-file", "io");
    const size_t c = io.find("syscw: "), b = io.find("wchar: ");
    if (c == std::string::npos || b == std::string::npos) return false;
    calls = std::stoull(io.substr(c + 7));
    bytes = std::stoull(io.substr(b + 7));
    return true;
}

// Plays the first DSP track once into a file output in a sandbox named
// `name`, calling `read` with the output's path every 10 ms while the
// player runs; the player's exit code (-1 where the set-up failed, said in
// `log`).
int PlayToFileReading(const char* name, std::string& log,
                      const std::function<void(const std::string& wav)>& read) {
    const std::string track = DspTrack(kDspAlbumFirst);
    ProgramSandbox box(name);
    if (track.empty() || !box.root.ok()) {
        log = track.empty() ? "the DSP tracks could not be made" : "the sandbox could not be made";
        return -1;
    }
    const std::string music = box.root.File("music"), wav = box.root.File("out.wav"),
                      script = box.root.File("steps.txt");
    fs::create_directories(music);
    fs::copy_file(track, music + "/first.flac");
    WriteText(script, "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n");
    const std::vector<std::string> args = {
        KESTROVPX_PROGRAM, "--no-gui", "--resources", box.resources, "--audio",
        "file:" + wav,     "--loop",   "off",         "--music",     music,
        "--script",        script,     "--run-ms",    "60000"};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        while (!ended.load()) {
            read(wav);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int code = RunLimited(box, args, RLIM_INFINITY, log);
    ended = true;
    reader.join();
    return code;
}

// The file output's writer gathers the blocks a wake-up owes (220 ms: 19
// blocks of 512 frames, 4 KiB each in 32-bit float stereo) and hands them
// to the file in one write: the file's own layer passes each on to the
// system as one call, not a buffer's worth and then the rest.
TEST(FileSizeRun, TheFileOutputWritesAWakeUpsBlocksInOneCall) {
    // The writer's counts as last read while it ran.
    unsigned long long calls = 0, bytes = 0;
    const auto read = [&](const std::string& wav) {
        unsigned long long c = 0, b = 0;
        if (WriterCalls(wav, c, b)) calls = c, bytes = b;
    };
    std::string log;
    ASSERT_EQ(PlayToFileReading("file-output-writes", log, read), 0) << log;
    // A bound on the reader's chances, not a timing: the play takes four
    // seconds, about eighteen wake-ups.
    ASSERT_GE(calls, 4u) << bytes << " bytes";
    // Each wake-up's 19 blocks handed over in two calls would average under
    // 10 blocks a call; the header's writes and a
    // loaded machine's short first and last wake-ups (23 calls for 18
    // wake-ups under the sanitizers) stay well above 12.
    EXPECT_GE(bytes / calls, 12u * 4096u) << calls << " calls, " << bytes << " bytes";
}

// The automatic gain (on by default) follows a file output's bursts: the
// writer says where each wake-up's blocks end, and there the burst's first
// window is measured and the gain's step taken, on the writer's thread. The
// gain's and the analyser's threads hardly wake while the writer wakes once
// a burst; the gain still takes the levels.
TEST(FileSizeRun, TheAutomaticGainFollowsAFileOutputsBurstsWithoutWakingItsThreads) {
    // The writer's write calls (one a wake-up) and the gain's and the
    // analyser's threads' sleeps, as last read while they ran.
    unsigned long long calls = 0, bytes = 0;
    long gainSleeps = -1, analyserSleeps = -1;
    const auto sleeps = [](const std::string& wav, const char* name, long& count) {
        const std::string key = "voluntary_ctxt_switches:";
        const std::string status = PlayerTaskRecord(wav, name, "status");
        if (const size_t at = status.find(key); at != std::string::npos)
            count = std::stol(status.substr(at + key.size()));
    };
    const auto read = [&](const std::string& wav) {
        unsigned long long c = 0, b = 0;
        if (WriterCalls(wav, c, b)) calls = c, bytes = b;
        sleeps(wav, "mp:agp", gainSleeps);
        sleeps(wav, "mp:dsp_analyzer", analyserSleeps);
    };
    std::string log;
    ASSERT_EQ(PlayToFileReading("file-output-gain", log, read), 0) << log;
    EXPECT_NE(log.find("automatic gain: levels from the analyser"), std::string::npos) << log;
    // A bound on the reader's chances, not a timing: the play takes four
    // seconds, about eighteen wake-ups of the writer.
    ASSERT_GE(calls, 8u) << bytes << " bytes";
    ASSERT_GE(gainSleeps, 0) << "the gain's thread was not seen";
    ASSERT_GE(analyserSleeps, 0) << "the analyser's thread was not seen";
    // Their start, a few steps of their own before the first burst's end is
    // told, and their waits' bounds: far fewer than one a burst.
    EXPECT_LE(gainSleeps * 2, static_cast<long>(calls)) << calls << " writes";
    EXPECT_LE(analyserSleeps * 2, static_cast<long>(calls)) << calls << " writes";
}

}  // namespace
}  // namespace ovix::mp::host::testing
