// The UPnP/DLNA choosers as a user meets them, in the real program
// (headless, 480x800, `--net-if kx0`) against gmediarender and minidlna in
// the private peer network, in one start: the renderer chooser lists the
// renderer the test's own SSDP search finds (name, host:port of its
// LOCATION), the server chooser lists minidlna only, the renderer's
// properties list holds what curl and xmllint read from its description,
// its auto-connect switch is saved (sqlite3: the UDN's CRC-64 as xz computes
// it), and UPNPD-SETUP's format chooser and Done store "FLAC 16-bit" in
// "SETTING__MISC". The choosers, the properties list and the set-up are
// compared with their goldens. Then, the output's dither switched off in the
// hardware set-up, the renderer is chosen in its chooser (its row tapped) and
// a short FLAC plays to it, paused and played on: the renderer reports
// PLAYING with the driver's stream as its URI and the track's album in its
// media information (UPNPD-SETUP's "Send Track Tags" on), STOPPED once the
// paused output idles, PLAYING again after the play, and what it played (its
// GStreamer pipe to a FIFO that `cat` appends to capture.raw at its own pace)
// is the track as `flac -d` gives it, sample for sample, in two parts around
// the pause. Once the renderer has stopped reading the stream at the end,
// the stream watchdog finds no reader left (and, the player stopped, keeps
// the output). The server chooser's row opens the folder browser on
// minidlna, its roots the titles of curl's Browse of object "0" in the
// server's order. With "OutVolumeLimit" 50 (set at the start) the player's
// volume set to 0.5 reaches the renderer as GetVolume 25. Last, a longer
// track plays to the renderer, which is killed (SIGKILL) two seconds in:
// the stream watchdog hands the output back to the local device and the
// rest of the track lands in OUT.wav, the track itself as `flac -d` gives
// it (times the player's volume), to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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
// answer within 3 s, one "LOCATION USN" line each; it ends early once the
// renderer whose LOCATION it is given has answered.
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
        if len(sys.argv) > 1 and head['LOCATION'] == sys.argv[1]:
            break
for line in sorted(seen):
    print(line)
)";

// curl's SOAP action on one of the renderer's services (name=text lines).
const std::string kCurlAction =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/curl_action.py";

// The track's PCM in the capture, played in two parts around a pause: the
// first part from the track's last start in the capture, running on as long
// as it holds the track; the second from the last place the track's end
// stands, back as long as it holds the track (the renderer repeats its first
// frames after a second start, and silence stands between the parts).
// Between them lies the pause's fade. Prints "same P K" when both parts hold
// the track sample for sample, P the frame the first part reaches and K the
// one the second begins with, else with the largest difference of a sample
// ("within D P K"), or what was not found.
constexpr const char* kCompare = R"(
import struct, sys
tol = int(sys.argv[3])
ref = open(sys.argv[1], 'rb').read()
cap = open(sys.argv[2], 'rb').read()
R = struct.unpack('<%dh' % (len(ref) // 2), ref)
C = struct.unpack('<%dh' % (len(cap) // 2), cap)
def close(o, at, n):
    return all(abs(C[o + i] - R[at + i]) <= tol for i in range(n))
def last_place(at):
    for o in range(len(C) - 64, -1, -1):
        if (o - at) % 2 == 0 and abs(C[o] - R[at]) <= tol and close(o, at, 64):
            return o
    return -1
a = last_place(0)
e = last_place(len(R) - 64)
if a < 0 or e < 0 or e < a:
    print('track start %d, end %d in %d samples' % (a, e, len(C))); sys.exit(0)
p = 0
while p < len(R) and a + p < len(C) and abs(C[a + p] - R[p]) <= tol:
    p += 1
p &= ~1
k = len(R) - 64
while k > 0 and e - (len(R) - 64 - k) > a + p and abs(C[e - (len(R) - 64 - k) - 1] - R[k - 1]) <= tol:
    k -= 1
k += k % 2
b = e - (len(R) - 64 - k)
worst = max([abs(C[a + i] - R[i]) for i in range(p)] + [abs(C[b + i] - R[k + i]) for i in range(len(R) - k)])
print(('same' if worst == 0 else 'within %d' % worst) + ' %d %d' % (p // 2, k // 2))
)";

// The renderer's answer to one action: the value of the element `name`.
// The titles of a media server's children of object "0", one a line in the
// server's order, from curl's SOAP Browse (argv: curl_action.py, location).
constexpr const char* kRootTitles = R"(
import subprocess, sys, xml.etree.ElementTree as ET
out = subprocess.run(['python3', sys.argv[1], sys.argv[2], 'ContentDirectory', 'Browse',
                      'ObjectID=0', 'BrowseFlag=BrowseDirectChildren', 'Filter=*',
                      'StartingIndex=0', 'RequestedCount=0', 'SortCriteria='],
                     capture_output=True, text=True, check=True).stdout
start = out.index('Result=') + len('Result=')
end = out.index('\nNumberReturned=', start)
didl = ET.fromstring(out[start:end])
for e in didl:
    print(e.find('{http://purl.org/dc/elements/1.1/}title').text)
)";

// Where the output file (32-bit float, as sox reads it) holds the track
// after the output came back to the local device: from its first sound,
// half a second on (past a fade), a stretch found in the track by
// correlation; from there the file must be the track times one gain to the
// end of either. Prints "F N G E": the track frame it begins at, the
// frames compared, the gain and the largest difference from the scaled
// track (in full-scale units).
constexpr const char* kTailCompare = R"(
import subprocess, sys, numpy as np
raw = subprocess.run(['sox', sys.argv[2], '-t', 'raw', '-e', 'floating-point', '-b', '32', '-'],
                     capture_output=True, check=True).stdout
out = np.frombuffer(raw, dtype='<f4').reshape(-1, 2).astype(np.float64)
ref = np.fromfile(sys.argv[1], dtype='<i2').reshape(-1, 2).astype(np.float64) / 32768.0
loud = np.nonzero(np.abs(out[:, 0]) > 1e-6)[0]
if len(loud) == 0:
    sys.exit('no sound in the output file')
t = int(loud[0]) + 22050
win = out[t:t + 256, 0]
if len(win) < 256:
    sys.exit('the output file ends within half a second of its first sound')
c = np.correlate(ref[:, 0], win, mode='valid')
p = int(np.argmax(np.abs(c)))
g = float(np.dot(win, ref[p:p + 256, 0]) / np.dot(ref[p:p + 256, 0], ref[p:p + 256, 0]))
n = min(len(out) - t, len(ref) - p)
# The file may end in silence after the track (the output's latency).
err = np.max(np.abs(out[t:t + n] - g * ref[p:p + n]))
print('%d %d %.6f %.3g' % (p, n, g, err))
)";

std::string RendererValue(const std::string& state, const std::string& word,
                          const std::string& action, const std::string& name,
                          const std::vector<std::string>& more = {}) {
    std::string out;
    std::vector<std::string> argv = {kCurlAction, kRendererLocation, word, action, "InstanceID=0"};
    argv.insert(argv.end(), more.begin(), more.end());
    kt::RunPythonCapture(argv, out);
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

// The state bits of the shown switch whose touch box holds (x, y), -1 when
// none does, and whether a shown label of `row` stands in the same row.
int SwitchStateAt(const std::vector<SDumpedObject>& tree, int x, int y, const std::string& row,
                  bool& rowThere) {
    int state = -1;
    rowThere = false;
    for (const SDumpedObject& o : tree) {
        if (!o.shown) continue;
        if (o.state != -1 && o.hit[0] <= x && x < o.hit[2] && o.hit[1] <= y && y < o.hit[3])
            state = o.state;
        if (o.has_text && o.text == row && o.box[1] <= y && y < o.box[3] + 40) rowThere = true;
    }
    return state;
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
        kt::WriteFile(s + "/compare.py", std::string(kCompare));
        kt::WriteFile(s + "/root_titles.py", std::string(kRootTitles));
        kt::WriteFile(s + "/tail_compare.py", std::string(kTailCompare));
        // The track played to the renderer: 3 s of white noise, 16-bit stereo
        // at the rate the capture pipe keeps, and its PCM as flac decodes it.
        track_ = s + "/noise.flac";
        if (!kt::Run(
                {"/bin/sh", "-c",
                 "sox -n -r 44100 -c 2 -b 16 '" + track_ +
                     "' synth 3 whitenoise gain -3 && metaflac --set-tag='TITLE=Fixture Noise' "
                     "--set-tag='ARTIST=The Testers' --set-tag='ALBUM=Peer Sounds' '" +
                     track_ +
                     "' && flac -s -f -d --force-raw-format "
                     "--endian=little --sign=signed -o '" +
                     s + "/noise.raw' '" + track_ + "'"})) {
            why_ = "the noise track could not be made";
            net_ = nullptr;
            return;
        }
        // The track the renderer dies in: playback stands while the dead
        // renderer's stream is not read, so its rest is left for the local
        // output once the watchdog (15 s after the last read) hands it back.
        long_track_ = s + "/long.flac";
        if (!kt::Run({"/bin/sh", "-c",
                      "sox -n -r 44100 -c 2 -b 16 '" + long_track_ +
                          "' synth 6 whitenoise gain -6 && metaflac --set-tag='TITLE=Fixture "
                          "Long Noise' '" +
                          long_track_ +
                          "' && flac -s -f -d --force-raw-format --endian=little "
                          "--sign=signed -o '" +
                          s + "/long.raw' '" + long_track_ + "'"})) {
            why_ = "the long noise track could not be made";
            net_ = nullptr;
            return;
        }
        if (!net_->StartCapture(&capture_)) {
            why_ = "no FIFO";
            net_ = nullptr;
            return;
        }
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
        renderer_ = net_->StartRenderer(kRendererUuid, capture_.fifo);
    }
    static void TearDownTestSuite() {
        if (net_ == nullptr) return;
        if (server_ > 0) net_->Stop(server_);
        if (renderer_ > 0) net_->Stop(renderer_);
        net_->StopCapture(&capture_);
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
    static std::string long_track_;
    static PeerNetwork::SCapture capture_;
};

PeerNetwork* UpnpOutputRun::net_ = nullptr;
std::string UpnpOutputRun::why_;
pid_t UpnpOutputRun::server_ = -1;
pid_t UpnpOutputRun::renderer_ = -1;
std::string UpnpOutputRun::track_;
std::string UpnpOutputRun::long_track_;
PeerNetwork::SCapture UpnpOutputRun::capture_;

// Dialog rows are 80 units high from y 220 at 480 x 800; a three-button bar
// has its buttons at x 107, 240, 373, a one-button bar at 240, all at y 773;
// a row's switch sits at x 437.
// UPNPD-SETUP's "Send Track Tags" switch, its list scrolled to its end.
constexpr int kTagsSwitchY = 497;
// The hardware set-up's dither switch once its list is scrolled to its end.
constexpr int kDitherSwitchX = 465, kDitherSwitchY = 419;
constexpr int kFirstRowY = 260, kRowHeight = 80, kBarY = 773, kRowButtonX = 443, kSwitchX = 437,
              kSettingsOutputRowY = 259 + 4 * 80;

TEST_F(UpnpOutputRun, TheChoosersListThePeersAndTheSetUpIsStored) {
    // The renderers as the test's own search finds them.
    // A search is a datagram and its answers too: one may go unanswered
    // (the renderer just started), so it is asked up to three times.
    std::string found;
    for (int i = 0; i < 3 && found.find(kRendererLocation) == std::string::npos; ++i)
        ASSERT_TRUE(
            kt::RunPythonCapture({net_->state() + "/ssdp_search.py", kRendererLocation}, found));
    ASSERT_NE(found.find(kRendererLocation), std::string::npos) << found;

    // The description's fields as curl and xmllint read them, while the
    // renderer lives (it is killed in the run).
    std::vector<std::pair<std::string, std::string>> described;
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
        described.emplace_back(element, value);
    }

    // The server's top containers as curl's Browse lists them (the server
    // stops with the script's end).
    std::string titles;
    ASSERT_TRUE(kt::RunPythonCapture(
        {net_->state() + "/root_titles.py", kCurlAction, "http://10.99.0.2:8200/rootDesc.xml"},
        titles));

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
    const std::string hwBefore = box.root.File("hw-before.txt");
    const std::string tagsBefore = box.root.File("tags-before.txt");
    const std::string tagsAfter = box.root.File("tags-after.txt");
    const std::string hwAfter = box.root.File("hw-after.txt");
    const std::string browsed = box.root.File("browsed.txt");
    const std::string afterBrowse = box.root.File("after-browse.txt");
    const std::string outWav = box.root.File("OUT.wav");
    const std::string steps =
        ScriptLanguageDone() +  // the language: Done, the source prompt
        // The output's dither off (the hardware set-up's switch, its list
        // scrolled to it), so that what the renderer plays is the track
        // itself.
        "dialog HW-SETUP\nframes 20\nmove 240 500\nwheel 5\nframes 30\ndump " +
        ScriptWord(hwBefore) + "\n" + ScriptTap(kDitherSwitchX, kDitherSwitchY) +
        "frames 10\ndump " + ScriptWord(hwAfter) + "\n" + ScriptTap(373, kBarY) + "frames 20\n" +
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\ndump " +
        ScriptWord(renderers) + "\nshot " + ScriptWord(chooserShot) + "\n" +
        // The first renderer's properties, its auto-connect switch flipped on.
        "dialog UPNP_DEVICE_PROPS\nframes 30\ndump " + ScriptWord(props) + "\nshot " +
        ScriptWord(propsShot) + "\n" + "wheel 20\nframes 40\ndump " + ScriptWord(propsEnd) +
        "\nwheel -20\nframes 40\n" + ScriptTap(kSwitchX, kFirstRowY) +
        "await \"auto-connect on\"\n" + ScriptTap(240, kBarY) + ScriptTap(107, kBarY) +
        // The set-up: the format row's chooser, "FLAC 16-bit" (its fourth
        // row) and the chooser's Done, then the set-up's Done; opened again,
        // the track tags' switch and Done.
        "dialog UPNPD-SETUP\nframes 30\ndump " + ScriptWord(setup) + "\nshot " +
        ScriptWord(setupShot) + "\n" + ScriptTap(kRowButtonX, kFirstRowY + kRowHeight) +
        "frames 20\ndump " + ScriptWord(formats) + "\n" +
        ScriptTap(kSwitchX, kFirstRowY + 3 * kRowHeight) + ScriptTap(373, kBarY) +
        ScriptTap(373, kBarY) + "await \"network output set-up stored\"\n" +
        "dialog UPNPD-SETUP\nframes 30\nmove 240 500\nwheel 20\nframes 40\ndump " +
        ScriptWord(tagsBefore) + "\n" + ScriptTap(kSwitchX, kTagsSwitchY) + "frames 10\ndump " +
        ScriptWord(tagsAfter) + "\n" + ScriptTap(373, kBarY) +
        "await \"network output set-up stored\"\n" +
        // The settings' "Output to" row (its fifth) opens the renderer
        // chooser; Cancel, then the settings' Cancel.
        "dialog SETTINGS\nframes 30\n" + ScriptTap(240, kSettingsOutputRowY) +
        "await \"renderer chooser: 1 listed\"\nframes 20\ndump " + ScriptWord(fromSettings) + "\n" +
        ScriptTap(107, kBarY) + ScriptTap(240, kBarY) +
        // The servers.
        "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nframes 20\ndump " +
        ScriptWord(servers) + "\n" +
        // The server's row opens its content in the folder browser.
        ScriptTap(240, kFirstRowY) +
        "await \"folder browser: the server's folders are listed\"\nframes 20\ndump " +
        ScriptWord(browsed) + " now\nkey Escape\nframes 20\ndump " + ScriptWord(afterBrowse) +
        " now\n" +
        // The renderer chosen as a user does (its row tapped), then the
        // track played to it: paused 1.2 s in for 4.5 s (long enough for
        // the idle output to stop), played on to its end.
        "dialog UPNP-DLNA-OUTPUT\nawait \"renderer chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) + "await \"network output: to the renderer\"\nopen \"" + track_ +
        "\"\nawait \"now playing: state 1\"\nframes 10 1200\ncmd 0 1 0 0 0\nframes 10 4500\n"
        "cmd 1 1 0 0 0\nawait \"now playing position 3000 ms, 0 ms left\"\nframes 10 1000\n"
        "await \"stream watchdog: no stream reader left\"\n"
        // The long track, the player's volume set to 0.5 with the device's
        // volume (command 12, B bit 1) while it plays; the renderer is
        // killed in it.
        "open \"" +
        long_track_ +
        "\"\nawait \"Fixture Long Noise\"\nframes 10 300\ncmd 12 1 5000 2 0\n"
        "await \"stream watchdog: no stream reader left; local output\"\n"
        "await \"now playing position 6000 ms, 0 ms left\"\nframes 10 500\n";

    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + outWav, "--net-if", "kx0",
                              "--setting", "OutVolumeLimit=50", "--script", script, "--run-ms",
                              "120000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // minidlna holds its event connection to the control point open, and the
    // client's end waits for it half a minute at the program's stop: the
    // server goes once the script is done (bounded polling). While the track
    // plays to the renderer its transport state is read before the pause,
    // while paused and after the play that follows, and its URI.
    std::string uri, metadata, volume;
    std::vector<std::string> states[3];  // playing, paused, resumed
    bool killed = false;
    for (int i = 0; i < 900; ++i) {
        const std::string sofar = ReadWholeFile(box.Log());
        if (sofar.find("script done: stopping") != std::string::npos) {
            net_->Stop(server_);
            server_ = -1;
            break;
        }
        // The long track on the renderer: its volume read, then it dies
        // without a word two seconds in.
        if (!killed && sofar.find("track change: \"Fixture Long Noise\"") != std::string::npos) {
            if (RendererValue(net_->state(), "AVTransport", "GetTransportInfo",
                              "CurrentTransportState") != "PLAYING") {
                ::usleep(100000);
                continue;
            }
            for (int v = 0; v < 20; ++v) {
                volume = RendererValue(net_->state(), "RenderingControl", "GetVolume",
                                       "CurrentVolume", {"Channel=Master"});
                if (volume == "25") break;
                ::usleep(200000);
            }
            ::kill(renderer_, SIGKILL);
            net_->Stop(renderer_);
            renderer_ = -1;
            killed = true;
            continue;
        }
        if (killed) {
            ::usleep(200000);
            continue;
        }
        const size_t chosen = sofar.find("network output: to the renderer");
        if (chosen != std::string::npos) {
            const size_t paused = sofar.find("command 0 flags 1", chosen);
            const size_t resumed = sofar.find("command 1 flags 1", chosen);
            const int phase = resumed != std::string::npos  ? 2
                              : paused != std::string::npos ? 1
                                                            : 0;
            const std::string state = RendererValue(net_->state(), "AVTransport",
                                                    "GetTransportInfo", "CurrentTransportState");
            if (states[phase].empty() || states[phase].back() != state)
                states[phase].push_back(state);
            if (state == "PLAYING" && phase == 0) {
                uri = RendererValue(net_->state(), "AVTransport", "GetMediaInfo", "CurrentURI");
                kt::RunPythonCapture(
                    {kCurlAction, kRendererLocation, "AVTransport", "GetMediaInfo", "InstanceID=0"},
                    metadata);
            }
            ::usleep(150000);
            continue;
        }
        ::usleep(100000);
    }
    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    // The first track's end: the player stopped, the output stays; in the
    // long track the killed renderer's output comes back.
    const size_t longStart = log.find("track change: \"Fixture Long Noise\"");
    ASSERT_NE(longStart, std::string::npos) << log;
    EXPECT_LT(log.find("stream watchdog: no stream reader left\n"), longStart) << log;
    EXPECT_EQ(log.find("stream watchdog: no stream reader left; local output"),
              log.find("stream watchdog: no stream reader left; local output", longStart))
        << log;
    EXPECT_TRUE(killed) << log;
    EXPECT_NE(log.find("network output: back to the local device", longStart), std::string::npos)
        << log;
    // The player's 0.5 under a limit of 50, as the renderer has it.
    EXPECT_EQ(volume, "25") << log;

    // The server's content: the browser's roots are the server's top
    // containers as curl's Browse lists them, in that order.
    const std::vector<std::string> rootRows = ShownWindowTexts(ReadObjectTree(browsed), "PL-DIR");
    {
        std::istringstream lines(titles);
        std::vector<std::string> expected;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) expected.push_back(line);
        ASSERT_FALSE(expected.empty()) << titles;
        std::vector<std::string> shown;
        for (const std::string& row : rootRows)
            if (std::find(expected.begin(), expected.end(), row) != expected.end())
                shown.push_back(row);
        EXPECT_EQ(shown, expected) << Joined(rootRows) << "--\n" << titles;
    }
    // Back at the browser's top: the server chooser again.
    const std::string againRows =
        Joined(ShownWindowTexts(ReadObjectTree(afterBrowse), "UPnP/DLNA"));
    EXPECT_NE(againRows.find("Fixture Server"), std::string::npos) << againRows;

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

    // The dither switch was on, and the tap turned it off.
    bool ditherRow = false;
    EXPECT_EQ(SwitchStateAt(ReadObjectTree(hwBefore), kDitherSwitchX, kDitherSwitchY, "Dither",
                            ditherRow) &
                  3,
              2)
        << ReadWholeFile(hwBefore);
    EXPECT_TRUE(ditherRow) << ReadWholeFile(hwBefore);
    EXPECT_EQ(SwitchStateAt(ReadObjectTree(hwAfter), kDitherSwitchX, kDitherSwitchY, "Dither",
                            ditherRow) &
                  3,
              1)
        << ReadWholeFile(hwAfter);

    // The track tags' switch was off, and the tap turned it on.
    bool tagsRow = false;
    EXPECT_EQ(SwitchStateAt(ReadObjectTree(tagsBefore), kSwitchX, kTagsSwitchY, "Send Track Tags",
                            tagsRow) &
                  3,
              1)
        << ReadWholeFile(tagsBefore);
    EXPECT_TRUE(tagsRow) << ReadWholeFile(tagsBefore);
    EXPECT_EQ(SwitchStateAt(ReadObjectTree(tagsAfter), kSwitchX, kTagsSwitchY, "Send Track Tags",
                            tagsRow) &
                  3,
              2)
        << ReadWholeFile(tagsAfter);

    // The properties: the description's fields as curl and xmllint read them.
    const std::string propRows =
        Joined(ShownWindowTexts(ReadObjectTree(props), "UPNP_DEVICE_PROPS"));
    for (const auto& [element, value] : described) {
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
    EXPECT_NE(
        Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC';").find("UPnPPushTags:1;"),
        std::string::npos)
        << log;

    // The track on the renderer: playing the driver's stream (FLAC, as the
    // set-up chose), and what it played is the track.
    const auto seen = [&](int phase, const char* state) {
        return std::find(states[phase].begin(), states[phase].end(), state) != states[phase].end();
    };
    const std::string transports =
        Joined(states[0]) + "--\n" + Joined(states[1]) + "--\n" + Joined(states[2]);
    EXPECT_TRUE(seen(0, "PLAYING")) << transports << log << net_->ReadLog("gmediarender");
    // The pause stops the renderer once the idle output stops; the play
    // after it has it playing again.
    EXPECT_TRUE(seen(1, "STOPPED") || seen(1, "PAUSED_PLAYBACK")) << transports << log;
    EXPECT_TRUE(seen(2, "PLAYING")) << transports << log << net_->ReadLog("gmediarender");
    EXPECT_EQ(uri, "http://10.99.0.1:49559/cli/stream.flac") << log;
    // The track's texts, as the set-up asked: its album as metaflac wrote
    // it, in the renderer's media information. (gmediarender takes the
    // title and the artist from the FLAC stream's own comments, which the
    // engine's encoder writes, in place of the pushed ones.)
    EXPECT_NE(metadata.find("<upnp:album>Peer Sounds</upnp:album>"), std::string::npos) << metadata;
    std::string compared;
    kt::RunPythonCapture(
        {net_->state() + "/compare.py", net_->state() + "/noise.raw", capture_.file, "0"},
        compared);
    // Both parts of the track, sample for sample (the dither is off). The
    // first part runs into the pause, which came 1.2 s after the start (and
    // the player's lead, one buffer time of the stream); the second goes on
    // from where the pause's fade began, to the end: nothing of the track is
    // lost but the fade's half second.
    EXPECT_EQ(compared.rfind("same ", 0), 0u) << compared << log;
    long reached = 0, resumedAt = 0;
    {
        std::istringstream words(compared);
        std::string word;
        words >> word;
        if (word == "within") words >> word;
        words >> reached >> resumedAt;
    }
    EXPECT_GT(reached, 44100) << compared;
    EXPECT_GE(resumedAt, reached) << compared;
    EXPECT_LE(resumedAt - reached, 44100 * 6 / 10) << compared;
    EXPECT_LT(resumedAt, 44100 * 3) << compared;

    for (const auto& [shot, golden] :
         {std::pair{chooserShot, "upnp_renderers.png"}, std::pair{propsShot, "upnp_props.png"},
          std::pair{setupShot, "upnpd_setup.png"}}) {
        const long differing = PixelsDifferingFromGolden(box, shot, golden);
        EXPECT_GE(differing, 0) << "see " << shot;
        EXPECT_LE(differing, kGoldenBudget) << "see " << shot;
    }
    // The long track's rest, on the local output after the renderer died:
    // the track as flac decodes it, at one gain, to its end.
    std::string tail;
    kt::RunPythonCapture({net_->state() + "/tail_compare.py", net_->state() + "/long.raw", outWav},
                         tail);
    {
        std::istringstream words(tail);
        long from = -1, frames = 0;
        double gain = 0, worst = 1;
        words >> from >> frames >> gain >> worst;
        // At least the last 2 s of the 6 s track, reaching its end.
        EXPECT_GE(frames, 2 * 44100) << tail;
        EXPECT_GE(from + frames, 6 * 44100 - 64) << tail;
        EXPECT_GT(gain, 0.05) << tail;
        EXPECT_LT(worst, 1e-4) << tail;
    }
    if (::testing::Test::HasFailure()) {
        for (const char* raw : {"/noise.raw", "/capture.raw", "/long.raw"})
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
