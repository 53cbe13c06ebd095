// The control point against a real media renderer (gmediarender) in the
// private network: found over SSDP, probed with GetProtocolInfo, and its
// stream-format records held against the Sink list curl reads from the same
// renderer.
//
// What the renderer plays goes through a GStreamer pipe to a FIFO that `cat`
// appends to capture.raw at the renderer's own pace; the test holds a writer
// of the FIFO open so the reader outlives a restart of the renderer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/install.h"
#include "upnp/protocol_info.h"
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
        fifo_ = s + "/capture.fifo";
        capture_ = s + "/capture.raw";
        if (mkfifo(fifo_.c_str(), 0666) != 0) {
            why_ = "no FIFO";
            net_ = nullptr;
            return;
        }
        // Read and write: the FIFO never reports an end while the test runs.
        writer_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
        net_->Start("capture", {"/bin/sh", "-c", "exec cat '" + fifo_ + "' >> '" + capture_ + "'"});
        kestrov::testing::WriteFile(s + "/curl_sink.py", std::string(kCurlSink));
        renderer_ = StartRenderer();
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && renderer_ > 0) net_->Stop(renderer_);
        util::RunUpnpStop();
        cp_ = nullptr;
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(renderer_, 0) << net_->ReadLog("gmediarender");
        ASSERT_TRUE(started_);
    }

    static pid_t StartRenderer() {
        const std::string command =
            std::string("exec gmediarender -I kx1 -p 49494 -u ") + kUuid +
            " -f 'Fixture Renderer' --gstout-audiopipe 'audioconvert ! "
            "audio/x-raw,format=S16LE,rate=44100,channels=2 ! fdsink fd=3 sync=true' 3>'" +
            fifo_ + "'";
        return net_->StartListening("gmediarender", {"/bin/sh", "-c", command}, "10.99.0.2",
                                    49494);
    }

    // Searches until the renderer is accepted (bounded); its key or 0.
    static uint64_t FindRenderer() {
        for (int i = 0; i < 50; ++i) {
            if (uint64_t key = cp_->FindDeviceKey(kUdn)) return key;
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchRenderers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return 0;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string fifo_;
    static std::string capture_;
    static int writer_;
    static pid_t renderer_;
    static CUPnP* cp_;
    static bool started_;
};

PeerNetwork* RendererPeer::net_ = nullptr;
std::string RendererPeer::why_;
std::string RendererPeer::fifo_;
std::string RendererPeer::capture_;
int RendererPeer::writer_ = -1;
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
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"python3", net_->state() + "/curl_sink.py", kLocation}, out));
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

}  // namespace
}  // namespace ovix::mp::renderer_peer
