// A GET of one 200 MiB library file over the private network's veth pair:
// the own media server's "/dms/lib/" at the player's end beside lighttpd at
// a peer address, both serving the same file to curl on the other side of
// the pair. Root only (the namespaces); bench/dms_lib_vs_lighttpd.sh runs
// it. The ratio of the two real times is the comparison. The library check
// is a stand-in that knows the one file (the player's lookup is one indexed
// SQL query per request).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/install.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/library_paths.h"
#include "upnp/srv/service.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp::srv {
namespace {

using kestrov::testing::PeerNetwork;

constexpr int64_t kFileBytes = 200ll << 20;

struct SScene {
    PeerNetwork* network = nullptr;
    std::string file;      // the served file (below lighttpd's tree)
    std::string own_url;   // at the player's end
    std::string peer_url;  // lighttpd's
    std::string why;
};

std::string g_library_file;  // set once before the server starts
bool IsBenchFile(const std::string& path) { return path == g_library_file; }

SScene& Scene() {
    static SScene scene = [] {
        SScene s;
        s.network = PeerNetwork::Enter(&s.why);
        if (s.network == nullptr) return s;
        const std::string folder = s.network->served() + "/dms-bench";
        if (!kestrov::testing::Run({"mkdir", "-m", "0755", "-p", folder})) {
            s.why = "the served folder cannot be made";
            return s;
        }
        s.file = folder + "/big.flac";
        {
            // Bytes that do not compress or repeat soon: a fixed generator.
            std::ofstream out(s.file, std::ios::binary);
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
        kestrov::testing::Run({"chmod", "0644", s.file});
        g_library_file = s.file;
        SPlayerHooks hooks;
        hooks.is_library_file = &IsBenchFile;
        SetPlayerHooks(hooks);
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        CUPnP* cp = upnp::GetUPnP();
        if (cp == nullptr || !cp->Start(PeerNetwork::kPlayerAddress)) {
            s.why = "the control point does not start";
            return s;
        }
        SHostConfig config;  // no icon files: the server serves none
        if (!StartDevices(2, config)) {
            s.why = "the media server does not start";
            return s;
        }
        s.own_url = std::string("http://") + PeerNetwork::kPlayerAddress + ":" +
                    std::to_string(CUPnP::kPort) + LibraryResourcePath(s.file);
        s.peer_url = "http://10.99.0.2:8080/dms-bench/big.flac";
        if (s.network->StartWebServer() <= 0) s.why = "lighttpd does not start";
        return s;
    }();
    return scene;
}

std::vector<std::string> CurlArgv(const std::string& url) {
    return {"curl", "-sS", "--fail", "--max-time", "120", "-o", "/dev/null", url};
}

void BM_OwnServerLibraryGet(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    for (auto _ : state) {
        // curl on the peers' side of the pair.
        if (!s.network->RunToEnd(CurlArgv(s.own_url))) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_OwnServerLibraryGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LighttpdGet(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    for (auto _ : state) {
        // curl at the player's end.
        if (!kestrov::testing::Run(CurlArgv(s.peer_url))) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_LighttpdGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace ovix::mp::upnp::srv
