// A song's picture that lives on a server reaches the desktop's media
// controls as a local copy: the real program, headless on a private session
// bus, opens a song on an FTP server (pyftpdlib on 127.0.0.1), then at once
// a second one in another folder, each with its folder.jpg. The picture
// `playerctl metadata mpris:artUrl` then names holds exactly the bytes of the
// second folder's picture, and still does once the library's refresh has
// looked for it again; the first
// request's download, replaced or stopped, never lands over it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace remote_art_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Anonymous, read-only FTP of a folder on 127.0.0.1 at a port of the
// system's choice, written to a file once it listens.
constexpr const char kServer[] =
    "import os, sys\n"
    "from pyftpdlib.authorizers import DummyAuthorizer\n"
    "from pyftpdlib.handlers import FTPHandler\n"
    "from pyftpdlib.servers import FTPServer\n"
    "folder, port_file = sys.argv[1], sys.argv[2]\n"
    "authorizer = DummyAuthorizer()\n"
    "authorizer.add_anonymous(folder)\n"
    "FTPHandler.authorizer = authorizer\n"
    "server = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
    "with open(port_file + '.part', 'w') as f: f.write(str(server.socket.getsockname()[1]))\n"
    "os.rename(port_file + '.part', port_file)\n"
    "server.serve_forever()\n";

// The client on the private bus: polls the art's address until the file it
// names equals the reference (bounded), checks it once more three seconds
// later, then pauses the player, which ends its script. By then the library
// has taken the opened songs in and its lists' refresh (two seconds after
// the first open) has dropped the art to look for it again: the picture from
// the server's folder must come back the same.
constexpr const char kClient[] = R"SH(
out=$1
ref=$2
shift 2
"$@" &
player=$!
result=none
for i in $(seq 1 300); do
  art
  if same; then result=match; break; fi
  sleep 0.05
done
if [ $result = match ]; then
  sleep 3
  art
  same || result=replaced
fi
printf '%s' "$result" > $out/result.txt
pc pause
wait $player
echo "exit $?" > $out/status
)SH";

TEST(RemoteArtRun, TheMediaControlsShowTheSecondOfTwoQuickSongsPictureFromTheServer) {
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/playerctl"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    ProgramSandbox box("remote-art-run");
    ASSERT_TRUE(box.root.ok());
    const std::string served = box.root.File("served"), out = box.root.File("out");
    fs::create_directories(out);
    fs::create_directories(box.root.File("music"));
    // Two folders, each a song long enough to play on while the client
    // looks, and a picture of its own colour.
    const std::vector<std::pair<std::string, std::string>> folders = {{"A", "red"}, {"B", "blue"}};
    for (const auto& [folder, colour] : folders) {
        const std::string at = served + "/" + folder;
        fs::create_directories(at);
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", at + "/song.flac",
                             "synth", "30", "sine", "440", "vol", "0.2"}));
        ASSERT_TRUE(
            kt::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=" + colour + ":s=96x96", "-frames:v", "1", at + "/folder.jpg"}));
    }
    WriteText(box.root.File("serve.py"), kServer);
    const std::string port_file = box.root.File("port");
    SPortServer server;
    StartPortServer(server, box, "server",
                    {"/usr/bin/python3", box.root.File("serve.py"), served, port_file}, port_file);
    const std::string& port = server.port;
    ASSERT_FALSE(port.empty()) << ReadWholeFile(box.root.File("server.err"));
    const std::string site = "ftp://127.0.0.1:" + port;

    // The second song is opened as soon as the first plays.
    const std::string steps =
        "await \"ui message DB_UPDATED\"\n"
        "open \"" +
        site +
        "/A/song.flac\"\n"
        "await \"now playing: state 1\"\n"
        "open \"" +
        site +
        "/B/song.flac\"\n"
        "await \"mpris Pause\"\n"
        "frames 5\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const std::string client = box.root.File("client.sh");
    WriteText(client, std::string(kArtAddressShell) + kClient);
    std::vector<std::string> command =
        InDrawingEnvironment(box, false,
                             {"/usr/bin/dbus-run-session", "--", "/bin/sh", client, out,
                              served + "/B/folder.jpg", KESTROVPX_PROGRAM, "--headless"});
    for (const std::string& word : std::vector<std::string>{
             "--size", "480x800", "--audio", "null", "--loop", "off", "--script", script,
             "--run-ms", "60000", "--log", box.Log(), "--music", box.root.File("music")})
        command.push_back(word);
    const bool ran = kt::Run(command);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_EQ(ReadWholeFile(out + "/status"), "exit 0\n") << log;
    EXPECT_EQ(ReadWholeFile(out + "/result.txt"), "match")
        << ReadWholeFile(out + "/urls.txt") << "\n"
        << log;
    // The program downloaded the picture; nothing failed on the way.
    EXPECT_EQ(log.find("remote picture could not be downloaded"), std::string::npos) << log;
}

}  // namespace remote_art_run
}  // namespace ovix::mp::host::testing
