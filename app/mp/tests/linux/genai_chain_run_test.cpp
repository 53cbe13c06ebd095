// The generation chain as a user meets it, in one start of the real program:
// the remote-console stand-in (app/mp/tests/online/console_service_fake.py,
// on 127.0.0.1) answers each "GEN-AI" window's account query with a balance,
// a model and a key; a prompt typed into the window and sent reaches the
// HTTPS stand-in of the generative service
// (app/mp/tests/online/genai_service_fake.py, on 127.0.0.1 with the peers'
// test certificate, which the program trusts through --ca-file only) at the
// model's path with the key, and its answers become the play queue (its
// tracks read back by sqlite3), a new equaliser preset (eq_presets.xml, read
// by xmllint) and, for a 503 page, a result row with the error and no cost.
// The queue, the preset and the window's pictures before and after a result
// are compared with expected files; the cost the console receives is the
// window's final cost, once for each applied reply. A fourth request, whose
// answer trickles in, is under way at the quit: the quit ends it.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "util/documents/json_text.h"

extern char** environ;

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace genai_chain_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kConsoleKey[] = "C0FFEE0123456789ABCDEF0123456789";
constexpr char kModel[] = "gemini-test-1";
// '/', '+', '&', '=' and a blank: each must reach the service inside the key.
constexpr char kApiKey[] = "AIza/k+y&x=1 z";

// At 480 x 800: a dialog's rows from y 260, 80 apart, their end buttons at
// x 447.
constexpr int kRowY = 260, kRowStep = 80, kEndX = 447;

std::string Golden(const std::string& name) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + name;
}

std::string PressAt(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes " + std::to_string(kHandOverFrames) +
           "\n";
}

// A started stand-in, stopped by its pid.
class Started {
public:
    explicit Started(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    ~Started() { Stop(); }
    bool ok() const { return pid_ > 0; }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The port a stand-in wrote once it listens; empty after 20 s.
std::string AwaitPort(const std::string& file) {
    for (int i = 0; i < 2000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadWholeFile(file);
}

const SDumpedObject* ShownWith(const std::vector<SDumpedObject>& tree, const std::string& part) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.text.find(part) != std::string::npos) return &o;
    return nullptr;
}

// The number in the final cost row's value ("|c|00FF00FF|e|123").
long FinalCost(const std::vector<SDumpedObject>& tree) {
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].kind != "label" || tree[i].text.find("(final)") == std::string::npos) continue;
        for (size_t j = i + 1; j < tree.size() && j < i + 4; ++j) {
            const std::string& t = tree[j].text;
            const size_t at = t.find_first_of("0123456789", t.rfind('|') + 1);
            if (tree[j].kind == "label" && at != std::string::npos) return std::stol(t.substr(at));
        }
    }
    return -1;
}

Json::Value Candidates(const std::string& generated) {
    Json::Value reply(Json::objectValue);
    reply["candidates"][0]["content"]["parts"][0]["text"] = generated;
    return reply;
}

TEST(GenAiChainRun, ConsoleAccountPromptAndRepliesBecomeTheQueueAndAPreset) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "GenerativeServiceFake drives the request over TLS, RemoteConsole the link's account "
        "messages, GeneratedQueue and GeneratedPreset the replies' use");
    const std::string tree = kt::PeerServedTree();
    ASSERT_FALSE(tree.empty()) << "the peers' tree (and its test CA) could not be made";
    ProgramSandbox box("genai-chain");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const char* titles[] = {"Night River", "Rive", "River", "Desert Sun"};
    for (int i = 0; i < 4; ++i) {
        const std::string wav = box.root.File("t.wav");
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1",
                             "sine", std::to_string(300 + 100 * i), "gain", "-12"}));
        ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", std::string("TITLE=") + titles[i], "-T",
                             "ARTIST=Test Band", "-T", "ALBUM=Chain", "-T",
                             "TRACKNUMBER=" + std::to_string(i + 1), "-o",
                             music + "/" + std::to_string(i + 1) + ".flac", wav}));
        fs::remove(wav);
    }

    // The generative service: a queue of three titles from the prompt's own
    // library, a three-band preset, a 503 page, then a queue that trickles in
    // a byte each half second.
    const std::string service = box.root.File("service");
    fs::create_directories(service);
    Json::Value replies(Json::arrayValue);
    Json::Value queue(Json::objectValue);
    queue["status"] = 200;
    for (const char* t : {"River", "Desert Sun", "Night River"}) queue["track_titles"].append(t);
    replies.append(queue);
    Json::Value preset(Json::objectValue);
    preset["status"] = 200;
    preset["body"] = Json::writeString(
        Json::StreamWriterBuilder(),
        Candidates(R"({"preset_id": 1, "name": "Warm Vinyl", "preamp": -3.5, "bands": [)"
                   R"({"filter_type": "LOWSHELF", "freq": 105, "gain": 4, "Q": 0.7},)"
                   R"({"filter_type": "PEAKEQ", "freq": 1500, "gain": -2, "BW": 1.5},)"
                   R"({"filter_type": "HIGHSHELF", "freq": 10000, "gain": -2.5, "Q": 0.71}]})"));
    replies.append(preset);
    Json::Value down(Json::objectValue);
    down["status"] = 503;
    down["body"] = "<html><body>Service Unavailable</body></html>";
    replies.append(down);
    Json::Value slow(Json::objectValue);
    slow["status"] = 200;
    slow["body"] =
        Json::writeString(Json::StreamWriterBuilder(), Candidates(R"({"track_ids": [1]})"));
    slow["trickle"] = 0.5;
    replies.append(slow);
    kt::WriteFile(service + "/reply.json", Json::writeString(Json::StreamWriterBuilder(), replies));
    Started https({"/usr/bin/python3",
                   std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/online/genai_service_fake.py",
                   service, "127.0.0.1", "0", tree + "/tls/server.crt", tree + "/tls/server.key"});
    ASSERT_TRUE(https.ok());
    const std::string https_port = AwaitPort(service + "/port");
    ASSERT_FALSE(https_port.empty());

    // The console: each window's account query answered, the costs collected.
    const std::string console = box.root.File("console");
    fs::create_directories(console);
    Json::Value plan(Json::objectValue);
    plan["version"] = 1;
    Json::Value& steps = plan["steps"];
    Json::Value account(Json::objectValue);
    account["send"] = 5;
    account["json"]["balance"] = 50000;
    account["json"]["model"] = kModel;
    account["json"]["apikey"] = kApiKey;
    for (int window = 1; window <= 4; ++window) {
        Json::Value query(Json::objectValue);
        query["collect"] = 60;
        query["until"] = 5;
        query["count"] = window;
        steps.append(query);
        steps.append(account);
    }
    // Until the program leaves: any cost after the failed reply is seen too.
    Json::Value rest(Json::objectValue);
    rest["collect"] = 90;
    rest["until"] = 99;
    steps.append(rest);
    kt::WriteFile(console + "/plan.json", Json::writeString(Json::StreamWriterBuilder(), plan));
    Started link({"/usr/bin/python3",
                  std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/online/console_service_fake.py",
                  kConsoleKey, console + "/port", console + "/plan.json",
                  console + "/report.json"});
    ASSERT_TRUE(link.ok());
    const std::string console_port = AwaitPort(console + "/port");
    ASSERT_FALSE(console_port.empty());

    // Three windows: a queue, a preset, a preset the service fails; then a
    // fourth whose request runs when the steps end.
    std::string s = "await \"ui message DB_UPDATED\"\nframes 10\nnet 1\n";
    const struct {
        int kind;
        const char* prompt;
    } windows[] = {{0, "river first"}, {1, "warm 'vinyl' & bright"}, {1, "anything"}};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        s += "dialog GenAIDialog::Show " + std::to_string(windows[i].kind) +
             "\nawait \"account data received\"\nframes 20\n" + PressAt(kEndX, kRowY + kRowStep) +
             "frames 20\ntext \"" + windows[i].prompt + "\"\nkey Return\nframes 30\n";
        s += "dump " + ScriptWord(box.root.File("typed" + n + ".txt")) + "\nshot " +
             ScriptWord(box.root.File("typed" + n + ".png")) + "\n";
        s += PressAt(kEndX, kRowY + 2 * kRowStep) + "await \"generated reply (kind " +
             std::to_string(windows[i].kind) + ")\"\nframes 30\n";
        s += "dump " + ScriptWord(box.root.File("result" + n + ".txt")) + "\nshot " +
             ScriptWord(box.root.File("result" + n + ".png")) + "\nkey Escape\nframes 30\n";
    }
    s += "dump " + ScriptWord(box.root.File("closed.txt")) + "\n";
    s += "dialog GenAIDialog::Show 0\nawait \"account data received\"\nframes 20\n" +
         PressAt(kEndX, kRowY + kRowStep) + "frames 20\ntext \"slow\"\nkey Return\nframes 30\n" +
         PressAt(kEndX, kRowY + 2 * kRowStep) + "frames 10 100\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, s);
    std::vector<std::string> command = HeadlessCommand(
        box, {"--size", "480x800", "--audio", "null", "--script", script, "--run-ms", "90000",
              "--log", box.Log(), "--music", music, "--ca-file", tree + "/tls/ca.pem"});
    for (const std::string& setting :
         {std::string("RConsoleAddr=127.0.0.1"), "RConsolePort=" + console_port,
          std::string("RConsoleKey=") + kConsoleKey, "GenAIHost=127.0.0.1:" + https_port}) {
        command.push_back("--setting");
        command.push_back(setting);
    }
    const bool ran = kt::Run(command);
    link.Stop();
    https.Stop();
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;

    // What reached the service: the model's path, the key whole, each prompt.
    std::vector<Json::Value> requests;
    for (const std::string& line :
         kt::SplitLines(ReadWholeFile(service + "/requests.jsonl"), true)) {
        Json::Value value;
        EXPECT_TRUE(util::ParseJsonText(line, value)) << line;
        requests.push_back(value);
    }
    ASSERT_EQ(requests.size(), 4u) << log;
    for (int i = 0; i < 3; ++i) {
        const Json::Value& seen = requests[i];
        EXPECT_EQ(seen["method"].asString(), "POST");
        EXPECT_EQ(seen["path"].asString(),
                  std::string("/v1beta/models/") + kModel + ":generateContent");
        ASSERT_EQ(seen["query"]["key"].size(), 1u) << seen["query"];
        EXPECT_EQ(seen["query"]["key"][0].asString(), kApiKey);
        EXPECT_EQ(seen["query"].size(), 1u);
        const std::string prompt = seen["body"]["contents"][0]["parts"][0]["text"].asString();
        EXPECT_NE(prompt.find(std::string("User prompt: '") + windows[i].prompt + "'"),
                  std::string::npos)
            << prompt;
        EXPECT_TRUE(seen["body"]["generationConfig"]["responseSchema"].isObject());
    }

    // The windows: the account's balance, then each outcome in its row.
    for (int i = 0; i < 3; ++i) {
        const std::vector<SDumpedObject> typed =
            ReadObjectTree(box.root.File("typed" + std::to_string(i) + ".txt"));
        EXPECT_NE(ShownWith(typed, "50000"), nullptr)
            << ReadWholeFile(box.root.File("typed" + std::to_string(i) + ".txt"));
        EXPECT_NE(ShownWith(typed, windows[i].prompt), nullptr);
    }
    const std::vector<SDumpedObject> first = ReadObjectTree(box.root.File("result0.txt"));
    EXPECT_NE(ShownWith(first, "New queue, tracks: 3"), nullptr)
        << ReadWholeFile(box.root.File("result0.txt"));
    const std::vector<SDumpedObject> second = ReadObjectTree(box.root.File("result1.txt"));
    EXPECT_NE(ShownWith(second, "New preset"), nullptr)
        << ReadWholeFile(box.root.File("result1.txt"));
    const std::vector<SDumpedObject> third = ReadObjectTree(box.root.File("result2.txt"));
    EXPECT_NE(ShownWith(third, "Google API Error: Failed to parse JSON response: "), nullptr)
        << ReadWholeFile(box.root.File("result2.txt"));
    EXPECT_EQ(ReadWholeFile(box.root.File("closed.txt")).find("GEN-AI"), std::string::npos);

    // The cost the console received: each applied reply's final cost, once;
    // nothing for the failed one.
    Json::Value report;
    ASSERT_TRUE(util::ParseJsonText(ReadWholeFile(console + "/report.json"), report)) << log;
    std::vector<long> costs;
    int queries = 0;
    for (const Json::Value& r : report["received"]) {
        if (r["opcode"].asInt() == 6) costs.push_back(r["json"]["cost"].asInt64());
        if (r["opcode"].asInt() == 5) ++queries;
    }
    EXPECT_EQ(queries, 4);
    ASSERT_EQ(costs.size(), 2u) << report.toStyledString();
    EXPECT_EQ(costs[0], FinalCost(first));
    EXPECT_EQ(costs[1], FinalCost(second));
    EXPECT_GT(costs[0], 0);

    // The queue as stored, and the new preset as written, against their
    // expected files.
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db,
                     "SELECT d.title FROM plist_queue_music_v2 AS q JOIN plist_music_details AS d "
                     "ON d.guid = q.music WHERE q.queue = 6 ORDER BY q.sorder") +
                  "\n",
              ReadWholeFile(Golden("genai_queue.txt")));
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    EXPECT_TRUE(kt::Run({"xmllint", "--noout", presets}));
    std::string written;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", "/eqp/preset[@name='Warm Vinyl']", presets},
                               written));
    EXPECT_EQ(written + "\n", ReadWholeFile(Golden("genai_preset.xml"))) << written;
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");

    // The window before and after a result, as drawn.
    EXPECT_EQ(PixelsDifferingFromGolden(box.root.File("flat.png"), box.root.File("typed1.png"),
                                        "genai_prompt.png"),
              0);
    EXPECT_EQ(PixelsDifferingFromGolden(box.root.File("flat.png"), box.root.File("result1.png"),
                                        "genai_result.png"),
              0);
    // A failing run's shots are kept, to be looked at.
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/genai-chain-run";
        std::filesystem::create_directories(keep);
        for (const char* shot : {"typed1.png", "result1.png"})
            std::filesystem::copy_file(box.root.File(shot), keep + "/" + shot,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The quit ended the request under way: the trickling answer was never
    // sent whole, only the three before it were.
    EXPECT_EQ(kt::SplitLines(ReadWholeFile(service + "/sent.log"), true).size(), 3u) << log;

    // The key travels only to the service.
    EXPECT_EQ(log.find(kApiKey), std::string::npos);
    EXPECT_EQ(log.find("k+y"), std::string::npos);
    // Nor is it, or the console's key, stored in the clear: not in the
    // library, the settings or any other file the program wrote.
    for (const char* folder : {"data", "config", "cache", "home", "cwd"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(box.root.File(folder), ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const std::string path = it->path().string();
            const std::string bytes = ReadWholeFile(path);
            for (const char* secret : {kApiKey, "k+y", "k%2By", kConsoleKey})
                EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << path;
        }
    }
}

}  // namespace genai_chain_run
}  // namespace ovix::mp::host::testing
