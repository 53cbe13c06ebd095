// Reading one large file over SFTP: through the player's stream file (its
// 48 KiB read-ahead, 64 KiB reads as a decoder's copy loop makes them) beside
// OpenSSH's sftp client fetching the same file. bench/sftp_read_vs_sftp.sh
// starts the server and names the file; without it both benchmarks skip.
//
//   KESTROV_SFTP_BENCH_URL   sftp://127.0.0.1:2222/path/to/file
//   KESTROV_SFTP_BENCH_KEY   the user's private key file (login kuser)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shares/sftp.h"
#include "util/places/net_url.h"

namespace ovix::mp::sftp {
namespace {

const char* BenchUrl() { return std::getenv("KESTROV_SFTP_BENCH_URL"); }
const char* BenchKey() { return std::getenv("KESTROV_SFTP_BENCH_KEY"); }

bool PrepareBenchEntry() {
    static const bool ready = [] {
        if (BenchUrl() == nullptr || BenchKey() == nullptr) return false;
        util::SNetUrl split;
        if (!util::SplitNetUrl(BenchUrl(), split)) return false;
        std::ifstream in(BenchKey(), std::ios::binary);
        SNetInfo entry;
        util::SetNetEntryAddress(entry, "sftp://" + split.host + ":" + std::to_string(split.port));
        entry.login = "kuser";
        entry.sshPrivateKey.assign(std::istreambuf_iterator<char>(in), {});
        util::PutKnownNetEntry(entry);
        Initialize();
        return true;
    }();
    return ready;
}

void BM_SftpStreamFileRead(benchmark::State& state) {
    if (!PrepareBenchEntry()) {
        state.SkipWithError("no server: run bench/sftp_read_vs_sftp.sh");
        return;
    }
    std::vector<char> buffer(65536);
    int64_t bytes = 0;
    for (auto _ : state) {
        IFile* file = OpenFile(BenchUrl(), "rb");
        if (file == nullptr) {
            state.SkipWithError("the file does not open");
            return;
        }
        while (const uint32_t n = file->Read(buffer.data(), static_cast<uint32_t>(buffer.size())))
            bytes += n;
        file->Release();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SftpStreamFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSshSftpGet(benchmark::State& state) {
    if (!PrepareBenchEntry()) {
        state.SkipWithError("no server: run bench/sftp_read_vs_sftp.sh");
        return;
    }
    util::SNetUrl split;
    util::SplitNetUrl(BenchUrl(), split);
    const std::string command = "printf 'get \"" + split.path +
                                "\" /dev/null\\n' | sftp -q -b - -i " + BenchKey() + " -P " +
                                std::to_string(split.port) +
                                " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                                "kuser@" +
                                split.host + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sftp failed");
            return;
        }
    }
}
BENCHMARK(BM_OpenSshSftpGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ovix::mp::sftp
