// The ICY probe: the parser fed replies written here (counts and texts no
// station should send), then a real Icecast station in the peers' network
// fed by ffmpeg through curl, whose fields must equal what Icecast's
// status-json.xsl and `curl -H 'Icy-MetaData:1' -D -` say.
#include "fs/icy_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs/content_type.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "peer_network.h"
#include "shares/web_files.h"

namespace ovix::mp::fs {
namespace {

// A reply: status line, headers, blank line, then the body.
std::string IcyReply(const std::string& headers, const std::string& body) {
    return "ICY 200 OK\r\n" + headers + "\r\n" + body;
}

// Fed as libcurl hands a reply over: the header lines whole, the body in
// pieces of `piece` bytes (0: at once).
CIcyProbe Fed(const std::string& reply, size_t piece = 0) {
    CIcyProbe probe;
    const size_t head_end = reply.find("\r\n\r\n");
    const size_t body = head_end == std::string::npos ? reply.size() : head_end + 4;
    bool going = probe.Feed(reply.data(), body) != 0;
    if (piece == 0) piece = reply.size();
    for (size_t at = body; going && at < reply.size(); at += piece)
        going = probe.Feed(reply.data() + at, std::min(piece, reply.size() - at)) != 0;
    probe.Finish("http://radio.example/live/");
    return probe;
}

std::string Block(const std::string& text, int blocks = -1) {
    const int n = blocks >= 0 ? blocks : static_cast<int>((text.size() + 15) / 16);
    std::string block(1, static_cast<char>(n));
    block += text;
    block.resize(1 + 16 * static_cast<size_t>(n), '\0');
    return block;
}

TEST(IcyParser, HeadersAndTheFirstBlock) {
    const std::string headers =
        "icy-name:Peer Radio\r\nicy-genre:rock pop\r\nicy-br:128\r\nicy-metaint:16000\r\n"
        "Content-Type: audio/mpeg\r\n";
    const std::string reply =
        IcyReply(headers, std::string(16000, 'a') +
                              Block("StreamTitle='Artist - Song Title';StreamUrl='http://x';") +
                              "more audio");
    for (const size_t piece : {size_t(0), size_t(1000), size_t(5000), size_t(16000)}) {
        SCOPED_TRACE(piece);
        const CIcyProbe probe = Fed(reply, piece);
        ASSERT_TRUE(probe.has_info());
        const SIcyStreamInfo& info = probe.info();
        EXPECT_EQ(info.name, "Peer Radio");
        EXPECT_EQ(info.genre, "Rock Pop");
        EXPECT_EQ(info.bitrate, 128u);
        EXPECT_EQ(info.metadata_interval, 16000u);
        EXPECT_EQ(info.content_subtype, "mpeg");
        EXPECT_EQ(info.artist, "Artist");
        EXPECT_EQ(info.title, "Song Title");
        EXPECT_EQ(info.stream_url, "http://x");
        EXPECT_EQ(info.url, "http://radio.example/live");
        EXPECT_NE(info.checksum, 0u);
    }
}

struct TitleCase {
    const char* block;
    const char* artist;
    const char* title;
    const char* why;
};
const TitleCase kTitleCases[] = {
    {"StreamTitle='A-ha - Take On Me';", "ha", "Take On Me", "pieces under two characters go"},
    {"StreamTitle='Single';", "", "Single", "one piece"},
    {"StreamTitle='No closing quote", "", "No closing quote", "runs to the end"},
    {"StreamTitle='Caf\xe9 - Cr\xe8me';", "Caf\xc3\xa9", "Cr\xc3\xa8me", "Latin-1 read as such"},
    {"StreamTitle='S\xc3\xb8ng - T\xc3\xaftle';", "S\xc3\xb8ng", "T\xc3\xaftle", "UTF-8 kept"},
    {"StreamUrl='x';", "", "StreamUrl='x';", "no title: the whole block"},
    {"StreamTitle='{\"title\":\"T\",\"titleExecutor\":\"E\",\"album\":{\"albumTitle\":\"Al\","
     "\"year\":\"1999\"}}';",
     "E", "T", "the JSON form"},
};

TEST(IcyParser, Titles) {
    for (const TitleCase& c : kTitleCases) {
        SCOPED_TRACE(c.why);
        SIcyStreamInfo info;
        ParseStreamMetadata(c.block, info);
        EXPECT_EQ(info.artist, c.artist);
        EXPECT_EQ(info.title, c.title);
    }
    SIcyStreamInfo json;
    ParseStreamMetadata(kTitleCases[6].block, json);
    EXPECT_EQ(json.album, "Al");
    EXPECT_EQ(json.year, "1999");
    EXPECT_EQ(json.flags, kIcyJsonTitle);
    // A JSON title nested 10000 deep is refused as JSON and read as text.
    const std::string deep =
        "StreamTitle='" + std::string(10000, '[') + std::string(10000, ']') + "';";
    SIcyStreamInfo nested;
    ParseStreamMetadata("StreamTitle='{\"a\":" + std::string(10000, '[') + "';", nested);
    EXPECT_EQ(nested.flags, 0u);
    EXPECT_FALSE(nested.title.empty());
    SIcyStreamInfo brackets;
    ParseStreamMetadata(deep, brackets);
    EXPECT_EQ(brackets.title, std::string(10000, '[') + std::string(10000, ']'));
}

// Station names and descriptions carry HTML character references (HTML's
// named references amp, lt, gt, apos, quot and the numeric forms); anything
// else stays as the station wrote it.
TEST(IcyParser, HtmlReferencesInNameAndDescription) {
    const std::pair<const char*, const char*> cases[] = {
        {"Rock &amp; Roll", "Rock & Roll"},
        {"&LT;b&Gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'"},
        {"it&#39;s &#x263A; &#X263a;", "it's \xe2\x98\xba \xe2\x98\xba"},
        {"&#128512;", "\xf0\x9f\x98\x80"},
        {"&nbsp;&copy;", "&nbsp;&copy;"},                      // names the decoder does not know
        {"&#0;&#xD800;&#1114112;", "&#0;&#xD800;&#1114112;"},  // no characters
        {"&#; &#x; &#12a; & &amp", "&#; &#x; &#12a; & &amp"},  // not references
        {"&&amp;;", "&&;"},
        {"&#00000000000000000000065;", "&#00000000000000000000065;"},  // too long a body
    };
    for (const auto& [text, decoded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DecodeHtmlReferences(text), decoded);
    }
    const CIcyProbe probe =
        Fed(IcyReply("icy-name:Rock &amp; Roll Radio\r\nicy-description:Hits &#x26; more\r\n"
                     "icy-genre:R&amp;B\r\n",
                     ""));
    ASSERT_TRUE(probe.has_info());
    EXPECT_EQ(probe.info().name, "Rock & Roll Radio");
    EXPECT_EQ(probe.info().description, "Hits & more");
    EXPECT_EQ(probe.info().genre, "R&amp;b");  // the genre is capitalised, not decoded
}

// The capitalisation switches for artists and titles: a text that already
// begins with a capital stays as the station wrote it.
TEST(IcyParser, CapitalisationSwitches) {
    struct SCase {
        const char* block;
        bool artist, title;
        const char* wantArtist;
        const char* wantTitle;
    };
    const SCase cases[] = {
        {"StreamTitle='peer artist - song title';", false, false, "peer artist", "song title"},
        {"StreamTitle='peer artist - song title';", true, false, "Peer Artist", "song title"},
        {"StreamTitle='peer artist - song title';", false, true, "peer artist", "Song Title"},
        {"StreamTitle='dEAD oR aLIVE - you SPIN me';", true, true, "Dead Or Alive", "You Spin Me"},
        {"StreamTitle='ABBA - SOS';", true, true, "ABBA", "SOS"},
        {"StreamTitle='Single';", true, true, "", "Single"},
        {"StreamTitle='caf\xc3\xa9 del mar - \xc3\xa9t\xc3\xa9';", true, true,
         "Caf\xc3\xa9 Del Mar", "\xc3\xa9t\xc3\xa9"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.block);
        SIcyProbeOptions options;
        options.capitaliseArtist = c.artist;
        options.capitaliseTitle = c.title;
        SIcyStreamInfo info;
        ParseStreamMetadata(c.block, info, options);
        EXPECT_EQ(info.artist, c.wantArtist);
        EXPECT_EQ(info.title, c.wantTitle);
    }
}

// Counts no station should send: the probe ends, and never reads past what
// it was given.
TEST(IcyParser, BadCountsEndTheProbe) {
    // Interval 0: no metadata; the probe stops at the blank line.
    CIcyProbe none = Fed(IcyReply("icy-name:N\r\nicy-metaint:0\r\n", "audio"));
    EXPECT_TRUE(none.has_info());
    EXPECT_TRUE(none.metadata().empty());
    // The largest interval: the audio never reaches a block; 64 pieces end it.
    CIcyProbe huge;
    const std::string head = IcyReply("icy-name:N\r\nicy-metaint:4294967295\r\n", "");
    ASSERT_EQ(huge.Feed(head.data(), head.size()), head.size());
    const std::string audio(4096, 'a');
    int pieces = 0;
    while (huge.Feed(audio.data(), audio.size()) != 0 && pieces < 1000) ++pieces;
    EXPECT_LT(pieces, 64);
    EXPECT_EQ(huge.info().metadata_interval, 4294967295u);
    // Length byte 255 with a short block: what came is the block.
    const std::string short_block = std::string(1, '\xff') + "StreamTitle='Cut';";
    CIcyProbe cut = Fed(IcyReply("icy-metaint:8\r\n", "12345678" + short_block));
    EXPECT_EQ(cut.metadata(), "StreamTitle='Cut';");
    EXPECT_EQ(cut.info().title, "Cut");
    // An empty block ends the probe without a title.
    CIcyProbe empty = Fed(IcyReply("icy-metaint:4\r\n", "abcd" + std::string(1, '\0') + "x"));
    EXPECT_TRUE(empty.metadata().empty());
    // A body chunk exactly as long as the countdown: the length byte is the
    // next chunk's first.
    CIcyProbe edge;
    const std::string edge_head = IcyReply("icy-metaint:4\r\n", "");
    edge.Feed(edge_head.data(), edge_head.size());
    edge.Feed("abcd", 4);
    const std::string block = Block("StreamTitle='Edge';");
    edge.Feed(block.data(), block.size());
    edge.Finish("u");
    EXPECT_EQ(edge.info().title, "Edge");
    // Not audio, no status line, a line without ':'.
    EXPECT_FALSE(
        Fed(IcyReply("icy-name:N\r\nContent-Type: text/html\r\nicy-br:1\r\n", "")).info().bitrate);
    EXPECT_FALSE(Fed("garbage\r\n\r\n").has_info());
    EXPECT_FALSE(Fed(IcyReply("no colon here\r\nicy-name:N\r\n", "")).has_info());
}

// A stream of `interval`-byte audio pieces, each followed by the block of
// `blocks` at its place (a length byte and the text padded with NULs to
// sixteen bytes a unit; "" sends a zero length), as a station sends them.
std::string IcyStream(uint32_t interval, const std::vector<std::string>& blocks,
                      std::string* audio) {
    std::string out;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string piece(interval, static_cast<char>('a' + i % 26));
        out += piece;
        *audio += piece;
        const size_t units = (blocks[i].size() + 15) / 16;
        out += static_cast<char>(units);
        out += blocks[i] + std::string(units * 16 - blocks[i].size(), '\0');
    }
    return out;
}

TEST(IcyDemux, AudioAndBlocksApartInAnyPieces) {
    const std::string title = "StreamTitle='Artist - Title';";
    const std::string longest(255 * 16, 'x');
    const std::vector<std::string> blocks = {title, "", title, "StreamTitle='Next';", "", longest};
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{16}, size_t{100}, size_t{100000}}) {
        SCOPED_TRACE(piece);
        std::string audio;
        const std::string stream = IcyStream(100, blocks, &audio);
        CIcyDemux demux;
        demux.Start(100);
        std::string got;
        std::vector<std::string> seen;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            demux.Feed(
                stream.data() + at, n, [&](const char* d, size_t k) { got.append(d, k); },
                [&](const std::string& b) { seen.push_back(b); });
        }
        EXPECT_EQ(got, audio);
        // A block sent again as it was is not handed on twice; empty ones never.
        EXPECT_EQ(seen, (std::vector<std::string>{title, "StreamTitle='Next';", longest}));
    }
    // Without an interval every byte is audio.
    CIcyDemux plain;
    std::string got;
    plain.Feed(
        "\001abc", 4, [&](const char* d, size_t k) { got.append(d, k); },
        [&](const std::string&) { ADD_FAILURE(); });
    EXPECT_EQ(got, std::string("\001abc", 4));
}

TEST(IcyParser, StatusLines) {
    int code = 0;
    EXPECT_TRUE(ParseStatusLine("ICY 200 OK\r\n", 12, code));
    EXPECT_EQ(code, 200);
    EXPECT_TRUE(ParseStatusLine("HTTP/1.0 302 Found", 18, code));
    EXPECT_EQ(code, 302);
    EXPECT_FALSE(ParseStatusLine("HTTP/1.0", 8, code));
    EXPECT_FALSE(ParseStatusLine("FTP 200", 7, code));
}

// ----- a real station -----

using kestrov::testing::PeerNetwork;

constexpr const char* kSourcePassword = PeerNetwork::kIcecastSourcePassword;
constexpr const char* kAdminPassword = PeerNetwork::kIcecastAdminPassword;

class IcecastPeer : public ::testing::Test {
protected:
    // The next suite of the program binds the same addresses with servers
    // of its own: what this one started goes with it.
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        icecast_ = net_->StartIcecastServer("10.99.0.2");
        if (icecast_ <= 0) return;
        feed_ = net_->Start(
            "feed",
            {"/bin/sh", "-c",
             "ffmpeg -nostdin -loglevel error -re -f lavfi -i sine=frequency=440:sample_rate=44100 "
             "-ac 2 -c:a libmp3lame -b:a 128k -f mp3 - | curl -sS -T - -H 'Expect:' "
             "-H 'Ice-Bitrate: 128' -H 'Ice-Name: Peer Radio' -H 'Ice-Genre: rock pop' "
             "-H 'Content-Type: audio/mpeg' -u source:" +
                 std::string(kSourcePassword) + " http://10.99.0.2:8000/live"});
        // The station is up once Icecast lists its mount (bounded).
        for (int i = 0; i < 200 && Status().find("\"listenurl\"") == std::string::npos; ++i)
            ::usleep(50000);
        kestrov::testing::Run(
            {"curl", "-sS", "-o", "/dev/null", "-u", std::string("admin:") + kAdminPassword,
             "http://10.99.0.2:8000/admin/metadata?mount=/live&mode=updinfo&charset=UTF-8&song="
             "Peer%20Artist%20-%20S%C3%B8ng%20T%C3%AFtle"});
        for (int i = 0; i < 200 && Status().find("Peer Artist") == std::string::npos; ++i)
            ::usleep(50000);
        // A server of redirects: "/station/CODE" to the station with that
        // status, "/typed/CODE" to "/typed", which names a type, and "/loop"
        // to itself; each request logged.
        redirects_ = net_->StartListening(
            "redirects",
            {"/usr/bin/python3", "-c",
             "import http.server\n"
             "class H(http.server.BaseHTTPRequestHandler):\n"
             "    def answer(self):\n"
             "        print(self.command, self.path, flush=True)\n"
             "        parts = self.path.split('/')\n"
             "        if self.path == '/typed':\n"
             "            self.send_response(200)\n"
             "            self.send_header('Content-Type', 'audio/ogg')\n"
             "        elif self.path == '/loop':\n"
             "            self.send_response(307)\n"
             "            self.send_header('Location', '/loop')\n"
             "        elif len(parts) == 3 and parts[1] in ('station', 'typed'):\n"
             "            self.send_response(int(parts[2]))\n"
             "            self.send_header('Location', 'http://10.99.0.2:8000/live'\n"
             "                             if parts[1] == 'station' else '/typed')\n"
             "        else:\n"
             "            self.send_response(404)\n"
             "        self.send_header('Content-Length', '0')\n"
             "        self.end_headers()\n"
             "    do_GET = do_HEAD = answer\n"
             "    def log_message(self, *a):\n"
             "        pass\n"
             "http.server.HTTPServer(('10.99.0.3', 8086), H).serve_forever()\n"},
            "10.99.0.3", 8086);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(icecast_, 0) << net_->ReadLog("icecast-10.99.0.2");
        ASSERT_NE(Status().find("Peer Artist"), std::string::npos)
            << Status() << net_->ReadLog("feed");
    }
    static std::string Status() {
        std::string out;
        kestrov::testing::RunCapture({"curl", "-sS", "http://10.99.0.2:8000/status-json.xsl"}, out);
        return out;
    }
    // A field of the mount in status-json.xsl, by python's JSON reader.
    static std::string StatusField(const std::string& field) {
        const std::string json = net_->state() + "/status.json";
        kestrov::testing::WriteFile(json, Status());
        std::string out;
        kestrov::testing::RunPythonCapture(
            {"-c",
             "import json,sys; s=json.load(open(sys.argv[1]))['icestats']['source']; "
             "s=s[0] if isinstance(s, list) else s; print(s[sys.argv[2]], end='')",
             json, field},
            out);
        return out;
    }
    // The stream's listeners in Icecast's access log.
    static size_t Listeners() {
        const std::string log = net_->ReadLog(kestrov::testing::PeerNetwork::kIcecastAccessLog);
        size_t n = 0;
        for (size_t at = log.find("GET /live"); at != std::string::npos;
             at = log.find("GET /live", at + 1))
            ++n;
        return n;
    }
    // Listeners of earlier tests are logged once they have gone: the count
    // once it has stayed the same a while (bounded).
    static size_t SettledListeners() {
        size_t before = Listeners();
        for (int i = 0; i < 100; ++i) {
            ::usleep(20000);
            const size_t now = Listeners();
            if (now == before && i >= 10) break;
            before = now;
        }
        return before;
    }
    // Exactly one listener came after `before` (waited for, bounded).
    static void ExpectOneListenerMore(size_t before) {
        for (int i = 0; i < 250 && Listeners() == before; ++i) ::usleep(20000);
        EXPECT_EQ(Listeners(), before + 1)
            << net_->ReadLog(kestrov::testing::PeerNetwork::kIcecastAccessLog);
    }
    // The reply's headers as curl prints them with -D.
    static std::map<std::string, std::string> IcyHeaders() {
        std::string out;
        // The stream never ends: curl stops after a second, its headers read.
        std::string ended;
        kestrov::testing::RunCapture({"curl", "-sS", "-m", "1", "-H", "Icy-MetaData:1", "-D", "-",
                                      "-o", "/dev/null", "http://10.99.0.2:8000/live"},
                                     out, &ended);
        std::map<std::string, std::string> headers;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
                value.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            std::string key = line.substr(0, colon);
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            headers[key] = value;
        }
        return headers;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t icecast_, feed_, redirects_;
};
PeerNetwork* IcecastPeer::net_ = nullptr;
std::string IcecastPeer::why_;
pid_t IcecastPeer::icecast_ = -1;
pid_t IcecastPeer::feed_ = -1;
pid_t IcecastPeer::redirects_ = -1;

TEST_F(IcecastPeer, TheProbeReadsWhatIcecastAndCurlSay) {
    SIcyStreamInfo info;
    ASSERT_TRUE(ProbeStreamInfo("http://10.99.0.2:8000/live", info));
    const std::map<std::string, std::string> headers = IcyHeaders();
    EXPECT_EQ(info.name, StatusField("server_name"));
    EXPECT_EQ(info.name, headers.at("icy-name"));
    EXPECT_EQ(info.genre, "Rock Pop");
    EXPECT_EQ(StatusField("genre"), "rock pop");
    EXPECT_EQ(std::to_string(info.bitrate), headers.at("icy-br"));
    EXPECT_EQ(std::to_string(info.bitrate), StatusField("bitrate"));
    EXPECT_EQ(std::to_string(info.metadata_interval), headers.at("icy-metaint"));
    EXPECT_EQ(info.content_subtype, "mpeg");
    EXPECT_EQ(headers.at("content-type"), "audio/" + info.content_subtype);
    // The in-stream title came in Latin-1; it reads as the UTF-8 title set.
    EXPECT_EQ(info.artist + " - " + info.title, StatusField("title"));
    EXPECT_EQ(info.artist, "Peer Artist");
}

// A station reached through a redirect: 307 and 308, which keep the method,
// lead the probe to the station as 301 to 303 do, and each of the five leads
// the type's question to the type named after it. A redirect to itself ends
// within the transfer's bound of redirects.
TEST_F(IcecastPeer, EveryRedirectIsFollowedToTheStationAndALoopEnds) {
    ASSERT_GT(redirects_, 0) << net_->ReadLog("redirects");
    // Each probe waits for the station's first block: the two kinds that
    // keep the method are probed, and the type is asked through all five.
    const struct {
        const char* code;
        bool probe;
    } cases[] = {{"301", false}, {"302", false}, {"303", false}, {"307", true}, {"308", true}};
    for (const auto& c : cases) {
        if (c.probe) {
            SIcyStreamInfo info;
            EXPECT_TRUE(
                ProbeStreamInfo(std::string("http://10.99.0.3:8086/station/") + c.code, info))
                << c.code;
            EXPECT_EQ(info.artist, "Peer Artist") << c.code;
            EXPECT_EQ(info.content_subtype, "mpeg") << c.code;
        }
        std::string type;
        EXPECT_TRUE(ResolveMimeType(std::string("http://10.99.0.3:8086/typed/") + c.code, type,
                                    kMimeNoProbe))
            << c.code;
        EXPECT_EQ(type, "audio/ogg") << c.code;
    }
    SIcyStreamInfo none;
    EXPECT_FALSE(ProbeStreamInfo("http://10.99.0.3:8086/loop", none));
    const std::string log = net_->ReadLog("redirects");
    size_t loops = 0;
    for (size_t at = log.find("GET /loop"); at != std::string::npos;
         at = log.find("GET /loop", at + 1))
        ++loops;
    EXPECT_GE(loops, 2u) << log;
    EXPECT_LE(loops, 10u) << log;
}

// Station information switched off: the probe answers nothing and Icecast
// sees no listener; switched on, the same probe reads the station, and
// Icecast logs exactly that one listener.
TEST_F(IcecastPeer, StationInformationOffMakesNoRequest) {
    const size_t before = SettledListeners();
    SIcyProbeOptions off;
    off.stationInfo = false;
    SIcyStreamInfo info;
    EXPECT_FALSE(ProbeStreamInfo("http://10.99.0.2:8000/live", info, off));
    EXPECT_TRUE(info.name.empty());
    SIcyProbeOptions on;
    on.capitaliseTitle = true;
    ASSERT_TRUE(ProbeStreamInfo("http://10.99.0.2:8000/live", info, on));
    EXPECT_EQ(info.artist, "Peer Artist");
    ExpectOneListenerMore(before);
}

// Icecast answers a HEAD request without a 200: the type is the stream
// probe's, a listener in Icecast's log. Without the probe (station
// information off) the type stays unknown and nobody listened.
TEST_F(IcecastPeer, TheTypeWithoutTheProbeAsksNoStream) {
    const size_t before = SettledListeners();
    std::string none;
    EXPECT_FALSE(ResolveMimeType("http://10.99.0.2:8000/live", none, kMimeNoProbe));
    EXPECT_TRUE(none.empty());
    std::string probed;
    ASSERT_TRUE(ResolveMimeType("http://10.99.0.2:8000/live", probed, 0));
    EXPECT_EQ(probed, "audio/mpeg");
    ExpectOneListenerMore(before);
}

// The station's MIME type: its HEAD answer names it, or the probe finds it;
// a known extension needs no request at all (nobody listens on .4:8000).
TEST_F(IcecastPeer, TheStationsTypeIsAudioMpeg) {
    std::string type;
    ASSERT_TRUE(ResolveMimeType("http://10.99.0.2:8000/live", type, 0));
    EXPECT_EQ(type, "audio/mpeg");
    InitFileKindTables();
    std::string known;
    ASSERT_TRUE(ResolveMimeType("http://10.99.0.4:8000/music/a.flac", known, kMimeNoProbe));
    EXPECT_EQ(known, "audio/flac");
    std::string none;
    EXPECT_FALSE(ResolveMimeType("http://10.99.0.4:8000/live", none, 0));
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace ovix::mp::fs
