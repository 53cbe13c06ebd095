// A Chromecast receiver as a user meets it, in the real program (headless,
// 480x800, `--net-if kx0`, `--cast-roots` at the test's root) in one start,
// against the test's minimal receiver in the peers' namespace (framed with
// the published Cast channel messages, every frame of the player's read back
// by them), announced by python3-zeroconf as "_googlecast._tcp": the
// renderer chooser lists it (its "fn", "md" and address); its row tapped, a
// track played to it gives
// the sender's sequence (authentication, CONNECT, GET_STATUS, LAUNCH,
// CONNECT and PING to the application's transport, LOAD "audio/flac" of the
// control point's stream, PLAY), and the stream the receiver fetched is the
// track as `flac -d` gives it, at 24 bits (the output's dither off). In a
// second track the receiver's PAUSED pauses the player and its PLAYING plays
// on, the player's volume set to 0.5 reaches it as SET_VOLUME 0.5, and its
// IDLE "ERROR" hands the output back to the local device.
// A second start in the same home, "OutReplaceDevVolume" on, with a roots
// file the receiver rewrites at each connection: with no roots, an unrelated
// root, a wrong signature and an AuthError answer nothing goes out past the
// challenge, nothing is fetched, the log says why, the "failed" notice shows
// and the output goes back to the local device at once, the track playing on
// there; so it does, each on a connection of its own, for a receiver that
// accepts and never answers (the window going on meanwhile) and for answers
// to the load of 0xFFFFFFFF and 64 KiB + 1 bytes; then the right root: the
// volume stored in the first start (0.5) goes to the receiver at its first
// status, and the receiver's CLOSE ends the channel and hands the output
// back, playback going on locally, with no other connection made.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

constexpr const char* kAnnouncement =
    R"([{"address": "10.99.0.2", "instance": "Fixture-Cast-5e6f", "properties": )"
    R"({"fn": "Fixture Speaker", "md": "Chromecast Audio", "ic": "/setup/icon.png"}}])";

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

// Where the fetched stream (FLAC, 24 bits) holds the track (16 bits): from
// the track's first sample in it, every sample of the track times 256.
// Prints "same N" (N samples compared) or what differs.
constexpr const char* kCompare = R"(
import subprocess, sys
import numpy as np
def raw(path):
    return subprocess.run(['flac', '-s', '-F', '-d', '-c', '--force-raw-format', '--endian=little',
                           '--sign=signed', path], capture_output=True).stdout
ref = np.frombuffer(raw(sys.argv[1]), dtype='<i2').astype(np.int64)
b = np.frombuffer(raw(sys.argv[2]), dtype=np.uint8)
b = b[:len(b) // 3 * 3].reshape(-1, 3).astype(np.int64)
got = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
got = np.where(got >= 1 << 23, got - (1 << 24), got)
want = ref * 256
loud = np.nonzero(got != 0)[0]
if len(loud) == 0:
    print('silent, %d samples' % len(got)); sys.exit(0)
start = int(loud[0]) - int(np.nonzero(want != 0)[0][0])
start -= start % 2
if start < 0 or start + len(want) > len(got):
    print('track from %d of %d samples, %d long' % (start, len(got), len(want))); sys.exit(0)
d = np.abs(got[start:start + len(want)] - want)
print('same %d' % len(want) if d.max() == 0 else 'differs %d at %d' % (d.max(), int(np.argmax(d))))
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
        receiver_ = kt::cast::StartFakeReceiver(net_, certs_, dir_, "10.99.0.2", "cast-receiver",
                                                kAnnouncement);
        kt::WriteFile(dir_ + "/mode", std::string("player\n"));
        kt::WriteFile(s + "/cast_sequence.py", std::string(kSequence));
        kt::WriteFile(s + "/cast_compare.py", std::string(kCompare));
        short_ = s + "/cast-short.flac";
        long_ = s + "/cast-long.flac";
        if (!kt::Run(
                {"/bin/sh", "-c",
                 "sox -n -r 44100 -c 2 -b 16 '" + short_ +
                     "' synth 2 whitenoise gain -3 && metaflac --set-tag='TITLE=Cast Short' '" +
                     short_ + "' && sox -n -r 44100 -c 2 -b 16 '" + long_ +
                     "' synth 6 whitenoise gain -6 && metaflac --set-tag='TITLE=Cast Long' '" +
                     long_ + "'"})) {
            why_ = "sox made no track";
            net_ = nullptr;
            return;
        }
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        if (receiver_ > 0) net_->Stop(receiver_);
        receiver_ = -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(receiver_, 0) << net_->ReadLog("cast-receiver");
        ASSERT_NE(net_->ReadLog("cast-receiver").find("registered"), std::string::npos)
            << net_->ReadLog("cast-receiver");
    }

    // Hands the receiver one status to send (it polls for the file).
    static void Say(const std::string& json) {
        kt::WriteFile(dir_ + "/say.tmp", json + "\n");
        std::filesystem::rename(dir_ + "/say.tmp", dir_ + "/say");
    }

    static PeerNetwork* net_;
    static std::string why_, certs_, dir_, short_, long_;
    static pid_t receiver_;
};
PeerNetwork* CastOutputRun::net_ = nullptr;
std::string CastOutputRun::why_;
std::string CastOutputRun::certs_;
std::string CastOutputRun::dir_;
std::string CastOutputRun::short_;
std::string CastOutputRun::long_;
pid_t CastOutputRun::receiver_ = -1;

// As in the UPnP output's run: rows 80 high from y 220, the bar at 773; the
// hardware set-up's dither switch once its list is scrolled to its end.
constexpr int kFirstRowY = 260, kBarY = 773, kDitherSwitchX = 465, kDitherSwitchY = 419;

TEST_F(CastOutputRun, TheChosenReceiverPlaysAndFollowsItsStatus) {
    ProgramSandbox box("cast-output-run");
    ASSERT_TRUE(box.root.ok());
    const std::string chooser = box.root.File("chooser.txt");
    const std::string outWav = box.root.File("OUT.wav");
    const std::string steps =
        ScriptLanguageDone() +  // the language: Done, the source prompt
        // The dither off: the stream then carries the track itself.
        "dialog HW-SETUP\nframes 20\nmove 240 500\nwheel 5\nframes 30\n" +
        ScriptTap(kDitherSwitchX, kDitherSwitchY) + "frames 10\n" + ScriptTap(373, kBarY) +
        "frames 20\ndialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes "
        "20\ndump " +
        ScriptWord(chooser) + "\n" + ScriptTap(240, kFirstRowY) +
        "await \"network output: to the renderer\"\nopen \"" + short_ +
        "\"\nawait \"now playing position 2000 ms, 0 ms left\"\nframes 10 1500\nopen \"" + long_ +
        "\"\nawait \"track change: \\\"Cast Long\\\"\"\n"
        // The volume at 0.5 while it plays; the receiver then pauses, plays
        // on and fails (the test makes it say so).
        "frames 10 1000\ncmd 12 1 5000 2 0\n"
        "await \"network output: back to the local device\"\nframes 10 500\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + outWav, "--net-if", "kx0",
                              "--cast-roots", certs_ + "/root.pem", "--script", script, "--run-ms",
                              "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);

    // The receiver's statuses, each once the player stands where it should:
    // PAUSED while the second track plays, PLAYING once the player stopped
    // (state 0), the error once it plays again (state 1).
    int said = 0;
    size_t pausedAt = std::string::npos, playedAt = std::string::npos;
    for (int i = 0; i < 900 && said < 3; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        if (log.find("script done") != std::string::npos) break;
        const size_t second = log.find("track change: \"Cast Long\"");
        const std::string received = ReadWholeFile(dir_ + "/log.jsonl");
        if (second == std::string::npos || received.find("SET_VOLUME") == std::string::npos) {
            ::usleep(100000);
            continue;
        }
        if (said == 0) {
            pausedAt = log.size();
            Say(R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 3, "playerState": "PAUSED"}]})");
            ++said;
        } else if (said == 1 && log.find("now playing: state 0", pausedAt) != std::string::npos) {
            playedAt = log.size();
            Say(R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 3, "playerState": "PLAYING"}]})");
            ++said;
        } else if (said == 2 && log.find("now playing: state 1", playedAt) != std::string::npos) {
            Say(R"({"type": "MEDIA_STATUS", "status": [{"mediaSessionId": 3, "playerState": "IDLE", "idleReason": "ERROR"}]})");
            ++said;
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    const std::string received = ReadWholeFile(dir_ + "/log.jsonl");
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log << received;
    EXPECT_EQ(said, 3) << log << received;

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

    // Every frame the player wrote is one the published message classes
    // read back to the same bytes, each to a destination it connected to.
    EXPECT_EQ(received.find("\"bad_frame\""), std::string::npos) << received;
    EXPECT_EQ(received.find("\"unconnected\""), std::string::npos) << received;

    // The sender's sequence on its first connection.
    std::string sequence;
    ASSERT_TRUE(
        kt::RunPythonCapture({net_->state() + "/cast_sequence.py", dir_ + "/log.jsonl"}, sequence));
    EXPECT_EQ(sequence.substr(0, sequence.find("LOAD")),
              "auth\nCONNECT\nGET_STATUS id 1\nLAUNCH\nCONNECT to web-7\nPING to web-7\n")
        << sequence << received;
    EXPECT_NE(sequence.find("LOAD audio/flac to web-7\nPLAY to web-7\n"), std::string::npos)
        << sequence;
    EXPECT_NE(received.find("\"contentId\": \"http://10.99.0.1:49559/cli/stream.flac\""),
              std::string::npos)
        << received;

    // The first stream the receiver fetched is the short track at 24 bits.
    std::string same;
    ASSERT_TRUE(kt::RunPythonCapture(
        {net_->state() + "/cast_compare.py", short_, dir_ + "/fetched-1.bin"}, same));
    EXPECT_EQ(same.substr(0, 5), "same ") << same << received;

    // The receiver's pause and play moved the player; the volume reached it;
    // its error handed the output back.
    const size_t second = log.find("track change: \"Cast Long\"");
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(pausedAt, std::string::npos) << log;
    EXPECT_NE(log.find("now playing: state 0", pausedAt), std::string::npos) << log;
    ASSERT_NE(playedAt, std::string::npos) << log;
    EXPECT_NE(log.find("now playing: state 1", playedAt), std::string::npos) << log;
    EXPECT_NE(received.find("\"type\": \"SET_VOLUME\", \"volume\": {\"level\": 0.5"),
              std::string::npos)
        << received;
    EXPECT_NE(log.find("network output: back to the local device", second), std::string::npos)
        << log;
    EXPECT_NE(log.find("cast: the receiver's player stopped with an error"), std::string::npos)
        << log;

    if (kt::LeftOutUnderSanitizers("the Cast run's second start",
                                   "CastSession drives the refusals, the first status's "
                                   "volume and the receiver's CLOSE there"))
        return;
    // A later start in the same home, "OutReplaceDevVolume" on and the roots
    // file one the receiver rewrites at each connection (its plan): no roots,
    // an unrelated root, then the right root with a wrong signature and with
    // an AuthError answer; then a receiver that accepts and never answers,
    // and two that answer the load with a frame of 0xFFFFFFFF and of 64 KiB
    // and one byte; last the right root and an honest answer, which the
    // receiver then closes.
    const std::string roots = dir_ + "/roots.pem";
    kt::WriteFile(roots, std::string());
    kt::WriteFile(dir_ + "/plan",
                  std::string("player -\nplayer other.pem\nbadsig root.pem\nautherror root.pem\n"
                              "stall root.pem\nlen_ffffffff root.pem\nlen_64k1 root.pem\n"
                              "player root.pem\n"));
    const size_t firstStart = received.size();
    const std::string choose =
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"network output: to the renderer\"\n";
    // The track plays on the local device after each refusal, so the next
    // choice opens the receiver at once; the long track again before the
    // last one, so that it has time to play.
    const std::string refused =
        "await \"cast: receiver not authenticated\"\n"
        "await \"network output: back to the local device\"\nframes 10\n";
    std::string steps2 = "frames 30\n" + choose + "open \"" + long_ + "\"\n" + refused;
    for (int attempt = 1; attempt < 4; ++attempt) steps2 += choose + refused;
    // While the stalled receiver holds its connection (10 s) the window
    // goes on: the second of two frame steps starts (and logs its line)
    // only once the first ran its 20 frames, and the chooser opened
    // meanwhile lists its rows (the connected receiver's key is read
    // without waiting for the load), long before the connection gives up.
    // Then the two broken answers to the load.
    const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const std::string kStallFailed = "cast: TLS handshake with [10.99.0.2]:8009 failed";
    const std::string back = "\"\nawait \"network output: back to the local device\"\nframes 10\n";
    steps2 += choose + "frames 20\n";
    const int stalledFramesLine = lines(steps2) + 1;
    steps2 += "frames 1\n";
    const int stalledChooserLine = lines(steps2) + 1;
    steps2 +=
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nkey Escape\n"
        "frames 10\nawait \"" +
        kStallFailed + back;
    for (const char* refused :
         {"cast: frame of 4294967295 bytes refused", "cast: frame of 65537 bytes refused"})
        steps2 += choose + "await \"" + refused + back;
    steps2 += "open \"" + long_ + "\"\nawait \"track change: \\\"Cast Long\\\"\"\n" + choose +
              "await \"cast: the receiver closed the connection\"\n"
              "await \"network output: back to the local device\"\nframes 10 1000\n";
    WriteText(script, steps2);
    const std::string log2Path = box.root.File("second.log");
    const pid_t program2 = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + outWav, "--net-if", "kx0",
                              "--cast-roots", roots, "--setting", "OutReplaceDevVolume=1",
                              "--script", script, "--run-ms", "90000", "--log", log2Path}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out2.txt"), box.root.File("err2.txt"));
    ASSERT_GT(program2, 0);
    // Once the last connection has loaded the stream, the receiver closes it.
    constexpr const char* kLast = "\"accepted\": \"player root.pem\"";
    bool closed = false;
    for (int i = 0; i < 900 && !closed; ++i) {
        if (ReadWholeFile(log2Path).find("script done") != std::string::npos) break;
        const std::string sent = ReadWholeFile(dir_ + "/log.jsonl").substr(firstStart);
        const size_t last = sent.find(kLast);
        if (last != std::string::npos && sent.find("\"LOAD\"", last) != std::string::npos) {
            Say(R"({"_ns": "urn:x-cast:com.google.cast.tp.connection", "type": "CLOSE"})");
            closed = true;
        }
        ::usleep(100000);
    }
    const bool ran2 = WaitBounded(program2, 60000) == 0;
    const std::string log2 = ReadWholeFile(log2Path);
    const std::string received2 = ReadWholeFile(dir_ + "/log.jsonl").substr(firstStart);
    EXPECT_TRUE(ran2) << log2;
    EXPECT_TRUE(closed) << log2 << received2;
    EXPECT_NE(log2.find("script done: stopping"), std::string::npos) << log2 << received2;

    EXPECT_EQ(received2.find("\"bad_frame\""), std::string::npos) << received2;
    EXPECT_EQ(received2.find("\"unconnected\""), std::string::npos) << received2;

    // Each refused receiver: its challenge and nothing more, nothing
    // fetched, and the reason in the log, in the plan's order.
    std::vector<std::string> connections;
    for (size_t at = received2.find("\"accepted\""); at != std::string::npos;) {
        const size_t next = received2.find("\"accepted\"", at + 1);
        connections.push_back(received2.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    ASSERT_EQ(connections.size(), 8u) << received2;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(CountOf(connections[i], "\"binary\""), 1u) << connections[i];
        EXPECT_EQ(connections[i].find("\"msg\""), std::string::npos) << connections[i];
        EXPECT_EQ(connections[i].find("\"fetched"), std::string::npos) << connections[i];
    }

    // The stalled receiver heard nothing but the TLS hello, and the window
    // went on meanwhile; the two broken answers ended their loads, each on
    // a connection of its own.
    EXPECT_EQ(connections[4].find("\"msg\""), std::string::npos) << connections[4];
    EXPECT_NE(connections[4].find("\"closed\": \"stalled\""), std::string::npos) << connections[4];
    const size_t framesRan =
        log2.find("script line " + std::to_string(stalledFramesLine) + ": frames");
    ASSERT_NE(framesRan, std::string::npos) << log2;
    EXPECT_LT(framesRan, log2.find(kStallFailed)) << log2;
    const size_t chooserOpened =
        log2.find("script line " + std::to_string(stalledChooserLine) + ": dialog");
    ASSERT_NE(chooserOpened, std::string::npos) << log2;
    EXPECT_LT(log2.find("renderer chooser: 1 listed", chooserOpened), log2.find(kStallFailed))
        << log2;
    for (size_t i = 5; i < 7; ++i)
        EXPECT_EQ(CountOf(connections[i], "\"type\": \"LOAD\""), 1u) << connections[i];
    size_t why = 0;
    for (const char* reason :
         {"device authentication failed: no trusted cast roots",
          "device authentication failed: the device certificate does not chain to a trusted root",
          "device authentication failed: the signature over the receiver's certificate does not "
          "verify"}) {
        why = log2.find(reason, why);
        EXPECT_NE(why, std::string::npos) << reason << "\n" << log2;
        if (why == std::string::npos) break;
    }
    EXPECT_EQ(CountOf(log2, "cast: receiver not authenticated; nothing more is sent"), 4u) << log2;
    EXPECT_EQ(CountOf(log2, "notice NOTIFY__FAILED"), 7u) << log2;

    // The honest one: the player's volume stored from the first start (0.5)
    // replaces the receiver's own at its first status, before the load.
    const std::string& honest = connections[7];
    const size_t volume = honest.find("\"type\": \"SET_VOLUME\", \"volume\": {\"level\": 0.5");
    EXPECT_NE(volume, std::string::npos) << honest;
    EXPECT_LT(volume, honest.find("\"LOAD\"")) << honest;
    // Its CLOSE: the player left the output, the channel ended, and no
    // other connection was made.
    const size_t closeSaid = honest.find("\"said\": {\"type\": \"CLOSE\"");
    ASSERT_NE(closeSaid, std::string::npos) << honest;
    EXPECT_NE(honest.find("\"closed\"", closeSaid), std::string::npos) << honest;
    const size_t leftAt = log2.find("cast: the receiver closed the connection");
    ASSERT_NE(leftAt, std::string::npos) << log2;
    const size_t localAt = log2.find("network output: back to the local device", leftAt);
    EXPECT_NE(localAt, std::string::npos) << log2;
    // Playback goes on, on the local device.
    EXPECT_NE(log2.find("output reopened: driver 0, result 0, playing", localAt), std::string::npos)
        << log2;
    EXPECT_EQ(received2.find("\"accepted\"", received2.find(kLast) + 1), std::string::npos)
        << received2;
}

}  // namespace cast_output_run
}  // namespace ovix::mp::host::testing
