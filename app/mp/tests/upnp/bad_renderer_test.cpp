// The control point against renderers that misbehave: a Python SSDP and HTTP
// server in the private network plays several renderers at once, one with
// an empty Sink, one with 10,000 entries, one whose URL base, service,
// presentation and icon addresses use other schemes (and a 1 GiB icon), and
// one whose volume actions fail and whose LastChange is not XML. Each is
// refused or kept as it should be, with a log line, in bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/cast/cast_host.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp::bad_renderer {
namespace {

using kestrov::testing::PeerNetwork;
using ovix::mp::CUPnP;
namespace upnp = ovix::mp::upnp;
namespace util = ovix::mp::util;

// One HTTP server plays every renderer: the first path segment names the entry of R that answers,
// and a second thread answers each matching M-SEARCH with one reply per entry. The log lines are
// what the tests count by substring, so their wording must stay in step with the assertions. A
// POST is logged before it is answered, which lets a test see a request whose answer is still
// outstanding. For the faults renderer, DesiredVolume picks the behaviour: 11 is answered after 2
// s, 13 gets fault 501, others succeed, and GetVolume is refused each time.
constexpr const char* kFakeRenderers = R"PY(
import socket, sys, threading, time, html, urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
ADDR, PORT = sys.argv[1], int(sys.argv[2])
ST = 'urn:schemas-upnp-org:device:MediaRenderer:1'
FLAC = 'http-get:*:audio/x-flac:*'
HUGE = ','.join('http-get:*:audio/L16;rate=%d;channels=2:*' % (8000 + i) for i in range(10000))
R = {
  'empty': dict(sink='', base=None, icon=None),
  'huge': dict(sink=HUGE, base=None, icon=None),
  'schemes': dict(sink=FLAC, base='file:///etc/', icon='file:///etc/passwd'),
  'faults': dict(sink=FLAC, base=None, icon='/big.png'),
}
if len(sys.argv) > 3 and sys.argv[3] == 'nohuge':
    del R['huge']
def udn(n): return 'uuid:fake-renderer-' + n
def svc(n, kind, ver):
    return ('<service><serviceType>urn:schemas-upnp-org:service:%s:%d</serviceType>'
            '<serviceId>urn:upnp-org:serviceId:%s</serviceId><SCPDURL>%s/scpd/%s</SCPDURL>'
            '<controlURL>%s/ctl/%s</controlURL><eventSubURL>%s/evt/%s</eventSubURL></service>') % (
            kind, ver, kind, n, kind, n, kind, n, kind)
def desc(n):
    r = R[n]
    base = '<URLBase>%s</URLBase>' % r['base'] if r['base'] else ''
    pre = 'javascript:alert(1)' if n == 'schemes' else '/'
    # The schemes renderer names its services by smb: addresses.
    prefix = ('smb://%s:%d/%s' % (ADDR, PORT, n)) if r['base'] else '/' + n
    icon = ('<iconList><icon><mimetype>image/png</mimetype><width>48</width><height>48</height>'
            '<depth>24</depth><url>%s</url></icon></iconList>' % r['icon']) if r['icon'] else ''
    return ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">%s<device>'
            '<deviceType>%s</deviceType><friendlyName>Fake %s</friendlyName><UDN>%s</UDN>'
            '<presentationURL>%s</presentationURL>%s<serviceList>%s%s%s</serviceList></device></root>') % (
            base, ST, n, udn(n), pre, icon, svc(prefix, 'ConnectionManager', 1),
            svc(prefix, 'RenderingControl', 1), svc(prefix, 'AVTransport', 1))
def log(line):
    sys.stdout.write(line + '\n'); sys.stdout.flush()
def notify(callback, sid, values):
    time.sleep(0.3)
    for seq, value in enumerate(values):
        body = ('<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property>'
                '<LastChange>%s</LastChange></e:property></e:propertyset>') % html.escape(value)
        req = urllib.request.Request(callback, data=body.encode(), method='NOTIFY', headers={
            'Content-Type': 'text/xml', 'NT': 'upnp:event', 'NTS': 'upnp:propchange', 'SID': sid, 'SEQ': str(seq)})
        try:
            urllib.request.urlopen(req, timeout=5).read()
            log('NOTIFY sent %d' % seq)
        except Exception as e:
            log('NOTIFY failed %s' % e)
class H(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a):
        pass
    def send(self, body, status=200):
        b = body.encode()
        self.send_response(status); self.send_header('Content-Type', 'text/xml; charset="utf-8"')
        self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def do_GET(self):
        log('GET ' + self.path)
        n = self.path.strip('/').split('/')[0]
        if self.path == '/big.png':
            # 1 GiB announced; sent in pieces until the reader hangs up.
            self.send_response(200); self.send_header('Content-Type', 'image/png')
            self.send_header('Content-Length', str(1 << 30)); self.end_headers()
            try:
                for i in range(1 << 14):
                    self.wfile.write(b'\0' * 65536)
            except Exception:
                pass
            return
        if n in R and self.path.endswith('/desc.xml'):
            self.send(desc(n))
        else:
            self.send('', 404)
    def do_SUBSCRIBE(self):
        log('SUBSCRIBE ' + self.path)
        callback = self.headers.get('CALLBACK', '').strip('<>')
        sid = 'uuid:sub-' + self.path.replace('/', '-')
        self.send_response(200); self.send_header('SID', sid); self.send_header('TIMEOUT', 'Second-1800')
        self.send_header('Content-Length', '0'); self.end_headers()
        if self.path.startswith('/faults/'):
            good = ('<Event xmlns="urn:schemas-upnp-org:metadata-1-0/RCS/"><InstanceID val="0">'
                    '<Volume channel="Master" val="64"/></InstanceID></Event>')
            threading.Thread(target=notify, args=(callback, sid, ['not <xml at all', good]), daemon=True).start()
    def do_UNSUBSCRIBE(self):
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('utf-8', 'replace')
        action = self.headers.get('SOAPACTION', '').strip('"').split('#')[-1]
        n = self.path.strip('/').split('/')[0]
        def tag(t):
            s = body.find('<%s>' % t); e = body.find('</%s>' % t)
            return html.unescape(body[s + len(t) + 2:e]) if s >= 0 and e > s else ''
        log('POST %s %s %s' % (self.path, action, tag('DesiredVolume')))
        if n not in R:
            self.send('', 404); return
        stype = 'urn:schemas-upnp-org:service:%s:1' % self.path.split('/')[-1]
        fault = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
                 '<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                 '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>501</errorCode>'
                 '<errorDescription>Action Failed</errorDescription></UPnPError></detail></s:Fault>'
                 '</s:Body></s:Envelope>')
        if n == 'faults' and action == 'SetVolume' and tag('DesiredVolume') == '11':
            time.sleep(2)  # an answer that comes too late
        if n == 'faults' and (action == 'GetVolume' or (action == 'SetVolume' and tag('DesiredVolume') == '13')):
            self.send(fault, 500); return
        inner = ''
        if action == 'GetProtocolInfo':
            inner = '<Source></Source><Sink>%s</Sink>' % html.escape(R[n]['sink'])
        elif action == 'GetVolume':
            inner = '<CurrentVolume>20</CurrentVolume>'
        self.send('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                  '<s:Body><u:%sResponse xmlns:u="%s">%s</u:%sResponse></s:Body></s:Envelope>' % (
                      action, stype, inner, action))
        if n == 'faults' and action == 'SetVolume' and tag('DesiredVolume') == '11':
            # The client hangs up once it has read the late answer.
            self.wfile.flush()
            self.connection.settimeout(10)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            log('late answer read')
def ssdp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('', 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton('239.255.255.250') + socket.inet_aton(ADDR))
    while True:
        data, peer = s.recvfrom(4096)
        text = data.decode('utf-8', 'replace')
        if not text.startswith('M-SEARCH') or (ST not in text and 'ssdp:all' not in text):
            continue
        for n in R:
            loc = 'http://%s:%d/%s/desc.xml' % (ADDR, PORT, n)
            reply = ('HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: %s\r\n'
                     'SERVER: Linux/1 UPnP/1.0 fake/1\r\nST: %s\r\nUSN: %s::%s\r\n\r\n') % (loc, ST, udn(n), ST)
            out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            out.bind((ADDR, 0)); out.sendto(reply.encode(), peer); out.close()
threading.Thread(target=ssdp, daemon=True).start()
ThreadingHTTPServer((ADDR, PORT), H).serve_forever()
)PY";

// Records volume commands instead of carrying them out, and supplies a clock the test can move.
// The mutex and the atomic let the test thread read commands and set the skew while another thread
// calls in.
class CTestHost : public ovix::mp::cast::ICastHost {
public:
    // The real clock still runs and skew is added on top, so a test can pass a timeout without
    // sleeping through it.
    int64_t NowMs() override { return ICastHost::NowMs() + skew.load(); }
    std::atomic<int64_t> skew{0};
    // Differs from the 0.64 that the valid event's volume of 64 stands for, so a command caused by
    // that event can be told from the player's own volume.
    float NetworkOutputVolume() override { return 0.8f; }
    int32_t OutputVolumeLimit() override { return 100; }
    bool ReplaceDeviceVolume() override { return false; }
    void QueueSetVolume(int32_t value, int32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(value);
    }
    // Returns a copy taken under the lock, so callers can loop over it while further commands are
    // being queued.
    std::vector<int32_t> Commands() {
        std::lock_guard<std::mutex> lock(mutex);
        return commands;
    }
    std::mutex mutex;
    std::vector<int32_t> commands;
};

// The private network, the server and the control point are set up once and shared by the suite.
// The server log therefore grows across tests, and an exact count holds only for requests that no
// other test causes. Volumes are set by VolumeFaultsLeaveVolumesAlone alone.
class BadRenderer : public ::testing::Test {
protected:
    // The server is started before the control point, so the first search already has something to
    // answer it. Nothing is asserted here: the outcome is left in the static fields, and SetUp
    // turns it into a skip or a failure for each test.
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        // libupnp's parse of a 10,000-entry answer takes long there; the
        // negotiation of such a Sink runs in process under the sanitizers.
        huge_ = !kestrov::testing::LeftOutUnderSanitizers("the 10,000-entry renderer",
                                                          "UpnpProtocolInfo.TenThousandEntrySink");
        const std::string s = net_->state();
        kestrov::testing::WriteFile(s + "/fake_renderers.py", std::string(kFakeRenderers));
        // The last argument becomes sys.argv[3]. The script reacts only to "nohuge", which removes
        // that renderer; "huge" just fills the place.
        server_ = net_->StartListening(
            "fake_renderers",
            {"/usr/bin/python3", s + "/fake_renderers.py", PeerNetwork::kPeerAddresses[2], "8400",
             huge_ ? "huge" : "nohuge"},
            PeerNetwork::kPeerAddresses[2], 8400);
        // The hooks have to be installed first, because create_upnp is called through them, and
        // only then is the instance fetched.
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
        // Every renderer is examined once its description was read: the
        // usable ones are found, and the others have been asked.
        for (int i = 0; i < 50 && started_; ++i) {
            // Searches on passes 0, 10, 20, 30 and 40, about 2 s apart, because a search or its
            // answers can be lost over UDP. The whole wait is limited to roughly 10 s, and running
            // out is not an error here: the tests then fail on their own assertions.
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchRenderers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string log = net_->ReadLog("fake_renderers");
            // A kept renderer shows up as a nonzero key. A refused one never gets a key, so the
            // server log has to prove that it was reached: the empty one by its POST, the schemes
            // one by the read of its description.
            if ((!huge_ || cp_->FindDeviceKey("uuid:fake-renderer-huge") != 0) &&
                cp_->FindDeviceKey("uuid:fake-renderer-faults") != 0 &&
                log.find("POST /empty/ctl/ConnectionManager") != std::string::npos &&
                log.find("GET /schemes/desc.xml") != std::string::npos) {
                break;
            }
        }
        // The refused ones had their chance to answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Also runs when SetUpTestSuite returned early, hence the checks before the server is stopped.
    // The stop of the control point is requested in either case.
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    // A network that cannot be entered skips the test with the reason, since that depends on the
    // machine. A server or control point that did not start is a failure.
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(server_, 0) << net_->ReadLog("fake_renderers");
        ASSERT_TRUE(started_);
    }
    // Reads the log afresh on each call and counts plain substrings, so a shorter text also
    // matches longer entries: "SetVolume 1" would count 11, 12, 13 and 14 together.
    static size_t Count(const std::string& what) {
        const std::string log = net_->ReadLog("fake_renderers");
        size_t count = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            ++count;
        }
        return count;
    }

    static PeerNetwork* net_;
    static std::string why_;
    // Positive only once the server was started; the initial -1 keeps teardown from stopping a
    // process that does not exist.
    static pid_t server_;
    static CUPnP* cp_;
    static bool started_;
    // False when the sanitizers leave the 10,000-entry renderer out; the wait in setup and the
    // assertions on it are then passed over.
    static bool huge_;
};

PeerNetwork* BadRenderer::net_ = nullptr;
bool BadRenderer::huge_ = true;
std::string BadRenderer::why_;
pid_t BadRenderer::server_ = -1;
CUPnP* BadRenderer::cp_ = nullptr;
bool BadRenderer::started_ = false;

TEST_F(BadRenderer, SinksDecideWhichAreKept) {
    // Empty Sink: refused after asking.
    EXPECT_EQ(cp_->FindDeviceKey("uuid:fake-renderer-empty"), 0u);
    // A key of 0 would also be seen for a renderer that was never discovered; this line shows that
    // it was asked and then refused. Repeated searches may ask again, so more than one request is
    // fine.
    EXPECT_GE(Count("POST /empty/ctl/ConnectionManager GetProtocolInfo"), 1u);
    if (!huge_) return;
    // 10,000 entries: kept, the range over all of them.
    const uint64_t huge = cp_->FindDeviceKey("uuid:fake-renderer-huge");
    ASSERT_NE(huge, 0u) << net_->ReadLog("fake_renderers");
    upnp::SProtocolInfo lpcm;
    ASSERT_TRUE(cp_->GetRendererFormat(huge, "FMT<L16>", lpcm));
    EXPECT_EQ(lpcm.content_format, "audio/L16");
    EXPECT_EQ(lpcm.min_rate, 8000u);
    // The entries carry the rates 8000 + i for i from 0 to 9999, so the last is 17999. A list cut
    // short anywhere would give a lower maximum.
    EXPECT_EQ(lpcm.max_rate, 17999u);
    std::vector<std::string> names;
    ASSERT_TRUE(cp_->GetFormatNames(huge, names));
    // The comparison is exact: ten thousand entries that differ only in rate must fold into these
    // two names.
    EXPECT_EQ(names, (std::vector<std::string>{"LPCM", "LPCM 16-bit"}));
}

TEST_F(BadRenderer, OtherSchemesAreNotFollowed) {
    // Its URL base makes every service a file: address: nothing is sent
    // there, the renderer is refused.
    EXPECT_EQ(cp_->FindDeviceKey("uuid:fake-renderer-schemes"), 0u);
    // The three allowed prefixes must account for every POST in the log. One to /schemes/, the
    // path inside that renderer's smb: addresses, would raise the left side alone. Without the
    // huge renderer its term is 0 and the equality still holds.
    EXPECT_EQ(Count("POST /"),
              Count("POST /empty/") + Count("POST /huge/") + Count("POST /faults/"))
        << net_->ReadLog("fake_renderers");
    // No icon was fetched while renderers were examined, the 1 GiB one
    // included.
    EXPECT_EQ(Count("GET /big.png"), 0u);
    // This would appear if the file: scheme were dropped and the remaining path were asked of the
    // server.
    EXPECT_EQ(Count("GET /etc"), 0u);
}

// The stages build on each other and on a clock that only moves forward, with skew going from 0 to
// 6000 to 16000, so their order matters.
TEST_F(BadRenderer, VolumeFaultsLeaveVolumesAlone) {
    const uint64_t key = cp_->FindDeviceKey("uuid:fake-renderer-faults");
    ASSERT_NE(key, 0u) << net_->ReadLog("fake_renderers");
    CTestHost host;
    ovix::mp::cast::SetCastHost(&host);
    // Declared after host and so destroyed before it: the cast host pointer is cleared while host
    // still exists, also when an ASSERT leaves the test early.
    struct SReset {
        ~SReset() {
            ovix::mp::cast::SetCastHost(nullptr);
            upnp::GetUPnP()->SetActiveRenderer(0, 0);
        }
    } reset;

    // A refused SetVolume ends its request: the next volume is sent.
    ASSERT_TRUE(cp_->SetVolume(key, 0, 0.13f));
    bool refused = false;
    for (int i = 0; i < 50 && !refused; ++i) {
        refused = Count("SetVolume 13") == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(refused);
    for (int i = 0; i < 50 && Count("SetVolume 70") == 0; ++i) {
        // Repeated because the server logs 13 before it sends the fault, so the first call here
        // may come while that request is still open.
        cp_->SetVolume(key, 0, 0.7f);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(Count("SetVolume 70"), 1u) << net_->ReadLog("fake_renderers");

    // An answer that does not come within 5 s no longer holds later
    // volumes back.
    ASSERT_TRUE(cp_->SetVolume(key, 0, 0.11f));
    for (int i = 0; i < 50 && Count("SetVolume 11") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This call and the next two steps have to run within the 2 s the server holds back its answer
    // to 11; after that, 12 would no longer have to wait.
    ASSERT_TRUE(cp_->SetVolume(key, 0, 0.12f));  // waits behind 11
    // Moves the clock 6 s on, past the 5 s limit, although the real answer is still to come.
    host.skew = 6000;
    ASSERT_TRUE(cp_->SetVolume(key, 0, 0.14f));  // 11 counts as lost: sent at once
    for (int i = 0; i < 50 && Count("SetVolume 14") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Count("SetVolume 14"), 1u) << net_->ReadLog("fake_renderers");
    // 14 took the place of 12 as the newest volume, so the one that was waiting is dropped, not
    // sent late.
    EXPECT_EQ(Count("SetVolume 12"), 0u);

    // GetVolume fails: no volume is read, synchronisation changes neither
    // side and still subscribes.
    float volume = 0.42f;
    EXPECT_FALSE(cp_->GetVolume(key, 0, volume));
    // The starting value 0.42 must survive the failed call; as nothing may write to it, comparing
    // floats exactly is sound.
    EXPECT_EQ(volume, 0.42f);
    cp_->SetActiveRenderer(key, 0);
    host.skew = 16000;  // past the echo time of the player's own change
    // The trailing space makes this match a SetVolume request of whatever value, so one more of
    // them during the synchronisation would show.
    const size_t sets = Count("SetVolume ");
    ASSERT_TRUE(cp_->SyncVolume());
    EXPECT_EQ(Count("SetVolume "), sets);
    EXPECT_GE(Count("SUBSCRIBE /faults/evt/RenderingControl"), 1u);

    // A LastChange that is not XML is passed over; the next one arrives.
    bool moved = false;
    for (int i = 0; i < 50 && !moved; ++i) {
        // The subscription makes the server send two events after 0.3 s, the malformed one and
        // then Volume 64, which arrives here as command 6400.
        for (int32_t command : host.Commands()) moved = moved || command == 6400;
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(moved) << net_->ReadLog("fake_renderers");
    // Neither the malformed event nor the failed GetVolume may have queued a command of its own,
    // such as a volume of 0.
    for (int32_t command : host.Commands()) EXPECT_EQ(command, 6400);

    // The late answer is taken before the control point stops: an action
    // still on its way then is left to libupnp, which keeps its answer.
    for (int i = 0; i < 100 && Count("late answer read") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Count("late answer read"), 1u) << net_->ReadLog("fake_renderers");
}

}  // namespace
}  // namespace ovix::mp::bad_renderer
