// A media server's picture for a song reaches the desktop's media controls
// as a local copy: the real program (headless, 480x800, `--net-if kx0`) on a
// private session bus, in one start, against the test's media server in the
// peers' namespace (fake_media_server.py serving a folder of FLAC files,
// each with a picture of its own colour as its albumArtURI, an http address).
// The server chooser lists it, its row opens the folder browser, "Music"
// switched on and Done make a source whose first track plays; the script
// moves on to the next one at once, while the first picture's download (the
// one copy the screen and the media controls share, made off the main
// thread) is held by the server for 20 s. The file `playerctl metadata mpris:artUrl`
// then names holds exactly the bytes the server serves as the second song's
// picture while that hold still lasts (the newer picture stopped the held
// download instead of waiting for it), and still does a while after. A third song's
// picture at an address that does not tell its kind leaves the default art,
// not the second's picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace server_art_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kServerUdn = "uuid:4b657374-726f-7646-6f6c-646572303032";
constexpr int kServerPort = 8301;

// The client on the private bus: waits (bounded) for the second song's
// title, then the art's address until the file it names equals that song's
// picture (bounded); at that moment the server's log must not yet tell the
// first picture's hold ended, while the player's log tells its download was
// stopped and has ended. Once more a while later; then the
// third song's address until it is empty (bounded); then it pauses the
// player, which ends its script.
constexpr const char kClient[] = R"SH(
out=$1
pictures=$2
second=$3
third=$4
serverlog=$5
playerlog=$6
shift 6
"$@" &
player=$!
for i in $(seq 1 600); do
  title=$(pc metadata xesam:title 2>/dev/null)
  [ "$title" = "$second" ] && break
  sleep 0.05
done
printf '%s' "$title" > $out/title.txt
ref=$pictures/$title
result=none
for i in $(seq 1 300); do
  art
  if same; then result=match; break; fi
  sleep 0.05
done
if [ $result = match ]; then
  if grep -q 'the hold of song1.jpg ended' "$serverlog"; then result=waited
  elif ! grep -q 'art: holding song1.jpg' "$serverlog"; then result=unheld
  elif ! grep -q 'download a newer picture replaced has ended' "$playerlog"; then result=running
  fi
fi
if [ $result = match ]; then
  sleep 2.5
  art
  same || result=replaced
fi
printf '%s' "$result" > $out/result.txt
# The third song's picture has an address without an extension: the
# second's picture must not stay.
pc next
for i in $(seq 1 600); do
  title=$(pc metadata xesam:title 2>/dev/null)
  [ "$title" = "$third" ] && break
  sleep 0.05
done
printf '%s' "$title" > $out/third-title.txt
third=stale
for i in $(seq 1 100); do
  art
  if [ -z "$url" ]; then third=default; break; fi
  sleep 0.05
done
printf '%s' "$third" > $out/third.txt
# The fourth song's picture is held by the server when the player stops:
# the stop does not wait for the download.
pc next
for i in $(seq 1 200); do
  grep -q 'art: holding song4.jpg' "$serverlog" && break
  sleep 0.05
done
pc pause
wait $player
echo "exit $?" > $out/status
if ! grep -q 'art: holding song4.jpg' "$serverlog"; then exit4=unheld
elif grep -q 'the hold of song4.jpg ended' "$serverlog"; then exit4=waited
else exit4=prompt; fi
printf '%s' "$exit4" > $out/exit.txt
)SH";

// Dialog rows are 80 units high from y 220 at 480 x 800, a row's switch at
// x 437, the bar's buttons at y 773 (Done at x 373).
constexpr int kFirstRowY = 260, kSwitchX = 437, kBarY = 773;

class ServerArtRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net_ = PeerNetwork::Enter(&why_); }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }
    static PeerNetwork* net_;
    static std::string why_;
};
PeerNetwork* ServerArtRun::net_ = nullptr;
std::string ServerArtRun::why_;

TEST_F(ServerArtRun, TheMediaControlsShowTheSecondOfTwoQuickSongsServerPicture) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "MediaServerPeer drives the server's items and RemoteArtRun the picture's download");
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/playerctl"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    PeerNetwork* net = net_;

    // The served folder: two songs long enough to play on while the client
    // looks, each with its picture; a copy of each picture under the title
    // the player shows, for the client.
    const std::string folder = net->state() + "/art-music";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ProgramSandbox box("server-art-run");
    ASSERT_TRUE(box.root.ok());
    const std::string out = box.root.File("out"), pictures = box.root.File("pictures");
    fs::create_directories(out);
    fs::create_directories(pictures);
    for (const auto& [name, title, colour, extension] :
         std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"song1", "First Song", "red", ".jpg"},
             {"song2", "Second Song", "blue", ".png"},
             {"song3", "Third Song", "green", ""},
             {"song4", "Fourth Song", "yellow", ".jpg"}}) {
        const std::string song = folder + "/" + name + ".flac";
        const std::string picture = folder + "/" + name + extension;
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                             "30", "sine", "440", "vol", "0.2"}));
        ASSERT_TRUE(kt::Run({"metaflac", std::string("--set-tag=TITLE=") + title,
                             "--set-tag=ARTIST=Art Server", "--set-tag=ALBUM=Served", song}));
        ASSERT_TRUE(kt::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                             std::string("color=c=") + colour + ":s=96x96", "-frames:v", "1", "-f",
                             "image2", "-c:v", std::string(extension) == ".jpg" ? "mjpeg" : "png",
                             picture}));
        fs::copy_file(picture, pictures + "/" + title);
    }
    // The first song's picture, downloaded once for the screen and the media
    // controls, is held for 20 s: the second song's request comes while it
    // runs, and the run is over before the hold would end. The screen goes
    // on meanwhile: the script's steps (the Next, the pause) are taken on
    // the main thread while the picture is held.
    WriteText(folder + "/song1.jpg.delays", "20\n");
    WriteText(folder + "/song4.jpg.delays", "20\n");
    const pid_t server = net->StartListening(
        "art-server",
        {"/usr/bin/python3",
         std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/fake_media_server.py",
         PeerNetwork::kPeerAddresses[1], std::to_string(kServerPort), kServerUdn, folder},
        PeerNetwork::kPeerAddresses[1], kServerPort);
    ASSERT_GT(server, 0) << net->ReadLog("art-server");

    // The chooser's first row, its browser, "Music" on and Done; once the
    // first song plays, the next one at once (the platform's Next, as a
    // remote sends it).
    const std::string steps =
        ScriptLanguageDone() +  // the language: Done, the source prompt
        "dialog UPNP-DLNA\nawait \"server chooser: 1 listed\"\nframes 20\n" +
        ScriptTap(240, kFirstRowY) +
        "await \"folder browser: the server's folders are listed\"\nframes 20\n" +
        ScriptTap(kSwitchX, kFirstRowY) + "frames 10\n" + ScriptTap(373, kBarY) +
        "await \"ui message DB_UPDATED\"\nawait \"now playing: state 1\"\ncmd 2 65 0 0 0\n"
        "await \"mpris Pause\"\nframes 5\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string client = box.root.File("client.sh");
    WriteText(client, std::string(kArtAddressShell) + kClient);
    std::vector<std::string> command = InDrawingEnvironment(
        box, false,
        {"/usr/bin/dbus-run-session", "--", "/bin/sh", client, out, pictures, "Second Song",
         "Third Song", net->log("art-server"), box.Log(), KESTROVPX_PROGRAM, "--headless"});
    for (const std::string& word : std::vector<std::string>{
             "--size", "480x800", "--audio", "null", "--loop", "off", "--net-if", "kx0", "--script",
             script, "--run-ms", "60000", "--log", box.Log()})
        command.push_back(word);
    const bool ran = kt::Run(command);
    net->Stop(server);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_EQ(ReadWholeFile(out + "/status"), "exit 0\n") << log;
    // The player stopped while the last picture was held, without waiting.
    EXPECT_EQ(ReadWholeFile(out + "/exit.txt"), "prompt") << net->ReadLog("art-server") << log;
    // The song after the first, and its picture as the server served it.
    EXPECT_EQ(ReadWholeFile(out + "/title.txt"), "Second Song") << log;
    EXPECT_EQ(ReadWholeFile(out + "/result.txt"), "match")
        << ReadWholeFile(out + "/urls.txt") << "\n"
        << net->ReadLog("art-server") << "\n"
        << log;
    // The newer picture stopped the held download at once and its end
    // handed nothing over: the stop, then its end, in the player's log.
    const size_t stop = log.find("lock screen: a newer picture stops the download before it");
    const size_t ended = log.find("lock screen: the download a newer picture replaced has ended");
    EXPECT_NE(stop, std::string::npos) << log;
    EXPECT_NE(ended, std::string::npos) << log;
    EXPECT_LT(stop, ended) << log;
    // A picture whose kind its address does not tell: the default art, not
    // the song before's picture.
    EXPECT_EQ(ReadWholeFile(out + "/third-title.txt"), "Third Song") << log;
    EXPECT_EQ(ReadWholeFile(out + "/third.txt"), "default")
        << ReadWholeFile(out + "/urls.txt") << "\n"
        << log;
    EXPECT_EQ(log.find("remote picture could not be downloaded"), std::string::npos) << log;
}

}  // namespace server_art_run
}  // namespace ovix::mp::host::testing
