// Reading a 200 MB file over HTTP: the URL file beside `curl -o /dev/null`
// against the same lighttpd on loopback (started and stopped by pid here; a
// machine without lighttpd skips both). Bytes per second in the report.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fs/url_file.h"
#include "shares/web_files.h"

// Times whole downloads of one generated file from a local lighttpd, once through the URL file
// class and once through a curl process. Both cases get the address from Server(), whose static
// object writes the file, starts lighttpd and polls until it answers. An empty url is the one sign
// of failed set-up, and both cases then skip. Child processes are started by SpawnQuiet and
// collected by WaitFor.
extern char** environ;

namespace ovix::mp::fs {
namespace {

// 209,715,200 bytes: the size head cuts the stream to, the total the read loop must reach and the
// factor of the reported rate.
constexpr int64_t kBigFileBytes = 200ll << 20;

// Takes the arguments by value because argv needs writable char pointers; they point into args,
// which lives until the spawn has returned. Gives the child's pid, or -1 if it could not be
// spawned.
pid_t SpawnQuiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child alone, so its output stays out of the benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    // A child ended by a signal has no exit code and gives -1, so it never passes for success (0).
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A free loopback port (bound and let go; the server takes it right after).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel pick an unused port, which getsockname
    // then reads back.
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof in;
    ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size);
    ::close(fd);
    return ntohs(in.sin_port);
}

// The served folder with the big file and lighttpd on loopback, made once.
struct SBigFileServer {
    std::string folder;
    std::string url;
    pid_t server = -1;

    SBigFileServer() {
        // A writable array, since mkdtemp puts the chosen name over the X's.
        char pattern[] = "/tmp/kestrov-http-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        // Fixed bytes: a keyed stream cipher over zeros.
        const std::string make =
            "openssl enc -aes-128-ctr -nosalt -pass pass:kestrov -in /dev/zero "
            "2>/dev/null | head -c " +
            std::to_string(kBigFileBytes) + " > '" + folder + "/big.bin'";
        if (std::system(make.c_str()) != 0) return;
        const int port = FreePort();
        std::ofstream(folder + "/lighttpd.conf")
            << "server.document-root = \"" << folder << "\"\nserver.bind = \"127.0.0.1\"\n"
            << "server.port = " << port << "\nserver.errorlog = \"" << folder << "/error.log\"\n";
        // -D keeps lighttpd in the foreground, so this pid is the server itself and the
        // destructor's SIGTERM reaches it.
        server = SpawnQuiet({"lighttpd", "-D", "-f", folder + "/lighttpd.conf"});
        url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";
        // Up once curl reads a byte (bounded).
        for (int i = 0; i < 100; ++i) {
            // With -f an HTTP error also counts as not ready. 100 tries with 50 ms pauses allow
            // about 5 s, plus curl's own time.
            if (WaitFor(SpawnQuiet({"curl", "-sf", "-r", "0-0", "-o", "/dev/null", url})) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Makes both cases skip; server keeps its pid, so the destructor still stops it.
        url.clear();
    }
    ~SBigFileServer() {
        if (server > 0) {
            ::kill(server, SIGTERM);
            // Waits for the server to end before its folder, which holds its error log, is
            // removed.
            WaitFor(server);
        }
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
};

SBigFileServer& Server() {
    static SBigFileServer server;
    return server;
}

void BM_UrlFileReadsTheBigFile(benchmark::State& state) {
    // The first call does the whole set-up, here ahead of the timed loop.
    if (Server().url.empty()) {
        state.SkipWithError("lighttpd, curl or openssl is missing");
        return;
    }
    std::vector<uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        // A new file object each iteration, so the open is timed along with the reading.
        ovix::IFile* file = CFileURL::Create(0, nullptr);
        if (file->Open(Server().url.c_str(), "rb", ovix::kFileSeekable) != 0) {
            file->Release();
            state.SkipWithError("the URL file did not open");
            return;
        }
        int64_t total = 0;
        for (uint32_t got; (got = file->Read(buffer.data(), 1 << 16)) > 0;) total += got;
        file->Release();
        if (total != kBigFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kBigFileBytes);
}
BENCHMARK(BM_UrlFileReadsTheBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlReadsTheBigFile(benchmark::State& state) {
    if (Server().url.empty()) {
        state.SkipWithError("lighttpd, curl or openssl is missing");
        return;
    }
    for (auto _ : state) {
        if (WaitFor(SpawnQuiet({"curl", "-sf", "-o", "/dev/null", Server().url})) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kBigFileBytes);
}
// Real time, because the transfer runs in a child process and this thread's CPU time would hardly
// show it.
BENCHMARK(BM_CurlReadsTheBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ovix::mp::fs
