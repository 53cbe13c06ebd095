// Small net helpers: byte order, subnet host counts, cipher pairs on a framing from key
// material, and the e-mail check.

#include "ovixnet/net_helpers.h"

#include <gtest/gtest.h>
#include <oxalib/oxacrypt/arc4.h>

#include <string>
#include <vector>

#include "framing_testing.h"
#include "ovixnet/framing.h"

using namespace ovix::net;

namespace {

TEST(NetHelpers, ByteOrder) {
    EXPECT_EQ(HostToNet16(0x1234), 0x3412);
    EXPECT_EQ(NetToHost32(0x12345678u), 0x78563412u);
}

TEST(NetHelpers, SubnetHostCounts) {
    struct Case {
        const char* text;
        uint64_t count;
    } cases[] = {{"10.0.0.0/24", 255},     {"10.0.0.0/22", 1023},  {"10.0.0.1/32", 0},
                 {"10.0.0.0/8", 0xFFFFFF}, {"fe80::/112", 0xFFFF}, {"fe80::/64", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        SSubnet s;
        ASSERT_EQ(ParseSubnet(&s, k.text), 0u);
        EXPECT_EQ(SubnetHostCount(s.mask), k.count);
    }
    const uint8_t zero[16] = {};
    EXPECT_EQ(SubnetHostCount(zero), 0u);
}

TEST(NetHelpers, EmailCheck) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"first.last@example.co.uk", true}, {"a+b@mail.example.org", true},
        {"user@example.com", true},         {"no-at-sign.example.com", false},
        {"two@@example.com", false},        {"a@b@example.com", false},
        {"user@-bad.example.com", false},   {"user@bad-.example.com", false},
        {"user@localhost", false},          {"", false},
        {".lead@example.com", false},       {"user@example.com ", false},
    };
    for (const Case& k : cases) EXPECT_EQ(IsValidEmail(k.text), k.valid) << k.text;
    EXPECT_FALSE(IsValidEmail(nullptr));
}

// Both variants set both directions of the framing: what the framing sends decodes with the
// outgoing key material, and frames the peer enciphers with the incoming material arrive.
TEST(NetHelpers, CipherPairsOnAFraming) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        nettest::LinkOf<CProtocolV1, kClassProtocolV1> l;
        const std::string ok = "outgoing key 16b", ik = "incoming key 16b", v = "vector vector 16";
        ASSERT_TRUE(SetupHeaderCiphers(l.v1, variant, ok.data(), 16, v.data(), 16, ik.data(), 16,
                                       v.data(), 16));
        ASSERT_TRUE(SetupBodyCiphers(l.v1, variant, ok.data(), 16, v.data(), 16, ik.data(), 16,
                                     v.data(), 16));
        Packet p;
        p.opcode = 3;
        p.write("secret", 6);
        ASSERT_EQ(l.v1->Write(p), 0);
        ASSERT_TRUE(l.WaitPeerBytes(13));
        std::vector<uint8_t> got(l.peer.data.begin(), l.peer.data.end());
        // Decipher with the outgoing material the way the peer would.
        auto* c = static_cast<crypt::IStreamCipher*>(nullptr);
        ovix::SIdRecord id{kClassStreamCipher, 1, kModuleId};
        void* out = nullptr;
        auto decipher = [&](uint8_t* b, uint32_t n) {
            ASSERT_EQ(CreateInstance(&id, &out), 0u);
            c = static_cast<crypt::IStreamCipher*>(out);
            ASSERT_EQ(c->SetCipher(variant == 0 ? "ARC4" : "OFB:TwoFish", 0), 0u);
            ASSERT_EQ(c->SetKey(ok.data(), 16, v.data(), 16), 0u);
            c->Process(b, b, n);
            c->Release();
        };
        decipher(got.data(), 7);
        decipher(got.data() + 7, 6);
        uint32_t len;
        uint16_t opcode;
        uint8_t check;
        ASSERT_TRUE(framing::ParseHeaderV1(got.data(), &len, &opcode, &check));
        EXPECT_EQ(std::string(got.begin() + 7, got.end()), "secret");
    }
    EXPECT_FALSE(SetupHeaderCiphers(nullptr, 0, "k", 1, "v", 1, "k", 1, "v", 1));
}

// A pair the framing refuses, halfway or at its second half, or one handed partly without
// key material: the helper answers false, the framing goes on in clear once its outgoing
// half is refused, and no cipher outlives the framing. (Ciphers live in the foundation's
// pools, which the leak checker does not see into, so they are counted.)
TEST(NetHelpers, RefusedCipherPairsLeaveNoCipherBehind) {
    const uint64_t before = CStreamCipher::live_count();
    {
        nettest::LinkOf<CProtocolV1, kClassProtocolV1> l;
        const std::string key = "sixteen byte key", v = "vector vector 16";
        struct Case {
            const char* name;
            int32_t variant;
            const char* out_key;
            uint32_t out_length;
            const char* in_key;
            uint32_t in_length;
        } cases[] = {
            // The key lengths the ciphers refuse: none for ARC4, three bytes for Twofish.
            {"incoming refused, ARC4", 0, key.data(), 16, key.data(), 0},
            {"incoming refused, Twofish", 1, key.data(), 16, key.data(), 3},
            {"no outgoing key, incoming refused", 1, nullptr, 16, key.data(), 3},
            {"outgoing refused, ARC4", 0, key.data(), 0, key.data(), 16},
            {"outgoing refused, Twofish", 1, key.data(), 3, key.data(), 16},
            {"outgoing refused, no incoming key", 1, key.data(), 3, nullptr, 16},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (auto setup : {SetupHeaderCiphers, SetupBodyCiphers}) {
                EXPECT_FALSE(setup(l.v1, c.variant, c.out_key, c.out_length, v.data(), 16, c.in_key,
                                   c.in_length, v.data(), 16));
                // The framing keeps at most its two outgoing ciphers.
                EXPECT_LE(CStreamCipher::live_count(), before + 2);
            }
        }
        // Both directions are in clear: the last refusals dropped the outgoing ciphers.
        Packet p;
        p.opcode = 9;
        p.write("plain", 5);
        ASSERT_EQ(l.v1->Write(p), 0);
        ASSERT_TRUE(l.WaitPeerBytes(12));
        uint32_t len;
        uint16_t opcode;
        uint8_t check;
        ASSERT_TRUE(framing::ParseHeaderV1(reinterpret_cast<const uint8_t*>(l.peer.data.data()),
                                           &len, &opcode, &check));
        EXPECT_EQ(opcode, 9);
        EXPECT_EQ(l.peer.data.substr(7), "plain");
    }
    EXPECT_EQ(CStreamCipher::live_count(), before);
}

}  // namespace
