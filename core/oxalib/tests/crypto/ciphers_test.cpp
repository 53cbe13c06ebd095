// Blowfish, DES, GOST 28147-89, Twofish and RC4 against libgcrypt's raw ciphers and the
// published test vectors.

#include <gtest/gtest.h>
#include <oxalib/oxacrypt/arc4.h>
#include <oxalib/oxacrypt/blowfish.h>
#include <oxalib/oxacrypt/des.h>
#include <oxalib/oxacrypt/gost.h>
#include <oxalib/oxacrypt/twofish.h>

#include <cstring>
#include <random>
#include <vector>

#include "gcrypt_reference.h"
#include "test_bytes.h"

namespace {

using crypto_test::Bytes;
using crypto_test::from_hex;
using crypto_test::GcryptCipher;
using crypto_test::random_bytes;

// ---- block ciphers -------------------------------------------------------------------------

// The ciphers whose every accepted key libgcrypt takes as it is.
struct KeyAsIs {
    static Bytes reference_key(const Bytes& k) { return k; }
};
struct BlowFishTraits : KeyAsIs {
    using type = oxacrypt::BlowFish::encrypting_cipher;
    static constexpr int algo = GCRY_CIPHER_BLOWFISH;
    // libgcrypt takes every length from 1 to 72.
    static constexpr std::uint32_t min = 4, max = 56;
};
struct DESTraits : KeyAsIs {
    using type = oxacrypt::DES::encrypting_cipher;
    static constexpr int algo = GCRY_CIPHER_DES;
    static constexpr std::uint32_t min = 8, max = 8;
};
struct GOSTTraits : KeyAsIs {
    using type = oxacrypt::GOST::encrypting_cipher;
    // The plain variant with libgcrypt's default S-box, which is the one this cipher fixes;
    // random keys and blocks would expose any row that differs.
    static constexpr int algo = GCRY_CIPHER_GOST28147;
    static constexpr std::uint32_t min = 32, max = 32;
};
struct TwoFishTraits {
    using type = oxacrypt::TwoFish::encrypting_cipher;
    static constexpr int algo = GCRY_CIPHER_TWOFISH128;
    static constexpr std::uint32_t min = 4, max = 32;
    // Shorter keys are zero-padded to 16 or 32 bytes; libgcrypt has no 192-bit Twofish, so
    // lengths 17..24 are covered by the published vector only.
    static Bytes reference_key(const Bytes& k) {
        if (k.size() > 16 && k.size() <= 24) return {};
        Bytes p = k;
        p.resize(k.size() <= 16 ? 16 : 32, 0);
        return p;
    }
};

template <class T>
class BlockCipherTest : public ::testing::Test {};
using CipherTypes = ::testing::Types<BlowFishTraits, DESTraits, GOSTTraits, TwoFishTraits>;
TYPED_TEST_SUITE(BlockCipherTest, CipherTypes);

int reference_algo(int algo, std::size_t key_length) {
    if (algo == GCRY_CIPHER_TWOFISH128 && key_length == 32) return GCRY_CIPHER_TWOFISH;
    return algo;
}

TYPED_TEST(BlockCipherTest, EncryptsLikeLibgcryptForEveryKeyLength) {
    using C = typename TypeParam::type;
    constexpr std::uint32_t B = C::block_size;
    std::mt19937 rng(21);
    for (std::uint32_t len = TypeParam::min; len <= TypeParam::max; ++len) {
        for (int trial = 0; trial < 4; ++trial) {
            const Bytes key = random_bytes(rng, len);
            const Bytes ref_key = TypeParam::reference_key(key);
            if (ref_key.empty()) continue;
            C cipher;
            ASSERT_TRUE(cipher.set_key(key.data(), len));
            GcryptCipher ref(reference_algo(TypeParam::algo, ref_key.size()), GCRY_CIPHER_MODE_ECB,
                             ref_key.data(), ref_key.size());
            for (int block = 0; block < 8; ++block) {
                Bytes in = random_bytes(rng, B), out(B), expect(B);
                cipher.process_block(out.data(), in.data());
                ref.encrypt(expect.data(), in.data(), B);
                ASSERT_EQ(out, expect) << "key length " << len;
                cipher.process_block(in.data(), in.data());  // in place
                ASSERT_EQ(in, expect);
            }
        }
    }
}

TYPED_TEST(BlockCipherTest, KindDirectionAndRefusedKeys) {
    using C = typename TypeParam::type;
    constexpr std::uint32_t B = C::block_size;
    std::mt19937 rng(22);
    C cipher;
    EXPECT_EQ(cipher.kind(), 1);
    EXPECT_EQ(cipher.direction(), 2);

    const Bytes key = random_bytes(rng, TypeParam::max);
    const Bytes block = random_bytes(rng, B);
    ASSERT_TRUE(cipher.set_key(key.data(), TypeParam::max));
    Bytes before(B), after(B);
    cipher.process_block(before.data(), block.data());

    const Bytes other = random_bytes(rng, 64);
    oxacrypt::service::KeyInterface& keying = cipher;
    EXPECT_FALSE(cipher.set_key(other.data(), TypeParam::min - 1));
    EXPECT_FALSE(cipher.set_key(other.data(), TypeParam::max + 1));
    EXPECT_FALSE(keying.set_key(other.data(), TypeParam::max + 1, other.data(), 8));
    EXPECT_FALSE(cipher.set_key(nullptr, TypeParam::max));
    cipher.process_block(after.data(), block.data());
    EXPECT_EQ(before, after);  // the previous key is still in force

    // The keying interface ignores the vector and keys like set_key.
    C viaInterface;
    oxacrypt::service::KeyInterface& k2 = viaInterface;
    EXPECT_TRUE(k2.set_key(key.data(), TypeParam::max, other.data(), 8));
    viaInterface.process_block(after.data(), block.data());
    EXPECT_EQ(before, after);
}

TEST(BlockCiphers, PublishedVectors) {
    // Blowfish (Schneier's vector set).
    {
        oxacrypt::BlowFish::encrypting_cipher bf;
        const struct {
            const char *key, *plain, *cipher;
        } v[] = {
            {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
            {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
            {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        };
        for (const auto& c : v) {
            const Bytes k = from_hex(c.key), p = from_hex(c.plain);
            Bytes out(8);
            ASSERT_TRUE(bf.set_key(k.data(), 8));
            bf.process_block(out.data(), p.data());
            EXPECT_EQ(out, from_hex(c.cipher)) << c.key;
        }
    }
    // DES, the FIPS 81 example.
    {
        oxacrypt::DES::encrypting_cipher des;
        const Bytes k = from_hex("0123456789ABCDEF");
        ASSERT_TRUE(des.set_key(k.data(), 8));
        const char* plain = "Now is the time for all ";
        const Bytes expect = from_hex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
        Bytes out(24);
        for (int i = 0; i < 3; ++i) des.process_block(out.data() + 8 * i, plain + 8 * i);
        EXPECT_EQ(out, expect);
    }
    // Twofish, the vectors published with the cipher.
    {
        oxacrypt::TwoFish::encrypting_cipher tf;
        const struct {
            const char *key, *cipher;
        } v[] = {
            {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
            {"0123456789ABCDEFFEDCBA98765432100011223344556677",
             "CFD1D2E5A9BE9CDF501F13B892BD2248"},
            {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
             "37527BE0052334B89F0CFCCAE87CFA20"},
        };
        for (const auto& c : v) {
            const Bytes k = from_hex(c.key);
            const Bytes zero(16, 0);
            Bytes out(16);
            ASSERT_TRUE(tf.set_key(k.data(), static_cast<std::uint32_t>(k.size())));
            tf.process_block(out.data(), zero.data());
            EXPECT_EQ(out, from_hex(c.cipher)) << c.key;
        }
    }
}

TEST(BlockCiphers, BareBlowfishBaseDecrypts) {
    std::mt19937 rng(23);
    for (std::uint32_t len : {4u, 8u, 16u, 56u}) {
        const Bytes key = random_bytes(rng, len), plain = random_bytes(rng, 8);
        oxacrypt::BlowFish::encrypting_cipher enc;
        oxacrypt::BlowFish::Base dec;
        EXPECT_EQ(dec.direction(), 0);
        ASSERT_TRUE(enc.set_key(key.data(), len));
        ASSERT_TRUE(dec.set_key(key.data(), len));
        Bytes c(8), p(8);
        enc.process_block(c.data(), plain.data());
        EXPECT_NE(c, plain);
        dec.process_block(p.data(), c.data());
        EXPECT_EQ(p, plain);
    }
}

TEST(BlockCiphers, TwofishShortKeysAreZeroPadded) {
    const Bytes five = {1, 2, 3, 4, 5};
    Bytes sixteen = five;
    sixteen.resize(16, 0);
    oxacrypt::TwoFish::encrypting_cipher a, b;
    ASSERT_TRUE(a.set_key(five.data(), 5));
    ASSERT_TRUE(b.set_key(sixteen.data(), 16));
    const Bytes block(16, 0x5A);
    Bytes x(16), y(16);
    a.process_block(x.data(), block.data());
    b.process_block(y.data(), block.data());
    EXPECT_EQ(x, y);
}

// A cipher C (8-byte blocks) enciphers like the all-zero key before any key and after reset.
template <class C>
void expect_all_zero_schedule(int algo, std::uint32_t key_length) {
    const Bytes zero_key(key_length, 0), key(key_length, 0x77), block = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes out(8), expect(8);
    GcryptCipher(algo, GCRY_CIPHER_MODE_ECB, zero_key.data(), key_length)
        .encrypt(expect.data(), block.data(), 8);
    C cipher;
    cipher.process_block(out.data(), block.data());
    EXPECT_EQ(out, expect);
    ASSERT_TRUE(cipher.set_key(key.data(), key_length));
    cipher.reset();
    cipher.process_block(out.data(), block.data());
    EXPECT_EQ(out, expect);
}

TEST(BlockCiphers, UnkeyedAndResetCiphersUseAllZeroSchedule) {
    // For GOST and DES the all-zero schedule is the schedule of the all-zero key.
    {
        SCOPED_TRACE("GOST");
        expect_all_zero_schedule<oxacrypt::GOST::encrypting_cipher>(GCRY_CIPHER_GOST28147, 32);
    }
    {
        SCOPED_TRACE("DES");
        expect_all_zero_schedule<oxacrypt::DES::encrypting_cipher>(GCRY_CIPHER_DES, 8);
    }
}

// ---- RC4 -----------------------------------------------------------------------------------

TEST(Arc4, PublishedVectors) {
    const struct {
        const char *key, *plain, *cipher;
    } v[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "45A01F645FC35B383552544B9BF5"},
    };
    for (const auto& c : v) {
        oxacrypt::ARC4 rc4;
        ASSERT_TRUE(rc4.set_key(c.key, static_cast<std::uint32_t>(std::strlen(c.key))));
        Bytes out(std::strlen(c.plain));
        rc4.process(out.data(), c.plain, static_cast<std::uint32_t>(out.size()));
        EXPECT_EQ(out, from_hex(c.cipher)) << c.key;
    }
    // RFC 6229, 40-bit key, keystream at offset 0.
    oxacrypt::ARC4 rc4;
    const Bytes key = from_hex("0102030405");
    ASSERT_TRUE(rc4.set_key(key.data(), 5));
    Bytes ks(16);
    rc4.keystream(ks.data(), 16);
    EXPECT_EQ(ks, from_hex("b2396305f03dc027ccc3524a0a1118a8"));
    EXPECT_EQ(rc4.drop_count(), 0u);
}

TEST(Arc4, KeystreamMatchesLibgcryptForKeyLengths) {
    std::mt19937 rng(24);
    for (std::uint32_t len : {1u, 2u, 3u, 4u, 5u, 7u, 16u, 100u, 255u, 256u}) {
        const Bytes key = random_bytes(rng, len);
        oxacrypt::ARC4 rc4;
        ASSERT_TRUE(rc4.set_key(key.data(), len));
        Bytes ks(1000);
        rc4.keystream(ks.data(), 1000);
        EXPECT_EQ(ks, crypto_test::rc4_keystream(key.data(), len, 1000)) << len;
    }
}

TEST(Arc4, GeneratorContinuesAcrossCallsAndSkips) {
    const Bytes key = {9, 8, 7, 6, 5, 4, 3};
    const Bytes ref = crypto_test::rc4_keystream(key.data(), key.size(), 64);
    std::mt19937 rng(25);
    const Bytes data = random_bytes(rng, 15);

    oxacrypt::ARC4 a, b;
    a.set_key(key.data(), 7);
    b.set_key(key.data(), 7);
    Bytes whole(15), split = data;
    a.process(whole.data(), data.data(), 15);
    b.process(split.data(), split.data(), 10);  // in place
    b.process(split.data() + 10, split.data() + 10, 5);
    EXPECT_EQ(whole, split);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(whole[i], data[i] ^ ref[i]);

    // skip(n) then process equals n dummy bytes first; keystream shares the generator.
    oxacrypt::ARC4 c;
    c.set_key(key.data(), 7);
    c.skip(20);
    Bytes out(10);
    c.process(out.data(), data.data(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], data[i] ^ ref[20 + i]);
    Bytes ks(4);
    c.keystream(ks.data(), 4);
    EXPECT_EQ(ks, Bytes(ref.begin() + 30, ref.begin() + 34));
}

TEST(Arc4, RefusedKeysKeepTheStream) {
    const Bytes key = {1, 2, 3, 4, 5, 6};
    const Bytes ref = crypto_test::rc4_keystream(key.data(), key.size(), 8);
    const Bytes big(257, 1);
    oxacrypt::ARC4 rc4;
    ASSERT_TRUE(rc4.set_key(key.data(), 6));
    oxacrypt::service::KeyInterface& keying = rc4;
    EXPECT_FALSE(rc4.set_key(big.data(), 0));
    EXPECT_FALSE(rc4.set_key(big.data(), 257));
    EXPECT_FALSE(keying.set_key(big.data(), 257, big.data(), 4));
    Bytes ks(8);
    rc4.keystream(ks.data(), 8);
    EXPECT_EQ(ks, ref);
    // The keying interface ignores the vector.
    oxacrypt::ARC4 other;
    oxacrypt::service::KeyInterface& k2 = other;
    EXPECT_TRUE(k2.set_key(key.data(), 6, big.data(), 16));
    other.keystream(ks.data(), 8);
    EXPECT_EQ(ks, ref);
}

}  // namespace
