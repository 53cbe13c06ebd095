// A UPnP renderer that answers late, as a user meets it, in the real program
// (headless, `--net-if kx0`) against a renderer in the private peer network
// (held_renderer.py) while a local track plays: chosen in the renderer
// chooser, the renderer holds its answers to PrepareForConnection, GetVolume,
// the subscription to its events and SetAVTransportURI, each until a script
// step came after it arrived (10 s at most). Every step comes while the
// answer waits (the main loop runs on), the calls come in the output's
// order, and the renderer is given the stream and plays it. Chosen again,
// it holds its answer to PrepareForConnection until the user has gone back
// to the local output with the top strip's output button: the choice is
// left at once, and once the renderer answers it hears only the end of the
// connection, no volume question, no subscription, no stream.
// A renderer chosen while a track plays locally, which takes two seconds of
// the stream and then reads no more, its connection left open (as a
// renderer unplugged leaves it): playback stands while the stream is not
// read, the stream watchdog says the reader stopped reading and hands the
// output back to the local device, and the rest of the track plays there to
// its end. OUT.wav, as sox reads it, is one file that holds what played
// before the renderer and what played after it.
// A renderer whose first GetProtocolInfo fails (an HTTP 500, as one still
// starting answers) is asked again and listed in the chooser, not refused
// for the rest of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace held_renderer_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kUdn = "uuid:4b657374-726f-7648-656c-6452656e6431";
constexpr int kPort = 49495;
constexpr int kFirstRowY = 260, kBarY = 773;
// The middle of the top strip's "Output to" button, its only control.
constexpr int kStripX = 182, kStripY = 33;
// The line of the output's reopen on the local device once the choice is
// left. The held answer waits for it rather than for the line of the choice's
// end, which comes before the output that waits for the renderer is closed:
// answered then, a busy machine's output could still ask the renderer for its
// volume before its close.
constexpr const char* kLocalOutputBack = "output reopened: driver 0,";

const std::string kHeldRenderer =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_renderer.py";

// The requests the renderer printed, in their order.
std::vector<std::string> Requests(const std::string& printed) {
    std::vector<std::string> out;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("request ", 0) == 0) out.push_back(line.substr(8));
    return out;
}

class HeldRendererRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net_ = PeerNetwork::Enter(&why_); }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }

    static PeerNetwork* net_;
    static std::string why_;
};

PeerNetwork* HeldRendererRun::net_ = nullptr;
std::string HeldRendererRun::why_;

TEST_F(HeldRendererRun, TheLoopRunsWhileTheRendererWaitsAndLeavingEndsAPendingChoice) {
    ProgramSandbox box("held-renderer-run");
    ASSERT_TRUE(box.root.ok());
    const std::string track = box.root.File("tone.flac");
    ASSERT_TRUE(
        kt::Run({"/bin/sh", "-c",
                 "sox -n -r 44100 -c 2 -b 16 '" + track +
                     "' synth 60 sine 440 vol 0.3 && metaflac --set-tag='TITLE=Held Tone' '" +
                     track + "'"}));
    const std::string address = PeerNetwork::kPeerAddresses[1];
    const pid_t renderer = net_->StartListening("held-renderer",
                                                {kPython,
                                                 kHeldRenderer,
                                                 address,
                                                 std::to_string(kPort),
                                                 kUdn,
                                                 "Held Renderer",
                                                 box.Log(),
                                                 "--hold",
                                                 "PrepareForConnection:1",
                                                 "--hold",
                                                 "GetVolume:1",
                                                 "--hold",
                                                 "SUBSCRIBE:1",
                                                 "--hold",
                                                 "SetAVTransportURI:1",
                                                 "--hold-until",
                                                 "PrepareForConnection",
                                                 "2",
                                                 "preparing the connection",
                                                 kLocalOutputBack},
                                                address, kPort);
    ASSERT_GT(renderer, 0) << net_->ReadLog("held-renderer");

    const auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    const std::string choose =
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\n"
        "frames 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"network output: to the renderer\"\n";
    // The track plays; the now-playing page, where the top strip hangs
    // open, shows "Output to" alone on the strip.
    std::string steps = ScriptLanguageDone() +  // the language: Done, the source prompt
                        "frames 10\nkey Escape\nframes 10\n" +  // no music source
                        "open \"" + track + "\"\nawait \"track change: \\\"Held Tone\\\"\"\n" +
                        ScriptDrag(60, 420, 150) + "dialog TOP-PANEL-SETUP\nframes 60\n" +
                        ScriptTap(437, 417) + "frames 5\n" + ScriptTap(373, kBarY) +
                        "frames 10\ndump " + ScriptWord(box.root.File("strip.txt")) + "\n";
    // The first choice: the main loop's steps while the renderer holds its
    // answers, one after the other.
    steps += choose;
    const int heldFrom = lines(steps) + 1;
    for (int i = 0; i < 60; ++i) steps += "frames 5\n";
    steps += "await \"" + std::string(kUdn) + ": given the stream\"\n";
    // Back to the local output, then the second choice, left while the
    // renderer holds its PrepareForConnection.
    steps += ScriptTap(kStripX, kStripY) + "await \"network output: back to the local device\"\n" +
             "frames 10\n" + choose + "await \"" + kUdn + ": preparing the connection\"\n" +
             ScriptTap(kStripX, kStripY) + "await \"network output: back to the local device\"\n" +
             "await \"" + kUdn + ": connection 5 ended\"\nframes 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "120000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const int status = WaitBounded(program, 150000);
    net_->Stop(renderer);
    const std::string log = ReadWholeFile(box.Log());
    const std::string printed = net_->ReadLog("held-renderer");
    EXPECT_EQ(status, 0) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log << printed;

    // The strip's output button lay where it was tapped.
    const std::vector<SDumpedObject> strip = ReadObjectTree(box.root.File("strip.txt"));
    const int button = FindObject(strip, "But[TOP-ITEM-5]", true);
    ASSERT_GE(button, 0) << ReadWholeFile(box.root.File("strip.txt"));
    EXPECT_EQ(strip[static_cast<size_t>(button)].CentreX(), kStripX);
    EXPECT_EQ(strip[static_cast<size_t>(button)].CentreY(), kStripY);

    // Each held answer saw a script step come while it waited: the main
    // loop ran on. (Before, the choice opened the output on the main thread
    // and the window stood still for each answer.)
    for (const char* held :
         {"PrepareForConnection 1", "GetVolume 1", "SUBSCRIBE 1", "SetAVTransportURI 1"}) {
        SCOPED_TRACE(held);
        EXPECT_NE(printed.find(std::string(held) + ": a step came while held"), std::string::npos)
            << printed << log;
    }
    EXPECT_EQ(printed.find("no step while held"), std::string::npos) << printed;
    EXPECT_NE(log.find("script line " + std::to_string(heldFrom) + ": frames"), std::string::npos)
        << log;

    // The output's order: the connection, the volumes, the events, then the
    // stream and Play, which the renderer read.
    const std::vector<std::string> requests = Requests(printed);
    const std::vector<std::string> order = {"PrepareForConnection", "GetVolume", "SUBSCRIBE",
                                            "SetAVTransportURI", "Play"};
    auto at = requests.begin();
    for (const std::string& name : order) {
        at = std::find(at, requests.end(), name);
        ASSERT_NE(at, requests.end()) << name << " in order\n" << printed;
    }
    const size_t firstPrepare =
        std::find(requests.begin(), requests.end(), "PrepareForConnection") - requests.begin();
    for (size_t i = 0; i < firstPrepare; ++i) EXPECT_EQ(requests[i], "GetProtocolInfo") << printed;

    // The second choice was left while its PrepareForConnection waited, and
    // the renderer then heard only the connection's end.
    EXPECT_NE(printed.find(std::string("PrepareForConnection 2: ") + kLocalOutputBack +
                           " came while held"),
              std::string::npos)
        << printed << log;
    const auto second = std::find(at, requests.end(), "PrepareForConnection");
    ASSERT_NE(second, requests.end()) << printed;
    const std::vector<std::string> after(second + 1, requests.end());
    EXPECT_EQ(after, std::vector<std::string>{"ConnectionComplete"}) << printed;
    // The first choice's end came when the strip's button left it.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "ConnectionComplete"), 2) << printed;
}

TEST_F(HeldRendererRun, ARendererThatStopsReadingHandsTheOutputBack) {
    ProgramSandbox box("held-renderer-stall-run");
    ASSERT_TRUE(box.root.ok());
    const std::string track = box.root.File("tone.flac");
    ASSERT_TRUE(
        kt::Run({"/bin/sh", "-c",
                 "sox -n -r 44100 -c 2 -b 16 '" + track +
                     "' synth 12 whitenoise vol 0.3 && metaflac --set-tag='TITLE=Stalled Tone' '" +
                     track + "'"}));
    const std::string address = PeerNetwork::kPeerAddresses[1];
    const pid_t renderer =
        net_->StartListening("stalled-renderer",
                             {kPython, kHeldRenderer, address, std::to_string(kPort), kUdn,
                              "Stalled Renderer", box.Log(), "--stop-reading", "2"},
                             address, kPort);
    ASSERT_GT(renderer, 0) << net_->ReadLog("stalled-renderer");
    const std::string outWav = box.root.File("OUT.wav");
    // Three seconds of the track play locally before the renderer is chosen.
    const std::string steps =
        ScriptLanguageDone() + "frames 10\nkey Escape\nframes 10\nopen \"" + track + "\"\n" +
        "await \"track change: \\\"Stalled Tone\\\"\"\nframes 60 3000\n" +
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"network output: to the renderer\"\n" +
        "key Escape\nframes 10\n" +
        "await \"stream watchdog: the stream's reader stopped reading; local output\"\n" +
        "await \"network output: back to the local device\"\n" +
        "await \"now playing position 12000 ms, 0 ms left\"\nframes 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + outWav, "--net-if", "kx0",
                              "--script", script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const int status = WaitBounded(program, 120000);
    net_->Stop(renderer);
    const std::string log = ReadWholeFile(box.Log());
    const std::string printed = net_->ReadLog("stalled-renderer");
    // Before, the open connection counted as a reader: playback stood
    // still to the run's end, the output never handed back.
    EXPECT_EQ(status, 0) << log << printed;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log << printed;
    EXPECT_NE(printed.find("stream: reading stopped"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("fetch ended"), std::string::npos) << printed;
    // The local output took the rest of the track from where it stood (the
    // last position before the hand-over; the stream's lead, what the
    // connection's buffers took beyond the reads, went to the renderer).
    const std::string kPosition = "now playing position ";
    const auto positionBefore = [&](const char* line) {
        const size_t at = log.rfind(kPosition, log.find(line));
        return at != std::string::npos ? std::stol(log.substr(at + kPosition.size())) : -1L;
    };
    const long left = positionBefore("network output: to the renderer");
    const long stood = positionBefore("network output: back to the local device");
    ASSERT_GE(left, 2500) << log;
    ASSERT_GT(stood, left) << log;
    EXPECT_LT(stood, 11000) << log;
    // The file kept what played before the renderer and went on after it:
    // its length is both parts (it gets nothing while the renderer plays),
    // and its header's sizes name what it holds. Before, the output opened
    // again at the hand-back began the file anew and only the rest was left.
    std::string seconds, samples, warnings;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", outWav}, seconds));
    EXPECT_GT(std::stod(seconds), (left + 12000 - stood) / 1000.0 - 0.5) << seconds << log;
    EXPECT_LT(std::stod(seconds), 12.5) << seconds << log;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-s", outWav}, samples));
    // 32-bit float stereo frames after a header of a few hundred bytes.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(outWav));
    const int64_t header = size - std::stoll(samples) * 8;
    EXPECT_GE(header, 44) << size << " bytes, " << samples;
    EXPECT_LT(header, 512) << size << " bytes, " << samples;
    ASSERT_TRUE(kt::RunCapture({"sox", "-V2", outWav, "-n"}, samples, &warnings));
    EXPECT_EQ(warnings, "") << warnings;
}

TEST_F(HeldRendererRun, ARendererWhoseFirstAnswerFailedIsAskedAgain) {
    ProgramSandbox box("held-renderer-retry-run");
    ASSERT_TRUE(box.root.ok());
    const std::string address = PeerNetwork::kPeerAddresses[1];
    const pid_t renderer =
        net_->StartListening("retried-renderer",
                             {kPython, kHeldRenderer, address, std::to_string(kPort), kUdn,
                              "Retried Renderer", box.Log(), "--fail", "GetProtocolInfo:1"},
                             address, kPort);
    ASSERT_GT(renderer, 0) << net_->ReadLog("retried-renderer");
    const std::string listed = box.root.File("listed.txt");
    const std::string steps = ScriptLanguageDone() + "frames 10\nkey Escape\nframes 10\n" +
                              "dialog UPNP-DLNA-OUTPUT\nawait \"GetProtocolInfo failed\"\n" +
                              "await \"renderer chooser: 1 listed\"\nframes 20\ndump " +
                              ScriptWord(listed) + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "60000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const int status = WaitBounded(program, 90000);
    net_->Stop(renderer);
    const std::string log = ReadWholeFile(box.Log());
    const std::string printed = net_->ReadLog("retried-renderer");
    // Before, the failed answer refused the renderer for the run: the
    // chooser stayed empty while it answered every later question.
    EXPECT_EQ(status, 0) << log << printed;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log << printed;
    EXPECT_NE(printed.find("failed GetProtocolInfo 1"), std::string::npos) << printed;
    const std::vector<std::string> requests = Requests(printed);
    EXPECT_GE(std::count(requests.begin(), requests.end(), "GetProtocolInfo"), 2) << printed;
    const std::vector<std::string> rows =
        ShownWindowTexts(ReadObjectTree(listed), "UPnP/DLNA-OUTPUT");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Retried Renderer"), rows.end())
        << ReadWholeFile(listed);
}

}  // namespace held_renderer_run
}  // namespace ovix::mp::host::testing
