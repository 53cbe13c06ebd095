// A Chromecast receiver as a user meets it, in the real program (headless,
// 480x800, `--net-if kx0`, `--cast-roots` at the test's root) in one start,
// against the test's minimal receiver in the peers' namespace, announced by
// python3-zeroconf as "_googlecast._tcp": the renderer chooser lists it
// (its "fn", "md" and address); its row tapped, a track played to it gives
// the sender's sequence (authentication, CONNECT, GET_STATUS, LAUNCH,
// CONNECT and PING to the application's transport, LOAD "audio/flac" of the
// control point's stream, PLAY), and the receiver's IDLE "ERROR" hands the
// output back to the local device.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../upnp/cast/cast_fixtures.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace cast_output_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kAnnouncer = R"(
import socket, time
from zeroconf import IPVersion, ServiceInfo, Zeroconf
zc = Zeroconf(interfaces=['10.99.0.2'], ip_version=IPVersion.V4Only)
zc.register_service(ServiceInfo(
    '_googlecast._tcp.local.', 'Fixture-Cast-5e6f._googlecast._tcp.local.',
    addresses=[socket.inet_aton('10.99.0.2')], port=8009,
    properties={'fn': 'Fixture Speaker', 'md': 'Chromecast Audio', 'ic': '/setup/icon.png'},
    server='Fixture-Cast-5e6f.local.'))
print('registered', flush=True)
while True:
    time.sleep(1)
)";

// The first connection's messages as the receiver logged them, one a line:
// "auth" for the binary authentication (with its request id when a JSON
// one came), else the type, then " to DST" when not sent to the platform.
constexpr const char* kSequence = R"(
import json, sys
began = False
for line in open(sys.argv[1]):
    e = json.loads(line)
    began = began or 'binary' in e
    if not began:
        continue
    if 'closed' in e:
        break
    if 'binary' in e:
        print('auth')
    elif 'msg' in e:
        m = e['msg']
        t = m.get('type', '?')
        if t == 'PONG':
            continue
        if t == 'LOAD':
            t += ' ' + m['media']['contentType']
        if e['dst'] != 'receiver-0':
            t += ' to ' + e['dst']
        if t.startswith('GET_STATUS'):
            t += ' id %d' % m.get('requestId', -1)
        print(t)
)";

class CastOutputRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        ::signal(SIGPIPE, SIG_IGN);
        certs_ = kt::cast::CastChain();
        if (certs_.empty()) {
            why_ = "no cast certificate chain";
            net_ = nullptr;
            return;
        }
        const std::string s = net_->state();
        dir_ = s + "/cast-output";
        std::filesystem::remove_all(dir_);
        receiver_ = kt::cast::StartFakeReceiver(net_, certs_, dir_, "10.99.0.2", "cast-receiver");
        kt::WriteFile(dir_ + "/mode", std::string("player\n"));
        kt::WriteFile(s + "/cast_announce.py", std::string(kAnnouncer));
        kt::WriteFile(s + "/cast_sequence.py", std::string(kSequence));
        announcer_ = net_->Start("cast-announcer", {"/usr/bin/python3", s + "/cast_announce.py"});
        long_ = s + "/cast-long.flac";
        if (!kt::Run({"/bin/sh", "-c",
                      "sox -n -r 44100 -c 2 -b 16 '" + long_ +
                          "' synth 6 whitenoise gain -6 && metaflac --set-tag='TITLE=Cast Long' '" +
                          long_ + "'"})) {
            why_ = "sox made no track";
            net_ = nullptr;
            return;
        }
        for (int i = 0;
             i < 200 && net_->ReadLog("cast-announcer").find("registered") == std::string::npos;
             ++i)
            ::usleep(50000);
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        if (announcer_ > 0) net_->Stop(announcer_);
        if (receiver_ > 0) net_->Stop(receiver_);
        announcer_ = receiver_ = -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(receiver_, 0) << net_->ReadLog("cast-receiver");
        ASSERT_NE(net_->ReadLog("cast-announcer").find("registered"), std::string::npos)
            << net_->ReadLog("cast-announcer");
    }

    // Hands the receiver one status to send (it polls for the file).
    static void Say(const std::string& json) {
        kt::WriteFile(dir_ + "/say.tmp", json + "\n");
        std::filesystem::rename(dir_ + "/say.tmp", dir_ + "/say");
    }

    static PeerNetwork* net_;
    static std::string why_, certs_, dir_, long_;
    static pid_t receiver_, announcer_;
};
PeerNetwork* CastOutputRun::net_ = nullptr;
std::string CastOutputRun::why_;
std::string CastOutputRun::certs_;
std::string CastOutputRun::dir_;
std::string CastOutputRun::long_;
pid_t CastOutputRun::receiver_ = -1;
pid_t CastOutputRun::announcer_ = -1;

// As in the UPnP output's run: rows 80 high from y 220, the bar at 773.
constexpr int kFirstRowY = 260, kBarY = 773;

TEST_F(CastOutputRun, TheChosenReceiverPlaysAndFollowsItsStatus) {
    ProgramSandbox box("cast-output-run");
    ASSERT_TRUE(box.root.ok());
    const std::string chooser = box.root.File("chooser.txt");
    const std::string outWav = box.root.File("OUT.wav");
    const std::string steps =
        "frames 30\n" + ScriptTap(373, kBarY) +  // the language: Done
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\ndump " +
        chooser + "\n" + ScriptTap(240, kFirstRowY) +
        "await \"network output: to the renderer\"\nopen \"" + long_ +
        "\"\nawait \"track change: \\\"Cast Long\\\"\"\n"
        // The receiver fails (the test makes it say so).
        "await \"network output: back to the local device\"\nframes 10 500\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + outWav, "--net-if", "kx0",
                              "--cast-roots", certs_ + "/root.pem", "--script", script, "--run-ms",
                              "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);

    // The receiver's error, once it has been told to play.
    bool said = false;
    for (int i = 0; i < 900 && !said; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        if (log.find("script done") != std::string::npos) break;
        if (log.find("track change: \"Cast Long\"") != std::string::npos &&
            ReadWholeFile(dir_ + "/log.jsonl").find("\"type\": \"PLAY\"") != std::string::npos) {
            Say(R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 3, "playerState": "IDLE", "idleReason": "ERROR"}]})");
            said = true;
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    const std::string received = ReadWholeFile(dir_ + "/log.jsonl");
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log << received;
    EXPECT_TRUE(said) << log << received;

    // The chooser: the receiver's name, model and address.
    const std::string rows = [&] {
        std::string out;
        for (const std::string& t : ShownWindowTexts(ReadObjectTree(chooser), "UPnP/DLNA-OUTPUT"))
            out += t + "\n";
        return out;
    }();
    EXPECT_NE(rows.find("Fixture Speaker"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Chromecast Audio"), std::string::npos) << rows;
    EXPECT_NE(rows.find("10.99.0.2:8009"), std::string::npos) << rows;

    // The sender's sequence on its first connection.
    std::string sequence;
    ASSERT_TRUE(kt::RunCapture(
        {"/usr/bin/python3", net_->state() + "/cast_sequence.py", dir_ + "/log.jsonl"}, sequence));
    EXPECT_EQ(sequence.substr(0, sequence.find("LOAD")),
              "auth\nCONNECT\nGET_STATUS id 1\nLAUNCH\nCONNECT to web-7\nPING to web-7\n")
        << sequence << received;
    EXPECT_NE(sequence.find("LOAD audio/flac to web-7\nPLAY to web-7\n"), std::string::npos)
        << sequence;
    EXPECT_NE(received.find("\"contentId\": \"http://10.99.0.1:49559/cli/stream.flac\""),
              std::string::npos)
        << received;

    // The receiver's error handed the output back.
    const size_t second = log.find("track change: \"Cast Long\"");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("network output: back to the local device", second), std::string::npos)
        << log;
    EXPECT_NE(log.find("cast: the receiver's player stopped with an error"), std::string::npos)
        << log;
}

}  // namespace cast_output_run
}  // namespace ovix::mp::host::testing
