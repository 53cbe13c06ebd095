// The control point listing a media server's container of 1,200 entries
// (three Browse pages of 512) beside curl fetching the same three SOAP pages
// in one run, both at the player's end of the private network's veth pair
// and minidlna serving at the peers' end. The control point's listing is
// what the folder browser waits for: its pages fetched and parsed into
// entries, the cache emptied before each one. Root only (the namespaces);
// bench/browse_vs_curl.sh runs it. The ratio of the two real times is the
// comparison; cpu_ms is the CPU of the listing thread (each page is sent on
// the caller's thread) and of curl. BM_ControlPointLists1200ByLibupnp is the
// same listing with every page sent and read by libupnp alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cpu_clocks.h"
#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {
namespace {

using bench::ChildSeconds;
using bench::ThreadSeconds;

using kestrov::testing::PeerNetwork;

constexpr const char* kUdn = "uuid:4d696e69-444c-164e-9d41-000000001200";
constexpr const char* kControlUrl = "http://10.99.0.2:8200/ctl/ContentDir";
constexpr uint32_t kEntries = 1200;

struct SScene {
    PeerNetwork* network = nullptr;
    CUPnP* cp = nullptr;
    uint64_t key = 0;
    std::string container;  // the folder of 1,200 files
    std::string why;
};

std::string ChildId(const BrowseResultRef& result, const char* title) {
    const char* id = result != nullptr ? result->FindChildIdByTitle(title) : nullptr;
    return id != nullptr ? id : "";
}

// Made once per program: the files, minidlna's scan, the control point and
// the container's id.
SScene& Scene() {
    static SScene scene = [] {
        SScene s;
        s.network = PeerNetwork::Enter(&s.why);
        if (s.network == nullptr) return s;
        const std::string state = s.network->state();
        const std::string media = state + "/dlna-bench";
        const std::string script = "set -e\nmkdir -p '" + media + "/Many'\nsox -n -r 8000 -c 1 '" +
                                   media + "/Many/t0000.wav' trim 0 0.05\nfor i in $(seq 1 " +
                                   std::to_string(kEntries - 1) + "); do cp '" + media +
                                   "/Many/t0000.wav' \"" + media +
                                   "/Many/t$(printf %04d $i).wav\"; done\n";
        if (!kestrov::testing::Run({"/bin/bash", "-c", script})) {
            s.why = "the media folder could not be made";
            return s;
        }
        kestrov::testing::WriteFile(state + "/minidlna-bench.conf",
                                    "media_dir=A," + media +
                                        "\nnetwork_interface=kx1\nport=8200\n"
                                        "friendly_name=Bench Server\nuuid=" +
                                        std::string(kUdn + 5) + "\ndb_dir=" + state +
                                        "/minidlna-bench-db\nlog_dir=" + state +
                                        "/minidlna-bench-logs\ninotify=no\n");
        const pid_t server = s.network->StartListening(
            "minidlna",
            {"/usr/sbin/minidlnad", "-S", "-f", state + "/minidlna-bench.conf", "-P",
             state + "/minidlna-bench.pid"},
            "10.99.0.2", 8200);
        if (server <= 0) {
            s.why = "minidlna does not start";
            return s;
        }
        bool scanned = false;
        for (int i = 0; i < 600 && !scanned; ++i) {
            std::string log;
            kestrov::testing::RunCapture({"cat", state + "/minidlna-bench-logs/minidlna.log"}, log);
            scanned = log.find("Scanning " + media + " finished") != std::string::npos;
            if (!scanned) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!scanned) {
            s.why = "minidlna's scan does not end";
            return s;
        }
        InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        s.cp = GetUPnP();
        if (s.cp == nullptr || (!s.cp->IsRunning() && !s.cp->Start(PeerNetwork::kPlayerAddress))) {
            s.why = "the control point does not start";
            return s;
        }
        for (int i = 0; i < 50 && s.key == 0; ++i) {
            s.key = s.cp->FindDeviceKey(kUdn);
            if (s.key != 0) break;
            if (i % 10 == 0) s.cp->Search(false, CUPnP::kSearchServers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (s.key == 0) {
            s.why = "minidlna is not found";
            return s;
        }
        BrowseResultRef root, folders;
        if (s.cp->Browse(s.key, "0", root) != 0 ||
            s.cp->Browse(s.key, ChildId(root, "Browse Folders"), folders) != 0) {
            s.why = "the server's folders do not list";
            return s;
        }
        s.container = ChildId(folders, "Many");
        if (s.container.empty()) s.why = "no folder \"Many\"";
        return s;
    }();
    return scene;
}

// The listing with each page by the control point's own request (`own`) or
// by libupnp's action call alone, as every listing was made before.
void ListThe1200(benchmark::State& state, bool own) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    s.cp->SetOwnBrowseRequests(own);
    double cpu = 0;
    for (auto _ : state) {
        s.cp->FlushUrlServerCaches(std::string("upnp://") + kUdn + "/Many");
        const double start = ThreadSeconds();
        BrowseResultRef listing;
        const int code = s.cp->Browse(s.key, s.container, listing);
        cpu += ThreadSeconds() - start;
        if (code != 0 || listing == nullptr || listing->Entries().size() != kEntries) {
            state.SkipWithError("the listing is not the 1,200 entries");
            break;
        }
    }
    s.cp->SetOwnBrowseRequests(true);
    state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}

void BM_ControlPointLists1200(benchmark::State& state) { ListThe1200(state, true); }
BENCHMARK(BM_ControlPointLists1200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_ControlPointLists1200ByLibupnp(benchmark::State& state) { ListThe1200(state, false); }
BENCHMARK(BM_ControlPointLists1200ByLibupnp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

// The three pages the control point asks for, as one curl run (one
// connection, as curl keeps it).
std::vector<std::string> CurlPages(const std::string& container) {
    std::vector<std::string> argv = {"curl"};
    for (uint32_t start = 0; start < kEntries; start += 512) {
        if (start != 0) argv.push_back("--next");
        const std::string body =
            "<?xml version=\"1.0\"?><s:Envelope "
            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
            "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
            "<ObjectID>" +
            container +
            "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
            "<StartingIndex>" +
            std::to_string(start) +
            "</StartingIndex><RequestedCount>512</RequestedCount><SortCriteria></SortCriteria>"
            "</u:Browse></s:Body></s:Envelope>";
        for (const std::string& a :
             {std::string("-sS"), std::string("--fail"), std::string("--max-time"),
              std::string("10"), std::string("-o"), std::string("/dev/null"), std::string("-H"),
              std::string("Content-Type: text/xml; charset=\"utf-8\""), std::string("-H"),
              std::string("SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\""),
              std::string("--data-binary"), body, std::string(kControlUrl)})
            argv.push_back(a);
    }
    return argv;
}

void BM_CurlFetchesThe3Pages(benchmark::State& state) {
    SScene& s = Scene();
    if (!s.why.empty() || s.network == nullptr) {
        state.SkipWithError(s.why.empty() ? "no network" : s.why.c_str());
        return;
    }
    const std::vector<std::string> argv = CurlPages(s.container);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ChildSeconds();
        const bool ok = kestrov::testing::Run(argv);
        cpu += ChildSeconds() - start;
        if (!ok) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CurlFetchesThe3Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
}  // namespace ovix::mp::upnp
