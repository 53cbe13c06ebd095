// The device's memory limits: the cap on a connection's queued output with the count of what
// is still unsent, and the budget that framings' bodies share across all connections.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <oxalib/hash.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "framing_testing.h"
#include "ovixnet/framing.h"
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

}  // namespace
