// The control point against a media server that lies: a Python SSDP and HTTP
// server in the private network answers Browse with impossible counts,
// endless pages, text that is no XML, a Result over the client's 20 MiB
// limit, addresses of other schemes, odd and oversized titles, and two
// object ids whose CRC-64 agree in their low 32 bits. Each case ends with a
// result or a code, in bounded time, and later browses still work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "tracks/playlist_record.h"
#include "upnp/install.h"
#include "upnp/server_events.h"
#include "upnp/upls_file.h"
#include "upnp/upnp.h"
#include "upnp/upnp_files.h"

namespace ovix::mp {
namespace {

using kestrov::testing::PeerNetwork;

constexpr const char* kLiarUdn = "uuid:bad-server-0001";

constexpr const char* kLiarServer = R"PY(
import socket, struct, sys, threading, html, http.client, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
ADDR, PORT, UDN = sys.argv[1], int(sys.argv[2]), sys.argv[3]
LOC = 'http://%s:%d/desc.xml' % (ADDR, PORT)
ST = 'urn:schemas-upnp-org:device:MediaServer:1'
DESC = ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>'
        '<deviceType>%s</deviceType><friendlyName>Liar</friendlyName><UDN>%s</UDN>'
        '<serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1'
        '</serviceType><serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>'
        '<SCPDURL>/cds.xml</SCPDURL><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL>'
        '</service></serviceList></device></root>') % (ST, UDN)
NS = ('xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/"')
def item(i, parent, title, url='http://%s:%d/a.mp3' % (ADDR, PORT), art=None):
    a = '<upnp:albumArtURI>%s</upnp:albumArtURI>' % html.escape(art) if art else ''
    return ('<item id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.item.audioItem.musicTrack</upnp:class>%s'
            '<res protocolInfo="http-get:*:audio/mpeg:*">%s</res></item>') % (
                html.escape(i), html.escape(parent), html.escape(title), a, html.escape(url))
def container(i, parent, title):
    return ('<container id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.container.storageFolder</upnp:class></container>') % (i, parent, title)
def playlist(i, parent, title):
    return ('<container id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.container.playlistContainer</upnp:class></container>') % (i, parent, title)
def damaged(oid):
    return [item('d1', oid, 'file', 'file:///etc/passwd'), item('d2', oid, 'script', 'javascript:alert(1)'),
            '<item id="d3" parentID="%s"><upnp:class>object.item.audioItem</upnp:class></item>' % oid,
            '<item id="d4" parentID="%s"><dc:title>video</dc:title><upnp:class>object.item.videoItem'
            '</upnp:class><res>http://%s:%d/v.mp4</res></item>' % (oid, ADDR, PORT)]
def didl(objects):
    return '<DIDL-Lite %s>%s</DIDL-Lite>' % (NS, ''.join(objects))
A, B = '64$18488869', '64$56022206'
def page(oid, start):
    """(result text, NumberReturned, TotalMatches)"""
    if oid == '0':
        names = ['huge', 'endless', 'over', 'notxml', 'big', 'schemes', 'titles', 'lists']
        objs = [container(n, '0', n) for n in names] + [container(A, '0', 'A'), container(B, '0', 'B')]
        return didl(objs), len(objs), len(objs)
    if oid == 'huge':
        return didl([]), 0, 4000000000
    if oid == 'endless':
        return didl([item('e%d' % (start + k), oid, 'e%d' % (start + k)) for k in range(512)]), 512, 4000000000
    if oid == 'over':
        n = min(10, max(0, 30 - start))
        return didl([item('o%d' % (start + k), oid, 'o%d' % (start + k)) for k in range(n)]), 512, 30
    if oid == 'notxml':
        return 'this is <not xml', 1, 1
    if oid == 'big':
        return didl([item('b', oid, 'x' * (21 * 1024 * 1024))]), 1, 1
    if oid == 'schemes':
        objs = [item('s1', oid, 'file', 'file:///etc/passwd', 'file:///etc/shadow'),
                item('s2', oid, 'smb', 'smb://h/s/a.mp3', 'smb://h/s/a.jpg'),
                item('s3', oid, 'script', 'javascript:alert(1)', 'javascript:alert(2)'),
                item('s4', oid, 'web', 'http://%s:%d/ok.mp3' % (ADDR, PORT))]
        return didl(objs), 4, 4
    if oid == 'titles':
        objs = [item('t1', oid, 'a%2Fb'), item('t2', oid, 'L' * 9000), item('t3', oid, '50%25')]
        return didl(objs), 3, 3
    if oid == 'lists':
        objs = [playlist('damaged', oid, 'Damaged'), playlist('mixed', oid, 'Mixed')]
        return didl(objs), 2, 2
    if oid == 'damaged':
        return didl(damaged(oid)), 4, 4
    if oid == 'mixed':
        objs = damaged(oid) + [item('m5', oid, 'ok', 'http://%s:%d/ok.mp3' % (ADDR, PORT))]
        return didl(objs), 5, 5
    if oid in (A, B):
        return didl([item(oid + '/c', oid, 'child of ' + oid)]), 1, 1
    return didl([]), 0, 0
class H(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a):
        sys.stdout.write('%s %s\n' % (self.command, self.path)); sys.stdout.flush()
    def send(self, body, ctype='text/xml; charset="utf-8"'):
        b = body.encode()
        self.send_response(200); self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def do_GET(self):
        if self.path.startswith('/notify?'):
            q = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            self.send(str(notify(q['seq'][0], q['id'][0])), 'text/plain')
            return
        self.send(DESC)
    def do_SUBSCRIBE(self):
        cb = self.headers.get('CALLBACK', '')
        if '<' in cb and '>' in cb:
            CALLBACK[0] = cb[cb.index('<') + 1:cb.index('>')]
        self.send_response(200); self.send_header('SID', 'uuid:sub-1'); self.send_header('TIMEOUT', 'Second-1800')
        self.send_header('Content-Length', '0'); self.end_headers()
    def do_UNSUBSCRIBE(self):
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('utf-8', 'replace')
        action = self.headers.get('SOAPACTION', '').strip('"').split('#')[-1]
        def tag(t):
            s = body.find('<%s>' % t); e = body.find('</%s>' % t)
            return html.unescape(body[s + len(t) + 2:e]) if s >= 0 and e > s else ''
        if action == 'Browse':
            result, returned, total = page(tag('ObjectID'), int(tag('StartingIndex') or 0))
            inner = ('<Result>%s</Result><NumberReturned>%d</NumberReturned><TotalMatches>%d</TotalMatches>'
                     '<UpdateID>1</UpdateID>') % (html.escape(result), returned, total)
        elif action == 'GetSearchCapabilities':
            inner = '<SearchCaps></SearchCaps>'
        elif action == 'GetSortCapabilities':
            inner = '<SortCaps></SortCaps>'
        else:
            inner = ''
        self.send('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                  '<s:Body><u:%sResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">%s'
                  '</u:%sResponse></s:Body></s:Envelope>' % (action, inner, action))
CALLBACK = ['']
def notify(seq, value):
    """A GENA property set with SystemUpdateID to the subscriber; its HTTP status."""
    if not CALLBACK[0]:
        return 0
    u = urllib.parse.urlsplit(CALLBACK[0])
    body = ('<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0">'
            '<e:property><SystemUpdateID>%s</SystemUpdateID></e:property></e:propertyset>') % value
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=5)
    c.request('NOTIFY', u.path or '/', body=body.encode(),
              headers={'Content-Type': 'text/xml; charset="utf-8"', 'NT': 'upnp:event',
                       'NTS': 'upnp:propchange', 'SID': 'uuid:sub-1', 'SEQ': seq})
    r = c.getresponse(); r.read(); c.close()
    return r.status
def ssdp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('', 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton('239.255.255.250') + socket.inet_aton(ADDR))
    while True:
        data, peer = s.recvfrom(4096)
        text = data.decode('utf-8', 'replace')
        if not text.startswith('M-SEARCH'):
            continue
        if ST not in text and 'ssdp:all' not in text and UDN not in text:
            continue
        reply = ('HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: %s\r\n'
                 'SERVER: Linux/1 UPnP/1.0 liar/1\r\nST: %s\r\nUSN: %s::%s\r\n\r\n') % (LOC, ST, UDN, ST)
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.bind((ADDR, 0)); out.sendto(reply.encode(), peer); out.close()
threading.Thread(target=ssdp, daemon=True).start()
ThreadingHTTPServer((ADDR, PORT), H).serve_forever()
)PY";

class BadMediaServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        kestrov::testing::WriteFile(s + "/liar.py", std::string(kLiarServer));
        server_ = net_->StartListening(
            "liar",
            {"/usr/bin/python3", s + "/liar.py", PeerNetwork::kPeerAddresses[1], "8300", kLiarUdn},
            PeerNetwork::kPeerAddresses[1], 8300);
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
        for (int i = 0; i < 50 && started_ && key_ == 0; ++i) {
            if (i % 10 == 0) cp_->Search(false, CUPnP::kSearchServers, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            key_ = cp_->FindDeviceKey(kLiarUdn);
        }
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(server_, 0) << net_->ReadLog("liar");
        ASSERT_TRUE(started_);
        ASSERT_NE(key_, 0u) << net_->ReadLog("liar");
    }
    static std::string Id(const char* title) {
        upnp::BrowseResultRef root;
        if (cp_->Browse(key_, "0", root) != 0) return {};
        const char* id = root->FindChildIdByTitle(title);
        return id != nullptr ? id : "";
    }
    // Browse requests the server received so far.
    static uint32_t Requests() {
        const std::string log = net_->ReadLog("liar");
        uint32_t count = 0;
        for (std::size_t at = log.find("POST /ctl"); at != std::string::npos;
             at = log.find("POST /ctl", at + 1)) {
            ++count;
        }
        return count;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t server_;
    static CUPnP* cp_;
    static bool started_;
    static uint64_t key_;
};

PeerNetwork* BadMediaServer::net_ = nullptr;
std::string BadMediaServer::why_;
pid_t BadMediaServer::server_ = -1;
CUPnP* BadMediaServer::cp_ = nullptr;
bool BadMediaServer::started_ = false;
uint64_t BadMediaServer::key_ = 0;

// Browses an object afresh (the server's caches flushed first, whatever ran
// before) and checks how many entries and requests it took.
void ExpectFreshBrowse(CUPnP* cp, uint64_t key, const char* object, std::size_t entries,
                       uint32_t requests, uint32_t (*count)()) {
    cp->FlushUrlServerCaches(std::string("upnp://") + kLiarUdn + "/any");
    const uint32_t before = count();
    upnp::BrowseResultRef result;
    ASSERT_EQ(cp->Browse(key, object, result), 0) << object;
    ASSERT_NE(result, nullptr) << object;
    EXPECT_EQ(result->Entries().size(), entries) << object;
    EXPECT_EQ(count() - before, requests) << object;
}

TEST_F(BadMediaServer, LyingCountsEndWithWhatWasSent) {
    ExpectFreshBrowse(cp_, key_, "huge", 0, 1, &Requests);
    ExpectFreshBrowse(cp_, key_, "over", 30, 3, &Requests);
}

TEST_F(BadMediaServer, EndlessPagesStopAtTheCap) {
    KESTROV_SKIP_UNDER_SANITIZERS("UpnpBrowse.UntrustedCounts drives the same paging in process");
    ExpectFreshBrowse(cp_, key_, "endless", upnp::kMaxBrowseObjects, 196, &Requests);
}

TEST_F(BadMediaServer, UnreadableResultsFailAndLaterBrowsesWork) {
    upnp::BrowseResultRef result;
    EXPECT_EQ(cp_->Browse(key_, "notxml", result), upnp::kUpnpMissing);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(cp_->Browse(key_, "over", result), 0);
    EXPECT_EQ(result->Entries().size(), 30u);
}

TEST_F(BadMediaServer, ResultOverTheClientLimitFails) {
    KESTROV_SKIP_UNDER_SANITIZERS("libupnp's read of 21 MiB costs minutes there; no code of ours");
    upnp::BrowseResultRef result;
    // Over the client's 20 MiB limit: libupnp's own failure code.
    EXPECT_LT(cp_->Browse(key_, "big", result), 0);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(cp_->Browse(key_, "over", result), 0);
    EXPECT_EQ(result->Entries().size(), 30u);
}

TEST_F(BadMediaServer, OnlyWebAddressesCount) {
    upnp::BrowseResultRef result;
    ASSERT_EQ(cp_->Browse(key_, "schemes", result), 0);
    ASSERT_EQ(result->Entries().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(result->Entries()[i].resources.empty()) << result->Entries()[i].title;
    }
    ASSERT_EQ(result->Entries()[3].resources.size(), 1u);
    EXPECT_EQ(result->Entries()[3].resources[0].url, "http://10.99.0.3:8300/ok.mp3");
    for (const char* title : {"file", "smb", "script", ""}) {
        std::string art = "unchanged";
        EXPECT_FALSE(result->FindAlbumArtUri(title, art)) << title;
        EXPECT_EQ(art, "unchanged");
    }
    // The items without a usable address are not listed.
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> url;
    const std::string text = std::string("upnp://") + kLiarUdn + "/schemes";
    url.assign(text.data(), text.size());
    EXPECT_EQ(fs::UpnpListDirectory(list, url, 0, 0), 3u);
    EXPECT_NE(list.find("web.mp3"), nullptr);
}

TEST_F(BadMediaServer, OddTitlesKeepTheirNames) {
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> url;
    const std::string text = std::string("upnp://") + kLiarUdn + "/titles";
    url.assign(text.data(), text.size());
    // ".", "..", and two of the three titles: the 9,000-byte one is left out.
    EXPECT_EQ(fs::UpnpListDirectory(list, url, 0, 0), 4u);
    EXPECT_NE(list.find("a%252Fb.mp3"), nullptr);
    EXPECT_NE(list.find("50%2525.mp3"), nullptr);
    for (const char* name : {"a%252Fb.mp3", "50%2525.mp3"}) {
        const std::string file = text + "/" + name;
        oxa::strings::fstring<char> path;
        path.assign(file.data(), file.size());
        EXPECT_TRUE(fs::UpnpFileExists(path)) << name;
    }
}

TEST_F(BadMediaServer, PlaylistContainersKeepOnlyPlayableEntries) {
    const std::string base = std::string("upnp://") + kLiarUdn + "/lists";
    struct Case {
        const char* name;
        std::vector<std::string> paths;  // the entries' addresses
    } cases[] = {
        {"/Damaged.upls", {}},
        {"/Mixed.upls", {"http://10.99.0.3:8300/ok.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileUPLS file;
        ASSERT_EQ(file.Open((base + c.name).c_str(), "rb", 0), 0u);
        CPlaylistFile list;
        EXPECT_EQ(file.Write(&list, 0), c.paths.size());
        std::vector<std::string> paths;
        for (const auto& entry : list.entries) paths.push_back(entry->path);
        EXPECT_EQ(paths, c.paths);
    }
    // The server is still browsed as before.
    upnp::BrowseResultRef root;
    EXPECT_EQ(cp_->Browse(key_, "0", root), 0);
}

TEST_F(BadMediaServer, IdsSharingLowHashBitsListTheirOwnChildren) {
    const std::string a = Id("A");
    const std::string b = Id("B");
    ASSERT_EQ(a, "64$18488869");
    ASSERT_EQ(b, "64$56022206");
    ASSERT_EQ(static_cast<uint32_t>(CUPnP::ParseDeviceKey(a.c_str())),
              static_cast<uint32_t>(CUPnP::ParseDeviceKey(b.c_str())));
    upnp::BrowseResultRef first, second;
    ASSERT_EQ(cp_->Browse(key_, a, first), 0);
    ASSERT_EQ(cp_->Browse(key_, b, second), 0);
    ASSERT_EQ(first->Entries().size(), 1u);
    ASSERT_EQ(second->Entries().size(), 1u);
    EXPECT_EQ(first->Entries()[0].title, "child of " + a);
    EXPECT_EQ(second->Entries()[0].title, "child of " + b);
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

std::atomic<uint32_t> g_content_changes{0};
std::atomic<uint64_t> g_changed_key{0};

void CountContentChange(uint64_t key) {
    g_changed_key = key;
    ++g_content_changes;
}

// Has the server send one event to the control point; curl's answer is the
// HTTP status the control point gave the event.
std::string SendEvent(const char* seq, const char* id) {
    const std::string url = std::string("http://") + PeerNetwork::kPeerAddresses[1] +
                            ":8300/notify?seq=" + seq + "&id=" + id;
    std::string out;
    if (!kestrov::testing::RunCapture({"curl", "-s", "--max-time", "10", url}, out)) return "";
    return out;
}

// The server's content directory events as GENA carries them: a new
// SystemUpdateID tells the player once, the same one again tells nothing.
// The subscription's first event never comes (as when it arrives while the
// server is still being probed), so the first id seen with a later event
// key is already a change.
TEST_F(BadMediaServer, ANewSystemUpdateIdTellsThePlayerOnceAndTheSameIdNothing) {
    upnp::SServerEventHooks hooks;
    hooks.content_changed = &CountContentChange;
    upnp::SetServerEventHooks(hooks);
    g_content_changes = 0;
    const auto wait_for = [](uint32_t count) {
        for (int i = 0; i < 100 && g_content_changes.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    EXPECT_EQ(SendEvent("1", "2"), "200") << net_->ReadLog("liar");
    wait_for(1);
    EXPECT_EQ(g_content_changes.load(), 1u);
    EXPECT_EQ(g_changed_key.load(), key_);
    EXPECT_EQ(SendEvent("2", "2"), "200");
    // A later change is the barrier: had the repeated id counted, its count
    // would be past this one's.
    EXPECT_EQ(SendEvent("3", "3"), "200");
    wait_for(2);
    EXPECT_EQ(SendEvent("4", "4"), "200");
    wait_for(3);
    EXPECT_EQ(g_content_changes.load(), 3u);
    upnp::SetServerEventHooks({});
}

}  // namespace
}  // namespace ovix::mp
