// The UPnP/DLNA choosers as a user meets them, in the real program
// (headless, 480x800, `--net-if kx0`) against gmediarender and minidlna in
// the private peer network, in one start: the renderer chooser lists the
// renderer the test's own SSDP search finds (name, host:port of its
// LOCATION), the server chooser lists minidlna only, the renderer's
// properties list holds what curl and xmllint read from its description,
// its auto-connect switch is saved (sqlite3: the UDN's CRC-64 as xz computes
// it), and UPNPD-SETUP's format chooser and Done store "FLAC 16-bit" in
// "SETTING__MISC". The choosers, the properties list and the set-up are
// compared with their goldens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace upnp_output_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kRendererUuid = "4b657374-726f-7652-656e-646572657232";
constexpr const char* kServerUuid = "4b657374-726f-7653-6572-766572303032";
constexpr const char* kRendererLocation = "http://10.99.0.2:49494/description.xml";

// A plain-socket M-SEARCH on the peers' side of the pair: the renderers that
// answer within 3 s, one "LOCATION USN" line each.
constexpr const char* kSsdpSearch = R"(
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton('10.99.0.1'))
s.bind(('10.99.0.1', 0))
s.settimeout(0.5)
msg = ('M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: "ssdp:discover"\r\nMX: 1\r\n'
       'ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n').encode()
s.sendto(msg, ('239.255.255.250', 1900))
seen = set()
end = time.time() + 3
while time.time() < end:
    try:
        data, _ = s.recvfrom(4096)
    except socket.timeout:
        continue
    head = {}
    for line in data.decode('latin-1').split('\r\n')[1:]:
        if ':' in line:
            k, v = line.split(':', 1)
            head[k.strip().upper()] = v.strip()
    if 'LOCATION' in head:
        seen.add(head['LOCATION'] + ' ' + head.get('USN', ''))
for line in sorted(seen):
    print(line)
)";

std::string Tap(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes 20\n";
}

// The texts of the shown labels below the window of that id, in order.
std::vector<std::string> WindowTexts(const std::vector<SDumpedObject>& tree,
                                     const std::string& window) {
    std::vector<std::string> texts;
    int depth = -1;
    for (const SDumpedObject& o : tree) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0) {
            if (o.kind == "group" && o.name == window) depth = o.depth;
            continue;
        }
        if (o.kind == "label" && o.shown && !o.text.empty()) texts.push_back(o.text);
    }
    return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\n";
    return out;
}

// Pixels of the shot that differ from the golden by more than 3 %
// (ImageMagick's compare), or -1 when it cannot tell.
constexpr long kGoldenBudget = 40;
long PixelsDifferingFromGolden(const ProgramSandbox& box, const std::string& shot,
                               const std::string& golden) {
    const std::string flat = box.root.File("flat-" + golden);
    std::string out;
    if (!kt::RunCapture({"convert", shot, "-alpha", "off", flat}, out)) return -1;
    kt::RunCapture({"sh", "-c", "compare -metric AE -fuzz 3% \"$1\" \"$2\" null: 2>&1; true", "sh",
                    flat, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + golden},
                   out);
    try {
        return std::stol(out);
    } catch (...) {
        return -1;
    }
}

class UpnpOutputRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        const std::string media = s + "/upnp-media";
        std::filesystem::create_directories(media);
        if (!kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", media + "/Tone.flac",
                      "synth", "1", "sine", "440"})) {
            why_ = "sox made no track";
            net_ = nullptr;
            return;
        }
        kt::WriteFile(s + "/ssdp_search.py", std::string(kSsdpSearch));
        kt::WriteFile(s + "/minidlna.conf",
                      "media_dir=A," + media +
                          "\nnetwork_interface=kx1\nport=8200\nfriendly_name=Fixture Server\n"
                          "uuid=" +
                          kServerUuid + "\ndb_dir=" + s + "/minidlna-db\nlog_dir=" + s +
                          "/logs\ninotify=no\n");
        server_ = net_->StartListening(
            "minidlna",
            {"/usr/sbin/minidlnad", "-S", "-f", s + "/minidlna.conf", "-P", s + "/minidlna.pid"},
            "10.99.0.2", 8200);
        renderer_ = net_->StartListening(
            "gmediarender",
            {"/bin/sh", "-c",
             std::string("exec gmediarender -I kx1 -p 49494 -u ") + kRendererUuid +
                 " -f 'Fixture Renderer' --gstout-audiopipe 'audioconvert ! fakesink sync=true'"},
            "10.99.0.2", 49494);
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        if (server_ > 0) net_->Stop(server_);
        if (renderer_ > 0) net_->Stop(renderer_);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        // One case: the server is stopped at its end.
        ASSERT_GT(server_, 0) << net_->ReadLog("minidlna");
        ASSERT_GT(renderer_, 0) << net_->ReadLog("gmediarender");
    }

    static PeerNetwork* net_;
    static std::string why_;
    static pid_t server_;
    static pid_t renderer_;
};

PeerNetwork* UpnpOutputRun::net_ = nullptr;
std::string UpnpOutputRun::why_;
pid_t UpnpOutputRun::server_ = -1;
pid_t UpnpOutputRun::renderer_ = -1;

// Dialog rows are 80 units high from y 220 at 480 x 800; a three-button bar
// has its buttons at x 107, 240, 373, a one-button bar at 240, all at y 773;
// a row's switch sits at x 437.
constexpr int kFirstRowY = 260, kRowHeight = 80, kBarY = 773, kRowButtonX = 443, kSwitchX = 437,
              kSettingsOutputRowY = 259 + 4 * 80;

TEST_F(UpnpOutputRun, TheChoosersListThePeersAndTheSetUpIsStored) {
    // The renderers as the test's own search finds them.
    std::string found;
    ASSERT_TRUE(kt::RunCapture({"python3", net_->state() + "/ssdp_search.py"}, found));
    ASSERT_NE(found.find(kRendererLocation), std::string::npos) << found;

    ProgramSandbox box("upnp-output-run");
    ASSERT_TRUE(box.root.ok());
    const std::string renderers = box.root.File("renderers.txt");
    const std::string props = box.root.File("props.txt");
    const std::string servers = box.root.File("servers.txt");
    const std::string setup = box.root.File("setup.txt");
    const std::string propsEnd = box.root.File("props-end.txt");
    const std::string fromSettings = box.root.File("from-settings.txt");
    const std::string formats = box.root.File("formats.txt");
    const std::string chooserShot = box.root.File("renderers.png");
    const std::string propsShot = box.root.File("props.png");
    const std::string setupShot = box.root.File("setup.png");
    const std::string steps =
        "frames 30\n" + Tap(373, kBarY) +  // the language: Done
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\ndump " +
        renderers + "\nshot " + chooserShot + "\n" +
        // The first renderer's properties, its auto-connect switch flipped on.
        "dialog UPNP_DEVICE_PROPS\nframes 30\ndump " + props + "\nshot " + propsShot + "\n" +
        "wheel 20\nframes 40\ndump " + propsEnd + "\nwheel -20\nframes 40\n" +
        Tap(kSwitchX, kFirstRowY) + "await \"auto-connect on\"\n" + Tap(240, kBarY) +
        Tap(107, kBarY) +
        // The set-up: the format row's chooser, "FLAC 16-bit" (its fourth
        // row) and the chooser's Done, then the set-up's Done.
        "dialog UPNPD-SETUP\nframes 30\ndump " + setup + "\nshot " + setupShot + "\n" +
        Tap(kRowButtonX, kFirstRowY + kRowHeight) + "frames 20\ndump " + formats + "\n" +
        Tap(kSwitchX, kFirstRowY + 3 * kRowHeight) + Tap(373, kBarY) + Tap(373, kBarY) +
        "await \"network output set-up stored\"\n" +
        // The settings' "Output to" row (its fifth) opens the renderer
        // chooser; Cancel, then the settings' Cancel.
        "dialog SETTINGS\nframes 30\n" + Tap(240, kSettingsOutputRowY) +
        "await \"renderer chooser: 1 listed\"\nframes 20\ndump " + fromSettings + "\n" +
        Tap(107, kBarY) + Tap(240, kBarY) +
        // The servers.
        "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nframes 20\ndump " + servers + "\n" +
        Tap(373, kBarY);

    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // minidlna holds its event connection to the control point open, and the
    // client's end waits for it half a minute at the program's stop: the
    // server goes once the script is done (bounded polling).
    for (int i = 0; i < 1200; ++i) {
        if (ReadWholeFile(box.Log()).find("script done: stopping") != std::string::npos) {
            net_->Stop(server_);
            server_ = -1;
            break;
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The renderer chooser: the renderer's friendly name and the host:port
    // of the LOCATION the search found.
    const std::vector<std::string> listed =
        WindowTexts(ReadObjectTree(renderers), "UPnP/DLNA-OUTPUT");
    const std::string rendererRows = Joined(listed);
    EXPECT_NE(rendererRows.find("Fixture Renderer"), std::string::npos) << rendererRows;
    EXPECT_NE(rendererRows.find("10.99.0.2:49494"), std::string::npos) << rendererRows;
    EXPECT_EQ(rendererRows.find("Fixture Server"), std::string::npos) << rendererRows;
    const std::string settingsRows =
        Joined(WindowTexts(ReadObjectTree(fromSettings), "UPnP/DLNA-OUTPUT"));
    EXPECT_NE(settingsRows.find("Fixture Renderer"), std::string::npos) << settingsRows;
    const std::string serverRows = Joined(WindowTexts(ReadObjectTree(servers), "UPnP/DLNA"));
    EXPECT_NE(serverRows.find("Fixture Server"), std::string::npos) << serverRows;
    EXPECT_EQ(serverRows.find("Fixture Renderer"), std::string::npos) << serverRows;

    // The properties: the description's fields as curl and xmllint read them.
    const std::string propRows = Joined(WindowTexts(ReadObjectTree(props), "UPNP_DEVICE_PROPS"));
    for (const char* element : {"friendlyName", "UDN", "manufacturer", "modelName"}) {
        std::string value;
        ASSERT_TRUE(kt::RunCapture(
            {"/bin/sh", "-c",
             std::string("curl -s --max-time 10 ") + kRendererLocation +
                 " | xmllint --xpath \"string(//*[local-name()='device']/*[local-name()='" +
                 element + "'])\" -"},
            value));
        while (!value.empty() && value.back() == '\n') value.pop_back();
        ASSERT_FALSE(value.empty()) << element;
        EXPECT_NE(propRows.find(value), std::string::npos) << element << ": " << value << "\n"
                                                           << propRows;
    }
    EXPECT_NE(propRows.find("Auto-connect"), std::string::npos) << propRows;
    // The formats row, at the list's end: the formats the renderer's Sink
    // holds, FLAC as "audio/x-flac" (gmediarender's only name for it).
    const std::string endRows = Joined(WindowTexts(ReadObjectTree(propsEnd), "UPNP_DEVICE_PROPS"));
    EXPECT_NE(endRows.find("audio/x-flac"), std::string::npos) << endRows;
    EXPECT_NE(endRows.find("Service"), std::string::npos) << endRows;

    // The set-up as opened: the address the control point serves on and the
    // defaults.
    const std::string setupRows = Joined(WindowTexts(ReadObjectTree(setup), "UPNPD-SETUP"));
    for (const char* text : {"10.99.0.1", "LPCM", "44100", "STEREO: L, R"})
        EXPECT_NE(setupRows.find(text), std::string::npos) << text << "\n" << setupRows;

    // Stored: the auto-connect row holds the renderer's UDN as xz's CRC-64,
    // the misc row the format.
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    // xz's CRC-64 check of the UDN, as `xz --robot -lvv` prints it (hex),
    // written as the row writes an id: signed decimal and ';'.
    std::string check;
    ASSERT_TRUE(kt::RunCapture(
        {"/bin/sh", "-c",
         std::string("cd '") + box.root.path() + "' && printf %s 'uuid:" + kRendererUuid +
             "' > udn && xz -k -f --check=crc64 udn && xz --robot -lvv udn.xz | awk -F'\\t' "
             "'$1==\"block\" {print $11; exit}'"},
        check));
    while (!check.empty() && check.back() == '\n') check.pop_back();
    ASSERT_FALSE(check.empty());
    const auto key = static_cast<int64_t>(std::stoull(check, nullptr, 16));
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__OUTPUT_TO_AUTOCONNECT';"),
              std::to_string(key) + ";")
        << log;
    EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC';")
                  .find("OutFormat:FLAC 16-bit"),
              std::string::npos)
        << log;

    for (const auto& [shot, golden] :
         {std::pair{chooserShot, "upnp_renderers.png"}, std::pair{propsShot, "upnp_props.png"},
          std::pair{setupShot, "upnpd_setup.png"}}) {
        const long differing = PixelsDifferingFromGolden(box, shot, golden);
        EXPECT_GE(differing, 0) << "see " << shot;
        EXPECT_LE(differing, kGoldenBudget) << "see " << shot;
    }
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/upnp-output-run";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace upnp_output_run
}  // namespace ovix::mp::host::testing
