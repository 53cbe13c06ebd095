// The UPnP/DLNA choosers as a user meets them, in the real program
// (headless, 480x800, `--net-if kx0`) against gmediarender and minidlna in
// the private peer network, in one start: the renderer chooser lists the
// renderer the test's own SSDP search finds (name, host:port of its
// LOCATION), the server chooser lists minidlna only, the renderer's
// properties list holds what curl and xmllint read from its description,
// its auto-connect switch is saved (sqlite3: the UDN's CRC-64 as xz computes
// it), and UPNPD-SETUP's format chooser and Done store "FLAC 16-bit" in
// "SETTING__MISC". The choosers, the properties list and the set-up are
// compared with their goldens. Then the renderer is chosen in its chooser
// (its row tapped) and a short FLAC plays to it: the renderer reports PLAYING
// with the driver's stream as its URI, and what it played (its GStreamer pipe
// to a FIFO that `cat` appends to capture.raw at its own pace) equals
// `flac -d` of the track sample for sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// curl's SOAP action on one of the renderer's services: argv location,
// service-type word, action, then name=value arguments; prints the answer's
// elements as name=text lines.
constexpr const char* kCurlAction = R"(
import subprocess, sys, urllib.parse, xml.etree.ElementTree as ET
loc, word, action = sys.argv[1], sys.argv[2], sys.argv[3]
args = [a.split('=', 1) for a in sys.argv[4:]]
def curl(*a):
    return subprocess.run(['curl', '-s', '--max-time', '10'] + list(a), capture_output=True, check=True).stdout
desc = ET.fromstring(curl(loc))
ns = {'d': 'urn:schemas-upnp-org:device-1-0'}
for s in desc.iter('{urn:schemas-upnp-org:device-1-0}service'):
    if word in s.find('d:serviceType', ns).text:
        stype = s.find('d:serviceType', ns).text
        ctl = urllib.parse.urljoin(loc, s.find('d:controlURL', ns).text)
inner = ''.join('<%s>%s</%s>' % (k, v, k) for k, v in args)
body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:%s xmlns:u="%s">%s</u:%s></s:Body></s:Envelope>') % (action, stype, inner, action)
out = curl('-H', 'Content-Type: text/xml; charset="utf-8"', '-H', 'SOAPACTION: "%s#%s"' % (stype, action),
           '--data-binary', body, ctl)
for e in ET.fromstring(out).iter():
    if len(e) == 0 and e.text is not None:
        print('%s=%s' % (e.tag.split('}')[-1], e.text))
)";

// The track's PCM aligned on its last start in the capture (the renderer
// repeats its first frames after a second start): "same" when the capture
// from there holds it sample for sample, else the largest difference of a
// sample. The player dithers its 16-bit output by default, so the start is
// found as the last place where the first 64 samples lie within 4 steps.
constexpr const char* kCompare = R"(
import struct, sys
ref = open(sys.argv[1], 'rb').read()
cap = open(sys.argv[2], 'rb').read()
R = struct.unpack('<%dh' % (len(ref) // 2), ref)
C = struct.unpack('<%dh' % (len(cap) // 2), cap)
at = -1
for o in range(0, len(C) - len(R) + 1, 2):
    if all(abs(C[o + i] - R[i]) <= 4 for i in range(64)):
        at = o
if at < 0:
    print('start not found in %d bytes' % len(cap)); sys.exit(0)
worst = max(abs(C[at + i] - R[i]) for i in range(len(R)))
print('same' if worst == 0 else 'within %d' % worst)
)";

// The renderer's answer to one action: the value of the element `name`.
std::string RendererValue(const std::string& state, const std::string& word,
                          const std::string& action, const std::string& name) {
    std::string out;
    kt::RunCapture(
        {"python3", state + "/curl_action.py", kRendererLocation, word, action, "InstanceID=0"},
        out);
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (out.compare(at, name.size() + 1, name + "=") == 0)
            return out.substr(at + name.size() + 1, end - at - name.size() - 1);
        at = end + 1;
    }
    return "";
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
    return host::testing::PixelsDifferingFromGolden(box.root.File("flat-" + golden), shot, golden);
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
        kt::WriteFile(s + "/curl_action.py", std::string(kCurlAction));
        kt::WriteFile(s + "/compare.py", std::string(kCompare));
        // The track played to the renderer: 3 s of white noise, 16-bit stereo
        // at the rate the capture pipe keeps, and its PCM as flac decodes it.
        track_ = s + "/noise.flac";
        if (!kt::Run({"/bin/sh", "-c",
                      "sox -n -r 44100 -c 2 -b 16 '" + track_ +
                          "' synth 3 whitenoise gain -3 && flac -s -f -d --force-raw-format "
                          "--endian=little --sign=signed -o '" +
                          s + "/noise.raw' '" + track_ + "'"})) {
            why_ = "the noise track could not be made";
            net_ = nullptr;
            return;
        }
        fifo_ = s + "/capture.fifo";
        capture_ = s + "/capture.raw";
        // A repeated run of the suite finds the last run's FIFO and capture.
        unlink(fifo_.c_str());
        unlink(capture_.c_str());
        if (mkfifo(fifo_.c_str(), 0666) != 0) {
            why_ = "no FIFO";
            net_ = nullptr;
            return;
        }
        // Read and write: the FIFO never reports an end while the test runs.
        writer_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
        capture_pid_ = net_->Start(
            "capture", {"/bin/sh", "-c", "exec cat '" + fifo_ + "' >> '" + capture_ + "'"});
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
                 " -f 'Fixture Renderer' --gstout-audiopipe 'audioconvert ! "
                 "audio/x-raw,format=S16LE,rate=44100,channels=2 ! fdsink fd=3 sync=true' 3>'" +
                 fifo_ + "'"},
            "10.99.0.2", 49494);
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        if (server_ > 0) net_->Stop(server_);
        if (renderer_ > 0) net_->Stop(renderer_);
        if (capture_pid_ > 0) net_->Stop(capture_pid_);
        capture_pid_ = -1;
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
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
    static std::string track_;
    static std::string fifo_;
    static std::string capture_;
    static int writer_;
    static pid_t capture_pid_;
};

PeerNetwork* UpnpOutputRun::net_ = nullptr;
std::string UpnpOutputRun::why_;
pid_t UpnpOutputRun::server_ = -1;
pid_t UpnpOutputRun::renderer_ = -1;
std::string UpnpOutputRun::track_;
std::string UpnpOutputRun::fifo_;
std::string UpnpOutputRun::capture_;
int UpnpOutputRun::writer_ = -1;
pid_t UpnpOutputRun::capture_pid_ = -1;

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
        "frames 30\n" + ScriptTap(373, kBarY) +  // the language: Done
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\ndump " +
        renderers + "\nshot " + chooserShot + "\n" +
        // The first renderer's properties, its auto-connect switch flipped on.
        "dialog UPNP_DEVICE_PROPS\nframes 30\ndump " + props + "\nshot " + propsShot + "\n" +
        "wheel 20\nframes 40\ndump " + propsEnd + "\nwheel -20\nframes 40\n" +
        ScriptTap(kSwitchX, kFirstRowY) + "await \"auto-connect on\"\n" + ScriptTap(240, kBarY) +
        ScriptTap(107, kBarY) +
        // The set-up: the format row's chooser, "FLAC 16-bit" (its fourth
        // row) and the chooser's Done, then the set-up's Done.
        "dialog UPNPD-SETUP\nframes 30\ndump " + setup + "\nshot " + setupShot + "\n" +
        ScriptTap(kRowButtonX, kFirstRowY + kRowHeight) + "frames 20\ndump " + formats + "\n" +
        ScriptTap(kSwitchX, kFirstRowY + 3 * kRowHeight) + ScriptTap(373, kBarY) +
        ScriptTap(373, kBarY) + "await \"network output set-up stored\"\n" +
        // The settings' "Output to" row (its fifth) opens the renderer
        // chooser; Cancel, then the settings' Cancel.
        "dialog SETTINGS\nframes 30\n" + ScriptTap(240, kSettingsOutputRowY) +
        "await \"renderer chooser: 1 listed\"\nframes 20\ndump " + fromSettings + "\n" +
        ScriptTap(107, kBarY) + ScriptTap(240, kBarY) +
        // The servers.
        "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nframes 20\ndump " + servers + "\n" +
        ScriptTap(373, kBarY) +
        // The renderer chosen as a user does (its row tapped), then the
        // track played to it to its end.
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"network output: to the renderer\"\nopen \"" + track_ +
        "\"\nawait \"now playing position 3000 ms, 0 ms left\"\nframes 30\n";

    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--net-if", "kx0", "--script",
                              script, "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // minidlna holds its event connection to the control point open, and the
    // client's end waits for it half a minute at the program's stop: the
    // server goes once the script is done (bounded polling). While the track
    // plays to the renderer its transport state and URI are read.
    std::string transport, uri;
    for (int i = 0; i < 1200; ++i) {
        const std::string sofar = ReadWholeFile(box.Log());
        if (transport != "PLAYING" &&
            sofar.find("network output: to the renderer") != std::string::npos) {
            transport = RendererValue(net_->state(), "AVTransport", "GetTransportInfo",
                                      "CurrentTransportState");
            if (transport == "PLAYING") {
                uri = RendererValue(net_->state(), "AVTransport", "GetMediaInfo", "CurrentURI");
            }
        }
        if (sofar.find("script done: stopping") != std::string::npos) {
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
        ShownWindowTexts(ReadObjectTree(renderers), "UPnP/DLNA-OUTPUT");
    const std::string rendererRows = Joined(listed);
    EXPECT_NE(rendererRows.find("Fixture Renderer"), std::string::npos) << rendererRows;
    EXPECT_NE(rendererRows.find("10.99.0.2:49494"), std::string::npos) << rendererRows;
    EXPECT_EQ(rendererRows.find("Fixture Server"), std::string::npos) << rendererRows;
    const std::string settingsRows =
        Joined(ShownWindowTexts(ReadObjectTree(fromSettings), "UPnP/DLNA-OUTPUT"));
    EXPECT_NE(settingsRows.find("Fixture Renderer"), std::string::npos) << settingsRows;
    const std::string serverRows = Joined(ShownWindowTexts(ReadObjectTree(servers), "UPnP/DLNA"));
    EXPECT_NE(serverRows.find("Fixture Server"), std::string::npos) << serverRows;
    EXPECT_EQ(serverRows.find("Fixture Renderer"), std::string::npos) << serverRows;

    // The properties: the description's fields as curl and xmllint read them.
    const std::string propRows =
        Joined(ShownWindowTexts(ReadObjectTree(props), "UPNP_DEVICE_PROPS"));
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
    const std::string endRows =
        Joined(ShownWindowTexts(ReadObjectTree(propsEnd), "UPNP_DEVICE_PROPS"));
    EXPECT_NE(endRows.find("audio/x-flac"), std::string::npos) << endRows;
    EXPECT_NE(endRows.find("Service"), std::string::npos) << endRows;

    // The set-up as opened: the address the control point serves on and the
    // defaults.
    const std::string setupRows = Joined(ShownWindowTexts(ReadObjectTree(setup), "UPNPD-SETUP"));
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

    // The track on the renderer: playing the driver's stream (FLAC, as the
    // set-up chose), and what it played is the track.
    EXPECT_EQ(transport, "PLAYING") << log << net_->ReadLog("gmediarender");
    EXPECT_EQ(uri, "http://10.99.0.1:49559/cli/stream.flac") << log;
    std::string compared;
    kt::RunCapture(
        {"python3", net_->state() + "/compare.py", net_->state() + "/noise.raw", capture_},
        compared);
    // Sample for sample but for the player's default dither: no sample
    // differs by more than the dither reaches.
    EXPECT_TRUE(compared == "same\n" || compared.rfind("within ", 0) == 0) << compared << log;
    if (compared.rfind("within ", 0) == 0) {
        EXPECT_LE(std::stoi(compared.substr(7)), 4) << compared;
    }

    for (const auto& [shot, golden] :
         {std::pair{chooserShot, "upnp_renderers.png"}, std::pair{propsShot, "upnp_props.png"},
          std::pair{setupShot, "upnpd_setup.png"}}) {
        const long differing = PixelsDifferingFromGolden(box, shot, golden);
        EXPECT_GE(differing, 0) << "see " << shot;
        EXPECT_LE(differing, kGoldenBudget) << "see " << shot;
    }
    if (::testing::Test::HasFailure()) {
        for (const char* raw : {"/noise.raw", "/capture.raw"})
            std::filesystem::copy_file(net_->state() + raw, box.root.path() + raw,
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/upnp-output-run";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace upnp_output_run
}  // namespace ovix::mp::host::testing
