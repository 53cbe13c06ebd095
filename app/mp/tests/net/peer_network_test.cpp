// The peers' network itself: the addresses on each side, traffic crossing the
// veth pair, the generated account, the served tree as Debian's tools read it,
// and peers stopped by pid (also helpers that outlive their parent), sshd
// started again after its stop.

#include "peer_network.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using kestrov::testing::PeerNetwork;

std::string CaptureOf(const std::vector<std::string>& argv) {
    std::string out;
    kestrov::testing::RunCapture(argv, out);
    return out;
}

class PeerNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only test code runs here: the sanitizers have nothing of the
        // player's to watch.
        left_out_ = kestrov::testing::LeftOutUnderSanitizers(
            "the peers' network itself", "the network sources' suites run in it");
        if (!left_out_) network_ = PeerNetwork::Enter(&why_);
    }
    void SetUp() override {
        if (left_out_)
            GTEST_SKIP() << KESTROV_LEFT_OUT_UNDER_SANITIZERS
                         << "the network sources' suites run in it";
        if (network_ == nullptr) GTEST_SKIP() << why_;
    }
    static bool left_out_;
    static PeerNetwork* network_;
    static std::string why_;
};
PeerNetwork* PeerNetworkTest::network_ = nullptr;
bool PeerNetworkTest::left_out_ = false;
std::string PeerNetworkTest::why_;

TEST_F(PeerNetworkTest, AddressesSitOnEachSideOfThePair) {
    const std::string player = CaptureOf({"ip", "-4", "-o", "addr", "show"});
    EXPECT_NE(player.find("inet 10.99.0.1/29"), std::string::npos) << player;
    EXPECT_NE(player.find("lo    inet 127.0.0.1/8"), std::string::npos) << player;
    // Nothing but the pair and loopback: no way out to the machine's network.
    const std::string routes = CaptureOf({"ip", "-4", "route", "show"});
    EXPECT_EQ(routes.find("default"), std::string::npos) << routes;
    const std::string peers = CaptureOf({"ip", "-n", "kpeers", "-4", "-o", "addr", "show"});
    for (const char* address : PeerNetwork::kPeerAddresses) {
        EXPECT_NE(peers.find(std::string("inet ") + address + "/29"), std::string::npos) << peers;
        EXPECT_EQ(player.find(std::string("inet ") + address + "/"), std::string::npos) << player;
    }
}

// A file fetched by curl from a peer equals the file on disk, and the peer saw
// the player's address: the bytes crossed the pair.
TEST_F(PeerNetworkTest, TrafficCrossesThePairAndStopsWithItsPeer) {
    const std::string music = network_->served() + "/music";
    const pid_t pid = network_->StartListening(
        "http", {"/usr/bin/python3", "-m", "http.server", "-b", "10.99.0.3", "-d", music, "8081"},
        "10.99.0.3", 8081);
    ASSERT_GT(pid, 0) << network_->ReadLog("http");
    const std::string got = network_->state() + "/got.mp3";
    ASSERT_TRUE(kestrov::testing::Run(
        {"curl", "-sSf", "-o", got, "--noproxy", "*", "http://10.99.0.3:8081/Song.mp3"}));
    EXPECT_TRUE(kestrov::testing::Run({"cmp", got, music + "/Song.mp3"}));
    EXPECT_TRUE(network_->Stop(pid));
    EXPECT_NE(network_->ReadLog("http").find("10.99.0.1 - - "), std::string::npos)
        << network_->ReadLog("http");
    EXPECT_FALSE(kestrov::testing::Run(
        {"curl", "-sS", "-o", "/dev/null", "--noproxy", "*", "http://10.99.0.3:8081/"}));
    EXPECT_FALSE(network_->Stop(pid));  // no longer ours
}

// sshd started again in the same program (a second suite that wants it, a
// repeated run) listens as the first did.
TEST_F(PeerNetworkTest, SshdStartsAgainAfterItsStop) {
    for (int round = 0; round < 2; ++round) {
        const pid_t sshd = network_->StartSshServer();
        ASSERT_GT(sshd, 0) << round << "\n" << network_->ReadLog("sshd");
        EXPECT_TRUE(network_->Stop(sshd)) << round;
    }
}

TEST_F(PeerNetworkTest, AHelperThatOutlivesItsParentIsStoppedByTheSweep) {
    const pid_t pid = network_->Start("orphan", {"/bin/sh", "-c", "sleep 600 & echo $!"});
    ASSERT_GT(pid, 0);
    // The shell has started the helper once it printed its pid (a bound, not
    // a timing check).
    for (int i = 0; i < 200 && network_->ReadLog("orphan").empty(); ++i) ::usleep(50000);
    ASSERT_FALSE(network_->ReadLog("orphan").empty());
    EXPECT_TRUE(network_->Stop(pid));
    const std::string before = CaptureOf({"ip", "netns", "pids", "kpeers"});
    EXPECT_FALSE(before.empty());
    network_->StopAll();
    EXPECT_EQ(CaptureOf({"ip", "netns", "pids", "kpeers"}), "");
}

TEST_F(PeerNetworkTest, TheAccountExistsOnlyInTheseNamespaces) {
    const std::string entry = CaptureOf({"getent", "passwd", "kuser"});
    EXPECT_EQ(entry, "kuser:x:4242:4242:Kestrov peer user:" + network_->home() + ":/bin/bash\n");
    EXPECT_EQ(CaptureOf({"id", "-gn", "kuser"}), "kuser\n");
    const std::string shadow = CaptureOf({"getent", "shadow", "kuser"});
    std::string hash;
    kestrov::testing::Bytes input(
        PeerNetwork::kPassword,
        PeerNetwork::kPassword + std::string(PeerNetwork::kPassword).size());
    const std::string in = network_->state() + "/password";
    ASSERT_TRUE(kestrov::testing::WriteFile(in, input));
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"/bin/sh", "-c", "openssl passwd -6 -salt kestrovpeers -stdin < '" + in + "'"}, hash));
    ::unlink(in.c_str());
    EXPECT_EQ(shadow.rfind("kuser:" + hash.substr(0, hash.size() - 1) + ":", 0), 0u);
    // The machine's own accounts are still there.
    EXPECT_FALSE(CaptureOf({"getent", "passwd", "nobody"}).empty());
}

struct TreeCase {
    const char* path;
    const char* rate;  // metaflac --show-sample-rate
    const char* bits;  // metaflac --show-bps
};
const TreeCase kTreeCases[] = {
    {"music/Album One/01 Noise Track.flac", "44100\n", "16\n"},
    {"music/Hi Res/24-96 Tone.flac", "96000\n", "24\n"},
    {"music/Ünïcødé Ärtist/Søng #1 100% pure.flac", "44100\n", "16\n"},
    {"music/a/b/c/Deep.flac", "44100\n", "16\n"},
    {"music/Outside/Kept.flac", "44100\n", "16\n"},
};

TEST_F(PeerNetworkTest, TheServedTreeReadsAsDebiansToolsSayItShould) {
    const std::string root = network_->served() + "/";
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(kestrov::testing::Run({"flac", "-s", "-t", root + c.path}));
        EXPECT_EQ(CaptureOf({"metaflac", "--show-sample-rate", root + c.path}), c.rate);
        EXPECT_EQ(CaptureOf({"metaflac", "--show-bps", root + c.path}), c.bits);
    }
    struct stat st {};
    ASSERT_EQ(::stat((root + "music/Album One/01 Noise Track.flac").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1 << 20);
    EXPECT_EQ(st.st_uid, 4242u);  // kuser may delete what it serves
    ASSERT_EQ(::stat((root + "music/Zero.flac").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::lstat((root + "music/Outside").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string probe =
        CaptureOf({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate",
                   "-of", "csv=p=0", root + "music/Song.mp3"});
    EXPECT_EQ(probe, "mp3,44100\n");
    const std::string cert =
        CaptureOf({"openssl", "verify", "-CAfile", network_->ca_file(), network_->cert_file()});
    EXPECT_EQ(cert, network_->cert_file() + ": OK\n");
}

}  // namespace
