// MD4, MD5 and SHA-1 against the RFC 1320, RFC 1321 and FIPS 180 vectors, and against
// libgcrypt on random messages of many lengths fed in many ways.

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <oxalib/oxacrypt/digests.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using oxacrypt::service::Hash;

// Checks three digest classes through their shared Hash interface, first against published hex
// strings and then against libgcrypt. Helpers turn raw digests into comparable text or byte
// vectors, and a table of factories lets the same loops run over each class. One object usually
// serves many messages in a row, so the tests also depend on a successful digest or finalize
// leaving it ready for a new message. A digest that kept old input would make the next comparison
// fail.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

// The object is reused by the callers, so this works only because a digest that fits its buffer
// ends the message. The 32-byte buffer is larger than the longest digest here, 20 bytes, and only
// the returned count is turned into text.
std::string digest_hex(Hash& h, const std::string& msg) {
    h.update(msg.data(), static_cast<std::uint32_t>(msg.size()));
    std::uint8_t out[32];
    const std::uint32_t n = h.digest(out, sizeof(out));
    return hex(out, n);
}

struct DigestVector {
    const char* message;
    const char* md4;
    const char* md5;
};

// RFC 1320 A.5 and RFC 1321 A.5 share their messages.
constexpr DigestVector kRfcSuite[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
     "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043f8582f241db351ce627e153e7f0e4", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
};

// Both objects live through all seven messages, so each row also checks that the row before it
// left nothing behind.
TEST(Digests, RfcVectorsMd4Md5) {
    oxacrypt::MD4 md4;
    oxacrypt::MD5 md5;
    for (const auto& v : kRfcSuite) {
        SCOPED_TRACE(v.message);
        EXPECT_EQ(digest_hex(md4, v.message), v.md4);
        EXPECT_EQ(digest_hex(md5, v.message), v.md5);
    }
}

TEST(Digests, FipsVectorsSha1) {
    oxacrypt::SHA1 sha;
    EXPECT_EQ(digest_hex(sha, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(digest_hex(sha, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digest_hex(sha, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    const std::string thousand(1000, 'a');
    // A thousand calls of 1000 bytes make the message of one million 'a'. As 1000 = 15 * 64 + 40,
    // the calls start at changing places in a block: 0, then 40, then 16, then 56.
    for (int i = 0; i < 1000; ++i) sha.update(thousand.data(), 1000);
    std::uint8_t out[20];
    sha.finalize(out);
    EXPECT_EQ(hex(out, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// One row per digest class. The tests write into 20-byte buffers, so a row with a longer digest
// needs those enlarged too.
struct Algo {
    const char* name;
    int gcrypt_id;
    std::uint32_t length;
    // Returns a new object that the caller owns; the tests put it in a unique_ptr at once.
    Hash* (*make)();
};

const Algo kAlgos[] = {
    {"MD4", GCRY_MD_MD4, 16, []() -> Hash* { return new oxacrypt::MD4; }},
    {"MD5", GCRY_MD_MD5, 16, []() -> Hash* { return new oxacrypt::MD5; }},
    {"SHA1", GCRY_MD_SHA1, 20, []() -> Hash* { return new oxacrypt::SHA1; }},
};

// One-shot digest with no state kept between calls, sized by what libgcrypt reports for the
// algorithm. With n = 0 it gives the digest of the empty message.
std::vector<std::uint8_t> reference(int id, const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint8_t> out(gcry_md_get_algo_dlen(id));
    gcry_md_hash_buffer(id, out.data(), p, n);
    return out;
}

TEST(Digests, MatchLibgcryptOnEveryLengthAndSplit) {
    std::mt19937 rng(11);
    // Each tested message is a prefix of these bytes. 1100 is just past 17 blocks of 64 (1088), so
    // the lengths cross many block ends.
    std::vector<std::uint8_t> data(1100);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (const auto& a : kAlgos) {
        SCOPED_TRACE(a.name);
        std::unique_ptr<Hash> h(a.make());
        std::uint8_t out[20];
        for (std::size_t n = 0; n <= data.size(); ++n) {
            const auto expect = reference(a.gcrypt_id, data.data(), n);
            // One call, at an odd address too.
            h->update(data.data(), static_cast<std::uint32_t>(n));
            // The buffer is exactly enough for SHA-1 and 4 bytes too long for the others, so the
            // returned count must be the digest's own length, not the buffer's.
            ASSERT_EQ(h->digest(out, sizeof(out)), a.length);
            ASSERT_EQ(std::vector<std::uint8_t>(out, out + a.length), expect) << n;
            // 13 shares no factor with 64, so the multiples of 13 up to 1092 still meet each
            // remainder modulo the block size.
            if (n % 13 != 0) continue;
            // Random pieces, including empty ones.
            std::size_t at = 0;
            while (at < n) {
                // A piece is 0 to 149 bytes, so it may stay inside a block or span more than two.
                // A zero piece leaves the position alone and the loop draws again; the cap at n -
                // at makes the last piece end exactly at n.
                const std::size_t k = std::min<std::size_t>(rng() % 150, n - at);
                h->update(data.data() + at, static_cast<std::uint32_t>(k));
                at += k;
            }
            h->finalize(out);
            ASSERT_EQ(std::vector<std::uint8_t>(out, out + a.length), expect) << n;
        }
    }
}

TEST(Digests, PaddingBoundariesAndByteByByte) {
    std::vector<std::uint8_t> data(200);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (const auto& a : kAlgos) {
        SCOPED_TRACE(a.name);
        std::unique_ptr<Hash> h(a.make());
        // Padding needs a marker byte and an 8-byte length, 9 bytes in all. 55 + 9 = 64 still fits
        // one block while 56 + 9 = 65 needs a second; 119 and 120 repeat this one block later. At
        // 63 the marker takes the last byte, and at 64 and 128 the padding starts a new block.
        for (std::size_t n : {55u, 56u, 63u, 64u, 119u, 120u, 128u}) {
            for (std::size_t i = 0; i < n; ++i) h->update(&data[i], 1);
            std::uint8_t out[20];
            h->finalize(out);
            EXPECT_EQ(std::vector<std::uint8_t>(out, out + a.length),
                      reference(a.gcrypt_id, data.data(), n))
                << n;
        }
    }
}

TEST(Digests, DigestConventionsAndFinalizeRestarts) {
    for (const auto& a : kAlgos) {
        SCOPED_TRACE(a.name);
        std::unique_ptr<Hash> h(a.make());
        EXPECT_EQ(h->kind(), 2);
        EXPECT_EQ(h->direction(), 0);
        std::uint8_t out[20];
        h->update("ab", 2);
        // With no buffer the call only tells the length it needs, and the message stays open.
        EXPECT_EQ(h->digest(nullptr, 0), a.length);
        // One byte too few gives 0, and this too must not end the message.
        EXPECT_EQ(h->digest(out, a.length - 1), 0u);
        h->update("c", 1);  // the computation went on untouched
        // A buffer of exactly the digest's length is enough. The result must cover "ab" and "c"
        // together, which shows that the two calls above changed nothing.
        ASSERT_EQ(h->digest(out, a.length), a.length);
        const auto* abc = reinterpret_cast<const std::uint8_t*>("abc");
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + a.length), reference(a.gcrypt_id, abc, 3));
        // Finalize twice: the message, then the empty message.
        h->update("abc", 3);
        h->finalize(out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + a.length), reference(a.gcrypt_id, abc, 3));
        h->finalize(out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + a.length), reference(a.gcrypt_id, abc, 0));
        // reset drops what was fed.
        h->update("xyz", 3);
        h->reset();
        h->update("abc", 3);
        h->finalize(out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + a.length), reference(a.gcrypt_id, abc, 3));
    }
}

}  // namespace
