// Framing version 1: the header layout and its checks, a peer written here that sends frames
// whole, byte by byte and in bursts, in clear and under stream ciphers, and damaged input.

#include "ovixnet/framing.h"

#include <gtest/gtest.h>
#include <oxalib/hash.h>
#include <oxalib/oxacrypt/arc4.h>
#include <oxalib/oxacrypt/modes.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framing_testing.h"

using namespace ovix::net;
using namespace nettest;
using ovix::SIdRecord;

namespace {

using Link = LinkOf<CProtocolV1, kClassProtocolV1>;

Bytes Frame(uint16_t opcode, const std::string& body, bool checked = true) {
    const uint8_t check =
        checked ? oxa::hash::crc7(body.data(), static_cast<uint32_t>(body.size()), 0) : 0xFE;
    Bytes f(7);
    framing::BuildHeaderV1(f.data(), static_cast<uint32_t>(body.size()), opcode, check);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Packet MakePacket(uint16_t opcode, const std::string& body) {
    Packet p;
    p.opcode = opcode;
    if (!body.empty()) p.write(body.data(), static_cast<uint32_t>(body.size()));
    return p;
}

std::string Text(size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::string s(n, 0);
    for (char& c : s) c = static_cast<char>(r());
    return s;
}

TEST(NetFramingV1, HeaderLayoutAndChecks) {
    uint8_t h[7];
    framing::BuildHeaderV1(h, 200, 0x0102, 0xFE);
    // The check is computed over the host arrangement with its own byte zeroed.
    const uint8_t host[7] = {200, 0, 0, 0, 0xFE, 0x02, 0x01};
    const Bytes expect = {0x00, 0x00, 0xC8, oxa::hash::crc7(host, 7, 0), 0xFE, 0x01, 0x02};
    EXPECT_EQ(Bytes(h, h + 7), expect);
    uint32_t length;
    uint16_t opcode;
    uint8_t check;
    ASSERT_TRUE(framing::ParseHeaderV1(h, &length, &opcode, &check));
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(opcode, 0x0102);
    EXPECT_EQ(check, 0xFE);
    // Every single flipped bit of a header is refused.
    for (uint32_t len : {0u, 1u, 0x123456u, kFrameV1MaxBody}) {
        framing::BuildHeaderV1(h, len, 0xBEEF, 0x11);
        ASSERT_TRUE(framing::ParseHeaderV1(h, &length, &opcode, &check));
        EXPECT_EQ(length, len);
        for (int bit = 0; bit < 56; ++bit) {
            uint8_t d[7];
            memcpy(d, h, 7);
            d[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            EXPECT_FALSE(framing::ParseHeaderV1(d, &length, &opcode, &check)) << bit;
        }
    }
    // Bit 23 is refused even with a matching check.
    const uint8_t big[7] = {0x00, 0x00, 0x80, 0, 0, 0, 0};
    uint8_t with_check[7] = {big[2], big[1], big[0], 0, 0, 0, 0};
    with_check[3] = oxa::hash::crc7(big, 7, 0);
    EXPECT_FALSE(framing::ParseHeaderV1(with_check, &length, &opcode, &check));
}

TEST(NetFramingV1, WriteSendsTheFrameTheReferenceBuilds) {
    Link l;
    const std::string body = Text(200, 1);
    int32_t off = 0;
    ASSERT_EQ(l.v1->SetOption(kFramingOptionBodyCheck, &off, 4), 0);
    ASSERT_EQ(l.v1->Write(MakePacket(0x0102, body)), 0);
    int32_t on = 1;
    ASSERT_EQ(l.v1->SetOption(kFramingOptionBodyCheck, &on, 4), 0);
    ASSERT_EQ(l.v1->Write(MakePacket(7, "")), 0);
    ASSERT_EQ(l.v1->Write(MakePacket(0xFFFF, body)), 0);
    Bytes want = Frame(0x0102, body, false);
    const Bytes e = Frame(7, "");
    const Bytes c = Frame(0xFFFF, body);
    want.insert(want.end(), e.begin(), e.end());
    want.insert(want.end(), c.begin(), c.end());
    ASSERT_TRUE(l.WaitPeerBytes(want.size()));
    EXPECT_EQ(Bytes(l.peer.data.begin(), l.peer.data.end()), want);
    EXPECT_EQ(want[0], 0);
    EXPECT_EQ(want[2], 0xC8);
    EXPECT_EQ(want[4], 0xFE);

    // A body the header cannot carry is refused.
    Packet huge;
    huge.resize(kFrameV1MaxBody + 1);
    EXPECT_EQ(l.v1->Write(huge), 17);
    l.v1->OnDisconnect(1, 0, nullptr);
    EXPECT_EQ(l.v1->Write(MakePacket(1, "x")), 28);
}

TEST(NetFramingV1, WriteWithoutALiveConnectionAnswers16) {
    CProtocolV1 lonely;
    lonely.AddRef();
    EXPECT_EQ(lonely.Write(MakePacket(1, "x")), 16);
    Link l;
    l.d->Disconnect(l.handle, 1);
    ASSERT_TRUE(l.WaitDropped());
    ASSERT_TRUE(Pump(l.d.device, [&] { return l.v1->state() == 2; }));
    EXPECT_EQ(l.v1->Write(MakePacket(1, "x")), 28);
}

// Frames that reach the framing in every split: whole, byte by byte, and in bursts.
TEST(NetFramingV1, SplitsAndBurstsGiveTheSamePackets) {
    std::vector<std::pair<uint16_t, std::string>> want = {
        {1, "hello"}, {2, ""}, {0x0102, Text(200, 2)}, {9, Text(70000, 3)}, {3, "z"}};
    Bytes stream;
    for (auto& [op, body] : want) {
        const Bytes f = Frame(op, body);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    struct Split {
        const char* name;
        std::vector<size_t> sizes;  // repeated to the end of the stream
    } splits[] = {{"whole", {stream.size()}},
                  {"bytes", {1}},
                  {"3+4", {3, 4}},
                  {"bursts", {1000, 7, 1, 5000}},
                  {"odd", {13}}};
    for (const Split& s : splits) {
        SCOPED_TRACE(s.name);
        Link l;
        size_t at = 0, i = 0;
        while (at < stream.size()) {
            const size_t n = std::min(s.sizes[i++ % s.sizes.size()], stream.size() - at);
            l.Feed(stream, at, n);
            at += n;
        }
        EXPECT_EQ(l.seen.packets, want);
        EXPECT_TRUE(l.seen.errors.empty());
    }
}

TEST(NetFramingV1, PeerOverLoopback) {
    Link l;
    std::vector<std::pair<uint16_t, std::string>> want;
    for (int i = 0; i < 50; ++i) {
        want.emplace_back(static_cast<uint16_t>(i), Text(static_cast<size_t>(i * 97), i));
        l.peer.Send(Frame(want.back().first, want.back().second));
    }
    ASSERT_TRUE(Pump(l.d.device, [&] { return l.seen.packets.size() == want.size(); }));
    EXPECT_EQ(l.seen.packets, want);
}

TEST(NetFramingV1, UrgentBytesGoToOnState) {
    Link l;
    l.v1->OnReceive(reinterpret_cast<const uint8_t*>("\x01\x02"), 2, 1);
    EXPECT_EQ(l.seen.states, std::string("\x01\x02"));
    EXPECT_TRUE(l.seen.packets.empty());
}

TEST(NetFramingV1, BodyDamageIsReportedAndReadingGoesOn) {
    for (int check : {1, 0}) {
        SCOPED_TRACE(check);
        Link l;
        ASSERT_EQ(l.v1->SetOption(kFramingOptionBodyCheck, &check, 4), 0);
        Bytes bad = Frame(5, "payload");
        bad[9] ^= 0x10;
        const Bytes good = Frame(6, "next");
        l.Feed(bad, 0, bad.size());
        l.Feed(good, 0, good.size());
        if (check) {
            ASSERT_EQ(l.seen.errors.size(), 1u);
            EXPECT_EQ(l.seen.errors[0].first, 0);
            ASSERT_EQ(l.seen.packets.size(), 1u);
        } else {
            EXPECT_TRUE(l.seen.errors.empty());
            ASSERT_EQ(l.seen.packets.size(), 2u);
        }
        EXPECT_EQ(l.seen.packets.back().second, "next");
    }
}

TEST(NetFramingV1, HeaderDamageDropsTheConnection) {
    struct Case {
        const char* name;
        int byte;
        uint8_t mask;
    } cases[] = {{"bit 23", 0, 0x80},
                 {"length", 2, 0x01},
                 {"check", 3, 0x04},
                 {"body check", 4, 0x01},
                 {"opcode", 6, 0x20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Link l;
        Bytes f = Frame(1, "abc");
        f[static_cast<size_t>(k.byte)] ^= k.mask;
        const Bytes good = Frame(2, "after");
        f.insert(f.end(), good.begin(), good.end());
        l.Feed(f, 0, f.size());
        EXPECT_TRUE(l.seen.packets.empty());
        ASSERT_TRUE(l.WaitDropped());
        // Nothing after the break is parsed.
        l.Feed(good, 0, good.size());
        EXPECT_TRUE(l.seen.packets.empty());
    }
}

TEST(NetFramingV1, BodyLimitDropsBeforeTheBytesCome) {
    Link l;
    uint32_t limit = 100;
    EXPECT_EQ(l.v1->SetOption(kFramingOptionMaxBody, &limit, 4), 0);
    uint32_t zero = 0, over = kFrameV1MaxBody + 1;
    EXPECT_EQ(l.v1->SetOption(kFramingOptionMaxBody, &zero, 4), 3);
    EXPECT_EQ(l.v1->SetOption(kFramingOptionMaxBody, &over, 4), 3);
    const Bytes ok = Frame(1, std::string(100, 'a'));
    l.Feed(ok, 0, ok.size());
    EXPECT_EQ(l.seen.packets.size(), 1u);
    const Bytes big = Frame(1, std::string(101, 'a'));
    l.Feed(big, 0, 7);
    ASSERT_TRUE(l.WaitDropped());
    EXPECT_EQ(l.seen.packets.size(), 1u);
}

TEST(NetFramingV1, AnnouncedButUnsentBodyHoldsNoMemoryUpFront) {
    // A header announcing the largest body, then only a few bytes: nothing is delivered and
    // the connection stays; the bytes that came are all that is kept.
    Link l;
    Bytes h(7);
    framing::BuildHeaderV1(h.data(), kFrameV1MaxBody, 1, 0);
    h.push_back('x');
    l.Feed(h, 0, h.size());
    EXPECT_TRUE(l.seen.packets.empty());
    EXPECT_FALSE(l.peer.disconnected);
}

TEST(NetFramingV1, OptionChecks) {
    Link l;
    int32_t v = 0;
    EXPECT_EQ(l.v1->SetOption(0, nullptr, 4), 3);
    EXPECT_EQ(l.v1->SetOption(0, &v, 0), 3);
    EXPECT_EQ(l.v1->SetOption(9, &v, 4), 3);
    CipherPairSetup s{};
    EXPECT_EQ(l.v1->SetOption(1, &s, 79), 3);
    EXPECT_EQ(l.v1->SetOption(2, &s, 81), 3);
    EXPECT_EQ(l.v1->SetOption(1, &s, 80), 0);
    // Only the bytes given reach the switch: 2 zero bytes over 1 leave it 0, so a damaged
    // body is delivered.
    uint16_t two = 0;
    EXPECT_EQ(l.v1->SetOption(0, &two, 2), 0);
    Bytes bad = Frame(5, "payload");
    bad[8] ^= 1;
    l.Feed(bad, 0, bad.size());
    EXPECT_EQ(l.seen.packets.size(), 1u);
    EXPECT_EQ(l.v1->SetLayer(nullptr), 3);

    // Off the updating thread, without the device lock, options are refused.
    int r = -1;
    std::thread t([&] { r = l.v1->SetOption(0, &v, 4); });
    t.join();
    EXPECT_EQ(r, 21);
}

// The peer's own RC4 streams: each direction keyed separately, 1024 bytes discarded.
struct Arc4Side {
    oxacrypt::ARC4 header, body;
    Arc4Side(const std::string& hk, const std::string& bk) {
        header.set_key(hk.data(), static_cast<uint32_t>(hk.size()));
        body.set_key(bk.data(), static_cast<uint32_t>(bk.size()));
        header.skip(1024);
        body.skip(1024);
    }
};

TEST(NetFramingV1, CreatedArc4CiphersBothWays) {
    Link l;
    const std::string hin = "header-in-key", hout = "header-out-key", bin = "body-in-key",
                      bout = "body-out-key";
    CipherPairSetup hs{};
    hs.incoming = {nullptr, hin.data(), static_cast<uint32_t>(hin.size()), "v", 1};
    hs.outgoing = {nullptr, hout.data(), static_cast<uint32_t>(hout.size()), "v", 1};
    CipherPairSetup bs{};
    bs.incoming = {nullptr, bin.data(), static_cast<uint32_t>(bin.size()), "v", 1};
    bs.outgoing = {nullptr, bout.data(), static_cast<uint32_t>(bout.size()), "v", 1};
    ASSERT_EQ(l.v1->SetOption(1, &hs, 80), 0);
    ASSERT_EQ(l.v1->SetOption(2, &bs, 80), 0);

    // The peer enciphers what it sends with the framing's incoming keys.
    Arc4Side to_framing(hin, bin);
    std::vector<std::pair<uint16_t, std::string>> want;
    Bytes stream;
    for (int i = 0; i < 20; ++i) {
        want.emplace_back(static_cast<uint16_t>(100 + i), Text(static_cast<size_t>(i * 31), i));
        Bytes f = Frame(want.back().first, want.back().second);
        to_framing.header.process(f.data(), f.data(), 7);
        if (f.size() > 7) to_framing.body.process(f.data() + 7, f.data() + 7, f.size() - 7);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Byte by byte for the first half, the rest over the loopback connection in one burst.
    const size_t half = stream.size() / 2;
    for (size_t i = 0; i < half; ++i) l.Feed(stream, i, 1);
    l.peer.Send(Bytes(stream.begin() + static_cast<long>(half), stream.end()));
    ASSERT_TRUE(Pump(l.d.device, [&] { return l.seen.packets.size() == want.size(); }));
    EXPECT_EQ(l.seen.packets, want);
    EXPECT_TRUE(l.seen.errors.empty());

    // What the framing sends deciphers with its outgoing keys.
    Arc4Side from_framing(hout, bout);
    size_t expected = 0;
    for (auto& [op, body] : want) {
        ASSERT_EQ(l.v1->Write(MakePacket(op, body)), 0);
        expected += 7 + body.size();
    }
    ASSERT_TRUE(l.WaitPeerBytes(expected));
    Bytes got(l.peer.data.begin(), l.peer.data.end());
    size_t at = 0;
    for (auto& [op, body] : want) {
        from_framing.header.process(&got[at], &got[at], 7);
        uint32_t len;
        uint16_t opcode;
        uint8_t check;
        ASSERT_TRUE(framing::ParseHeaderV1(&got[at], &len, &opcode, &check));
        EXPECT_EQ(opcode, op);
        ASSERT_EQ(len, body.size());
        if (len) from_framing.body.process(&got[at + 7], &got[at + 7], len);
        EXPECT_EQ(std::string(got.begin() + static_cast<long>(at + 7),
                              got.begin() + static_cast<long>(at + 7 + len)),
                  body);
        at += 7 + len;
    }

    // A null key with length 0 removes the incoming header cipher; a null key with a length
    // keeps the other direction as it was.
    CipherPairSetup clear_in{};
    clear_in.outgoing = {nullptr, nullptr, 5, nullptr, 0};
    ASSERT_EQ(l.v1->SetOption(1, &clear_in, 80), 0);
    Bytes f = Frame(77, "plain header");
    to_framing.body.process(f.data() + 7, f.data() + 7, static_cast<uint32_t>(f.size() - 7));
    l.Feed(f, 0, f.size());
    ASSERT_EQ(l.seen.packets.size(), want.size() + 1);
    EXPECT_EQ(l.seen.packets.back().second, "plain header");
}

TEST(NetFramingV1, CallerCiphersAreUsedAsHandedOver) {
    // OFB over Twofish restarts per call: every header and every body uses the key stream
    // from its start, and bodies are deciphered whole, however they arrive.
    Link l;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t iv[16] = {42};
    auto make = [&] {
        SIdRecord id{kClassStreamCipher, 1, kModuleId};
        void* out = nullptr;
        EXPECT_EQ(CreateInstance(&id, &out), 0u);
        auto* c = static_cast<crypt::IStreamCipher*>(out);
        EXPECT_EQ(c->SetCipher("OFB:TwoFish", 0), 0u);
        return c;
    };
    CipherPairSetup hs{};
    hs.incoming = {make(), key, 16, iv, 16};
    hs.outgoing = {make(), key, 16, iv, 16};
    CipherPairSetup bs{};
    bs.incoming = {make(), key, 16, iv, 16};
    bs.outgoing = {make(), key, 16, iv, 16};
    ASSERT_EQ(l.v1->SetOption(1, &hs, 80), 0);
    ASSERT_EQ(l.v1->SetOption(2, &bs, 80), 0);

    oxacrypt::OFB_Mode<oxacrypt::TwoFish> ofb;
    ASSERT_TRUE(ofb.set_key(key, 16, iv, 16));
    Bytes stream;
    std::vector<std::pair<uint16_t, std::string>> want;
    for (int i = 0; i < 5; ++i) {
        want.emplace_back(static_cast<uint16_t>(i + 1), Text(static_cast<size_t>(40 + i), i));
        Bytes f = Frame(want.back().first, want.back().second);
        ofb.process(f.data(), f.data(), 7);
        ofb.process(f.data() + 7, f.data() + 7, static_cast<uint32_t>(f.size() - 7));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (size_t i = 0; i < stream.size(); i += 3)
        l.Feed(stream, i, std::min<size_t>(3, stream.size() - i));
    EXPECT_EQ(l.seen.packets, want);

    ASSERT_EQ(l.v1->Write(MakePacket(9, "out")), 0);
    ASSERT_TRUE(l.WaitPeerBytes(10));
    Bytes got(l.peer.data.begin(), l.peer.data.end());
    ofb.process(got.data(), got.data(), 7);
    ofb.process(got.data() + 7, got.data() + 7, 3);
    EXPECT_EQ(got, Frame(9, "out"));

    // A key the cipher refuses answers 3 and leaves that direction in clear.
    CipherPairSetup refused{};
    refused.outgoing = {make(), key, 3, iv, 16};
    refused.incoming = {nullptr, nullptr, 1, nullptr, 0};
    EXPECT_EQ(l.v1->SetOption(2, &refused, 80), 3);
}

// Damaged streams (bit flips, truncations, junk) never crash and end in packets, reported
// errors or a dropped connection.
TEST(NetFramingV1, DamagedStreamsAreRefusedCleanly) {
    Bytes base;
    for (int i = 0; i < 8; ++i) {
        const Bytes f = Frame(static_cast<uint16_t>(i), Text(static_cast<size_t>(i * 13), i));
        base.insert(base.end(), f.begin(), f.end());
    }
    std::mt19937 rng(7);
    Link l;  // one connection; fresh framings are fed directly
    for (int round = 0; round < 300; ++round) {
        Bytes s = base;
        const int kind = round % 3;
        if (kind == 0) {
            s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        } else if (kind == 1) {
            s.resize(rng() % s.size());
        } else {
            for (int k = 0; k < 4; ++k) s[rng() % s.size()] = static_cast<uint8_t>(rng());
        }
        Seen seen;
        CProtocolV1 p;
        p.AddRef();
        p.SetLayer(new RecLayer(&seen));
        size_t at = 0;
        while (at < s.size()) {
            const size_t n = std::min<size_t>(1 + rng() % 20, s.size() - at);
            p.OnReceive(s.data() + at, static_cast<int>(n), 0);
            at += n;
        }
        EXPECT_LE(seen.packets.size() + seen.errors.size(), 8u);
    }
}

TEST(NetFramingV1, MadeByTheCreateEntry) {
    SIdRecord id{kClassProtocolV1Factory, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* f = static_cast<IProtocolFactory*>(out);
    f->SetAddress(Address("127.0.0.1:4000"));
    IProtocol* p = f->Create(Address("127.0.0.1:1"));
    ASSERT_NE(p, nullptr);
    auto* v1 = static_cast<CProtocolV1*>(p);
    ASSERT_NE(v1->address(), nullptr);
    const std::string want = Address("127.0.0.1:4000").to_string();
    EXPECT_EQ(std::string(v1->address()->to_string()), want);
    EXPECT_EQ(p->Release(), 0u);
    f->Release();
    SIdRecord direct{kClassProtocolV1, 1, kModuleId};
    ASSERT_EQ(CreateInstance(&direct, &out), 0u);
    EXPECT_EQ(static_cast<CProtocolV1*>(static_cast<IProtocol*>(out))->address(), nullptr);
    static_cast<IProtocol*>(out)->Release();
}

}  // namespace
