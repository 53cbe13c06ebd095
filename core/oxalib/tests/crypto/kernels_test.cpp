// Every variant of the checksum and SHA-1 inner loops against the portable one and against
// zlib, liblzma and libgcrypt, whichever the public classes pick on this processor.

#include "kernels.h"

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "kestrov/testing.h"
#include "test_bytes.h"

namespace {

namespace k = oxacrypt::detail;

using crypto_test::random_bytes;

// Runs the raw inner loops directly, comparing each processor-specific variant with the portable
// one and the portable one with an outside library. These loops work on bare registers, so the
// tests supply the starting values, final inversions and padding themselves. Variants that need
// special instructions are called only after the matching have_ function says the processor has
// them.
TEST(Kernels, CrcVariantsAgreeOnEveryLengthAndAlignment) {
    const auto data = random_bytes(3000, 41);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        // Lengths 0 to 600 are all tried, then steps of 61 keep the run short. The bound includes
        // the offset, so no read passes the end of the data.
        for (std::size_t n = 0; n + offset <= data.size(); n += (n < 600 ? 1 : 61)) {
            const std::uint8_t* p = data.data() + offset;
            // The loop neither sets nor inverts its register. Starting from all ones and inverting
            // the result gives the checksum in the form zlib and liblzma return.
            const std::uint32_t c32 = ~k::crc32_portable(0xFFFFFFFFu, p, n);
            const std::uint64_t c64 = ~k::crc64_portable(~std::uint64_t{0}, p, n);
            ASSERT_EQ(c32, crc32(0, p, static_cast<uInt>(n))) << offset << " " << n;
            ASSERT_EQ(c64, lzma_crc64(p, n, 0)) << offset << " " << n;
            if (!k::have_crc_folding()) continue;
            ASSERT_EQ(~k::crc32_folding(0xFFFFFFFFu, p, n), c32) << offset << " " << n;
            ASSERT_EQ(~k::crc64_folding(~std::uint64_t{0}, p, n), c64) << offset << " " << n;
        }
    }
    // Registers that are not all ones feed the folding through its first block.
    for (std::uint64_t seed : {0ull, 1ull, 0x8000000000000000ull, 0x0123456789ABCDEFull}) {
        const std::uint8_t* p = data.data() + 3;
        // The 32-bit loop gets the low half of the seed: 0x0123456789ABCDEF becomes 0x89ABCDEF.
        const std::uint32_t s32 = static_cast<std::uint32_t>(seed);
        EXPECT_EQ(k::crc64_portable(seed, p, 1000), k::have_crc_folding()
                                                        ? k::crc64_folding(seed, p, 1000)
                                                        : k::crc64_portable(seed, p, 1000));
        EXPECT_EQ(k::crc32_portable(s32, p, 1000), k::have_crc_folding()
                                                       ? k::crc32_folding(s32, p, 1000)
                                                       : k::crc32_portable(s32, p, 1000));
    }
}

TEST(Kernels, Sha1VariantsAgree) {
    // 40 blocks of 64 bytes, the largest count tried below.
    const auto data = random_bytes(64 * 40, 42);
    const std::uint32_t initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                      0xC3D2E1F0u};
    std::mt19937 rng(43);
    for (std::size_t blocks : {1u, 2u, 3u, 17u, 40u}) {
        std::uint32_t a[5], b[5];
        for (int trial = 0; trial < 4; ++trial) {
            // Start from the standard words and from arbitrary chaining values.
            for (int i = 0; i < 5; ++i)
                a[i] = b[i] = trial == 0 ? initial[i] : static_cast<std::uint32_t>(rng());
            // Both arrays start equal and each variant updates its own in place, so any difference
            // afterwards comes from the loops.
            k::sha1_blocks_portable(a, data.data(), blocks);
            if (k::have_sha1_extensions()) {
                k::sha1_blocks_extensions(b, data.data(), blocks);
                ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << blocks;
            }
        }
    }
    // Placed last, so the portable loop has run by the time the test is reported as skipped.
    if (!k::have_sha1_extensions()) KESTROV_SKIP_NOT_ON_THIS_PROCESSOR() << "no SHA extensions";
}

TEST(Kernels, Sha1PortableMatchesLibgcrypt) {
    // One padded block by hand: the message "abc".
    std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // The length field counts bits, 3 * 8 = 24, and is big-endian in bytes 56 to 63, so only its
    // last byte is not zero.
    block[63] = 24;
    std::uint32_t s[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    k::sha1_blocks_portable(s, block, 1);
    std::uint8_t expect[20];
    gcry_md_hash_buffer(GCRY_MD_SHA1, expect, "abc", 3);
    for (int i = 0; i < 5; ++i) {
        // SHA-1 writes its words high byte first: the digest bytes a9 99 3e 36 are the word
        // 0xA9993E36.
        const std::uint32_t w = (std::uint32_t{expect[4 * i]} << 24) | (expect[4 * i + 1] << 16) |
                                (expect[4 * i + 2] << 8) | expect[4 * i + 3];
        EXPECT_EQ(s[i], w);
    }
}

}  // namespace
