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

// Two small PNG files (the icons' sizes), written with zlib.
constexpr const char* kMakePng = R"(
import struct, sys, zlib
def png(path, size, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * size for _ in range(size))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
png(sys.argv[1] + '/upnp_icon.png', 64, (30, 90, 200))
png(sys.argv[1] + '/upnp_icon_2x.png', 128, (200, 90, 30))
)";

// From the peers' namespace: an M-SEARCH on the veth, then curl on what it
// found. Prints "key value" lines.
constexpr const char* kClient = R"(
import socket, subprocess, sys, time, urllib.parse, xml.etree.ElementTree as ET
state = sys.argv[1]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton('10.99.0.2'))
s.bind(('10.99.0.2', 0))
s.settimeout(0.3)
msg = ('M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: "ssdp:discover"\r\nMX: 1\r\n'
       'ST: ssdp:all\r\n\r\n').encode()
seen = set()
for attempt in range(3):
    s.sendto(msg, ('239.255.255.250', 1900))
    end = time.time() + 1.7
    while time.time() < end:
        try:
            data, _ = s.recvfrom(4096)
        except socket.timeout:
            continue
        head = {}
        for line in data.decode('latin-1').split('\r\n')[1:]:
            if ':' in line:
                k, v = line.split(':', 1)
                head[k.strip().upper()] = v.strip()
        if 'LOCATION' in head:
            seen.add((head['LOCATION'], head.get('USN', '')))
    if seen:
        break
for loc, usn in sorted(seen):
    print('found', loc, usn)
def curl(*args):
    r = subprocess.run(['curl', '-s', '--max-time', '10', '--path-as-is'] + list(args), capture_output=True)
    return r.stdout
def code(url):
    return curl('-o', '/dev/null', '-w', '%{http_code}', url).decode()
def lint(path):
    r = subprocess.run(['xmllint', '--noout', path], capture_output=True)
    return 'ok' if r.returncode == 0 else 'bad'
locations = sorted({loc for loc, _ in seen})
if not locations:
    sys.exit(0)
loc = locations[0]
desc = curl(loc)
open(state + '/own_description.xml', 'wb').write(desc)
print('description', lint(state + '/own_description.xml'))
ns = {'d': 'urn:schemas-upnp-org:device-1-0'}
root = ET.fromstring(desc)
for dev in root.iter('{urn:schemas-upnp-org:device-1-0}device'):
    print('device', dev.find('d:deviceType', ns).text, dev.find('d:UDN', ns).text)
for n, svc in enumerate(root.iter('{urn:schemas-upnp-org:device-1-0}service')):
    url = urllib.parse.urljoin(loc, svc.find('d:SCPDURL', ns).text)
    path = '%s/own_scpd%d.xml' % (state, n)
    open(path, 'wb').write(curl(url))
    print('scpd', url, lint(path))
for icon in root.iter('{urn:schemas-upnp-org:device-1-0}icon'):
    url = urllib.parse.urljoin(loc, icon.find('d:url', ns).text)
    curl('-o', state + '/got_' + url.rsplit('/', 1)[1], url)
    print('icon', url, code(url))
base = urllib.parse.urljoin(loc, '/')
for path in ['img/../../x', 'img/upnp_icon.png/../../../etc/passwd', 'img/other.png', 'img/', 'dmr/none.xml',
             'dms/../../etc/passwd']:
    print('refused', path, code(base + path))
# An action the renderer's AVTransport does not list.
stype = 'urn:schemas-upnp-org:service:AVTransport:1'
ctl = None
for svc in root.iter('{urn:schemas-upnp-org:device-1-0}service'):
    if svc.find('d:serviceType', ns).text == stype:
        ctl = urllib.parse.urljoin(loc, svc.find('d:controlURL', ns).text)
body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:Frobnicate xmlns:u="%s"><InstanceID>0</InstanceID></u:Frobnicate></s:Body></s:Envelope>') % stype
out = curl('-H', 'Content-Type: text/xml; charset="utf-8"', '-H', 'SOAPACTION: "%s#Frobnicate"' % stype,
           '--data-binary', body, ctl)
open(state + '/own_fault.xml', 'wb').write(out)
print('fault', lint(state + '/own_fault.xml'))
)";

// In the peers' namespace: every SSDP NOTIFY on the veth, "NTS USN" lines.
constexpr const char* kListener = R"(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('', 1900))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
             struct.pack('4s4s', socket.inet_aton('239.255.255.250'), socket.inet_aton('10.99.0.2')))
print('listening', flush=True)
while True:
    data, _ = s.recvfrom(4096)
    head = {}
    for line in data.decode('latin-1').split('\r\n')[1:]:
        if ':' in line:
            k, v = line.split(':', 1)
            head[k.strip().upper()] = v.strip()
    if 'NTS' in head:
        print(head['NTS'], head.get('USN', ''), flush=True)
)";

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
        kt::WriteFile(s + "/make_png.py", std::string(kMakePng));
        kt::WriteFile(s + "/own_client.py", std::string(kClient));
        kt::WriteFile(s + "/own_listener.py", std::string(kListener));
        kt::Run({"python3", s + "/make_png.py", media_});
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
    const pid_t listener = net_->Start("own-ssdp", {"python3", "-u", s + "/own_listener.py"});
    ASSERT_GT(listener, 0);

    std::string out;
    ASSERT_TRUE(
        kt::RunCapture({"ip", "netns", "exec", "kpeers", "python3", s + "/own_client.py", s}, out));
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
