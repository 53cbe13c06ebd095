// What an open may reach: local paths only the file system, URLs only the network protocols,
// callback data nothing at all; and only the library's demuxers. Network opens go to a small
// HTTP server on 127.0.0.1 run by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "fixtures.h"
#include "test_support.h"

namespace codec_test {
namespace {

// Serves fixed bodies by path over HTTP/1.1 on 127.0.0.1 (one connection at a time, every
// answer closes the connection). Stops with the object.
class LocalHttpServer {
public:
    // The socket is already listening when the thread starts, so a client may connect at once and
    // waits in the backlog until Serve accepts it. If any socket step fails, port_ stays 0 and no
    // thread runs, which a test can check through port().
    explicit LocalHttpServer(std::map<std::string, Bytes> bodies) : bodies_(std::move(bodies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // The port in addr is still 0 at bind, so the kernel picks a free one; getsockname then
        // writes it back into addr. Servers in the same test therefore never compete for a fixed
        // port.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    // The order matters: the flag ends the loop, the join waits for the thread's last use of the
    // listener, and only then is the descriptor closed. Closing it earlier could leave Serve
    // polling a number that the system has given to something else.
    ~LocalHttpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }
    // Counts requests for the exact path, answered or refused with 404. A path never asked for
    // gives 0, and the lookup adds an entry for it, so this needs the lock and cannot be const.
    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_[path];
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd pfd{listener_, POLLIN, 0};
            // The 50 ms limit lets the loop look at stop_ again when no client comes, which keeps
            // the destructor's join short on an idle server.
            if (::poll(&pfd, 1, 50) <= 0) continue;
            int conn = ::accept(listener_, nullptr, nullptr);
            if (conn < 0) continue;
            // Each recv waits at most 2 seconds, so a client that connects and sends nothing
            // cannot hold the only serving thread for good.
            timeval timeout{2, 0};
            ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            std::string request;
            char buffer[1024];
            // Headers may arrive in several pieces, so reading goes on until the blank line that
            // ends them. The size check stops a request that never ends, and whatever was read
            // still goes to Answer.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                ssize_t n = ::recv(conn, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            Answer(conn, request);
            ::close(conn);
        }
    }

    // The path is the text between the method and the next space: in "GET /a.wav HTTP/1.1" that
    // space is at index 10, so six characters from index 4 give "/a.wav". Anything that is not a
    // GET keeps an empty path and is counted under it.
    void Answer(int conn, const std::string& request) {
        std::string path;
        if (request.rfind("GET ", 0) == 0) {
            size_t end = request.find(' ', 4);
            if (end != std::string::npos) path = request.substr(4, end - 4);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before any byte is sent, so a client that has received an answer is already
            // visible to Requests.
            ++requests_[path];
        }
        auto it = bodies_.find(path);
        std::string head;
        const Bytes* body = nullptr;
        if (it == bodies_.end()) {
            head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            body = &it->second;
            head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) +
                   "\r\nConnection: close\r\n\r\n";
        }
        SendAll(conn, reinterpret_cast<const uint8_t*>(head.data()), head.size());
        if (body) SendAll(conn, body->data(), body->size());
    }

    static void SendAll(int conn, const uint8_t* data, size_t size) {
        while (size > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hangs up early into an error return; without it SIGPIPE would by default end
            // the whole test program.
            ssize_t n = ::send(conn, data, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    // Not changed after the constructor, so the serving thread reads it without the lock.
    std::map<std::string, Bytes> bodies_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;  // guards requests_
    std::map<std::string, int> requests_;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class WhitelistTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureLibrary(); }

    // Gives only the open's answer; the handle is destroyed on return. The Decoder has no
    // callbacks, so the library itself takes the string as a path or URL.
    static int32_t OpenPath(const std::string& source) {
        Decoder d;
        return d.Open(const_cast<char*>(source.c_str()));
    }
};

// Over http the stream decodes as from the file; an HLS playlist fetched over http plays its
// http segments.
TEST_F(WhitelistTest, NetworkUrlsOpen) {
    Prepare({"wav_s16", "aac_adts"}, true);
    Bytes wav, adts;
    ASSERT_TRUE(ReadFile(FixtureNamed("wav_s16").path, wav));
    ASSERT_TRUE(ReadFile(FixtureNamed("aac_adts").path, adts));
    const Bytes& adts_reference = ReferenceOf("aac_adts");
    LocalHttpServer server({{"/a.wav", wav}, {"/seg.aac", adts}});
    ASSERT_GT(server.port(), 0);
    // The playlist needs the segment server's port, so that server must be running before this
    // text is built; a second server then hands out the playlist.
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                                 server.Url("/seg.aac") + "\n#EXT-X-ENDLIST\n";
    LocalHttpServer lists({{"/list.m3u8", Text(playlist)}});

    Decoder d;
    ASSERT_EQ(d.Open(const_cast<char*>(server.Url("/a.wav").c_str())), 1);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == ReferenceOf("wav_s16"));

    Decoder hls;
    ASSERT_EQ(hls.Open(const_cast<char*>(lists.Url("/list.m3u8").c_str())), 1);
    Bytes hls_out;
    ASSERT_TRUE(DecodeAll(hls.handle, 4096, hls_out));
    EXPECT_TRUE(hls_out == adts_reference);
    // Shows that the segment really came over http from the first server.
    EXPECT_GE(server.Requests("/seg.aac"), 1);
}

// A URL never reaches the file system, whichever protocol or playlist tries.
TEST_F(WhitelistTest, UrlsCannotReachLocalFiles) {
    Prepare({"wav_s16", "aac_adts"}, false);
    const std::string file = FixtureNamed("wav_s16").path;
    const std::string adts = FixtureNamed("aac_adts").path;
    // Opening the plain path first proves the file is there and decodable, so the refusals below
    // are due to the form of the URL.
    ASSERT_EQ(OpenPath(file), 1);
    const std::string refused[] = {
        "file:" + file,
        "file://" + file,
        "concat:" + file + "|" + file,
        "subfile,,start,0,end,0,,:" + file,
        "async:file:" + file,
        "cache:file:" + file,
        "pipe:0",
        "data:audio/x-wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA=",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_EQ(OpenPath(url), 0);
    }
    // A playlist served over http that points at a local file.
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + adts + "\n#EXT-X-ENDLIST\n";
    LocalHttpServer server({{"/local.m3u8", Text(playlist)}});
    Decoder d;
    // Either outcome of the open is accepted, since a playlist may be recognised before its
    // segment is refused. What counts is that no sample comes out, so DecodeAll's own answer is
    // ignored.
    if (d.Open(const_cast<char*>(server.Url("/local.m3u8").c_str())) == 1) {
        Bytes out;
        DecodeAll(d.handle, 4096, out);
        EXPECT_TRUE(out.empty());
    }
}

// A local path stays on the file system: a playlist file cannot make it fetch a URL.
TEST_F(WhitelistTest, LocalPathsCannotReachTheNetwork) {
    Bytes adts;
    ASSERT_TRUE(ReadFile(FixtureNamed("aac_adts").path, adts));
    LocalHttpServer server({{"/seg.aac", adts}});
    TempDir dir;
    const std::string list = dir.File("net.m3u8");
    ASSERT_TRUE(WriteFile(list, Text("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                                     server.Url("/seg.aac") + "\n#EXT-X-ENDLIST\n")));
    Decoder d;
    if (d.Open(const_cast<char*>(list.c_str())) == 1) {
        Bytes out;
        DecodeAll(d.handle, 4096, out);
        EXPECT_TRUE(out.empty());
    }
    // Checked whether or not the open succeeded: empty output alone would not rule out a fetch
    // whose data was dropped.
    EXPECT_EQ(server.Requests("/seg.aac"), 0);
}

// Callback data opens no protocol at all: a playlist inside it can fetch nothing.
TEST_F(WhitelistTest, CallbackDataOpensNoProtocol) {
    Bytes adts;
    ASSERT_TRUE(ReadFile(FixtureNamed("aac_adts").path, adts));
    LocalHttpServer server({{"/seg.aac", adts}});
    // Tries both directions, a network segment and a local file, each from a fresh stream and
    // handle.
    for (const std::string& segment :
         {server.Url("/seg.aac"), "file://" + FixtureNamed("aac_adts").path}) {
        SCOPED_TRACE(segment);
        MemoryStream memory;
        memory.data = Text("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + segment +
                           "\n#EXT-X-ENDLIST\n");
        xCodecIO io = MemoryStream::Callbacks(true);
        Decoder d(&io);
        if (d.Open(&memory) == 1) {
            Bytes out;
            DecodeAll(d.handle, 4096, out);
            EXPECT_TRUE(out.empty());
        }
    }
    // Covers the http segment; for the file segment the empty output is the evidence.
    EXPECT_EQ(server.Requests("/seg.aac"), 0);
}

// Only the library's demuxers: containers FFmpeg reads but the library does not list are
// refused, by path, by callbacks and by URL.
TEST_F(WhitelistTest, UnlistedContainersAreRefused) {
    const TempDir& dir = FixtureDir();
    const std::string voc = dir.File("x.voc");
    const std::string w64 = dir.File("x.w64");
    const std::string wav = dir.File("x.wav");
    // One ffmpeg run writes all three files from the same source with the same codec, so they
    // differ only in container.
    ASSERT_TRUE(RunAll({
        {{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", SourceWav(), "-c:a",
          "pcm_s16le", voc, "-c:a", "pcm_s16le", w64, "-c:a", "pcm_s16le", wav},
         "",
         "",
         {}},
    }));
    // The accepted WAV shows that the samples are fine, which leaves the container as the reason
    // for the two refusals.
    EXPECT_EQ(OpenPath(wav), 1);
    EXPECT_EQ(OpenPath(voc), 0);
    EXPECT_EQ(OpenPath(w64), 0);
    for (const std::string& path : {voc, w64}) {
        MemoryStream memory;
        ASSERT_TRUE(ReadFile(path, memory.data));
        xCodecIO io = MemoryStream::Callbacks(true);
        Decoder d(&io);
        EXPECT_EQ(d.Open(&memory), 0);
    }
    Bytes w64_bytes;
    ASSERT_TRUE(ReadFile(w64, w64_bytes));
    LocalHttpServer server({{"/x.w64", w64_bytes}});
    EXPECT_EQ(OpenPath(server.Url("/x.w64")), 0);
    // The request must have reached the server; otherwise a failed connection would also answer 0
    // and pass for a refusal.
    EXPECT_GE(server.Requests("/x.w64"), 1);
}

}  // namespace
}  // namespace codec_test
