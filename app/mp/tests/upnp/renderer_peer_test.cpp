// The control point against a real media renderer (gmediarender) in the
// private network: found over SSDP, probed with GetProtocolInfo, and its
// stream-format records held against the Sink list curl reads from the same
// renderer.
//
// What the renderer plays goes through a GStreamer pipe to a FIFO that `cat`
// appends to capture.raw at the renderer's own pace; the test holds a writer
// of the FIFO open so the reader outlives a restart of the renderer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "sfx/driver.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfxmini/sfx_mini.h"
#include "test_engine.h"
#include "track_callback.h"
#include "upnp/cast/cast_host.h"
#include "upnp/install.h"
#include "upnp/output_driver.h"
#include "upnp/protocol_info.h"
#include "upnp/server_events.h"
#include "upnp/stream_file.h"
#include "upnp/upnp.h"

namespace ovix::mp::renderer_peer {
namespace {

using kestrov::testing::PeerNetwork;
using ovix::mp::CUPnP;
namespace upnp = ovix::mp::upnp;
namespace util = ovix::mp::util;

constexpr const char* kUuid = "4b657374-726f-7652-656e-646572657231";
constexpr const char* kUdn = "uuid:4b657374-726f-7652-656e-646572657231";
constexpr const char* kLocation = "http://10.99.0.2:49494/description.xml";

// curl's own GetProtocolInfo of the renderer: the ConnectionManager's control
// URL read from the description, the Sink entries one a line.
constexpr const char* kCurlSink = R"(
import subprocess, sys, urllib.parse, xml.etree.ElementTree as ET
loc = sys.argv[1]
def curl(*args):
    return subprocess.run(['curl', '-s', '--max-time', '10'] + list(args), capture_output=True, check=True).stdout
desc = ET.fromstring(curl(loc))
ns = {'d': 'urn:schemas-upnp-org:device-1-0'}
for s in desc.iter('{urn:schemas-upnp-org:device-1-0}service'):
    if 'ConnectionManager' in s.find('d:serviceType', ns).text:
        stype = s.find('d:serviceType', ns).text
        ctl = urllib.parse.urljoin(loc, s.find('d:controlURL', ns).text)
body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:GetProtocolInfo xmlns:u="%s"/></s:Body></s:Envelope>') % stype
out = curl('-H', 'Content-Type: text/xml; charset="utf-8"', '-H', 'SOAPACTION: "%s#GetProtocolInfo"' % stype,
           '--data-binary', body, ctl)
sink = ET.fromstring(out).find('.//Sink').text or ''
for entry in sink.split(','):
    print(entry.strip())
)";

// curl's SOAP action on one of the renderer's services (name=text lines).
const std::string kCurlAction =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/curl_action.py";

// The track's PCM aligned on its last start in the capture: "same" when the
// capture from there holds it sample for sample.
constexpr const char* kCompare = R"(
import sys
ref = open(sys.argv[1], 'rb').read()
cap = open(sys.argv[2], 'rb').read()
head = ref[:4096 * 4]
at = cap.rfind(head)
if at < 0:
    print('start not found in %d bytes' % len(cap)); sys.exit(0)
got = cap[at:at + len(ref)]
print('same' if got == ref else 'differs at %d of %d (%d captured)' % (
    next((i for i in range(min(len(got), len(ref))) if got[i] != ref[i]), min(len(got), len(ref))), len(ref), len(got)))
)";

// The control point's device notices as the player's handler gets them.
std::mutex g_notices_mutex;
std::vector<std::string> g_notices;  // "udn kind appeared", under g_notices_mutex
void RecordNotice(const std::string& udn, int32_t kind, bool appeared) {
    std::lock_guard<std::mutex> lock(g_notices_mutex);
    g_notices.push_back(udn + " " + std::to_string(kind) + " " + (appeared ? "1" : "0"));
}
std::vector<std::string> Notices() {
    std::lock_guard<std::mutex> lock(g_notices_mutex);
    return g_notices;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class RendererPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        if (!net_->StartCapture(&capture_)) {
            why_ = "no FIFO";
            net_ = nullptr;
            return;
        }
        kestrov::testing::WriteFile(s + "/curl_sink.py", std::string(kCurlSink));
        kestrov::testing::WriteFile(s + "/compare.py", std::string(kCompare));
        // A 2 s 16-bit stereo track at the rate the capture pipe keeps, and
        // its PCM as flac decodes it.
        const std::string track = net_->served() + "/renderer.flac";
        if (!kestrov::testing::Run({"/bin/sh", "-c",
                                    "sox -n -r 44100 -c 2 -b 16 '" + track +
                                        "' synth 2 sine 440 sine 660 gain -3 && flac -s -f -d "
                                        "--force-raw-format --endian=little --sign=signed -o '" +
                                        s + "/renderer.raw' '" + track + "'"})) {
            why_ = "the track could not be made";
            net_ = nullptr;
            return;
        }
        web_ = net_->StartWebServer();
        renderer_ = StartRenderer();
        upnp::InstallNetServiceHooks();
        {
            std::lock_guard<std::mutex> lock(g_notices_mutex);
            g_notices.clear();
        }
        upnp::SServerEventHooks notices;
        notices.presence = &RecordNotice;
        upnp::SetServerEventHooks(notices);
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && renderer_ > 0) net_->Stop(renderer_);
        if (net_ != nullptr && web_ > 0) net_->Stop(web_);
        util::RunUpnpStop();
        upnp::SetServerEventHooks({});
        if (net_ != nullptr) net_->StopCapture(&capture_);
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(renderer_, 0) << net_->ReadLog("gmediarender");
        ASSERT_TRUE(started_);
        EnsureRenderer();
        ASSERT_GT(renderer_, 0) << net_->ReadLog("gmediarender");
    }

    // Whether the renderer answers for its description (one bounded curl).
    static bool RendererAnswers() {
        return kestrov::testing::Run(
            {"curl", "-s", "-o", "/dev/null", "--max-time", "10", kLocation});
    }
    // A renderer that stopped answering in an earlier case is started anew
    // (its log says why it stopped), so that case's fault stays its own and
    // the next case meets a renderer again.
    static void EnsureRenderer() {
        if (renderer_ > 0 && RendererAnswers()) return;
        std::fprintf(stderr, "the renderer stopped answering; started anew. Its log:\n%s\n",
                     net_->ReadLog("gmediarender").c_str());
        if (renderer_ > 0) net_->Stop(renderer_);
        renderer_ = StartRenderer();
    }

    static pid_t StartRenderer() { return net_->StartRenderer(kUuid, capture_.fifo); }

    // Searches until the renderer is accepted (bounded); its key or 0.
    static uint64_t FindRenderer() {
        for (int i = 0; i < 50; ++i) {
            if (uint64_t key = cp_->FindDeviceKey(kUdn)) return key;
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchRenderers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return 0;
    }

    // curl's action; the answer's name=text lines.
    static std::string Curl(const std::string& word, const std::string& action,
                            const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {kCurlAction, kLocation, word, action};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        kestrov::testing::RunPythonCapture(argv, out);
        return out;
    }
    static std::string CurlValue(const std::string& word, const std::string& action,
                                 const std::string& name,
                                 const std::vector<std::string>& args = {}) {
        for (const std::string& line : Lines(Curl(word, action, args))) {
            if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
        }
        return "";
    }
    // Polls (bounded: 100 x 100 ms) until the renderer's state variable,
    // as `action` of the service `word` answers it, reads `want`; the last
    // answer.
    static std::string AwaitValue(const std::string& word, const std::string& action,
                                  const std::string& variable,
                                  const std::vector<std::string>& arguments,
                                  const std::string& want) {
        std::string got;
        for (int i = 0; i < 100; ++i) {
            got = CurlValue(word, action, variable, arguments);
            if (got == want) break;
            // A renderer that is gone answers no later poll either.
            if (got.empty() && !RendererAnswers()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return got;
    }
    static std::string AwaitVolume(const std::string& want) {
        return AwaitValue("RenderingControl", "GetVolume", "CurrentVolume",
                          {"InstanceID=0", "Channel=Master"}, want);
    }
    // The same for the stream the renderer was given: the output gives it
    // on a thread of its own.
    static std::string AwaitMediaUri(const std::string& want) {
        return AwaitValue("AVTransport", "GetMediaInfo", "CurrentURI", {"InstanceID=0"}, want);
    }
    static std::string AwaitTransport(const std::string& want) {
        return AwaitValue("AVTransport", "GetTransportInfo", "CurrentTransportState",
                          {"InstanceID=0"}, want);
    }

    static PeerNetwork* net_;
    static pid_t web_;
    static std::string why_;
    static PeerNetwork::SCapture capture_;
    static pid_t renderer_;
    static CUPnP* cp_;
    static bool started_;
};

PeerNetwork* RendererPeer::net_ = nullptr;
pid_t RendererPeer::web_ = -1;
std::string RendererPeer::why_;
PeerNetwork::SCapture RendererPeer::capture_;
pid_t RendererPeer::renderer_ = -1;
CUPnP* RendererPeer::cp_ = nullptr;
bool RendererPeer::started_ = false;

TEST_F(RendererPeer, FoundAndItsFormatsAreEntriesOfItsSink) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u) << net_->ReadLog("gmediarender");
    bool listed = false;
    for (const upnp::SDeviceRow& row : cp_->GetDeviceRows(0)) {
        if (row.key == key) {
            listed = true;
            EXPECT_EQ(row.title, "Fixture Renderer");
            EXPECT_NE(row.description.find("10.99.0.2:49494"), std::string::npos)
                << row.description;
        }
    }
    EXPECT_TRUE(listed);

    std::string out;
    ASSERT_TRUE(
        kestrov::testing::RunPythonCapture({net_->state() + "/curl_sink.py", kLocation}, out));
    const std::vector<std::string> sink = Lines(out);
    ASSERT_FALSE(sink.empty());
    auto in_sink = [&](const std::string& entry) {
        for (const std::string& line : sink) {
            if (line == entry) return true;
        }
        return false;
    };

    // The renderer names FLAC by its older type only.
    upnp::SProtocolInfo flac;
    ASSERT_TRUE(cp_->GetRendererFormat(key, "FMT<flac>", flac));
    EXPECT_EQ(flac.content_format, "audio/x-flac");
    EXPECT_TRUE(in_sink("http-get:" + flac.network + ":" + flac.content_format + ":" +
                        flac.additional_info));
    EXPECT_FALSE(in_sink("http-get:*:audio/flac:*"));

    // Each record it keeps is one of the renderer's own entries, and every
    // format whose type the Sink lists is kept.
    struct SFormat {
        const char* encoder;
        std::vector<const char*> types;
    };
    const SFormat formats[] = {
        {"FMT<mpeg>", {"audio/mpeg"}},
        {"FMT<vorbis>", {"audio/ogg", "application/ogg", "audio/x-ogg"}},
        {"FMT<wav>", {"audio/wav", "audio/x-wav"}},
    };
    for (const SFormat& f : formats) {
        SCOPED_TRACE(f.encoder);
        bool listed_type = false;
        for (const char* type : f.types) {
            for (const std::string& line : sink) {
                if (line.find(std::string(":") + type + ":") != std::string::npos) {
                    listed_type = true;
                }
            }
        }
        upnp::SProtocolInfo record;
        EXPECT_EQ(cp_->GetRendererFormat(key, f.encoder, record), listed_type);
        if (listed_type) {
            EXPECT_TRUE(in_sink("http-get:" + record.network + ":" + record.content_format + ":" +
                                record.additional_info))
                << record.content_format;
        }
    }
    std::vector<std::string> names;
    ASSERT_TRUE(cp_->GetFormatNames(key, names));
    EXPECT_NE(std::find(names.begin(), names.end(), "FLAC 16-bit"), names.end());
    EXPECT_FALSE(cp_->GetFormatNames(key + 1, names));
    upnp::SProtocolInfo none;
    EXPECT_FALSE(cp_->GetRendererFormat(key, "FMT<opus>", none));
}

// The player's side as the output sees it: its clock (moved on by the test
// instead of waiting), its volume, the limit, and the volume commands it gets.
class CTestHost : public ovix::mp::cast::ICastHost {
public:
    int64_t NowMs() override { return ICastHost::NowMs() + skew.load(); }
    float NetworkOutputVolume() override { return player_volume.load(); }
    int32_t OutputVolumeLimit() override { return limit.load(); }
    bool ReplaceDeviceVolume() override { return replace.load(); }
    void QueueSetVolume(int32_t value, int32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(value);
    }
    std::vector<int32_t> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return commands;
    }
    std::atomic<int64_t> skew{0};
    std::atomic<float> player_volume{1.0f};
    std::atomic<int32_t> limit{100};
    std::atomic<bool> replace{true};
    std::mutex mutex;
    std::vector<int32_t> commands;
};

TEST_F(RendererPeer, VolumeInStepBothWays) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    CTestHost host;
    ovix::mp::cast::SetCastHost(&host);
    struct SReset {
        ~SReset() {
            ovix::mp::cast::SetCastHost(nullptr);
            upnp::GetUPnP()->SetActiveRenderer(0, 0);
        }
    } reset;

    ASSERT_TRUE(cp_->SetVolume(key, 0, 0.5f));
    EXPECT_EQ(AwaitVolume("50"), "50");
    float volume = 0.0f;
    ASSERT_TRUE(cp_->GetVolume(key, 0, volume));
    EXPECT_FLOAT_EQ(volume, 0.5f);

    // Several volumes while one is unanswered: the last one arrives.
    for (float v : {0.2f, 0.3f, 0.4f, 0.45f}) ASSERT_TRUE(cp_->SetVolume(key, 0, v));
    EXPECT_EQ(AwaitVolume("45"), "45");

    // The output starts with the player's volume 0.5 under a limit of 50.
    host.limit = 50;
    host.player_volume = 0.5f;
    cp_->SetActiveRenderer(key, 0);
    ASSERT_TRUE(cp_->SyncVolume());
    EXPECT_EQ(AwaitVolume("25"), "25");

    // The renderer's own change, after the echo time: the player follows.
    host.limit = 100;
    host.skew = 6000;
    const size_t before = host.Commands().size();
    Curl("RenderingControl", "SetVolume", {"InstanceID=0", "Channel=Master", "DesiredVolume=30"});
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        const std::vector<int32_t> commands = host.Commands();
        for (size_t j = before; j < commands.size(); ++j) seen = seen || commands[j] == 3000;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(seen) << "the renderer's volume 30 did not reach the player as 0.30";

    // A key that is not a renderer reads no volume and sets none.
    EXPECT_FALSE(cp_->GetVolume(key + 1, 0, volume));
    EXPECT_FALSE(cp_->SetVolume(key + 1, 0, 0.5f));
}

TEST_F(RendererPeer, PlaysTheStreamItIsGiven) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    ASSERT_GT(web_, 0);
    upnp::SStreamInfo info;
    info.format.channels = 2;
    info.format.bitsPerSample = 16;
    info.format.sampleRate = 44100;
    info.title = "Renderer Track";
    info.stream_name = "Kestrov";
    info.protocol_info = "http-get:*:audio/x-flac:*";
    const std::string url = "http://10.99.0.2:8080/renderer.flac";
    // Full volume is the renderer's 0 dB: only then does it pass the samples
    // through unchanged.
    Curl("RenderingControl", "SetVolume", {"InstanceID=0", "Channel=Master", "DesiredVolume=100"});
    ASSERT_EQ(AwaitVolume("100"), "100");
    ASSERT_TRUE(cp_->SetAVTransportURI(key, 0, url, info, true));
    EXPECT_EQ(CurlValue("AVTransport", "GetMediaInfo", "CurrentURI", {"InstanceID=0"}), url);
    ASSERT_TRUE(cp_->Play(key, 0, 1, false));
    EXPECT_EQ(AwaitTransport("PLAYING"), "PLAYING");

    // At the end of the track the renderer stops by itself; the capture then
    // holds it.
    EXPECT_EQ(AwaitTransport("STOPPED"), "STOPPED");
    std::string verdict;
    for (int i = 0; i < 30; ++i) {
        kestrov::testing::RunPythonCapture(
            {net_->state() + "/compare.py", net_->state() + "/renderer.raw", capture_.file},
            verdict);
        if (verdict.rfind("same", 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(verdict, "same\n");

    // Stop is answered; transport actions to an unknown key are not sent.
    EXPECT_TRUE(cp_->StopTransport(key, 0, true));
    EXPECT_FALSE(cp_->Play(key + 1, 0, 1, true));
    EXPECT_FALSE(cp_->StopTransport(key + 1, 0, false));
}

TEST_F(RendererPeer, PrepareForConnectionAsTheRendererAnswers) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    // What the renderer answers curl is what the control point reports.
    const std::string reference =
        Curl("ConnectionManager", "PrepareForConnection",
             {"RemoteProtocolInfo=http-get:*:audio/x-flac:*",
              "PeerConnectionManager=", "PeerConnectionID=-1", "Direction=Input"});
    const bool answered = reference.find("errorCode=") == std::string::npos &&
                          reference.find("faultcode=") == std::string::npos;
    int32_t connection = -7;
    int32_t transport = -7;
    int32_t rendering = -7;
    EXPECT_EQ(cp_->PrepareForConnection(key, "http-get:*:audio/x-flac:*", "", -1, "Input",
                                        connection, transport, rendering),
              answered)
        << reference;
    if (!answered) {
        // Nothing read from a refusal.
        EXPECT_EQ(connection, -7);
        EXPECT_EQ(transport, -7);
        EXPECT_EQ(rendering, -7);
    }
    EXPECT_FALSE(
        cp_->PrepareForConnection(key + 1, "", "", -1, "Input", connection, transport, rendering));
    EXPECT_FALSE(cp_->ConnectionComplete(key + 1, 1));
}

// The engine build `bits` bound for the driver case (stopped again by the
// case: the suites after it find the client as a process starts).
void BindBuild(uint32_t bits) {
    ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
    if (client.IsBound()) client.Shutdown();
    ASSERT_EQ(client.InitializeBegin("mp_upnp_tests", bits == 64 ? "_64" : "_32", nullptr, nullptr,
                                     nullptr),
              0u);
    ASSERT_EQ(client.boundBits, bits);
}

void* BoundQuery(uint32_t kind) {
    const ovix::SIdRecord id{kind, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    EXPECT_EQ(ovix::sfx::mini::Entries().query_interface(&id, &out), 0u);
    return out;
}

// Either engine build opens the master mix on the network output: the
// driver it calls is of its own build's types (checked by the sanitizers'
// vptr test), and so is the callback its file driver reads the mix from.
TEST_F(RendererPeer, NetworkOutputDriverStreamsTheMixToTheRenderer) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    // The player at full volume: the output's volume sync leaves the
    // renderer at 0 dB, where it passes the samples through unchanged.
    CTestHost host;
    ovix::mp::cast::SetCastHost(&host);
    struct SReset {
        ~SReset() {
            ovix::mp::cast::SetCastHost(nullptr);
            ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
            if (client.IsBound()) client.Shutdown();
        }
    } reset;

    // The stream the renderer should be given: the first of LPCM (24-bit
    // when it lists L24), FLAC, WAV, Ogg and MP3 that its Sink (curl) holds.
    std::string sink_text;
    ASSERT_TRUE(kestrov::testing::RunPythonCapture({net_->state() + "/curl_sink.py", kLocation},
                                                   sink_text));
    auto lists = [&](std::initializer_list<const char*> types) {
        for (const std::string& line : Lines(sink_text)) {
            for (const char* type : types) {
                if (line.find(std::string(":") + type) != std::string::npos) return true;
            }
        }
        return false;
    };
    std::string ext;
    if (lists({"audio/L24"})) {
        ext = "L24";
    } else if (lists({"audio/L16"})) {
        ext = "L16";
    } else if (lists({"audio/flac", "audio/x-flac"})) {
        ext = "flac";
    } else if (lists({"audio/wav", "audio/x-wav"})) {
        ext = "wav";
    } else if (lists({"audio/ogg", "application/ogg", "audio/x-ogg"})) {
        ext = "ogg";
    } else {
        ext = "mp3";
    }
    const std::string url = std::string("http://") + PeerNetwork::kPlayerAddress + ":" +
                            std::to_string(CUPnP::kPort) + "/cli/stream." + ext;

    std::ifstream raw(net_->state() + "/renderer.raw", std::ios::binary);
    std::vector<char> pcm((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pcm.empty());
    auto await_capture = [&] {
        std::string verdict;
        for (int i = 0; i < 60; ++i) {
            kestrov::testing::RunPythonCapture(
                {net_->state() + "/compare.py", net_->state() + "/renderer.raw", capture_.file},
                verdict);
            if (verdict.rfind("same", 0) == 0) break;
            if (!RendererAnswers()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return verdict;
    };

    for (const uint32_t bits : {64u, 32u}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit engine, stream." + ext);
        // Each build meets an answering renderer, whatever the last one met.
        EnsureRenderer();
        ASSERT_GT(renderer_, 0) << net_->ReadLog("gmediarender");
        BindBuild(bits);
        if (HasFatalFailure()) return;
        auto* factory = static_cast<ovix::sfx::IFactory*>(BoundQuery(ovix::sfx::kIdFactory));
        ASSERT_NE(factory, nullptr);
        ASSERT_TRUE(upnp::RegisterOutputDriver(factory, bits, [] {
            upnp::SOutputSettings settings;
            settings.push_tags = true;
            return settings;
        }));
        ovix::sfx::IDriverFactory* drivers =
            factory->FindDriver("DRV<upnp>", ovix::sfx::kDriverOutput);
        ASSERT_NE(drivers, nullptr);

        // Records the driver refuses before it touches anything.
        ovix::sfx::IDriver* driver = drivers->Create();
        ASSERT_NE(driver, nullptr);
        ovix::sfx::SDriverOpenParams params = ovix::sfx::MakeEmptyDriverOpenParams();
        EXPECT_EQ(driver->Open(&params, sizeof params), 3u);
        EXPECT_EQ(driver->Open(&params, sizeof params - 8), 3u);
        params.deviceIndex = 0;
        params.deviceName = kUdn;
        params.format.sampleKind = ovix::sfx::kSampleKindSigned;
        params.format.channels = 2;
        params.format.bitsPerSample = 16;
        params.format.sampleRate = 44100;
        params.format.blockAlign = 4;
        params.framesPerBlock = 1024;
        params.latencyMs = 200;
        EXPECT_EQ(driver->Open(&params, sizeof params), 3u);  // no callback
        params.callback = static_cast<ovix::sfx::IRWCallback*>(
            bits == 64 ? ovix::sfx64::netout_testing::NewTrackCallback(pcm)
                       : ovix::sfx::netout_testing::NewTrackCallback(pcm));
        params.deviceName = "uuid:not-a-renderer";
        EXPECT_EQ(driver->Open(&params, sizeof params), 8u);
        params.deviceName = kUdn;
        ASSERT_EQ(driver->Open(&params, sizeof params), 0u);

        char name[10] = {};
        uint32_t length = sizeof name;
        ASSERT_EQ(driver->Control(5, name, &length), 0u);
        EXPECT_EQ(length, 9u);
        EXPECT_EQ(std::string(name), "Fixture R");

        // The volume goes through the output too; the latest one sent wins.
        float full = 1.0f;
        length = sizeof full;
        ASSERT_EQ(driver->Control(4, &full, &length), 0u);
        ASSERT_EQ(AwaitVolume("100"), "100");
        // The renderer's calls run on a thread of their own: its level is
        // known (as last heard or set, not asked for) once the volumes are
        // in step.
        float volume = 0.0f;
        uint32_t known = 1;
        for (int i = 0; i < 100 && known != 0u; ++i) {
            length = sizeof volume;
            known = driver->Control(3, &volume, &length);
            if (known != 0u) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(known, 0u);
        EXPECT_FLOAT_EQ(volume, 1.0f);
        // The capture from here on is this stream's alone (the reader appends).
        ASSERT_EQ(truncate(capture_.file.c_str(), 0), 0);
        ASSERT_EQ(driver->Start(0), 0u);
        // (A renderer that stops answering here says why in its own log.)
        EXPECT_EQ(AwaitMediaUri(url), url) << net_->ReadLog("gmediarender");
        EXPECT_EQ(AwaitTransport("PLAYING"), "PLAYING");
        EXPECT_EQ(await_capture(), "same\n") << "readers " << cp_->OpenStreamCount();

        // The track's tags reach the renderer with the same stream.
        ovix::sfx::ITagCollection* tags =
            static_cast<ovix::sfx::ITagCollection*>(BoundQuery(ovix::sfx::kIdTagCollection));
        ASSERT_NE(tags, nullptr);
        util::testing::AddText16(tags, "TNID__TITLE", "Second Träck");
        util::testing::AddText16(tags, "TNID__ARTIST", "Fixture Artist");
        length = sizeof tags;
        EXPECT_EQ(driver->Control(12, &tags, &length), 0u);
        tags->Release();
        std::string meta;
        for (int i = 0; i < 50 && meta.find("Second Träck") == std::string::npos; ++i) {
            // (The metadata's text runs over several lines.)
            meta = Curl("AVTransport", "GetMediaInfo", {"InstanceID=0"});
            if (meta.empty() && !RendererAnswers()) break;
            if (meta.find("Second Träck") == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_NE(meta.find("<dc:title>Second Träck - Fixture Artist</dc:title>"),
                  std::string::npos)
            << meta;
        EXPECT_NE(meta.find("<upnp:artist>Fixture Artist</upnp:artist>"), std::string::npos)
            << meta;
        EXPECT_EQ(CurlValue("AVTransport", "GetMediaInfo", "CurrentURI", {"InstanceID=0"}), url);

        EXPECT_EQ(driver->Stop(), 0u);
        EXPECT_EQ(AwaitTransport("STOPPED"), "STOPPED");
        EXPECT_EQ(driver->Close(), 0u);
        EXPECT_FALSE(cp_->GetStreamHeaders(sink_text, meta));
        ovix::sfx::mini::System::Instance().Shutdown();
    }
}

// The watchdog posts the stream table makes (information, open, close).
std::atomic<int> g_watchdog_posts{0};
void CountWatchdogPost() { g_watchdog_posts.fetch_add(1); }

// The driver streaming FLAC to the renderer with the 2147483583-byte length
// mode: ffprobe decodes the stream the renderer reads, any name under
// "/cli/" is the same stream with that length and the DLNA lines, and every
// reader's coming and going posts the watchdog; once all have closed no
// reader is left.
TEST_F(RendererPeer, AFlacStreamDecodesAndEachReaderPostsTheWatchdog) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    CTestHost host;
    ovix::mp::cast::SetCastHost(&host);
    upnp::SetStreamWatchdogPoster(&CountWatchdogPost);
    struct SReset {
        ~SReset() {
            upnp::SetStreamWatchdogPoster(nullptr);
            ovix::mp::cast::SetCastHost(nullptr);
            ovix::sfx::mini::System& client = ovix::sfx::mini::System::Instance();
            if (client.IsBound()) client.Shutdown();
        }
    } reset;
    std::ifstream raw(net_->state() + "/renderer.raw", std::ios::binary);
    std::vector<char> pcm((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pcm.empty());
    // The stream is paced to real time and the probes join it late on a busy
    // machine: five rounds of the 2 s track keep it going until they have
    // read, and the stop ends it long before.
    const std::vector<char> round = pcm;
    for (int i = 1; i < 5; ++i) pcm.insert(pcm.end(), round.begin(), round.end());
    BindBuild(64);
    if (HasFatalFailure()) return;
    auto* factory = static_cast<ovix::sfx::IFactory*>(BoundQuery(ovix::sfx::kIdFactory));
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(upnp::RegisterOutputDriver(factory, 64, [] {
        upnp::SOutputSettings settings;
        settings.format = "FLAC 16-bit";
        settings.stream_size_type = 1;
        return settings;
    }));
    ovix::sfx::IDriverFactory* drivers = factory->FindDriver("DRV<upnp>", ovix::sfx::kDriverOutput);
    ASSERT_NE(drivers, nullptr);
    ovix::sfx::IDriver* driver = drivers->Create();
    ASSERT_NE(driver, nullptr);
    ovix::sfx::SDriverOpenParams params = ovix::sfx::MakeEmptyDriverOpenParams();
    params.deviceIndex = 0;
    params.deviceName = kUdn;
    params.format.sampleKind = ovix::sfx::kSampleKindSigned;
    params.format.channels = 2;
    params.format.bitsPerSample = 16;
    params.format.sampleRate = 44100;
    params.format.blockAlign = 4;
    params.framesPerBlock = 1024;
    params.latencyMs = 200;
    params.callback =
        static_cast<ovix::sfx::IRWCallback*>(ovix::sfx64::netout_testing::NewTrackCallback(pcm));
    ASSERT_EQ(driver->Open(&params, sizeof params), 0u);
    const int before = g_watchdog_posts.load();
    ASSERT_EQ(driver->Start(0), 0u);
    const std::string base = std::string("http://") + PeerNetwork::kPlayerAddress + ":" +
                             std::to_string(CUPnP::kPort) + "/cli/";
    EXPECT_EQ(AwaitMediaUri(base + "stream.flac"), base + "stream.flac");
    EXPECT_EQ(AwaitTransport("PLAYING"), "PLAYING");
    EXPECT_GT(g_watchdog_posts.load(), before);

    // The newest reader is the stream's only one once its client took its
    // first response: the renderer, whose read ends then, may open the
    // stream again and end the probe's response in turn. The probe then
    // tries again, at most three times.
    const std::string wanted = "codec_name=flac\nsample_rate=44100\nchannels=2\n";
    std::string probed;
    for (int attempt = 0; attempt < 3 && probed != wanted; ++attempt) {
        probed.clear();
        kestrov::testing::RunCapture(
            {"ip", "netns", "exec", "kpeers", "timeout", "20", "ffprobe", "-v", "error",
             "-show_entries", "stream=codec_name,sample_rate,channels", "-of", "default=nw=1",
             base + "stream.flac"},
            probed);
    }
    EXPECT_EQ(probed, wanted);
    const std::string dir = net_->state();
    for (const char* name : {"stream.flac", "any.mp3"}) {
        SCOPED_TRACE(name);
        std::string code;
        kestrov::testing::RunCapture(
            {"ip", "netns", "exec", "kpeers", "curl", "-s", "-o", "/dev/null", "-D",
             dir + "/cli-headers", "--max-time", "2", "-w", "%{http_code}", base + name},
            code);
        std::string headers;
        kestrov::testing::RunCapture({"cat", dir + "/cli-headers"}, headers);
        EXPECT_NE(headers.find("200 OK"), std::string::npos) << headers;
        EXPECT_NE(headers.find("CONTENT-LENGTH: 2147483583"), std::string::npos) << headers;
        EXPECT_NE(headers.find("CONTENT-TYPE: audio/"), std::string::npos) << headers;
        EXPECT_NE(headers.find("transferMode.dlna.org: Streaming"), std::string::npos) << headers;
    }
    const int streaming = g_watchdog_posts.load();
    EXPECT_EQ(driver->Stop(), 0u);
    EXPECT_EQ(AwaitTransport("STOPPED"), "STOPPED");
    EXPECT_EQ(driver->Close(), 0u);
    for (int i = 0; i < 100 && cp_->OpenStreamCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cp_->OpenStreamCount(), 0);
    // A reader's close takes it off the count before it posts the watchdog,
    // so on a busy machine the post may come just after the count reads 0.
    for (int i = 0; i < 100 && g_watchdog_posts.load() <= streaming; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(g_watchdog_posts.load(), streaming);
}

// The renderer's arrival reaches the player's handler, and an output holds
// a connection only to a renderer that is still among the accepted devices.
TEST_F(RendererPeer, ArrivalIsNoticedAndTheSessionNeedsAKnownRenderer) {
    const uint64_t key = FindRenderer();
    ASSERT_NE(key, 0u);
    const std::vector<std::string> notices = Notices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), std::string(kUdn) + " 3 1"), notices.end());
    struct SReset {
        ~SReset() { upnp::GetUPnP()->SetActiveRenderer(0, 0); }
    } reset;
    EXPECT_FALSE(cp_->HasRendererSession());
    cp_->SetActiveRenderer(key, 0);
    EXPECT_TRUE(cp_->HasRendererSession());
    // A renderer the control point does not hold (one that said goodbye).
    cp_->SetActiveRenderer(key + 1, 0);
    EXPECT_FALSE(cp_->HasRendererSession());
    cp_->SetActiveRenderer(0, 0);
    EXPECT_FALSE(cp_->HasRendererSession());
}

// An encoder whose bytes count up, 441 frames (10 ms) a chunk.
class CCountingEncoder : public upnp::IStreamEncoder {
public:
    explicit CCountingEncoder(upnp::CUpnpFile& file) : file_(file) {}
    int32_t StartEncoder() override { return 0; }
    bool RenderChunk() override {
        std::vector<uint8_t> bytes(441 * 4);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(next_++ % 251);
        file_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return true;
    }

private:
    upnp::CUpnpFile& file_;
    uint32_t next_ = 0;
};

TEST_F(RendererPeer, StreamPathServesTheStreamFile) {
    const std::string url = std::string("http://") + PeerNetwork::kPlayerAddress + ":" +
                            std::to_string(CUPnP::kPort) + "/cli/stream.flac";
    const std::string dir = net_->state();
    auto fetch = [&](const char* seconds) {
        std::string code;
        kestrov::testing::RunCapture({"curl", "-s", "-o", dir + "/body", "-D", dir + "/headers",
                                      "--max-time", seconds, "-w", "%{http_code}", url},
                                     code);
        return code;
    };
    // No stream yet: nothing is served and no reader counts.
    EXPECT_EQ(fetch("5"), "404");
    EXPECT_EQ(cp_->OpenStreamCount(), 0);

    upnp::CUpnpFile* file = cp_->AcquireStreamFile();
    ASSERT_NE(file, nullptr);
    CCountingEncoder encoder(*file);
    upnp::CUpnpFile::SBinding binding;
    binding.encoder = &encoder;
    binding.format.channels = 2;
    binding.format.bitsPerSample = 16;
    binding.format.sampleRate = 44100;
    binding.format.blockAlign = 4;
    binding.buffer_ms = 100;
    binding.chunk = 441;
    binding.first_threshold = 128;
    upnp::SProtocolInfo record;
    record.content_format = "audio/x-flac";
    record.stream_format = binding.format;
    cp_->SetStreamRecord(&record);
    // A record but an unbound file: still nothing.
    EXPECT_EQ(fetch("5"), "404");
    EXPECT_EQ(cp_->OpenStreamCount(), 0);

    file->Bind(binding);
    std::thread watch([&] {
        // One reader while curl reads; the stream ends when it is unbound.
        for (int i = 0; i < 100 && cp_->OpenStreamCount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        file->Unbind();
    });
    fetch("10");
    watch.join();
    std::string headers;
    kestrov::testing::RunCapture({"cat", dir + "/headers"}, headers);
    EXPECT_NE(headers.find("200 OK"), std::string::npos) << headers;
    EXPECT_NE(headers.find("CONTENT-TYPE: audio/x-flac"), std::string::npos) << headers;
    EXPECT_NE(headers.find("contentFeatures.dlna.org: DLNA.ORG_PN=FLAC;DLNA.ORG_OP=00;"),
              std::string::npos)
        << headers;
    std::string body;
    kestrov::testing::RunCapture({"cat", dir + "/body"}, body);
    // At least the first burst of one buffer time, in order.
    ASSERT_GE(body.size(), 4410u * 4);
    for (size_t i = 0; i < body.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(body[i]), i % 251) << i;
    }
    for (int i = 0; i < 100 && cp_->OpenStreamCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(cp_->OpenStreamCount(), 0);
    cp_->SetStreamRecord(nullptr);
    file->Release();
}

}  // namespace
}  // namespace ovix::mp::renderer_peer
