// Network tracks played by the real program as the user opens them ("open
// URL" as an "open with" hands one over), against real servers in the peers'
// private network: what the program writes into OUT.wav from each track's
// first frame on equals `flac -d` of the served file, bit for bit. A server
// that wants a login gets its account typed into the account form first (a
// WebDAV folder behind Digest authentication, vsftpd with TLS required and
// the form's "SSL/TLS" switch on, sshd), the URL then opened without one.
// Play lists served by the web server open by their URL too: one entry
// plays alone, several play as the queue. A file added to the folder of a
// library source on an FTP server is scanned in by the source's Scan row.
// Then a peer holding two of the library's network sources stops, and the
// network going and coming back switches exactly those two off. Before the
// tracks, an Icecast station plays its tone, the name and song its server
// holds in the log and shown as the track's texts, though the library's
// reload comes while it is fetched; saved unnamed among the library's
// stations, it keeps the name its stream tells. A web file whose tags carry a cue sheet,
// opened by its URL (plain, and on the WebDAV server), plays as the tracks
// of its sheet, each its part of the file as `flac -d` decodes it.
// A web server that ignores ranges and ends each whole read early has the
// read taken up again and played on to the track's end, no notice shown;
// so has one that names no length and resets the connection.
// One run of the program does it all, each track a short FLAC. A second,
// short run opens a stream with network metadata reading off.
// A list whose second track is on a server slow to answer plays on into
// it, the main loop running while the track is opened ahead; with crossfade
// on, the user's Next into such a track crosses into it once it is open,
// the main loop and the track before it running meanwhile.
// A web file whose server holds all but its first bytes back is read whole
// off the main thread before it plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dsp_tracks.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "peer_network.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

// A track short enough that each plays whole in the one run.
constexpr const char* kTrack = "music/Short Noise.flac";
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 2;
constexpr int kFtpPort = 2121;
// The station's tone and what it names itself and its song.
constexpr int kStationTone = 440;
constexpr const char* kStationName = "Peer Radio";
constexpr const char* kStationSong = "Peer Artist - Peer Song";

// At 480 x 800 a dialog's three-button bar has its buttons at x 107, 240
// and 373, a two-button bar at 140 and 340, all at y 773; the account
// form's address row's edit button sits at 451, 325 and a switch at x 437.
constexpr int kBarY = 773;
// The FTP form's "SSL/TLS" row, below the address, description, login and
// password rows.
constexpr int kFtpTlsSwitchY = 700;
// The source chooser's third row (storage, network, SFTP).
constexpr int kSourceSftpRowY = 420;

// The account form of a server chooser filled with `typed` after its
// scheme (a login and password in it move to their rows), the switch of
// the row at `switchY` turned on when it is not 0, the form dumped into
// `dump` when one is named, saved, the chooser left. An empty `chooser` is
// the one already open.
std::string SavedEntrySteps(const std::string& chooser, const std::string& typed, int switchY,
                            const std::string& dump = {}) {
    std::string steps = (chooser.empty() ? "" : "dialog " + chooser + "\nframes 20\n") +
                        ScriptTap(240, kBarY) + ScriptTap(451, 325) + "text \"" + typed +
                        "\"\nkey Return\nframes 20\n";
    if (switchY != 0) steps += ScriptTap(437, switchY);
    if (!dump.empty()) steps += "dump " + ScriptWord(dump) + "\n";
    return steps + ScriptTap(340, kBarY) + ScriptTap(373, kBarY);
}

// The stretches of frames [from, to) of `wave` that sound, as begin and end
// frames in turn: a silence of half a second or more parts two of them.
std::vector<size_t> SoundingStretches(const SWaveSamples& wave, size_t from, size_t to) {
    std::vector<size_t> bounds;
    const size_t gap = wave.rate / 2;
    size_t quiet = gap;
    for (size_t frame = from; frame < to; ++frame) {
        bool sounds = false;
        for (uint32_t c = 0; c < wave.channels; ++c)
            sounds = sounds || std::fabs(wave.samples[frame * wave.channels + c]) > 1e-4f;
        if (sounds) {
            if (quiet >= gap) {
                bounds.push_back(frame);
                bounds.push_back(frame + 1);
            }
            bounds.back() = frame + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return bounds;
}

// sshd, started once in the process whichever suite asks first (the peers
// share one network, so a second one could not listen).
pid_t SharedSshServer(PeerNetwork& net) {
    static const pid_t sshd = net.StartSshServer();
    return sshd;
}

// One file served over HTTP with the misbehaviour a case asks for.
const std::string kFileStubServer =
    std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/file_stub_server.py";

// The steps the main loop runs while a peer holds an answer back: each a
// frame batch, so that the peer sees the log move on during its hold.
std::string StepsWhileHeld() {
    std::string steps;
    for (int i = 0; i < 20; ++i) steps += "frames 10\n";
    return steps;
}

// A local FLAC of pink noise, `seconds` long, in the sandbox as
// first.flac: the track the player holds while a network one opens.
std::string LocalNoiseTrack(ProgramSandbox& box, const char* seconds) {
    const std::string flac = box.root.File("first.flac");
    const std::string wav = box.root.File("first.wav");
    const bool made = kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c",
                               "2", wav, "synth", seconds, "pinknoise", "vol", "0.5"}) &&
                      kt::Run({"flac", "-s", "-f", "-o", flac, wav});
    return made ? flac : std::string();
}

class NetworkPlayRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string track = net_->served() + "/" + kTrack;
        const std::string wav = net_->state() + "/short.wav";
        made_ = kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2", wav,
                         "synth", std::to_string(kSeconds), "whitenoise", "vol", "0.5"}) &&
                kt::Run({"flac", "-s", "-f", "-o", track, wav});
        // Play lists beside the track: one of one entry, one of two (the
        // track over HTTP/1.1, then over HTTP/2 with TLS).
        const std::string plain = "http://10.99.0.2:8080/music/Short%20Noise.flac";
        const std::string secure = "https://10.99.0.2:8443/music/Short%20Noise.flac";
        WriteText(net_->served() + "/music/one.m3u", "#EXTM3U\n" + plain + "\n");
        WriteText(net_->served() + "/music/two.pls", "[playlist]\nFile1=" + plain +
                                                         "\nFile2=" + secure +
                                                         "\nNumberOfEntries=2\nVersion=2\n");
        web_ = net_->StartWebServer();
        tls_ftp_ = net_->StartTlsFtpServer();
        sshd_ = SharedSshServer(*net_);
        // Anonymous, read-only FTP peers: .3 stays, .4 is stopped mid-run.
        for (int i = 0; i < 2; ++i) {
            const std::string address = PeerNetwork::kPeerAddresses[i + 1];
            ftp_[i] = net_->StartListening("ftp-" + address,
                                           {kPython, "-m", "pyftpdlib", "-i", address, "-p",
                                            std::to_string(kFtpPort), "-d", net_->served()},
                                           address, kFtpPort);
        }
        StartStations();
    }
    // Icecast at the public address, its mount "/live" fed by ffmpeg's
    // Icecast client in real time.
    // The player's run of `steps` (its audio into OUT.wav) beside a peer
    // that holds answers back until the log shows a new script step: the
    // peer is stopped after it, the script must have ended the run, and a
    // step must have come during each hold named (the peer's only hold when
    // none is named) and none been missed.
    struct SHeldRun {
        bool ok = false;
        std::string log, held, wav;
    };
    static SHeldRun RunBesideHeldPeer(ProgramSandbox& box, pid_t peer, const char* peerName,
                                      const std::string& steps, const char* runMs,
                                      const std::vector<std::string>& holds = {""}) {
        SHeldRun run;
        const std::string script = box.root.File("steps.txt");
        WriteText(script, steps);
        run.wav = box.root.File("out.wav");
        const bool ran = kt::Run(HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + run.wav, "--loop", "off", "--script",
                  script, "--run-ms", runMs, "--log", box.Log()}));
        net_->Stop(peer);
        run.log = ReadWholeFile(box.Log());
        run.held = net_->ReadLog(peerName);
        run.ok = ran && run.log.find("script done: stopping") != std::string::npos;
        EXPECT_TRUE(run.ok) << run.held << run.log;
        for (const std::string& what : holds) {
            const std::string came = (what.empty() ? "" : what + ": ") + "a step came while held";
            EXPECT_NE(run.held.find(came), std::string::npos) << what << "\n"
                                                              << run.held << run.log;
        }
        EXPECT_EQ(run.held.find("no step while held"), std::string::npos) << run.held << run.log;
        return run;
    }

    // Plays `file` (of `fixtures`) from a held FTP server at the first peer
    // address, `hold` its rule, by its URL, with steps a second apart while
    // it plays (its stream reaches past what the open held as it fills its
    // buffers): the script ran beside the hold, and the WAV plays `start` (the
    // track's first five seconds as sox decodes them) from its first frame,
    // more than three seconds of it. The run, for checks of the caller's.
    static SHeldRun PlayHeldShareFileFromItsStart(ProgramSandbox& box, const char* peerName,
                                                  int port, const std::string& fixtures,
                                                  const std::string& file, const std::string& title,
                                                  const std::string& hold) {
        const std::vector<float> start = ReferenceSamples(fixtures + "/start.raw", 16);
        EXPECT_EQ(start.size(), size_t{kRate} * 5 * 2);
        const std::string address = PeerNetwork::kPeerAddresses[0];
        const pid_t ftp = net_->StartListening(
            peerName,
            {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_ftp_server.py",
             fixtures, address, std::to_string(port), box.Log(), "--hold", hold},
            address, port);
        EXPECT_GT(ftp, 0) << net_->ReadLog(peerName);
        if (ftp <= 0) return {};
        std::string steps = "frames 30\nopen ftp://" + address + ":" + std::to_string(port) + "/" +
                            file + "\nawait \"track change: \\\"" + title + "\\\"\"\n";
        for (int i = 0; i < 4; ++i) steps += "frames 1 1000\n";
        SHeldRun run = RunBesideHeldPeer(box, ftp, peerName, steps, "40000", {hold});
        if (!run.ok) return run;
        const SWaveSamples wave = PlayerWave(run.wav);
        EXPECT_EQ(wave.channels, 2u) << run.log;
        if (wave.channels != 2) return run;
        const std::vector<SSourceRun> starts = SourceRuns(wave, start, kRate / 10);
        EXPECT_EQ(starts.size(), 1u) << run.held << run.log;
        if (starts.size() != 1) return run;
        EXPECT_EQ(starts[0].ref, 0u);
        EXPECT_GT(starts[0].frames, size_t{kRate} * 3) << run.log;
        return run;
    }

    // Icecast has been seen, on a busy machine, to refuse its port right
    // after its start was answered there, while it went on running: the
    // feed was refused and the mount never came. The station is started
    // once more then (bounded); the set-up check says what the last start
    // left.
    static void StartStations() {
        for (int start = 0; start < 2; ++start) {
            if (start > 0) {
                net_->Stop(feed_);
                net_->Stop(icecast_);
            }
            StartStation();
            if (icecast_ <= 0 || StationStatus().find(kStationSong) != std::string::npos) return;
        }
    }
    static void StartStation() {
        const std::string address = PeerNetwork::kPublicPeerAddress;
        // Icecast's own burst (64 KiB, four seconds of the feed) at each
        // connect, as a station serves it: the player's opening then reads
        // what it needs at once, not at the feed's real-time pace.
        icecast_ = net_->StartIcecastServer(address, 65536);
        if (icecast_ <= 0) return;
        const std::string mount =
            "http://" + address + ":" + std::to_string(PeerNetwork::kIcecastPort) + "/";
        const std::string tone =
            "sine=frequency=" + std::to_string(kStationTone) + ":sample_rate=44100";
        const std::string source = std::string("source:") + PeerNetwork::kIcecastSourcePassword;
        feed_ =
            net_->Start("station-live", {"ffmpeg",
                                         "-nostdin",
                                         "-loglevel",
                                         "error",
                                         "-re",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         tone,
                                         "-ac",
                                         "2",
                                         "-c:a",
                                         "libmp3lame",
                                         "-b:a",
                                         "128k",
                                         "-content_type",
                                         "audio/mpeg",
                                         "-ice_name",
                                         kStationName,
                                         "-f",
                                         "mp3",
                                         "icecast://" + source + "@" + address + ":" +
                                             std::to_string(PeerNetwork::kIcecastPort) + "/live"});
        // The mount is up once Icecast lists it (bounded, 30 s; a look is a
        // curl run, every 0.1 s); then its song is set.
        for (int i = 0; i < 300 && StationStatus().find("\"listenurl\"") == std::string::npos; ++i)
            ::usleep(100000);
        kt::Run({"curl", "-sS", "-o", "/dev/null", "-u",
                 std::string("admin:") + PeerNetwork::kIcecastAdminPassword,
                 mount + "admin/metadata?mount=/live&mode=updinfo&charset=UTF-8&song=" +
                     std::string("Peer%20Artist%20-%20Peer%20Song")});
        for (int i = 0; i < 300 && StationStatus().find(kStationSong) == std::string::npos; ++i)
            ::usleep(100000);
    }
    // Icecast's admin interface ends every listener of the station: the
    // number ended.
    static size_t DropListeners() {
        const std::string admin = "http://" + std::string(PeerNetwork::kPublicPeerAddress) + ":" +
                                  std::to_string(PeerNetwork::kIcecastPort) + "/admin/";
        const std::string login = std::string("admin:") + PeerNetwork::kIcecastAdminPassword;
        std::string clients;
        kt::RunCapture({"curl", "-sS", "-u", login, admin + "listclients?mount=/live"}, clients);
        size_t ended = 0;
        const std::string tag = "<ID>";
        for (size_t at = clients.find(tag); at != std::string::npos;
             at = clients.find(tag, at + 1)) {
            const size_t from = at + tag.size();
            const std::string id = clients.substr(from, clients.find('<', from) - from);
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
            if (kt::Run({"curl", "-sS", "-o", "/dev/null", "-u", login,
                         admin + "killclient?mount=/live&id=" + id}))
                ++ended;
        }
        return ended;
    }
    static std::string StationStatus() {
        std::string out;
        kt::RunCapture({"curl", "-sS",
                        "http://" + std::string(PeerNetwork::kPublicPeerAddress) + ":" +
                            std::to_string(PeerNetwork::kIcecastPort) + "/status-json.xsl"},
                       out);
        return out;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(made_) << "sox and flac made no track";
        ASSERT_GT(web_, 0) << net_->ReadLog("lighttpd");
        ASSERT_GT(tls_ftp_, 0) << net_->ReadLog("vsftpd");
        ASSERT_GT(sshd_, 0) << net_->ReadLog("sshd");
        ASSERT_GT(ftp_[0], 0) << net_->ReadLog("ftp-10.99.0.3");
        // (Unless a test of the suite stopped it on purpose.)
        if (!ftp_stopped_) {
            ASSERT_GT(ftp_[1], 0) << net_->ReadLog("ftp-10.99.0.4");
        }
        ASSERT_GT(icecast_, 0) << net_->ReadLog("icecast-198.51.100.2");
        ASSERT_NE(StationStatus().find(kStationSong), std::string::npos)
            << StationStatus() << net_->ReadLog("station-live")
            << net_->ReadLog("icecast-198.51.100.2") << net_->ReadLog("icecast-error")
            << (::kill(icecast_, 0) == 0 ? "icecast runs" : "icecast is gone");
    }

    static PeerNetwork* net_;
    static std::string why_;
    static bool made_;
    static pid_t web_;
    static pid_t tls_ftp_;
    static pid_t sshd_;
    static pid_t ftp_[2];
    static bool ftp_stopped_;
    static pid_t icecast_;
    static pid_t feed_;
};
PeerNetwork* NetworkPlayRun::net_ = nullptr;
std::string NetworkPlayRun::why_;
bool NetworkPlayRun::made_ = false;
pid_t NetworkPlayRun::web_ = -1;
pid_t NetworkPlayRun::tls_ftp_ = -1;
pid_t NetworkPlayRun::sshd_ = -1;
pid_t NetworkPlayRun::ftp_[2] = {-1, -1};
bool NetworkPlayRun::ftp_stopped_ = false;
pid_t NetworkPlayRun::icecast_ = -1;
pid_t NetworkPlayRun::feed_ = -1;

// The suite runs in four shards (app/mp/linux/CMakeLists.txt), the n-th case
// of this file in shard n mod 4: this case, the longest by far, shares its
// shard with the fifth alone, a short one.
TEST_F(NetworkPlayRun, OpenedUrlsPlayWhatFlacDecodesAndAStoppedPeersSourcesGoUnavailable) {
    ProgramSandbox box("network-play-run");
    ASSERT_TRUE(box.root.ok());
    const std::vector<float> reference = DecodedFromFirstSound(net_->served() + "/" + kTrack, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    // A served file of two tracks in its tags' cue sheet (its name with a
    // space, as its URL then carries it encoded; brown noise, unlike the
    // suite's other files), and each track's part of it as flac -d decodes
    // it: the first second, then the rest.
    const std::string cueName = "Two Parts.flac";
    const std::string cue = net_->served() + "/music/" + cueName;
    const std::string cueWav = box.root.File("cue.wav");
    const std::string sheet = box.root.File("sheet.cue");
    WriteText(sheet, "FILE \"" + cueName +
                         "\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Allegro\"\n"
                         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Adagio\"\n"
                         "    INDEX 01 00:01:00\n");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                         cueWav, "synth", std::to_string(kSeconds), "brownnoise", "vol", "0.4"}) &&
                kt::Run({"flac", "-s", "-f", "-o", cue, cueWav}) &&
                kt::Run({"metaflac", "--set-tag-from-file=CUESHEET=" + sheet, cue}));
    std::vector<std::vector<float>> cueTracks;
    for (const std::string& range :
         {"--until=" + std::to_string(kRate), "--skip=" + std::to_string(kRate)}) {
        cueTracks.push_back(FlacSamples(cue, {range}));
        ASSERT_EQ(cueTracks.back().size(), size_t{kRate} * 2);
    }
    const std::vector<std::string> cueUrls = {"http://10.99.0.2:8080/music/Two%20Parts.flac",
                                              "http://10.99.0.2:8080/dav/music/Two%20Parts.flac"};
    std::string cueSteps;
    for (const std::string& url : cueUrls)
        cueSteps += "open " + url +
                    "\nawait \"track change: \\\"Adagio\\\"\"\n"
                    "await \"now playing position 1000 ms, 0 ms left\"\n";

    // A web server that ignores ranges and ends each whole read after its
    // first 100000 bytes: the read connects again asking for the rest, gets
    // the whole file once more, and plays on from where it stood.
    constexpr int kCutPort = 8095;
    const std::string cutHost = PeerNetwork::kPeerAddresses[0];
    const pid_t cutWeb =
        net_->StartListening("cut-web",
                             {kPython, kFileStubServer, net_->served() + "/" + kTrack, cutHost,
                              std::to_string(kCutPort), "--cut", "100000"},
                             cutHost, kCutPort);
    ASSERT_GT(cutWeb, 0) << net_->ReadLog("cut-web");
    // The same without a length, its cut a reset: the read connects again
    // asking from where it stood, gets the file from its start with 200 and
    // no length, and plays on from there.
    constexpr int kUnsizedCutPort = 8096;
    const pid_t unsizedCutWeb =
        net_->StartListening("unsized-cut-web",
                             {kPython, kFileStubServer, net_->served() + "/" + kTrack, cutHost,
                              std::to_string(kUnsizedCutPort), "--cut", "100000", "--no-length"},
                             cutHost, kUnsizedCutPort);
    ASSERT_GT(unsizedCutWeb, 0) << net_->ReadLog("unsized-cut-web");
    ASSERT_GT(std::filesystem::file_size(net_->served() + "/" + kTrack), 100000u + 65536u);

    // The tracks, in the order opened, each after the steps that come
    // before it; a URL the server has no file for comes first and fails
    // alone.
    const std::string account =
        std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@";
    const std::string tlsForm = box.root.File("tls-form.txt");
    struct STrack {
        std::string before, url;
        int plays = 1;  // the tracks it plays, one after the other
        std::string after = {};
        // What tells its end instead of its last position (a track of no
        // known length tells none).
        std::string end = {};
    };
    const std::vector<STrack> tracks = {
        {"", "http://10.99.0.2:8080/music/Short%20Noise.flac"},
        // A play list of one entry plays that entry; one of two, both.
        {"", "http://10.99.0.2:8080/music/one.m3u"},
        {"", "http://10.99.0.2:8080/music/two.pls", 2},
        // Unencoded, as a user types it; over TLS with the test CA.
        {"", "https://10.99.0.2:8443/music/Short Noise.flac"},
        // The saved WebDAV entry answers lighttpd's Digest challenge.
        // Then the cue sheet's file, plain and on the WebDAV server.
        {SavedEntrySteps("WEBDAV", account + "10.99.0.2:8080/dav", 0),
         "http://10.99.0.2:8080/dav/music/Short%20Noise.flac", 1, cueSteps},
        // The saved FTP entry with "SSL/TLS" on logs in to vsftpd, which
        // refuses a login without TLS.
        {SavedEntrySteps("FTP", account + "10.99.0.2:2121", kFtpTlsSwitchY, tlsForm),
         "ftp://10.99.0.2:2121/music/Short%20Noise.flac"},
        // SFTP's chooser is the source chooser's row, reached by the FTP
        // chooser's Back; its saved entry logs in to sshd.
        {"dialog FTP\nframes 20\n" + ScriptTap(107, kBarY) + ScriptTap(240, kSourceSftpRowY) +
             SavedEntrySteps("", account + "10.99.0.3:2222", 0),
         "sftp://10.99.0.3:2222" + net_->served() + "/" + kTrack},
        {"", "http://" + cutHost + ":" + std::to_string(kCutPort) + "/cut.flac"},
        {"", "http://" + cutHost + ":" + std::to_string(kUnsizedCutPort) + "/unsized.flac", 1, "",
         "await \"the file output stops at the list's end\"\n"},
        // Last, so the library's check below follows its scan closely.
        {"", "ftp://10.99.0.3:2121/music/Short%20Noise.flac"},
    };
    const std::string station = "http://" + std::string(PeerNetwork::kPublicPeerAddress) + ":" +
                                std::to_string(PeerNetwork::kIcecastPort) + "/";
    std::string steps =
        "frames 30\n"
        "open http://10.99.0.2:8080/music/Missing.flac\n"
        "await \"cannot be opened\"\n"
        // With a login, which the log never shows.
        "open http://" +
        account +
        "10.99.0.2:8080/music/Missing.m3u\n"
        "await \"cannot be opened as a play list\"\n"
        // The station plays two seconds of its tone once its song shows.
        // (Its track change names its mount, or the song when the stream
        // named that first.)
        "open " +
        station + "live\n" +
        "await \"stream: now \\\"Peer Song\\\" by \\\"Peer Artist\\\"\"\nframes 1 2000\n";
    // Icecast drops the player while the next step runs (the test waits for
    // its line); the station is asked for again and plays on.
    const int dropLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps +=
        "frames 1 1000\n"
        "await \"ended, reconnecting\"\n"
        "await \"now playing: state 1\"\n"
        "frames 1 1500\n";
    for (const STrack& track : tracks) {
        // Each plays to its end before the next is opened.
        steps += track.before + "open \"" + track.url + "\"\n";
        for (int i = 0; i < track.plays; ++i)
            steps += !track.end.empty()
                         ? track.end
                         : "await \"now playing position " + std::to_string(kSeconds * 1000) +
                               " ms, 0 ms left\"\n";
        steps += track.after;
    }
    // A file comes into the folder of the source on .3 while the next step
    // runs (the test waits for its line); the source's set-up (the first
    // source made, id 1) scans it again.
    const int addLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "frames 1 500\ndialog SourceSetupDialog::Show 1\nframes 20\n" + ScriptTap(447, 340) +
             "await \"library reload (sources changed: 1)\"\n";
    // The sources were scanned meanwhile; the peer at .4 stops while the
    // next step runs (the test waits for its line), then the network goes
    // and comes back.
    const int stopLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps +=
        "frames 1 3000\n"
        "net 0\n"
        "net 1\n"
        "await \"2 of 3 others unreachable\"\n"
        "await \"library reload\"\n";

    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    // The station is one of the library's, saved unnamed ("?", as a stream
    // the user keeps is saved first): the name its stream tells is kept.
    const std::string stations = box.LibraryFolder() + "/streaming.xml";
    WriteText(stations, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urls>\n\t<url name=\"?\">" +
                            station + "live</url>\n</urls>\n");
    const std::string wav = box.root.File("out.wav");
    const std::vector<std::string> command = HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", script,
              "--run-ms", "100000", "--log", box.Log(), "--ca-file", net_->ca_file(), "--music",
              "ftp://10.99.0.3:2121/music/a", "ftp://10.99.0.4:2121/music/a/b",
              "ftp://10.99.0.4:2121/music/a/b/c"});
    const pid_t program = StartProgram(command, {"PATH=/usr/bin:/bin"}, box.cwd,
                                       box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const std::string stopAt = "script line " + std::to_string(stopLine) + ": frames";
    const std::string dropAt = "script line " + std::to_string(dropLine) + ": frames";
    const std::string addAt = "script line " + std::to_string(addLine) + ": frames";
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    const std::string sourcesQuery = "SELECT name || ' ' || data FROM plist ORDER BY name";
    bool stopped = false, added = false;
    size_t dropped = 0;
    for (int i = 0; i < 800 && !stopped; ++i) {
        const std::string sofar = ReadWholeFile(box.Log());
        if (dropped == 0 && sofar.find(dropAt) != std::string::npos) dropped = DropListeners();
        if (!added && sofar.find(addAt) != std::string::npos)
            added = kt::Run(
                {"cp", net_->served() + "/" + kTrack, net_->served() + "/music/a/Rescanned.flac"});
        if (sofar.find(stopAt) != std::string::npos) {
            stopped = net_->Stop(ftp_[1]);
            ftp_[1] = -1;
            ftp_stopped_ = true;
            break;
        }
        ::usleep(100000);
    }
    EXPECT_EQ(WaitForProgram(program), 0) << ReadWholeFile(box.root.File("err.txt"));
    net_->Stop(cutWeb);
    net_->Stop(unsizedCutWeb);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(stopped) << log;
    ASSERT_TRUE(added) << log;
    // The cut read was taken up again by a range the server ignored.
    const std::string cutRequests = net_->ReadLog("cut-web");
    EXPECT_NE(cutRequests.find("range None\n"), std::string::npos) << cutRequests;
    EXPECT_NE(cutRequests.find("range bytes=100000-"), std::string::npos) << cutRequests << log;
    const std::string unsizedRequests = net_->ReadLog("unsized-cut-web");
    EXPECT_NE(unsizedRequests.find("range None\n"), std::string::npos) << unsizedRequests;
    EXPECT_NE(unsizedRequests.find("range bytes=100000-\n"), std::string::npos)
        << unsizedRequests << log;
    EXPECT_EQ(log.find("NOTIFY__SERVER_LOST"), std::string::npos) << log;
    ASSERT_GT(dropped, 0u) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("open: \"http://10.99.0.2:8080/music/Missing.flac\" cannot be opened"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("open: \"http://10.99.0.2:8080/music/Missing.m3u\" cannot be opened as a "
                       "play list"),
              std::string::npos)
        << log;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    // A track read again after its server cut it may be parted by a
    // silence (the reads waited meanwhile): a run that goes on where the one
    // before it stood is the same play.
    std::vector<SSourceRun> runs;
    for (const SSourceRun& run : SourceRuns(played, reference, 2048)) {
        if (!runs.empty() && run.ref == runs.back().ref + runs.back().frames && run.ref != 0)
            runs.back().frames += run.frames;
        else
            runs.push_back(run);
    }
    std::vector<std::string> played_urls;
    for (const STrack& track : tracks)
        played_urls.insert(played_urls.end(), track.plays, track.url);
    ASSERT_EQ(runs.size(), played_urls.size()) << log;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(played_urls[i]);
        EXPECT_EQ(runs[i].ref, 0u);
        EXPECT_EQ(runs[i].frames, size_t{kRate} * kSeconds) << runs[i].wav << "\n" << log;
    }
    // The web cue file played as its two tracks each time it was opened:
    // each track its part of the file, the second right after the first,
    // after the WebDAV track and before the FTP ones; the log names each
    // with its length, never the file whole.
    const std::vector<SSourceRun> allegro = SourceRuns(played, cueTracks[0], kRate / 2);
    const std::vector<SSourceRun> adagio = SourceRuns(played, cueTracks[1], kRate / 2);
    ASSERT_EQ(allegro.size(), cueUrls.size()) << log;
    ASSERT_EQ(adagio.size(), cueUrls.size()) << log;
    for (size_t i = 0; i < cueUrls.size(); ++i) {
        SCOPED_TRACE(cueUrls[i]);
        EXPECT_EQ(allegro[i].ref, 0u);
        EXPECT_EQ(allegro[i].frames, size_t{kRate});
        EXPECT_EQ(adagio[i].ref, 0u);
        EXPECT_EQ(adagio[i].frames, size_t{kRate});
        EXPECT_EQ(adagio[i].wav, allegro[i].wav + kRate) << log;
        EXPECT_GE(allegro[i].wav, runs[5].wav + runs[5].frames) << log;
        EXPECT_LE(adagio[i].wav + kRate, runs[6].wav) << log;
    }
    EXPECT_EQ(CountOf(log, "track change: \"Allegro\", 1000 ms"), cueUrls.size()) << log;
    EXPECT_EQ(CountOf(log, "track change: \"Adagio\", 1000 ms"), cueUrls.size()) << log;
    EXPECT_EQ(log.find("track change: \"Two Parts"), std::string::npos) << log;

    // Before the first opened track the library's own first track may have
    // sounded, from its first frame: the program starts it once the sources'
    // scan has found it (when that comes before the first open), and the
    // first open stops it. The station played after it.
    const size_t first = FirstSoundingFrame(played);
    ASSERT_LE(first, runs.front().wav);
    size_t stationFrom = first;
    const std::vector<float> deep =
        DecodedFromFirstSound(net_->served() + "/music/a/b/c/Deep.flac", 2);
    const std::vector<SSourceRun> early = SourceRuns(played, deep, kRate / 20);
    if (!early.empty() && early.front().wav < runs.front().wav) {
        EXPECT_EQ(early.front().wav, first) << log;
        EXPECT_EQ(early.front().ref, 0u) << log;
        EXPECT_LE(early.back().wav + early.back().frames, runs.front().wav) << log;
        stationFrom = early.back().wav + early.back().frames;
    }

    // Between them the station sounded its tone, its name and song in the
    // log, and the fetch of its information once it played showed its song
    // as the track's title and artist.
    EXPECT_NE(
        log.find("stream: station \"" + std::string(kStationName) + "\", title \"Peer Song\""),
        std::string::npos)
        << log;
    ASSERT_GT(runs.front().wav, stationFrom + kRate) << log;
    std::string why;
    const std::map<std::string, double> tone =
        DspMeasure({"frequency", wav, "--from", std::to_string(double(stationFrom) / kRate),
                    "--seconds", std::to_string(double(runs.front().wav - stationFrom) / kRate)},
                   &why);
    ASSERT_EQ(tone.count("frequency.0"), 1u) << why;
    EXPECT_NEAR(tone.at("frequency.0"), kStationTone, 3.0);
    EXPECT_NEAR(tone.at("frequency.1"), kStationTone, 3.0);
    // The drop ended the station's sound; 3 s later it was asked for again
    // and its tone went on: the last sounding stretch before the first track
    // (at least half a second of it: its length follows the machine's load)
    // is the station's again.
    EXPECT_NE(log.find("stream: \"" + station + "live\" ended, reconnecting"), std::string::npos)
        << log;
    const std::vector<size_t> stretches = SoundingStretches(played, stationFrom, runs.front().wav);
    ASSERT_GE(stretches.size(), 4u) << log;
    const size_t lastFrom = stretches[stretches.size() - 2];
    const size_t lastTo = stretches.back();
    ASSERT_GE(lastTo - lastFrom, size_t{kRate / 2}) << lastFrom << " " << lastTo << "\n" << log;
    const size_t heard = std::min(lastTo - lastFrom, size_t{kRate});
    const std::map<std::string, double> again =
        DspMeasure({"frequency", wav, "--from", std::to_string(double(lastTo - heard) / kRate),
                    "--seconds", std::to_string(double(heard) / kRate)},
                   &why);
    ASSERT_EQ(again.count("frequency.0"), 1u) << why;
    EXPECT_NEAR(again.at("frequency.0"), kStationTone, 3.0);
    EXPECT_NEAR(again.at("frequency.1"), kStationTone, 3.0);
    std::string named;
    EXPECT_TRUE(kt::RunCapture(
        {"xmllint", "--xpath", "string(/urls/url[text()='" + station + "live']/@name)", stations},
        named));
    EXPECT_EQ(named.substr(0, named.find('\n')), kStationName) << ReadWholeFile(stations) << log;

    // The source on the peer that stayed is on; both on the stopped one are
    // off, by the check, not by the user.
    EXPECT_EQ(Sqlite(database, sourcesQuery),
              "a AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0\n"
              "b AutoRefresh:1;Ignore:1;IgnoreUser:0;MetaFilename:0\n"
              "c AutoRefresh:1;Ignore:1;IgnoreUser:0;MetaFilename:0")
        << log;
    // The Scan row of the source on the FTP server that answers found the
    // added file.
    EXPECT_EQ(Sqlite(database, "SELECT guid FROM plist WHERE name = 'a'"), "1");
    EXPECT_EQ(Sqlite(database,
                     "SELECT count(*) FROM plist_music_details WHERE filename = "
                     "'Rescanned.flac'"),
              "1")
        << log;

    // lighttpd served each track once, whole (it writes its log in batches:
    // a bounded wait for the last line).
    constexpr char kLastLine[] = "GET /music/Short%20Noise.flac HTTP/2.0\" 200";
    std::string access = net_->ReadLog(PeerNetwork::kWebAccessLog);
    for (int i = 0; i < 100 && CountOf(access, kLastLine) < 2; ++i) {
        ::usleep(100000);
        access = net_->ReadLog(PeerNetwork::kWebAccessLog);
    }
    // Over HTTP/1.1: opened, one play list's entry, the other's first.
    EXPECT_EQ(CountOf(access, "GET /music/Short%20Noise.flac HTTP/1.1\" 200"), 3u) << access;
    // Over HTTP/2: opened, and the second play list's second entry.
    EXPECT_EQ(CountOf(access, kLastLine), 2u) << access;
    // The WebDAV track: challenged, then served once with the saved login.
    EXPECT_NE(access.find("GET /dav/music/Short%20Noise.flac HTTP/1.1\" 401"), std::string::npos)
        << access;
    EXPECT_EQ(CountOf(access, "GET /dav/music/Short%20Noise.flac HTTP/1.1\" 200"), 1u) << access;
    // The cue file was downloaded for its open (its sheet read from what
    // came) and for its tracks, never for a look at the sheet alone.
    for (const char* path : {"/music/", "/dav/music/"})
        EXPECT_EQ(CountOf(access, "GET " + std::string(path) + "Two%20Parts.flac HTTP/1.1\" 200"),
                  2u)
            << path << "\n"
            << access;

    // vsftpd let kuser in (it refuses a login before TLS) and sent the file.
    const std::string ftp = net_->ReadLog(PeerNetwork::kTlsFtpLog);
    EXPECT_NE(ftp.find("OK LOGIN"), std::string::npos) << ftp;
    EXPECT_NE(ReadWholeFile(tlsForm).find("SSL/TLS"), std::string::npos) << ReadWholeFile(tlsForm);

    // sshd took the saved entry's password.
    const std::string sshd = net_->ReadLog("sshd");
    EXPECT_NE(sshd.find("Accepted password for kuser"), std::string::npos) << sshd;

    // The typed passwords reached neither the log nor the database file.
    EXPECT_EQ(log.find(PeerNetwork::kPassword), std::string::npos) << log;
    EXPECT_EQ(ReadWholeFile(box.LibraryFolder() + "/kestrovpx.db").find(PeerNetwork::kPassword),
              std::string::npos);
}

// With network metadata reading off ("NetMeta" 0) a stream is asked for
// nothing but itself: a web server at a public address (where station
// information would be looked for) serving the track under a name without
// an extension, logging each request's method and Icy-MetaData header, gets
// HEADs and GETs, none asking for station information, and no station name
// reaches the log; the stream plays as `flac -d` decodes the track.
TEST_F(NetworkPlayRun, WithNetworkMetadataOffNoStationInformationIsAskedFor) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "IcecastPeer drives the MIME look-up without a probe, the suite's other run the "
        "stream open");
    ProgramSandbox box("network-meta-off-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/" + kTrack;
    const std::vector<float> reference = DecodedFromFirstSound(served, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string address = PeerNetwork::kPublicPeerAddress;
    const pid_t server = net_->StartListening(
        "meta-off-web", {kPython, kFileStubServer, served, address, "8083", "--log-requests"},
        address, 8083);
    ASSERT_GT(server, 0) << net_->ReadLog("meta-off-web");
    const std::string steps = "frames 30\nopen http://" + address +
                              ":8083/live\nawait \"now playing position " +
                              std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const bool ran = kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", script,
              "--run-ms", "30000", "--log", box.Log(), "--setting", "NetMeta=0"}));
    net_->Stop(server);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(log.find("stream: station"), std::string::npos) << log;

    const std::string requests = net_->ReadLog("meta-off-web");
    EXPECT_NE(requests.find("GET /live icy None\n"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("icy 1"), std::string::npos) << requests;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_EQ(runs.size(), 1u) << log;
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].frames, size_t{kRate} * kSeconds) << log;
}

// Two things the user meets while a server misbehaves, in one run:
// - A station whose server, after its headers and first bytes, holds the
//   rest back: the stream's opening waits for it off the main thread, so
//   the script's steps (run by the main loop) go on while the server holds
//   the bytes back (the server lets them go only once a step came after its
//   pause).
// - An FTP server (pyftpdlib) that goes away in the middle of a source's
//   rescan, after two folder listings: the rows the library had stay, none
//   of its files is taken for deleted, and the source goes off by the
//   network check.
// - A web file (its length named) whose server holds all but its first
//   128 KiB back, past the few bytes a station's opening reads ahead: the
//   file is read whole off the main thread before its sound is made (whose
//   load of a short sound whole would otherwise read the rest on the main
//   thread), so the steps go on while the server holds.
TEST_F(NetworkPlayRun, AServerThatStallsOrGoesAwayLeavesTheLoopRunningAndTheRowsInPlace) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the suite's first run drives the stream opens and a network source's rescan");
    ProgramSandbox box("server-gone-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/" + kTrack;
    const std::string address = PeerNetwork::kPeerAddresses[0];
    // After its headers and first 512 bytes the station waits (10 s at most)
    // until the player's log shows a script step it did not show then, and
    // says whether one came.
    const pid_t station = net_->StartListening(
        "stalled-station",
        {kPython, kFileStubServer, served, address, "8086", "--hold-after", "512", box.Log()},
        address, 8086);
    ASSERT_GT(station, 0) << net_->ReadLog("stalled-station");
    constexpr uint64_t kHeldFrom = 131072;
    ASSERT_GT(std::filesystem::file_size(served), kHeldFrom + 32768);
    constexpr int kHeldPort = 8089;
    const pid_t heldWeb =
        net_->StartListening("held-web-file",
                             {kPython, kFileStubServer, served, address, std::to_string(kHeldPort),
                              "--hold-after", std::to_string(kHeldFrom), box.Log()},
                             address, kHeldPort);
    ASSERT_GT(heldWeb, 0) << net_->ReadLog("held-web-file");

    // The FTP server's tree: four folders of one track each; once the arm
    // file exists it ends itself at its third listing.
    const std::string tree = net_->state() + "/gone-tree";
    const std::string arm = net_->state() + "/gone-ftp-arm";
    std::filesystem::remove(arm);
    for (const char* folder : {"A", "B", "C", "D"}) {
        std::filesystem::create_directories(tree + "/" + folder);
        ASSERT_TRUE(kt::Run({"cp", served, tree + "/" + folder + "/" + folder + ".flac"}));
    }
    constexpr int kGonePort = 2125;
    const pid_t ftp =
        net_->StartListening("gone-ftp",
                             {kPython, "-c",
                              "import os, sys\n"
                              "from pyftpdlib.authorizers import DummyAuthorizer\n"
                              "from pyftpdlib.handlers import FTPHandler\n"
                              "from pyftpdlib.servers import FTPServer\n"
                              "listings = [0]\n"
                              "class H(FTPHandler):\n"
                              "    def listed(self):\n"
                              "        if os.path.exists(sys.argv[4]):\n"
                              "            listings[0] += 1\n"
                              "            print('armed listing', listings[0], flush=True)\n"
                              "            if listings[0] > 2:\n"
                              "                os._exit(0)\n"
                              "    def ftp_MLSD(self, path):\n"
                              "        self.listed()\n"
                              "        return FTPHandler.ftp_MLSD(self, path)\n"
                              "    def ftp_LIST(self, path):\n"
                              "        self.listed()\n"
                              "        return FTPHandler.ftp_LIST(self, path)\n"
                              "authorizer = DummyAuthorizer()\n"
                              "authorizer.add_anonymous(sys.argv[1])\n"
                              "H.authorizer = authorizer\n"
                              "FTPServer((sys.argv[2], int(sys.argv[3])), H).serve_forever()\n",
                              net_->state(), address, std::to_string(kGonePort), arm},
                             address, kGonePort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("gone-ftp");

    std::string steps =
        "frames 30\nawait \"library reload\"\nopen http://" + address + ":8086/slow\n";
    // The main loop's steps while the station holds its bytes back.
    steps += StepsWhileHeld();
    steps += "await \"track change: \\\"slow\\\"\"\n";
    // The rescan starts after this step's line (the test arms the server).
    const int armLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "frames 1 500\ndialog SourceSetupDialog::Show 1\nframes 20\n" + ScriptTap(447, 340) +
             "await \"1 of 1 others unreachable\"\nawait \"library source 1 switched off\"\n";
    steps += "open http://" + address + ":" + std::to_string(kHeldPort) + "/whole.flac\n" +
             StepsWhileHeld() + "await \"track change: \\\"whole\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::vector<std::string> command =
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "60000", "--log", box.Log(), "--music",
                              "ftp://" + address + ":" + std::to_string(kGonePort) + "/gone-tree"});
    const pid_t program = StartProgram(command, {"PATH=/usr/bin:/bin"}, box.cwd,
                                       box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    const std::string database = box.LibraryFolder() + "/kestrovpx.db";
    const std::string armAt = "script line " + std::to_string(armLine) + ": frames";
    bool armed = false;
    std::string rowsBefore;
    for (int i = 0; i < 600 && !armed; ++i) {
        if (ReadWholeFile(box.Log()).find(armAt) != std::string::npos) {
            rowsBefore = Sqlite(database, "SELECT count(*) FROM plist_music WHERE plist = 1");
            WriteText(arm, "armed");
            armed = true;
        }
        ::usleep(100000);
    }
    EXPECT_EQ(WaitForProgram(program), 0) << ReadWholeFile(box.root.File("err.txt"));
    net_->Stop(station);
    net_->Stop(ftp);
    net_->Stop(heldWeb);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(armed) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const std::string stalled = net_->ReadLog("stalled-station");
    EXPECT_NE(stalled.find("a step came while paused"), std::string::npos) << stalled << log;
    EXPECT_EQ(stalled.find("no step while paused"), std::string::npos) << stalled << log;
    EXPECT_NE(log.find("track change: \"slow\""), std::string::npos) << log;
    const std::string heldFile = net_->ReadLog("held-web-file");
    EXPECT_NE(heldFile.find("a step came while paused"), std::string::npos) << heldFile << log;
    EXPECT_EQ(heldFile.find("no step while paused"), std::string::npos) << heldFile << log;

    // The server went away in the middle of the rescan (its third listing).
    EXPECT_NE(net_->ReadLog("gone-ftp").find("armed listing 3"), std::string::npos)
        << net_->ReadLog("gone-ftp");
    EXPECT_EQ(rowsBefore, "4") << log;
    EXPECT_EQ(Sqlite(database, "SELECT count(*) FROM plist_music WHERE plist = 1"), "4") << log;
    EXPECT_EQ(Sqlite(database,
                     "SELECT group_concat(filename, ' ') FROM (SELECT filename FROM "
                     "plist_music_details ORDER BY filename)"),
              "A.flac B.flac C.flac D.flac")
        << log;
    // Off by the check, not by the user, its rescan still open (done again
    // at a start that finds the server).
    EXPECT_EQ(Sqlite(database, "SELECT name || ' ' || data FROM plist WHERE guid = 1"),
              "gone-tree AutoRefresh:0;Ignore:1;IgnoreUser:0;MetaFilename:0;AutoRefreshAfterScan:1")
        << log;
}

// A list of a local track and then a track on a web server that holds back
// its answer: the next track's preload, made while the local one plays,
// opens the network track off the main thread, so the script's steps (run
// by the main loop) go on while the server waits (it answers once a step
// came after the request, 10 s at most), and the network track then plays
// whole right after the local one's last frame.
TEST_F(NetworkPlayRun, ANetworkTrackPreloadedBehindALocalOneLeavesTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the suite's first run drives the background opens, PlaybackTransport the linking of "
        "a preloaded sound");
    ProgramSandbox box("slow-preload-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/" + kTrack;
    const std::vector<float> reference = DecodedFromFirstSound(served, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string first = LocalNoiseTrack(box, "2");
    ASSERT_FALSE(first.empty());
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kSlowPort = 8087;
    const pid_t server =
        net_->StartListening("slow-web",
                             {kPython, kFileStubServer, served, address, std::to_string(kSlowPort),
                              "--hold-first", box.Log()},
                             address, kSlowPort);
    ASSERT_GT(server, 0) << net_->ReadLog("slow-web");
    const std::string list = box.root.File("two.m3u");
    WriteText(list, "#EXTM3U\n" + first + "\nhttp://" + address + ":" + std::to_string(kSlowPort) +
                        "/second.flac\n");
    std::string steps = "frames 30\nopen \"" + list + "\"\n" + StepsWhileHeld();
    // Both tracks last as long: the end awaited is the network one's.
    steps +=
        "await \"track change: \\\"second.flac\"\n"
        "await \"now playing position " +
        std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    const SHeldRun run = RunBesideHeldPeer(box, server, "slow-web", steps, "30000");
    ASSERT_TRUE(run.ok);
    const std::string& log = run.log;
    const std::string& wav = run.wav;
    // The network track, after the local one, is what flac decodes.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_EQ(runs.size(), 1u) << log;
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].frames, size_t{kRate} * kSeconds) << log;
    // Opened in time, it follows the local track's last frame at once.
    const std::vector<float> local = DecodedFromFirstSound(first, 2);
    const std::vector<SSourceRun> before = SourceRuns(played, local, kRate / 2);
    ASSERT_EQ(before.size(), 1u) << log;
    EXPECT_EQ(before[0].ref, 0u);
    EXPECT_EQ(before[0].frames, local.size() / 2) << log;
    EXPECT_EQ(runs[0].wav, before[0].wav + before[0].frames)
        << before[0].wav << " " << before[0].frames << " " << local.size() << log;
}

// With crossfade on, the user's Next from a local track to a track on a web
// server that holds back its answer: the network track is opened off the
// main thread, so the script's steps go on while the server waits (it
// answers once a step came after the request, 10 s at most), and the local
// track plays on meanwhile. Then the two cross: OUT.wav holds the local
// track from its first frame, a crossfade without a gap, and the network
// track's tail as `flac -d` decodes it, up to its last frame.
TEST_F(NetworkPlayRun, AUsersCrossfadeToANetworkTrackLeavesTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the suite's first run drives the background opens, PlaybackTransport the linking of "
        "a preloaded sound");
    ProgramSandbox box("slow-crossfade-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/" + kTrack;
    const std::vector<float> reference = DecodedFromFirstSound(served, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    // Long enough that its own preload of the next track is not yet due
    // when the user goes on.
    const std::string first = LocalNoiseTrack(box, "6");
    ASSERT_FALSE(first.empty());
    const std::vector<float> local = DecodedFromFirstSound(first, 2);

    // The first start makes the library; then fades go on, as crossfades of
    // a second each way (the rest of the row as a first start holds it).
    const std::string log0 = box.root.File("first-start.log");
    const std::string script = box.root.File("steps.txt");
    WriteText(script, "frames 5\n");
    ASSERT_TRUE(kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                              script, "--run-ms", "10000", "--log", log0})))
        << ReadWholeFile(log0);
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string gain =
        "0 0 0 0 0 0 1 1 1000 1000 0;AGP:1;AGPSens:1.000000;AGPResetGain:1;"
        "AGPResetGainValue:0.000000;DitherType:2;CrossfadeManual:1;CrossfadeIn:1000;"
        "CrossfadeOut:1000;";
    Sqlite(db, "REPLACE INTO settings (name, version, data) VALUES ('SETTING__GAIN', 3, '" + gain +
                   "')");
    ASSERT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__GAIN'"), gain);

    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kSlowPort = 8088;
    const pid_t server =
        net_->StartListening("slow-crossfade-web",
                             {kPython, kFileStubServer, served, address, std::to_string(kSlowPort),
                              "--hold-first", box.Log()},
                             address, kSlowPort);
    ASSERT_GT(server, 0) << net_->ReadLog("slow-crossfade-web");
    const std::string list = box.root.File("two.m3u");
    WriteText(list, "#EXTM3U\n" + first + "\nhttp://" + address + ":" + std::to_string(kSlowPort) +
                        "/second.flac\n");
    // A second of the local track, then Next (the command a tap on the
    // button sends).
    std::string steps = "frames 30\nopen \"" + list +
                        "\"\nawait \"now playing: state 1\"\nframes 1 1000\ncmd 2 1 0 0 0\n" +
                        StepsWhileHeld();
    steps +=
        "await \"track change: \\\"second.flac\"\n"
        "await \"now playing position " +
        std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    const SHeldRun run = RunBesideHeldPeer(box, server, "slow-crossfade-web", steps, "30000");
    ASSERT_TRUE(run.ok);
    const std::string& log = run.log;
    const std::string& wav = run.wav;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    // The local track from its first frame, unchanged until the crossfade
    // (it played on while the server held its answer).
    const std::vector<SSourceRun> before = SourceRuns(played, local, kRate / 2);
    ASSERT_GE(before.size(), 1u) << log;
    EXPECT_EQ(before[0].wav, FirstSoundingFrame(played)) << log;
    EXPECT_EQ(before[0].ref, 0u) << log;
    EXPECT_GE(before[0].frames, size_t{kRate}) << log;
    EXPECT_LT(before[0].frames, local.size() / 2) << log;
    const size_t crossFrom = before[0].wav + before[0].frames;
    // The network track's tail, unchanged up to its last frame, after its
    // second of fading in.
    const std::vector<SSourceRun> runs = SourceRuns(played, reference, kRate / 2);
    ASSERT_EQ(runs.size(), 1u) << log;
    EXPECT_EQ(runs[0].ref + runs[0].frames, size_t{kRate} * kSeconds) << log;
    EXPECT_GT(runs[0].wav, crossFrom) << log;
    EXPECT_NEAR(static_cast<double>(runs[0].wav - crossFrom), double{kRate}, kRate / 10.0)
        << crossFrom << " " << runs[0].wav << "\n"
        << log;
    EXPECT_NEAR(static_cast<double>(runs[0].ref), double{kRate}, kRate / 10.0) << log;
    // Between them both sound at once: no gap.
    const std::vector<size_t> crossing = SoundingStretches(played, crossFrom, runs[0].wav);
    ASSERT_EQ(crossing.size(), 2u) << log;
    EXPECT_EQ(crossing[0], crossFrom) << log;
    EXPECT_EQ(crossing[1], runs[0].wav) << log;
}

// Share tracks the user opens while their FTP server holds its answers back
// (a pyftpdlib peer, each held answer let go once a script step came after
// it began, 10 s at most): the track's bytes after its first 64 (which the
// engine's first look at the format and its load of the short file read)
// and the listing of the track's folder for pictures wait off the main
// thread, so the script's steps go on meanwhile; the track then plays whole
// as `flac -d` decodes it and its folder's picture is downloaded. A share
// file whose tags carry a cue sheet, opened alone, plays as the tracks of its
// sheet, the sheet read from the file's first download (no download of its
// own) and its tracks played from that download (none of their own either),
// that download held. A play list beside them,
// its download held too, is read off the main thread and its two tracks,
// named relative to it, play from the share one after the other as `flac -d`
// decodes them. The share's cue file on the local disk, opened alone, plays
// as the tracks of its sheet. Then a local play list, opened by its file URL
// from a folder with a space in its name, plays its track named relative to
// it; its next entry, a file the share does not have, is asked for once (by
// the local track's preload), not again when the local track ends. First of
// all a track of the library's source on
// the same server, started as the user plays a song of the library (a search
// link, which plays the song's row as a tap on it does), its download held:
// it plays whole.
TEST_F(NetworkPlayRun, ShareReadsAndListingsAServerHoldsLeaveTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the suite's first run drives the share opens, ShareScans the share listings");
    ProgramSandbox box("held-share-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/" + kTrack;
    const std::vector<float> reference = DecodedFromFirstSound(served, 2);
    ASSERT_EQ(reference.size(), size_t{kRate} * kSeconds * 2);
    const std::string tree = net_->state() + "/held-tree";
    std::filesystem::create_directories(tree + "/held");
    ASSERT_TRUE(kt::Run({"cp", served, tree + "/held/track.flac"}));
    // A picture beside it, and a file of two tracks in its tags' cue sheet.
    ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64",
                         "-frames:v", "1", tree + "/held/cover.jpg"}));
    const std::string cue = tree + "/held/cue.flac";
    const std::string cueWav = box.root.File("cue.wav");
    const std::string sheet = box.root.File("sheet.cue");
    WriteText(sheet,
              "FILE \"cue.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Allegro\"\n"
              "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Adagio\"\n"
              "    INDEX 01 00:01:00\n");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                         cueWav, "synth", std::to_string(kSeconds), "pinknoise", "vol", "0.5"}) &&
                kt::Run({"flac", "-s", "-f", "-o", cue, cueWav}) &&
                kt::Run({"metaflac", "--set-tag-from-file=CUESHEET=" + sheet, cue}));
    const std::vector<float> cueReference = DecodedFromFirstSound(cue, 2);
    // A play list of two tracks beside them, longer than the bytes the
    // server sends before it holds the rest.
    std::vector<std::vector<float>> listed;
    std::string m3u = "#EXTM3U\n";
    // (Brown noise at two levels: sox -R repeats its noise.)
    for (const auto& [name, level] :
         std::vector<std::pair<std::string, std::string>>{{"listed1", "0.5"}, {"listed2", "0.3"}}) {
        const std::string flac = tree + "/held/" + name + ".flac";
        const std::string made = box.root.File(name + ".wav");
        ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                             made, "synth", "1", "brownnoise", "vol", level}) &&
                    kt::Run({"flac", "-s", "-f", "-o", flac, made}));
        listed.push_back(DecodedFromFirstSound(flac, 2));
        m3u += "#EXTINF:1,Held List - " + name + "\n" + name + ".flac\n";
    }
    WriteText(tree + "/held/list.m3u", m3u);
    // The library's source: two tracks, which its first scan plays (the
    // second preloaded as the first starts); then the user plays the first
    // again.
    std::filesystem::create_directories(tree + "/lib");
    std::vector<float> library;
    for (const auto& [name, title, level] : std::vector<std::array<std::string, 3>>{
             {"liba", "Alpha Held", "0.45"}, {"libb", "Beta Held", "0.35"}}) {
        const std::string flac = tree + "/lib/" + name + ".flac";
        const std::string made = box.root.File(name + ".wav");
        ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                             made, "synth", "1", "brownnoise", "vol", level}) &&
                    kt::Run({"flac", "-s", "-f", "-T", "TITLE=" + title, "-o", flac, made}));
        if (library.empty()) library = DecodedFromFirstSound(flac, 2);
    }
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kHeldPort = 2126;
    const pid_t ftp = net_->StartListening(
        "held-ftp",
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_ftp_server.py", tree,
         address, std::to_string(kHeldPort), box.Log(), "--hold", "RETR:track.flac:1", "--hold",
         "LIST:held:1", "--hold", "RETR:cue.flac:1", "--hold", "RETR:list.m3u:1", "--hold",
         "RETR:liba.flac:3"},
        address, kHeldPort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("held-ftp");

    const std::string folder = "ftp://" + address + ":" + std::to_string(kHeldPort) + "/held/";
    const std::string stepping = StepsWhileHeld();
    const std::string played =
        "await \"now playing position " + std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    // The same file on the local disk, opened alone too.
    // A folder whose name holds a blank and a letter beyond ASCII: opened
    // by its plain path, not by the encoded one the open hands on.
    const std::string local = box.root.File("local \xC3\x9C/cue.flac");
    std::filesystem::create_directories(std::filesystem::path(local).parent_path());
    ASSERT_TRUE(kt::Run({"cp", cue, local}));
    // The library's scan is in, its songs played and its reload (2 s after
    // the scan) done before the user plays its first song again; a few
    // steps show the loop running while its download is held.
    const std::string ended = "await \"now playing position 1000 ms, 0 ms left\"\n";
    std::string steps = "frames 30\nawait \"track change: \\\"Beta Held\\\"\"\n" + ended +
                        "frames 1 500\nopen search-play://raw:x|title:alpha\n";
    for (int i = 0; i < 5; ++i) steps += "frames 10\n";
    steps += "await \"track change: \\\"Alpha Held\\\"\"\n" + ended;
    const int shareLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "open " + folder + "track.flac\n" + stepping +
             "await \"track change: \\\"track\\\"\"\n" + played + stepping;
    const int shareCueLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "open " + folder + "cue.flac\n" + stepping +
             "await \"track change: \\\"Adagio\\\"\"\nframes 1 1500\n" + "open " + folder +
             "list.m3u\n" + stepping +
             "await \"track change: \\\"listed2\\\"\"\n"
             "await \"now playing position 1000 ms, 0 ms left\"\n";
    const int localLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps +=
        "open " + ScriptWord(local) + "\nawait \"track change: \\\"Adagio\\\"\"\nframes 1 1500\n";
    // A local list opened by its file URL, far from where the player runs:
    // its relative entry is a track beside it; its next entry a file the
    // share does not have, which the local track's preload asks for.
    const std::string nearFolder = box.root.File("near list");
    std::filesystem::create_directories(nearFolder);
    ASSERT_TRUE(
        kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                 box.root.File("near.wav"), "synth", "1", "brownnoise", "vol", "0.25"}) &&
        kt::Run({"flac", "-s", "-f", "-o", nearFolder + "/near.flac", box.root.File("near.wav")}));
    WriteText(nearFolder + "/near.m3u", "#EXTM3U\nnear.flac\n" + folder + "missing.flac\n");
    const int nearLine = static_cast<int>(std::count(steps.begin(), steps.end(), '\n')) + 1;
    steps += "open \"file://" + nearFolder + "/near.m3u\"\nawait \"track change: \\\"near\\\"\"\n" +
             ended + "frames 1 1500\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string wav = box.root.File("out.wav");
    const bool ran = kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", script,
              "--run-ms", "50000", "--log", box.Log(), "--music",
              "ftp://" + address + ":" + std::to_string(kHeldPort) + "/lib"}));
    net_->Stop(ftp);
    const std::string log = ReadWholeFile(box.Log());
    const std::string held = net_->ReadLog("held-ftp");
    ASSERT_TRUE(ran) << held << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << held << log;
    for (const char* what : {"RETR:liba.flac:3", "RETR:track.flac:1", "LIST:held:1",
                             "RETR:cue.flac:1", "RETR:list.m3u:1"})
        EXPECT_NE(held.find(std::string(what) + ": a step came while held"), std::string::npos)
            << what << "\n"
            << held << log;
    EXPECT_EQ(held.find("no step while held"), std::string::npos) << held << log;
    // The folder's picture was asked for once the listing answered.
    EXPECT_NE(held.find("asked RETR:cover.jpg:1"), std::string::npos) << held << log;
    // The share's cue file was downloaded once, for its open: its sheet was
    // read from what came, and its tracks played from it.
    EXPECT_EQ(CountOf(held, "asked RETR:cue.flac:"), 1u) << held << log;
    // The local list's own track played; the share's answer that it has no
    // such file was taken as given: its file asked for once.
    const size_t nearAt = log.find("script line " + std::to_string(nearLine) + ": open");
    ASSERT_NE(nearAt, std::string::npos) << log;
    EXPECT_NE(log.find("track change: \"near\" by -/-, 1000 ms", nearAt), std::string::npos) << log;
    EXPECT_EQ(CountOf(held, "request SIZE missing.flac"), 1u) << held << log;
    // Each track is what flac decodes: the library's, the plain one, the
    // share's cue file's two tracks, the list's two tracks, then the local
    // cue file's two tracks. Each cue file's tracks are its sheet's parts of
    // the file (the second from its index at 1 s), the second right after
    // the first: together the whole file in one stretch, no frame lost,
    // repeated or parted by silence; the log names each with its length.
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    // The library's first song whole as its scan played it, then again as
    // the user played it.
    const std::vector<SSourceRun> libraryRuns = SourceRuns(wave, library, kRate / 2);
    ASSERT_EQ(libraryRuns.size(), 2u) << log;
    for (const SSourceRun& run : libraryRuns) {
        EXPECT_EQ(run.ref, 0u);
        EXPECT_EQ(run.frames, library.size() / 2) << log;
    }
    EXPECT_GT(libraryRuns[1].wav, libraryRuns[0].wav + libraryRuns[0].frames) << log;
    const std::vector<SSourceRun> runs = SourceRuns(wave, reference, kRate / 2);
    ASSERT_EQ(runs.size(), 1u) << log;
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].frames, size_t{kRate} * kSeconds) << log;
    EXPECT_GE(runs[0].wav, libraryRuns[1].wav + libraryRuns[1].frames) << log;
    // The share's cue tracks, then the local file's: each its sheet's part.
    const std::vector<SSourceRun> cueRuns = SourceRuns(wave, cueReference, kRate / 2);
    ASSERT_EQ(cueRuns.size(), 2u) << log;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cueRuns[i].ref, 0u) << i;
        EXPECT_EQ(cueRuns[i].frames, size_t{kRate} * kSeconds) << i << "\n" << log;
    }
    EXPECT_GE(cueRuns[0].wav, runs[0].wav + runs[0].frames) << log;
    EXPECT_GE(cueRuns[1].wav, cueRuns[0].wav + cueRuns[0].frames);
    // The held list's tracks, each whole, one after the other.
    size_t after = 0;
    for (const std::vector<float>& ref : listed) {
        const std::vector<SSourceRun> listRuns = SourceRuns(wave, ref, kRate / 2);
        ASSERT_EQ(listRuns.size(), 1u) << log;
        EXPECT_EQ(listRuns[0].ref, 0u);
        EXPECT_EQ(listRuns[0].frames, ref.size() / 2) << log;
        EXPECT_GE(listRuns[0].wav, after) << log;
        after = listRuns[0].wav + listRuns[0].frames;
    }
    EXPECT_GE(cueRuns[1].wav, after);
    // The user's library song played before the first opened track.
    const size_t userAt = log.find("search-play: list kind");
    const size_t shareAt = log.find("script line " + std::to_string(shareLine) + ": open");
    ASSERT_NE(shareAt, std::string::npos) << log;
    EXPECT_LT(log.find("track change: \"Alpha Held\"", userAt), shareAt) << log;
    // Each cue file as its two tracks, named with their lengths; neither whole.
    for (const int line : {shareCueLine, localLine}) {
        const size_t opened = log.find("script line " + std::to_string(line) + ": open");
        ASSERT_NE(opened, std::string::npos) << log;
        const size_t first = log.find("track change: \"Allegro\", 1000 ms", opened);
        ASSERT_NE(first, std::string::npos) << line << "\n" << log;
        EXPECT_NE(log.find("track change: \"Adagio\", 1000 ms", first), std::string::npos)
            << line << "\n"
            << log;
    }
    EXPECT_EQ(log.find("track change: \"cue"), std::string::npos) << log;
}

// A share file longer than what the background open holds of it (its first
// MiB and last 64 KiB: the engine streams the rest from the server), sought
// while it plays, each seek's download from far into the file held by the
// FTP server until a script step came after it began: the main loop runs on
// meanwhile. The first seek plays on from where it landed as `flac -d
// --skip` decodes the file there; a second after the second seek (its
// download held by then, the step that lets it go not yet come) a rewind
// comes (a seek to the start, which the engine decodes at once on the
// calling thread when its file is local), and the file plays from its first
// frame again. The file (some 210 MiB: noise at its start and around
// the first seek, digital silence elsewhere, every frame stored verbatim so
// that it is that long) is made once per build; its silence takes no room
// where the file system keeps holes.
TEST_F(NetworkPlayRun, SeeksInAStreamedShareFileLeaveTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS("ShareReadsAndListings drives the share's held reads");
    constexpr uint32_t kFrameBytes = 4;
    constexpr uint32_t kNoiseAt = 600, kNoiseSeconds = 30, kSeekTo = 610, kSecondSeekTo = 300;
    const std::string recipe =
        "sox -R -n -r 44100 -b 16 -c 2 noise.wav synth 35 whitenoise vol 0.5; sox noise.wav -t "
        "raw - pad 595@5 630 | flac --lax -b 32768 --disable-constant-subframes "
        "--disable-fixed-subframes -l 0 --input-size=222264000 (raw s16le stereo 44100) -o "
        "long.flac -; fallocate --dig-holes long.flac";
    const std::string fixtures =
        kt::SharedFixtures("streamed-share-flac", recipe, {}, [](const std::string& out) {
            const std::string noise = out + "/noise.wav";
            const std::string flac = out + "/long.flac";
            const bool made =
                kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", noise, "synth",
                         "35", "whitenoise", "vol", "0.5"}) &&
                kt::Run({"sh", "-c",
                         "sox \"$0\" -t raw - pad 595@5 630 | flac -s -f --lax -b 32768 "
                         "--disable-constant-subframes --disable-fixed-subframes -l 0 "
                         "--input-size=222264000 --force-raw-format --endian=little "
                         "--sign=signed --channels=2 --bps=16 --sample-rate=44100 -o \"$1\" -",
                         noise, flac});
            std::filesystem::remove(noise);
            // Where the file system keeps no holes the file takes its room.
            if (made) kt::Run({"fallocate", "--dig-holes", flac});
            return made;
        });
    ASSERT_FALSE(fixtures.empty());
    const std::string track = fixtures + "/long.flac";
    ASSERT_GT(std::filesystem::file_size(track), uint64_t{200} * 1024 * 1024);
    ProgramSandbox box("streamed-share-seek");
    ASSERT_TRUE(box.root.ok());
    // flac's samples of `seconds` from second `from` on.
    const auto decoded = [&](uint32_t from, uint32_t seconds) {
        return FlacSamples(track, {"--skip=" + std::to_string(from * kRate),
                                   "--until=" + std::to_string((from + seconds) * kRate)});
    };
    const std::vector<float> start = decoded(0, 5);
    const std::vector<float> sought = decoded(kNoiseAt, kNoiseSeconds);
    ASSERT_EQ(sought.size(), size_t{kRate} * kNoiseSeconds * 2);

    // Held: the first download that starts near each seek's place (the
    // open reads the first MiB and the last 64 KiB, the play before the
    // first seek reads on from the first MiB, the play after it from where
    // it landed).
    const auto near = [](uint32_t from, uint32_t to) {
        return "FROM:long.flac:" + std::to_string(uint64_t{from} * kRate * kFrameBytes) + "-" +
               std::to_string(uint64_t{to} * kRate * kFrameBytes);
    };
    const std::string firstHold = near(kNoiseAt, kSeekTo + 5);
    const std::string secondHold = near(kSecondSeekTo - 10, kSecondSeekTo + 10);
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kHeldPort = 2127;
    const pid_t ftp = net_->StartListening(
        "held-ftp-seek",
        {kPython, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/held_ftp_server.py",
         fixtures, address, std::to_string(kHeldPort), box.Log(), "--hold", firstHold, "--hold",
         secondHold},
        address, kHeldPort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("held-ftp-seek");

    const std::string stepping = StepsWhileHeld();
    const auto seek = [](uint32_t second) {
        return "cmd 31 0 0 " + std::to_string(second * 1000) + " 0\n";
    };
    const std::string steps = "frames 30\nopen ftp://" + address + ":" + std::to_string(kHeldPort) +
                              "/long.flac\nawait \"track change: \\\"long\\\"\"\nframes 1 1000\n" +
                              seek(kSeekTo) + stepping + "frames 1 1500\n" + seek(kSecondSeekTo) +
                              "cmd 18 0 0 0 1000\nframes 1 1500\n" + stepping + "frames 1 1500\n";
    const SHeldRun run =
        RunBesideHeldPeer(box, ftp, "held-ftp-seek", steps, "40000", {firstHold, secondHold});
    ASSERT_TRUE(run.ok);
    const std::string& log = run.log;
    const std::string& held = run.held;
    const std::string& wav = run.wav;

    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    // The file plays from its first frame, and again after the rewind ...
    const std::vector<SSourceRun> starts = SourceRuns(wave, start, kRate / 10);
    ASSERT_EQ(starts.size(), 2u) << log;
    EXPECT_EQ(starts[0].ref, 0u);
    EXPECT_EQ(starts[1].ref, 0u);
    EXPECT_GT(starts[1].frames, size_t{kRate}) << log;
    // ... and between the two from where the first seek landed, as flac
    // decodes it there: the place asked for.
    const std::vector<SSourceRun> after = SourceRuns(wave, sought, kRate / 10);
    ASSERT_EQ(after.size(), 1u) << held << log;
    EXPECT_GE(after[0].wav, starts[0].wav + starts[0].frames);
    EXPECT_LE(after[0].wav + after[0].frames, starts[1].wav);
    const double landed = kNoiseAt + static_cast<double>(after[0].ref) / kRate;
    EXPECT_NEAR(landed, kSeekTo, 0.126) << log;
    EXPECT_GT(after[0].frames, size_t{kRate}) << log;
}

// A share file over the bound for holding it whole whose audio is short (a
// WAV of 30 s of noise, then a JUNK chunk of 210 MB, as large pictures or a
// video beside a short track make a file) streams as a longer file does:
// the engine's load of its sound whole would read on past the first MiB the
// background open holds, on the main thread. The first download from there
// is held by the FTP server until a script step came after it began: the
// main loop runs on meanwhile, and the track plays from its first frame as
// sox made it. The file (made once per build) keeps its JUNK as a hole.
TEST_F(NetworkPlayRun, AShortSoundInAShareFileTooLongToHoldStreamsAndLeavesTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS("ShareReadsAndListings drives the share's held reads");
    const std::string recipe =
        "sox -R -n -r 44100 -b 16 -c 2 long.wav synth 30 whitenoise vol 0.5; sox long.wav -t raw "
        "start.raw trim 0 5; then a JUNK chunk of 210000000 bytes appended as a hole";
    const std::string fixtures =
        kt::SharedFixtures("short-sound-long-share-wav", recipe, {}, [](const std::string& out) {
            const std::string wav = out + "/long.wav";
            return kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth",
                            "30", "whitenoise", "vol", "0.5"}) &&
                   kt::Run({"sox", wav, "-t", "raw", out + "/start.raw", "trim", "0", "5"}) &&
                   kt::Run({kPython, "-c",
                            "import struct,sys\n"
                            "n=210000000\n"
                            "with open(sys.argv[1],'r+b') as f:\n"
                            "    end=f.seek(0,2)\n"
                            "    f.write(b'JUNK'+struct.pack('<I',n))\n"
                            "    f.truncate(end+8+n)\n"
                            "    f.seek(4)\n"
                            "    f.write(struct.pack('<I',end+n))\n",
                            wav});
        });
    ASSERT_FALSE(fixtures.empty());
    ASSERT_GT(std::filesystem::file_size(fixtures + "/long.wav"), uint64_t{200} * 1024 * 1024);
    ProgramSandbox box("short-sound-long-share");
    ASSERT_TRUE(box.root.ok());
    // Held: the download that goes on from the first MiB held.
    const SHeldRun run = PlayHeldShareFileFromItsStart(
        box, "held-ftp-short", 2128, fixtures, "long.wav", "long", "FROM:long.wav:1048576-1048576");
    EXPECT_NE(run.held.find("download of long.wav from 1048576"), std::string::npos) << run.held;
}

// A share file over the bound for holding it whole whose FLAC metadata runs
// past the first MiB (a 3 MB front cover, as hi-res downloads carry): the
// engine's first look at it reads its metadata whole on the main thread, so
// the background open holds it whole, and what the look reads never waits
// for the server. The first download past the first MiB (the stream's) is
// held by the FTP server until a script step came after it began, and the
// track plays from its first frame as flac decodes it. The file (made once
// per build) ends in a hole of 210 MB after its audio.
TEST_F(NetworkPlayRun, AShareFileWhoseTagsRunPastTheFirstMiBOpensWithTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS("ShareReadsAndListings drives the share's held reads");
    const std::string recipe =
        "sox -R -n -r 44100 -b 16 -c 2 long.flac synth 30 whitenoise vol 0.5; metaflac "
        "--import-picture-from='3|image/jpeg||1x1x24|cover' of 3000000 bytes of 7s; sox long.flac "
        "-t raw start.raw trim 0 5; then 210000000 bytes appended as a hole";
    const std::string fixtures =
        kt::SharedFixtures("big-picture-long-share-flac", recipe, {}, [](const std::string& out) {
            const std::string flac = out + "/long.flac";
            const std::string cover = out + "/cover.bin";
            return kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", flac, "synth",
                            "30", "whitenoise", "vol", "0.5"}) &&
                   kt::Run({kPython, "-c",
                            "import sys\nopen(sys.argv[1],'wb').write(b'\\7'*3000000)\n", cover}) &&
                   kt::Run(
                       {"metaflac", "--import-picture-from=3|image/jpeg||1x1x24|" + cover, flac}) &&
                   kt::Run({"sox", flac, "-t", "raw", out + "/start.raw", "trim", "0", "5"}) &&
                   kt::Run({kPython, "-c",
                            "import os,sys\n"
                            "os.remove(sys.argv[2])\n"
                            "with open(sys.argv[1],'r+b') as f:\n"
                            "    f.truncate(f.seek(0,2)+210000000)\n",
                            flac, cover});
        });
    ASSERT_FALSE(fixtures.empty());
    ASSERT_GT(std::filesystem::file_size(fixtures + "/long.flac"), uint64_t{200} * 1024 * 1024);
    ProgramSandbox box("big-picture-long-share");
    ASSERT_TRUE(box.root.ok());
    // Held: the first download that starts past the first MiB.
    PlayHeldShareFileFromItsStart(box, "held-ftp-picture", 2129, fixtures, "long.flac", "long.flac",
                                  "FROM:long.flac:1048576-8000000");
}

// A station caught between two frames of its MP3 stream (no tag, no
// header: FFmpeg's probe of such a stream reads 128 KiB) that sends its
// first 64 KiB and then holds the rest (as a station without a burst of its
// own sends at its pace): the engine's first look at its format is made
// off the main thread, the script's steps going on while the station waits
// (it goes on once a step came after it paused, 10 s at most), and the
// sound made on the main thread then reads what that look kept: the
// station plays.
TEST_F(NetworkPlayRun, AStationThatHoldsItsStreamAfterItsFirstBytesOpensWithTheLoopRunning) {
    KESTROV_SKIP_UNDER_SANITIZERS("the suite's first run drives the stream opens");
    ProgramSandbox box("held-station-run");
    ASSERT_TRUE(box.root.ok());
    const std::string stream = box.root.File("between-frames.mp3");
    ASSERT_TRUE(kt::Run({"/bin/sh", "-c",
                         "ffmpeg -nostdin -loglevel error -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100 -t 20 -ac 2 -c:a libmp3lame -b:a "
                         "128k -id3v2_version 0 -write_xing 0 -f mp3 - | tail -c +1001 > '" +
                             stream + "'"}));
    ASSERT_GT(std::filesystem::file_size(stream), 262144u);
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kStationPort = 8090;
    const pid_t station = net_->StartListening(
        "held-station",
        {kPython, kFileStubServer, stream, address, std::to_string(kStationPort), "--station",
         "Held Station", "--hold-after", "65536", box.Log()},
        address, kStationPort);
    ASSERT_GT(station, 0) << net_->ReadLog("held-station");
    const std::string steps = "frames 30\nopen http://" + address + ":" +
                              std::to_string(kStationPort) + "/live\n" + StepsWhileHeld() +
                              "await \"track change: \\\"live\\\"\"\nframes 30\n";
    const SHeldRun run = RunBesideHeldPeer(box, station, "held-station", steps, "40000", {});
    EXPECT_NE(run.held.find("a step came while paused"), std::string::npos) << run.held << run.log;
    EXPECT_EQ(run.held.find("no step while paused"), std::string::npos) << run.held << run.log;
    EXPECT_EQ(run.log.find("holds no audio"), std::string::npos) << run.log;
}

// The songs stations name within their streams (ICY metadata), on the
// private bus the desktop's players read (playerctl under
// dbus-run-session): a station on a LAN address, whose information is
// never looked up, shows the song its Icecast sends in the stream (a title
// and artist past ASCII, as Icecast's status-json holds them) as the
// track's title and artist in the log and MPRIS, and then the next song the
// station sends within the same stream; then the station on the public
// address, opened by the client through MPRIS, whose song MPRIS shows too,
// not its mount's name. The player goes on until the client has read each
// (the client's next request is what the script awaits), however slowly
// playerctl answers.
TEST_F(NetworkPlayRun, TheSongAStationSendsInItsStreamIsTheTracksTitleAndArtist) {
    KESTROV_SKIP_UNDER_SANITIZERS("the suite's first run drives the stream opens and titles");
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/playerctl"})
        ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
    ProgramSandbox box("stream-titles-run");
    ASSERT_TRUE(box.root.ok());
    // The LAN station: Icecast at the second peer address, its mount fed by
    // ffmpeg in real time, its song set through the admin page.
    const std::string lan = PeerNetwork::kPeerAddresses[1];
    const std::string port = std::to_string(PeerNetwork::kIcecastPort);
    const pid_t icecast = net_->StartIcecastServer(lan);
    ASSERT_GT(icecast, 0) << net_->ReadLog("icecast-" + lan);
    const pid_t feed = net_->Start(
        "station-lan", {"ffmpeg",
                        "-nostdin",
                        "-loglevel",
                        "error",
                        "-re",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=660:sample_rate=44100",
                        "-ac",
                        "2",
                        "-c:a",
                        "libmp3lame",
                        "-b:a",
                        "128k",
                        "-content_type",
                        "audio/mpeg",
                        "-ice_name",
                        "Home Radio",
                        "-f",
                        "mp3",
                        "icecast://source:" + std::string(PeerNetwork::kIcecastSourcePassword) +
                            "@" + lan + ":" + port + "/home"});
    const std::string base = "http://" + lan + ":" + port + "/";
    const auto status = [&] {
        std::string out;
        kt::RunCapture({"curl", "-sS", base + "status-json.xsl"}, out);
        return out;
    };
    // (Bounded, 30 s; a look every 0.1 s.)
    for (int i = 0; i < 300 && status().find("\"listenurl\"") == std::string::npos; ++i)
        ::usleep(100000);
    // "Ärtist Ünï - Tïtlé Öne", percent-encoded UTF-8.
    ASSERT_TRUE(kt::Run({"curl", "-sS", "-o", "/dev/null", "-u",
                         std::string("admin:") + PeerNetwork::kIcecastAdminPassword,
                         base + "admin/metadata?mount=/home&mode=updinfo&charset=UTF-8&song="
                                "%C3%84rtist%20%C3%9Cn%C3%AF%20-%20T%C3%AFtl%C3%A9%20%C3%96ne"}));
    for (int i = 0; i < 300 && status().find("\"title\"") == std::string::npos; ++i)
        ::usleep(100000);
    // What Icecast holds as the song, to compare with (its JSON, UTF-8).
    const std::string json = status();
    EXPECT_NE(
        json.find("\"title\":\"\xC3\x84rtist \xC3\x9Cn\xC3\xAF - T\xC3\xAFtl\xC3\xA9 \xC3\x96ne\""),
        std::string::npos)
        << json;
    const std::string lanTitle = "T\xC3\xAFtl\xC3\xA9 \xC3\x96ne";
    const std::string lanArtist = "\xC3\x84rtist \xC3\x9Cn\xC3\xAF";
    const std::string station =
        "http://" + std::string(PeerNetwork::kPublicPeerAddress) + ":" + port + "/live";
    const auto streamNow = [](const std::string& title, const std::string& artist) {
        return "await \"stream: now \\\"" + title + "\\\" by \\\"" + artist + "\\\"\"\n";
    };
    // Each await after the first song's is a line the client's request
    // (the next song, the open, the stop) leads to.
    const std::string steps = "frames 30\nopen " + base + "home\n" +
                              streamNow(lanTitle, lanArtist) +
                              streamNow("Second Song", "Second Artist") +
                              streamNow("Peer Song", "Peer Artist") + "await \"mpris Stop\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    // The client: what MPRIS says of each song once it says it (or when
    // the player is gone or a bound of reads passed), each followed by the
    // next request: the station's next song, the public station's open, the
    // stop.
    const std::string out = box.root.File("out");
    std::filesystem::create_directories(out);
    const std::string client = box.root.File("client.sh");
    WriteText(client, R"SH(
out=$1
shift
"$@" &
player=$!
meta() { playerctl -p kestrovpx metadata --format '{{xesam:title}}|{{xesam:artist}}' 2>/dev/null; }
shows() {
  for i in $(seq 1 600); do
    kill -0 $player 2>/dev/null || break
    now=$(meta)
    [ "$now" = "$2" ] && break
    sleep 0.05
  done
  printf '%s\n' "$now" > "$out/meta-$1.txt"
}
shows 1 "$LAN_SONG"
curl -sS -o /dev/null -u "$ADMIN" "$NEXT_SONG"
shows 2 "Second Song|Second Artist"
playerctl -p kestrovpx open "$STATION"
shows 3 "Peer Song|Peer Artist"
playerctl -p kestrovpx stop
wait $player
echo "exit $?" > "$out/status"
)SH");
    std::vector<std::string> command =
        InDrawingEnvironment(box, false,
                             {"LAN_SONG=" + lanTitle + "|" + lanArtist,
                              std::string("ADMIN=admin:") + PeerNetwork::kIcecastAdminPassword,
                              "NEXT_SONG=" + base +
                                  "admin/metadata?mount=/home&mode=updinfo&charset=UTF-8&song="
                                  "Second%20Artist%20-%20Second%20Song",
                              "STATION=" + station, "/usr/bin/dbus-run-session", "--", "/bin/sh",
                              client, out, KESTROVPX_PROGRAM, "--headless"});
    for (const char* word :
         {"--size", "480x800", "--audio", "null", "--loop", "off", "--run-ms", "60000", "--script"})
        command.push_back(word);
    command.push_back(script);
    command.push_back("--log");
    command.push_back(box.Log());
    const bool ran = kt::Run(command);
    net_->Stop(feed);
    net_->Stop(icecast);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_EQ(ReadWholeFile(out + "/status"), "exit 0\n") << log;
    // In the log: the LAN station's song from its stream (no station
    // information was asked of it), then the public station's.
    EXPECT_NE(log.find("stream: now \"" + lanTitle + "\" by \"" + lanArtist + "\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("stream: station \"Home Radio\""), std::string::npos) << log;
    // In MPRIS: each song's title and artist, not the mounts' names nor
    // the song before.
    EXPECT_EQ(ReadWholeFile(out + "/meta-1.txt"), lanTitle + "|" + lanArtist + "\n") << log;
    EXPECT_EQ(ReadWholeFile(out + "/meta-2.txt"), "Second Song|Second Artist\n") << log;
    EXPECT_EQ(ReadWholeFile(out + "/meta-3.txt"), "Peer Song|Peer Artist\n") << log;
    EXPECT_NE(log.find("mpris OpenUri: " + std::to_string(station.size()) + " bytes"),
              std::string::npos)
        << log;
}

// A play list opened by its URL plays as the queue, whose entries are on
// web servers, not in the library: the library's reload that the first
// start's scan brings comes while the first entry is being opened, its
// server holding the file back (a byte a second) until the reload is in the
// log. The entry then plays, whole and in order as `flac -d` decodes it, and
// the list goes on into its second entry.
TEST_F(NetworkPlayRun, ALibraryReloadWhileAQueuedWebEntryOpensLeavesTheListPlaying) {
    ProgramSandbox box("reload-keeps-url-run");
    ASSERT_TRUE(box.root.ok());
    // The library: a folder of one song, scanned in at the start.
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", std::to_string(kRate), "-b", "16", "-c", "2",
                         music + "/Library Song.flac", "synth", "1", "brownnoise", "vol", "0.3"}));
    // The first entry: pink noise, held after its first bytes.
    const std::string held = LocalNoiseTrack(box, "2");
    ASSERT_FALSE(held.empty());
    const std::vector<float> first = DecodedFromFirstSound(held, 2);
    const std::vector<float> second = DecodedFromFirstSound(net_->served() + "/" + kTrack, 2);
    const std::string address = PeerNetwork::kPeerAddresses[0];
    constexpr int kHeldPort = 8091;
    const std::string reload = "library reload (sources changed: 1)";
    const pid_t server =
        net_->StartListening("held-entry",
                             {kPython, kFileStubServer, held, address, std::to_string(kHeldPort),
                              "--hold-after", "4096", box.Log(), "--until", reload},
                             address, kHeldPort);
    ASSERT_GT(server, 0) << net_->ReadLog("held-entry");
    WriteText(net_->served() + "/music/kept.pls",
              "[playlist]\nFile1=http://" + address + ":" + std::to_string(kHeldPort) +
                  "/kept.flac\nFile2=http://10.99.0.2:8080/music/Short%20Noise.flac\n"
                  "NumberOfEntries=2\nVersion=2\n");
    // The list once the scan has ended: the reload follows two seconds on.
    const std::string steps =
        "await \"ui message DB_UPDATED\"\nopen http://10.99.0.2:8080/music/kept.pls\nawait \"" +
        reload +
        "\"\nawait \"track change: \\\"kept\"\n"
        "await \"now playing position 2000 ms, 0 ms left\"\n"
        "await \"now playing position 2000 ms, 0 ms left\"\n";
    const std::string wav = box.root.File("out.wav");
    const std::string log = RunScriptIntoWav(box, music, wav, steps);
    net_->Stop(server);
    const std::string hold = net_->ReadLog("held-entry");
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << hold << log;
    EXPECT_NE(hold.find("a step came while paused"), std::string::npos) << hold << log;
    EXPECT_EQ(hold.find("no step while paused"), std::string::npos) << hold << log;

    // The first entry whole, then the second one whole right after it.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> kept = SourceRuns(played, first, kRate / 2);
    ASSERT_EQ(kept.size(), 1u) << log;
    EXPECT_EQ(kept[0].ref, 0u);
    EXPECT_EQ(kept[0].frames, first.size() / 2) << log;
    const std::vector<SSourceRun> after = SourceRuns(played, second, kRate / 2);
    ASSERT_EQ(after.size(), 1u) << log;
    EXPECT_EQ(after[0].ref, 0u);
    EXPECT_EQ(after[0].frames, second.size() / 2) << log;
    EXPECT_GE(after[0].wav, kept[0].wav + kept[0].frames) << log;
}

// A station address without an extension that answers with a play list
// (its type "audio/x-scpls") whose one entry is that address again: the
// list's entry is opened once, its answer being a play list again is
// reported as a stream that cannot be opened, and the server gets a bounded
// number of requests instead of one round after another for the whole run.
TEST_F(NetworkPlayRun, AStationPlayListNamingItselfIsRefusedAfterOneRound) {
    KESTROV_SKIP_UNDER_SANITIZERS("the suite's first run drives the web play list opens");
    ProgramSandbox box("self-list-run");
    ASSERT_TRUE(box.root.ok());
    const std::string address = PeerNetwork::kPublicPeerAddress;
    const std::string station = "http://" + address + ":8093/listen";
    const std::string list = box.root.File("listen.pls");
    WriteText(list, "[playlist]\nNumberOfEntries=1\nFile1=" + station +
                        "\nTitle1=Round\nLength1=-1\nVersion=2\n");
    const pid_t server = net_->StartListening("self-list-web",
                                              {kPython, kFileStubServer, list, address, "8093",
                                               "--log-requests", "--content-type", "audio/x-scpls"},
                                              address, 8093);
    ASSERT_GT(server, 0) << net_->ReadLog("self-list-web");
    const std::string steps = "frames 30\nopen " + station + "\nawait \"open: the play list \\\"" +
                              station + "\\\" cannot be opened\"\nframes 30\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran = kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              script, "--run-ms", "20000", "--log", box.Log()}));
    net_->Stop(server);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    ASSERT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "open: the play list \"" + station + "\" plays its entry"), 1u) << log;
    const std::string requests = net_->ReadLog("self-list-web");
    EXPECT_LE(CountOf(requests, "GET /listen"), 8u) << requests;
}

// A login as listeners have them: a user name with a domain and a password
// holding "@", ":", "/", "%", "#", a blank and a non-ASCII letter, typed
// into an opened URL and the FTP account form's address as a URL writes
// them (pyftpdlib, which knows this one user). Each serves the track's
// open; after a restart the stored entry lists the server's folder
// for the library's scan, and the track plays again; the password is in no
// file of the data folders and not in the log. The folder's link out of
// what the server serves, which it will not list, is left out alone: the
// rest of the folder is scanned in.
TEST_F(NetworkPlayRun, ALoginOfAnyCharactersIsTypedStoredAndServesEveryStart) {
    ProgramSandbox box("any-login-run");
    ASSERT_TRUE(box.root.ok());
    const std::string user = "user@example";
    const std::string password = "p@ss: w/rd%#\xC3\xBC";
    const std::string typed = "user%40example:p%40ss%3A%20w%2Frd%25%23%C3%BC@";
    const std::string address = PeerNetwork::kPeerAddresses[1];
    constexpr int kLoginPort = 2131;
    const std::string host = address + ":" + std::to_string(kLoginPort);
    const pid_t ftp = net_->StartListening(
        "login-ftp",
        {kPython, "-c",
         "import logging, sys\n"
         "from pyftpdlib.authorizers import DummyAuthorizer\n"
         "from pyftpdlib.handlers import FTPHandler\n"
         "from pyftpdlib.servers import FTPServer\n"
         "logging.basicConfig(level=logging.INFO, stream=sys.stdout)\n"
         "authorizer = DummyAuthorizer()\n"
         "authorizer.add_user(sys.argv[1], sys.argv[2], sys.argv[3], perm='elr')\n"
         "FTPHandler.authorizer = authorizer\n"
         "FTPServer((sys.argv[4], int(sys.argv[5])), FTPHandler).serve_forever()\n",
         user, password, net_->served(), address, std::to_string(kLoginPort)},
        address, kLoginPort);
    ASSERT_GT(ftp, 0) << net_->ReadLog("login-ftp");
    const std::string music = ToneMusic(box, "1");
    ASSERT_FALSE(music.empty());
    const std::string end =
        "await \"now playing position " + std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    const std::string track = "open \"ftp://" + host + "/music/Short%20Noise.flac\"\n" + end;
    // First the login written in the opened URL (the run's alone), then the
    // form's, saved.
    const std::string first = "frames 30\nopen \"ftp://" + typed + host +
                              "/music/Short%20Noise.flac\"\n" + end +
                              SavedEntrySteps("FTP", typed + host + "/music", 0) + track;
    const std::string again = "frames 30\nawait \"library reload (sources changed\"\n" + track;
    const auto run = [&](const std::string& name, const std::string& steps,
                         const std::vector<std::string>& sources) {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        std::vector<std::string> argv = HeadlessCommand(
            box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script", script,
                  "--run-ms", "60000", "--log", box.Log(), "--music", music});
        for (const std::string& source : sources) {
            argv.push_back("--music");
            argv.push_back(source);
        }
        std::filesystem::remove(box.Log());
        EXPECT_TRUE(kt::Run(argv)) << ReadWholeFile(box.Log());
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
        return log;
    };
    const std::string firstLog = run("first", first, {});
    const std::string againLog = run("again", again, {"ftp://" + host + "/music"});
    net_->Stop(ftp);
    const std::string served = net_->ReadLog("login-ftp");
    for (const auto& [log, plays] : {std::pair{firstLog, 2u}, std::pair{againLog, 1u}}) {
        // The server's track (the library's own tone is a second long).
        EXPECT_EQ(CountOf(log, "now playing position " + std::to_string(kSeconds * 1000) +
                                   " ms, 0 ms left"),
                  plays)
            << served << log;
        EXPECT_EQ(log.find(password), std::string::npos) << log;
        EXPECT_EQ(log.find("p%40ss"), std::string::npos) << log;
    }
    // Each login logged in with the whole password, never refused.
    EXPECT_GE(CountOf(served, "USER '" + user + "' logged in."), 3u) << served;
    EXPECT_EQ(served.find("failed login"), std::string::npos) << served;
    // The second start's scan listed the folder with the stored login, the
    // link out of the served tree left out by itself.
    EXPECT_NE(againLog.find("scan: folder cannot be listed, skipped: \"ftp://" + host +
                            "/music/Outside\""),
              std::string::npos)
        << againLog;
    EXPECT_EQ(againLog.find("/music cannot be listed"), std::string::npos) << againLog;
    EXPECT_EQ(Sqlite(box.LibraryFolder() + "/kestrovpx.db",
                     "SELECT count(*) FROM plist_music_details WHERE filename IN "
                     "('Short Noise.flac', 'Deep.flac')"),
              "2")
        << againLog;
    for (const std::string& secret : {password, std::string("p%40ss")}) {
        std::string found;
        EXPECT_FALSE(kt::RunCapture({"grep", "-rlaF", secret, box.root.File("data"),
                                     box.root.File("config"), box.root.File("cache")},
                                    found))
            << secret << " in " << found;
    }
}

// The same password of any characters ("@", ":", a blank, "/", "%", "#",
// "?", a non-ASCII letter) on the peers that know it beside their plain
// account: lighttpd's WebDAV folder behind Digest, vsftpd with TLS
// required, sshd. Each track plays with the login written in its opened
// URL; the account forms take it from the typed address and store it, and
// after a restart each plays by its URL alone with the stored login. Every
// login was the whole password (the servers' own logs), which is in no file
// of the data folders and not in the log.
TEST_F(NetworkPlayRun, AnOddPasswordServesWebDavFtpsAndSftpTypedAndStored) {
    ProgramSandbox box("odd-login-run");
    ASSERT_TRUE(box.root.ok());
    const std::string typed =
        std::string(PeerNetwork::kOddUser) + ":" + PeerNetwork::kOddPasswordInUrl + "@";
    const std::string sftpPath = net_->served() + "/" + kTrack;
    const struct {
        std::string server, path, form;
    } peers[] = {
        {"http://10.99.0.2:8080", "/dav/music/Short%20Noise.flac",
         SavedEntrySteps("WEBDAV", typed + "10.99.0.2:8080/dav", 0)},
        {"ftp://10.99.0.2:2121", "/music/Short%20Noise.flac",
         SavedEntrySteps("FTP", typed + "10.99.0.2:2121", kFtpTlsSwitchY)},
        {"sftp://10.99.0.3:2222", sftpPath,
         "dialog FTP\nframes 20\n" + ScriptTap(107, kBarY) + ScriptTap(240, kSourceSftpRowY) +
             SavedEntrySteps("", typed + "10.99.0.3:2222", 0)},
    };
    const std::string end =
        "await \"now playing position " + std::to_string(kSeconds * 1000) + " ms, 0 ms left\"\n";
    std::string first = "frames 30\n", again = "frames 30\n";
    for (const auto& peer : peers) {
        const std::string scheme = peer.server.substr(0, peer.server.find("://") + 3);
        first += "open \"" + scheme + typed + peer.server.substr(scheme.size()) + peer.path +
                 "\"\n" + end;
        again += "open \"" + peer.server + peer.path + "\"\n" + end;
    }
    for (const auto& peer : peers) first += peer.form;
    const auto run = [&](const std::string& name, const std::string& steps) {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        std::filesystem::remove(box.Log());
        EXPECT_TRUE(kt::Run(HeadlessCommand(
            box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script", script,
                  "--run-ms", "60000", "--log", box.Log(), "--ca-file", net_->ca_file()})))
            << ReadWholeFile(box.Log());
        const std::string log = ReadWholeFile(box.Log());
        EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
        return log;
    };
    const std::string firstLog = run("first", first);
    const std::string againLog = run("again", again);
    const std::string password = PeerNetwork::kOddPassword;
    for (const std::string* log : {&firstLog, &againLog}) {
        EXPECT_EQ(CountOf(*log, "now playing position " + std::to_string(kSeconds * 1000) +
                                    " ms, 0 ms left"),
                  3u)
            << *log;
        EXPECT_EQ(log->find(password), std::string::npos) << *log;
        EXPECT_EQ(log->find(PeerNetwork::kOddPasswordInUrl), std::string::npos) << *log;
    }
    // The second start asked for the stored logins, and each served.
    EXPECT_GE(CountOf(net_->ReadLog("sshd"),
                      std::string("Accepted password for ") + PeerNetwork::kOddUser),
              2u)
        << net_->ReadLog("sshd");
    const std::string ftpLog = net_->ReadLog(PeerNetwork::kTlsFtpLog);
    EXPECT_GE(CountOf(ftpLog, std::string("[") + PeerNetwork::kOddUser + "] OK LOGIN"), 2u)
        << ftpLog;
    EXPECT_EQ(ftpLog.find(std::string("[") + PeerNetwork::kOddUser + "] FAIL LOGIN"),
              std::string::npos)
        << ftpLog;
    for (const std::string& secret : {password, std::string(PeerNetwork::kOddPasswordInUrl)}) {
        std::string found;
        EXPECT_FALSE(kt::RunCapture({"grep", "-rlaF", secret, box.root.File("data"),
                                     box.root.File("config"), box.root.File("cache")},
                                    found))
            << secret << " in " << found;
    }
}

// A WebDAV folder of 5,000 files and one folder, walked in the folder
// browser: the server's answer is read whole (the one folder, named last,
// is shown). The listing runs beside the window, which draws on meanwhile
// (the tap's frames; their costs are in the log).
TEST_F(NetworkPlayRun, AWebDavFolderOfFiveThousandFilesListsWholeWhileTheWindowDraws) {
    ProgramSandbox box("many-files-dav");
    ASSERT_TRUE(box.root.ok());
    const std::string many = net_->served() + "/many";
    ASSERT_TRUE(kt::Run({"/bin/bash", "-c",
                         "mkdir -p \"$1/zz last\" && cd \"$1\" && for i in $(seq -w 1 5000); do "
                         ": > \"track $i.flac\"; done",
                         "bash", many}));
    const std::string typed =
        std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@10.99.0.2:8080/dav/many";
    const std::string listed = box.root.File("listed.txt");
    const std::string steps = "frames 30\ndialog WEBDAV\nframes 20\n" + ScriptTap(240, kBarY) +
                              ScriptTap(451, 325) + "text \"" + typed +
                              "\"\nkey Return\nframes 20\n" + ScriptTap(340, kBarY) +
                              ScriptTap(240, 260) + ScriptTap(240, 260) +
                              "await \"folder browser: the folder on the server is "
                              "listed\"\nframes 20\ndump " +
                              ScriptWord(listed) + "\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran =
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                                      "--run-ms", "60000", "--log", box.Log()}));
    kt::Run({"rm", "-rf", many});
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const std::vector<std::string> shown = ShownWindowTexts(ReadObjectTree(listed), "PL-DIR");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "zz last"), shown.end())
        << ReadWholeFile(listed) << log;
    EXPECT_EQ(log.find("Folder Not Listed"), std::string::npos) << log;
}

// A recording whose target is a library source on an SFTP server: the
// capture writes it to the local staging folder, and when it ends the file
// is copied to the server with the login saved in the account form and
// taken into the library there. The server's file holds the input (a
// capture device over ALSA's file plugin reading what sox made) bit for
// bit, under a name of its own beside a file the server had, and the
// staged copy is gone. A second recording still running when the program
// quits (the script's end, after the background tasks stopped), or ended
// with its copy under way when they stop, reaches the server and the
// library the same way, and nothing says it failed.
// Its own suite, sshd its only peer: the suite above stops one of its
// peers on the way.
class RecordingShareRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ != nullptr) sshd_ = SharedSshServer(*net_);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_GT(sshd_, 0) << net_->ReadLog("sshd");
    }
    static PeerNetwork* net_;
    static std::string why_;
    static pid_t sshd_;
};
PeerNetwork* RecordingShareRun::net_ = nullptr;
std::string RecordingShareRun::why_;
pid_t RecordingShareRun::sshd_ = -1;

TEST_F(RecordingShareRun, ARecordingReachesItsSftpFolderWhole) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "RecorderTarget drives the staging and the copy's end, RecorderRun the capture, "
        "the SFTP track above the share's client");
    if (!ProgramOnPath("faketime")) GTEST_SKIP() << "faketime is needed";
    // How the second recording meets the quit: still recording, or ended
    // with its copy to the server under way when the background tasks stop.
    const struct {
        const char* name;
        const char* ending;
    } cases[] = {
        {"recording", "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\n"},
        {"copying",
         "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\ncmd 0 0 2 0 0\n"
         "await \"recorder: copying\"\nawait \"sftp: open connection\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSandbox box(std::string("recording-to-sftp-") + c.name);
        ASSERT_TRUE(box.root.ok());
        const std::string input = box.root.File("input.raw");
        ASSERT_TRUE(
            kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed", "-t",
                     "raw", input, "synth", "3", "whitenoise", "vol", "0.6"}));
        WriteText(box.home + "/.asoundrc",
                  "pcm.!default {\n type plug\n slave { pcm \"micraw\" format S16_LE }\n"
                  " hint { show on description \"Default Mic\" }\n}\n"
                  "pcm.micraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n infile \"" +
                      input + "\"\n format raw\n}\n");
        // The folder on the server, writable by the server's user.
        const std::string folder = net_->served() + "/rec-" + c.name;
        ASSERT_TRUE(kt::Run({"mkdir", "-m", "0777", "-p", folder}));
        // The first start makes the library with its one source on the server
        // (the login is not saved yet: nothing is scanned); the rows then ask
        // for 16-bit FLAC at the input's rate, the target left to the recorder.
        const std::string source = "sftp://10.99.0.3:2222" + folder;
        ASSERT_EQ(RunFirstStart(box, {"--audio", "null", "--music", source}), 0)
            << ReadWholeFile(box.Log());
        const std::string db = box.LibraryFolder() + "/kestrovpx.db";
        Sqlite(db,
               "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER',1,'Format:FMT<flac>;"
               "OutFreq:48000;OutSrc:0;OutChMask:3;OutChMux:4294967295;NamePrefix:Record;"
               "TagAlbum:;TagArtist:;');"
               "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER_FORMATS',1,"
               "'{\"flac\":{\"bits\":16}}');");
        const std::string account =
            std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@";
        const std::string steps =
            "frames 30\ndialog FTP\nframes 20\n" + ScriptTap(107, kBarY) +
            ScriptTap(240, kSourceSftpRowY) + SavedEntrySteps("", account + "10.99.0.3:2222", 0) +
            "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\n"
            "cmd 0 0 2 0 0\nawait \"recorder: copied\"\nawait \"recorder: imported\"\nframes 10\n" +
            c.ending;
        const std::string script = box.root.File("steps.txt");
        WriteText(script, steps);
        // Under one frozen second the recording's name is known: the server
        // already holds a file of that name, which the recording passes over.
        const std::string taken = "Record_[01-01-2027]_[00_00_00].flac";
        WriteText(folder + "/" + taken, "kept");
        std::vector<std::string> argv = HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + box.root.File("out.wav"), "--script",
                  script, "--run-ms", "40000", "--log", box.Log()});
        const std::vector<std::string> frozen = {"TZ=UTC",
                                                 "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                                 "FAKETIME_FORCE_MONOTONIC_FIX=0",
                                                 "faketime",
                                                 "-f",
                                                 "2027-01-01 00:00:00"};
        argv.insert(std::find(argv.begin(), argv.end(), std::string(KESTROVPX_PROGRAM)),
                    frozen.begin(), frozen.end());
        ASSERT_TRUE(kt::Run(argv));
        const std::string log = ReadWholeFile(box.Log());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names, (std::vector<std::string>{taken, "Record_[01-01-2027]_[00_00_00]_2.flac",
                                                   "Record_[01-01-2027]_[00_00_00]_3.flac"}))
            << log;
        EXPECT_EQ(ReadWholeFile(folder + "/" + taken), "kept");
        names.erase(names.begin());
        EXPECT_EQ(log.find("REC_FAILED"), std::string::npos) << log;
        // What the staging folder held is gone once each copy arrived.
        const std::vector<std::string> staged =
            kt::Pattern("recorder: staged in ([^\n]+)").FindAll(log, 1);
        ASSERT_EQ(staged.size(), 2u) << log;
        const std::vector<int16_t> in = kt::AsVector<int16_t>(kt::ReadFile(input));
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_FALSE(std::filesystem::exists(staged[i])) << staged[i];
            EXPECT_EQ(staged[i].substr(staged[i].rfind('/') + 1), names[i]);
            // flac decodes the server's file as the input's samples from the
            // first one captured on.
            const std::string raw = box.root.File("got.raw");
            ASSERT_TRUE(DecodeFlacRaw(folder + "/" + names[i], raw));
            const std::vector<int16_t> got = kt::AsVector<int16_t>(kt::ReadFile(raw));
            constexpr size_t kKey = 1024;
            ASSERT_GT(got.size(), 48000u) << log;  // over half a second of stereo
            size_t matched = 0;
            for (size_t at = 0; at + kKey <= in.size() && matched == 0; at += 2) {
                if (!std::equal(got.begin(), got.begin() + kKey,
                                in.begin() + static_cast<long>(at)))
                    continue;
                const size_t n = std::min(got.size(), in.size() - at);
                if (std::equal(got.begin(), got.begin() + static_cast<long>(n),
                               in.begin() + static_cast<long>(at)))
                    matched = n;
            }
            EXPECT_EQ(matched, got.size()) << log;
            // The library holds it under the SFTP source.
            EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details WHERE filename = '" +
                                     names[i] + "'"),
                      "1")
                << log;
        }
        // sshd took the login.
        EXPECT_NE(net_->ReadLog("sshd").find("Accepted password for kuser"), std::string::npos);
        EXPECT_EQ(log.find(PeerNetwork::kPassword), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace ovix::mp::host::testing
