// The value cipher: every mode round-trips, its text is the foundation's mode output byte for
// byte, and the parts that are textbook (the block ciphers, cipher feedback over Twofish and
// GOST) agree with libgcrypt.

#include "ovixsql/cipher.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ovixsql/query.h"
#include "ovixsql/result.h"
#include "oxalib/oxacrypt/modes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ovix::sql::QueryCipher;

// The static local runs its initializer once, even with several threads, so callers may call this
// as often as they like. The order matters: gcry_check_version starts the library, secure memory
// is switched off next, and only then is initialization declared finished.
void InitGcrypt() {
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

// The generator is seeded explicitly, so the same length and seed give the same bytes on each run
// and a failure can be repeated. Each byte is the low eight bits of one draw.
Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(gen());
    return b;
}

// Upper case with the high digit first, so 0x4F becomes "4F". The tests compare whole strings, so
// the case has to match what the cipher writes.
std::string Hex(const Bytes& b) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (auto x : b) {
        s += kDigits[x >> 4];
        s += kDigits[x & 15];
    }
    return s;
}

// The foundation's mode over the same key and vector, for comparison.
template <class M>
Bytes Foundation(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    // A fresh mode object per call starts the feedback from the vector, with nothing carried over
    // from an earlier text.
    M m;
    m.set_key(key.data(), static_cast<std::uint32_t>(key.size()), iv.data(),
              static_cast<std::uint32_t>(iv.size()));
    Bytes out(plain.size());
    m.process(out.data(), plain.data(), static_cast<std::uint32_t>(plain.size()));
    return out;
}

// Pairs the name handed to QueryCipher with the Foundation instance that computes the expected
// bytes for it.
struct ModeCase {
    const char* name;
    std::size_t key_length;
    Bytes (*reference)(const Bytes&, const Bytes&, const Bytes&);
};

// The CFB rows name the nested encryptor type, since that mode has a direction; the OFB rows use
// the mode class itself.
const ModeCase kModes[] = {
    {"blowfish-ofb", 16, &Foundation<oxacrypt::OFB_Mode<oxacrypt::BlowFish>>},
    {"blowfish-cfb", 56, &Foundation<oxacrypt::CFB_Mode<oxacrypt::BlowFish>::encryptor>},
    {"gost-ofb", 32, &Foundation<oxacrypt::OFB_Mode<oxacrypt::GOST>>},
    {"gost-cfb", 32, &Foundation<oxacrypt::CFB_Mode<oxacrypt::GOST>::encryptor>},
    {"twofish-ofb", 32, &Foundation<oxacrypt::OFB_Mode<oxacrypt::TwoFish>>},
    {"twofish-cfb", 16, &Foundation<oxacrypt::CFB_Mode<oxacrypt::TwoFish>::encryptor>},
};

TEST(SqlQueryCipher, EveryModeRoundTripsAndMatchesTheFoundation) {
    // Both sides get the same 16 bytes, also for the ciphers with 8-byte blocks, so the comparison
    // covers how a longer vector is taken.
    const Bytes iv = Random(16, 2);
    // Lengths around the block sizes, and one past the stack buffer.
    const std::size_t lengths[] = {1, 7, 8, 9, 16, 17, 100, 5000};
    for (const auto& mode : kModes) {
        const Bytes key = Random(mode.key_length, 1);
        for (std::size_t n : lengths) {
            // A zero byte would end the decrypted text early when it is read back as a C string
            // below, so zeros become 1.
            Bytes plain = Random(n, static_cast<unsigned>(n));
            for (auto& b : plain)
                if (b == 0) b = 1;  // values are texts
            QueryCipher enc(mode.name, key.data(), static_cast<std::uint32_t>(key.size()),
                            iv.data(), static_cast<std::uint32_t>(iv.size()), 1);
            ASSERT_TRUE(enc.IsValid()) << mode.name;
            enc.SetPlainText(reinterpret_cast<const char*>(plain.data()),
                             static_cast<std::uint32_t>(n));
            // Two digits per byte and no padding: 17 bytes give 34 digits, although 17 is not a
            // whole number of blocks.
            ASSERT_EQ(enc.GetHexLength(), 2 * n);
            EXPECT_EQ(std::string(enc.GetHexText()), Hex(mode.reference(key, iv, plain)))
                << mode.name << " " << n;

            ovix::sql::Field stored;
            stored.SetCopy(enc.GetHexText(), enc.GetHexLength());
            // Decrypting uses its own object, built with 0 as the last argument where the
            // encrypting one has 1.
            QueryCipher dec(mode.name, key.data(), static_cast<std::uint32_t>(key.size()),
                            iv.data(), static_cast<std::uint32_t>(iv.size()), 0);
            dec.SetCipherText(stored);
            EXPECT_EQ(std::string(dec.GetPlainText()), std::string(plain.begin(), plain.end()))
                << mode.name << " " << n;

            // Streaming the cipher adds just the hex digits; the x'...' quoting comes from the
            // caller.
            ovix::sql::Query q;
            q << "x'" << enc << "'";
            EXPECT_EQ(std::string(q.GetText()), "x'" + Hex(mode.reference(key, iv, plain)) + "'");
        }
    }
}

TEST(SqlQueryCipher, EmptyAndUnknown) {
    const Bytes key = Random(16, 3);
    QueryCipher c("twofish-cfb", key.data(), 16, key.data(), 16, 1);
    c.SetPlainText("abc");
    EXPECT_EQ(c.GetHexLength(), 6u);
    // A null text must also drop the digits left from "abc", or a reused object would hand out the
    // previous value.
    c.SetPlainText(nullptr);
    EXPECT_EQ(c.GetHexText(), nullptr);
    ovix::sql::Query q;
    q << c;
    EXPECT_TRUE(q.IsEmpty());

    ovix::sql::Field empty;
    c.SetCipherText(empty);
    EXPECT_STREQ(c.GetPlainText(), "");
    ovix::sql::Field odd;
    odd.SetCopy("ZZ", 2);  // decodes to one byte, so it is read (garbage but no failure)
    c.SetCipherText(odd);
    EXPECT_NE(c.GetPlainText(), nullptr);

    // An unknown mode name still constructs an object; IsValid tells the difference, and the calls
    // below must then yield null or an empty text.
    QueryCipher unknown("rot13", key.data(), 16, key.data(), 16, 1);
    EXPECT_FALSE(unknown.IsValid());
    unknown.SetPlainText("secret");
    EXPECT_EQ(unknown.GetHexText(), nullptr);  // never the plain value in any form
    ovix::sql::Field stored;
    stored.SetCopy("414243", 6);
    unknown.SetCipherText(stored);
    EXPECT_STREQ(unknown.GetPlainText(), "");
}

// libgcrypt as the independent reference: one raw block of each cipher, and cipher feedback
// over Twofish and GOST (the foundation's CFB is textbook full-block CFB within one call; its
// OFB and its byte order for Blowfish are its own).
Bytes Gcrypt(int algo, int mode, const Bytes& key, const Bytes& iv, const Bytes& in) {
    InitGcrypt();
    gcry_cipher_hd_t h = nullptr;
    // The checks are EXPECT because ASSERT needs a function returning void, and this one returns
    // the bytes.
    EXPECT_EQ(gcry_cipher_open(&h, algo, mode, 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(h, key.data(), key.size()), 0u);
    if (!iv.empty()) {
        EXPECT_EQ(gcry_cipher_setiv(h, iv.data(), iv.size()), 0u);
    }
    Bytes out(in.size());
    EXPECT_EQ(gcry_cipher_encrypt(h, out.data(), out.size(), in.data(), in.size()), 0u);
    gcry_cipher_close(h);
    return out;
}

// Encrypts exactly one block. process_block is given no length, so the caller's block must have
// the cipher's own block size.
template <class C>
Bytes Block(const Bytes& key, const Bytes& block) {
    typename C::encrypting_cipher c;
    c.set_key(key.data(), static_cast<std::uint32_t>(key.size()));
    Bytes out(block.size());
    c.process_block(out.data(), block.data());
    return out;
}

TEST(SqlQueryCipher, BlockCiphersAgreeWithLibgcrypt) {
    // Blowfish and GOST take the 8-byte block, Twofish the 16-byte one. Twofish runs with both key
    // sizes because libgcrypt has a separate algorithm id for each.
    const Bytes k16 = Random(16, 4), k32 = Random(32, 5);
    const Bytes b8 = Random(8, 6), b16 = Random(16, 7);
    EXPECT_EQ(Block<oxacrypt::BlowFish>(k16, b8),
              Gcrypt(GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, k16, {}, b8));
    EXPECT_EQ(Block<oxacrypt::GOST>(k32, b8),
              Gcrypt(GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, k32, {}, b8));
    EXPECT_EQ(Block<oxacrypt::TwoFish>(k16, b16),
              Gcrypt(GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, k16, {}, b16));
    EXPECT_EQ(Block<oxacrypt::TwoFish>(k32, b16),
              Gcrypt(GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_ECB, k32, {}, b16));
}

TEST(SqlQueryCipher, CipherFeedbackOverTwofishAndGostIsLibgcryptsCfb) {
    struct Case {
        const char* name;
        int algo;
        std::size_t key_length, iv_length;
    };
    // "twofish-cfb" appears twice: QueryCipher tells the variants apart by key length alone, while
    // libgcrypt needs the matching id. Each vector is one block long.
    const Case cases[] = {
        {"twofish-cfb", GCRY_CIPHER_TWOFISH128, 16, 16},
        {"twofish-cfb", GCRY_CIPHER_TWOFISH, 32, 16},
        {"gost-cfb", GCRY_CIPHER_GOST28147, 32, 8},
    };
    for (const auto& c : cases) {
        const Bytes key = Random(c.key_length, 8), iv = Random(c.iv_length, 9);
        // 1, 15 and 33 end in a partial block for both ciphers; 33 is two Twofish blocks or four
        // GOST blocks plus one byte.
        for (std::size_t n : {1u, 8u, 15u, 16u, 33u, 4100u}) {
            // Seeds start at 11 here, apart from 8 for the key and 9 for the vector, so the text
            // does not repeat their bytes.
            Bytes plain = Random(n, static_cast<unsigned>(n) + 10);
            for (auto& b : plain)
                if (b == 0) b = 0x20;
            QueryCipher enc(c.name, key.data(), static_cast<std::uint32_t>(key.size()), iv.data(),
                            static_cast<std::uint32_t>(iv.size()), 1);
            enc.SetPlainText(reinterpret_cast<const char*>(plain.data()),
                             static_cast<std::uint32_t>(n));
            EXPECT_EQ(std::string(enc.GetHexText()),
                      Hex(Gcrypt(c.algo, GCRY_CIPHER_MODE_CFB, key, iv, plain)))
                << c.name << " key " << c.key_length << " n " << n;
        }
    }
}

}  // namespace
