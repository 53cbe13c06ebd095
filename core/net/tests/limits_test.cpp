// The device's memory limits: the cap on a connection's queued output with the count of what
// is still unsent, and the budget that framings' bodies share across all connections.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <oxalib/hash.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framing_testing.h"
#include "kestrov/testing.h"
#include "ovixnet/framing.h"
#include "ovixnet/listeners.h"
#include "ovixnet/module_services.h"
#include "ovixnet/platform_features.h"

using namespace nettest;

namespace {

const bool kLimitsSigpipeIgnored = [] {
    ovix::mp::util::InitPlatformFeatures();
    return true;
}();

// A listening socket whose accepted peers the test reads from (or not) by hand.
struct QuietListener {
    int fd = -1;
    Address address;
    QuietListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        ::listen(fd, 16);
        GetLocalAddress(fd, &address);
    }
    ~QuietListener() { ::close(fd); }
    // The next peer, non-blocking, with a small receive buffer so that little waits in the
    // system on its side.
    int Accept() {
        const int peer = ::accept(fd, nullptr, nullptr);
        int small = 16384;
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::fcntl(peer, F_SETFL, O_NONBLOCK);
        return peer;
    }
};

std::string Numbered(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) >> 3);
    return s;
}

SDeviceLimits Limits(uint64_t send_queue, uint64_t bodies) {
    SDeviceLimits l;
    l.send_queue_bytes = send_queue;
    l.held_body_bytes = bodies;
    return l;
}

// A peer that never reads fills the connection's queue up to the cap and no further: past it
// every way of writing answers 29 and queues nothing; what was queued before arrives whole
// and in order once the peer reads, and the count of unsent bytes falls to 0.
TEST(NetSendQueue, CapRefusesWritesPastItAndLosesNothingQueued) {
    for (const char* type : {"kqueue", "poll", "select"}) {
        SCOPED_TRACE(type);
        Recorder client;  // outlives the device, which reports the end to it
        DeviceHolder d;
        ASSERT_EQ(d.Start(type, 0, 1), 0u);
        constexpr uint64_t kCap = 1 << 20;
        const SDeviceLimits limits = Limits(kCap, 0);
        ASSERT_EQ(d->SetLimits(&limits, sizeof limits), 0u);
        QuietListener listener;
        auto* p = new TestProtocol(&client);
        SConnectOptions o;
        o.send_buffer_size = 16384;
        ConnectionHandle h;
        ASSERT_EQ(d->Connect(&h, listener.address, p, nullptr, &o).code, 0u);
        const int peer = listener.Accept();
        ASSERT_TRUE(Pump(d.device, [&] { return client.connected(); }));

        // Writes of 64 KiB, with passes between them, until the cap refuses one.
        std::string accepted;
        uint32_t code = 0;
        for (unsigned i = 0; i < 1000 && code == 0; ++i) {
            const std::string chunk = Numbered(65536, i);
            uint32_t n = static_cast<uint32_t>(chunk.size());
            code = d->Send(h, chunk.data(), &n, 0);
            if (code == 0) {
                accepted += chunk;
                for (int k = 0; k < 3; ++k) d->Update();
            } else {
                EXPECT_EQ(n, 0u);
            }
        }
        ASSERT_EQ(code, 29u);
        uint64_t queued = 0;
        ASSERT_EQ(d->GetQueuedBytes(h, &queued), 0u);
        EXPECT_LE(queued, kCap);
        EXPECT_GT(queued + 65536, kCap);
        // The other ways of writing are refused the same way and queue nothing.
        ByteBuffer big(0, 0);
        big.write(Numbered(65536, 7).data(), 65536);
        uint32_t taken = 5;
        EXPECT_EQ(d->SendBuffer(h, big, &taken, 0), 29u);
        EXPECT_EQ(taken, 0u);
        IDevice::WriteSession* ws = nullptr;
        EXPECT_EQ(d->AcquireWriteSession(&ws, h, 65536, 0), 29u);
        ASSERT_EQ(d->AcquireWriteSession(&ws, h, 0, 0), 0u);
        EXPECT_EQ(d->AppendWriteSession(ws, big.data(), 65536), 29u);
        ASSERT_EQ(d->AppendWriteSession(ws, "tail", 4), 0u);
        ASSERT_EQ(d->ReleaseWriteSession(ws), 0u);
        accepted += "tail";
        uint64_t after = 0;
        ASSERT_EQ(d->GetQueuedBytes(h, &after), 0u);
        EXPECT_EQ(after, queued + 4);

        // The peer reads: everything accepted arrives, in order, and the queue empties.
        std::string got;
        auto drained = [&] {
            char buf[65536];
            ssize_t n;
            while ((n = ::recv(peer, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
            uint64_t left = 1;
            d->GetQueuedBytes(h, &left);
            return got.size() >= accepted.size() && left == 0;
        };
        ASSERT_TRUE(Pump(d.device, drained, 200000));
        EXPECT_TRUE(got == accepted);
        uint32_t n = 3;
        EXPECT_EQ(d->Send(h, "abc", &n, 0), 0u);
        EXPECT_EQ(d->GetQueuedBytes(kInvalidHandle, &after), 16u);
        EXPECT_EQ(d->GetQueuedBytes(h, nullptr), 3u);
        ::close(peer);
    }
}

// A framing's write past the cap answers 29 as well, and the connection stays usable.
TEST(NetSendQueue, FramingWritesAnswerTheCap) {
    LinkOf<CProtocolV1, kClassProtocolV1> l;
    const SDeviceLimits limits = Limits(100, 0);
    ASSERT_EQ(l.d->SetLimits(&limits, sizeof limits), 0u);
    Packet p;
    p.opcode = 1;
    p.write(std::string(200, 'x').data(), 200);
    EXPECT_EQ(l.v1->Write(p), 29);
    Packet small;
    small.opcode = 2;
    small.write("ok", 2);
    EXPECT_EQ(l.v1->Write(small), 0);
    ASSERT_TRUE(l.WaitPeerBytes(9));
    EXPECT_EQ(l.peer.data.size(), 9u);
}

TEST(NetDeviceLimits, SetAndReadBack) {
    DeviceHolder d;
    SDeviceLimits got;
    ASSERT_EQ(d->GetLimits(&got, sizeof got), 0u);
    EXPECT_EQ(got.send_queue_bytes, uint64_t{64} << 20);
    EXPECT_EQ(got.held_body_bytes, uint64_t{256} << 20);
    EXPECT_EQ(got.buffer_keep_bytes, uint32_t{2} << 20);
    const SDeviceLimits set = Limits(123, 456);
    EXPECT_EQ(d->SetLimits(&set, sizeof set - 1), 3u);
    EXPECT_EQ(d->SetLimits(nullptr, sizeof set), 3u);
    ASSERT_EQ(d->SetLimits(&set, sizeof set), 0u);
    ASSERT_EQ(d.Start("select", 0, 1), 0u);
    ASSERT_EQ(d->GetLimits(&got, sizeof got), 0u);
    EXPECT_EQ(got.send_queue_bytes, 123u);
    EXPECT_EQ(got.held_body_bytes, 456u);
    EXPECT_EQ(d.impl()->loop()->send_queue_limit, 123u);
}

// One framing connection to a raw peer that sends frames by hand.
struct FramedPeer {
    int peer = -1;
    Seen seen;
    CProtocolV1* v1 = nullptr;
    ConnectionHandle handle = kInvalidHandle;
    void Open(DeviceHolder& d, QuietListener& listener) {
        ovix::SIdRecord id{kClassProtocolV1, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u);
        v1 = static_cast<CProtocolV1*>(static_cast<IProtocol*>(out));
        v1->AddRef();  // one for the device, one for the test
        SConnectOptions o;
        ASSERT_EQ(d->Connect(&handle, listener.address, v1, new RecLayer(&seen), &o).code, 0u);
        peer = listener.Accept();
        ASSERT_TRUE(Pump(d.device, [&] { return v1->state() == 1; }));
    }
    ~FramedPeer() {
        if (peer != -1) ::close(peer);
        if (v1 != nullptr) v1->Release();
    }
    void Put(const std::string& bytes) const {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Whether the device closed the connection (the peer reads its end).
    bool Closed() const {
        char b;
        return ::recv(peer, &b, 1, 0) == 0;
    }
};

std::string Header(uint16_t opcode, const std::string& body) {
    uint8_t h[7];
    framing::BuildHeaderV1(h, static_cast<uint32_t>(body.size()), opcode,
                           oxa::hash::crc7(body.data(), static_cast<uint32_t>(body.size()), 0));
    return std::string(reinterpret_cast<char*>(h), 7);
}

// Bodies being gathered share one budget across the device's connections: a header whose
// body would take it beyond the limit drops that connection (as an oversized body does),
// the others go on, and a delivered body gives its share back.
TEST(NetFramingBodies, HeldBodiesAreCappedAcrossConnections) {
    DeviceHolder d;
    ASSERT_EQ(d.Start("select", 0, 1), 0u);
    const SDeviceLimits limits = Limits(0, 1000000);
    ASSERT_EQ(d->SetLimits(&limits, sizeof limits), 0u);
    QuietListener listener;
    auto peers = std::make_unique<FramedPeer[]>(4);
    for (int i = 0; i < 4; ++i) peers[i].Open(d, listener);
    const std::string body = Numbered(400000, 3);
    // Two bodies of 400,000 fit; the third would hold 1,200,000.
    for (int i = 0; i < 3; ++i) {
        peers[i].Put(Header(static_cast<uint16_t>(i), body) + body.substr(0, 1000));
        ASSERT_TRUE(Pump(d.device, [&] {
            return d.impl()->held_body_bytes() == (i < 2 ? 400000u * (i + 1) : 800000u) &&
                   (i < 2 || peers[2].v1->state() == 2);
        }));
    }
    EXPECT_TRUE(peers[2].Closed());
    // The first body completes: delivered, and its share is free for the fourth peer.
    peers[0].Put(body.substr(1000));
    ASSERT_TRUE(Pump(d.device, [&] { return peers[0].seen.packets.size() == 1; }));
    EXPECT_TRUE(peers[0].seen.packets[0].second == body);
    EXPECT_EQ(d.impl()->held_body_bytes(), 400000u);
    peers[3].Put(Header(3, body) + body);
    peers[1].Put(body.substr(1000));
    ASSERT_TRUE(Pump(d.device, [&] {
        return peers[1].seen.packets.size() == 1 && peers[3].seen.packets.size() == 1;
    }));
    EXPECT_TRUE(peers[1].seen.packets[0].second == body);
    EXPECT_TRUE(peers[3].seen.packets[0].second == body);
    EXPECT_EQ(d.impl()->held_body_bytes(), 0u);
    EXPECT_EQ(peers[1].v1->state(), 1);
    // A connection that ends in the middle of a body gives its share back too.
    peers[1].Put(Header(5, body) + body.substr(0, 10));
    ASSERT_TRUE(Pump(d.device, [&] { return d.impl()->held_body_bytes() == 400000u; }));
    ::close(peers[1].peer);
    peers[1].peer = -1;
    ASSERT_TRUE(Pump(d.device, [&] { return d.impl()->held_body_bytes() == 0u; }));
}

// Bodies above CDevice::kSmallBodyBytes take at most seven eighths of the budget; the last
// eighth is open to small bodies only, and nothing goes beyond the budget itself.
TEST(NetFramingBodies, BigBodiesLeaveTheLastEighthToSmallOnes) {
    DeviceHolder d;
    const SDeviceLimits limits = Limits(0, 1 << 20);
    ASSERT_EQ(d->SetLimits(&limits, sizeof limits), 0u);
    constexpr uint64_t kSmall = CDevice::kSmallBodyBytes;
    constexpr uint64_t kSevenEighths = (1 << 20) - (1 << 17);
    struct Step {
        uint64_t bytes;
        bool held;
        uint64_t after;  // the device's count of held bytes after the step
    };
    const Step steps[] = {
        {kSevenEighths + 1, false, 0},                      // a big body past its share
        {kSmall + 1, true, kSmall + 1},                     // the smallest big body
        {kSevenEighths - kSmall - 1, true, kSevenEighths},  // big bodies fill their share
        {kSmall + 1, false, kSevenEighths},                 // and no more
        {kSmall, true, kSevenEighths + kSmall},             // small ones take the rest
        {kSmall, true, 1 << 20},                            // up to the budget
        {1, false, 1 << 20},                                // and not past it
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytes);
        EXPECT_EQ(d.impl()->HoldBody(step.bytes), step.held);
        EXPECT_EQ(d.impl()->held_body_bytes(), step.after);
    }
    d.impl()->ReleaseBody(1 << 20);
    // Without a budget every body is held.
    const SDeviceLimits off = Limits(0, 0);
    ASSERT_EQ(d->SetLimits(&off, sizeof off), 0u);
    EXPECT_TRUE(d.impl()->HoldBody(uint64_t{1} << 40));
    d.impl()->ReleaseBody(uint64_t{1} << 40);
    EXPECT_EQ(d.impl()->held_body_bytes(), 0u);
}

// The server of the test below: every packet is answered with its body's length as text.
class LengthReply : public NullLayer {
public:
    void OnConnect(IDevice*, IWritable* writer, ConnectionHandle, const Address&) override {
        writer_ = writer;
    }
    int OnPacket(const Packet& p) override {
        Packet reply;
        reply.opcode = p.opcode;
        const std::string text = std::to_string(p.size());
        reply.write(text.data(), static_cast<uint32_t>(text.size()));
        return writer_ != nullptr ? writer_->Write(reply) : 0;
    }

private:
    IWritable* writer_ = nullptr;
};

class LengthReplies : public ILayerFactory, public oxa::pointers::reference_counted {
public:
    ILayer* Create(const Address&) override { return new LengthReply; }
    void SetAddress(const Address&) override {}
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
};

// A client on loopback with a non-blocking socket; what the server sends back is kept.
struct RawClient {
    int fd = -1;
    std::string got;
    explicit RawClient(const Address& to) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        to.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len);
        fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    // Sends all of `bytes` while the device runs; false when the server closed the
    // connection first (or the passes ran out).
    bool Send(IDevice* d, const std::string& bytes) const {
        size_t at = 0;
        bool failed = false;
        const bool done = Pump(
            d,
            [&] {
                while (at < bytes.size()) {
                    const ssize_t n =
                        ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                    if (n > 0) {
                        at += static_cast<size_t>(n);
                    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        return false;
                    } else {
                        failed = true;
                        break;
                    }
                }
                return true;
            },
            200000);
        return done && !failed;
    }
    // Reads what is waiting; true once the server has closed the connection.
    bool Closed() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                continue;
            }
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    // The body of the first whole V1 frame received, once there is one.
    bool Reply(std::string* body) {
        Closed();
        if (got.size() < 7) return false;
        uint32_t length = 0;
        uint16_t opcode = 0;
        uint8_t check = 0;
        if (!framing::ParseHeaderV1(reinterpret_cast<const uint8_t*>(got.data()), &length, &opcode,
                                    &check) ||
            got.size() < 7 + length)
            return false;
        *body = got.substr(7, length);
        return true;
    }
};

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it is missing.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Peers that announce the largest V1 bodies and send all of them but the last byte, more of
// them than the device's default budget holds, cannot shut out a fresh peer's small request:
// the bodies that do not fit are refused, each closing its own connection with a log line, the
// others stay held, and the small request is answered. What the process holds for them stays
// within a quarter above the budget (the kernel keeps the test's unsent bytes; the test's own
// copy is counted in the starting point); and the held bodies still complete.
TEST(NetFramingSlowPeers, BigBodiesAtTheCapLeaveRoomForSmallRequests) {
    struct Sink {
        std::vector<std::string> lines;
    } sink;
    SModuleConfig config;
    config.log = [](int32_t, const char* text, void* user) {
        static_cast<Sink*>(user)->lines.emplace_back(text);
    };
    config.log_user = &sink;
    config.reserved2 = 0x0202;
    ASSERT_EQ(Init(&config, sizeof config), 0u);
    struct Stop {
        ~Stop() { Exit(); }
    } stop;

    constexpr int kSlowPeers = 32;
    constexpr uint32_t kBody = kFrameV1MaxBody - 1;  // 8 MiB - 2
    const std::string body = Numbered(kBody, 5);
    const std::string slow = Header(1, body) + body.substr(0, kBody - 1);
    {
        DeviceHolder d;
        ASSERT_EQ(d.Start("kqueue", 0, 1), 0u);
        SDeviceLimits limits;
        ASSERT_EQ(d->GetLimits(&limits, sizeof limits), 0u);
        const uint64_t cap = limits.held_body_bytes;
        const std::string small = Numbered(100, 9);
        // Without a share kept back, the slow bodies would leave too little for it.
        ASSERT_GT(uint64_t{kBody} * kSlowPeers + small.size(), cap);
        ovix::SIdRecord id{kClassProtocolV1Factory, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u);
        IListener* listener = nullptr;
        ASSERT_EQ(d->Listen(&listener, Address("127.0.0.1:0"), static_cast<IProtocolFactory*>(out),
                            new LengthReplies, 1, nullptr, nullptr),
                  0u);
        const Address at = dynamic_cast<ListenerTCP*>(listener)->port()->BoundAddress();

        // The peak from here on is what the bodies cost.
        bool peak_reset = false;
        if (const int f = ::open("/proc/self/clear_refs", O_WRONLY); f != -1) {
            peak_reset = ::write(f, "5", 1) == 1;
            ::close(f);
        }
        const long base_kib = StatusKiB("VmRSS");
        ASSERT_GT(base_kib, 0);

        std::vector<std::unique_ptr<RawClient>> held, refused;
        for (int i = 0; i < kSlowPeers; ++i) {
            auto peer = std::make_unique<RawClient>(at);
            const uint64_t before = d.impl()->held_body_bytes();
            SNetStatistics stats{};
            d->GetStatistics(&stats, sizeof stats);
            const uint64_t received = stats.received_total;
            peer->Send(d.device, slow);
            // Either the server took in every byte, holding the body, or it closed the
            // connection.
            bool is_held = false;
            ASSERT_TRUE(Pump(
                d.device,
                [&] {
                    d->GetStatistics(&stats, sizeof stats);
                    is_held = d.impl()->held_body_bytes() == before + kBody &&
                              stats.received_total == received + slow.size();
                    return is_held || peer->Closed();
                },
                200000))
                << i;
            (is_held ? held : refused).push_back(std::move(peer));
            EXPECT_LE(d.impl()->held_body_bytes(), cap);
        }
        EXPECT_FALSE(held.empty());
        EXPECT_FALSE(refused.empty());
        EXPECT_EQ(d.impl()->held_body_bytes(), uint64_t{kBody} * held.size());
        int refusals = 0;
        for (const std::string& line : sink.lines)
            refusals += line.find("does not fit") != std::string::npos;
        EXPECT_EQ(refusals, static_cast<int>(refused.size()));

        // What the held bodies cost the process stays within a quarter above the cap (the
        // rest is the connections' read buffers), far from the twice as much that buffers
        // grown step by step leave behind.
        // Under the sanitizers the process also holds their shadow of every block and the
        // blocks they keep back after a free: its size says nothing about the server's.
        const long cap_kib = static_cast<long>(cap >> 10);
        const long rss_kib = StatusKiB("VmRSS") - base_kib;
        const long peak_kib = StatusKiB("VmHWM") - base_kib;
        if (!kestrov::testing::UnderSanitizers()) {
            EXPECT_LE(rss_kib, cap_kib + cap_kib / 4);
            if (peak_reset) {
                EXPECT_LE(peak_kib, cap_kib + cap_kib / 4);
            }
        }
        RecordProperty("held_kib", std::to_string(d.impl()->held_body_bytes() >> 10));
        RecordProperty("rss_above_start_kib", std::to_string(rss_kib));
        RecordProperty("peak_above_start_kib", peak_reset ? std::to_string(peak_kib) : "-");

        // A fresh peer's small request is answered, and so is a second one.
        RawClient fresh(at);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            fresh.got.clear();
            ASSERT_TRUE(fresh.Send(d.device, Header(7, small) + small));
            std::string reply;
            ASSERT_TRUE(Pump(d.device, [&] { return fresh.Reply(&reply); }));
            EXPECT_EQ(reply, "100");
        }

        // The held bodies complete, are answered, and give the budget back.
        for (auto& peer : held) ASSERT_TRUE(peer->Send(d.device, body.substr(kBody - 1)));
        std::vector<std::string> replies(held.size());
        ASSERT_TRUE(Pump(
            d.device,
            [&] {
                for (size_t i = 0; i < held.size(); ++i)
                    if (replies[i].empty() && !held[i]->Reply(&replies[i])) return false;
                return true;
            },
            200000));
        for (const std::string& reply : replies) EXPECT_EQ(reply, std::to_string(kBody));
        EXPECT_EQ(d.impl()->held_body_bytes(), 0u);
        EXPECT_EQ(d->CloseListener(listener), 0u);
    }
}

}  // namespace
