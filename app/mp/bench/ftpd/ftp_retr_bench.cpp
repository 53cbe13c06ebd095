// RETR of one 200 MiB file over the private network's veth pair: the
// built-in FTP server at the player's end beside vsftpd at a peer address,
// both serving the same file to curl on the other side of the pair. Root
// only (the namespaces); bench/ftp_retr_vs_vsftpd.sh runs it. The ratio of
// the two real times is the comparison.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftpd/ftp_server.h"
#include "kestrov/testing.h"
#include "peer_network.h"

namespace ftp_srv_impl {
namespace {

using kestrov::testing::PeerNetwork;

constexpr uint16_t kOwnPort = 2421;
constexpr const char* kVsftpdAddress = "10.99.0.3";
constexpr int kVsftpdPort = 2122;
constexpr int64_t kFileBytes = 200ll << 20;

struct SScene {
    PeerNetwork* network = nullptr;
    std::unique_ptr<CFtpServer> server;
    std::string folder;
    std::string why;
};

// Made once per program: the file, both servers.
SScene& Scene() {
    static SScene scene = [] {
        SScene s;
        s.network = PeerNetwork::Enter(&s.why);
        if (s.network == nullptr) return s;
        s.folder = s.network->state() + "/ftp-bench";
        if (!kestrov::testing::Run({"mkdir", "-m", "0755", "-p", s.folder})) {
            s.why = "the served folder cannot be made";
            return s;
        }
        {
            // Bytes that do not compress or repeat soon: a fixed generator.
            std::ofstream out(s.folder + "/big.bin", std::ios::binary);
            std::vector<char> block(1 << 20);
            uint32_t seed = 12345;
            for (int64_t done = 0; done < kFileBytes; done += block.size()) {
                for (char& c : block) {
                    seed = seed * 1664525u + 1013904223u;
                    c = static_cast<char>(seed >> 24);
                }
                out.write(block.data(), block.size());
            }
        }
        kestrov::testing::Run({"chmod", "0644", s.folder + "/big.bin"});
        s.server = std::make_unique<CFtpServer>();
        s.server->SetPassivePortRange(40900, 100);
        // The login rules the player's share runs with: a pause only after
        // a wrong password, so a download's login costs what vsftpd's does.
        s.server->LoginDelays().SetDelays(500, 8000);
        CFtpServer::CAccountEntry* account =
            s.server->AddAccount(PeerNetwork::kUser, PeerNetwork::kPassword, s.folder.c_str());
        ovix::net::Address address(PeerNetwork::kPlayerAddress);
        address.set_port(kOwnPort);
        if (account == nullptr || !account->SetRights(kRightRetrieve | kRightList) ||
            !s.server->StartListening(address, 0, 0) || !s.server->StartAccepting()) {
            s.why = "the built-in server does not start";
            return s;
        }
        const std::string conf = s.network->state() + "/vsftpd-plain.conf";
        std::ofstream(conf) << PeerNetwork::VsftpdConfig(kVsftpdAddress, kVsftpdPort, s.folder,
                                                         30400, 30450);
        if (s.network->StartListening("vsftpd-plain", {"vsftpd", conf}, kVsftpdAddress,
                                      kVsftpdPort) <= 0)
            s.why = "vsftpd does not start";
        return s;
    }();
    return scene;
}

std::vector<std::string> CurlArgv(const std::string& host, int port) {
    return {"curl",
            "-sS",
            "--fail",
            "--max-time",
            "120",
            "--ftp-pasv",
            "--user",
            std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword,
            "-o",
            "/dev/null",
            "ftp://" + host + ":" + std::to_string(port) + "/big.bin"};
}

void BM_OwnServerRetr(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    for (auto _ : state) {
        // curl on the peers' side of the pair.
        if (!s.network->RunToEnd(CurlArgv(PeerNetwork::kPlayerAddress, kOwnPort))) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_OwnServerRetr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VsftpdRetr(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    for (auto _ : state) {
        // curl at the player's end.
        if (!kestrov::testing::Run(CurlArgv(kVsftpdAddress, kVsftpdPort))) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_VsftpdRetr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ftp_srv_impl
