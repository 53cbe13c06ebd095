// The own media server's library files as the network meets them: kestrovpx
// started once over a music folder with the server switched on, in the
// private network. curl on the peers' side fetches a track under
// "/dms/lib/" by the name made from the path sqlite3 reads from the library
// (coreutils' base64): the body is the file (cmp), the type what `file`
// says, the length the file's, and a byte range the file's bytes. Then names that must serve
// nothing: bad Base64, no ".", a path outside the library, a file of the folder that is no track,
// the folder itself, a ".." way to the track, a NUL after it,
// "/img/../../x", "/cli" without its slash, "/CLI/", and the stream with no
// output playing. Each is refused, by the player (404) or, for the climbs
// and a directory it does not serve, by libupnp before any callback (500),
// and the track is served again after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace library_files_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr char kServer[] = "http://10.99.0.1:49559";

// coreutils' Base64 of the bytes, read from a file so that no byte (a NUL
// among them) is lost on the way.
std::string Base64Of(const ProgramSandbox& box, const std::string& bytes) {
    const std::string file = box.root.File("b64-input");
    EXPECT_TRUE(kt::WriteFile(file, bytes));
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"base64", "-w0", file}, out));
    return out;
}

struct SFetch {
    std::string code;
    std::string headers;
    std::string body_file;
};

// curl from the peers' namespace, the path sent as it is (a byte range
// when given).
SFetch Fetch(const ProgramSandbox& box, const std::string& path, const std::string& name,
             const std::string& range = "") {
    SFetch out;
    out.body_file = box.root.File(name + ".body");
    const std::string headers = box.root.File(name + ".headers");
    std::vector<std::string> argv = {
        "ip", "netns", "exec",        "kpeers", "curl",  "-s", "--path-as-is", "--max-time",
        "10", "-o",    out.body_file, "-D",     headers, "-w", "%{http_code}"};
    if (!range.empty()) argv.insert(argv.end(), {"-r", range});
    argv.push_back(std::string(kServer) + path);
    kt::RunCapture(argv, out.code);
    out.headers = ReadWholeFile(headers);
    return out;
}

// A header's value (names without case), or "<none>".
std::string Header(const std::string& headers, const std::string& name) {
    std::string lower_name;
    for (char c : name)
        lower_name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& line : kt::SplitLines(headers)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key;
        for (char c : line.substr(0, colon))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != lower_name) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        return value;
    }
    return "<none>";
}

class LibraryFilesRun : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) GTEST_SKIP() << why_;
    }
    PeerNetwork* net_ = nullptr;
    std::string why_;
};

TEST_F(LibraryFilesRun, ATrackIsServedAndNothingElse) {
    ProgramSandbox box("library-files-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    const std::string wav = box.root.File("tone.wav");
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1",
                         "sine", "440", "vol", "0.3"}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-o", music + "/tone.flac", wav}));
    WriteText(music + "/notes.txt", "not a track\n");
    // The last request names a file that is not there: its refusal in the
    // log ends the script.
    const std::string end_path = "/dms/lib/" + Base64Of(box, "/checks/done") + ".end";
    const std::string steps =
        "await \"ui message DB_UPDATED\"\nawait \"no library file at " + end_path + "\"\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(
            box, {"--audio", "null", "--net-if", "kx0", "--setting", "UPnPDMS=1", "--music", music,
                  "--script", script, "--run-ms", "60000", "--log", box.Log()}),
        box.Environment(), box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        const std::string log = ReadWholeFile(box.Log());
        up = log.find("own devices: http://") != std::string::npos &&
             log.find("ui message DB_UPDATED") != std::string::npos;
        if (!up) ::usleep(100000);
    }
    ASSERT_TRUE(up) << ReadWholeFile(box.Log());

    const std::string db = LibraryDatabase(box);
    const std::string stored = Sqlite(
        db,
        "SELECT d.path || '/' || m.filename FROM plist_music_details m JOIN plist_directory d "
        "ON d.guid = m.loc;");
    ASSERT_FALSE(stored.empty()) << Sqlite(db, "SELECT * FROM plist_directory;");
    const std::string track = music + "/tone.flac";
    ASSERT_EQ(std::filesystem::canonical(stored), std::filesystem::canonical(track));
    const std::string folder = stored.substr(0, stored.rfind('/'));
    const std::string track_path = "/dms/lib/" + Base64Of(box, stored) + ".flac";
    std::string mime;
    ASSERT_TRUE(kt::RunCapture({"file", "-b", "--mime-type", track}, mime));
    while (!mime.empty() && mime.back() == '\n') mime.pop_back();

    auto expect_served = [&](const std::string& name) {
        const SFetch got = Fetch(box, track_path, name);
        EXPECT_EQ(got.code, "200") << got.headers;
        EXPECT_TRUE(kt::Run({"cmp", got.body_file, track})) << name;
        EXPECT_EQ(Header(got.headers, "Content-Type"), mime) << got.headers;
        EXPECT_EQ(Header(got.headers, "Content-Length"),
                  std::to_string(std::filesystem::file_size(track)))
            << got.headers;
    };
    expect_served("first");
    // A byte range, as a renderer seeking in the track asks for it: the
    // same bytes as the file's (tail and head cut them out).
    const SFetch part = Fetch(box, track_path, "range", "1000-1999");
    EXPECT_EQ(part.code, "206") << part.headers;
    std::string cut;
    ASSERT_TRUE(kt::RunCapture({"/bin/sh", "-c", "tail -c +1001 \"$0\" | head -c 1000 > \"$1\"",
                                track, box.root.File("range.expected")},
                               cut));
    EXPECT_TRUE(kt::Run({"cmp", part.body_file, box.root.File("range.expected")}));

    struct SRefused {
        const char* what;
        std::string path;
        const char* code = "404";
    };
    const std::string name = stored.substr(stored.rfind('/') + 1);
    const std::string parent = folder.substr(folder.rfind('/') + 1);
    const std::vector<SRefused> refused = {
        {"bad Base64", "/dms/lib/@@@@.flac"},
        {"a cut group", "/dms/lib/" + Base64Of(box, stored).substr(1) + ".flac"},
        {"no dot", "/dms/lib/" + Base64Of(box, stored)},
        {"outside the library", "/dms/lib/" + Base64Of(box, "/etc/passwd") + ".txt"},
        {"no track", "/dms/lib/" + Base64Of(box, folder + "/notes.txt") + ".txt"},
        {"the folder", "/dms/lib/" + Base64Of(box, folder) + ".flac"},
        {"dot dot", "/dms/lib/" + Base64Of(box, folder + "/../" + parent + "/" + name) + ".flac"},
        {"a NUL", "/dms/lib/" + Base64Of(box, stored + std::string(1, '\0') + "x") + ".flac"},
        {"icon climb", "/img/../../x", "500"},
        {"icon climb to the track", "/img/../.." + kt::UrlPath(stored), "500"},
        {"stream without slash", "/cli"},
        {"stream in capitals", "/CLI/stream.flac", "500"},
        {"stream not playing", "/cli/stream.flac"},
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i].what);
        const SFetch got = Fetch(box, refused[i].path, "refused" + std::to_string(i));
        EXPECT_EQ(got.code, refused[i].code) << refused[i].path << "\n" << got.headers;
        const std::string body = ReadWholeFile(got.body_file);
        EXPECT_EQ(body.find("root:"), std::string::npos);
        EXPECT_EQ(body.find("fLaC"), std::string::npos);
    }
    // The player goes on serving.
    expect_served("again");
    Fetch(box, end_path, "end");

    const bool ran = WaitBounded(program, 60000) == 0;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("media server: no library file at /dms/lib/@@@@.flac"), std::string::npos)
        << log;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
}

}  // namespace library_files_run
}  // namespace ovix::mp::host::testing
