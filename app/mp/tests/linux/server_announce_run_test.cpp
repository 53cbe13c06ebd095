// Servers announcing themselves to the FTP and WebDAV server choosers, as a
// user meets it, in the real program (headless, 480x800) inside the private
// peer network: python3-zeroconf on the peers' side announces two FTP
// servers, a WebDAV server and an SFTP server over multicast DNS; the FTP
// chooser, opened by the script, lists the two FTP servers (address and the
// name their announcement gives) and nothing of the other kinds, and the
// WebDAV chooser then the WebDAV server. The program's library database
// holds none of them (a sighting is no saved account). One run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace server_announce_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

// Each server from its own responder, on its own peer address.
constexpr const char* kAnnouncer = R"(
import socket, time
from zeroconf import IPVersion, ServiceInfo, Zeroconf
def announce(ip, kind, instance, port, props):
    zc = Zeroconf(interfaces=[ip], ip_version=IPVersion.V4Only)
    zc.register_service(ServiceInfo(kind + '.local.', instance + '.' + kind + '.local.',
                                    addresses=[socket.inet_aton(ip)], port=port,
                                    properties=props, server=instance + '.local.'))
    return zc
held = [announce('10.99.0.2', '_ftp._tcp', 'Fixture-FTP-1a2b', 2121, {}),
        announce('10.99.0.3', '_ftp._tcp', 'basement', 21, {'fn': 'Basement Files'}),
        announce('10.99.0.4', '_webdav._tcp', 'Dav-Store-9f9f', 8080, {'path': '/dav'}),
        announce('10.99.0.2', '_sftp-ssh._tcp', 'Fixture-SSH-7c7c', 2222, {})]
print('registered', flush=True)
while True:
    time.sleep(1)
)";

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += t + "|";
    return joined;
}

class ServerAnnounceRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        kt::WriteFile(net_->state() + "/announce-servers.py", std::string(kAnnouncer));
        announcer_ =
            net_->Start("announcer", {"/usr/bin/python3", net_->state() + "/announce-servers.py"});
        for (int i = 0;
             i < 200 && net_->ReadLog("announcer").find("registered") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (net_->ReadLog("announcer").find("registered") == std::string::npos)
            why_ = "the announcer did not start: " + net_->ReadLog("announcer");
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && announcer_ > 0) net_->Stop(announcer_);
    }
    void SetUp() override {
        if (net_ == nullptr || !why_.empty()) GTEST_SKIP() << why_;
    }

    static PeerNetwork* net_;
    static pid_t announcer_;
    static std::string why_;
};

PeerNetwork* ServerAnnounceRun::net_ = nullptr;
pid_t ServerAnnounceRun::announcer_ = -1;
std::string ServerAnnounceRun::why_;

TEST_F(ServerAnnounceRun, AnnouncedServersShowInTheChooserOfTheirKindOnly) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "AnnouncedServers drives the choosers' listeners through the mDNS store, "
        "ChromecastDiscovery the query service against python3-zeroconf");
    ProgramSandbox box("server-announce-run");
    ASSERT_TRUE(box.root.ok());
    const std::string ftp = box.root.File("ftp.txt"), dav = box.root.File("dav.txt");
    // Both FTP servers come in one answer batch, in no fixed order.
    const std::string steps =
        "frames 20\ndialog FTP\nawait \"announced server added: ftp://\"\n"
        "await \"announced server added: ftp://\"\nframes 20\ndump " +
        ScriptWord(ftp) +
        "\ndialog WEBDAV\nawait \"announced server added: http://\"\nframes 20\ndump " +
        ScriptWord(dav) + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran =
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                                      "--run-ms", "60000", "--log", box.Log()}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // Each row: the address the sighting gives, then the name its
    // announcement gives ("fn", else the instance name's words).
    const std::vector<std::string> ftp_rows = ShownWindowTexts(ReadObjectTree(ftp), "FTP");
    EXPECT_TRUE(Holds(ftp_rows, "ftp://10.99.0.2:2121")) << Joined(ftp_rows);
    EXPECT_TRUE(Holds(ftp_rows, "Fixture FTP")) << Joined(ftp_rows);
    EXPECT_TRUE(Holds(ftp_rows, "ftp://10.99.0.3:21")) << Joined(ftp_rows);
    EXPECT_TRUE(Holds(ftp_rows, "Basement Files")) << Joined(ftp_rows);
    for (const std::string& t : ftp_rows) {
        EXPECT_EQ(t.find("8080"), std::string::npos) << Joined(ftp_rows);
        EXPECT_EQ(t.find("2222"), std::string::npos) << Joined(ftp_rows);
    }
    const std::vector<std::string> dav_rows = ShownWindowTexts(ReadObjectTree(dav), "WebDAV");
    EXPECT_TRUE(Holds(dav_rows, "http://10.99.0.4:8080")) << Joined(dav_rows);
    EXPECT_TRUE(Holds(dav_rows, "Dav Store")) << Joined(dav_rows);
    for (const std::string& t : dav_rows) EXPECT_EQ(t.find("ftp://"), std::string::npos);
    // A sighting adds to the entries of the run, not to the saved accounts.
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM network;"), "0");
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/server-announce-run";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace server_announce_run
}  // namespace ovix::mp::host::testing
