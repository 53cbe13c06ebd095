// The proxy database against a proxy server written here over the networking core: it
// listens on 127.0.0.1, answers the requests from a real SQLite file, and can be told to
// misbehave (refuse the login, stay silent, answer with the wrong sequence, a ping reply or
// damaged bodies, drop the connection).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database_proxy.h"
#include "device.h"
#include "ovixnet/crypt.h"
#include "ovixnet/device.h"
#include "ovixnet/framing.h"
#include "ovixnet/listeners.h"
#include "ovixnet/module.h"
#include "oxalib/reference_counted.h"
#include "proxy_protocol.h"
#include "sql_test_support.h"

namespace {

using namespace ovix::sql;
using ovix::net::Packet;
using sqltest::Cli;
using sqltest::DeviceRef;
using sqltest::TempDir;

enum class Mode {
    kNormal,
    kRefuseLogin,      // login reply with status 1
    kSilent,           // no reply to statements
    kWrongSequence,    // replies carry another sequence number
    kPingFirst,        // a ping reply instead of the answer
    kGarbage,          // select replies announce more than they carry
    kDrop,             // the connection is closed on the first statement
    kHeaderless,       // replies without even their header
    kLoginReply,       // a login reply (of an older server) instead of the answer
    kUseReplyToFetch,  // a fetch answered as a row-by-row select
    kHoldReply,        // the answer is kept back and sent just before the next one
    kSendHeldOnly,     // the answer kept back is sent instead of this one, which is kept back
    kWrongOpcodeOnce,  // one reply with ServerState::wrong_opcode and the right header, then normal
    kWrongThenLate,    // as kWrongOpcodeOnce, but the statement runs and its answer comes late,
                       // just before the next one; then kSlow
    kSlow,             // every answer comes a little after the request
};

struct ServerState {
    std::string path;
    std::atomic<Mode> mode{Mode::kNormal};
    std::atomic<int> logins{0};
    std::atomic<int> requests{0};
    std::atomic<int> pings{0};
    std::mutex sequences_mutex;  // guards sequences
    std::vector<std::uint16_t> sequences;
    std::atomic<bool> login_crc_ok{false};
    std::atomic<std::uint16_t> wrong_opcode{0};  // what kWrongOpcodeOnce, kWrongThenLate send
    std::atomic<bool> ciphers{false};            // "ARC4" both ways with the keys below
    std::mutex login_mutex;                      // guards login
    proxy::SLoginRecord login{};
};

// The kinds the local SQLite database gives its columns.
std::uint8_t KindOf(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return kKindInteger;
        case SQLITE_FLOAT:
            return kKindReal;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return kKindText;
        case SQLITE_NULL:
            return kKindNull;
        default:
            return kKindUnknown;
    }
}

// One server connection: answers on the server device's thread.
class ServerLayer final : public ovix::net::ILayer, public oxa::pointers::reference_counted {
public:
    explicit ServerLayer(ServerState* s) : s_(s) {
        sqlite3_open(s->path.c_str(), &db_);
        // No waits on the disk: on a machine busy writing, one synced insert has taken longer
        // than the short reply time-outs some cases use, and this stand-in keeps nothing.
        sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    ~ServerLayer() override {
        if (device_ != nullptr) device_->RemoveTimers(nullptr, nullptr, this);
        if (use_ != nullptr) sqlite3_finalize(use_);
        sqlite3_close(db_);
    }
    int Write(const Packet& p) override { return writer_ ? writer_->Write(p) : 28; }
    int AcceptsWrite() override { return 1; }
    void OnConnect(ovix::net::IDevice* d, ovix::net::IWritable* w, ovix::net::ConnectionHandle h,
                   const ovix::net::Address&) override {
        device_ = d;
        writer_ = w;
        handle_ = h;
        if (s_->ciphers) {
            // The mirror of the client: its second key enciphers what arrives here.
            ovix::net::IProtocol* protocol = d->GetProtocol(h);
            const std::int32_t off = 0;
            protocol->SetOption(0, &off, sizeof off);
            for (int option : {1, 2}) {
                ovix::net::CipherPairSetup setup;
                // The framing takes over both ciphers.
                setup.incoming = {Cipher(2), kKey2, sizeof kKey2, kVector, sizeof kVector};
                setup.outgoing = {Cipher(1), kKey1, sizeof kKey1, kVector, sizeof kVector};
                EXPECT_EQ(protocol->SetOption(option, &setup, sizeof setup), 0);
            }
        }
    }
    static constexpr std::uint8_t kKey1[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                               9, 10, 11, 12, 13, 14, 15, 16};
    static constexpr std::uint8_t kVector[4] = {9, 8, 7, 6};
    static constexpr std::uint8_t kKey2[8] = {0xA5, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    static ovix::net::crypt::IStreamCipher* Cipher(std::int32_t direction) {
        ovix::SIdRecord id{ovix::net::kClassStreamCipher, 1, ovix::net::kModuleId};
        void* out = nullptr;
        EXPECT_EQ(ovix::net::CreateInstance(&id, &out), 0u);
        auto* c = static_cast<ovix::net::crypt::IStreamCipher*>(out);
        EXPECT_EQ(c->SetCipher("ARC4", direction), 0u);
        return c;
    }
    void OnDisconnect(std::int32_t, std::int32_t, const char*) override { writer_ = nullptr; }
    int OnPacket(const Packet& in) override {
        Packet p(in);
        p.set_flags(proxy::kPacketFlags);
        p.set_rpos(0);
        Handle(p);
        return 0;
    }
    int OnPacketError(const Packet&, std::int32_t) override { return 0; }
    void OnState(std::uint8_t) override {}
    std::uint32_t AttachChild(ILayer*, std::uint32_t) override { return 7; }
    std::uint32_t DetachChild(ILayer*) override { return 7; }
    void OnChildAttached(ILayer*, std::uint32_t) override {}
    void OnChildDetached(ILayer*) override {}
    std::uint32_t GetChildren(ILayer**, std::uint32_t*) override { return 7; }
    std::uint32_t SetOption(std::int32_t, const void*, std::uint32_t) override { return 7; }
    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }

private:
    static Packet Reply(std::uint16_t opcode) {
        Packet p(64, proxy::kPacketFlags);
        p.opcode = opcode;
        return p;
    }
    static void Value(Packet& p, const std::string& v) {
        p << static_cast<std::uint32_t>(v.size());
        p.write(v.data(), static_cast<std::uint32_t>(v.size()));
    }
    static void Column(Packet& p, std::uint8_t kind, const char* name) {
        const auto n = static_cast<std::uint16_t>(std::strlen(name));
        p << kind << n;
        p.write(name, n);
    }
    void Error(Packet& p) {
        const char* text = sqlite3_errmsg(db_);
        p << static_cast<std::uint32_t>(sqlite3_errcode(db_))
          << static_cast<std::uint16_t>(std::strlen(text));
        p.write(text, static_cast<std::uint32_t>(std::strlen(text)));
    }
    static std::string Text(sqlite3_stmt* st, int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
                            : std::string();
    }

    void Handle(Packet& p) {
        if (p.opcode == proxy::kOpLogin) {
            std::uint64_t crc = 0;
            p.read(&crc, 8);
            s_->login_crc_ok = crc == p.crc64();
            {
                std::lock_guard<std::mutex> hold(s_->login_mutex);
                p.unpack(&s_->login, sizeof s_->login, proxy::kLoginFormat);
            }
            ++s_->logins;
            struct {
                std::uint8_t status;
                char version[32];
            } r{};
            r.status = s_->mode == Mode::kRefuseLogin ? 1 : 0;
            std::strcpy(r.version, "5");
            Packet reply = Reply(proxy::kOpLoginReply);
            reply.pack(&r, sizeof r, "b[32c]");
            Write(reply);
            return;
        }
        if (p.opcode == proxy::kOpPing) {
            ++s_->pings;
            Packet reply = Reply(proxy::kOpPingReply);
            Write(reply);
            return;
        }
        std::uint16_t sequence = 0;
        p >> sequence;
        std::string statement;
        if (p.opcode != proxy::kOpFetch) {
            std::vector<char> text(1 << 16);
            std::uint32_t got = 0;
            p.read_string(text.data(), static_cast<std::uint32_t>(text.size()), &got);
            statement.assign(text.data(), got);
        }
        ++s_->requests;
        {
            std::lock_guard<std::mutex> hold(s_->sequences_mutex);
            s_->sequences.push_back(sequence);
        }
        const Mode mode = s_->mode;
        if (mode == Mode::kSilent) return;
        if (mode == Mode::kDrop) {
            device_->Disconnect(handle_, 0);
            return;
        }
        if (mode == Mode::kPingFirst) {
            Packet ping = Reply(proxy::kOpPingReply);
            Write(ping);
            return;
        }
        if (mode == Mode::kHeaderless) {
            Packet empty = Reply(static_cast<std::uint16_t>(p.opcode + 1));
            Write(empty);
            return;
        }
        if (mode == Mode::kLoginReply) {
            // Version 1: values with 16-bit lengths, were the client to take it.
            struct {
                std::uint8_t status;
                char version[32];
            } r{};
            std::strcpy(r.version, "1");
            Packet reply = Reply(proxy::kOpLoginReply);
            reply.pack(&r, sizeof r, "b[32c]");
            Write(reply);
            return;
        }
        if (mode == Mode::kWrongOpcodeOnce) {
            s_->mode = Mode::kNormal;
            Packet reply = Reply(s_->wrong_opcode);
            reply << sequence << std::uint8_t{0};
            Write(reply);
            return;
        }
        if (mode == Mode::kUseReplyToFetch && p.opcode == proxy::kOpFetch) {
            Packet reply = Reply(proxy::kOpSelectUseReply);
            reply << sequence << std::uint8_t{0} << std::uint32_t{1};
            Column(reply, static_cast<std::uint8_t>(kKindText), "title");
            Write(reply);
            return;
        }
        // Far from any sequence number the client will use next.
        if (mode == Mode::kWrongSequence) sequence = static_cast<std::uint16_t>(sequence + 30000);
        Packet reply = Reply(static_cast<std::uint16_t>(p.opcode + 1));
        switch (p.opcode) {
            case proxy::kOpExecute: {
                const int rc = sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, nullptr);
                reply << sequence << static_cast<std::uint8_t>(rc != SQLITE_OK);
                if (rc != SQLITE_OK) Error(reply);
                break;
            }
            case proxy::kOpSelectStore: {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &st, nullptr) != SQLITE_OK) {
                    reply << sequence << std::uint8_t{1};
                    Error(reply);
                    break;
                }
                std::vector<std::vector<std::string>> rows;
                std::vector<std::uint8_t> kinds;
                const int n = sqlite3_column_count(st);
                for (int i = 0; i < n; ++i) kinds.push_back(KindOf(sqlite3_column_type(st, i)));
                while (sqlite3_step(st) == SQLITE_ROW) {
                    rows.emplace_back();
                    for (int i = 0; i < n; ++i) rows.back().push_back(Text(st, i));
                }
                reply << sequence << std::uint8_t{0};
                if (mode == Mode::kGarbage) {
                    // Announces a million rows of 50 000 fields and carries one column.
                    reply << std::uint64_t{1000000} << std::uint32_t{50000};
                    Column(reply, 1, "x");
                } else {
                    reply << static_cast<std::uint64_t>(rows.size())
                          << static_cast<std::uint32_t>(n);
                    for (int i = 0; i < n; ++i) Column(reply, kinds[i], sqlite3_column_name(st, i));
                    for (const auto& row : rows)
                        for (const auto& v : row) Value(reply, v);
                }
                sqlite3_finalize(st);
                break;
            }
            case proxy::kOpSelectUse: {
                if (use_ != nullptr) sqlite3_finalize(use_);
                use_ = nullptr;
                if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &use_, nullptr) != SQLITE_OK) {
                    reply << sequence << std::uint8_t{1};
                    Error(reply);
                    break;
                }
                const int n = sqlite3_column_count(use_);
                reply << sequence << std::uint8_t{0} << static_cast<std::uint32_t>(n);
                for (int i = 0; i < n; ++i)
                    Column(reply, static_cast<std::uint8_t>(kKindText),
                           sqlite3_column_name(use_, i));
                break;
            }
            case proxy::kOpFetch: {
                reply << sequence << std::uint8_t{0};
                if (mode == Mode::kGarbage) {
                    reply << std::uint32_t{1} << std::uint32_t{0x7FFFFFFF};
                    break;
                }
                if (use_ == nullptr || sqlite3_step(use_) != SQLITE_ROW) {
                    reply << std::uint32_t{0};
                    break;
                }
                const int n = sqlite3_column_count(use_);
                reply << static_cast<std::uint32_t>(n);
                for (int i = 0; i < n; ++i) Value(reply, Text(use_, i));
                break;
            }
            default:
                return;
        }
        if (mode == Mode::kHoldReply || mode == Mode::kSendHeldOnly) {
            if (mode == Mode::kSendHeldOnly && held_ != nullptr) Write(*held_);
            held_ = std::make_unique<Packet>(reply);
            return;
        }
        if (mode == Mode::kWrongThenLate) {
            Packet wrong = Reply(s_->wrong_opcode);
            wrong << sequence << std::uint8_t{0};
            Write(wrong);
            held_ = std::make_unique<Packet>(reply);
            s_->mode = Mode::kSlow;
            return;
        }
        if (held_ != nullptr) Write(*held_);
        held_.reset();
        if (mode == Mode::kSlow) {
            // Long enough for a client that gives up at once on a late answer to send its next
            // request before this answer comes, and so fall a reply behind for good.
            delayed_.push_back(reply);
            device_->AddTimer(20, SendDelayed, "slow answer", this);
            return;
        }
        Write(reply);
    }
    // One timer for each answer, due 20 ms after its request.
    static bool SendDelayed(ovix::net::IDevice*, std::int32_t, const char*, void* user) {
        auto* self = static_cast<ServerLayer*>(user);
        if (!self->delayed_.empty()) {
            self->Write(self->delayed_.front());
            self->delayed_.erase(self->delayed_.begin());
        }
        return false;  // once
    }

    ServerState* s_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* use_ = nullptr;
    std::unique_ptr<Packet> held_;  // a reply kept back
    std::vector<Packet> delayed_;   // kSlow's answers, oldest first
    ovix::net::IDevice* device_ = nullptr;
    ovix::net::IWritable* writer_ = nullptr;
    ovix::net::ConnectionHandle handle_ = ovix::net::kInvalidHandle;
};

using ServerLayerKeys = ServerLayer;

class ServerLayers final : public ovix::net::ILayerFactory,
                           public oxa::pointers::reference_counted {
public:
    explicit ServerLayers(ServerState* s) : s_(s) {}
    ovix::net::ILayer* Create(const ovix::net::Address&) override { return new ServerLayer(s_); }
    void SetAddress(const ovix::net::Address&) override {}
    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }

private:
    ServerState* s_;
};

// The server: its own networking device, listener and thread.
class Server {
public:
    explicit Server(const std::string& path) {
        state.path = path;
        ovix::net::SModuleConfig config;
        ovix::net::Init(&config, sizeof config);
        ovix::SIdRecord id{ovix::net::kClassDevice, 1, ovix::net::kModuleId};
        void* out = nullptr;
        ovix::net::CreateInstance(&id, &out);
        device_ = static_cast<ovix::net::IDevice*>(out);
        ovix::net::SDeviceConfig c;
        c.wait_ms = 2;
        device_->Start(&c, sizeof c);
        ovix::SIdRecord fid{ovix::net::kClassProtocolV1Factory, 1, ovix::net::kModuleId};
        out = nullptr;
        ovix::net::CreateInstance(&fid, &out);
        auto* protocols = static_cast<ovix::net::IProtocolFactory*>(out);
        EXPECT_EQ(device_->Listen(&listener_, ovix::net::Address("127.0.0.1:0"), protocols,
                                  new ServerLayers(&state), 1, nullptr, nullptr),
                  0u);
        auto* tcp = dynamic_cast<ovix::net::ListenerTCP*>(listener_);
        address = tcp != nullptr ? tcp->port()->BoundAddress().to_string() : "";
        thread_ = std::thread([this] {
            while (!stop_) device_->Update();
            // The listener is closed on the thread that updates the device.
            device_->CloseListener(listener_);
            device_->DisconnectAll(1);
            device_->Update();
            ovix::net::OnThreadExit();
        });
    }
    ~Server() {
        stop_ = true;
        thread_.join();
        device_->Release();
        ovix::net::Exit();
    }

    ServerState state;
    std::string address;

private:
    ovix::net::IDevice* device_ = nullptr;
    ovix::net::IListener* listener_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

SConnectParams ProxyParams(const Server& server, const char* database,
                           std::int32_t reply_timeout_ms = 0) {
    SConnectParams p{};
    p.backend = "sqlite";
    p.database = database;
    p.value = 3;
    p.text1_or_flags = kConnectWritable | kConnectCreate;
    p.server_address = server.address.c_str();
    p.reply_timeout_ms = reply_timeout_ms;
    return p;
}

class SqlProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleParams();
        path_ = dir_.File("server.db");
        ASSERT_EQ(Cli(path_, "CREATE TABLE t(id INTEGER PRIMARY KEY, title TEXT, n REAL);\n"), "");
        server_ = std::make_unique<Server>(path_);
        ASSERT_FALSE(server_->address.empty());
        sqltest::MakeDevice(d_);
        ASSERT_EQ(d_->Open("proxy", 0), 0u);
    }
    void TearDown() override {
        if (d_.device != nullptr) d_.device->Release();
        d_.device = nullptr;
        server_.reset();
        Close();
    }
    static void ModuleParams() {
        SModuleParams p{};
        ASSERT_EQ(Initialize(&p, sizeof p), 0u);
    }
    void Connect(std::int32_t reply_timeout_ms = 0) {
        const auto p = ProxyParams(*server_, path_.c_str(), reply_timeout_ms);
        ASSERT_EQ(d_->Connect(&p, sizeof p), 0u);
        ASSERT_TRUE(d_->IsConnected());
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<Server> server_;
    DeviceRef d_;
};

TEST_F(SqlProxy, LoginCarriesTheRecordWithItsChecksum) {
    Connect();
    EXPECT_EQ(server_->state.logins.load(), 1);
    EXPECT_TRUE(server_->state.login_crc_ok.load());
    std::lock_guard<std::mutex> hold(server_->state.login_mutex);
    const auto& r = server_->state.login;
    EXPECT_EQ(r.version, 5);
    EXPECT_STREQ(r.backend, "sqlite");
    EXPECT_STREQ(r.database, path_.c_str());
    EXPECT_EQ(r.value, 3);
    EXPECT_EQ(r.flags[0], 1);
    EXPECT_EQ(r.flags[1], 1);
    EXPECT_STREQ(r.text1, "");
}

TEST_F(SqlProxy, StatementsRoundTripAgainstLocalSqliteAndTheCli) {
    Connect();
    const char* const kTitles[] = {"it's", "a; b", "-- not a comment", "", "ünïcödé"};
    for (const char* title : kTitles) {
        Query q;
        q << "INSERT INTO t(title, n) VALUES('";
        q.AppendEscaped(title, std::strlen(title));
        q << "', 1.5)";
        ASSERT_TRUE(Execute(d_.get(), q.GetText())) << title;
    }
    const char* kSelect = "SELECT id, title, n FROM t ORDER BY id";
    auto stored = Select(d_.get(), kSelect);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetRowCount(), std::size(kTitles));
    ASSERT_EQ(stored->GetFieldCount(), 3u);

    // The same statement on a local SQLite device and in the CLI.
    DeviceRef local;
    sqltest::OpenSqlite(local, path_);
    auto expected = Select(local.get(), kSelect);
    ASSERT_TRUE(expected);
    std::string cli;
    for (std::uint64_t r = 0; r < stored->GetRowCount(); ++r) {
        const Row& a = stored->GetRow(static_cast<std::int64_t>(r));
        const Row& b = expected->GetRow(static_cast<std::int64_t>(r));
        ASSERT_TRUE(a.IsValid());
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(a[i].GetText(), b[i].GetText()) << r << "," << i;
            EXPECT_EQ(a[i].GetKind(), b[i].GetKind()) << r << "," << i;
        }
        cli += std::string(a[0].GetText()) + "|" + a[1].GetText() + "|" + a[2].GetText() + "\n";
    }
    EXPECT_EQ(cli, Cli(path_, std::string(kSelect) + ";\n"));

    // Row by row.
    auto each = SelectUse(d_.get(), "SELECT title FROM t ORDER BY id");
    ASSERT_TRUE(each);
    EXPECT_TRUE(each->IsEmpty());
    std::size_t n = 0;
    for (const Row* row = &each->Fetch(); row->IsValid(); row = &each->Fetch()) {
        ASSERT_LT(n, std::size(kTitles));
        EXPECT_STREQ((*row)[0].GetText(), kTitles[n++]);
    }
    EXPECT_EQ(n, std::size(kTitles));
    each.reset();
    // The database lock came back: another statement runs.
    EXPECT_TRUE(Execute(d_.get(), "DELETE FROM t WHERE title = ''"));
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM t;\n"), "4\n");
}

TEST_F(SqlProxy, ServerErrorsBecomeTheLastError) {
    Connect();
    std::int32_t code = 0;
    CString text;
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO missing VALUES(1)", false, &code, &text));
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_STREQ(text.GetText(), "no such table: missing");
    // A select always hands back a result; the failure shows in the code and the text.
    auto failed = Select(d_.get(), "SELECT missing FROM t", &code, &text);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->IsEmpty());
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_STREQ(text.GetText(), "no such column: missing");
    // Bound values are refused before anything is sent.
    const int before = server_->state.requests.load();
    Query q;
    q.Set("SELECT ?").Bind(std::int32_t{1});
    auto refused = SelectQuery(d_.get(), q, &code, &text);
    EXPECT_TRUE(refused->IsEmpty());
    EXPECT_EQ(code, 1);
    EXPECT_STREQ(text.GetText(), "proxy database: bound values are not supported");
    EXPECT_EQ(server_->state.requests.load(), before);
}

std::atomic<std::int64_t> g_clock_offset{0};
std::int64_t ShiftedClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           g_clock_offset.load();
}

TEST_F(SqlProxy, PingEveryFifteenMinutesOfTheDevicesClock) {
    g_clock_offset = 0;
    DatabaseProxy::SetNetClockForTesting(ShiftedClock);
    Connect();
    DatabaseProxy::SetNetClockForTesting(nullptr);
    EXPECT_EQ(server_->state.pings.load(), 0);
    // Fifteen minutes pass on the device's clock: one ping goes out and its reply is taken.
    g_clock_offset = 900000 + 1;
    for (int i = 0; i < 20000 && server_->state.pings.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(server_->state.pings.load(), 1);
}

TEST_F(SqlProxy, SequenceNumbersWrapToOneAndRepliesKeepMatching) {
    Connect();
    auto* db = static_cast<DatabaseProxy*>(DatabaseOf(d_.get()));
    ASSERT_NE(db, nullptr);
    db->SetRequestCounterForTesting(65533);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Execute(d_.get(), "SELECT 1")) << i;
    std::lock_guard<std::mutex> hold(server_->state.sequences_mutex);
    EXPECT_EQ(server_->state.sequences, (std::vector<std::uint16_t>{65534, 65535, 1, 2}));
}

TEST_F(SqlProxy, StreamCiphersBothWays) {
    server_->state.ciphers = true;
    SConnectParams p = ProxyParams(*server_, path_.c_str(), 2000);
    SCipherSetup c{};
    c.text = "unused";
    c.cipher1 = "ARC4";
    c.key1 = ServerLayerKeys::kKey1;
    c.key1_length = sizeof ServerLayerKeys::kKey1;
    c.cipher2 = "arc4";
    c.key2 = ServerLayerKeys::kKey2;
    c.key2_length = sizeof ServerLayerKeys::kKey2;
    c.vector1 = c.vector2 = ServerLayerKeys::kVector;
    c.vector1_length = c.vector2_length = sizeof ServerLayerKeys::kVector;
    p.ciphers = &c;
    ASSERT_EQ(d_->Connect(&p, sizeof p), 0u);
    EXPECT_TRUE(server_->state.login_crc_ok.load());
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('enciphered')"));
    auto stored = Select(d_.get(), "SELECT title FROM t");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetRowCount(), 1u);
    EXPECT_STREQ(stored->GetRow(0)[0].GetText(), "enciphered");
    EXPECT_EQ(Cli(path_, "SELECT title FROM t;\n"), "enciphered\n");
}

TEST_F(SqlProxy, EncipheredClientAndPlainServerDoNotMeet) {
    SConnectParams p = ProxyParams(*server_, path_.c_str(), 300);
    SCipherSetup c{};
    c.cipher1 = c.cipher2 = "ARC4";
    c.key1 = ServerLayerKeys::kKey1;
    c.key1_length = sizeof ServerLayerKeys::kKey1;
    c.key2 = ServerLayerKeys::kKey2;
    c.key2_length = sizeof ServerLayerKeys::kKey2;
    c.vector1 = c.vector2 = ServerLayerKeys::kVector;
    c.vector1_length = c.vector2_length = sizeof ServerLayerKeys::kVector;
    p.ciphers = &c;
    EXPECT_EQ(d_->Connect(&p, sizeof p), 1u);
    EXPECT_FALSE(d_->IsConnected());
    EXPECT_EQ(server_->state.logins.load(), 0);
}

TEST_F(SqlProxy, UnknownCipherNameFailsTheConnection) {
    SConnectParams p = ProxyParams(*server_, path_.c_str(), 500);
    SCipherSetup c{};
    c.cipher1 = "no such cipher";
    c.cipher2 = "ARC4";
    c.key2 = ServerLayerKeys::kKey2;
    c.key2_length = sizeof ServerLayerKeys::kKey2;
    p.ciphers = &c;
    EXPECT_EQ(d_->Connect(&p, sizeof p), 1u);
    EXPECT_FALSE(d_->IsConnected());
    EXPECT_EQ(server_->state.logins.load(), 0);
}

TEST_F(SqlProxy, RefusedLoginLeavesTheDatabaseClosedAndARetryConnectsAgain) {
    server_->state.mode = Mode::kRefuseLogin;
    const auto p = ProxyParams(*server_, path_.c_str());
    EXPECT_EQ(d_->Connect(&p, sizeof p), 1u);
    EXPECT_FALSE(d_->IsConnected());
    server_->state.mode = Mode::kNormal;
    EXPECT_EQ(d_->Connect(&p, sizeof p), 0u);
    EXPECT_TRUE(d_->IsConnected());
    EXPECT_EQ(server_->state.logins.load(), 2);
}

TEST_F(SqlProxy, NoServerFailsTheConnection) {
    SConnectParams p = ProxyParams(*server_, path_.c_str());
    p.server_address = "127.0.0.1:1";
    EXPECT_EQ(d_->Connect(&p, sizeof p), 1u);
    EXPECT_FALSE(d_->IsConnected());
    p.server_address = "not an address";
    EXPECT_EQ(d_->Connect(&p, sizeof p), 1u);
}

struct FailureCase {
    const char* what;
    Mode mode;
    std::int32_t code;
    const char* text;
};

TEST_F(SqlProxy, MisbehavingServerGivesCleanErrors) {
    // A short reply time-out, as these servers never answer in time whatever it is; still
    // long enough for the well-behaved answer after them on a loaded machine (a loaded run
    // once took over a second for one).
    Connect(3000);
    const FailureCase cases[] = {
        {"silent", Mode::kSilent, 2, "<proxy-srv> Operation failed with timeout"},
        {"ping reply", Mode::kPingFirst, 3, "<proxy-srv> Network packets synchronization failed"},
    };
    for (const FailureCase& c : cases) {
        server_->state.mode = c.mode;
        std::int32_t code = 0;
        CString text;
        const int before = server_->state.requests.load();
        EXPECT_FALSE(Execute(d_.get(), "INSERT INTO t(title) VALUES('x')", false, &code, &text))
            << c.what;
        EXPECT_EQ(server_->state.requests.load(), before + 1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_STREQ(text.GetText(), c.text) << c.what;
    }
    // The connection stays usable, and the rounds that failed wrote nothing.
    server_->state.mode = Mode::kNormal;
    auto stored = Select(d_.get(), "SELECT count(*) FROM t WHERE title = 'x'");
    ASSERT_TRUE(stored);
    EXPECT_STREQ(stored->GetRow(0)[0].GetText(), "0");
}

TEST_F(SqlProxy, DamagedSelectBodiesAreRefusedAndLeaveTheConnectionUsable) {
    Connect();
    // Refused as malformed, no crash, the result stays empty.
    server_->state.mode = Mode::kGarbage;
    std::int32_t code = -1;
    auto damaged = Select(d_.get(), "SELECT * FROM t", &code);
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->IsEmpty());
    EXPECT_EQ(damaged->GetRowCount(), 0u);
    EXPECT_EQ(damaged->GetFieldCount(), 0u);
    server_->state.mode = Mode::kNormal;
    std::int32_t insert_code = 0;
    CString insert_text;
    ASSERT_TRUE(
        Execute(d_.get(), "INSERT INTO t(title) VALUES('y')", false, &insert_code, &insert_text))
        << insert_code << " " << insert_text.GetText();
    auto each = SelectUse(d_.get(), "SELECT title FROM t");
    ASSERT_TRUE(each);
    server_->state.mode = Mode::kGarbage;
    EXPECT_FALSE(each->Fetch().IsValid());
    each.reset();
    server_->state.mode = Mode::kNormal;
    auto stored = Select(d_.get(), "SELECT count(*) FROM t WHERE title = 'y'");
    ASSERT_TRUE(stored);
    EXPECT_STREQ(stored->GetRow(0)[0].GetText(), "1");
}

TEST_F(SqlProxy, DroppedConnectionFailsRequestsAndStaysDown) {
    Connect(200);
    server_->state.mode = Mode::kDrop;
    std::int32_t code = 0;
    EXPECT_FALSE(Execute(d_.get(), "SELECT 1", false, &code));
    EXPECT_TRUE(code == 2 || code == 3 || code == 4) << code;
    server_->state.mode = Mode::kNormal;
    // Not re-established: later requests fail too.
    EXPECT_FALSE(Execute(d_.get(), "SELECT 1", false, &code));
    EXPECT_TRUE(code == 2 || code == 3 || code == 4) << code;
}

// Replies that do not parse, or answer another kind of request than the waiting one, fail
// that call with status 5, whatever the last error was before, every time; and they change
// nothing the later requests rely on.
TEST_F(SqlProxy, MalformedRepliesFailTheirCallWithStatusFive) {
    Connect();
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('kept')"));
    struct malformed_case {
        const char* what;
        Mode mode;
        bool row_by_row;
    };
    const malformed_case cases[] = {
        {"announces more than it carries", Mode::kGarbage, false},
        {"no header", Mode::kHeaderless, false},
        {"no header, row by row", Mode::kHeaderless, true},
        {"a login reply", Mode::kLoginReply, false},
        {"a login reply, row by row", Mode::kLoginReply, true},
        {"a login reply, again", Mode::kLoginReply, false},
    };
    auto* db = static_cast<DatabaseProxy*>(DatabaseOf(d_.get()));
    ASSERT_NE(db, nullptr);
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier call's error, which the malformed reply must not leave standing.
        server_->state.mode = Mode::kNormal;
        std::int32_t code = 0;
        EXPECT_FALSE(Execute(d_.get(), "INSERT INTO missing VALUES(1)", false, &code));
        EXPECT_EQ(code, SQLITE_ERROR);

        CString text;
        code = -1;
        if (c.row_by_row) {
            // The select is answered; its fetch is not.
            auto each = SelectUse(d_.get(), "SELECT title FROM t");
            ASSERT_TRUE(each);
            server_->state.mode = c.mode;
            EXPECT_FALSE(each->Fetch().IsValid());
            each.reset();
            db->GetLastError(&code, &text);
        } else {
            server_->state.mode = c.mode;
            auto stored = Select(d_.get(), "SELECT title FROM t", &code, &text);
            ASSERT_TRUE(stored);
            EXPECT_TRUE(stored->IsEmpty());
        }
        EXPECT_EQ(code, 5);
        EXPECT_STREQ(text.GetText(), "<proxy-srv> Low resources");

        // The session is as it was: a select with values in the server's format reads whole.
        server_->state.mode = Mode::kNormal;
        auto stored = Select(d_.get(), "SELECT title FROM t", &code);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->GetRowCount(), 1u);
        EXPECT_STREQ(stored->GetRow(0)[0].GetText(), "kept");
    }
    EXPECT_EQ(db->ServerVersion(), 5u);
}

// A fetch answered as a row-by-row select fails as malformed and makes no second statement
// record: the count of records falls back to none, and under LeakSanitizer a leaked one
// fails the test program.
TEST_F(SqlProxy, FetchAnsweredAsASelectFailsAndLeaksNothing) {
    Connect();
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('a'), ('b')"));
    ASSERT_EQ(DatabaseProxy::LiveUseHandleCount(), 0);
    std::int32_t code = -1;
    CString text;
    auto each = SelectUse(d_.get(), "SELECT title FROM t ORDER BY id", &code, &text);
    ASSERT_TRUE(each);
    EXPECT_EQ(DatabaseProxy::LiveUseHandleCount(), 1);
    const Row& first = each->Fetch();
    ASSERT_TRUE(first.IsValid());
    EXPECT_STREQ(first[0].GetText(), "a");
    server_->state.mode = Mode::kUseReplyToFetch;
    // The failed fetch ends the reading, which gives the one record back.
    EXPECT_FALSE(each->Fetch().IsValid());
    EXPECT_EQ(DatabaseProxy::LiveUseHandleCount(), 0);
    each.reset();
    EXPECT_EQ(DatabaseProxy::LiveUseHandleCount(), 0);
    auto* db = static_cast<DatabaseProxy*>(DatabaseOf(d_.get()));
    ASSERT_NE(db, nullptr);
    std::int32_t last = 0;
    db->GetLastError(&last, &text);
    EXPECT_EQ(last, 5);
    // The database lock came back and the session goes on.
    server_->state.mode = Mode::kNormal;
    EXPECT_TRUE(Execute(d_.get(), "DELETE FROM t WHERE title = 'a'"));
    EXPECT_EQ(Cli(path_, "SELECT title FROM t;\n"), "b\n");
}

// Text values with NUL bytes inside keep their full length in stored and in row-by-row
// results, through the proxy and on a local SQLite database, as sqlite3 counts them.
TEST_F(SqlProxy, ValuesWithNulBytesKeepTheirLength) {
    Connect();
    ASSERT_EQ(Cli(path_,
                  "INSERT INTO t(title) VALUES(CAST(X'61006263' AS TEXT)), "
                  "(CAST(X'0000' AS TEXT)), ('plain');\n"),
              "");
    // The reference: sqlite3's own byte counts and bytes.
    const std::string lengths =
        Cli(path_, "SELECT length(CAST(title AS BLOB)) FROM t ORDER BY id;\n");
    ASSERT_EQ(lengths, "4\n2\n5\n");
    const std::vector<std::string> expected = {std::string("a\0bc", 4), std::string(2, '\0'),
                                               "plain"};
    DeviceRef local;
    sqltest::OpenSqlite(local, path_);
    struct device_case {
        const char* what;
        ovix::sql::IDevice* device;
    };
    const device_case devices[] = {{"proxy", d_.get()}, {"local", local.get()}};
    for (const device_case& d : devices) {
        SCOPED_TRACE(d.what);
        const char* kSelect = "SELECT title FROM t ORDER BY id";
        auto stored = Select(d.device, kSelect);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->GetRowCount(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const Field& f = stored->GetRow(static_cast<std::int64_t>(r))[0];
            EXPECT_EQ(std::string(f.GetText(), f.GetLength()), expected[r]) << "stored " << r;
        }
        auto each = SelectUse(d.device, kSelect);
        ASSERT_TRUE(each);
        std::size_t n = 0;
        for (const Row* row = &each->Fetch(); row->IsValid(); row = &each->Fetch(), ++n) {
            ASSERT_LT(n, expected.size());
            const Field& f = (*row)[0];
            EXPECT_EQ(std::string(f.GetText(), f.GetLength()), expected[n]) << "row " << n;
        }
        EXPECT_EQ(n, expected.size());
    }
}

// The reply of a request that timed out arrives while the next request waits: it is
// dropped, not taken as the next request's failure, which waits for its own answer.
TEST_F(SqlProxy, LateReplyOfATimedOutRequestIsDropped) {
    Connect(200);
    server_->state.mode = Mode::kHoldReply;
    std::int32_t code = 0;
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO t(title) VALUES('late')", false, &code));
    EXPECT_EQ(code, 2);
    // Only the insert's reply comes while the select waits: the select times out in turn.
    server_->state.mode = Mode::kSendHeldOnly;
    auto stored = Select(d_.get(), "SELECT count(*) FROM t", &code);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->IsEmpty());
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM t;\n"), "1\n");
}

// A reply carrying another request's sequence number fails the waiting request at once
// with the synchronisation failure, not with its time-out (30 s here, which a reply on
// this machine never takes); the next request gets its own answer.
TEST_F(SqlProxy, ReplyForAnotherRequestFailsTheWaiterAtOnce) {
    Connect();
    server_->state.mode = Mode::kWrongSequence;
    std::int32_t code = 0;
    CString text;
    const int before = server_->state.requests.load();
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO t(title) VALUES('x')", false, &code, &text));
    EXPECT_EQ(server_->state.requests.load(), before + 1);
    EXPECT_EQ(code, 3);
    EXPECT_STREQ(text.GetText(), "<proxy-srv> Network packets synchronization failed");
    server_->state.mode = Mode::kNormal;
    auto stored = Select(d_.get(), "SELECT count(*) FROM t WHERE title = 'x'", &code);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetRowCount(), 1u);
    EXPECT_STREQ(stored->GetRow(0)[0].GetText(), "1");
}

// One reply of the wrong kind, whatever its opcode, fails only its own call: the server
// answers every later call rightly, and every later call succeeds, statements and
// row-by-row reads alike.
TEST_F(SqlProxy, OneReplyOfTheWrongKindFailsOnlyItsCall) {
    Connect();
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('kept')"));
    struct wrong_case {
        const char* what;
        std::uint16_t opcode;
        std::int32_t code;  // the failed call's
    };
    const wrong_case cases[] = {
        {"another kind's reply", proxy::kOpSelectStoreReply, 5},
        {"a row-by-row select's reply", proxy::kOpSelectUseReply, 5},
        {"a fetch's reply", proxy::kOpFetchReply, 5},
        {"a login reply", proxy::kOpLoginReply, 5},
        {"a ping reply", proxy::kOpPingReply, 3},
        {"a request's opcode", proxy::kOpExecute, 3},
        {"opcode 0", 0, 3},
    };
    int n = 0;
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->state.wrong_opcode = c.opcode;
        server_->state.mode = Mode::kWrongOpcodeOnce;
        std::int32_t code = -1;
        EXPECT_FALSE(Execute(d_.get(), "INSERT INTO t(title) VALUES('refused')", false, &code));
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(server_->state.mode.load(), Mode::kNormal);
        // The server answers rightly from here on, and so every call succeeds.
        for (int i = 0; i < 3; ++i) {
            code = -1;
            ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('n')", false, &code))
                << i << ": " << code;
            ++n;
        }
        auto stored = Select(d_.get(), "SELECT count(*) FROM t WHERE title = 'n'", &code);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->GetRowCount(), 1u);
        EXPECT_STREQ(stored->GetRow(0)[0].GetText(), std::to_string(n).c_str());
        auto each = SelectUse(d_.get(), "SELECT title FROM t ORDER BY id LIMIT 1");
        ASSERT_TRUE(each);
        const Row& row = each->Fetch();
        ASSERT_TRUE(row.IsValid());
        EXPECT_STREQ(row[0].GetText(), "kept");
    }
    // The server ran none of the statements it answered wrongly; the CLI counts the rest.
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM t;\n"), std::to_string(1 + n) + "\n");
}

// A reply of an opcode the client does not know is never taken: its call ends with the
// time-out, and the connection answers the next call rightly.
TEST_F(SqlProxy, ReplyOfAnUnknownOpcodeEndsItsCallWithTheTimeOut) {
    // Short, as the call waits it out; still long for an unsynced insert on a loaded machine.
    Connect(2000);
    server_->state.wrong_opcode = proxy::kOpHighest + 1;
    server_->state.mode = Mode::kWrongOpcodeOnce;
    std::int32_t code = -1;
    EXPECT_FALSE(Execute(d_.get(), "INSERT INTO t(title) VALUES('refused')", false, &code));
    EXPECT_EQ(code, 2);
    ASSERT_EQ(server_->state.mode.load(), Mode::kNormal);
    code = -1;
    EXPECT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('n')", false, &code)) << code;
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM t;\n"), "1\n");
}

// A reply of the wrong kind, then the server's real answer to that call, late: the answer
// comes while the next call waits, and is dropped as the late reply it is, so the next call
// waits for its own. A client that took it for the next call's failure would stay one reply
// behind the server for good, every later call failing with code 3.
TEST_F(SqlProxy, LateAnswerAfterAReplyOfTheWrongKindIsDropped) {
    Connect();
    ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('kept')"));
    struct wrong_case {
        const char* what;
        std::uint16_t opcode;
        std::int32_t code;  // the failed call's
    };
    const wrong_case cases[] = {
        {"another kind's reply", proxy::kOpSelectStoreReply, 5},
        {"a ping reply", proxy::kOpPingReply, 3},
    };
    int n = 0;
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->state.wrong_opcode = c.opcode;
        server_->state.mode = Mode::kWrongThenLate;
        std::int32_t code = -1;
        EXPECT_FALSE(
            Execute(d_.get(), "INSERT INTO t(title) VALUES('answered late')", false, &code));
        EXPECT_EQ(code, c.code);
        for (int i = 0; i < 4; ++i) {
            code = -1;
            ASSERT_TRUE(Execute(d_.get(), "INSERT INTO t(title) VALUES('n')", false, &code))
                << i << ": " << code;
            ++n;
        }
        auto stored = Select(d_.get(), "SELECT count(*) FROM t WHERE title = 'n'", &code);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->GetRowCount(), 1u);
        EXPECT_STREQ(stored->GetRow(0)[0].GetText(), std::to_string(n).c_str());
        auto each = SelectUse(d_.get(), "SELECT title FROM t ORDER BY id LIMIT 1");
        ASSERT_TRUE(each);
        const Row& row = each->Fetch();
        ASSERT_TRUE(row.IsValid());
        EXPECT_STREQ(row[0].GetText(), "kept");
        each.reset();
        server_->state.mode = Mode::kNormal;
    }
    // The statements answered late ran on the server.
    EXPECT_EQ(Cli(path_, "SELECT count(*) FROM t WHERE title = 'answered late';\n"),
              std::to_string(std::size(cases)) + "\n");
}

}  // namespace
