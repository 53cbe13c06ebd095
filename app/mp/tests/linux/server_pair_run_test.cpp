// Two media servers of one name as a listener meets them, in the real
// program (headless, 480x800, `--net-if kx0`) against two minidlna in the
// peers' namespace that announce the same friendly name from different UDNs,
// ports and folders. The server chooser lists both, each row told apart by
// its address; each row opens its own server's folders in the folder
// browser. One server says goodbye (SIGTERM): the chooser keeps the other.
// Then the other is killed without a word (SIGKILL) and started again with
// its UDN on another port while the first comes back: the chooser lists
// both again and the moved server's row opens its folders from where it
// listens now. One run; and a folder whose server stops in its pages.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace server_pair_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kName = "Twin Server";
// Rows 80 units high from y 220 at 480 x 800.
constexpr int kFirstRowY = 260, kRowHeight = 80;

struct STwin {
    const char* udn;
    const char* folder;  // its media folder's name, and the start of its sub-folder's
    int port;
    pid_t pid = -1;
};

class ServerPairRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        for (const STwin& twin : twins_) {
            const std::string disc = Media(twin) + "/" + twin.folder + " Disc";
            std::filesystem::create_directories(disc);
            if (!kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16",
                          disc + "/one.flac", "synth", "0.5", "sine", "440"})) {
                why_ = "sox made no track";
                net_ = nullptr;
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }
    // The twins leave with their case: another case's program would list
    // them too.
    void TearDown() override {
        for (STwin& twin : twins_) {
            if (twin.pid > 0) net_->Stop(twin.pid);
            twin.pid = -1;
        }
    }

    static std::string Media(const STwin& twin) {
        return net_->state() + "/twins/" + twin.folder + " Songs";
    }

    // minidlna serving the twin's folder as the root's containers, named
    // kName, on `port`; a fresh database and log each start, so that its
    // scan's end can be waited for. The pid once the scan is done, or -1.
    static pid_t StartTwin(const STwin& twin, int port) {
        const std::string s = net_->state();
        const std::string tag = std::string(twin.folder) + "-" + std::to_string(port);
        const std::string conf = s + "/twin-" + tag + ".conf";
        const std::string logs = s + "/twin-logs-" + tag;
        std::filesystem::remove_all(logs);
        std::filesystem::remove_all(s + "/twin-db-" + tag);
        kt::WriteFile(conf, "media_dir=A," + Media(twin) +
                                "\nnetwork_interface=kx1\nport=" + std::to_string(port) +
                                "\nfriendly_name=" + kName + "\nuuid=" + std::string(twin.udn + 5) +
                                "\ndb_dir=" + s + "/twin-db-" + tag + "\nlog_dir=" + logs +
                                "\ninotify=no\nroot_container=B\nnotify_interval=60\n");
        const pid_t pid = net_->StartListening(
            "minidlna-" + tag,
            {"/usr/sbin/minidlnad", "-S", "-f", conf, "-P", s + "/twin-" + tag + ".pid"},
            PeerNetwork::kPeerAddresses[0], port);
        for (int i = 0; i < 300 && pid > 0; ++i) {
            if (ReadWholeFile(logs + "/minidlna.log")
                    .find("Scanning " + Media(twin) + " finished") != std::string::npos)
                return pid;
            ::usleep(100000);
        }
        if (pid > 0) net_->Stop(pid);
        return -1;
    }

    static PeerNetwork* net_;
    static std::string why_;
    static STwin twins_[2];
};

PeerNetwork* ServerPairRun::net_ = nullptr;
std::string ServerPairRun::why_;
STwin ServerPairRun::twins_[2] = {
    {"uuid:5477696e-2d41-4d69-9d41-00000000a001", "Alpha", 8211},
    {"uuid:5477696e-2d42-4d69-9d41-00000000b002", "Beta", 8212},
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& t : texts) joined += t + "|";
    return joined;
}

// The rows of a dump that begin with `prefix`.
size_t Starting(const std::vector<std::string>& rows, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; }));
}

TEST_F(ServerPairRun, TwoServersOfOneNameAreToldApartAndEachOpensItsOwn) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "MediaServerPeer drives the discovery and BadMediaServer a server that moves there");
    for (STwin& twin : twins_) {
        twin.pid = StartTwin(twin, twin.port);
        ASSERT_GT(twin.pid, 0) << net_->ReadLog(std::string("minidlna-") + twin.folder + "-" +
                                                std::to_string(twin.port));
    }
    ProgramSandbox box("server-pair-run");
    ASSERT_TRUE(box.root.ok());
    const std::string chooser = box.root.File("chooser.txt"), first = box.root.File("first.txt"),
                      second = box.root.File("second.txt"), left = box.root.File("left.txt"),
                      back = box.root.File("back.txt"), moved = box.root.File("moved.txt");
    // The folder browser's dumps are taken as its frame is (`now`): on a
    // server it comes to no steady frame within a picture's 10 s.
    const std::string listed = "await \"folder browser: the \"\nframes 20\n";
    std::string steps =
        "frames 20\ndialog UPNP-DLNA\nawait \"server chooser: 2 listed\"\nframes 20\ndump " +
        ScriptWord(chooser) + "\n" + ScriptTap(240, kFirstRowY) +
        "await \"server chooser: browsing\"\n" + listed + "dump " + ScriptWord(first) + " now" +
        "\nkey Escape\nawait \"server chooser: 2 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY + kRowHeight) + "await \"server chooser: browsing\"\n" + listed +
        "dump " + ScriptWord(second) + " now" +
        "\nkey Escape\nawait \"server chooser: 2 listed\"\n"
        // The test stops the second row's server.
        "await \"server chooser: 1 listed\"\nframes 20\ndump " +
        ScriptWord(left) + "\n";
    // Once that dump is taken, the test kills the first row's server, starts
    // it on another port, then the second row's again.
    const std::string afterLeft =
        "script line " + std::to_string(std::count(steps.begin(), steps.end(), '\n') + 1) + ":";
    steps += "await \"server chooser: 2 listed\"\nframes 20\ndump " + ScriptWord(back) + "\n" +
             ScriptTap(240, kFirstRowY) + "await \"server chooser: browsing\"\n" + listed +
             "dump " + ScriptWord(moved) + " now\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "120000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);

    // Which twin the chooser lists first (its rows go by the devices' keys).
    int top = -1;
    bool stopped = false, restarted = false;
    size_t stoppedAt = 0;
    std::string why;
    for (int i = 0; i < 1200; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        if (log.find("script done") != std::string::npos) break;
        if (top < 0 && log.find("script line 6:") != std::string::npos) {
            const std::string rows = Joined(ShownWindowTexts(ReadObjectTree(chooser), "UPnP/DLNA"));
            const size_t a = rows.find(":" + std::to_string(twins_[0].port));
            const size_t b = rows.find(":" + std::to_string(twins_[1].port));
            if (a == std::string::npos || b == std::string::npos) {
                why = "the chooser does not show both addresses: " + rows;
                break;
            }
            top = a < b ? 0 : 1;
        }
        if (top >= 0 && !stopped && CountOf(log, "server chooser: 2 listed") >= 3) {
            // The chooser's own first fills may have said "1 listed" before.
            stoppedAt = log.size();
            net_->Stop(twins_[1 - top].pid);
            stopped = true;
        }
        if (stopped && !restarted && log.find(afterLeft, stoppedAt) != std::string::npos) {
            STwin& gone = twins_[top];
            ::kill(gone.pid, SIGKILL);
            net_->Stop(gone.pid);
            gone.pid = StartTwin(gone, gone.port + 10);
            twins_[1 - top].pid = StartTwin(twins_[1 - top], twins_[1 - top].port);
            restarted = true;
            if (gone.pid <= 0 || twins_[1 - top].pid <= 0) {
                why = "a server did not start again";
                break;
            }
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(why.empty()) << why << log;
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    ASSERT_GE(top, 0) << log;

    // Both rows under the one name, each with the address it serves from.
    const std::vector<std::string> rows = ShownWindowTexts(ReadObjectTree(chooser), "UPnP/DLNA");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(kName)), 2) << Joined(rows);
    for (const STwin& twin : twins_) {
        EXPECT_NE(Joined(rows).find(std::string(PeerNetwork::kPeerAddresses[0]) + ":" +
                                    std::to_string(twin.port)),
                  std::string::npos)
            << Joined(rows);
    }
    // Each row opened its own server's folders, and only those.
    const char* mine[2] = {twins_[top].folder, twins_[1 - top].folder};
    const std::string dumps[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::string> shown = ShownWindowTexts(ReadObjectTree(dumps[i]), "PL-DIR");
        EXPECT_GE(Starting(shown, mine[i]), 1u) << Joined(shown);
        EXPECT_EQ(Starting(shown, mine[1 - i]), 0u) << Joined(shown);
    }
    // The one that said goodbye went; the other stayed.
    const std::string stayed = Joined(ShownWindowTexts(ReadObjectTree(left), "UPnP/DLNA"));
    EXPECT_EQ(CountOf(stayed, kName), 1u) << stayed << log;
    EXPECT_NE(stayed.find(":" + std::to_string(twins_[top].port)), std::string::npos) << stayed;
    // Both again, the moved one at its new port, and its row opens its
    // folders there.
    const std::string again = Joined(ShownWindowTexts(ReadObjectTree(back), "UPnP/DLNA"));
    EXPECT_NE(again.find(":" + std::to_string(twins_[top].port + 10)), std::string::npos) << again;
    const std::vector<std::string> reached = ShownWindowTexts(ReadObjectTree(moved), "PL-DIR");
    EXPECT_GE(Starting(reached, mine[0]), 1u) << Joined(reached) << log;
    EXPECT_EQ(log.find("cannot be listed"), std::string::npos) << log;
}

// A folder of 1,200 folders whose server ends the connection unanswered when
// its second page is asked for (as a server killed then): the browser says
// the folder is not listed and stays at the server's top folders, showing
// none of the first page's folders as if they were the whole folder.
TEST_F(ServerPairRun, AFolderWhoseServerStopsInItsPagesIsNotListed) {
    KESTROV_SKIP_UNDER_SANITIZERS("BadMediaServer drives the same paging there");
    constexpr const char* kUdn = "uuid:5477696e-2d43-4d69-9d41-00000000c003";
    const char* host = PeerNetwork::kPeerAddresses[1];
    const pid_t server = net_->StartListening(
        "many-cut",
        {"/usr/bin/python3",
         std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/fake_media_server.py", host, "8320",
         kUdn, "--many=cut"},
        host, 8320);
    ASSERT_GT(server, 0) << net_->ReadLog("many-cut");
    ProgramSandbox box("server-cut-run");
    ASSERT_TRUE(box.root.ok());
    const std::string tops = box.root.File("tops.txt"), cut = box.root.File("cut.txt");
    const std::string steps =
        "frames 20\ndialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\n"
        "frames 20\n" +
        ScriptTap(240, kFirstRowY) +
        "await \"folder browser: the server's folders are listed\"\n"
        "frames 20\ndump " +
        ScriptWord(tops) + " now\n" + ScriptTap(240, kFirstRowY) +
        "await \"folder browser: the folder on the server\"\nframes 20\n"
        "dump " +
        ScriptWord(cut) + " now\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran = kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "60000", "--log", box.Log()}));
    net_->Stop(server);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("/Many\" cannot be listed"), std::string::npos) << log;
    EXPECT_NE(log.find("Many: the server answered 512 entries and stopped; not listed"),
              std::string::npos)
        << log;
    EXPECT_EQ(Joined(ShownWindowTexts(ReadObjectTree(tops), "PL-DIR")).find("Many"), 0u);
    // Over the browser, which still shows the top folder and none of the
    // first page's.
    const std::vector<SDumpedObject> tree = ReadObjectTree(cut);
    const std::string shown = Joined(ShownWindowTexts(tree, "PL-DIR"));
    EXPECT_NE(shown.find("Many"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Folder 0"), std::string::npos) << shown;
    bool notice = false;
    for (const SDumpedObject& o : tree)
        notice = notice || (o.shown && o.text.find("NOT LISTED") != std::string::npos);
    EXPECT_TRUE(notice) << log;
}

}  // namespace server_pair_run
}  // namespace ovix::mp::host::testing
