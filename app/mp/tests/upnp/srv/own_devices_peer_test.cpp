// The own renderer and server as the network meets them: in the private
// network, a plain-socket M-SEARCH from the peers' side finds the
// description, curl fetches it and every service document (xmllint parses
// each), the UDNs end in the stored UUID's last byte + 1 and + 2 (Python's
// uuid module), "/img/" serves the two icons byte for byte and nothing else,
// an unknown action answers 401, and the stop says goodbye and serves
// nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/install.h"
#include "upnp/srv/device_host.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace own_devices_peer {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr std::array<uint8_t, 16> kUuid = {0x4b, 0x65, 0x73, 0x74, 0x72, 0x6f, 0x76, 0x4f,
                                           0x77, 0x6e, 0x44, 0x65, 0x76, 0x69, 0x63, 0xff};

// The scripts beside this file.
std::string Script(const char* name) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/srv/" + name;
}

std::string PythonUdn(int kind) {
    std::string hex;
    char two[3];
    for (uint8_t b : kUuid) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::string out;
    kt::RunCapture({"python3", "-c",
                    "import sys, uuid\n"
                    "b = bytearray.fromhex(sys.argv[1]); b[15] = (b[15] + int(sys.argv[2])) % 256\n"
                    "print('uuid:' + str(uuid.UUID(bytes_le=bytes(b))).upper(), end='')",
                    hex, std::to_string(kind)},
                   out);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OwnDevicesPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        media_ = s + "/own_media";
        kt::Run({"mkdir", "-p", media_});
        kt::Run({"python3", Script("make_icons.py"), media_});
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
    }
    static void TearDownTestSuite() {
        StopDevices(false);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(started_);
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string media_;
    static CUPnP* cp_;
    static bool started_;
};

PeerNetwork* OwnDevicesPeer::net_ = nullptr;
std::string OwnDevicesPeer::why_;
std::string OwnDevicesPeer::media_;
CUPnP* OwnDevicesPeer::cp_ = nullptr;
bool OwnDevicesPeer::started_ = false;

TEST_F(OwnDevicesPeer, FoundFetchedAndGone) {
    const std::string s = net_->state();
    SHostConfig config;
    config.uuid = kUuid;
    config.resource_folder = media_;
    ASSERT_TRUE(StartDevices(3, config));
    ASSERT_TRUE(IsRunning());
    const pid_t listener = net_->Start("own-ssdp", {"python3", "-u", Script("ssdp_listener.py")});
    ASSERT_GT(listener, 0);

    std::string out;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "python3", Script("own_client.py"), s}, out));
    const std::vector<std::string> lines = Lines(out);
    const std::string renderer = PythonUdn(1);
    const std::string server = PythonUdn(2);
    const std::string location = "http://10.99.0.1:49559/dmr/description.xml";
    EXPECT_TRUE(Has(lines, "found " + location + " " + renderer +
                               "::urn:schemas-upnp-org:device:MediaRenderer:1"))
        << out;
    EXPECT_TRUE(Has(
        lines, "found " + location + " " + server + "::urn:schemas-upnp-org:device:MediaServer:1"))
        << out;
    EXPECT_TRUE(Has(lines, "description ok")) << out;
    EXPECT_TRUE(Has(lines, "device urn:schemas-upnp-org:device:MediaRenderer:1 " + renderer))
        << out;
    EXPECT_TRUE(Has(lines, "device urn:schemas-upnp-org:device:MediaServer:1 " + server)) << out;
    // Every service's document, each parsed by xmllint.
    for (const char* scpd : {"/dmr/AVTransport/scpd.xml", "/dmr/ConnectionManager/scpd.xml",
                             "/dmr/RenderingControl/scpd.xml", "/dms/ConnectionManager/scpd.xml",
                             "/dms/ContentDirectory/scpd.xml"})
        EXPECT_TRUE(Has(lines, std::string("scpd http://10.99.0.1:49559") + scpd + " ok")) << out;
    // The icons, byte for byte.
    for (const char* icon : {"upnp_icon.png", "upnp_icon_2x.png"}) {
        EXPECT_TRUE(Has(lines, std::string("icon http://10.99.0.1:49559/img/") + icon + " 200"))
            << out;
        EXPECT_TRUE(kt::Run({"cmp", media_ + "/" + icon, s + "/got_" + icon})) << icon;
    }
    // Nothing else below "/img/", nor past the stored documents.
    for (const std::string& line : lines) {
        if (line.rfind("refused ", 0) != 0) continue;
        const std::string status = line.substr(line.rfind(' ') + 1);
        EXPECT_NE(status, "200") << line;
        EXPECT_NE(status, "000") << line;  // answered, not dropped
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("refused ", 0) == 0; }),
              6);
    // The unknown action: a SOAP fault carrying UPnP error 401.
    ASSERT_TRUE(Has(lines, "fault ok")) << out;
    std::string error;
    kt::RunCapture(
        {"xmllint", "--xpath", "string(//*[local-name()='errorCode'])", s + "/own_fault.xml"},
        error);
    EXPECT_EQ(error, "401\n");

    // The switch off: goodbye for both devices, then nothing is served.
    StopDevices(false);
    EXPECT_FALSE(IsRunning());
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        const std::string log = net_->ReadLog("own-ssdp");
        gone = log.find("ssdp:byebye " + renderer +
                        "::urn:schemas-upnp-org:device:MediaRenderer:1") != std::string::npos &&
               log.find("ssdp:byebye " + server + "::urn:schemas-upnp-org:device:MediaServer:1") !=
                   std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << net_->ReadLog("own-ssdp");
    net_->Stop(listener);
    std::string status;
    kt::RunCapture(
        {"curl", "-s", "--max-time", "10", "-o", "/dev/null", "-w", "%{http_code}", location},
        status);
    EXPECT_NE(status, "200");
}

}  // namespace own_devices_peer
}  // namespace ovix::mp::upnp::srv
