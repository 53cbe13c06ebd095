// The player's own renderer and media server as a user switches them on: kestrovpx started with
// both switches set, in the private network. A control point on the peers' side finds
// ".../dmr/description.xml" by a plain-socket M-SEARCH, curl fetches it and every service document
// (xmllint parses each), the icons are the resource folder's files byte for byte and nothing else
// is served below "/img/", an unknown action answers 401, the UDNs end in the last byte of the UUID
// sqlite3 reads from the library + 1 and + 2. Before any URI, Play, Seek and Next answer 701. A
// control point hands the renderer the http URL of a FLAC on lighttpd and plays it: OUT.wav from
// its first sound equals `flac -d` of the file, its position's answer names the track's length;
// played again, paused, moved to 1.5 s and played on, it goes on from the target frame to the end
// (a malformed time and one past the end answer 711, an unlisted unit 710); the transport goes
// PLAYING, STOPPED at the track's end, PAUSED_PLAYBACK, PLAYING; a next URI follows whole and
// becomes the current URI; STOPPED after Stop; file, smb, a local path and javascript URIs answer
// 501 and leave the stored URI as it was, and nothing else is fetched. A DIDL-Lite item's title,
// artist and album reach the player's screen (its dump) and MPRIS (playerctl, on a session bus of
// the run's own); Next sent straight after Play and Previous move in the renderer's list; a
// Stop of the tagged track is evented as STOPPED; a megabyte of deep or broken metadata loses the
// texts and the URI plays; a URI whose server answers and holds its bytes (sought to 2 s meanwhile,
// its position answers 2 s), replaced by the track, does not hold it back; a one-entry .m3u naming
// the track, given while a Stop still fades the track out, plays at the Play after it; the track's
// URI with a "#frag" plays whole, the server is asked for the file alone and the media and the
// track are answered with the URI as given; the next track sought to its half before Play, and
// again straight after Play, plays from there to its end; 200 subscriptions are answered and the
// renderer answers on, none granted past half an hour; the LastChange events name the states in
// order, each with the actions it allows, and the track's length (the polls found each first). The
// volume by SOAP (a set read back, another channel, out-of-range wishes), the system volume evented
// once as 36, a volume and a mute set by one control point's SOAP evented to another one's GENA
// subscription, and the same FLAC played at volume 50 heard 6.02 dB under its own level (numpy's
// RMS). Then the network set-up's Undo and Done switch both off: the peers see the goodbyes and the
// description is gone. A second run casts a live station that drops and comes back, then goes for
// good, to the renderer (its case says what it meets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../upnp/srv/own_client_report.h"
#include "db/db.h"
#include "dsp_tracks.h"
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

TEST_F(OwnDevicesRun, FoundFetchedPlayedAndSwitchedOff) {
    // A blank in the sandbox's name: the bus's socket path holds one.
    ProgramSandbox box("own devices run");
    const std::string s = net_->state();
    // Three seconds of noise, served as a FLAC over http.
    const std::string track = net_->served() + "/renderer/noise.flac";
    std::filesystem::create_directories(net_->served() + "/renderer");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2",
                         s + "/renderer.wav", "synth", "3", "whitenoise", "vol", "0.5"}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-o", track, s + "/renderer.wav"}));
    // The next one: a second of other noise.
    const std::string next = net_->served() + "/renderer/next.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", s + "/next.wav",
                         "synth", "1", "pinknoise", "vol", "0.5"}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-o", next, s + "/next.wav"}));
    WriteText(net_->served() + "/renderer/one.m3u", "http://10.99.0.2:8080/renderer/noise.flac\n");
    const pid_t web = net_->StartWebServer();
    ASSERT_GT(web, 0) << net_->ReadLog("lighttpd");
    const std::string url = "http://10.99.0.2:8080/renderer/noise.flac";
    const std::string next_url = "http://10.99.0.2:8080/renderer/next.flac";
    const std::string wav = box.root.File("OUT.wav");
    // The program's own media folder, where the build draws the icons.
    const std::string media =
        std::filesystem::path(KESTROVPX_PROGRAM).parent_path().string() + "/media";
    // Undo (the bar's middle button) in the network set-up takes its
    // switches to their defaults (both devices off), Done applies them.
    std::string steps =
        "await \"own devices: http://10.99.0.1:49559/dmr/description.xml\"\n"
        "await \"own devices: unknown action Frobnicate\"\n"
        "await \"own renderer: SetNextAVTransportURI refused javascript:x\"\n"
        "await \"own devices: unknown action TagsShown\"\ndump " +
        ScriptWord(box.root.File("tags.txt")) +
        " now\n"
        // The volume client's marks: past the second in which the player's
        // own set hides an outside change, the system volume moves.
        "await \"own devices: unknown action RcsReady\"\nframes 1 1100\nsysvol 0.355\n"
        "await \"own devices: unknown action RcsDone\"\n" +
        ScriptLanguageDone() +  // the language: Done, the source prompt
        "dialog NETW-SETUP\nframes 30\n" + ScriptTap(240, 773) + "frames 10\n" +
        ScriptTap(373, 773) + "await \"own devices: stopping on a thread of its own\"\n";
    // The frame loop goes on while the devices' end (their goodbyes, then a
    // second for libupnp) runs: this step's line comes before that end.
    const int afterStop = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "frames 1\nawait \"own devices: stopped\"\nframes 10\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    // A session bus of the run's own, for MPRIS, its socket's path escaped
    // as an address's value takes it: libdbus refuses a blank or a
    // non-ASCII letter left as it is.
    const std::string bus = "unix:path=" + kt::PercentEncoded(box.root.File("bus"), "-_/.*");
    const pid_t daemon = StartProgram({"dbus-daemon", "--session", "--nofork", "--address=" + bus},
                                      {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("bus-out.txt"),
                                      box.root.File("bus-err.txt"));
    ASSERT_GT(daemon, 0);
    std::vector<std::string> command = HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--net-if", "kx0", "--setting",
              "UPnPDMR=1", "--setting", "UPnPDMS=1", "--script", script, "--run-ms",
              std::to_string(kScriptRunBudgetMs), "--log", box.Log()});
    // After `env -C DIR -i`: the bus joins the drawing environment.
    command.insert(command.begin() + 4, "DBUS_SESSION_BUS_ADDRESS=" + bus);
    for (int i = 0; i < 100 && !std::filesystem::exists(box.root.File("bus")); ++i) ::usleep(20000);
    const pid_t program = StartProgram(command, {"PATH=/usr/bin:/bin"}, box.cwd,
                                       box.root.File("out.txt"), box.root.File("err.txt"));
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
    std::string played;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "env", "DBUS_SESSION_BUS_ADDRESS=" + bus,
         // libupnp reads a megabyte's envelope slowly enough under the
         // sanitizers to outlast any wait: there the metadata is a sixteenth.
         std::string("OWN_METADATA_SCALE=") + (kt::UnderSanitizers() ? "16" : "1"), "python3",
         Script("own_transport.py"), "http://10.99.0.1:49559/dmr/description.xml", url, next_url,
         box.root.File("tags.txt")},
        played));
    std::string perl;
    ASSERT_TRUE(kt::RunCapture(
        // Its M-SEARCH leaves by the peers' multicast route, there only
        // while it runs.
        {"ip", "netns", "exec", "kpeers", "sh", "-c",
         "ip route replace 224.0.0.0/4 dev kx1 && perl \"$0\" \"$1\"; s=$?; "
         "ip route del 224.0.0.0/4 dev kx1; exit $s",
         Script("own_renderer_netupnp.pl"), url},
        perl));
    std::string gupnp;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "/usr/bin/python3", Script("own_renderer_gupnp.py")},
        gupnp));
    std::string volume;
    ASSERT_TRUE(
        kt::RunCapture({"ip", "netns", "exec", "kpeers", "python3", Script("own_volume_client.py"),
                        url, Script("own_volume_watcher.py")},
                       volume));
    const bool ran = WaitBounded(program, kScriptRunBudgetMs) == 0;
    ::kill(daemon, SIGTERM);
    WaitBounded(daemon, 5000);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const size_t stepAt = log.find("script line " + std::to_string(afterStop) + ": frames");
    ASSERT_NE(stepAt, std::string::npos) << log;
    EXPECT_NE(log.find("own devices: stopped", stepAt), std::string::npos) << log;
    EXPECT_EQ(log.find("own devices: stopped"), log.find("own devices: stopped", stepAt)) << log;
    // The player's own control point leaves its own devices alone: the only
    // unknown action is the peer's.
    EXPECT_EQ(log.find("unknown action GetProtocolInfo"), std::string::npos) << log;

    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    std::string stored =
        Sqlite(db, "SELECT json_extract(data, '$.udn') FROM settings WHERE name='SETTING__UDN';");
    ASSERT_EQ(stored.size(), 36u) << stored;
    const std::string renderer = Raised(stored, 1);
    const std::string server = Raised(stored, 2);
    upnp::srv::testing::ExpectOwnClientReport(out, renderer, server, media, s);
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

    // The renderer played the served file, and only it.
    const std::vector<std::string> transport = kt::SplitLines(played);
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "initial STOPPED")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "no media 701 701 701 701 STOPPED"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "unknown instance 718")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "set ok")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "current " + url)) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "played PLAYING")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "length 00:00:03")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "played again PLAYING")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "paused PAUSED_PLAYBACK Play,Stop,Seek"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "bad seeks 711 711 710")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "position 00:00:01")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "resumed PLAYING")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "next " + next_url)) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "followed " + next_url + " ||")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "ended again STOPPED")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "ended STOPPED")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "kept position ok 00:00:02")) << played;
    for (const char* when : {"before", "after"})
        EXPECT_TRUE(upnp::srv::testing::HasLine(
            transport, std::string("resumed ") + when + " ok PLAYING STOPPED"))
            << played;
    // Two tracks counted when the next one began: Next and Previous too.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "stopped STOPPED Play,Next,Previous"))
        << played;
    for (const char* uri : {"file:///etc/passwd", "smb://h/x", "/etc/passwd", "javascript:x"}) {
        EXPECT_TRUE(upnp::srv::testing::HasLine(transport, std::string("refused ") + uri + " 501"))
            << played;
        EXPECT_TRUE(
            upnp::srv::testing::HasLine(transport, std::string("refused-next ") + uri + " 501"))
            << played;
    }
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "kept " + next_url + " ||")) << played;
    // The item's texts on the screen and through MPRIS.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "tagged set 200")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "tagged PLAYING")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "mpris Peer Title|Peer Artist|Peer Album"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "dumped yes")) << played;
    // Played from a web server: a network medium.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "medium NETWORK")) << played;
    const std::string shown = ReadWholeFile(box.root.File("tags.txt"));
    EXPECT_NE(shown.find("Peer Title"), std::string::npos) << shown;
    // Next and Previous.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "next action ok")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "after next " + next_url + " PLAYING"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "let play yes")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "previous action ok")) << played;
    EXPECT_NE(played.find("untagged title "), std::string::npos) << played;
    EXPECT_FALSE(upnp::srv::testing::HasLine(transport, "untagged title Peer Title")) << played;
    // A megabyte of metadata the texts cannot come from: the URI plays.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "deep 200 PLAYING PLAYING")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "broken 200 PLAYING PLAYING")) << played;
    EXPECT_EQ(log.find("Deep"), std::string::npos);
    // A URI whose server holds its bytes, replaced by the track: it plays.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "after held PLAYING")) << played;
    EXPECT_NE(log.find("/held.flac\" given up: a newer open replaced it"), std::string::npos)
        << log;
    // A one-entry play list given while a Stop fades out plays when asked.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "list after stop PLAYING PLAYING"))
        << played;
    // A URI's fragment is the renderer's: the media and the track are
    // answered with it, the server never sees it (its log, below).
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport,
                                            "fragment PLAYING " + url + "#frag " + url + "#frag"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "fragment ended STOPPED")) << played;
    // Many subscriptions: every one answered, the renderer answers on.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "subscribed 200 of 200")) << played;
    // A subscription lasts half an hour at most, whatever it asks for.
    EXPECT_TRUE(upnp::srv::testing::HasLine(
        transport, "granted Second-1800 Second-1800 Second-1800 Second-1800"))
        << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "alive STOPPED")) << played;
    // The events named the run's states in order; TRANSITIONING is an
    // answer's state only, never evented.
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "events in order yes")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "events other none")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "events actions right")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "events length yes")) << played;
    EXPECT_TRUE(upnp::srv::testing::HasLine(transport, "tagged stopped told STOPPED")) << played;
    // Net::UPnP's MediaRenderer: found, played, paused, moved to 2 s and
    // its volume set through `postcontrol`.
    const std::vector<std::string> driven = kt::SplitLines(perl);
    for (const char* line :
         {"found urn:schemas-upnp-org:device:MediaRenderer:1", "played PLAYING",
          "pause 200 PAUSED_PLAYBACK", "seek 200 00:00:02", "volume 200 40", "stopped STOPPED"})
        EXPECT_TRUE(upnp::srv::testing::HasLine(driven, line)) << line << "\n" << perl;
    // GUPnP's control point: found on the veth, the state read, the volume
    // set and read back through its service proxy actions.
    const std::vector<std::string> proxied = kt::SplitLines(gupnp);
    for (const char* line : {"found urn:schemas-upnp-org:device:MediaRenderer:1", "state STOPPED",
                             "setvolume ok", "volume 30"})
        EXPECT_TRUE(upnp::srv::testing::HasLine(proxied, line)) << line << "\n" << gupnp;
    // The renderer's volume by SOAP: a set lands in the player and reads
    // back; another channel fails with 501; a wish that is no number is
    // refused with 402 and sets nothing; out-of-range wishes leave the
    // player's volume within its range; the protocol lists per device; a
    // system volume of 0.355 reaches the subscriber once, as 36; what one
    // control point sets (the volume, alone or read back at once, and the
    // mute) reaches another one's subscription as LastChange events.
    const std::vector<std::string> said = kt::SplitLines(volume);
    for (const char* line : {"setvolume 50 ok 50",
                             "channel LF 501",
                             "no channel 501",
                             "no instance ok",
                             "desired abc 402 50",
                             "desired 1000 ok 100",
                             "desired -5 ok 0",
                             "back to 50 ok 50",
                             "mute 0",
                             "protocols dmr Sink 35",
                             "protocols dmr Source 0",
                             "protocols dms Source 33",
                             "protocols dms Sink 0",
                             "connections 0",
                             "subscribed yes",
                             "initial 50",
                             "after sysvol 36",
                             "quiet volume ok 50",
                             "quiet play PLAYING",
                             "quiet end STOPPED",
                             "watcher subscribed",
                             "other hears volume 20 yes",
                             "other hears volume 25 yes",
                             "other hears mute 1 yes",
                             "other hears mute 0 yes"})
        EXPECT_TRUE(upnp::srv::testing::HasLine(said, line)) << line << "\n" << volume;
    const std::string access = net_->ReadLog(PeerNetwork::kWebAccessLog);
    EXPECT_NE(access.find("GET /renderer/noise.flac"), std::string::npos) << access;
    EXPECT_EQ(access.find("passwd"), std::string::npos) << access;
    EXPECT_NE(access.find("GET /renderer/one.m3u"), std::string::npos) << access;
    EXPECT_EQ(access.find("frag"), std::string::npos) << access;
    EXPECT_EQ(log.find("cannot be opened"), std::string::npos) << log;
    const std::vector<float> reference = DecodedFromFirstSound(track, 2);
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    // The next track's runs: the first (where it followed) ends the
    // transport run's own part of the WAV.
    const std::vector<float> following = DecodedFromFirstSound(next, 2);
    const std::vector<SSourceRun> after = SourceRuns(wave, following, 256);
    ASSERT_GE(after.size(), 2u) << log;
    const std::vector<SSourceRun> all = SourceRuns(wave, reference, 256);
    std::vector<SSourceRun> runs, later;
    for (const SSourceRun& r : all) (r.wav < after[0].wav ? runs : later).push_back(r);
    // The whole track from its first sound; then, played again, before the
    // pause at most a stretch from the start, shorter than the way to the
    // seek's target (the pause drops what the output still held); then from
    // the target, round(1.5 s x rate) frames in, to the end.
    std::string found;
    for (const SSourceRun& r : all)
        found += std::to_string(r.wav) + "/" + std::to_string(r.ref) + "/" +
                 std::to_string(r.frames) + " ";
    const size_t target = static_cast<size_t>(std::llround(1.5 * 44100));
    ASSERT_GE(runs.size(), 2u) << found;
    ASSERT_LE(runs.size(), 3u) << found;
    EXPECT_EQ(runs[0].ref, 0u) << found;
    EXPECT_EQ(runs[0].frames * 2, reference.size()) << found;
    if (runs.size() == 3) {
        EXPECT_EQ(runs[1].ref, 0u) << found;
        EXPECT_LT(runs[1].frames, target) << found;
    }
    EXPECT_NEAR(static_cast<double>(runs.back().ref), static_cast<double>(target), 1024.0) << found;
    EXPECT_EQ((runs.back().ref + runs.back().frames) * 2, reference.size()) << found;
    // The next track followed, whole; Next later started it from its start.
    EXPECT_EQ(after[0].ref, 0u);
    EXPECT_EQ(after[0].frames * 2, following.size());
    EXPECT_GT(after[0].wav, runs.back().wav);
    EXPECT_EQ(after[1].ref, 0u);
    // Sought to half of it before Play, then straight after Play: the last
    // two plays of the next track each from there to its end. A loaded
    // machine may let the second Play's first blocks sound before its Seek
    // comes: a stretch from the start, shorter than the way to the target.
    std::vector<SSourceRun> resumed(after.begin(), after.end());
    ASSERT_GE(resumed.size(), 4u) << log;
    if (resumed.size() >= 5 && resumed[resumed.size() - 2].ref == 0 &&
        resumed[resumed.size() - 2].frames < 44100 / 2)
        resumed.erase(resumed.end() - 2);
    for (size_t i = resumed.size() - 2; i < resumed.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(resumed[i].ref), 0.5 * 44100, 1024.0) << i << "\n" << log;
        EXPECT_EQ((resumed[i].ref + resumed[i].frames) * 2, following.size()) << i;
    }
    // The later plays of the first track (with its texts, with deep and
    // broken metadata, in place of the held URI, before the Stop the play
    // list follows, as the list's entry, by its URI with a fragment; the play
    // Next takes over at once may leave none) each from its start, as it is;
    // the last, with the fragment, whole.
    EXPECT_GE(later.size(), 7u) << found;
    EXPECT_LE(later.size(), 8u) << found;
    for (const SSourceRun& r : later) EXPECT_EQ(r.ref, 0u) << found;
    if (!later.empty()) {
        EXPECT_EQ(later.back().frames * 2, reference.size()) << found;
    }
    // Played at 50: 6.02 dB under the file's own level (numpy's RMS of
    // the last play against `flac -d`).
    const std::string decoded = box.root.File("decoded.wav");
    ASSERT_TRUE(kt::Run({"flac", "-s", "-d", "-f", "-o", decoded, track}));
    std::string level;
    ASSERT_TRUE(kt::RunPythonCapture({Script("own_volume_measure.py"), wav, decoded}, level));
    const std::vector<std::string> measured = kt::SplitLines(level);
    ASSERT_FALSE(measured.empty()) << level;
    const double heard = std::strtod(measured[0].c_str() + std::strlen("level "), nullptr);
    EXPECT_NEAR(heard, -6.02, 0.05) << level;
    net_->Stop(web);
    const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC';");
    EXPECT_NE(misc.find("UPnPDMR:0;"), std::string::npos) << misc;
    EXPECT_NE(misc.find("UPnPDMS:0;"), std::string::npos) << misc;
}

// A station cast to the renderer plays on through a drop: a control point
// (own_live_stream.py, curl SOAP and a GENA subscription) hands the renderer
// the URL of a small MP3 station on the peers' side and plays it; the station
// drops its listener and is back a second later with another tone. The
// renderer asks for it again: its answers say PLAYING or TRANSITIONING, its
// events PLAYING alone, and OUT.wav holds the second tone (numpy's strongest
// frequency against the sox tone the station sent). Gone for good, the
// station leaves the renderer STOPPED within the reconnection's bound. A Stop
// while the renderer waits to ask a dropped station again stops it: the
// station, back, is asked for nothing. A station given a next URI moves on to
// it at its drop. A finite track a media server sends chunked without a
// length, its metadata naming it a track (class and duration), plays once to
// its end: STOPPED, asked for once, its tone sounding as long as it lasts.
// While the station plays, its place (RelTime) grows with the time it has
// played, never past the time since its play. Gone for good, the status is
// ERROR_OCCURRED, answered and evented, and OK again at the next URI that
// plays. After the track, a URI its server answers 404 and one whose bytes no
// decoder takes each leave the transport STOPPED with ERROR_OCCURRED, holding
// the new URI with no length and no place (never the track's), every answer
// and status event well-formed by xmllint; a server that takes the request and
// holds its answer shows TRANSITIONING, with the status OK, while the open
// waits; a Stop then stops it, and the server's late answer plays nothing.
// A play list's URI stopped while its server holds the list stays STOPPED
// while the list's one entry, opened in its place, waits for its server.
TEST_F(OwnDevicesRun, ALiveStationThatDropsPlaysOnAndOneGoneForGoodStops) {
    ProgramSandbox box("own-live-run");
    const std::string s = net_->state();
    // Two tones as the station sends them: MP3 without a length.
    constexpr double kFirstTone = 440.0, kSecondTone = 660.0;
    std::vector<std::string> tones;
    for (const double tone : {kFirstTone, kSecondTone}) {
        const std::string name = s + "/live-" + std::to_string(static_cast<int>(tone));
        ASSERT_TRUE(
            kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", name + ".wav",
                     "synth", "20", "sine", std::to_string(static_cast<int>(tone)), "vol", "0.5"}));
        ASSERT_TRUE(kt::Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                             name + ".wav", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing",
                             "0", "-id3v2_version", "0", "-f", "mp3", name + ".mp3"}));
        tones.push_back(name + ".mp3");
    }
    // The finite track: two seconds of its own tone, without a length.
    constexpr double kTrackTone = 880.0;
    const std::string song = s + "/song";
    ASSERT_TRUE(
        kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", song + ".wav", "synth",
                 "2", "sine", std::to_string(static_cast<int>(kTrackTone)), "vol", "0.5"}));
    ASSERT_TRUE(kt::Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                         song + ".wav", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                         "-id3v2_version", "0", "-f", "mp3", song + ".mp3"}));
    const std::string wav = box.root.File("OUT.wav");
    const std::string script = box.root.File("steps.txt");
    WriteText(script, "await \"own devices: unknown action LiveDone\"\n");
    const std::vector<std::string> command = HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--net-if", "kx0", "--setting",
              "UPnPDMR=1", "--script", script, "--run-ms", "120000", "--log", box.Log()});
    const pid_t program = StartProgram(command, {"PATH=/usr/bin:/bin"}, box.cwd,
                                       box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        up = ReadWholeFile(box.Log()).find("own devices: http://") != std::string::npos;
        if (!up) ::usleep(100000);
    }
    if (!up) TerminateBounded(program);
    ASSERT_TRUE(up) << ReadWholeFile(box.Log());
    std::string said;
    const bool drove = kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "python3", Script("own_live_stream.py"),
         "http://10.99.0.1:49559/dmr/description.xml", tones[0], tones[1], wav, song + ".mp3"},
        said);
    // The script ends the run at the control point's last action.
    const bool ran = WaitBounded(program, 30000) == 0;
    if (!ran) TerminateBounded(program);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(drove) << said << log;
    EXPECT_TRUE(ran) << log;
    const std::vector<std::string> lines = kt::SplitLines(said);
    const auto value = [&lines](const std::string& key) {
        for (const std::string& line : lines)
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        return std::string();
    };
    EXPECT_EQ(value("subscribed"), "200") << said;
    EXPECT_EQ(value("played"), "PLAYING") << said << log;
    // Through the drop: never stopped, by answer or by event, and the
    // station asked for again once.
    EXPECT_EQ(value("asked again"), "1") << said << log;
    std::vector<std::string> through;
    std::istringstream answers(value("drop answers"));
    for (std::string word; answers >> word;) through.push_back(word);
    ASSERT_FALSE(through.empty()) << said;
    EXPECT_EQ(through.back(), "PLAYING") << said << log;
    for (const std::string& answer : through)
        EXPECT_TRUE(answer == "PLAYING" || answer == "TRANSITIONING") << said << log;
    const std::string events = value("drop events");
    EXPECT_TRUE(events == "none" || events == "PLAYING") << said << log;
    EXPECT_NE(log.find("stream: \"http://10.99.0.2:8094/live\" ended, reconnecting"),
              std::string::npos)
        << log;
    // Gone for good: stopped, within the retry's wait and a refused open
    // after the output has played what it held.
    EXPECT_EQ(value("gone answers").substr(value("gone answers").rfind(' ') + 1), "STOPPED")
        << said << log;
    const double stoppedAfter = std::strtod(value("gone stopped after").c_str(), nullptr);
    EXPECT_GT(stoppedAfter, 0.0) << said;
    EXPECT_LT(stoppedAfter, 15.0) << said << log;
    EXPECT_EQ(value("gone events"), "STOPPED") << said << log;
    // A Stop while it waits to ask again: stopped, and nothing asked.
    EXPECT_EQ(value("again dropped"), "TRANSITIONING") << said << log;
    EXPECT_EQ(value("stopped"), "STOPPED") << said << log;
    EXPECT_EQ(value("after stop"), "STOPPED asked 0") << said << log;
    // With a next URI given, the drop moves on to it as a track's end does.
    EXPECT_EQ(value("next followed"), "http://10.99.0.2:8094/live4 PLAYING") << said << log;
    EXPECT_EQ(value("next asked"), "/live3 /live4") << said << log;
    // The finite track ends as a track: STOPPED, and never asked again.
    const std::string trackAnswers = value("track answers");
    EXPECT_EQ(trackAnswers.substr(trackAnswers.rfind(' ') + 1), "STOPPED") << said << log;
    EXPECT_EQ(value("track after"), "STOPPED asked 1") << said << log;
    // The station's place is its played time: it grows, and never past the
    // time since its play began (a whole second of the answer's rounding
    // and the play's start aside).
    double place = -1, since = -1;
    std::istringstream(value("station position")) >> place >> since;
    EXPECT_GE(place, 2.0) << said;
    EXPECT_LE(place, since + 1.0) << said;
    EXPECT_EQ(value("gone status"), "ERROR_OCCURRED ERROR_OCCURRED") << said << log;
    EXPECT_EQ(value("status again"), "OK") << said << log;
    for (const char* name : {"missing", "noise"}) {
        const std::string uri = std::string("http://10.99.0.2:8095/") + name + ".mp3";
        std::istringstream failed(value(std::string("failed ") + name));
        std::vector<std::string> words;
        for (std::string word; failed >> word;) words.push_back(word);
        // State, status, the status events (the last one counts), the
        // track's URI, length and place, the media's URI and length.
        ASSERT_GE(words.size(), 8u) << said;
        const std::vector<std::string> tail(words.end() - 5, words.end());
        EXPECT_EQ(words[0], "STOPPED") << name << "\n" << said << log;
        EXPECT_EQ(words[1], "ERROR_OCCURRED") << name << "\n" << said << log;
        EXPECT_EQ(words[words.size() - 6], "ERROR_OCCURRED") << name << "\n" << said << log;
        EXPECT_EQ(tail, (std::vector<std::string>{uri, "00:00:00", "00:00:00", uri, "00:00:00"}))
            << name << "\n"
            << said << log;
    }
    EXPECT_EQ(value("failed xml"), "ok") << said;
    EXPECT_EQ(value("stalled"), "TRANSITIONING OK") << said << log;
    // A Stop during that open: STOPPED within a bound of seconds, and the
    // server's late answer starts nothing (no sound, no state but STOPPED).
    std::istringstream stalledStop(value("stalled stop"));
    std::string stopState;
    double stopSeconds = -1;
    stalledStop >> stopState >> stopSeconds;
    EXPECT_EQ(stopState, "STOPPED") << said << log;
    EXPECT_LT(stopSeconds, 5.0) << said;
    std::istringstream late(value("stalled late"));
    std::vector<std::string> lateWords;
    for (std::string word; late >> word;) lateWords.push_back(word);
    ASSERT_EQ(lateWords.size(), 5u) << said;
    EXPECT_EQ(lateWords[0], "sent") << said;
    EXPECT_EQ(lateWords[1], "STOPPED") << said << log;
    EXPECT_EQ(lateWords[2], "0") << "sounding output frames after the Stop\n" << said << log;
    EXPECT_EQ(lateWords[3], "STOPPED") << "the last state evented\n" << said << log;
    EXPECT_TRUE(lateWords[4] == "none" || lateWords[4] == "STOPPED") << said << log;
    EXPECT_NE(log.find("stop: the open on its way plays on no answer"), std::string::npos) << log;
    // A play list's URI stopped while its server held the list: its entry,
    // opened in its place once the list came, stays STOPPED while its
    // server holds the answer (answers and events), and plays nothing.
    const std::string listEntry = value("list entry");
    EXPECT_TRUE(listEntry == "asked STOPPED STOPPED 0 none" ||
                listEntry == "asked STOPPED STOPPED 0 STOPPED")
        << said << log;

    // The WAV's sounding stretches (apart by a quarter second of silence or
    // more): the first tone, then after the drop's gap the second one, then
    // the last station's play.
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    std::vector<std::pair<size_t, size_t>> stretches;
    const size_t frames = wave.samples.size() / 2, gap = wave.rate / 4;
    for (size_t at = 0, quiet = gap; at < frames; ++at) {
        const bool sounds = std::fabs(wave.samples[2 * at]) > 1e-4f;
        if (sounds && quiet >= gap) stretches.push_back({at, at});
        quiet = sounds ? 0 : quiet + 1;
        if (sounds) stretches.back().second = at + 1;
    }
    std::string found;
    for (const auto& [from, to] : stretches)
        found += std::to_string(from) + "-" + std::to_string(to) + " ";
    ASSERT_GE(stretches.size(), 2u) << found << said << log;
    std::vector<std::vector<std::string>> measures;
    for (size_t i = 0; i < 2; ++i) {
        // A second from a quarter second in: the stretches are seconds long.
        ASSERT_GE(stretches[i].second - stretches[i].first, size_t{wave.rate} * 2) << found;
        const double from = static_cast<double>(stretches[i].first) / wave.rate + 0.25;
        measures.push_back({"frequency", wav, "--from", std::to_string(from), "--seconds", "1"});
    }
    // From the track's start on (a stopped player writes nothing, so it
    // follows the last station's play at once): its tone, sounding as long
    // as the track lasts, not twice as long.
    const size_t trackFrom = std::strtoull(value("track from").c_str(), nullptr, 10);
    ASSERT_LT(trackFrom, frames) << said;
    size_t sounding = 0;
    for (size_t at = trackFrom; at < frames; ++at)
        if (std::fabs(wave.samples[2 * at]) > 1e-4f) ++sounding;
    EXPECT_NEAR(static_cast<double>(sounding) / wave.rate, 2.0, 0.2) << found << said << log;
    measures.push_back({"frequency", wav, "--from",
                        std::to_string(static_cast<double>(trackFrom) / wave.rate + 0.25),
                        "--seconds", "1"});
    std::string why;
    const std::vector<std::map<std::string, double>> heard = DspMeasureEach(measures, &why);
    for (const char* channel : {"frequency.0", "frequency.1"}) {
        ASSERT_EQ(heard[0].count(channel), 1u) << why << found;
        ASSERT_EQ(heard[1].count(channel), 1u) << why << found;
        EXPECT_NEAR(heard[0].at(channel), kFirstTone, 3.0) << found << said;
        EXPECT_NEAR(heard[1].at(channel), kSecondTone, 3.0) << found << said << log;
        ASSERT_EQ(heard[2].count(channel), 1u) << why << found;
        EXPECT_NEAR(heard[2].at(channel), kTrackTone, 3.0) << found << said;
    }
}

}  // namespace own_devices_run
}  // namespace ovix::mp::host::testing
