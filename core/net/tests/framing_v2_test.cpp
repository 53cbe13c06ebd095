// Framing version 2: header layout, the learned body limit, sequence and delay verdicts,
// its own ciphers, and damaged input.

#include "ovixnet/framing_v2.h"

#include <gtest/gtest.h>
#include <oxalib/hash.h>
#include <oxalib/oxacrypt/modes.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framing_testing.h"

using namespace ovix::net;
using namespace nettest;

namespace {

using Link2 = LinkOf<CProtocolV2, kClassProtocolV2>;

// Builds one whole frame in plain form: thirteen header bytes, then the body. Length and body
// check are taken from the body given here, so a test that wants a damaged frame changes the
// returned bytes afterwards. An empty body gives a frame of exactly thirteen bytes.
Bytes Frame2(uint16_t opcode, const std::string& body, uint16_t sequence, uint32_t stamp = 0,
             bool checked = true) {
    framing::HeaderV2 h;
    h.length = static_cast<uint32_t>(body.size());
    h.opcode = opcode;
    h.sequence = sequence;
    h.stamp = stamp;
    h.body_check =
        checked ? oxa::hash::crc7(body.data(), static_cast<uint32_t>(body.size()), 0) : 0xFE;
    Bytes f(13);
    framing::BuildHeaderV2(f.data(), h);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Packet Make(uint16_t opcode, const std::string& body) {
    Packet p;
    p.opcode = opcode;
    if (!body.empty()) p.write(body.data(), static_cast<uint32_t>(body.size()));
    return p;
}

TEST(NetFramingV2, HeaderLayoutAndChecks) {
    framing::HeaderV2 h;
    h.length = 0x010203;
    h.opcode = 0x0405;
    h.body_check = 0x06;
    h.sequence = 0x0708;
    h.stamp = 0x090A0B0C;
    uint8_t w[13];
    framing::BuildHeaderV2(w, h);
    // The header check is a crc7 over the thirteen bytes in little-endian field order, with its
    // own slot at index 3 held at zero. The wire form is big-endian, so the length 0x010203 enters
    // the check as 3, 2, 1 but is sent as 1, 2, 3.
    const uint8_t host[13] = {3, 2, 1, 0, 6, 5, 4, 8, 7, 0x0C, 0x0B, 0x0A, 0x09};
    const Bytes want = {1, 2, 3, oxa::hash::crc7(host, 13, 0), 6, 4, 5, 7, 8, 9, 0x0A, 0x0B, 0x0C};
    EXPECT_EQ(Bytes(w, w + 13), want);
    framing::HeaderV2 back;
    ASSERT_TRUE(framing::ParseHeaderV2(w, &back));
    EXPECT_EQ(back.length, h.length);
    EXPECT_EQ(back.opcode, h.opcode);
    EXPECT_EQ(back.sequence, h.sequence);
    EXPECT_EQ(back.stamp, h.stamp);
    // Thirteen bytes are 104 bits, and a flip of any single one must make parsing fail, the check
    // byte's own bits included. Bit 27, for example, is mask 0x08 in byte 3.
    for (int bit = 0; bit < 104; ++bit) {
        uint8_t d[13];
        memcpy(d, w, 13);
        d[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(framing::ParseHeaderV2(d, &back)) << bit;
    }
}

TEST(NetFramingV2, LearnedLimitAndSequenceNumbersOnTheWire) {
    Link2 l;
    EXPECT_EQ(l.v1->max_body(), 65550);
    // One byte over the limit answers 17. The refused write must not use up a sequence number,
    // because the first frame on the wire is expected to carry 0.
    EXPECT_EQ(l.v1->Write(Make(1, std::string(65551, 'x'))), 17);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(l.v1->Write(Make(static_cast<uint16_t>(i), "ab")), 0);
    // Each frame is 13 header bytes plus 2 body bytes, so frame i starts at offset i * 15 in what
    // the peer collected.
    ASSERT_TRUE(l.WaitPeerBytes(3 * 15));
    for (int i = 0; i < 3; ++i) {
        framing::HeaderV2 h;
        ASSERT_TRUE(framing::ParseHeaderV2(
            reinterpret_cast<const uint8_t*>(l.peer.data.data()) + i * 15, &h));
        EXPECT_EQ(h.sequence, i);
        EXPECT_EQ(h.opcode, i);
        EXPECT_EQ(h.length, 2u);
    }
    // A header announcing more than the limit drops the connection.
    const Bytes big = Frame2(1, std::string(65551, 'a'), 0);
    // Just the 13 header bytes are fed, so the drop has to follow from the announced length,
    // before a single body byte is seen.
    l.Feed(big, 0, 13);
    ASSERT_TRUE(l.WaitDropped());
}

TEST(NetFramingV2, SequenceGapsAndBodyDamageAreReported) {
    Link2 l;
    Bytes s;
    // 4 arrives after 2 and is reported with code 2, yet it still becomes the new reference, so 5
    // is delivered as its successor.
    for (uint16_t seq : {0, 1, 2, 4, 5}) {
        const Bytes f = Frame2(seq, "p" + std::to_string(seq), seq);
        s.insert(s.end(), f.begin(), f.end());
    }
    Bytes bad = Frame2(6, "p6", 6);
    // Index 13 is the first body byte. The header stays intact, so the frame fails on its body
    // check alone, which is reported with code 0.
    bad[13] ^= 1;
    s.insert(s.end(), bad.begin(), bad.end());
    const Bytes seven = Frame2(7, "p7", 7);
    s.insert(s.end(), seven.begin(), seven.end());
    // Single bytes force the framing to carry partial headers and bodies over from one call to the
    // next.
    for (size_t i = 0; i < s.size(); ++i) l.Feed(s, i, 1);
    // A damaged body updates nothing, so 7 is judged against 5: a gap.
    ASSERT_EQ(l.seen.errors.size(), 3u);
    EXPECT_EQ(l.seen.errors[0], std::make_pair(2, std::string("p4")));
    EXPECT_EQ(l.seen.errors[1].first, 0);
    EXPECT_EQ(l.seen.errors[2], std::make_pair(2, std::string("p7")));
    std::vector<std::string> got;
    for (auto& p : l.seen.packets) got.push_back(p.second);
    EXPECT_EQ(got, (std::vector<std::string>{"p0", "p1", "p2", "p5"}));
}

// A limit set by the settings record lets Write get past learning it; with no connection yet
// the write must still answer 16 instead of reaching for a device.
TEST(NetFramingV2, WriteBeforeConnectingAnswers16) {
    CProtocolV2 lonely;
    lonely.AddRef();
    const int32_t rec[3] = {1, 1, 1000};
    ASSERT_EQ(lonely.SetOption(0, rec, 12), 0);
    EXPECT_EQ(lonely.Write(Make(1, "x")), 16);
}

TEST(NetFramingV2, SettingsRecord) {
    Link2 l;
    // The second value switches the sequence check and the third is the body limit, so this record
    // turns the check off and lowers the limit to 4000.
    const int32_t rec[3] = {1, 0, 4000};
    ASSERT_EQ(l.v1->SetOption(0, rec, 12), 0);
    EXPECT_EQ(l.v1->max_body(), 4000);
    EXPECT_EQ(l.v1->Write(Make(1, std::string(4001, 'x'))), 17);
    // Sequence check off: a jump is delivered.
    Bytes s = Frame2(1, "a", 10);
    const Bytes f = Frame2(1, "b", 50);
    s.insert(s.end(), f.begin(), f.end());
    // Both frames arrive in one call, so a single receive has to yield two packets.
    l.Feed(s, 0, s.size());
    EXPECT_EQ(l.seen.packets.size(), 2u);
    EXPECT_TRUE(l.seen.errors.empty());
    // A zero maximum keeps the one in use.
    const int32_t keep[3] = {1, 1, 0};
    ASSERT_EQ(l.v1->SetOption(0, keep, 12), 0);
    EXPECT_EQ(l.v1->max_body(), 4000);
    EXPECT_EQ(l.v1->SetOption(0, nullptr, 4), 3);
    EXPECT_EQ(l.v1->SetOption(5, keep, 4), 3);
}

TEST(NetFramingV2, LatePacketsAgainstTheThreshold) {
    Link2 l;
    SFramingV2Settings s;
    // All three frames below carry sequence 0. With the check off they are judged by their delay
    // alone.
    s.sequence_check = 0;
    s.delay_threshold = 1000000;
    ASSERT_EQ(l.v1->SetOption(0, &s, sizeof s), 0);
    Bytes f = Frame2(1, "in time", 0, 0);
    l.Feed(f, 0, f.size());
    EXPECT_EQ(l.seen.packets.size(), 1u);
    EXPECT_EQ(l.v1->delays().total_samples, 1);
    // Threshold 0: a stamp far from the running average is late.
    s.delay_threshold = 0;
    ASSERT_EQ(l.v1->SetOption(0, &s, sizeof s), 0);
    f = Frame2(1, "x", 0, 0);
    l.Feed(f, 0, f.size());
    f = Frame2(1, "late", 0, 0x7FFFFFF);
    l.Feed(f, 0, f.size());
    // Only the last error is compared, so the test leaves open whether the frame "x" before it was
    // reported too.
    ASSERT_FALSE(l.seen.errors.empty());
    EXPECT_EQ(l.seen.errors.back(), std::make_pair(1, std::string("late")));
}

TEST(NetFramingV2, OwnTwofishCiphersBothWays) {
    Link2 l;
    const std::string key = "sixteen byte key", iv = "vector";
    CipherPairSetup c{};
    c.incoming = {nullptr, key.data(), 16, iv.data(), static_cast<uint32_t>(iv.size())};
    c.outgoing = c.incoming;
    ASSERT_EQ(l.v1->SetOption(1, &c, 80), 0);
    ASSERT_EQ(l.v1->SetOption(2, &c, 80), 0);
    oxacrypt::OFB_Mode<oxacrypt::TwoFish> ofb;
    ASSERT_TRUE(ofb.set_key(key.data(), 16, iv.data(), static_cast<uint32_t>(iv.size())));
    Bytes s;
    for (uint16_t i = 0; i < 4; ++i) {
        Bytes f = Frame2(i, std::string(30u + i, static_cast<char>('a' + i)), i);
        // Header and body are encrypted in two separate calls, matching how the framing decrypts
        // them. Encrypting the frame in one call would not be the same thing if each call starts
        // the key stream afresh.
        ofb.process(f.data(), f.data(), 13);
        ofb.process(f.data() + 13, f.data() + 13, static_cast<uint32_t>(f.size() - 13));
        s.insert(s.end(), f.begin(), f.end());
    }
    // The first half byte by byte, the rest in one burst over the connection.
    const size_t half = s.size() / 2;
    for (size_t i = 0; i < half; ++i) l.Feed(s, i, 1);
    l.peer.Send(Bytes(s.begin() + static_cast<long>(half), s.end()));
    ASSERT_TRUE(Pump(l.d.device, [&] { return l.seen.packets.size() == 4; }));
    EXPECT_TRUE(l.seen.errors.empty());
    EXPECT_EQ(l.seen.packets[3].second, std::string(33, 'd'));

    ASSERT_EQ(l.v1->Write(Make(9, "reply")), 0);
    ASSERT_TRUE(l.WaitPeerBytes(18));
    Bytes got(l.peer.data.begin(), l.peer.data.end());
    // OFB only XORs a key stream onto the data, so the call that encrypts also decrypts. The
    // object is not keyed again after the frames above, so the reply reads back only if earlier
    // calls leave no trace in it.
    ofb.process(got.data(), got.data(), 13);
    ofb.process(got.data() + 13, got.data() + 13, 5);
    framing::HeaderV2 h;
    ASSERT_TRUE(framing::ParseHeaderV2(got.data(), &h));
    EXPECT_EQ(h.opcode, 9);
    EXPECT_EQ(std::string(got.begin() + 13, got.end()), "reply");
}

TEST(NetFramingV2, DamagedStreamsAreRefusedCleanly) {
    Bytes base;
    for (uint16_t i = 0; i < 8; ++i) {
        const Bytes f = Frame2(i, std::string(i * 11u, 'q'), i);
        base.insert(base.end(), f.begin(), f.end());
    }
    std::mt19937 rng(11);
    Link2 l;
    for (int round = 0; round < 300; ++round) {
        Bytes s = base;
        if (round % 2 == 0) {
            // Even rounds flip one bit somewhere in the 412 bytes of the stream; odd rounds cut it
            // to a length from 0 to 411.
            s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        } else {
            s.resize(rng() % s.size());
        }
        // Declared before the framing so that it is destroyed after it: the recording layer keeps
        // a bare pointer to it.
        Seen seen;
        CProtocolV2 p;
        p.AddRef();
        p.SetLayer(new RecLayer(&seen));
        const int32_t rec[3] = {1, 1, 1000};
        p.SetOption(0, rec, 12);
        size_t at = 0;
        while (at < s.size()) {
            // Pieces of 1 to 20 bytes, capped at what is left, so the cuts fall anywhere in
            // headers and bodies. Feeding goes on after damage was met, so the framing must also
            // cope with bytes that follow a refused frame.
            const size_t n = std::min<size_t>(1 + rng() % 20, s.size() - at);
            p.OnReceive(s.data() + at, static_cast<int>(n), 0);
            at += n;
        }
        // Eight frames went in, so damage may lose or spoil some of them but must not produce
        // additional ones.
        EXPECT_LE(seen.packets.size() + seen.errors.size(), 8u);
    }
}

}  // namespace
