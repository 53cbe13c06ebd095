// The FTP server across the private network's veth pair, where a second
// host exists: curl on the peers' side downloading in both modes, a PORT
// naming another host than the client refused, and another host taking the
// passive port first closed while the client's own transfer goes through.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "ftp_test_support.h"
#include "peer_network.h"

namespace ftp_srv_impl::testing {
namespace {

using kestrov::testing::PeerNetwork;

constexpr uint16_t kPeersPort = 2321;
constexpr uint32_t kPeersPassiveFirst = 40700;

class FtpServerPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Shell("command -v curl python3 cmp") != 0) {
            why_ = "curl or python3 is missing (scripts/install-deps.sh installs them)";
            return;
        }
        network_ = PeerNetwork::Enter(&why_);
        if (network_ == nullptr) return;
        tree_ = new ScratchTree();
        server_ = StartServer(tree_->home(), kPeersPort, kPeersPassiveFirst, {},
                              PeerNetwork::kPlayerAddress)
                      .release();
        if (server_ == nullptr) why_ = "the server does not listen on the player's address";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete tree_;
        server_ = nullptr;
        tree_ = nullptr;
        if (network_ != nullptr) network_->StopAll();
    }
    void SetUp() override {
        if (network_ == nullptr || !why_.empty()) GTEST_SKIP() << why_;
    }
    void TearDown() override {
        if (server_ == nullptr) return;
        EXPECT_TRUE(WaitForSessions(*server_, 0));
    }
    // Runs `argv` on the peers' side to its end; its exit status.
    static int RunOnPeers(const std::string& name, const std::vector<std::string>& argv) {
        pid_t pid = network_->Start(name, argv);
        if (pid <= 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits (bounded, polling) for `text` in a peer's log.
    static bool WaitForLog(const std::string& name, const std::string& text) {
        for (int i = 0; i < 1000; ++i) {
            if (network_->ReadLog(name).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static inline PeerNetwork* network_ = nullptr;
    static inline ScratchTree* tree_ = nullptr;
    static inline CFtpServer* server_ = nullptr;
    static inline std::string why_;
};

TEST_F(FtpServerPeers, ARemoteCurlDownloadsInBothModes) {
    const std::string url = std::string("ftp://") + PeerNetwork::kPlayerAddress + ":" +
                            std::to_string(kPeersPort) + "/data.bin";
    for (const char* mode : {"--ftp-pasv", "--ftp-port"}) {
        const std::string copy = network_->state() + "/remote" + mode + ".bin";
        std::vector<std::string> argv = {"curl", "-sS",    "--max-time",
                                         "30",   "--user", std::string(kUser) + ":" + kPassword,
                                         mode};
        if (std::string(mode) == "--ftp-port") argv.push_back("-");
        argv.insert(argv.end(), {"-o", copy, url});
        EXPECT_EQ(RunOnPeers(std::string("curl") + mode, argv), 0)
            << network_->ReadLog(std::string("curl") + mode);
        std::string out;
        EXPECT_EQ(Shell("cmp " + copy + " '" + tree_->home() + "/data.bin'", &out), 0)
            << mode << out;
    }
}

TEST_F(FtpServerPeers, DataConnectionsGoOnlyToTheClient) {
    Control c;
    ASSERT_TRUE(c.Connect(kPeersPort, PeerNetwork::kPlayerAddress));
    ASSERT_TRUE(c.Login());
    // No bounce: the other host is refused by PORT.
    EXPECT_EQ(c.Command("PORT 10,99,0,2,4,1"), "501 PORT address does not match originator.");

    // The other host takes the passive port first: it is closed, and the
    // client's own connection carries the file.
    std::string reply = c.Command("PASV");
    unsigned v[6];
    ASSERT_EQ(std::sscanf(reply.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5]),
              6)
        << reply;
    const int port = static_cast<int>(v[4] * 256 + v[5]);
    EXPECT_EQ(reply.find("(10,99,0,1,"), reply.find('(')) << reply;
    const std::string intruder =
        "import socket, sys\n"
        "s = socket.create_connection(('10.99.0.1', " +
        std::to_string(port) +
        "), timeout=20)\n"
        "print('connected', flush=True)\n"
        "print('closed' if s.recv(1) == b'' else 'data', flush=True)\n";
    ASSERT_GT(network_->Start("intruder", {"python3", "-c", intruder}), 0);
    ASSERT_TRUE(WaitForLog("intruder", "connected")) << network_->ReadLog("intruder");

    int data = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, PeerNetwork::kPlayerAddress, &to.sin_addr);
    ASSERT_EQ(::connect(data, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    EXPECT_EQ(c.Command("RETR data.bin"), "150 Connection accepted.");
    const std::string got = ReadAll(data);
    ::close(data);
    EXPECT_EQ(c.Reply(), "226 Transfer complete.");
    EXPECT_TRUE(got == ReadFile(tree_->home() + "/data.bin")) << got.size();
    EXPECT_TRUE(WaitForLog("intruder", "closed")) << network_->ReadLog("intruder");
    EXPECT_EQ(c.Command("QUIT"), "221 Goodbye.");
}

}  // namespace
}  // namespace ftp_srv_impl::testing
