// The remote console against a stand-in service written in Python from the
// link's wire format (its own CRC-7 and RC4 through python3-cryptography):
// the greeting, the pieces of a pulled backup, restore pieces good and
// hostile, messages the player must drop and the generative account's
// query and cost. Also the name rules and the command queue under threads.
#include "online/remote_console.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "online/console_link.h"
#include "ovixnet/byte_buffer.h"
#include "util/documents/json_text.h"

extern char** environ;

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// 32 characters: the most python3-cryptography's RC4 takes as a key.
constexpr char kKey[] = "89ABCDEF0123456789ABCDEF01234567";

std::string FakeScript() {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/online/console_service_fake.py";
}

std::string Text(const std::string& path) {
    const kt::Bytes b = kt::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// What the player hands the manager: archives to send, restores received.
class FakeHost final : public IRConsoleHost {
public:
    std::vector<std::string> backups;   // answered in order, then empty
    std::vector<std::string> restored;  // the bytes of each archive restored
    std::vector<std::string> restored_paths;
    std::mutex mutex;

    void StartConsole() override {}
    std::string MakeBackup() override {
        std::lock_guard<std::mutex> hold(mutex);
        if (next_ >= backups.size()) return {};
        return backups[next_++];
    }
    bool Restore(const std::string& archive) override {
        std::lock_guard<std::mutex> hold(mutex);
        restored_paths.push_back(archive);
        restored.push_back(Text(archive));
        return true;
    }
    void OnLinkEnded() override {}

private:
    size_t next_ = 0;
};

// The fake service on 127.0.0.1, stopped by its pid.
class FakeService {
public:
    FakeService(const std::string& dir, const Json::Value& plan) : dir_(dir) {
        Json::StreamWriterBuilder w;
        kt::WriteFile(dir + "/plan.json", Json::writeString(w, plan));
        std::vector<std::string> argv = {
            "/usr/bin/python3", FakeScript(),       kKey,
            dir + "/port",      dir + "/plan.json", dir + "/report.json"};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    ~FakeService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The port it listens on; 0 when it did not come up within 20 s.
    uint16_t Port() {
        for (int i = 0; i < 2000 && pid_ > 0; ++i) {
            if (fs::exists(dir_ + "/port"))
                return static_cast<uint16_t>(std::stoi(Text(dir_ + "/port")));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    // Its report once it ended (at most 60 s).
    bool Report(Json::Value& report) {
        for (int i = 0; i < 6000 && pid_ > 0; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return util::ParseJsonText(Text(dir_ + "/report.json"), report);
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

Json::Value Piece(const char* file, Json::Int64 size, Json::Int64 offset, const char* chunk,
                  bool eof) {
    Json::Value p(Json::objectValue);
    if (file != nullptr) p["file"] = file;
    if (size != 0) p["size"] = size;
    p["offset"] = offset;
    if (chunk != nullptr) p["chunk"] = chunk;
    if (eof) p["eof"] = true;
    return p;
}

struct SRun {
    Json::Value report;
    bool connected_seen = false;
};

// Runs the manager against the fake until the fake's plan ended.
SRun RunAgainstFake(const std::string& dir, const Json::Value& plan, FakeHost& host,
                    const std::string& temp, bool cost_queries) {
    SRun run;
    FakeService fake(dir, plan);
    const uint16_t port = fake.Port();
    EXPECT_NE(port, 0);
    CRConsoleMgr console;
    console.SetHost(&host);
    CRConsoleMgr::SStart start;
    start.hardware_id = "0123456789ABCDEF0123456789ABCDEF01234567";
    start.link.address = "127.0.0.1";
    start.link.port = port;
    start.link.key = kKey;
    start.temp_folder = temp;
    console.Start(start);
    if (cost_queries) {
        console.QueryGenAIBalance();
        console.NotifyGenAICost(0);
        console.NotifyGenAICost(-3);
        console.NotifyGenAICost(5);
    }
    for (int i = 0; i < 2000 && !console.IsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run.connected_seen = console.IsConnected();
    EXPECT_TRUE(fake.Report(run.report)) << dir;
    // The fake closed: the link goes down and the thread ends by itself.
    for (int i = 0; i < 2000 && console.IsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(console.IsConnected());
    console.Stop();
    console.SetHost(nullptr);
    return run;
}

// A private folder of the case's own in /tmp, removed with everything in
// it when the case ends.
struct SConsoleScratch {
    const std::string dir = kt::MakeScratchFolder("/tmp/rconsole-XXXXXX");
    ~SConsoleScratch() {
        std::error_code e;
        fs::remove_all(dir, e);
    }
};

TEST(RemoteConsole, ServiceFakePullsPushesAndHearsCosts) {
    const SConsoleScratch scratch;
    const std::string& dir = scratch.dir;
    const std::string temp = dir + "/tmp";
    fs::create_directories(temp);
    // A backup of exactly two pieces' size: the last piece carries only eof.
    const std::string archive = temp + "/backup_test.zip";
    std::string bytes;
    for (int i = 0; i < 16384; ++i) bytes += static_cast<char>((i * 7 + i / 300) & 0xFF);
    kt::WriteFile(archive, bytes);
    const std::string empty = temp + "/empty.zip";
    kt::WriteFile(empty, std::string());

    FakeHost host;
    host.backups = {archive, empty};
    Json::Value plan(Json::objectValue);
    plan["version"] = 1;
    Json::Value& steps = plan["steps"];
    Json::Value drop1(Json::objectValue);  // the service's cost message is dropped
    drop1["send"] = 6;
    drop1["json"]["cost"] = 3;
    steps.append(drop1);
    Json::Value drop2(Json::objectValue);  // an opcode outside the table
    drop2["raw"] = 9;
    drop2["bytes"] = "7b7d00";
    steps.append(drop2);
    Json::Value cancel(Json::objectValue);  // cancel while nothing is sent: nothing
    cancel["send"] = 3;
    cancel["json"]["cancel"] = true;
    steps.append(cancel);
    Json::Value pull(Json::objectValue);
    pull["backup"] = dir + "/pulled.zip";
    steps.append(pull);
    Json::Value pull_empty(Json::objectValue);
    pull_empty["backup"] = dir + "/pulled_empty.zip";
    steps.append(pull_empty);
    Json::Value pull_none(Json::objectValue);
    pull_none["backup"] = dir + "/pulled_none.zip";
    steps.append(pull_none);
    Json::Value restore(Json::objectValue);
    Json::Value& pieces = restore["restore"];
    pieces.append(Piece("../x", 3, 0, "YWJj", true));                    // 0: "abc" as tmp/x
    pieces.append(Piece("y", Json::Int64{1} << 62, 0, nullptr, false));  // 1: too large
    pieces.append(Piece("y", 10, -5, "AAAA", false));                    // 2: negative offset
    pieces.append(Piece("y", -4, 0, nullptr, false));                    // 3: negative size
    pieces.append(Piece("z", 10, 0, "!!not base64", false));             // 4: bad Base64
    pieces.append(Piece("z2", 4, 8, "AAAA", false));                     // 5: offset past size
    pieces.append(Piece("..", 0, 0, "AAAA", false));                     // 6: no name
    pieces.append(Piece("a\\b/", 0, 0, "AAAA", false));                  // 7: ends in separator
    pieces.append(Piece(nullptr, 0, 0, "AAAA", false));                  // 8: no file at all
    pieces.append(Piece("w", 5, 0, nullptr, false));                     // 9: size only
    pieces.append(Piece("w", 0, 0, "aGVsbG8=", true));                   // 10: "hello", restored
    pieces.append(Piece("dir\\v", 0, 0, nullptr, true));                 // 11: eof, no chunk
    Json::Value with_nul = Piece("n", 6, 0, nullptr, false);  // 12: a NUL inside the text
    with_nul["chunk"] = std::string("YWJj\0YWJj", 9);
    pieces.append(with_nul);
    steps.append(restore);
    Json::Value account(Json::objectValue);
    account["send"] = 5;
    account["json"]["balance"] = 7;
    account["json"]["model"] = "m";
    account["json"]["apikey"] = "k";
    steps.append(account);
    Json::Value collect(Json::objectValue);
    collect["collect"] = 20;
    collect["until"] = 6;
    steps.append(collect);

    const SRun run = RunAgainstFake(dir, plan, host, temp, true);
    const Json::Value& report = run.report;
    ASSERT_TRUE(report["error"].isNull()) << report.toStyledString();
    EXPECT_TRUE(run.connected_seen);

    // The greeting.
    const Json::Value& connect = report["connect"];
    EXPECT_EQ(connect["app"].asString(), "recorder");
    EXPECT_EQ(connect["ver"].asInt(), 1);
    EXPECT_EQ(connect["acc"].asString(), "");
    EXPECT_EQ(connect["hwid"].asString(), "0123456789ABCDEF0123456789ABCDEF01234567");
    // Every body is compact JSON with sorted members, a line feed and a NUL.
    for (const Json::Value& r : report["received"]) {
        EXPECT_EQ(r["text"].asString(), r["canonical"].asString());
        EXPECT_TRUE(r["nul"].asBool());
    }

    // The backup: two full pieces, then eof alone; bytes equal; file gone.
    const Json::Value& backup = report["steps"][3]["pieces"];
    ASSERT_EQ(backup.size(), 3u) << report.toStyledString();
    EXPECT_EQ(backup[0]["file"].asString(), "backup_test.zip");
    EXPECT_EQ(backup[0]["size"].asInt64(), 16384);
    EXPECT_EQ(backup[0]["bytes"].asInt(), 8192);
    EXPECT_FALSE(backup[0].isMember("eof"));
    EXPECT_EQ(backup[1]["offset"].asInt64(), 8192);
    EXPECT_FALSE(backup[1].isMember("size"));
    EXPECT_EQ(backup[2]["offset"].asInt64(), 16384);
    EXPECT_TRUE(backup[2]["eof"].asBool());
    EXPECT_FALSE(backup[2].isMember("chunk"));
    EXPECT_FALSE(backup[2].isMember("size"));
    EXPECT_EQ(Text(dir + "/pulled.zip"), bytes);
    EXPECT_FALSE(fs::exists(archive));
    // An empty backup: one piece.
    const Json::Value& one = report["steps"][4]["pieces"];
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0]["size"].isInt64() && one[0]["size"].asInt64() == 0);
    EXPECT_EQ(one[0]["offset"].asInt64(), 0);
    EXPECT_EQ(one[0]["file"].asString(), "empty.zip");
    EXPECT_FALSE(one[0].isMember("chunk"));
    EXPECT_TRUE(one[0]["eof"].asBool());
    EXPECT_FALSE(fs::exists(empty));
    // No archive: the no-backup message.
    const Json::Value& none = report["steps"][5]["pieces"];
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]["offset"].asInt64(), -1);
    EXPECT_EQ(none[0]["file"].asString(), "");

    // The restore pieces' answers, in order.
    const Json::Value& answers = report["steps"][6]["answers"];
    ASSERT_EQ(answers.size(), 13u) << report.toStyledString();
    const bool failed[] = {false, true, true,  true,  true,  true, true,
                           true,  true, false, false, false, true};
    static_assert(std::size(failed) == 13);
    for (Json::ArrayIndex i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i]["error"].asBool(), failed[i]) << i;
        EXPECT_EQ(answers[i]["offset"].asInt64(), pieces[i]["offset"].asInt64()) << i;
        EXPECT_EQ(answers[i]["done"].asBool(), pieces[i].isMember("eof")) << i;
    }
    ASSERT_EQ(host.restored.size(), 3u);
    EXPECT_EQ(host.restored_paths[0], temp + "/x");
    EXPECT_EQ(host.restored[0], "abc");
    EXPECT_EQ(host.restored_paths[1], temp + "/w");
    EXPECT_EQ(host.restored[1], "hello");
    EXPECT_EQ(host.restored_paths[2], temp + "/v");
    // Only the temporary folder was written, and what was restored or failed
    // is gone from it.
    EXPECT_FALSE(fs::exists(dir + "/x"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << left.size() << " " << (left.empty() ? "" : left[0]);

    // The query and one cost, 5; the costs of 0 and below sent nothing.
    int queries = 0;
    std::vector<int> costs;
    for (const Json::Value& r : report["received"]) {
        if (r["opcode"].asInt() == 5) {
            ++queries;
            EXPECT_EQ(r["text"].asString(), "{}\n");
        }
        if (r["opcode"].asInt() == 6) costs.push_back(r["json"]["cost"].asInt());
    }
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(costs, std::vector<int>{5});
}

TEST(RemoteConsole, OtherVersionRefusesTheConnectYetTheLinkServes) {
    const SConsoleScratch scratch;
    const std::string& dir = scratch.dir;
    const std::string temp = dir + "/tmp";
    fs::create_directories(temp);
    const std::string archive = temp + "/backup_v2.zip";
    kt::WriteFile(archive, std::string("small archive"));
    FakeHost host;
    host.backups = {archive};
    Json::Value plan(Json::objectValue);
    plan["version"] = 2;
    Json::Value pull(Json::objectValue);
    pull["backup"] = dir + "/pulled.zip";
    plan["steps"].append(pull);
    const SRun run = RunAgainstFake(dir, plan, host, temp, false);
    ASSERT_TRUE(run.report["error"].isNull()) << run.report.toStyledString();
    EXPECT_EQ(Text(dir + "/pulled.zip"), "small archive");
    EXPECT_FALSE(fs::exists(archive));
}

TEST(RemoteConsole, TwoBackupRequestsAtOnceSendOneWholeArchive) {
    const SConsoleScratch scratch;
    const std::string& dir = scratch.dir;
    const std::string temp = dir + "/tmp";
    fs::create_directories(temp);
    // Three pieces, so that a second archive started beside it would show.
    const std::string first = temp + "/backup_first.zip";
    std::string first_bytes;
    for (int i = 0; i < 20000; ++i) first_bytes += static_cast<char>((i * 13 + i / 77) & 0xFF);
    kt::WriteFile(first, first_bytes);
    const std::string second = temp + "/backup_second.zip";
    kt::WriteFile(second, std::string("the second archive"));
    FakeHost host;
    host.backups = {first, second};

    // Two requests in one write, then a pull of its own once the first
    // archive came whole: that one makes an archive again.
    Json::Value plan(Json::objectValue);
    plan["version"] = 1;
    Json::Value twice(Json::objectValue);
    twice["backup"] = dir + "/pulled_first.zip";
    twice["requests"] = 2;
    plan["steps"].append(twice);
    Json::Value again(Json::objectValue);
    again["backup"] = dir + "/pulled_second.zip";
    plan["steps"].append(again);
    const SRun run = RunAgainstFake(dir, plan, host, temp, false);
    const Json::Value& report = run.report;
    ASSERT_TRUE(report["error"].isNull()) << report.toStyledString();

    const Json::Value& pieces = report["steps"][0]["pieces"];
    ASSERT_EQ(pieces.size(), 3u) << report.toStyledString();
    for (const Json::Value& piece : pieces)
        EXPECT_EQ(piece["file"].asString(), "backup_first.zip") << report.toStyledString();
    EXPECT_TRUE(pieces[2]["eof"].asBool());
    EXPECT_EQ(Text(dir + "/pulled_first.zip"), first_bytes);
    const Json::Value& next = report["steps"][1]["pieces"];
    ASSERT_EQ(next.size(), 1u) << report.toStyledString();
    EXPECT_EQ(next[0]["file"].asString(), "backup_second.zip");
    EXPECT_EQ(Text(dir + "/pulled_second.zip"), "the second archive");
    // Both archives were sent and deleted: nothing of the user's data stays.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << left.size() << " " << (left.empty() ? "" : left[0]);
}

// An answer queued for a backup request that never goes out: the manager
// goes away with it queued, or it runs once the link is gone. Either way
// its archive, the user's data, leaves the temporary folder.
TEST(RemoteConsole, AnUnsentBackupAnswerDeletesItsArchive) {
    for (const bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "runs without a link" : "the manager goes with it queued");
        const SConsoleScratch scratch;
        const std::string archive = scratch.dir + "/backup_unsent.zip";
        kt::WriteFile(archive, std::string("user data"));
        FakeHost host;
        host.backups = {archive};
        {
            CRConsoleMgr console;
            console.SetHost(&host);
            console.OnBackupRequested();
            ASSERT_EQ(console.Commands().Size(), 1u);
            if (runs) {
                EXPECT_EQ(console.Commands().Process(), 1u);
                EXPECT_FALSE(fs::exists(archive));
            }
            console.SetHost(nullptr);
        }
        EXPECT_FALSE(fs::exists(archive));
    }
}

TEST(RemoteConsole, NoServiceSetConnectsNothing) {
    FakeHost host;
    CRConsoleMgr console;
    console.SetHost(&host);
    CRConsoleMgr::SStart start;
    start.link.address = "127.0.0.1";  // no key
    console.Start(start);
    EXPECT_FALSE(console.IsConnected());
    console.Stop();
    EXPECT_FALSE(console.IsConnected());
}

TEST(RemoteConsole, NameRules) {
    const struct {
        const char* name;
        const char* last;
        const char* target;  // in "/t", empty when refused
    } cases[] = {
        {"backup.zip", "backup.zip", "/t/backup.zip"},
        {"a/b\\c.zip", "c.zip", "/t/c.zip"},
        {"a\\b/c.zip", "c.zip", "/t/c.zip"},
        {"../../etc/passwd", "passwd", "/t/passwd"},
        {"..", "..", ""},
        {".", ".", ""},
        {"a/", "", ""},
        {"a\\..", "..", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::LastNameComponent(c.name), c.last) << c.name;
        EXPECT_EQ(CRConsoleMgr::RestoreTarget("/t", c.name), c.target) << c.name;
        EXPECT_EQ(CRConsoleMgr::RestoreTarget("/t/", c.name), c.target) << c.name;
    }
    EXPECT_EQ(CRConsoleMgr::RestoreTarget("/t", nullptr), "");
}

TEST(RemoteConsole, MessagesReadAsTheServiceWritesThem) {
    const struct {
        const char* body;  // as on the wire, NUL included where given
        size_t length;
        bool ok;
        const char* member;  // a member the value has
    } cases[] = {
        {"{\"a\":1}\n\0", 9, true, "a"},
        {"{\"a\":1}\n\0garbage", 16, true, "a"},
        {"", 0, true, nullptr},
        {"{\"a\":", 5, false, nullptr},
        {"\0{\"a\":1}", 8, false, nullptr},
    };
    for (const auto& c : cases) {
        net::Packet packet;
        packet.opcode = console::kOpRestore;
        packet.write(c.body, static_cast<uint32_t>(c.length));
        Json::Value value;
        EXPECT_EQ(console::ReadJsonMessage(packet, console::kOpRestore, value), c.ok) << c.body;
        if (c.ok && c.member != nullptr) {
            EXPECT_TRUE(value.isMember(c.member)) << c.body;
        }
        Json::Value other;
        EXPECT_FALSE(console::ReadJsonMessage(packet, console::kOpBackup, other));
    }
    // The connect reply: "ver" or 0.
    for (const auto& [text, version] : std::vector<std::pair<std::string, int>>{
             {"{\"ver\":1}", 1}, {"{\"ver\":2}", 2}, {"{}", 0}, {"{\"ver\":\"1\"}", 0}}) {
        net::Packet packet;
        packet.opcode = console::kOpConnect;
        packet.write_string(text.c_str(), static_cast<uint32_t>(text.size()));
        int32_t got = -1;
        EXPECT_TRUE(console::ReadConnectReply(packet, got)) << text;
        EXPECT_EQ(got, version) << text;
    }
}

// Commands pushed from several threads while the queue is drained run once
// each, in the order each thread pushed them.
TEST(RemoteConsole, CommandQueueUnderThreads) {
    struct CCount final : IRConsoleCommand {
        CCount(std::vector<int>& log, std::mutex& m, int v) : log_(log), m_(m), v_(v) {}
        int32_t TypeId() const override { return 0; }
        void Execute() override {
            std::lock_guard<std::mutex> hold(m_);
            log_.push_back(v_);
        }
        std::vector<int>& log_;
        std::mutex& m_;
        int v_;
    };
    CRConsoleCommandQueue queue;
    std::vector<int> log;
    std::mutex m;
    std::atomic<bool> done{false};
    std::thread drain([&] {
        while (!done.load()) queue.Process();
        queue.Process();
    });
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                queue.Push(std::make_unique<CCount>(log, m, t * 1000 + i));
        });
    for (auto& p : pushers) p.join();
    done.store(true);
    drain.join();
    ASSERT_EQ(log.size(), 2000u);
    int last[4] = {-1, -1, -1, -1};
    for (int v : log) {
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
    EXPECT_EQ(queue.Size(), 0u);
}

}  // namespace
}  // namespace ovix::mp
