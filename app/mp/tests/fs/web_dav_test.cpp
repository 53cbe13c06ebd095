// WebDAV listings, kind queries and deletes against lighttpd's mod_webdav
// with Digest authentication in the peers' network: names and kinds equal the
// folder on disk and what `curl -X PROPFIND --digest` reads (parsed by
// python's XML reader), deletes leave the disk as asked, and an error reply is
// a failure, never an empty folder. A stub that asks only for Basic gets no
// password over http://, and gets it over https://.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "shares/remote_folders.h"
#include "shares/web_files.h"

namespace ovix::mp::fs {
namespace {

using kestrov::testing::PeerNetwork;
using Text8 = oxa::strings::fstring<char>;
using Entries = std::set<std::pair<std::string, uint32_t>>;

constexpr const char* kRealm = "kestrov";

// Answers every request 401 asking for Basic, and logs the Authorization
// header it got.
constexpr const char* kBasicStub = R"(import sys, ssl, http.server
class Stub(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get('Content-Length') or 0)
        if length: self.rfile.read(length)
        sys.stderr.write('AUTH %s\n' % (self.headers.get('Authorization') or '-'))
        sys.stderr.flush()
        self.send_response(401)
        self.send_header('WWW-Authenticate', 'Basic realm="stub"')
        self.send_header('Content-Length', '0')
        self.end_headers()
    do_GET = do_PROPFIND = answer
    def log_message(self, *args): pass
server = http.server.HTTPServer((sys.argv[1], int(sys.argv[2])), Stub)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
)";

// The members of a PROPFIND reply on standard input as "name<TAB>kind"
// lines (16 a collection, 8 anything else), below the path in argv[1].
constexpr const char* kPropfindReader = R"(import sys, urllib.parse, xml.etree.ElementTree as ET
base = sys.argv[1].rstrip('/')
for r in ET.fromstring(sys.stdin.buffer.read()).findall('{DAV:}response'):
    path = urllib.parse.unquote(urllib.parse.urlparse(r.find('{DAV:}href').text).path).rstrip('/')
    if path == base: continue
    kind = 16 if r.find('.//{DAV:}resourcetype/{DAV:}collection') is not None else 8
    print('%s\t%d' % (path[len(base) + 1:], kind))
)";

class WebDavPeers : public ::testing::Test {
protected:
    // The next suite of the program binds the same addresses with servers
    // of its own: what this one started goes with it.
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        // Beside the music, so its link to the folder outside resolves.
        dav_ = net_->served() + "/dav";
        kestrov::testing::Run({"cp", "-a", net_->served() + "/music", dav_});
        std::string digest;
        kestrov::testing::RunCapture({"/bin/sh", "-c",
                                      std::string("printf '%s' 'kuser:") + kRealm + ":" +
                                          PeerNetwork::kPassword + "' | md5sum | cut -d' ' -f1"},
                                     digest);
        kestrov::testing::WriteFile(s + "/htdigest", std::string("kuser:") + kRealm + ":" + digest);
        const std::string conf =
            "server.document-root = \"" + net_->served() + "\"\n" +
            "server.bind = \"10.99.0.2\"\nserver.port = 8080\n"
            "server.errorlog = \"" +
            net_->log("lighttpd-error") +
            "\"\n"
            "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\", "
            "\"mod_openssl\")\n"
            "auth.backend = \"htdigest\"\nauth.backend.htdigest.userfile = \"" +
            s +
            "/htdigest\"\n"
            "$HTTP[\"url\"] =^ \"/dav/\" {\n  webdav.activate = \"enable\"\n"
            "  auth.require = (\"\" => (\"method\" => \"digest\", \"realm\" => \"" +
            kRealm +
            "\", \"require\" => \"valid-user\"))\n}\n"
            "$SERVER[\"socket\"] == \"10.99.0.2:8443\" {\n  ssl.engine = \"enable\"\n"
            "  ssl.pemfile = \"" +
            net_->cert_file() + "\"\n  ssl.privkey = \"" + net_->key_file() + "\"\n}\n";
        kestrov::testing::WriteFile(s + "/lighttpd.conf", conf);
        kestrov::testing::WriteFile(s + "/basic_stub.py", std::string(kBasicStub));
        kestrov::testing::WriteFile(s + "/propfind_reader.py", std::string(kPropfindReader));
        lighttpd_ = net_->StartListening("lighttpd", {"lighttpd", "-D", "-f", s + "/lighttpd.conf"},
                                         "10.99.0.2", 8443);
        stub_ = net_->StartListening(
            "stub", {"/usr/bin/python3", s + "/basic_stub.py", "10.99.0.4", "8090"}, "10.99.0.4",
            8090);
        tls_stub_ = net_->StartListening("tls-stub",
                                         {"/usr/bin/python3", s + "/basic_stub.py", "10.99.0.4",
                                          "8453", net_->cert_file(), net_->key_file()},
                                         "10.99.0.4", 8453);
        SetWebCaFile(net_->ca_file());
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(lighttpd_, 0) << net_->ReadLog("lighttpd") << net_->ReadLog("lighttpd-error");
        ASSERT_GT(stub_, 0) << net_->ReadLog("stub");
        ASSERT_GT(tls_stub_, 0) << net_->ReadLog("tls-stub");
    }

    static std::string Url(const std::string& path, bool tls = false) {
        return std::string(tls ? "https://kuser:" : "http://kuser:") + PeerNetwork::kPassword +
               (tls ? "@10.99.0.2:8443/dav/" : "@10.99.0.2:8080/dav/") + path;
    }
    static Text8 T(const std::string& text) {
        Text8 t;
        t.assign(text.data(), static_cast<uint32_t>(text.size()));
        return t;
    }
    static Entries Listed(const std::string& url, uint32_t* count = nullptr) {
        oxa::fs::dir_list list;
        const uint32_t n = WebDavListDirectory(list, T(url), 0, 0);
        if (count != nullptr) *count = n;
        Entries entries;
        for (const auto& e : list) entries.insert({e.name, e.attributes});
        return entries;
    }
    // The folder on disk, with "." and "..". A link is no collection: lighttpd
    // describes the link itself, as curl shows.
    static Entries OnDisk(const std::string& folder) {
        Entries entries = {{".", 16}, {"..", 16}};
        for (const auto& e : std::filesystem::directory_iterator(folder))
            entries.insert(
                {e.path().filename().string(), e.is_directory() && !e.is_symlink() ? 16u : 8u});
        return entries;
    }
    // What curl's PROPFIND with Digest lists, with "." and "..".
    static Entries ByCurl(const std::string& folder) {
        const std::string reply = net_->state() + "/propfind.xml";
        std::string encoded;
        kestrov::testing::RunPythonCapture(
            {"-c", "import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]), end='')",
             "/dav/" + folder},
            encoded);
        kestrov::testing::Run({"curl", "-sS", "--digest", "-u",
                               std::string("kuser:") + PeerNetwork::kPassword, "-X", "PROPFIND",
                               "-H", "Depth: 1", "-o", reply, "http://10.99.0.2:8080" + encoded});
        std::string lines;
        kestrov::testing::RunPython({net_->state() + "/propfind_reader.py", "/dav/" + folder},
                                    net_->state() + "/propfind.txt", reply);
        std::stringstream text;
        text << std::ifstream(net_->state() + "/propfind.txt").rdbuf();
        Entries entries = {{".", 16}, {"..", 16}};
        for (std::string line; std::getline(text, line);) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos)
                entries.insert({line.substr(0, tab), std::stoul(line.substr(tab + 1))});
        }
        return entries;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string dav_;
    static pid_t lighttpd_, stub_, tls_stub_;
};
PeerNetwork* WebDavPeers::net_ = nullptr;
std::string WebDavPeers::why_;
std::string WebDavPeers::dav_;
pid_t WebDavPeers::lighttpd_ = -1;
pid_t WebDavPeers::stub_ = -1;
pid_t WebDavPeers::tls_stub_ = -1;

struct ListedFolder {
    const char* path;
    bool as_on_disk;  // lighttpd lists nothing inside a linked folder, as curl shows
};
const ListedFolder kListedFolders[] = {
    {"", true}, {"Ünïcødé Ärtist", true}, {"a/b", true}, {"Album One", true}, {"Outside", false}};

TEST_F(WebDavPeers, ListsEqualTheDiskAndCurlsPropfind) {
    for (const ListedFolder& f : kListedFolders) {
        const std::string folder = f.path;
        for (const bool tls : {false, true}) {
            SCOPED_TRACE(folder + (tls ? " over https" : " over http"));
            uint32_t count = 0;
            const Entries listed = Listed(Url(folder, tls), &count);
            EXPECT_EQ(count, listed.size());
            if (f.as_on_disk) {
                EXPECT_EQ(listed, OnDisk(dav_ + "/" + folder));
            }
            EXPECT_EQ(listed, ByCurl(folder));
        }
    }
    // The masks, against curl's kinds: folders only, then no folders ("." and
    // ".." always come first).
    const Entries reference = ByCurl("");
    const auto count_of = [&](uint32_t kind) {
        return static_cast<uint32_t>(std::count_if(
            reference.begin(), reference.end(), [&](const auto& e) { return e.second == kind; }));
    };
    oxa::fs::dir_list list;
    EXPECT_EQ(WebDavListDirectory(list, T(Url("")), 0, oxa::fs::kind_directory), count_of(16));
    EXPECT_EQ(WebDavListDirectory(list, T(Url("")), oxa::fs::kind_directory, 0), count_of(8) + 2);
    EXPECT_TRUE(list.is_file("Song.mp3"));
    EXPECT_EQ(list.find("Album One"), nullptr);
}

struct DavFailCase {
    std::string url;
    const char* why;
};

TEST_F(WebDavPeers, AnErrorReplyIsNoFolder) {
    const DavFailCase cases[] = {
        {"http://kuser:wrong@10.99.0.2:8080/dav/", "401: wrong password"},
        {"http://10.99.0.2:8080/dav/", "401: no password"},
        {Url("Missing/"), "404"},
        {"http://10.99.0.2:8080/music/", "405: not a WebDAV folder"},
        {"http://10.99.0.3:8080/dav/", "nobody listens"},
    };
    for (const DavFailCase& c : cases) {
        SCOPED_TRACE(c.why);
        uint32_t count = 9;
        EXPECT_TRUE(Listed(c.url, &count).empty());
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(WebDavDirectoryExists(T(c.url)));
    }
}

TEST_F(WebDavPeers, KindQueries) {
    EXPECT_TRUE(WebDavFileExists(T(Url("Song.mp3"))));
    EXPECT_FALSE(WebDavDirectoryExists(T(Url("Song.mp3"))));
    EXPECT_TRUE(WebDavDirectoryExists(T(Url("Album One"))));
    EXPECT_TRUE(WebDavDirectoryExists(T(Url("Album%20One/"))));
    EXPECT_FALSE(WebDavFileExists(T(Url("Album One"))));
    EXPECT_TRUE(WebDavFileExists(T(Url("Ünïcødé Ärtist/Søng #1 100% pure.flac"))));
    EXPECT_FALSE(WebDavFileExists(T(Url("Missing.flac"))));
    EXPECT_FALSE(WebDavDirectoryExists(T(Url("Missing"))));
}

TEST_F(WebDavPeers, DeletesLeaveTheDiskAsAsked) {
    namespace stdfs = std::filesystem;
    // A wrong password deletes nothing, and says so.
    EXPECT_FALSE(WebDavDeleteFile(T("http://kuser:wrong@10.99.0.2:8080/dav/Zero.flac")));
    EXPECT_FALSE(WebDavDeleteTree(T("http://kuser:wrong@10.99.0.2:8080/dav/a"), true));
    EXPECT_TRUE(stdfs::exists(dav_ + "/Zero.flac"));
    EXPECT_TRUE(stdfs::exists(dav_ + "/a/b/c/Deep.flac"));
    // A file, one with '#' and '%' in its name, a missing one.
    EXPECT_TRUE(WebDavDeleteFile(T(Url("Zero.flac"))));
    EXPECT_FALSE(stdfs::exists(dav_ + "/Zero.flac"));
    EXPECT_TRUE(WebDavDeleteFile(T(Url("Ünïcødé Ärtist/Søng #1 100% pure.flac"))));
    EXPECT_FALSE(stdfs::exists(dav_ + "/Ünïcødé Ärtist/Søng #1 100% pure.flac"));
    EXPECT_FALSE(WebDavDeleteFile(T(Url("Zero.flac"))));
    // A tree's members, keeping the folder; then a tree with itself.
    EXPECT_TRUE(WebDavDeleteTree(T(Url("Album One")), false));
    EXPECT_TRUE(stdfs::is_directory(dav_ + "/Album One"));
    EXPECT_TRUE(stdfs::is_empty(dav_ + "/Album One"));
    EXPECT_TRUE(WebDavDeleteTree(T(Url("a")), true));
    EXPECT_FALSE(stdfs::exists(dav_ + "/a"));
    EXPECT_FALSE(WebDavDeleteTree(T(Url("a")), true));
    // The rest stands.
    EXPECT_TRUE(stdfs::exists(dav_ + "/Song.mp3"));
    EXPECT_TRUE(stdfs::exists(dav_ + "/Hi Res/24-96 Tone.flac"));
    // The served folder whole again, for the cases that run after this one.
    stdfs::remove_all(dav_);
    ASSERT_TRUE(kestrov::testing::Run({"cp", "-a", net_->served() + "/music", dav_}));
}

// Over plain http:// Basic is never offered, so the password stays home;
// inside TLS the same request answers Basic.
TEST_F(WebDavPeers, BasicGetsThePasswordOnlyInsideTls) {
    const std::string login = std::string("kuser:") + PeerNetwork::kPassword;
    oxa::fs::dir_list list;
    EXPECT_EQ(WebDavListDirectory(list, T("http://" + login + "@10.99.0.4:8090/x/"), 0, 0), 0u);
    EXPECT_EQ(WebDavListDirectory(list, T("https://" + login + "@10.99.0.4:8453/x/"), 0, 0), 0u);
    std::string basic;
    const std::string in = net_->state() + "/login";
    kestrov::testing::WriteFile(in, login);
    ASSERT_TRUE(
        kestrov::testing::RunCapture({"/bin/sh", "-c", "base64 -w0 < '" + in + "'"}, basic));
    const std::string plain = net_->ReadLog("stub");
    EXPECT_NE(plain.find("AUTH -"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Basic"), std::string::npos) << plain;
    const std::string tls = net_->ReadLog("tls-stub");
    EXPECT_NE(tls.find("AUTH Basic " + basic + "\n"), std::string::npos) << tls;
}

}  // namespace
}  // namespace ovix::mp::fs
