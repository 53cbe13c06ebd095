// The control point's stop as a user meets it, in the real program
// (headless, `--net-if kx0`) against minidlna in the private peer network:
// a track opened from the server by its "upnp://" address plays to its end,
// the player comes to rest, then the network goes away and the player stops
// its control point while minidlna still holds its event connection to it
// (a wait on a peer that may be long). The main loop keeps its pace
// meanwhile: each of the script's one-second frame steps after the network
// went lasts under five seconds by the log's clock, the stop began among
// them, and the client's end came off the main thread; minidlna is stopped
// after the script.
// Before that, the program's own stop with minidlna still up, after the
// server chooser found it (and subscribed to its events): the connection
// minidlna opens for them and holds without a word is ended at the stop,
// and the stop takes a few seconds at most by the log's clock, not the
// half minute libupnp's read of it would wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace upnp_stop_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kServerUuid = "4b657374-726f-7653-746f-707065723031";
// The network's step and the frame steps after it.
constexpr int kSteps = 13;
// A step of 16 frames and a second, by the log's clock: far below the half
// minute the client's end waits for the server.
constexpr double kLongestStepSeconds = 5.0;

// The log's monotonic seconds of a line ("[1234.567] ...").
double LineSeconds(const std::string& line) {
    if (line.empty() || line[0] != '[') return -1;
    return std::atof(line.c_str() + 1);
}

class UpnpStopRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        const std::string media = s + "/upnp-stop-media";
        std::filesystem::create_directories(media);
        if (!kt::Run({"/bin/sh", "-c",
                      "sox -n -r 44100 -c 2 -b 16 '" + media +
                          "/tone.flac' synth 1 sine 440 && metaflac "
                          "--set-tag='TITLE=Fixture Tone' --set-tag='ARTIST=The Testers' '" +
                          media + "/tone.flac'"})) {
            why_ = "sox made no track";
            net_ = nullptr;
            return;
        }
        kt::WriteFile(s + "/minidlna-stop.conf",
                      "media_dir=A," + media +
                          "\nnetwork_interface=kx1\nport=8200\nfriendly_name=Fixture Server\n"
                          "uuid=" +
                          kServerUuid + "\ndb_dir=" + s + "/minidlna-stop-db\nlog_dir=" + s +
                          "/logs\ninotify=no\n");
    }
    // Each case starts with the server up whatever ran before it: the
    // paced case stops it after its script, and the pass shuffles cases.
    static void StartServer() {
        const std::string s = net_->state();
        server_ = net_->StartListening("minidlna-stop",
                                       {"/usr/sbin/minidlnad", "-S", "-f",
                                        s + "/minidlna-stop.conf", "-P", s + "/minidlna-stop.pid"},
                                       "10.99.0.2", 8200);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && server_ > 0) net_->Stop(server_);
        server_ = -1;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        if (server_ <= 0) StartServer();
        ASSERT_GT(server_, 0) << net_->ReadLog("minidlna-stop");
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t server_;
};

PeerNetwork* UpnpStopRun::net_ = nullptr;
std::string UpnpStopRun::why_;
pid_t UpnpStopRun::server_ = -1;

// Far more than a stop takes, sanitized beside a load; far less than the
// half minute a held connection's read waits.
constexpr double kLongestStopSeconds = 8.0;

TEST_F(UpnpStopRun, TheProgramStopsPromptlyWhileTheServerHoldsItsEventConnection) {
    ProgramSandbox box("upnp-stop-held");
    ASSERT_TRUE(box.root.ok());
    const std::string script = box.root.File("steps.txt");
    WriteText(script,
              "frames 30\ndialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\n"
              "key Escape\nframes 10\n");
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const int status = WaitBounded(program, 60000);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_EQ(status, 0) << ReadWholeFile(box.root.File("err.txt")) << log;
    ASSERT_EQ(::kill(server_, 0), 0) << "the server went before the program's stop";

    double shutdown = -1, stopped = -1;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("APP_Shutdown") != std::string::npos) shutdown = LineSeconds(line);
        if (line.find("Logging stopped") != std::string::npos) stopped = LineSeconds(line);
    }
    ASSERT_GE(shutdown, 0) << log;
    ASSERT_GE(stopped, 0) << log;
    EXPECT_NE(log.find("control point: 1 held connection ended at its stop"), std::string::npos)
        << log;
    EXPECT_LT(stopped - shutdown, kLongestStopSeconds) << log;
}

TEST_F(UpnpStopRun, TheMainLoopKeepsItsPaceWhileTheControlPointStops) {
    ProgramSandbox box("upnp-stop-run");
    ASSERT_TRUE(box.root.ok());
    // The server chooser finds the server first, as a user opens it.
    std::string steps =
        "frames 30\ndialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\n"
        "key Escape\nframes 10\nopen \"upnp://uuid:" +
        std::string(kServerUuid) +
        "/Music/All Music/Fixture Tone\"\n"
        "await \"track change: \\\"Fixture Tone\\\"\"\n"
        "await \"now playing position 1000 ms, 0 ms left\"\n"
        "await \"route check (idle 1)\"\n";
    // At rest, the network's going (the control point is no longer
    // needed), then the frame steps: each is timed from its line to the
    // next step's.
    const int firstStep = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "net 0\n";
    for (int i = 1; i < kSteps; ++i) steps += "frames 16 1000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // Once the script is done the server goes (bounded polling).
    bool done = false;
    for (int i = 0; i < 1200 && !done; ++i) {
        done = ReadWholeFile(box.Log()).find("script done: stopping") != std::string::npos;
        if (!done) ::usleep(100000);
    }
    net_->Stop(server_);
    server_ = -1;
    const int status = WaitBounded(program, 60000);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(done) << log;
    EXPECT_EQ(status, 0) << log;

    // The steps' lines by the log's clock, then the script's end.
    std::vector<double> at(kSteps + 1, -1);
    size_t stopping = std::string::npos, firstAt = std::string::npos;
    {
        std::istringstream lines(log);
        size_t offset = 0;
        for (std::string line; std::getline(lines, line); offset += line.size() + 1) {
            for (int i = 0; i < kSteps; ++i) {
                if (line.find("script line " + std::to_string(firstStep + i) + ": ") !=
                    std::string::npos) {
                    at[i] = LineSeconds(line);
                    if (i == 0) firstAt = offset;
                }
            }
            if (line.find("script done: stopping") != std::string::npos)
                at[kSteps] = LineSeconds(line);
            if (stopping == std::string::npos &&
                line.find("control point: stopping on a thread of its own") != std::string::npos)
                stopping = offset;
        }
    }
    for (int i = 0; i < kSteps; ++i) {
        ASSERT_GE(at[i], 0) << "step " << i << "\n" << log;
        ASSERT_GE(at[i + 1], 0) << "step " << i + 1 << "\n" << log;
        EXPECT_LT(at[i + 1] - at[i], kLongestStepSeconds) << "step " << i << "\n" << log;
    }
    // The stop began during the steps, and its end came afterwards.
    ASSERT_NE(firstAt, std::string::npos) << log;
    ASSERT_NE(stopping, std::string::npos) << log;
    EXPECT_LT(stopping, log.find("script done: stopping")) << log;
    EXPECT_NE(log.find("control point: stopped", stopping), std::string::npos) << log;
    // The track came from the server: the control point had found it.
    EXPECT_NE(log.find("track change: \"Fixture Tone\""), std::string::npos) << log;
}

}  // namespace upnp_stop_run
}  // namespace ovix::mp::host::testing
