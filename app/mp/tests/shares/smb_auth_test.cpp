// The authentication responses against the test vectors MS-NLMP publishes in
// its section 4.2 (user "User", domain "Domain", password "Password", server
// challenge 0123456789abcdef, client challenge aa..aa, time 0), and the
// challenge reader against messages that lie about their buffers.

#include "shares/smb_auth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ovix::mp::smb::auth {
namespace {

template <size_t N>
std::vector<uint8_t> Hex(const char (&text)[N]) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < N; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(text + i, 2), nullptr, 16)));
    }
    return out;
}
template <class A>
std::vector<uint8_t> V(const A& a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

const Challenge8 kServer = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const Challenge8 kClient = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

// MS-NLMP 4.2.4: the AV pairs NbDomainName "Domain" and NbComputerName
// "Server", then MsvAvEOL.
const auto kTargetInfo =
    Hex("02000c0044006f006d00610069006e0001000c005300650072007600650072000000"
        "0000");

// MS-NLMP 4.2.4.3: the challenge message of the NTLMv2 example.
const auto kChallengeV2 =
    Hex("4e544c4d53535000"
        "02000000"
        "0c000c0038000000"
        "33828ae2"
        "0123456789abcdef"
        "0000000000000000"
        "2400240044000000"
        "060070170000000f"
        "530065007200760065007200"
        "02000c0044006f006d00610069006e00"
        "01000c00530065007200760065007200"
        "00000000");
// MS-NLMP 4.2.3.3: the NTLMv1 example's challenge (no target information).
const auto kChallengeV1 =
    Hex("4e544c4d53535000"
        "02000000"
        "0c000c0038000000"
        "33820a82"
        "0123456789abcdef"
        "0000000000000000"
        "0000000000000000"
        "060070170000000f"
        "530065007200760065007200");

TEST(SmbAuth, NtlmV1MatchesThePublishedVectors) {
    EXPECT_EQ(V(NtHash("Password")), Hex("a4f49c406510bdcab6824ee7c30fd852"));
    EXPECT_EQ(V(NtlmSessionKey("Password")), Hex("d87262b0cde4b1cb7499becccdf10784"));
    EXPECT_EQ(V(NtlmResponse("Password", kServer)),
              Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));
}

TEST(SmbAuth, Ntlm2SessionResponseMatchesThePublishedVectors) {
    const SNtlm2Session s = Ntlm2SessionResponse("Password", kServer, kClient);
    EXPECT_EQ(V(s.nt), Hex("7537f803ae367128ca458204bde7caf81e97ed2683267232"));
    EXPECT_EQ(V(s.lm), Hex("aaaaaaaaaaaaaaaa00000000000000000000000000000000"));
}

TEST(SmbAuth, NtlmV2MatchesThePublishedVectors) {
    EXPECT_EQ(V(NtlmV2Hash("Domain", "User", "Password")), Hex("0c868a403bfd7a93a3001ef22ef02e3f"));
    // The user is upper-cased before hashing, the domain is not.
    EXPECT_EQ(V(NtlmV2Hash("Domain", "user", "Password")), Hex("0c868a403bfd7a93a3001ef22ef02e3f"));
    const SNtlmV2 v2 =
        NtlmV2Response("Domain", "User", "Password", kServer, kClient, 0, kTargetInfo);
    EXPECT_EQ(V(v2.ntProof), Hex("68cd0ab851e51c96aabc927bebef6a1c"));
    EXPECT_EQ(V(v2.sessionKey), Hex("8de40ccadbc14a82f15cb0ad0de95ca3"));
    EXPECT_EQ(V(v2.lm), Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"));
    // The blob: versions, zeros, time, client challenge, zeros, the pairs as
    // sent, and four zero bytes.
    std::vector<uint8_t> blob(v2.nt.begin() + 16, v2.nt.end());
    const std::vector<uint8_t> expected =
        Hex("0101000000000000"
            "0000000000000000"
            "aaaaaaaaaaaaaaaa"
            "00000000");
    ASSERT_EQ(blob.size(), 28 + kTargetInfo.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.begin() + 28), expected);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 28, blob.end() - 4), kTargetInfo);
    EXPECT_EQ(std::vector<uint8_t>(blob.end() - 4, blob.end()), Hex("00000000"));
}

TEST(SmbAuth, TheChallengeOfThePublishedExampleReads) {
    SChallengeMessage m;
    ASSERT_TRUE(ParseChallenge(kChallengeV2.data(), kChallengeV2.size(), m));
    EXPECT_EQ(m.flags, 0xe28a8233u);
    EXPECT_EQ(V(m.challenge), V(kServer));
    EXPECT_EQ(m.targetName, "Server");
    EXPECT_TRUE(m.hasTargetInfo);
    EXPECT_EQ(m.targetInfo, kTargetInfo);
    EXPECT_EQ(m.names[0], "Server");
    EXPECT_EQ(m.names[1], "Domain");
    ASSERT_TRUE(ParseChallenge(kChallengeV1.data(), kChallengeV1.size(), m));
    EXPECT_FALSE(m.hasTargetInfo);
    EXPECT_EQ(m.targetName, "Server");
}

// Reads the six buffers of an authenticate message, checking each lies inside.
struct SAuthFields {
    std::vector<uint8_t> field[6];
    uint32_t flags = 0;
    std::vector<uint8_t> version;
};
bool ReadAuthenticate(const Bytes& msg, SAuthFields& out) {
    if (msg.size() < 72 || std::memcmp(msg.data(), "NTLMSSP\0\3\0\0\0", 12) != 0) return false;
    for (int i = 0; i < 6; ++i) {
        const uint8_t* p = msg.data() + 12 + 8 * i;
        const size_t len = p[0] | (p[1] << 8);
        const size_t off = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<size_t>(p[7]) << 24);
        if (off + len > msg.size()) return false;
        out.field[i].assign(msg.begin() + off, msg.begin() + off + len);
    }
    out.flags = msg[60] | (msg[61] << 8) | (msg[62] << 16) | (static_cast<uint32_t>(msg[63]) << 24);
    out.version.assign(msg.begin() + 64, msg.begin() + 72);
    return true;
}

TEST(SmbAuth, AuthenticateAnswersWithTheSchemeTheChallengeAllows) {
    SAuthenticateInput in;
    in.user = "User";
    in.password = "Password";
    in.workstation = "COMPUTER";
    in.clientChallenge = kClient;
    in.timestamp = 0;
    const auto version = Hex("0601b11d0000000f");
    // The same challenge with extended session security (0x80000) cleared.
    std::vector<uint8_t> kChallengeV1NoEss = kChallengeV1;
    kChallengeV1NoEss[22] &= 0xF7;
    struct Case {
        const char* name;
        ELevel level;
        const std::vector<uint8_t>* challenge;
        bool ok;
        std::vector<uint8_t> lm;
        std::vector<uint8_t> ntHead;  // the NT field, or its first 16 bytes for NTLMv2
    };
    const Case cases[] = {
        // Target information: NTLMv2 whatever the entry's level.
        {"v2 for NTLM2", ELevel::Ntlm2, &kChallengeV2, true,
         Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"),
         Hex("68cd0ab851e51c96aabc927bebef6a1c")},
        {"v2 for LM+NTLM", ELevel::LmNtlm, &kChallengeV2, true,
         Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"),
         Hex("68cd0ab851e51c96aabc927bebef6a1c")},
        {"v2 for LM", ELevel::Lm, &kChallengeV2, true,
         Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"),
         Hex("68cd0ab851e51c96aabc927bebef6a1c")},
        // No target information: NTLM2 refuses; with extended session
        // security the others get the NTLM2 session response...
        {"NTLM2 without target info", ELevel::Ntlm2, &kChallengeV1, false, {}, {}},
        {"session response for LM+NTLM", ELevel::LmNtlm, &kChallengeV1, true,
         Hex("aaaaaaaaaaaaaaaa00000000000000000000000000000000"),
         Hex("7537f803ae367128ca458204bde7caf81e97ed2683267232")},
        // ...and without it the NT response in both fields (no LM hash ever).
        {"v1 for LM+NTLM", ELevel::LmNtlm, &kChallengeV1NoEss, true,
         Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"),
         Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94")},
        {"v1 for LM", ELevel::Lm, &kChallengeV1NoEss, true,
         Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"),
         Hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.level = c.level;
        Bytes msg;
        const bool ok = NtlmsspAuthenticate(in, c.challenge->data(), c.challenge->size(), msg);
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        SAuthFields f;
        ASSERT_TRUE(ReadAuthenticate(msg, f));
        EXPECT_EQ(f.field[0], c.lm);
        ASSERT_GE(f.field[1].size(), c.ntHead.size());
        EXPECT_EQ(std::vector<uint8_t>(f.field[1].begin(), f.field[1].begin() + c.ntHead.size()),
                  c.ntHead);
        EXPECT_EQ(f.field[2], Utf16Le("Server"));
        EXPECT_EQ(f.field[3], Utf16Le("User"));
        EXPECT_EQ(f.field[4], Utf16Le("COMPUTER"));
        EXPECT_TRUE(f.field[5].empty());
        EXPECT_EQ(f.flags & (kFlagKeyExchange | kFlagSign | kFlagSeal), 0u);
        EXPECT_EQ(f.version, version);
    }
}

TEST(SmbAuth, AnonymousAnswersCarryNoCredential) {
    SAuthenticateInput in;
    in.user = "kuser";
    in.password = "secret";
    in.anonymous = true;
    for (const auto* challenge : {&kChallengeV1, &kChallengeV2}) {
        Bytes msg;
        ASSERT_TRUE(NtlmsspAuthenticate(in, challenge->data(), challenge->size(), msg));
        SAuthFields f;
        ASSERT_TRUE(ReadAuthenticate(msg, f));
        EXPECT_EQ(f.field[0], Hex("00"));
        EXPECT_TRUE(f.field[1].empty());
        EXPECT_TRUE(f.field[3].empty());
        // Neither the password nor the user name appears anywhere.
        const std::string text(msg.begin(), msg.end());
        for (const Bytes& needle : {Utf16Le("secret"), Utf16Le("kuser")}) {
            EXPECT_EQ(text.find(std::string(needle.begin(), needle.end())), std::string::npos);
        }
    }
}

TEST(SmbAuth, NegotiateMessageIsTheFixedOne) {
    const Bytes msg = NtlmsspNegotiate();
    EXPECT_EQ(msg, Hex("4e544c4d5353500001000000878208a2000000002800000000000000280000000601"
                       "b11d0000000f"));
}

TEST(SmbAuth, ChallengesThatLieAboutTheirBuffersAreRefused) {
    auto patch = [](std::vector<uint8_t> m, size_t at, std::vector<uint8_t> bytes) {
        if (at + bytes.size() > m.size()) m.resize(at + bytes.size());
        std::memcpy(m.data() + at, bytes.data(), bytes.size());
        return m;
    };
    const auto& good = kChallengeV2;
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        bool ok;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"shorter than the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 31),
         false},
        {"fixed part only, no name",
         patch(std::vector<uint8_t>(good.begin(), good.begin() + 32), 12, {0, 0, 0, 0}), true},
        {"fixed part only, its name past the end",
         std::vector<uint8_t>(good.begin(), good.begin() + 32), false},
        {"target name past the end", patch(good, 16, {0xf0, 0, 0, 0}), false},
        {"target name length past the end", patch(good, 12, {0xff, 0xff}), false},
        {"target info offset past the end", patch(good, 44, {0xff, 0xff, 0xff, 0xff}), false},
        {"target info offset wraps", patch(good, 44, {0xfe, 0xff, 0xff, 0xff}), false},
        {"target info one byte past", patch(good, 40, {0x25, 0x00}), false},
        {"a pair longer than the info", patch(good, 0x44 + 2, {0x40, 0x00}), false},
        {"a pair ending at the info's end", patch(good, 0x44 + 2, {0x20, 0x00}), true},
        {"message cut inside the info", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SChallengeMessage m;
        EXPECT_EQ(ParseChallenge(c.message.data(), c.message.size(), m), c.ok);
        SAuthenticateInput in;
        in.user = "User";
        in.password = "Password";
        Bytes out;
        EXPECT_EQ(NtlmsspAuthenticate(in, c.message.data(), c.message.size(), out), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(SmbAuth, LevelsFollowTheEntryNames) {
    const std::pair<const char*, ELevel> cases[] = {
        {"PLAIN", ELevel::Plain}, {"lm", ELevel::Lm},          {"NTLM", ELevel::Ntlm},
        {"ntlm2", ELevel::Ntlm2}, {"LM+NTLM", ELevel::LmNtlm}, {"SSL/TLS", ELevel::LmNtlm},
        {nullptr, ELevel::LmNtlm}};
    for (const auto& [name, level] : cases) {
        EXPECT_EQ(LevelOfName(name), level) << (name ? name : "null");
    }
}

}  // namespace
}  // namespace ovix::mp::smb::auth
