// The network device and its event loop end to end over loopback, with every stream back end
// (one table of scenarios with the events each back end reports), and the datagram back end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "net_testing.h"
#include "ovixnet/back_ends.h"
#include "ovixnet/platform_features.h"

using namespace nettest;

namespace {

// The process ignores SIGPIPE, as the player's start-up makes it.
const bool kSigpipeIgnored = [] {
    // This runs while statics are initialized, before main and thus before the first test. Without
    // it, a write to a connection whose peer has gone could end the whole test process.
    ovix::mp::util::InitPlatformFeatures();
    return true;
}();

// One row of the table: the name labels the test instance, while type and flags go to the device's
// Start. The same type may appear twice with other flags, as poll does.
struct BackEnd {
    const char* name;
    const char* type;
    uint32_t flags;
    // Protocol-level disconnect reasons: 1 closed, 4 socket error.
    int reset_reason;
    // Reason 4 also makes the tests compare the system error code; with reason 1 they check the
    // reason alone.
    int refused_reason;
};

const BackEnd kStreamBackEnds[] = {
    {"select", "select", 0, 1, 4}, {"poll", "poll", 0, 1, 4}, {"poll_emulated", "poll", 2, 1, 4},
    {"kqueue", "kqueue", 0, 1, 1},  // a reset and a refused connect are end-of-file events
    {"epoll", "epoll", 0, 4, 4},
};

class NetStreamBackEnd : public ::testing::TestWithParam<BackEnd> {};

// The same seed gives the same bytes, so a failure can be repeated. The bytes include zeros, so
// the length has to travel with the data and C string functions can't be used on it.
std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// A plain listening socket on loopback, for peers the test drives by hand.
struct RawListener {
    int fd = -1;
    Address address;
    RawListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed structure leaves the port at 0, so the system picks a free one. The address
        // must therefore be read back after bind, before a test can connect to it.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        ::listen(fd, 8);
        GetLocalAddress(fd, &address);
    }
    ~RawListener() { ::close(fd); }
    // Blocks until a connection is waiting. The caller owns the descriptor and closes it.
    int Accept() { return ::accept(fd, nullptr, nullptr); }
};

Address ClosedPort() {
    // A port that was bound a moment ago and is closed now.
    RawListener l;
    // The address is copied into the result before l is destroyed, and the destructor then closes
    // the port.
    return l.address;
}

// Makes a protocol that reports to r and connects it. With out null the handle stays in a local,
// and the tests use the one kept in the Recorder.
SResult ConnectTo(DeviceHolder& d, const Address& to, Recorder* r, uint32_t flags = 4,
                  ConnectionHandle* out = nullptr) {
    ConnectionHandle local;
    ConnectionHandle& h = out != nullptr ? *out : local;
    auto* p = new TestProtocol(r);
    SConnectOptions o;
    o.flags = flags;
    SResult res = d->Connect(&h, to, p, nullptr, &o);
    if (res.code != 0) p->Release();  // on success the device took the caller's reference
    return res;
}

TEST_P(NetStreamBackEnd, EchoThroughTcpPortFromOneByteToEightMebibytes) {
    // The recorder is declared before the device so that it is destroyed after it; protocols that
    // the device still holds may write to it until then.
    Recorder server;
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1), 0u);
    TCPPort port(d.impl()->loop(), Address("127.0.0.1:0"),
                 new EchoFactory(d.impl()->loop(), &server), nullptr);
    ASSERT_EQ(port.Listen(), 0u);
    // Port 0 was asked for, so the clients need the address that was really bound.
    const Address at = port.BoundAddress();
    ASSERT_NE(at.port(), 0);

    for (size_t size : {size_t{1}, size_t{1000}, size_t{65536}, size_t{1} << 20, size_t{8} << 20}) {
        SCOPED_TRACE(size);
        Recorder client;
        ASSERT_EQ(ConnectTo(d, at, &client).code, 0u);
        ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));
        const std::string payload = RandomText(size, static_cast<unsigned>(size));
        // Sent in pieces, as a protocol would write packets.
        for (size_t at_byte = 0; at_byte < size; at_byte += 300000) {
            // The last piece may be shorter: 8 MiB is 8388608 bytes, which makes 27 pieces of
            // 300000 and one of 288608. No Pump runs in between, so all 28 are handed over before
            // the test turns the loop again.
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(300000, size - at_byte));
            ASSERT_EQ(d->Send(client.handle, payload.data() + at_byte, &n, 0), 0u);
        }
        ASSERT_TRUE(Pump(
            d.device, [&] { return client.data.size() >= size; }, 200000));
        // The wait ends at size bytes or more, so this comparison also catches bytes that arrive
        // twice or in excess.
        EXPECT_TRUE(client.data == payload);
        ASSERT_EQ(d->Disconnect(client.handle, 0), 0u);
        // The client recorder dies at the end of this pass while the device lives on, so the
        // connection must be gone first.
        ASSERT_TRUE(Pump(d.device, [&] { return client.disconnected(); }));
        EXPECT_EQ(client.disconnect_reason, 1);
        server.data.clear();
    }
    SNetStatistics st{};
    ASSERT_EQ(d->GetStatistics(&st, sizeof st), 0u);
    EXPECT_GE(st.attempts, 10);  // five connects and five accepts
    EXPECT_EQ(st.failures, 0);
}

TEST_P(NetStreamBackEnd, PeerCloseAndResetAreReportedAsTheBackEndSays) {
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1), 0u);
    RawListener listener;
    struct Case {
        const char* name;
        bool reset;
    } cases[] = {{"close", false}, {"reset", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder client;
        ASSERT_EQ(ConnectTo(d, listener.address, &client).code, 0u);
        const int peer = listener.Accept();
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));
        ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
        // The greeting has to be delivered before the peer closes, because a reset may throw away
        // data that was received but not yet read.
        ASSERT_TRUE(Pump(d.device, [&] { return client.data == "hello"; }));
        if (c.reset) {
            // Lingering switched on with a time of zero makes close send a reset instead of an
            // orderly end of stream.
            linger lg{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        }
        ::close(peer);
        ASSERT_TRUE(Pump(d.device, [&] { return client.disconnected(); }));
        // An orderly close gives reason 1 with every back end. For a reset the row decides: epoll
        // reports 4, select reports 1.
        const int expected = c.reset ? GetParam().reset_reason : 1;
        EXPECT_EQ(client.disconnect_reason, expected);
        if (expected == 4) {
            EXPECT_EQ(client.disconnect_code, ECONNRESET);
        }
        // The slot is gone: its handle is stale.
        uint32_t n = 1;
        EXPECT_EQ(d->Send(client.handle, "x", &n, 0), 1u);
    }
}

TEST_P(NetStreamBackEnd, RefusedConnectNeverConnects) {
    Recorder client;
    Recorder blocking;
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1), 0u);
    ASSERT_EQ(ConnectTo(d, ClosedPort(), &client).code, 0u);  // non-blocking: reported later
    ASSERT_TRUE(Pump(d.device, [&] { return client.disconnected(); }));
    // The whole list is compared, so a "connect" reported before the failure would fail the test
    // too.
    EXPECT_EQ(client.events, (std::vector<std::string>{"disconnect"}));
    EXPECT_EQ(client.disconnect_reason, GetParam().refused_reason);
    if (GetParam().refused_reason == 4) {
        EXPECT_EQ(client.disconnect_code, ECONNREFUSED);
    }

    // A blocking connect with three tries answers at once with the connect error.
    const SResult r = ConnectTo(d, ClosedPort(), &blocking, 4 | 1);
    EXPECT_EQ(r.code, 20u);
    EXPECT_EQ(r.system_code, ECONNREFUSED);
    EXPECT_STRNE(r.text, "");
}

TEST_P(NetStreamBackEnd, WriteSessionsQueueDataAndDeferAClose) {
    Recorder server;
    Recorder client;
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1), 0u);
    TCPPort port(d.impl()->loop(), Address("127.0.0.1:0"),
                 new EchoFactory(d.impl()->loop(), &server), nullptr);
    ASSERT_EQ(port.Listen(), 0u);
    ASSERT_EQ(ConnectTo(d, port.BoundAddress(), &client).code, 0u);
    ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));

    // What the device tells about the connection.
    SConnectionInfo info{};
    ASSERT_EQ(d->GetConnectionInfo(client.handle, &info, sizeof info), 0u);
    EXPECT_GE(info.fd, 0);
    EXPECT_STREQ(info.peer_text, port.BoundAddress().to_string());
    // Searching backwards from index 0 can match only at the start, so this is a prefix test. The
    // local port is chosen by the system and is left out of the comparison.
    EXPECT_EQ(std::string(info.local_text).rfind("[127.0.0.1]:", 0), 0u);
    EXPECT_EQ(d->GetConnectionInfo(kInvalidHandle, &info, sizeof info), 16u);
    ByteBuffer empty(0, 0), some(0, 0);
    some.write("xyz", 3);
    uint32_t queued = 0;
    // A buffer with nothing in it is refused with 3, so the next call is the first to queue bytes.
    EXPECT_EQ(d->SendBuffer(client.handle, empty, &queued, 0), 3u);
    ASSERT_EQ(d->SendBuffer(client.handle, some, &queued, 0), 0u);
    EXPECT_EQ(queued, 3u);

    IDevice::WriteSession* ws = nullptr;
    ASSERT_EQ(d->AcquireWriteSession(&ws, client.handle, 64, 0), 0u);
    ASSERT_EQ(d->AppendWriteSession(ws, "abc", 3), 0u);
    ASSERT_EQ(d->AppendWriteSession(ws, "def", 3), 0u);
    // A close while the session is open is deferred until the session ends.
    EXPECT_EQ(d->Disconnect(client.handle, 0), 16u);
    ASSERT_EQ(d->ReleaseWriteSession(ws), 0u);
    // The queued bytes still reach the server before the connection closes.
    ASSERT_TRUE(Pump(d.device, [&] { return client.disconnected(); }));
    ASSERT_TRUE(Pump(d.device, [&] { return server.disconnected(); }));
    // The three bytes sent as a buffer come first and the six of the session follow, in the order
    // of the calls.
    EXPECT_EQ(server.data, "xyzabcdef");
    EXPECT_EQ(client.disconnect_reason, 1);
}

TEST_P(NetStreamBackEnd, OnlyTheUpdatingThreadOrTheLockHolderMayUseTheLoop) {
    Recorder refused, allowed;
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1), 0u);
    RawListener listener;
    ASSERT_EQ(d->Update(), 0u);  // this thread becomes the updating thread
    std::thread other([&] {
        // This thread is neither the updating one nor the holder of the lock, and gets 21.
        // ConnectTo then releases the protocol, since the device didn't take it.
        EXPECT_EQ(ConnectTo(d, listener.address, &refused).code, 21u);
        EXPECT_EQ(d->SetWaitTime(5), 21u);
        ovix::ISyncLock* lock = d->GetSyncLock();
        lock->Lock();
        ConnectionHandle h;
        // The same call succeeds while the lock is held, even though another thread remains the
        // updating thread.
        EXPECT_EQ(ConnectTo(d, listener.address, &allowed, 4, &h).code, 0u);
        lock->Unlock();
        // Queuing data is open to any thread.
        uint32_t n = 2;
        EXPECT_EQ(d->Send(h, "hi", &n, 0), 0u);
    });
    other.join();
    // The recorders are read only after join, when the other thread can no longer touch them.
    EXPECT_TRUE(refused.events.empty());
    const int peer = listener.Accept();
    ASSERT_TRUE(Pump(d.device, [&] { return allowed.connected(); }));
    char buf[2];
    ASSERT_EQ(::recv(peer, buf, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
    ::close(peer);
    // After the updating thread lets go, the next caller of Update takes over.
    EXPECT_EQ(d->ReleaseUpdatingThread(), 0u);
    std::thread taker([&] { EXPECT_EQ(d->Update(), 0u); });
    taker.join();
    // The role now belongs to the thread that called Update, and it stays there although that
    // thread has ended, so this one is refused.
    EXPECT_EQ(d->SetWaitTime(1), 21u);
}

// Clients that send their request and then shut their write side get every byte of the
// reply before the server closes: the peer's end of input is the close event only once what
// was read has been delivered and the echo queued for it has been sent. 1,000 requests, fifty
// at a time, from one byte to more than a socket buffer takes at once.
TEST_P(NetStreamBackEnd, HalfClosedRequestsGetTheirWholeReply) {
    DeviceHolder d;
    ASSERT_EQ(d.Start(GetParam().type, GetParam().flags, 1, 128), 0u);
    TCPPort port(d.impl()->loop(), Address("127.0.0.1:0"),
                 new EchoFactory(d.impl()->loop(), nullptr), nullptr);
    ASSERT_EQ(port.Listen(), 0u);
    sockaddr_storage to{};
    // The length goes in as the room available and comes back as the size of the address, which
    // connect needs below.
    socklen_t to_length = sizeof to;
    ASSERT_EQ(port.BoundAddress().get_sockaddr(reinterpret_cast<sockaddr*>(&to), &to_length), 0);

    // One client's progress: sent counts the request bytes taken by the socket, shut is set once
    // the write side is closed, and ended once the reply is over, by end of stream or by an error.
    struct Client {
        int fd = -1;
        std::string request, reply;
        size_t sent = 0;
        bool shut = false, ended = false;
    };
    const size_t kSizes[] = {1, 100, 20000, 300000};
    constexpr int kRequests = 1000, kAtOnce = 50;
    int whole = 0, ended = 0;
    for (int first = 0; first < kRequests; first += kAtOnce) {
        std::vector<Client> clients(kAtOnce);
        for (int i = 0; i < kAtOnce; ++i) {
            Client& c = clients[static_cast<size_t>(i)];
            // The sizes take turns over the running number, so each is used 250 times; request 7,
            // for example, has 7 % 4 = 3 and sends 300000 bytes. The number is also the seed, so
            // requests differ in content.
            c.request = RandomText(kSizes[(first + i) % 4], static_cast<unsigned>(first + i));
            c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // The connect still blocks, because O_NONBLOCK is set after it. The system completes
            // it from the listening queue, so it returns although the loop isn't being turned
            // here.
            ASSERT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&to), to_length), 0);
            ASSERT_EQ(::fcntl(c.fd, F_SETFL, O_NONBLOCK), 0);
        }
        // This is more than a condition: Pump calls it between passes of the loop, and it moves
        // every client on a little. Clients and device share one thread, so a call that blocked
        // here would stop both.
        auto done = [&] {
            for (Client& c : clients) {
                if (c.sent < c.request.size()) {
                    const ssize_t n = ::send(c.fd, c.request.data() + c.sent,
                                             c.request.size() - c.sent, MSG_NOSIGNAL);
                    // A full socket buffer gives -1 and leaves the count alone, so the next round
                    // goes on from the same byte.
                    if (n > 0) c.sent += static_cast<size_t>(n);
                }
                // The write side may close only after the last request byte is taken, since
                // nothing can be sent afterwards. If shutdown fails, shut stays false and the next
                // round tries again.
                if (c.sent == c.request.size() && !c.shut) c.shut = ::shutdown(c.fd, SHUT_WR) == 0;
                char buf[65536];
                ssize_t n;
                // Reads until the socket has nothing more or the stream ends. At the end n is 0,
                // so the append below adds nothing and the flag stops the loop.
                while (!c.ended && (n = ::recv(c.fd, buf, sizeof buf, 0)) != -1) {
                    if (n == 0) c.ended = true;
                    c.reply.append(buf, static_cast<size_t>(n));
                }
                // If ended is still false, the last call was the recv that returned -1, so errno
                // belongs to it. EAGAIN only means that no data is there yet.
                if (!c.ended && errno != EAGAIN) c.ended = true;  // a reset ends it too
            }
            for (const Client& c : clients)
                if (!c.ended) return false;
            return true;
        };
        EXPECT_TRUE(Pump(d.device, done, 200000));
        for (Client& c : clients) {
            // Two counts tell failures apart: a reply cut short raises ended but not whole, while
            // a connection that hangs raises neither.
            whole += c.ended && c.reply == c.request ? 1 : 0;
            ended += c.ended ? 1 : 0;
            ::close(c.fd);
        }
    }
    EXPECT_EQ(ended, kRequests);
    EXPECT_EQ(whole, kRequests);
    // Every server side has gone; only the listening slot is left.
    SNetStatistics st{};
    EXPECT_TRUE(Pump(d.device, [&] {
        d->GetStatistics(&st, sizeof st);
        return st.active == 1;
    }));
}

// The suite runs once for each row, and the row's name replaces the index in the test name, so a
// failure shows its back end directly.
INSTANTIATE_TEST_SUITE_P(Net, NetStreamBackEnd, ::testing::ValuesIn(kStreamBackEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetOutOfBand, UrgentBytesArriveApartWhenWatched) {
    // The stream back ends that watch exceptional conditions; out-of-band data is watched
    // only with the device's flag 4.
    for (const char* type : {"select", "poll", "epoll"}) {
        SCOPED_TRACE(type);
        RawListener listener;
        Recorder client;
        DeviceHolder d;
        ASSERT_EQ(d.Start(type, 4, 1), 0u);
        ASSERT_EQ(ConnectTo(d, listener.address, &client).code, 0u);
        const int peer = listener.Accept();
        ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));
        ASSERT_EQ(::send(peer, "ab", 2, 0), 2);
        // Ordinary data is taken in first, so the urgent byte sent next can't be confused with it.
        ASSERT_TRUE(Pump(d.device, [&] { return client.data == "ab"; }));
        ASSERT_EQ(::send(peer, "!", 1, MSG_OOB), 1);
        ASSERT_TRUE(Pump(d.device, [&] { return client.urgent == "!"; }));
        ::close(peer);
    }
}

// ----- device operations independent of the back end -----

int64_t g_fake_now = 1000;
// Time moves only when a test adds to the variable. The tests share it and never set it back, so
// they add intervals and don't rely on absolute values.
int64_t FakeClock() { return g_fake_now; }

TEST(NetDevice, StartRulesAndBackEndNames) {
    // The size is the caller's idea of the structure's length: 24 is accepted, while 20 gives 3
    // even with a valid type. Type names match without regard to case, as POLL shows.
    struct Case {
        const char* type;
        uint32_t size;
        uint32_t expected;
    } cases[] = {
        {"select", 24, 0}, {"POLL", 24, 0},    {"HIPERF", 24, 0}, {"epoll", 24, 0},
        {"udp", 24, 0},    {"epollet", 24, 3}, {"bogus", 24, 3},  {"select", 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DeviceHolder d;
        SDeviceConfig cfg;
        cfg.type = c.type;
        EXPECT_EQ(d->Start(&cfg, c.size), c.expected);
        if (c.expected == 0) {
            // A started device keeps its loop.
            EXPECT_EQ(d->Start(&cfg, c.size), 3u);
        }
    }
    DeviceHolder hiperf;
    EXPECT_EQ(hiperf.Start("hiperf"), 0u);
    // The configuration holds the name of the back end that was chosen, not the alias the caller
    // passed.
    EXPECT_STREQ(hiperf.impl()->config().type, "kqueue");
    DeviceHolder plain;
    // A null configuration is allowed and means the defaults checked below: select, 64 slots and a
    // wait of 10 ms.
    EXPECT_EQ(plain->Start(nullptr, 0), 0u);
    EXPECT_STREQ(plain.impl()->config().type, "select");
    EXPECT_EQ(plain.impl()->loop()->capacity, 64);
    EXPECT_EQ(plain.impl()->loop()->wait_ms, 10);
}

TEST(NetDevice, OperationsBeforeStart) {
    Recorder r;
    DeviceHolder d;
    ConnectionHandle h;
    auto* p = new TestProtocol(&r);
    // Before Start there is no loop to connect with, so the call answers 14 and the reference
    // stays here, to be released by the test.
    EXPECT_EQ(d->Connect(&h, Address("127.0.0.1:1"), p, nullptr, nullptr).code, 14u);
    p->Release();
    EXPECT_EQ(d->Update(), 14u);
    EXPECT_EQ(d->ReleaseUpdatingThread(), 0u);
    EXPECT_GT(d->NowMs(), 0);
    uint32_t n = 1;
    EXPECT_EQ(d->Send(kInvalidHandle, "x", &n, 0), 16u);
    void* out = nullptr;
    ovix::SIdRecord mc{0xded0f7bb, 1, kModuleId};
    // The id is the same in both queries and only the version changes, from 1 to 2, so the
    // differing results come from the version.
    EXPECT_EQ(d->QueryInterface(&mc, &out), 2u);
    mc.version = 2;
    EXPECT_EQ(d->QueryInterface(&mc, &out), 3u);
}

TEST(NetDevice, TimersFireOncePerPassAndEndWhenTheCallbackSaysSo) {
    DeviceHolder d;
    ASSERT_EQ(d.Start("select", 0, 0), 0u);
    d.impl()->loop()->set_clock(FakeClock);
    // The callback asks to go on while calls is below keep: the first call returns 1 < 2, true,
    // and the second 2 < 2, false, which ends the timer.
    struct Count {
        int calls = 0;
        int keep = 2;
        int32_t last_elapsed = 0;
    } count;
    // The lambda captures nothing, so that it can be passed as a plain function pointer; its state
    // travels through the user pointer.
    auto cb = [](IDevice*, int32_t elapsed, const char*, void* user) {
        auto* c = static_cast<Count*>(user);
        c->last_elapsed = elapsed;
        return ++c->calls < c->keep;
    };
    ASSERT_EQ(d->AddTimer(100, cb, "tick", &count), 0u);
    EXPECT_EQ(d->Update(), 0u);
    EXPECT_EQ(count.calls, 0);
    g_fake_now += 250;  // long overdue: still one call per pass
    EXPECT_EQ(d->Update(), 0u);
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(count.last_elapsed, 250);
    // The clock hasn't moved. The 250 covered more than two periods of 100, but the periods missed
    // are not made up in later passes.
    EXPECT_EQ(d->Update(), 0u);
    EXPECT_EQ(count.calls, 1);
    g_fake_now += 100;
    EXPECT_EQ(d->Update(), 0u);
    EXPECT_EQ(count.calls, 2);  // answered false: gone
    g_fake_now += 1000;
    EXPECT_EQ(d->Update(), 0u);
    EXPECT_EQ(count.calls, 2);
    // The timer has already ended itself, so even a request that names no callback, name or user
    // finds nothing and gets 8.
    EXPECT_EQ(d->RemoveTimer(nullptr, nullptr, nullptr), 8u);

    int a = 0, b = 0;
    auto never = [](IDevice*, int32_t, const char*, void*) { return true; };
    ASSERT_EQ(d->AddTimer(10, never, "x", &a), 0u);
    ASSERT_EQ(d->AddTimer(10, never, "y", &a), 0u);
    ASSERT_EQ(d->AddTimer(10, never, "z", &b), 0u);
    // Null fields match anything, so the address of a selects both "x" and "y". The result is 8
    // although two timers go, so the count, down from 3 to 1, is what shows the removal.
    EXPECT_EQ(d->RemoveTimers(nullptr, nullptr, &a), 8u);
    EXPECT_EQ(d.impl()->loop()->timer_count(), 1u);
    EXPECT_EQ(d->RemoveTimer(nullptr, "z", nullptr), 0u);
    EXPECT_EQ(d.impl()->loop()->timer_count(), 0u);
}

TEST(NetDevice, IdleTimeoutRemovesTheConnection) {
    Recorder client;
    DeviceHolder d;
    ASSERT_EQ(d.Start("select", 0, 1), 0u);
    // The clock is replaced before the connection exists, so the times the loop keeps for it come
    // from the same clock as later comparisons.
    d.impl()->loop()->set_clock(FakeClock);
    RawListener listener;
    ConnectionHandle h;
    auto* p = new TestProtocol(&client);
    SConnectionInfo info{};
    info.idle_timeout_ms = 500;
    SConnectOptions o;
    o.info = &info;
    o.info_size = sizeof info;
    ASSERT_EQ(d->Connect(&h, listener.address, p, nullptr, &o).code, 0u);
    const int peer = listener.Accept();
    ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));
    EXPECT_FALSE(client.disconnected());
    // Up to here the clock stood still, so connecting used up none of the idle time. The step of
    // 1000 then exceeds the limit of 500.
    g_fake_now += 1000;
    ASSERT_TRUE(Pump(d.device, [&] { return client.disconnected(); }));
    EXPECT_EQ(client.disconnect_reason, 2);  // timeout
    SNetStatistics st{};
    d->GetStatistics(&st, sizeof st);
    EXPECT_EQ(st.timeouts, 1);
    ::close(peer);
}

TEST(NetDevice, ConnectLeavesReferencesWithTheCallerOnFailure) {
    Recorder r;
    DeviceHolder d;
    ASSERT_EQ(d.Start("select"), 0u);
    auto* refusing = new TestProtocol(&r, true);
    ILayer* layer = nullptr;
    ovix::SIdRecord id{kClassMasterLayer, 1, kModuleId};
    ASSERT_EQ(CreateInstance(&id, reinterpret_cast<void**>(&layer)), 0u);
    ConnectionHandle h;
    EXPECT_EQ(d->Connect(&h, Address("127.0.0.1:1"), refusing, layer, nullptr).code, 22u);
    // The count is still 1, so the failed call kept no reference to the protocol, and the test
    // must release both protocol and layer itself.
    EXPECT_EQ(refusing->ref_count(), 1);
    EXPECT_EQ(h, kInvalidHandle);
    refusing->Release();
    layer->Release();

    SConnectOptions udp;
    udp.kind = 1;
    udp.flags = 2;  // broadcast needs an IPv4 target
    auto* p = new TestProtocol(&r);
    EXPECT_EQ(d->Connect(&h, Address("[::1]:9"), p, nullptr, &udp).code, 3u);
    SConnectOptions bad;
    bad.kind = 2;
    // The same protocol is used for a second attempt, since the first failure left it with the
    // test. It is released once, after both.
    EXPECT_EQ(d->Connect(&h, Address("127.0.0.1:9"), p, nullptr, &bad).code, 3u);
    EXPECT_EQ(d.impl()->loop()->last_error, EPROTOTYPE);
    p->Release();
}

TEST(NetDevice, ListenChecksTransportsAgainstTheDeviceType) {
    DeviceHolder sel, udp;
    ASSERT_EQ(sel.Start("select"), 0u);
    ASSERT_EQ(udp.Start("udp"), 0u);
    struct Factory : IProtocolFactory, oxa::pointers::reference_counted {
        IProtocol* Create(const Address&) override { return nullptr; }
        void SetAddress(const Address&) override {}
        uint32_t AddRef() override { return add_ref(); }
        uint32_t Release() override { return release(); }
    };
    // No Listen call below succeeds, so the factory stays with the test until the Release at the
    // end, and Create returning null has no effect.
    auto* f = new Factory;
    IListener* l = nullptr;
    SListenOptions o;
    o.kind = 1;
    EXPECT_EQ(sel->Listen(&l, Address("127.0.0.1:0"), f, nullptr, 0, &o, nullptr), 3u);
    o.kind = 0;
    EXPECT_EQ(udp->Listen(&l, Address("127.0.0.1:0"), f, nullptr, 0, &o, nullptr), 3u);
    o.kind = 2;
    EXPECT_EQ(sel->Listen(&l, Address("127.0.0.1:0"), f, nullptr, 0, &o, nullptr), 22u);
    // The kind is still 2, which gave 22 just before. Getting 4 now shows that the missing result
    // pointer is noticed ahead of the kind.
    EXPECT_EQ(sel->Listen(nullptr, Address("127.0.0.1:0"), f, nullptr, 0, &o, nullptr), 4u);
    f->Release();
}

// ----- the loop itself -----

class CountingHandler : public Handler {
public:
    // The log belongs to the test and is declared before the loop, so it outlives the handlers and
    // can be read after a connection has gone.
    explicit CountingHandler(std::vector<std::string>* log) : log_(log) {}
    void OnConnect() override { log_->push_back("connect"); }
    void OnReceive(const uint8_t*, uint32_t n) override { log_->push_back("receive"); }
    void OnSent() override { log_->push_back("sent"); }
    void OnSendDrained() override { log_->push_back("drained"); }
    void OnClose() override { log_->push_back("close"); }
    void OnError(int32_t) override { log_->push_back("error"); }
    void OnTimeout() override { log_->push_back("timeout"); }

private:
    std::vector<std::string>* log_;
};

TEST(NetCoreLoop, StaleHandlesNeverReachTheNextConnectionInTheSlot) {
    std::vector<std::string> log;
    CoreDevice_Select loop;
    ASSERT_TRUE(loop.Init(1, 65535, 0));
    loop.wait_ms = 0;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const ConnectionHandle first =
        loop.AddConnection(nullptr, fds[0], new CountingHandler(&log), CoreDevice::STATE_CONNECTED);
    ASSERT_NE(first.index, -1);
    // A full table refuses the connection; the handler stays with the caller.
    CountingHandler refused(&log);
    EXPECT_EQ(loop.AddConnection(nullptr, fds[1], &refused, CoreDevice::STATE_CONNECTED),
              kInvalidHandle);
    // Nothing is queued, and the event is recorded by the Update that follows. Freeing the table's
    // one slot is what forces the next connection to reuse it.
    EXPECT_TRUE(loop.Close(&first, true, true));
    loop.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"close"}));
    const ConnectionHandle second =
        loop.AddConnection(nullptr, fds[1], new CountingHandler(&log), CoreDevice::STATE_CONNECTED);
    EXPECT_EQ(second.index, first.index);
    // The index is the same as that of the live connection, so the lookup must tell handles apart
    // by more than the index. Send and Close have to refuse the old handle as well.
    EXPECT_EQ(loop.GetSlot(&first), nullptr);
    EXPECT_EQ(loop.Send(&first, "x", 1, 0), -1);
    EXPECT_FALSE(loop.Close(&first, true, true));
    EXPECT_NE(loop.GetSlot(&second), nullptr);

    CoreDevice_Select empty;
    ASSERT_TRUE(empty.Init(0, 65535, 0));
    // A table with no slots starts without error but can't take a connection, so the call fails
    // even before a descriptor would matter.
    EXPECT_EQ(empty.AddConnection(nullptr, 0, nullptr, CoreDevice::STATE_CONNECTED),
              kInvalidHandle);
    CoreDevice_Select full;
    // A capacity of -1 is accepted and becomes 65535, unlike 0, which stays an empty table.
    ASSERT_TRUE(full.Init(-1, 65535, 0));
    EXPECT_EQ(full.capacity, 65535);
}

TEST(NetCoreLoop, CloseWithQueuedDataSendsEverythingFirst) {
    std::vector<std::string> log;
    CoreDevice_Poll loop;
    ASSERT_TRUE(loop.Init(4, 65535, 0));
    loop.wait_ms = 1;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const ConnectionHandle h =
        loop.AddConnection(nullptr, fds[0], new CountingHandler(&log), CoreDevice::STATE_CONNECTED);
    ASSERT_EQ(loop.Send(&h, "payload", 7, 0), 7);
    // Close returns true at once, but the slot remains until the queued bytes are out, so the
    // handle stays valid for the loop below.
    EXPECT_TRUE(loop.Close(&h, false, true));
    // The number of passes is limited, so a connection that never finishes fails the checks below
    // instead of hanging the test.
    for (int i = 0; i < 10 && loop.GetSlot(&h) != nullptr; ++i) loop.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"sent", "drained", "close"}));
    EXPECT_EQ(loop.GetSlot(&h), nullptr);
    char buf[8] = {};
    // The buffer has eight zeroed bytes and seven are received, so the last zero ends the string
    // for the comparison after it.
    EXPECT_EQ(::recv(fds[1], buf, sizeof buf, 0), 7);
    EXPECT_STREQ(buf, "payload");
    ::close(fds[1]);
}

TEST(NetCoreLoop, DescriptorsBeyondTheSelectLimitFailInsteadOfBeingIgnored) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // F_DUPFD gives the lowest free number from 1500 up, which is beyond what an fd_set of the
    // usual 1024 entries can hold.
    const int high = ::fcntl(fds[0], F_DUPFD, 1500);
    if (high < 0) GTEST_SKIP() << "descriptor limit below 1500";
    ::close(fds[0]);
    for (const char* type : {"select", "epoll"}) {
        SCOPED_TRACE(type);
        std::vector<std::string> log;
        std::unique_ptr<CoreDevice> loop(MakeBackEnd(type));
        ASSERT_TRUE(loop->Init(4, 65535, 0));
        loop->wait_ms = 0;
        // Each back end is handed a duplicate of its own, so high stays with the test for the
        // check after the loop.
        const int fd = ::fcntl(high, F_DUPFD, 1500);
        loop->AddConnection(nullptr, fd, new CountingHandler(&log), CoreDevice::STATE_CONNECTED);
        loop->Update();
        EXPECT_EQ(log, (std::vector<std::string>{"error"}));
    }
    pollfd p{high, POLLIN, 0};
    // As with poll, an entry that has an event set counts in the result, so the unusable
    // descriptor gives 1 and not an error return.
    EXPECT_EQ(EmuPoll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLNVAL);
    ::close(high);
    ::close(fds[1]);
}

// ----- the datagram back end -----

struct RawUdp {
    int fd = -1;
    Address address;
    RawUdp() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        GetLocalAddress(fd, &address);
        // Several large datagrams may arrive before the reader gets to run, and UDP drops what
        // finds no room. The 4 MiB is a request that the system may cut down.
        int big = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    }
    ~RawUdp() { ::close(fd); }
};

TEST(NetDatagramBackEnd, ConnectedUdpSendsReceivesAndSplitsOversizedDatagrams) {
    Recorder client;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    RawUdp peer;
    ConnectionHandle h;
    auto* p = new TestProtocol(&client);
    SConnectOptions o;
    o.kind = 1;
    ASSERT_EQ(d->Connect(&h, peer.address, p, nullptr, &o).code, 0u);
    ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));

    // An IPv4 datagram carries at most 65507 bytes. Three of them hold 196521, so 200000 bytes
    // need at least four, while 60000 fit into one.
    struct Case {
        size_t size;
        size_t datagrams_at_least;
    } cases[] = {{5, 1}, {60000, 1}, {200000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string payload = RandomText(c.size, 7);
        size_t received = 0, datagrams = 0;
        std::string got;
        // Reading runs beside the sending, so the receive buffer is emptied while the loop is
        // still at work. The counters are checked only after join.
        std::thread reader([&] {
            std::vector<char> buf(70000);
            // A lost datagram would leave recv waiting for ever; after five seconds the reader
            // gives up and the byte count shows the loss.
            timeval tv{5, 0};
            ::setsockopt(peer.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            while (received < c.size) {
                const ssize_t n = ::recv(peer.fd, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                got.append(buf.data(), static_cast<size_t>(n));
                received += static_cast<size_t>(n);
                ++datagrams;
            }
        });
        uint32_t n = static_cast<uint32_t>(c.size);
        ASSERT_EQ(d->Send(h, payload.data(), &n, 0), 0u);
        for (int i = 0; i < 5; ++i) d->Update();
        reader.join();
        EXPECT_EQ(received, c.size);
        EXPECT_GE(datagrams, c.datagrams_at_least);
        EXPECT_TRUE(got == payload);
    }

    // A datagram back to the client's own port arrives through the loop.
    Address local;
    // The client never chose a port, so the address to answer to is read from the descriptor in
    // its slot.
    ASSERT_TRUE(GetLocalAddress(d.impl()->loop()->GetSlot(&h)->fd, &local));
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    local.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len);
    ASSERT_EQ(::sendto(peer.fd, "pong", 4, 0, reinterpret_cast<sockaddr*>(&ss), len), 4);
    ASSERT_TRUE(Pump(
        d.device, [&] { return client.data == "pong"; }, 1000));
}

TEST(NetDatagramBackEnd, BroadcastOpensOnlyForIPv4) {
    Recorder client;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    RawUdp peer;
    ConnectionHandle h;
    SConnectOptions o;
    o.kind = 1;
    o.flags = 2 | 4;
    // The first Connect fails and leaves the protocol with the test, so the same object can be
    // used for the second one.
    auto* p = new TestProtocol(&client);
    EXPECT_EQ(d->Connect(&h, Address("[::1]:5000"), p, nullptr, &o).code, 3u);
    // To a unicast IPv4 target the broadcast socket sends with sendto.
    ASSERT_EQ(d->Connect(&h, peer.address, p, nullptr, &o).code, 0u);
    ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));
    uint32_t n = 3;
    ASSERT_EQ(d->Send(h, "hey", &n, 0), 0u);
    for (int i = 0; i < 3; ++i) d->Update();
    char buf[8];
    // MSG_DONTWAIT makes a datagram that never came fail the check at once instead of blocking the
    // test.
    EXPECT_EQ(::recv(peer.fd, buf, sizeof buf, MSG_DONTWAIT), 3);
}

TEST(NetSockets, OptionLimits) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // An IPv4 hop limit is one byte, so 256 can't be set. With the flag true, 0 is refused as well
    // and 1 is the lowest value tried that passes.
    EXPECT_FALSE(SetHopLimit(fd, kFamilyIPv4, false, 256));
    EXPECT_FALSE(SetHopLimit(fd, kFamilyIPv4, true, 0));
    EXPECT_FALSE(SetHopLimit(fd, 7, false, 5));
    EXPECT_TRUE(SetHopLimit(fd, kFamilyIPv4, true, 1));
    uint32_t size = 0;
    EXPECT_TRUE(MaxDatagramSize(fd, &size));
    EXPECT_EQ(size, 65563u);
    EXPECT_FALSE(IsListening(fd));
    EXPECT_TRUE(QueryListening(fd));
    // Starting from 5 shows that the function really writes the result; a call that left the
    // variable alone would fail the comparison with 0.
    int err = 5;
    EXPECT_TRUE(GetSocketError(fd, &err));
    EXPECT_EQ(err, 0);
    ::close(fd);
}

TEST(NetPlatform, SigpipeIsIgnored) {
    ASSERT_TRUE(kSigpipeIgnored);
    struct sigaction now {};
    // With a null new action the call only reads the current handling and changes nothing.
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace

// The loop keeps its own copy of a caller's connection record, cut to the size the caller
// announced; a record too short to hold the descriptor must not leave part of one behind.
TEST(NetConnectionInfo, KeptCopyIsCutToTheAnnouncedSize) {
    // The rows cover the edges: a negative size counts as 0, a size of 2 ends inside the four-byte
    // descriptor, and 4000 is cut to the record's 168 bytes.
    struct Case {
        int32_t size;
        size_t copied;  // bytes taken from the caller's record
        bool keeps_fd;  // the descriptor comes from the caller, otherwise it is -1
    };
    const Case cases[] = {
        {-5, 0, false},   {0, 0, false},    {2, 2, false},     {4, 4, true},
        {100, 100, true}, {168, 168, true}, {4000, 168, true},
    };
    alignas(SConnectionInfo) uint8_t source[2 * sizeof(SConnectionInfo)];
    // Within the 168 bytes of a record no value repeats, so a byte copied to the wrong place is
    // noticed.
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<uint8_t>(i);
    int32_t source_fd;
    std::memcpy(&source_fd, source, sizeof source_fd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SListenOptions o;
        o.info = reinterpret_cast<SConnectionInfo*>(source);
        o.info_size = c.size;
        SConnectionInfo copy;
        // The filling makes bytes that were never written visible: what the caller didn't supply
        // must come back as zero, not as 0xAA.
        std::memset(static_cast<void*>(&copy), 0xAA, sizeof copy);
        ASSERT_TRUE(KeepConnectionInfo(o, &copy));
        // The options now point at the copy with its full size, so the caller's record is no
        // longer needed through them.
        EXPECT_EQ(o.info, &copy);
        EXPECT_EQ(o.info_size, 168);
        EXPECT_EQ(copy.fd, c.keeps_fd ? source_fd : -1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
        // The descriptor was checked above, so the comparison starts after its four bytes. For a
        // size of 100, bytes 4 to 99 match the source and 100 to 167 are zero.
        for (size_t i = 4; i < sizeof copy; ++i)
            ASSERT_EQ(bytes[i], i < c.copied ? source[i] : uint8_t{0}) << i;
    }
    SConnectOptions none;
    SConnectionInfo untouched;
    // With no record in the options the function answers false, and the pointer stays null instead
    // of being turned to the unused copy.
    EXPECT_FALSE(KeepConnectionInfo(none, &untouched));
    EXPECT_EQ(none.info, nullptr);
}
