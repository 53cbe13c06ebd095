// The remote console as the real program meets it, in one start: the console
// settings come from `--setting`, and a stand-in service written in Python
// from the link's wire format (app/mp/tests/online/console_service_fake.py)
// listens on 127.0.0.1. It answers the greeting with another version (the
// program logs the refused connect and keeps the link), pulls a backup once
// the script's own `backup` step wrote its archive, pushes hostile restore
// pieces, then pushes the pulled archive back with a row added to its
// database. Checked: the greeting's fields (the hardware id is openssl's SHA-1
// of the device id), the pulled archive by unzip (its test, and its listing
// equal to the script step's archive's), the temporary archive gone, the
// hostile pieces answered with errors and nothing written outside the
// temporary folder, the pushed archive restored (sqlite3 reads the added row)
// and the console key in neither the log nor the database.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "util/documents/json_text.h"
#include "util/time/time_text.h"

extern char** environ;

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace console_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// 32 characters: the most python3-cryptography's RC4 takes as a key.
constexpr char kKey[] = "C0FFEE0123456789ABCDEF0123456789";

std::string Text(const std::string& path) {
    const kt::Bytes b = kt::ReadFile(path);
    return std::string(b.begin(), b.end());
}

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv[0];
    return out;
}

Json::Value Piece(const char* file, Json::Int64 size, Json::Int64 offset, const char* chunk,
                  bool eof) {
    Json::Value p(Json::objectValue);
    p["file"] = file;
    if (size != 0) p["size"] = size;
    p["offset"] = offset;
    if (chunk != nullptr) p["chunk"] = chunk;
    if (eof) p["eof"] = true;
    return p;
}

TEST(ConsoleRun, ServicePullsABackupAndPushesARestore) {
    ProgramSandbox box("console-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // A track longer than the run: a player that rests idle gives the
    // network up, and the console's link with it.
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "30", "sine", "440", "gain", "-12"}));
    const std::string dir = box.root.File("console");
    const std::string reference = box.root.File("reference");
    fs::create_directories(dir);

    Json::Value plan(Json::objectValue);
    plan["version"] = 2;
    Json::Value& steps = plan["steps"];
    Json::Value wait(Json::objectValue);
    wait["wait_glob"] = reference + "/backup_*.zip";
    wait["seconds"] = 40;
    steps.append(wait);
    Json::Value pull(Json::objectValue);
    pull["backup"] = dir + "/pulled.zip";
    steps.append(pull);
    Json::Value hostile(Json::objectValue);
    hostile["restore"].append(Piece("big.zip", Json::Int64{1} << 62, 0, nullptr, false));
    hostile["restore"].append(Piece("neg.zip", 100, -1, "AAAA", false));
    hostile["restore"].append(Piece("../x", 3, 0, "YWJj", true));
    hostile["restore"].append(Piece("b64.zip", 8, 0, "%%%not base64", false));
    steps.append(hostile);
    Json::Value push(Json::objectValue);
    push["restore_file"] = dir + "/pulled.zip";
    push["name"] = "backup_console.zip";
    push["sql"] =
        "REPLACE INTO settings (name, version, data) VALUES ('CONSOLE_MARK', 1, 'pushed')";
    steps.append(push);
    kt::WriteFile(dir + "/plan.json", Json::writeString(Json::StreamWriterBuilder(), plan));

    // The service first, then the program.
    std::vector<std::string> fake = {
        "/usr/bin/python3",
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/online/console_service_fake.py",
        kKey,
        dir + "/port",
        dir + "/plan.json",
        dir + "/report.json"};
    std::vector<char*> fake_args;
    for (std::string& a : fake) fake_args.push_back(a.data());
    fake_args.push_back(nullptr);
    pid_t fake_pid = -1;
    ASSERT_EQ(posix_spawn(&fake_pid, fake_args[0], nullptr, nullptr, fake_args.data(), environ), 0);
    for (int i = 0; i < 2000 && !fs::exists(dir + "/port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string port = Text(dir + "/port");
    ASSERT_FALSE(port.empty());

    const std::string script = box.root.File("steps.txt");
    WriteText(script, "net 1\nbackup " + ScriptWord(reference) +
                          "\nawait \"restore archive received and accepted\"\n"
                          "await \"SETTINGS_RESTORED\"\nframes 10\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    command.push_back("LP_NUM_THREADS=0");
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"),
          std::string("--size"),          std::string("480x800"),
          std::string("--audio"),         "file:" + box.root.File("out.wav"),
          std::string("--script"),        script,
          std::string("--run-ms"),        std::string("60000"),
          std::string("--log"),           box.Log(),
          std::string("--music"),         music,
          std::string("--setting"),       std::string("RConsoleAddr=127.0.0.1"),
          std::string("--setting"),       "RConsolePort=" + port,
          std::string("--setting"),       std::string("RConsoleKey=") + kKey})
        command.push_back(a);
    const bool ran = kt::Run(command);
    // The service's plan ended with its last piece; it is stopped either way.
    ::kill(fake_pid, SIGTERM);
    ::waitpid(fake_pid, nullptr, 0);
    const std::string log = Text(box.Log());
    ASSERT_TRUE(ran) << log;
    Json::Value report;
    ASSERT_TRUE(util::ParseJsonText(Text(dir + "/report.json"), report)) << log;
    EXPECT_TRUE(report["error"].isNull()) << report.toStyledString();

    // The greeting: the recorder kind, version 1, the device id's SHA-1.
    const Json::Value& connect = report["connect"];
    EXPECT_EQ(connect["app"].asString(), "recorder");
    EXPECT_EQ(connect["ver"].asInt(), 1);
    std::string sha = Capture({"sh", "-c", "printf %s \"$1\" | openssl dgst -sha1 -r", "sh",
                               util::GetDeviceFingerprint()});
    sha = sha.substr(0, sha.find(' '));
    std::transform(sha.begin(), sha.end(), sha.begin(), ::toupper);
    EXPECT_EQ(sha.size(), 40u);
    EXPECT_EQ(connect["hwid"].asString(), sha);
    // Another version: the connect is refused in the log, the link served on.
    EXPECT_NE(log.find("connect refused: the service answered version 2"), std::string::npos)
        << log;

    // The pulled archive: whole, holding what the script's backup holds.
    const std::string pulled = dir + "/pulled.zip";
    EXPECT_TRUE(kt::Run({"unzip", "-tq", pulled}));
    std::vector<std::string> archives;
    for (const auto& e : fs::directory_iterator(reference)) archives.push_back(e.path().string());
    ASSERT_EQ(archives.size(), 1u);
    const std::string list = "unzip -Z1 \"$1\" | LC_ALL=C sort";
    const std::string listing = Capture({"sh", "-c", list, "sh", pulled});
    EXPECT_NE(listing.find("kestrovpx.db\n"), std::string::npos) << listing;
    EXPECT_EQ(listing, Capture({"sh", "-c", list, "sh", archives[0]}));
    const Json::Value& pieces = report["steps"][1]["pieces"];
    ASSERT_GE(pieces.size(), 1u);
    EXPECT_TRUE(kt::FindsPattern(pieces[0]["file"].asString(),
                                 "^backup_[0-9A-F]{16}_[0-9_]+-[0-9_]+\\.zip$"))
        << pieces[0]["file"].asString();
    EXPECT_EQ(pieces[0]["size"].asInt64(), static_cast<Json::Int64>(fs::file_size(pulled)));
    // The temporary folder keeps neither the sent archive nor any piece.
    EXPECT_EQ(Capture({"find", box.root.File("cache") + "/kestrovpx/tmp", "-type", "f", "!",
                       "-name", ".metadata_never_index"}),
              "");

    // The hostile pieces: each an error; "../x" landed in the temporary
    // folder only (and, being no archive, was refused and deleted).
    const Json::Value& hostile_answers = report["steps"][2]["answers"];
    ASSERT_EQ(hostile_answers.size(), 4u) << report.toStyledString();
    for (const Json::Value& a : hostile_answers) EXPECT_TRUE(a["error"].asBool()) << a;
    EXPECT_EQ(Capture({"find", box.root.path(), "-name", "x"}), "");
    EXPECT_NE(log.find("restore piece refused: size above the limit"), std::string::npos);
    EXPECT_NE(log.find("restore piece refused: negative size or offset"), std::string::npos);
    EXPECT_NE(log.find("restore piece refused: the piece is not Base64"), std::string::npos);

    // The pushed archive: every piece taken, the last done, the row restored.
    const Json::Value& answers = report["steps"][3]["answers"];
    ASSERT_GE(answers.size(), 1u);
    for (const Json::Value& a : answers) EXPECT_FALSE(a["error"].asBool()) << a;
    EXPECT_TRUE(answers[answers.size() - 1]["done"].asBool());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name = 'CONSOLE_MARK'"), "pushed");
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(CountOf(log, "SETTINGS_RESTORED"), 1u) << log;

    // The key is a secret: not in the log, not in the clear in the database.
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_NE(
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'").find("RConsoleKey:*"),
        std::string::npos);
    EXPECT_EQ(
        Capture({"sh", "-c", "sqlite3 \"$1\" .dump | grep -c \"$2\" || true", "sh", db, kKey}),
        "0\n");
}

}  // namespace console_run
}  // namespace ovix::mp::host::testing
