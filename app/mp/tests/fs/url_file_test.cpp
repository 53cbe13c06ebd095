// The URL file against real web servers in the peers' network: lighttpd over
// HTTP (:8080) and HTTPS with HTTP/2 (:8443), and python's http.server, which
// ignores ranges. What is read equals the served file, what the engine decodes
// from it equals `flac -d`, seeks land where lighttpd's access log says, a
// whole file sent again to a range is read on from the range's start, and a
// reply that is not the asked-for bytes fails instead of playing.
#include "fs/url_file.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "net/one_request_server.h"
#include "oxalib/module.h"
#include "peer_network.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"
#include "shares/web_files.h"
#include "test_engine.h"
#include "util/places/net_url.h"

namespace ovix::mp::fs {
namespace {

using kestrov::testing::Bytes;
using kestrov::testing::PeerNetwork;

constexpr const char* kNoise = "music/Album One/01 Noise Track.flac";
constexpr const char* kNoiseUrl = "http://10.99.0.2:8080/music/Album%20One/01%20Noise%20Track.flac";
constexpr const char* kAccessLog = PeerNetwork::kWebAccessLog;

class UrlFilePeers : public ::testing::Test {
protected:
    // The next suite of the program binds the same addresses with servers
    // of its own: what this one started goes with it.
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        lighttpd_ = net_->StartWebServer();
        python_ = net_->StartListening("http.server",
                                       {"/usr/bin/python3", "-m", "http.server", "-b", "10.99.0.3",
                                        "-d", net_->served(), "8081"},
                                       "10.99.0.3", 8081);
        // A server that names no length (HTTP/1.0, the body ends with the
        // connection, sent in paced blocks), answering a range with 206 and
        // logging each request's Range header.
        unsized_ = net_->StartListening(
            "unsized",
            {"/usr/bin/python3", "-c",
             "import http.server, os, sys, time, urllib.parse\n"
             "root = sys.argv[1]\n"
             "class H(http.server.BaseHTTPRequestHandler):\n"
             "    protocol_version = 'HTTP/1.0'\n"
             "    def do_GET(self):\n"
             "        name = urllib.parse.unquote(self.path.split('?')[0]).lstrip('/')\n"
             "        data = open(os.path.join(root, name), 'rb').read()\n"
             "        r = self.headers.get('Range')\n"
             "        print('range', r, flush=True)\n"
             "        start, end = 0, len(data) - 1\n"
             "        if r:\n"
             "            a, b = r[6:].split('-')\n"
             "            start, end = int(a), (int(b) if b else end)\n"
             "            self.send_response(206)\n"
             "            self.send_header('Content-Range', 'bytes %d-%d/*' % (start, end))\n"
             "        else:\n"
             "            self.send_response(200)\n"
             "        self.end_headers()\n"
             "        body = data[start:end + 1]\n"
             "        try:\n"
             "            for i in range(0, len(body), 65536):\n"
             "                self.wfile.write(body[i:i + 65536])\n"
             "                time.sleep(0.01)\n"
             "        except OSError:\n"
             "            pass\n"
             "    def log_message(self, *args):\n"
             "        pass\n"
             "http.server.ThreadingHTTPServer(('10.99.0.4', 8082), H).serve_forever()\n",
             net_->served()},
            "10.99.0.4", 8082);
        SetWebCaFile(net_->ca_file());
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(lighttpd_, 0) << net_->ReadLog("lighttpd");
        ASSERT_GT(python_, 0) << net_->ReadLog("http.server");
        ASSERT_GT(unsized_, 0) << net_->ReadLog("unsized");
    }

    static ovix::IFile* Open(const std::string& url, uint32_t flags = ovix::kFileSeekable) {
        ovix::IFile* file = CFileURL::Create(0, nullptr);
        if (file != nullptr && file->Open(url.c_str(), "rb", flags) != 0) {
            file->Release();
            return nullptr;
        }
        return file;
    }
    static Bytes ReadRest(ovix::IFile* file, uint32_t block = 70000) {
        Bytes all;
        std::vector<uint8_t> buffer(block);
        for (uint32_t got; (got = file->Read(buffer.data(), block)) > 0;)
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        return all;
    }
    static Bytes Disk(const std::string& name) {
        return kestrov::testing::ReadFile(net_->served() + "/" + name);
    }
    // Waits (bounded) until lighttpd's access log holds `text`: it writes
    // its lines in batches.
    static bool AccessLogHas(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (net_->ReadLog(kAccessLog).find(text) != std::string::npos) return true;
            ::usleep(100000);
        }
        return false;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t lighttpd_, python_, unsized_;
};
PeerNetwork* UrlFilePeers::net_ = nullptr;
std::string UrlFilePeers::why_;
pid_t UrlFilePeers::lighttpd_ = -1;
pid_t UrlFilePeers::python_ = -1;
pid_t UrlFilePeers::unsized_ = -1;

struct ReadCase {
    const char* url;
    const char* file;
};
const ReadCase kReadCases[] = {
    {kNoiseUrl, kNoise},
    // Written unencoded: spaces, UTF-8, '#' and '%' are encoded for the request.
    {"https://10.99.0.2:8443/music/Ünïcødé Ärtist/Søng #1 100% pure.flac",
     "music/Ünïcødé Ärtist/Søng #1 100% pure.flac"},
    {"https://10.99.0.2:8443/music/Hi%20Res/24-96%20Tone.flac", "music/Hi Res/24-96 Tone.flac"},
    {"http://10.99.0.3:8081/music/Song.mp3", "music/Song.mp3"},
    {"http://10.99.0.2:8080/music\\Outside\\Kept.flac", "music/Outside/Kept.flac"},
};

TEST_F(UrlFilePeers, ReadsEqualTheServedFiles) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.url);
        ovix::IFile* file = Open(c.url);
        ASSERT_NE(file, nullptr);
        const Bytes disk = Disk(c.file);
        EXPECT_EQ(file->GetSize(), static_cast<int64_t>(disk.size()));
        EXPECT_TRUE(file->IsSeekable());
        EXPECT_TRUE(file->IsRemote());
        EXPECT_TRUE(ReadRest(file) == disk);
        EXPECT_TRUE(file->IsEof());
        EXPECT_EQ(file->Read(nullptr, 10), 0u);
        EXPECT_EQ(file->GetError(), 0);  // read whole: no failure
        file->Release();
    }
}

// HTTPS trusts the CA file set (the host's --ca-file) and nothing else: the
// system's bundle does not know the test CA.
TEST_F(UrlFilePeers, HttpsTrustsTheGivenCaFile) {
    const std::string url = "https://10.99.0.2:8443/music/Song.mp3";
    SetWebCaFile("");
    ovix::IFile* file = CFileURL::Create(0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Open(url.c_str(), "rb", ovix::kFileSeekable), 8u);
    file->Release();
    SetWebCaFile(net_->ca_file());
    file = Open(url);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), static_cast<int64_t>(Disk("music/Song.mp3").size()));
    file->Release();
}

// A URL without a login takes the saved entry serving it: lighttpd's Digest
// folder answers 401 without one, and an entry of another folder or
// another port serves it not.
TEST_F(UrlFilePeers, TheSavedEntryServingTheUrlLogsIn) {
    const std::string url = "http://10.99.0.2:8080/dav/music/Song.mp3";
    struct SEntryCase {
        const char* address;  // null: no entry saved
        bool opens;
    };
    const SEntryCase cases[] = {
        {nullptr, false},
        {"http://10.99.0.2:8080/other", false},
        {"http://10.99.0.2:8443/dav", false},
        {"http://10.99.0.2:8080/dav", true},
        {"http://10.99.0.2:8080", true},
    };
    for (const SEntryCase& c : cases) {
        SCOPED_TRACE(c.address != nullptr ? c.address : "no entry");
        SNetInfo entry;
        if (c.address != nullptr) {
            util::SetNetEntryAddress(entry, c.address);
            entry.login = PeerNetwork::kUser;
            entry.password = PeerNetwork::kPassword;
            util::PutKnownNetEntry(entry);
        }
        ovix::IFile* file = Open(url);
        if (c.address != nullptr) util::RemoveKnownNetEntry(entry.id);
        ASSERT_EQ(file != nullptr, c.opens);
        if (file == nullptr) continue;
        EXPECT_TRUE(ReadRest(file) == Disk("music/Song.mp3"));
        file->Release();
    }
}

// The password travels in the request but the name never shows it.
TEST_F(UrlFilePeers, TheNameHoldsNoPassword) {
    ovix::IFile* file = Open("http://kuser:secret@10.99.0.2:8080/music/Song.mp3");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetName(), "http://10.99.0.2:8080/music/Song.mp3");
    file->Release();
}

// A login written in the URL is taken out before the rest is decoded: a
// "/", "#" or "?" of the password, written "%2F", "%23", "%3F", ends no
// authority. lighttpd's Digest folder refuses every other password.
TEST_F(UrlFilePeers, ALoginWrittenInTheUrlOpensWhateverItsPasswordHolds) {
    const std::string rest = "@10.99.0.2:8080/dav/music/Song.mp3";
    const std::string odd = std::string("http://") + PeerNetwork::kOddUser + ":";
    const struct {
        std::string url;
        bool opens;
    } cases[] = {
        {odd + PeerNetwork::kOddPasswordInUrl + rest, true},
        // "@" and a blank may stand as they are: the last "@" ends the login.
        {odd + "p@ss%3A w%2Frd%25%23%C3%BC%3F" + rest, true},
        {"http://k%6Fdd:" + std::string(PeerNetwork::kOddPasswordInUrl) + rest, true},
        {odd + "p%40ss%3A%20w%2Frd%25%23%C3%BC" + rest, false},
        {odd + "p%40ss%3A%20w%2Frd%25%23%C3%BC%3F%3F" + rest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ovix::IFile* file = Open(c.url);
        ASSERT_EQ(file != nullptr, c.opens);
        if (file == nullptr) continue;
        EXPECT_STREQ(file->GetName(), "http://10.99.0.2:8080/dav/music/Song.mp3");
        EXPECT_TRUE(ReadRest(file) == Disk("music/Song.mp3"));
        file->Release();
    }
}

struct FailCase {
    const char* url;
    const char* why;
};
const FailCase kFailCases[] = {
    {"http://10.99.0.2:8080/music/Missing.flac", "404 from lighttpd"},
    {"https://10.99.0.2:8443/music/", "403 for a folder without a listing"},
    {"http://10.99.0.3:8081/music/Missing.flac", "404 page from http.server"},
    {"http://10.99.0.4:8080/music/Song.mp3", "nobody listens"},
    {"", "no name"},
};

TEST_F(UrlFilePeers, ErrorPagesAndDeadPeersFailOpen) {
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.why);
        ovix::IFile* file = CFileURL::Create(0, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Open(c.url, "rb", ovix::kFileSeekable), *c.url == '\0' ? 3u : 8u);
        file->Release();
    }
}

TEST_F(UrlFilePeers, SeeksComeFromTheRingOrAsARangeTheServerLogs) {
    const Bytes disk = Disk(kNoise);
    const int64_t size = static_cast<int64_t>(disk.size());
    ASSERT_GT(size, 1048576 + 65536);
    // A query of its own tells this case's requests in the access log.
    ovix::IFile* file = Open(std::string(kNoiseUrl) + "?case=seeks");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> buffer(200000);
    ASSERT_EQ(file->Read(buffer.data(), 200000), 200000u);
    // Back 100000 bytes: the ring serves it.
    ASSERT_TRUE(file->Seek(-100000, ovix::kSeekCurrent));
    ASSERT_EQ(file->Read(buffer.data(), 150000), 150000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 150000, disk.begin() + 100000));
    // Forward by 1000 bytes: within the read-ahead.
    ASSERT_TRUE(file->Seek(1000, ovix::kSeekCurrent));
    EXPECT_EQ(file->Tell(), 251000);
    ASSERT_EQ(file->Read(buffer.data(), 2000), 2000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2000, disk.begin() + 251000));
    // To 1 MiB: a new request for the range up to the last byte.
    ASSERT_TRUE(file->Seek(1048576, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(buffer.data(), 4000), 4000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4000, disk.begin() + 1048576));
    // On from there, through the read-ahead fetched behind those bytes.
    ASSERT_EQ(file->Read(buffer.data(), 9000), 9000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 9000, disk.begin() + 1052576));
    // From the end, either sign; past either end fails and keeps the position.
    ASSERT_TRUE(file->Seek(-10, ovix::kSeekEnd));
    EXPECT_EQ(file->Tell(), size - 10);
    ASSERT_TRUE(file->Seek(10, ovix::kSeekEnd));
    EXPECT_EQ(file->Tell(), size - 10);
    EXPECT_EQ(ReadRest(file), Bytes(disk.end() - 10, disk.end()));
    EXPECT_FALSE(file->Seek(size + 1, ovix::kSeekBegin));
    EXPECT_FALSE(file->Seek(-1, ovix::kSeekBegin));
    EXPECT_EQ(file->Tell(), size);
    EXPECT_FALSE(file->Seek(0, 7));
    // Back to 100 (the ring holds only the last bytes now), then to the very
    // end: no request for that one, and the next read gives nothing.
    ASSERT_TRUE(file->Seek(100, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(buffer.data(), 10), 10u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, disk.begin() + 100));
    ASSERT_TRUE(file->Seek(size, ovix::kSeekBegin));
    EXPECT_EQ(file->Read(buffer.data(), 10), 0u);
    file->Release();
    // lighttpd logs a request when it ends (an aborted one when the
    // connection goes): one line each, in any order.
    const std::string last = std::to_string(size - 1);
    ASSERT_TRUE(AccessLogHas("[bytes=100-" + last + "]"))
        << net_->ReadLog(kAccessLog) << net_->ReadLog("lighttpd") << net_->ReadLog("lighttpd-error")
        << net_->ReadLog("http.server");
    std::vector<std::string> ranges;
    std::istringstream lines(net_->ReadLog(kAccessLog));
    for (std::string line; std::getline(lines, line);)
        if (line.find("?case=seeks ") != std::string::npos)
            ranges.push_back(line.substr(line.find("\" ") + 2));
    std::sort(ranges.begin(), ranges.end());
    const std::vector<std::string> expected = {
        "200 [-]", "206 [bytes=100-" + last + "]", "206 [bytes=1048576-" + last + "]",
        "206 [bytes=" + std::to_string(size - 10) + "-" + last + "]"};
    EXPECT_EQ(ranges, expected) << net_->ReadLog(kAccessLog);
}

// http.server answers a ranged request with the whole file and 200: the
// file of the size read before, its bytes up to the seek's target are passed
// over and the reads go on from there to the end, as if the range had come.
TEST_F(UrlFilePeers, AServerIgnoringTheRangeIsReadOnFromTheTarget) {
    const Bytes disk = Disk(kNoise);
    ASSERT_GT(disk.size(), 1048576u + 4096u);
    ovix::IFile* file = Open(std::string("http://10.99.0.3:8081/") + kNoise);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(file->Read(buffer.data(), 4096), 4096u);
    ASSERT_TRUE(file->Seek(1048576, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(buffer.data(), 4096), 4096u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), disk.begin() + 1048576));
    EXPECT_EQ(ReadRest(file), Bytes(disk.begin() + 1048576 + 4096, disk.end()));
    EXPECT_TRUE(file->IsEof());
    EXPECT_EQ(file->GetError(), 0);
    file->Release();
}

// A server naming no length resets the connection after the first 100000
// bytes and answers the read taken up again from there with the whole file
// and 200, again without a length: the file's own first bytes tell it is the
// file, those before the position are passed over, and the reads go on to
// the end, every byte as on disk.
TEST_F(UrlFilePeers, AStreamWithoutLengthSentAgainWholeIsReadOnFromWhereItStood) {
    const pid_t stub = net_->StartListening(
        "unsized-cut",
        {"/usr/bin/python3",
         std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/file_stub_server.py",
         net_->served() + "/" + kNoise, "10.99.0.4", "8083", "--cut", "100000", "--no-length"},
        "10.99.0.4", 8083);
    ASSERT_GT(stub, 0) << net_->ReadLog("unsized-cut");
    ovix::IFile* file = Open("http://10.99.0.4:8083/noise.flac", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), -1);
    const Bytes read = ReadRest(file);
    file->Release();
    net_->Stop(stub);
    EXPECT_TRUE(read == Disk(kNoise)) << read.size();
    const std::string requests = net_->ReadLog("unsized-cut");
    EXPECT_NE(requests.find("range bytes=100000-\n"), std::string::npos) << requests;
}

// A server naming no length leaves the size unknown and the file not
// seekable; the size the caller gives makes it seekable, a seek near the end
// asks for the range up to the given last byte, and the reads end there.
TEST_F(UrlFilePeers, AGivenSizeMakesAFileWithoutLengthSeekable) {
    const Bytes disk = Disk(kNoise);
    const int64_t size = static_cast<int64_t>(disk.size());
    EXPECT_FALSE(CFileURL::SetSize(nullptr, size));
    ovix::IFile* unopened = CFileURL::Create(0, nullptr);
    ASSERT_NE(unopened, nullptr);
    EXPECT_FALSE(CFileURL::SetSize(unopened, size));
    unopened->Release();

    ovix::IFile* file = Open(std::string("http://10.99.0.4:8082/") + kNoise);
    ASSERT_NE(file, nullptr) << net_->ReadLog("unsized");
    EXPECT_EQ(file->GetSize(), -1);
    EXPECT_FALSE(file->IsSeekable());
    EXPECT_FALSE(CFileURL::SetSize(file, 0));
    EXPECT_FALSE(CFileURL::SetSize(file, -5));
    EXPECT_EQ(file->GetSize(), -1);
    ASSERT_TRUE(CFileURL::SetSize(file, size));
    EXPECT_EQ(file->GetSize(), size);
    EXPECT_TRUE(file->IsSeekable());
    ASSERT_TRUE(file->Seek(-1000, ovix::kSeekEnd));
    EXPECT_EQ(file->Tell(), size - 1000);
    EXPECT_EQ(ReadRest(file), Bytes(disk.end() - 1000, disk.end()));
    EXPECT_EQ(file->Tell(), size);
    EXPECT_TRUE(file->IsEof());
    EXPECT_FALSE(file->Seek(size + 1, ovix::kSeekBegin));
    file->Release();
    const std::string log = net_->ReadLog("unsized");
    EXPECT_NE(log.find("range None\n"), std::string::npos) << log;
    EXPECT_NE(log.find("range bytes=" + std::to_string(size - 1000) + "-" +
                       std::to_string(size - 1) + "\n"),
              std::string::npos)
        << log;
}

// ----- decodes equal -----

ovix::sfx::IStreamFormatFactory* FlacFormats() {
    util::testing::BindEngine();
    const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (ovix::sfx::mini::Entries().query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ovix::sfx::IFactory*>(out)->FindFormatByExtension("flac");
}

// `flac -d` of the served file as raw little-endian signed samples, from
// frame `skip`.
Bytes FlacReference(const std::string& path, int64_t skip) {
    Bytes raw;
    kestrov::testing::RunCapture({"flac", "-d", "-s", "-c", "--force-raw-format", "--endian=little",
                                  "--sign=signed", "--skip=" + std::to_string(skip), path},
                                 raw);
    return raw;
}

struct DecodeCase {
    const char* url;
    const char* file;
    bool seekable = true;
};
const DecodeCase kDecodeCases[] = {
    {kNoiseUrl, kNoise},
    {"https://10.99.0.2:8443/music/Hi%20Res/24-96%20Tone.flac", "music/Hi Res/24-96 Tone.flac"},
    // Named no length, the file cannot seek: the format's look at its first
    // block before the first read must not cost that block.
    {"http://10.99.0.4:8082/music/Album%20One/01%20Noise%20Track.flac", kNoise, false},
};

TEST_F(UrlFilePeers, TheEngineDecodesWhatFlacDecodesAlsoAfterASeek) {
    ovix::sfx::IStreamFormatFactory* flac = FlacFormats();
    ASSERT_NE(flac, nullptr);
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.url);
        for (const bool seek : {false, true}) {
            if (seek && !c.seekable) continue;
            ovix::IFile* file = Open(c.url);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->IsSeekable(), c.seekable);
            ovix::sfx::IStreamFormat* format = flac->CreateFormat();
            ovix::sfx::SStreamFormatRequest request{};
            request.selector = 1;  // the stream's own samples
            request.source = ovix::sfx::kSourceStreamFile;
            request.fileOrPath = file;
            // An opened format takes the file's reference over.
            ASSERT_EQ(format->Open(&request, sizeof request), 0u);
            ovix::sfx::SStreamFormatInfo info{};
            format->GetFormat(&info, ovix::sfx::kInfoAll);
            const int64_t frames = info.decoded.totalFrames;
            ASSERT_GT(frames, 0);
            const int64_t skip = seek ? frames * 37 / 100 : 0;
            if (seek) {
                ASSERT_EQ(format->SetPosition(skip), 1u);
            }
            Bytes pcm;
            std::vector<uint8_t> buffer(1 << 16);
            for (;;) {
                ovix::sfx::SStreamReadRequest read{buffer.data(), 1u << 16, nullptr, 0, 0};
                if (format->Read(&read) != 1) break;
                pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + read.delivered);
                if ((read.flags & ovix::sfx::kReadEnd) != 0 || read.delivered == 0) break;
            }
            const Bytes reference = FlacReference(net_->served() + "/" + c.file, skip);
            ASSERT_FALSE(reference.empty());
            EXPECT_EQ(info.decoded.bitsPerSample * info.decoded.channels / 8,
                      reference.size() / static_cast<size_t>(frames - skip))
                << "decoded container " << info.decoded.bitsPerSample;
            EXPECT_TRUE(pcm == reference) << pcm.size() << " against " << reference.size();
            format->Release();
        }
    }
}

}  // namespace
}  // namespace ovix::mp::fs

namespace ovix::mp::fs {
namespace {

using kestrov::testing::COneRequestServer;

// The handle cache's key names scheme, host and port, so FTP and WebDAV of
// one host, or two ports, never share a handle; the URL's credentials are
// never part of what is shown.
struct KeyCase {
    const char* url;
    const char* key;
    const char* shown;
};
const KeyCase kKeyCases[] = {
    {"ftp://kuser:pw@Files.Example/a.flac", "ftp://files.example:21", "ftp://Files.Example/a.flac"},
    {"http://files.example/dav/x", "http://files.example:80", "http://files.example/dav/x"},
    {"https://u@files.example:8443/x", "https://files.example:8443",
     "https://files.example:8443/x"},
    {"ftps://[fe80::1]:990/x", "ftps://[fe80::1]:990", "ftps://[fe80::1]:990/x"},
    {"no url", "", "no url"},
};

// A stop another thread requests ends a transfer whose server holds it:
// before any reply (Open fails) or in the middle of the body (the reads give
// what came, then nothing, and tell a failure). The test's own server on the
// player's address holds its answer until the client has closed or 30 s have
// passed, so the order of the two tells whether the stop waited for it.
struct HeldCase {
    const char* why;
    bool sendHead;  // the reply's head and 1000 of its 100000 bytes first
};
const HeldCase kHeldCases[] = {
    {"held before the reply", false},
    {"held in the body", true},
};

TEST_F(UrlFilePeers, AStopEndsATransferItsServerHolds) {
    for (const HeldCase& c : kHeldCases) {
        SCOPED_TRACE(c.why);
        const COneRequestServer held(PeerNetwork::kPlayerAddress, "/held.bin");
        ASSERT_FALSE(held.Url().empty());
        const std::string& url = held.Url();

        CUrlTransferStop stop;
        std::atomic<bool> closedFirst{false};
        std::thread server([&] {
            const int peer = held.TakeRequest();
            if (peer < 0) return;
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: 100000\r\n\r\n";
            const std::string body(100000, 'h');
            if (c.sendHead) {
                const std::string first = head + body.substr(0, 1000);
                (void)::send(peer, first.data(), first.size(), MSG_NOSIGNAL);
            }
            stop.Request();
            // The client closing comes first when the stop did not wait.
            if (COneRequestServer::ClientClosed(peer, 30000)) {
                closedFirst = true;
            } else {
                const std::string rest = c.sendHead ? body.substr(1000) : head + body;
                (void)::send(peer, rest.data(), rest.size(), MSG_NOSIGNAL);
            }
            ::close(peer);
        });
        int64_t total = 0;
        int32_t error = 0;
        uint32_t opened = 0;
        {
            const CUrlTransferStop::Scope bound(stop);
            ovix::IFile* file = CFileURL::Create(0, nullptr);
            EXPECT_NE(file, nullptr);
            if (file != nullptr) {
                opened = file->Open(url.c_str(), "rb", ovix::kFileSeekable);
                if (opened == 0) {
                    total = static_cast<int64_t>(ReadRest(file).size());
                    error = file->GetError();
                }
                file->Release();
            }
        }
        server.join();
        EXPECT_TRUE(closedFirst.load());
        if (c.sendHead) {
            // Open may have returned before the stop came: the reads end it.
            EXPECT_LE(total, 1000);
            if (opened == 0) {
                EXPECT_NE(error, 0);
            }
        } else {
            EXPECT_EQ(opened, 8u);
        }
    }
}

// An open's wait for a server that answers and holds back its bytes ends
// once the thread's check says the open is no longer wanted (a newer open
// replaced it): before the server's hold, not at the wait's bound. A file
// opened while wanted reads whole after the check turns: reads never ask.
TEST_F(UrlFilePeers, AnOpenNoLongerWantedEndsItsWaitButNotTheReadsOfAnOpenedFile) {
    std::atomic<bool> wantedFlag{true};
    const CUrlOpenWanted::Check check = [](const void* context) {
        return static_cast<const std::atomic<bool>*>(context)->load();
    };
    const COneRequestServer held(PeerNetwork::kPlayerAddress, "/held.flac");
    ASSERT_FALSE(held.Url().empty());
    const std::string& url = held.Url();
    std::atomic<bool> closedFirst{false};
    std::thread server([&] {
        const int peer = held.TakeRequest();
        if (peer < 0) return;
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nContent-Length: 100000\r\n\r\n";
        (void)::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
        ::usleep(300000);
        wantedFlag = false;
        // The client closing comes first when its wait asked; else the body
        // comes after a hold shorter than the wait's bound.
        if (COneRequestServer::ClientClosed(peer, 30000)) {
            closedFirst = true;
        } else {
            const std::string body(100000, 'h');
            (void)::send(peer, body.data(), body.size(), MSG_NOSIGNAL);
        }
        ::close(peer);
    });
    uint32_t opened = 0;
    {
        const CUrlOpenWanted::Scope bound(check, &wantedFlag);
        ovix::IFile* file = CFileURL::Create(0, nullptr);
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            opened = file->Open(url.c_str(), "rb", ovix::kFileSeekable);
            file->Release();
        }
    }
    server.join();
    EXPECT_EQ(opened, 8u);
    EXPECT_TRUE(closedFirst.load());

    // Opened while wanted; the check turns before the reads.
    wantedFlag = true;
    const CUrlOpenWanted::Scope bound(check, &wantedFlag);
    ovix::IFile* file = Open(kNoiseUrl);
    ASSERT_NE(file, nullptr);
    wantedFlag = false;
    EXPECT_EQ(ReadRest(file), Disk(kNoise));
    file->Release();
}

TEST(WebFileHelpers, HandleKeysAndShownUrls) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HandleKeyOf(c.url), c.key);
        EXPECT_EQ(UrlWithoutCredentials(c.url), c.shown);
    }
}

TEST(WebFileHelpers, AParkedPairGoesOnlyToItsOwnKey) {
    ASSERT_TRUE(WebLibraryReady());
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    ReturnWebHandle("ftp://files.example:21", easy, multi);
    CURL* got = nullptr;
    CURLM* got_multi = nullptr;
    EXPECT_FALSE(TakeWebHandle("http://files.example:80", &got, &got_multi));
    EXPECT_FALSE(TakeWebHandle("ftp://files.example:2121", &got, &got_multi));
    ASSERT_TRUE(TakeWebHandle("ftp://files.example:21", &got, &got_multi));
    EXPECT_EQ(got, easy);
    EXPECT_EQ(got_multi, multi);
    EXPECT_FALSE(TakeWebHandle("ftp://files.example:21", &got, &got_multi));
    // A second pair under a parked key is destroyed, not kept beside it.
    ReturnWebHandle("ftp://files.example:21", got, got_multi);
    ReturnWebHandle("ftp://files.example:21", curl_easy_init(), curl_multi_init());
    EXPECT_EQ(SweepWebHandles(0), 0u);
}

// ----- composed and base URLs -----

// What libcurl's own URL API builds from the same parts (the credentials
// split at their first ':'), as written, with nothing encoded.
std::string CurlComposed(const std::string& scheme, const std::string& credentials,
                         const std::string& host, uint16_t port, const std::string& path) {
    CURLU* u = curl_url();
    if (u == nullptr) return "(no curl url)";
    curl_url_set(u, CURLUPART_SCHEME, scheme.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (!credentials.empty()) {
        const size_t colon = credentials.find(':');
        curl_url_set(u, CURLUPART_USER, credentials.substr(0, colon).c_str(), 0);
        if (colon != std::string::npos)
            curl_url_set(u, CURLUPART_PASSWORD, credentials.substr(colon + 1).c_str(), 0);
    }
    curl_url_set(u, CURLUPART_HOST, host.c_str(), 0);
    if (port != 0) curl_url_set(u, CURLUPART_PORT, std::to_string(port).c_str(), 0);
    if (!path.empty()) curl_url_set(u, CURLUPART_PATH, path.c_str(), 0);
    char* url = nullptr;
    std::string out = "(refused)";
    if (curl_url_get(u, CURLUPART_URL, &url, 0) == CURLUE_OK && url != nullptr) out = url;
    curl_free(url);
    curl_url_cleanup(u);
    return out;
}

struct ComposeCase {
    const char* scheme;
    const char* credentials;
    const char* host;
    uint16_t port;
    const char* path;
};
const ComposeCase kComposeCases[] = {
    {"http", "", "10.99.0.2", 8080, "/music/Song.mp3"},
    {"ftp", "kuser:secret", "nas.example", 0, "/music"},
    {"ftps", "kuser", "nas.example", 990, "/"},
    {"sftp", "", "nas.example", 2222, ""},
    {"https", "", "[fe80::1]", 8443, "/dav/x"},
    // A path without its leading '/' gets one.
    {"smb", "", "ksmb2", 0, "music/a"},
    {"http", "", "files.example", 80, "/a%20b/c?d=e"},
};

// ComposeUrl builds what libcurl builds from the parts; an empty path and a
// lone "/" add nothing where libcurl ends the URL in '/'. Without a scheme
// or a host nothing is composed.
TEST(WebFileHelpers, ComposedUrlsEqualWhatCurlBuildsFromTheParts) {
    for (const ComposeCase& c : kComposeCases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.host + " " + c.path);
        std::string composed;
        ASSERT_TRUE(ComposeUrl(c.scheme, c.credentials, c.host, c.port, c.path, composed));
        const bool bare = std::string(c.path).empty() || std::string(c.path) == "/";
        const std::string curl = CurlComposed(c.scheme, c.credentials, c.host, c.port, c.path);
        EXPECT_EQ(bare ? composed + "/" : composed, curl);
        // Split again, the parts come back.
        SUrlParts parts;
        ASSERT_TRUE(SplitUrl(composed, parts));
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
    }
    std::string untouched = "kept";
    EXPECT_FALSE(ComposeUrl("", "", "host", 0, "/", untouched));
    EXPECT_FALSE(ComposeUrl("http", "u:p", "", 80, "/x", untouched));
    EXPECT_EQ(untouched, "kept");
}

// Python's urllib.parse: scheme "://" hostname (lower case, an IPv6 one put
// back in brackets), or "-" when it finds no host; one run for the table.
std::vector<std::string> PythonBases(const std::vector<std::string>& urls) {
    std::vector<std::string> argv = {
        "/usr/bin/python3", "-c",
        "import sys, urllib.parse\n"
        "for u in sys.argv[1:]:\n"
        "    p = urllib.parse.urlsplit(u)\n"
        "    h = p.hostname\n"
        "    if not h:\n"
        "        print('-')\n"
        "    else:\n"
        "        print(p.scheme + '://' + ('[' + h + ']' if ':' in h else h))\n"};
    argv.insert(argv.end(), urls.begin(), urls.end());
    std::string out;
    kestrov::testing::RunCapture(argv, out);
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

TEST(WebFileHelpers, BaseUrlsEqualPythonsSchemeAndHost) {
    const std::vector<std::string> urls = {
        "http://10.99.0.2:8080/music/Song.mp3",
        "ftp://kuser:secret@NAS.Example:2121/music/a/",
        "https://u@files.example/dav/x?y=1",
        "sftp://nas.example",
        "ftps://[fe80::1]:990/x",
        "smb://ksmb2/music/Short%20Noise.flac",
        "http:///no-host",
        "no url",
    };
    const std::vector<std::string> expected = PythonBases(urls);
    ASSERT_EQ(expected.size(), urls.size());
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        std::string base = "-";
        const bool split = GetBaseUrl(urls[i], base);
        EXPECT_EQ(split, expected[i] != "-");
        EXPECT_EQ(base, expected[i]);
    }
    // Backslashes count as slashes.
    std::string base;
    ASSERT_TRUE(GetBaseUrl("smb://KSMB2\\music\\a", base));
    EXPECT_EQ(base, "smb://ksmb2");
}

}  // namespace
}  // namespace ovix::mp::fs
