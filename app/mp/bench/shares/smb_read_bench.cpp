// Reading one big file from a share through the SMB client, for
// bench/smb_read_vs_smbclient.sh, which starts the server in a private
// namespace and sets KESTROV_SMB_BENCH_FILE (the UNC path), _USER and
// _PASSWORD_FILE, and _SMB1=1 for a server read by the own SMB1 layer.
// Without the first three the benchmark is skipped.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shares/smb_client.h"

namespace {

void BM_SmbReadWholeFile(benchmark::State& state) {
    const char* file = std::getenv("KESTROV_SMB_BENCH_FILE");
    const char* user = std::getenv("KESTROV_SMB_BENCH_USER");
    const char* password_file = std::getenv("KESTROV_SMB_BENCH_PASSWORD_FILE");
    if (file == nullptr || user == nullptr || password_file == nullptr) {
        state.SkipWithError("KESTROV_SMB_BENCH_FILE, _USER or _PASSWORD_FILE is not set");
        return;
    }
    std::string password;
    std::getline(std::ifstream(password_file), password);
    const std::string unc = file;
    ovix::mp::SNetInfo entry;
    ovix::mp::util::SetNetEntryAddress(entry, "smb://" + unc.substr(0, unc.find('\\')));
    entry.kind = 1;
    entry.login = user;
    entry.password = password;
    ovix::mp::smb::NetEntries().Put(entry);
    const char* smb1 = std::getenv("KESTROV_SMB_BENCH_SMB1");
    ovix::mp::smb::SetAllowSmb1(smb1 != nullptr && std::string(smb1) == "1");
    std::vector<char> buffer(size_t{1} << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        ovix::IFile* f = ovix::mp::smb::OpenFile(unc, "rb");
        if (f == nullptr) {
            state.SkipWithError("the file does not open");
            return;
        }
        for (uint32_t n = 0;
             (n = f->Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;)
            bytes += n;
        f->Release();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SmbReadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
