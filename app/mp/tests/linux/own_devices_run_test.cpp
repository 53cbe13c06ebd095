// The player's own renderer and media server as a user switches them on:
// kestrovpx started with both switches set, in the private network. A
// control point on the peers' side finds ".../dmr/description.xml" by a
// plain-socket M-SEARCH, curl fetches it and every service document (xmllint
// parses each), the icons are the resource folder's files byte for byte and
// nothing else is served below "/img/", an unknown action answers 401, the
// UDNs end in the last byte of the UUID sqlite3 reads from the library + 1
// and + 2; the renderer's volume is set and read by SOAP and evented to a
// subscriber when the system volume moves; then the network set-up's Undo
// and Done switch both off: the peers see the goodbyes and the description
// is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace own_devices_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

std::string Script(const char* name) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/srv/" + name;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The stored UUID's text with its last byte raised by `kind`.
std::string Raised(const std::string& stored, int kind) {
    const int last = std::stoi(stored.substr(stored.size() - 2), nullptr, 16);
    char two[3];
    std::snprintf(two, sizeof two, "%02X", (last + kind) & 0xFF);
    return "uuid:" + stored.substr(0, stored.size() - 2) + two;
}

class OwnDevicesRun : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }
    PeerNetwork* net_ = nullptr;
    std::string why_;
};

TEST_F(OwnDevicesRun, FoundFetchedAndSwitchedOff) {
    ProgramSandbox box("own-devices-run");
    const std::string s = net_->state();
    // The program's own media folder, where the build draws the icons.
    const std::string media =
        std::filesystem::path(KESTROVPX_PROGRAM).parent_path().string() + "/media";
    // Undo (the bar's middle button) in the network set-up takes its
    // switches to their defaults (both devices off), Done applies them.
    const std::string steps =
        "await \"own devices: http://10.99.0.1:49559/dmr/description.xml\"\n"
        "await \"own devices: unknown action Frobnicate\"\n"
        // The volume client's marks: past the second in which the player's
        // own set hides an outside change, the system volume moves.
        "await \"own devices: unknown action RcsReady\"\nframes 1 1100\nsysvol 0.355\n"
        "await \"own devices: unknown action RcsDone\"\n"
        "frames 30\n" +
        ScriptTap(373, 773) +  // the language: Done
        "dialog NETW-SETUP\nframes 30\n" + ScriptTap(240, 773) + "frames 10\n" +
        ScriptTap(373, 773) + "await \"own devices: stopped\"\nframes 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    // A tone that outlasts the run, played into a WAV: the renderer's volume
    // is heard there.
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    const std::string tone = music + "/tone.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "60",
                         "sine", "440", "vol", "0.3"}));
    const std::string wav = box.root.File("out.wav");
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size",    "480x800",   "--audio",   "file:" + wav, "--loop",
                              "off",       "--music",   music,       "--net-if",    "kx0",
                              "--setting", "UPnPDMR=1", "--setting", "UPnPDMS=1",   "--script",
                              script,      "--run-ms",  "60000",     "--log",       box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const pid_t listener =
        net_->Start("own-run-ssdp", {"python3", "-u", Script("ssdp_listener.py")});
    ASSERT_GT(listener, 0);
    // The devices are up once the log says so (bounded polling).
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        up = ReadWholeFile(box.Log()).find("own devices: http://") != std::string::npos;
        if (!up) ::usleep(100000);
    }
    ASSERT_TRUE(up) << ReadWholeFile(box.Log());
    std::string out;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "python3", Script("own_client.py"), s}, out));
    bool playing = false;
    for (int i = 0; i < 300 && !playing; ++i) {
        playing = ReadWholeFile(box.Log()).find("now playing: state 1") != std::string::npos;
        if (!playing) ::usleep(100000);
    }
    ASSERT_TRUE(playing) << ReadWholeFile(box.Log());
    std::string volume;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "python3", Script("own_volume_client.py")}, volume));
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // The player's own control point leaves its own devices alone: the only
    // unknown action is the peer's.
    EXPECT_EQ(log.find("unknown action GetProtocolInfo"), std::string::npos) << log;

    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    std::string stored =
        Sqlite(db, "SELECT json_extract(data, '$.udn') FROM settings WHERE name='SETTING__UDN';");
    ASSERT_EQ(stored.size(), 36u) << stored;
    const std::string renderer = Raised(stored, 1);
    const std::string server = Raised(stored, 2);
    const std::vector<std::string> lines = Lines(out);
    const std::string location = "http://10.99.0.1:49559/dmr/description.xml";
    EXPECT_TRUE(Has(lines, "found " + location + " " + renderer +
                               "::urn:schemas-upnp-org:device:MediaRenderer:1"))
        << out;
    EXPECT_TRUE(Has(
        lines, "found " + location + " " + server + "::urn:schemas-upnp-org:device:MediaServer:1"))
        << out;
    EXPECT_TRUE(Has(lines, "description ok")) << out;
    EXPECT_TRUE(Has(lines, "device urn:schemas-upnp-org:device:MediaRenderer:1 " + renderer))
        << out;
    EXPECT_TRUE(Has(lines, "device urn:schemas-upnp-org:device:MediaServer:1 " + server)) << out;
    for (const char* scpd : {"/dmr/AVTransport/scpd.xml", "/dmr/ConnectionManager/scpd.xml",
                             "/dmr/RenderingControl/scpd.xml", "/dms/ConnectionManager/scpd.xml",
                             "/dms/ContentDirectory/scpd.xml"})
        EXPECT_TRUE(Has(lines, std::string("scpd http://10.99.0.1:49559") + scpd + " ok")) << out;
    for (const char* icon : {"upnp_icon.png", "upnp_icon_2x.png"}) {
        EXPECT_TRUE(Has(lines, std::string("icon http://10.99.0.1:49559/img/") + icon + " 200"))
            << out;
        EXPECT_TRUE(kt::Run({"cmp", media + "/" + icon, s + "/got_" + icon})) << icon;
    }
    int refused = 0;
    for (const std::string& line : lines) {
        if (line.rfind("refused ", 0) != 0) continue;
        ++refused;
        const std::string status = line.substr(line.rfind(' ') + 1);
        EXPECT_TRUE(status != "200" && status != "000") << line;
    }
    EXPECT_EQ(refused, 6) << out;
    std::string error;
    kt::RunCapture(
        {"xmllint", "--xpath", "string(//*[local-name()='errorCode'])", s + "/own_fault.xml"},
        error);
    EXPECT_EQ(error, "401\n");
    // The renderer's volume by SOAP: a set lands in the player and reads
    // back; another channel fails with 501; out-of-range wishes leave the
    // player's volume within its range; the protocol lists per device; a
    // system volume of 0.355 reaches the subscriber once, as 36.
    const std::vector<std::string> said = Lines(volume);
    for (const char* line :
         {"setvolume 50 ok 50", "channel LF 501", "no channel 501", "no instance ok",
          "desired abc ok 0", "desired 1000 ok 100", "desired -5 ok 0", "back to 50 ok 50",
          "mute 0", "protocols dmr Sink 35", "protocols dmr Source 0", "protocols dms Source 33",
          "protocols dms Sink 0", "connections 0", "subscribed yes", "initial 50",
          "after sysvol 36"})
        EXPECT_TRUE(Has(said, line)) << line << "\n" << volume;
    // What was heard: tenths at the tone's level (sox's reading) before the
    // first SetVolume 50, and tenths 6.02 dB under it after.
    std::string stats, sox_err;
    ASSERT_TRUE(kt::RunCapture({"sox", tone, "-n", "stats"}, stats, &sox_err));
    const size_t at = sox_err.find("RMS lev dB");
    ASSERT_NE(at, std::string::npos) << sox_err;
    const double source = std::strtod(sox_err.c_str() + at + 10, nullptr);
    size_t full = 0, half = 0;
    std::string shown;
    for (double level : TenthLevels(wav)) {
        shown += std::to_string(level) + " ";
        full += std::fabs(level - source) <= 0.05 ? 1 : 0;
        half += std::fabs(level - (source - 6.02)) <= 0.05 ? 1 : 0;
    }
    EXPECT_GE(full, 5u) << shown;
    EXPECT_GE(half, 5u) << shown;
    // Switched off: both said goodbye, and the setting is stored off.
    const std::string notices = net_->ReadLog("own-run-ssdp");
    EXPECT_NE(
        notices.find("ssdp:byebye " + renderer + "::urn:schemas-upnp-org:device:MediaRenderer:1"),
        std::string::npos)
        << notices;
    EXPECT_NE(notices.find("ssdp:byebye " + server + "::urn:schemas-upnp-org:device:MediaServer:1"),
              std::string::npos)
        << notices;
    net_->Stop(listener);
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC';");
    EXPECT_NE(misc.find("UPnPDMR:0;"), std::string::npos) << misc;
    EXPECT_NE(misc.find("UPnPDMS:0;"), std::string::npos) << misc;
}

}  // namespace own_devices_run
}  // namespace ovix::mp::host::testing
