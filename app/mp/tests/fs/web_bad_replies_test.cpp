// Replies no well-behaved server sends, from a scripted stub in the peers'
// network: the URL file and the WebDAV listing fail clearly or stop at what
// really came, and never hang, grow without bound or take a bad name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fs/url_file.h"
#include "kestrov/testing.h"
#include "peer_network.h"
#include "shares/remote_folders.h"
#include "shares/web_files.h"

namespace ovix::mp::fs {
namespace {

using kestrov::testing::PeerNetwork;
using BadText8 = oxa::strings::fstring<char>;

// Each path answers one way; every reply closes the connection.
constexpr const char* kBadStub = R"(import sys, http.server
def multistatus(hrefs):
    body = '<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
    for href, collection in hrefs:
        kind = '<D:collection/>' if collection else ''
        body += ('<D:response><D:href>%s</D:href><D:propstat><D:prop><D:resourcetype>%s'
                 '</D:resourcetype></D:prop></D:propstat></D:response>' % (href, kind))
    return (body + '</D:multistatus>').encode()
class Stub(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def reply(self, status, body, length=None, headers=()):
        self.send_response(status)
        self.send_header('Content-Length', str(len(body) if length is None else length))
        self.send_header('Connection', 'close')
        for name, value in headers: self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == '/short':
            self.reply(200, bytes(range(256)) * 4, length=100000)
        elif self.path == '/endless-headers':
            self.wfile.write(b'HTTP/1.1 200 OK\r\n')
            try:
                for i in range(400000): self.wfile.write(b'X-Filler-%d: %s\r\n' % (i, b'a' * 60))
            except OSError: pass
        elif self.path == '/error500':
            self.reply(500, b'<html>broken</html>' * 100)
        elif self.path == '/error401':
            self.reply(401, b'<html>who?</html>', headers=[('WWW-Authenticate', 'Basic realm="x"')])
        else:
            self.reply(404, b'none')
    def do_PROPFIND(self):
        length = int(self.headers.get('Content-Length') or 0)
        if length: self.rfile.read(length)
        if self.path == '/big/':
            self.reply(207, b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">' + b' ' * (17 << 20)
                       + b'</D:multistatus>')
        elif self.path == '/deep/':
            self.reply(207, b'<D:multistatus xmlns:D="DAV:">' + b'<a>' * 10000 + b'</a>' * 10000
                       + b'</D:multistatus>')
        elif self.path == '/names/':
            self.reply(207, multistatus([('/names/', True), ('/names/.', True), ('/names/..', True),
                ('/names/a%2Fb', False), ('/names/ok.flac', False), ('/names/sub/', True),
                ('/names/x%00y', False), ('/other/elsewhere.flac', False), ('', False),
                ('/names/', False), ('http://10.99.0.4:8091/names/full%20url.mp3', False)]))
        elif self.path == '/notmulti/':
            self.reply(200, multistatus([('/notmulti/', True), ('/notmulti/a.flac', False)]))
        elif self.path == '/unclosed/':
            self.reply(207, b'<D:multistatus xmlns:D="DAV:"><D:response><D:href>/unclosed/a')
        else:
            self.reply(404, b'none')
    def log_message(self, *args): pass
http.server.ThreadingHTTPServer((sys.argv[1], int(sys.argv[2])), Stub).serve_forever()
)";

class WebBadReplies : public ::testing::Test {
protected:
    // The next suite of the program binds the same addresses with servers
    // of its own: what this one started goes with it.
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string script = net_->state() + "/bad_stub.py";
        kestrov::testing::WriteFile(script, std::string(kBadStub));
        stub_ = net_->StartListening("bad-stub", {"/usr/bin/python3", script, "10.99.0.4", "8091"},
                                     "10.99.0.4", 8091);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(stub_, 0) << net_->ReadLog("bad-stub");
    }
    static std::string Url(const char* path) { return std::string("http://10.99.0.4:8091") + path; }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t stub_;
};
PeerNetwork* WebBadReplies::net_ = nullptr;
std::string WebBadReplies::why_;
pid_t WebBadReplies::stub_ = -1;

TEST_F(WebBadReplies, ALengthBeyondTheBodyEndsTheReadsAtWhatCame) {
    ovix::IFile* file = CFileURL::Create(0, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Open(Url("/short").c_str(), "rb", ovix::kFileSeekable), 0u);
    EXPECT_EQ(file->GetSize(), 100000);
    std::vector<uint8_t> all, block(4096);
    // Bounded: more rounds than the bytes that came need.
    for (int i = 0; i < 100; ++i) {
        const uint32_t got = file->Read(block.data(), 4096);
        if (got == 0) break;
        all.insert(all.end(), block.begin(), block.begin() + got);
    }
    ASSERT_EQ(all.size(), 1024u);
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i % 256) << i;
    EXPECT_FALSE(file->IsEof());
    file->Release();
}

TEST_F(WebBadReplies, ErrorPagesAndEndlessHeadersFailOpen) {
    for (const char* path : {"/endless-headers", "/error500", "/error401", "/missing"}) {
        SCOPED_TRACE(path);
        ovix::IFile* file = CFileURL::Create(0, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Open(Url(path).c_str(), "rb", ovix::kFileSeekable), 8u);
        file->Release();
    }
}

BadText8 AsText(const std::string& text) {
    BadText8 t;
    t.assign(text.data(), static_cast<uint32_t>(text.size()));
    return t;
}

TEST_F(WebBadReplies, AListingTakesOnlyUsableNamesBelowTheFolder) {
    oxa::fs::dir_list list;
    ASSERT_EQ(WebDavListDirectory(list, AsText(Url("/names")), 0, 0), 5u);
    std::set<std::pair<std::string, uint32_t>> names;
    for (const auto& e : list) names.insert({e.name, e.attributes});
    const std::set<std::pair<std::string, uint32_t>> expected = {
        {".", 16}, {"..", 16}, {"ok.flac", 8}, {"sub", 16}, {"full url.mp3", 8}};
    EXPECT_EQ(names, expected);
}

TEST_F(WebBadReplies, OversizedDeepBrokenOrNonMultistatusRepliesListNothing) {
    for (const char* path : {"/big/", "/deep/", "/notmulti/", "/unclosed/", "/missing/"}) {
        SCOPED_TRACE(path);
        oxa::fs::dir_list list;
        EXPECT_EQ(WebDavListDirectory(list, AsText(Url(path)), 0, 0), 0u);
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(WebDavDeleteTree(AsText(Url(path)), true));
    }
}

}  // namespace
}  // namespace ovix::mp::fs
