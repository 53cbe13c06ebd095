// The Chromecast sender session against a fake receiver written in Python
// from the published Cast v2 protocol, run in the peers' private network:
// TLS with a certificate chain made by openssl (root, intermediate, device
// key signing the receiver's own TLS certificate), CastMessage frames through
// the published message classes python3-pychromecast ships, not through our
// description. The receiver logs every message it gets, and every frame of
// ours those classes do not read back to the same bytes; the tests compare
// that log with the conversation the sender must hold, and feed the sender
// broken frames and statuses.

#include "upnp/cast/cast_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "upnp/cast/cast_fixtures.h"

namespace {

using namespace ovix::mp::cast;
using kestrov::testing::Bytes;
using kestrov::testing::PeerNetwork;

constexpr const char* kReceiverAddress = "10.99.0.2";
constexpr int kStallPort = 8010;

using kestrov::testing::cast::TestHost;

// Serves one file over HTTP on the player's address, to every asker.
class OneFileServer {
public:
    explicit OneFileServer(Bytes body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, PeerNetwork::kPlayerAddress, &a.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
            return;
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char request[4096];
                (void)::recv(c, request, sizeof request, 0);
                const std::string head =
                    "HTTP/1.0 200 OK\r\nContent-Type: audio/flac\r\n"
                    "Content-Length: " +
                    std::to_string(body_.size()) + "\r\n\r\n";
                (void)::send(c, head.data(), head.size(), MSG_NOSIGNAL);
                (void)::send(c, body_.data(), body_.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~OneFileServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string Url() const {
        return "http://" + std::string(PeerNetwork::kPlayerAddress) + ":" + std::to_string(port_) +
               "/cli/stream.flac";
    }

private:
    Bytes body_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class CastSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        // As the player does at start-up: a write to a closed connection is
        // an error, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
        certs_ = kestrov::testing::cast::CastChain();
        if (certs_.empty()) return;
        dir_ = net_->state() + "/cast";
        receiver_ = kestrov::testing::cast::StartFakeReceiver(net_, certs_, dir_, kReceiverAddress);
        SetCastHost(&host_);
    }
    static void TearDownTestSuite() {
        SetCastHost(nullptr);
        if (net_ != nullptr && receiver_ > 0) net_->Stop(receiver_);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_FALSE(certs_.empty()) << "openssl failed";
        ASSERT_GT(receiver_, 0) << net_->ReadLog("fake-receiver");
        host_.Reset(certs_ + "/root.pem");
        SetMode("normal");
        std::remove((dir_ + "/log.jsonl").c_str());
        std::remove((dir_ + "/fetched.bin").c_str());
    }

    // A case's sessions are gone when it ends, but the receiver, another
    // process, may still be logging their last messages: the next case
    // starts once the log ends with a connection's close (bounded), so no
    // message of this case lands in the next one's log. Whatever the
    // receiver made it do, the sender wrote no frame the published classes
    // refuse and nothing to a destination it had not connected to.
    void TearDown() override {
        std::string log;
        for (int i = 0; i < 60; ++i) {
            std::ifstream in(dir_ + "/log.jsonl");
            std::string line, last;
            log.clear();
            while (std::getline(in, line)) {
                if (line.empty()) continue;
                log += line + "\n";
                last = line;
            }
            if (last.empty() || last.find("\"closed\"") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(log.find("\"bad_frame\""), std::string::npos) << log;
        EXPECT_EQ(log.find("\"unconnected\""), std::string::npos) << log;
    }

    static void SetMode(const std::string& mode) {
        kestrov::testing::WriteFile(dir_ + "/mode", mode + "\n");
    }
    static ovix::net::Address Receiver(int port = 8009) {
        ovix::net::Address a(kReceiverAddress);
        a.set_port(static_cast<uint16_t>(port));
        return a;
    }
    // The receiver's log: one JSON object per message it got.
    static std::vector<Json::Value> Log() {
        std::vector<Json::Value> out;
        std::ifstream in(dir_ + "/log.jsonl");
        std::string line;
        Json::CharReaderBuilder b;
        while (std::getline(in, line)) {
            Json::Value v;
            std::istringstream s(line);
            if (Json::parseFromStream(b, s, &v, nullptr) && v.isMember("ns")) out.push_back(v);
        }
        return out;
    }
    // Waits (bounded) until the receiver logged `count` messages.
    static std::vector<Json::Value> LogOf(size_t count) {
        for (int i = 0; i < 100; ++i) {
            std::vector<Json::Value> log = Log();
            if (log.size() >= count) return log;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Log();
    }
    static std::string TypeOf(const Json::Value& entry) {
        return entry["msg"].isObject() ? entry["msg"]["type"].asString() : "(binary)";
    }
    static std::string Sequence(const std::vector<Json::Value>& log) {
        std::string s;
        for (const Json::Value& e : log) s += TypeOf(e) + ">" + e["dst"].asString() + " ";
        return s;
    }
    static bool Ready(SDevice& s) { return s.Connect(Receiver()) && s.Handshake(); }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string certs_;
    static std::string dir_;
    static pid_t receiver_;
    static TestHost host_;
};
PeerNetwork* CastSession::net_ = nullptr;
std::string CastSession::why_;
std::string CastSession::certs_;
std::string CastSession::dir_;
pid_t CastSession::receiver_ = -1;
TestHost CastSession::host_;

TEST_F(CastSession, HandshakeLaunchesAndLoads) {
    const Bytes track = kestrov::testing::ReadFile(net_->served() + "/music/a/b/c/Deep.flac");
    ASSERT_FALSE(track.empty());
    OneFileServer http(track);
    SDevice session;
    ASSERT_TRUE(Ready(session)) << host_.Get(host_.logs);
    EXPECT_EQ(session.GetDestinationId(), "web-7");
    EXPECT_EQ(session.GetSessionId(), "sess-1");
    ASSERT_TRUE(session.Load(http.Url(), "audio/flac", false, false)) << host_.Get(host_.logs);
    const std::vector<Json::Value> log = LogOf(7);
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(Sequence({log.begin(), log.begin() + 7}),
              "(binary)>receiver-0 CONNECT>receiver-0 GET_STATUS>receiver-0 LAUNCH>receiver-0 "
              "CONNECT>web-7 PING>web-7 LOAD>web-7 ");
    // The challenge: an empty AuthChallenge as binary payload.
    EXPECT_EQ(log[0]["binary"].asString(), "0a00");
    EXPECT_EQ(log[0]["ptype"].asInt(), 1);
    EXPECT_EQ(log[0]["ns"].asString(), "urn:x-cast:com.google.cast.tp.deviceauth");
    for (const Json::Value& e : log) EXPECT_EQ(e["src"].asString(), "kestrov-0");
    EXPECT_EQ(log[2]["msg"]["requestId"].asUInt(), 1u);
    EXPECT_EQ(log[3]["msg"]["requestId"].asUInt(), 2u);
    EXPECT_EQ(log[3]["msg"]["appId"].asString(), "CC1AD845");
    EXPECT_EQ(log[1]["msg"]["senderInfo"]["sdkType"].asInt(), 2);
    const Json::Value& load = log[6]["msg"];
    EXPECT_EQ(load["media"]["contentType"].asString(), "audio/flac");
    EXPECT_EQ(load["media"]["streamType"].asString(), "LIVE");
    EXPECT_EQ(load["media"]["contentId"].asString(), http.Url());
    EXPECT_FALSE(load.isMember("autoplay"));
    EXPECT_EQ(kestrov::testing::ReadFile(dir_ + "/fetched.bin"), track);
    // The receiver's PING was answered with a PONG to the transport id; the
    // sender sent exactly one PING of its own.
    const std::vector<Json::Value> later = LogOf(8);
    int pings = 0, pongs = 0;
    for (const Json::Value& e : later) {
        pings += TypeOf(e) == "PING";
        if (TypeOf(e) == "PONG") {
            ++pongs;
            EXPECT_EQ(e["dst"].asString(), "web-7");
            EXPECT_EQ(e["ns"].asString(), "urn:x-cast:com.google.cast.tp.heartbeat");
        }
    }
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(pongs, 1);

    // PLAY answers PLAYING, then the receiver pauses: both reach the player.
    EXPECT_EQ(session.MediaCommand("PLAY", false), kStatePlaying);
    for (int i = 0; i < 100 && host_.Get(host_.states).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host_.Get(host_.states), (std::vector<int32_t>{kStatePlaying, kStatePaused}));
    EXPECT_EQ(session.GetMediaSessionId(), 3u);
    EXPECT_EQ(session.Stop(false), 1);
    EXPECT_EQ(session.GetMediaSessionId(), 0u);
    EXPECT_TRUE(host_.Get(host_.switches).empty());
}

TEST_F(CastSession, RunningApplicationIsNotLaunched) {
    SetMode("running");
    SDevice session;
    ASSERT_TRUE(Ready(session)) << host_.Get(host_.logs);
    const std::vector<Json::Value> log = LogOf(5);
    ASSERT_GE(log.size(), 5u) << Sequence(log);
    EXPECT_EQ(Sequence({log.begin(), log.begin() + 5}),
              "(binary)>receiver-0 CONNECT>receiver-0 GET_STATUS>receiver-0 "
              "CONNECT>web-7 PING>web-7 ");
    // What follows on a slow machine is the heartbeat's answer to the
    // receiver's own PING, never a launch.
    for (auto e = log.begin() + 5; e != log.end(); ++e)
        EXPECT_EQ(TypeOf(*e), "PONG") << Sequence(log);
}

TEST_F(CastSession, LaunchWithoutApplicationsFails) {
    SetMode("noapps");
    SDevice session;
    ASSERT_TRUE(session.Connect(Receiver()));
    EXPECT_FALSE(session.Handshake());
    EXPECT_EQ(Sequence(LogOf(4)),
              "(binary)>receiver-0 CONNECT>receiver-0 GET_STATUS>receiver-0 LAUNCH>receiver-0 ");
}

// The receiver answers the empty challenge as its published defaults ask
// (RSASSA-PKCS1-v1_5 over SHA-1), or with the schemes it may use instead.
TEST_F(CastSession, EachSignatureSchemeAuthenticates) {
    for (const char* mode : {"normal", "sha256", "pss"}) {
        SetMode(mode);
        SDevice session;
        EXPECT_TRUE(Ready(session)) << mode << ": " << host_.Get(host_.logs);
    }
}

// Nothing past the challenge goes out when the receiver is not authenticated.
TEST_F(CastSession, AuthenticationFailuresStopAtTheChallenge) {
    const struct {
        const char* mode;
        std::string roots;
        const char* why;
    } table[] = {
        {"normal", "", "no trusted cast roots"},
        {"normal", "other.pem", "does not chain to a trusted root"},
        {"badsig", "root.pem", "does not verify"},
        {"autherror", "root.pem", "not authenticated"},
        {"reqid0", "root.pem", "not authenticated"},
    };
    for (const auto& c : table) {
        host_.Reset(c.roots.empty() ? std::string() : certs_ + "/" + c.roots);
        std::remove((dir_ + "/log.jsonl").c_str());
        SetMode(c.mode);
        SDevice session;
        ASSERT_TRUE(session.Connect(Receiver())) << c.mode;
        EXPECT_FALSE(session.Handshake()) << c.mode;
        const std::vector<Json::Value> log = LogOf(1);
        ASSERT_EQ(log.size(), 1u) << c.mode << " " << Sequence(log);
        EXPECT_EQ(TypeOf(log[0]), "(binary)");
        EXPECT_NE(host_.Get(host_.logs).find(c.why), std::string::npos)
            << c.mode << ": " << host_.Get(host_.logs);
    }
}

// Broken frames in answer to LOAD: the load fails at once, nothing crashes,
// and the session's thread ends.
TEST_F(CastSession, BrokenFramesEndTheChannel) {
    const struct {
        const char* mode;
        const char* log;
    } table[] = {
        {"len_ffffffff", "frame of 4294967295 bytes refused"},
        {"len_64k1", "frame of 65537 bytes refused"},
        {"truncated", "frame ended early"},
        {"nonjson", "undecodable"},
        {"binhb", "undecodable"},
        {"version1", "undecodable"},
    };
    for (const auto& c : table) {
        host_.Reset(certs_ + "/root.pem");
        SetMode(c.mode);
        SDevice session;
        ASSERT_TRUE(Ready(session)) << c.mode << host_.Get(host_.logs);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(session.Load("http://10.99.0.1:1/cli/stream.flac", "audio/flac", false, false))
            << c.mode;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.mode;
        EXPECT_NE(host_.Get(host_.logs).find(c.log), std::string::npos)
            << c.mode << ": " << host_.Get(host_.logs);
    }
}

// A frame of exactly the bound is taken: the answer to LOAD padded to 64 KiB.
TEST_F(CastSession, LongestFrameIsTaken) {
    SetMode("len_64k");
    SDevice session;
    ASSERT_TRUE(Ready(session)) << host_.Get(host_.logs);
    EXPECT_TRUE(session.Load("http://10.99.0.1:1/cli/stream.flac", "audio/flac", false, false))
        << host_.Get(host_.logs);
    EXPECT_EQ(session.GetMediaSessionId(), 3u);
    EXPECT_FALSE(session.IsClosed());
}

TEST_F(CastSession, ReceiverVolumeFollowsOnThePlayersScale) {
    host_.limit = 50;
    SDevice session;
    ASSERT_TRUE(Ready(session)) << host_.Get(host_.logs);
    // First status, level 0.5 on the receiver: the player's 1.0 at limit 50
    // is the receiver's 0.5, so nothing is sent and the player stays.
    EXPECT_TRUE(host_.Get(host_.volumes).empty());
    // Later statuses carry 0.25 (the player's 0.5), then -1 and 5 (ignored).
    EXPECT_FLOAT_EQ(session.GetVolume(), 0.25f);
    EXPECT_EQ(host_.Get(host_.volumes), (std::vector<int32_t>{5000}));
    EXPECT_FLOAT_EQ(session.GetVolume(), 1.0f);  // -1: no level
    EXPECT_FLOAT_EQ(session.GetVolume(), 1.0f);  // 5: no level
    EXPECT_EQ(host_.Get(host_.volumes), (std::vector<int32_t>{5000}));
    // Our own SET_VOLUME: a status 5000 ms later is its echo, 5001 ms is not.
    ASSERT_TRUE(session.SetVolume(0.4f));
    EXPECT_TRUE(session.SetVolume(0.4f));  // same level: nothing sent
    host_.now += 5000;
    EXPECT_FLOAT_EQ(session.GetVolume(), 0.125f);
    EXPECT_EQ(host_.Get(host_.volumes), (std::vector<int32_t>{5000}));
    host_.now += 1;
    EXPECT_FLOAT_EQ(session.GetVolume(), 0.125f);
    EXPECT_EQ(host_.Get(host_.volumes), (std::vector<int32_t>{5000, 2500}));
    // A NaN level is not JSON: the channel breaks, the player is not touched.
    EXPECT_FLOAT_EQ(session.GetVolume(), 1.0f);
    EXPECT_EQ(host_.Get(host_.volumes), (std::vector<int32_t>{5000, 2500}));
    int sets = 0;
    for (const Json::Value& e : LogOf(13)) {
        if (TypeOf(e) != "SET_VOLUME") continue;
        ++sets;
        EXPECT_EQ(e["dst"].asString(), "receiver-0");
        EXPECT_FLOAT_EQ(e["msg"]["volume"]["level"].asFloat(), 0.4f);
    }
    EXPECT_EQ(sets, 1);
}

TEST_F(CastSession, ReceiverCloseAndErrorLeaveTheOutput) {
    for (const char* mode : {"normal", "idle_error"}) {
        host_.Reset(certs_ + "/root.pem");
        SetMode(mode);
        SDevice session;
        ASSERT_TRUE(Ready(session)) << mode;
        ASSERT_TRUE(session.Load("http://10.99.0.1:1/x", "audio/flac", false, false)) << mode;
        if (std::string(mode) == "normal") {
            ASSERT_TRUE(session.SendConnection("CLOSE"));  // the fake answers CLOSE
        } else {
            EXPECT_EQ(session.Stop(false), 1);
        }
        for (int i = 0; i < 100 && !session.IsClosed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(session.IsClosed()) << mode;
        EXPECT_EQ(host_.Get(host_.switches), (std::vector<uint64_t>{0})) << mode;
        EXPECT_FALSE(session.Load("http://10.99.0.1:1/x", "audio/flac", false, false));
    }
}

// The caller's requests while the receiver talks by itself: its statuses
// (volume, play state) and its heartbeats are handled on the session thread
// while the caller sets and reads the volume and sends media commands, each
// side writing through the one channel. Nothing is lost, the channel stays
// open, and every volume read gets its own answer. (The thread sanitizer's
// build runs this case to check the session's shared state.)
TEST_F(CastSession, ReceiverTalkDuringTheCallersRequests) {
    SetMode("player");
    SDevice session;
    ASSERT_TRUE(Ready(session)) << host_.Get(host_.logs);
    ASSERT_TRUE(session.Load("http://10.99.0.1:1/x", "audio/flac", false, false));
    std::string said;
    for (int i = 0; i < 40; ++i) {
        said += R"({"_ns": "urn:x-cast:com.google.cast.receiver", "type": "RECEIVER_STATUS", )"
                R"("status": {"volume": {"level": 0.75, "muted": false}}})"
                "\n";
        said += std::string(R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 3, )") +
                (i % 2 == 0 ? R"("playerState": "PAUSED"}]})" : R"("playerState": "PLAYING"}]})") +
                "\n";
        said += R"({"_ns": "urn:x-cast:com.google.cast.tp.heartbeat", "type": "PING"})"
                "\n";
    }
    kestrov::testing::WriteFile(dir_ + "/say.tmp", said);
    std::rename((dir_ + "/say.tmp").c_str(), (dir_ + "/say").c_str());
    int reads = 0;
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(session.SetVolume(0.2f + 0.01f * static_cast<float>(i)));
        if (i % 3 == 0) {
            EXPECT_FLOAT_EQ(session.GetVolume(), 1.0f) << i;
            ++reads;
        }
        session.MediaCommand("PLAY", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the receiver said has all come in and been answered (bounded).
    int pongs = 0, statuses = 0;
    // One PONG a said PING, and one for the PING the receiver sends back
    // for the sender's own at the end of the handshake.
    for (int i = 0; i < 200 && pongs < 41; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        pongs = statuses = 0;
        for (const Json::Value& e : Log()) {
            pongs += TypeOf(e) == "PONG" ? 1 : 0;
            statuses += TypeOf(e) == "GET_STATUS" ? 1 : 0;
        }
    }
    EXPECT_FALSE(session.IsClosed()) << host_.Get(host_.logs);
    EXPECT_EQ(pongs, 41);
    EXPECT_EQ(statuses, reads + 1);  // the handshake's, then one a read
    // The said play states, with the answers to the sent PLAYs.
    EXPECT_GE(host_.Get(host_.states).size(), 40u);
    EXPECT_TRUE(host_.Get(host_.switches).empty());
}

// A cancel from another thread (the player leaving the output) ends a
// connection the receiver holds without answering long before its own time
// runs out, and the session takes nothing more.
TEST_F(CastSession, CancelEndsAStalledConnect) {
    SDevice session;
    bool connected = true;
    const auto start = std::chrono::steady_clock::now();
    std::thread connecting([&] { connected = session.Connect(Receiver(kStallPort)); });
    session.Cancel();
    connecting.join();
    EXPECT_FALSE(connected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(session.IsClosed());
    EXPECT_FALSE(session.Load("http://10.99.0.1:1/x", "audio/flac", false, false));
}

TEST_F(CastSession, StalledReceiverFailsConnectInTime) {
    SDevice session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.Connect(Receiver(kStallPort)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(12));
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_NE(host_.Get(host_.logs).find("TLS handshake"), std::string::npos);
    // Nothing listens on 10.99.0.4:8009: refused at once.
    SDevice none;
    ovix::net::Address nobody(PeerNetwork::kPeerAddresses[2]);
    EXPECT_FALSE(none.Connect(nobody));
}

}  // namespace
