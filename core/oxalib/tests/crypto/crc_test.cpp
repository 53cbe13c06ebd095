// CRC-32 against zlib's crc32 and CRC-64 against liblzma's lzma_crc64 (CRC-64/XZ), over every
// length and alignment that exercises the bytewise head, the 8-byte body, the folding path for
// long runs and the tail.

#include <gtest/gtest.h>
#include <lzma.h>
#include <oxalib/oxacrypt/crc.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "test_bytes.h"

namespace {

using oxacrypt::CRC32;
using oxacrypt::CRC64;

using crypto_test::random_bytes;

// Puts the four output bytes together, least significant first: 26 39 F4 CB becomes 0xCBF43926.
// `out[3]` is widened to unsigned before the shift, because a value of 0x80 or more shifted by 24
// as an int would reach the sign bit.
std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
    CRC32 c(0xFFFFFFFFu);
    c.update(p, static_cast<std::uint32_t>(n));
    std::uint8_t out[4];
    c.finalize(out);
    return out[0] | (out[1] << 8) | (out[2] << 16) | (std::uint32_t{out[3]} << 24);
}

// Starts from all ones, as CRC-64/XZ requires. The loop runs from the last byte down, so `out[7]`
// ends up on top and `out[0]` at the bottom.
std::uint64_t crc64_of(const std::uint8_t* p, std::size_t n) {
    CRC64 c(~std::uint64_t{0});
    c.update(p, static_cast<std::uint32_t>(n));
    std::uint8_t out[8];
    c.finalize(out);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
    return v;
}

TEST(Crc, CatalogueCheckValues) {
    // These nine digits are the usual check message for CRC algorithms. Fixed values catch an
    // error even if the reference libraries were called wrongly.
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(crc32_of(digits, 9), 0xCBF43926u);
    EXPECT_EQ(crc64_of(digits, 9), 0x995DC9BBDF1939FAull);
}

TEST(Crc, MatchesZlibAndLiblzmaAtEveryAlignment) {
    const auto data = random_bytes(5000, 1);
    // Sixteen successive offsets cover every position relative to a 16-byte boundary, wherever the
    // vector's memory starts.
    for (std::size_t offset = 0; offset < 16; ++offset) {
        // Every length up to 300 is tried, then steps of 97 (300, 397, 494) keep the run short.
        // The bound on `n + offset` keeps each read inside the data.
        for (std::size_t n = 0; n + offset <= data.size(); n += (n < 300 ? 1 : 97)) {
            const std::uint8_t* p = data.data() + offset;
            ASSERT_EQ(crc32_of(p, n), crc32(0, p, static_cast<uInt>(n)))
                << "offset " << offset << " length " << n;
            // The argument order differs: zlib takes the earlier CRC first, liblzma takes it last.
            ASSERT_EQ(crc64_of(p, n), lzma_crc64(p, n, 0))
                << "offset " << offset << " length " << n;
        }
    }
}

TEST(Crc, LargeBufferMatchesReferences) {
    // 3 << 20 is 3 MiB, far beyond the 5000 bytes of the alignment test.
    const auto data = random_bytes(3 << 20, 2);
    EXPECT_EQ(crc32_of(data.data(), data.size()),
              crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(crc64_of(data.data(), data.size()), lzma_crc64(data.data(), data.size(), 0));
}

TEST(Crc, SplitUpdatesEqualOneUpdate) {
    const auto data = random_bytes(2000, 3);
    std::mt19937 rng(4);
    for (int trial = 0; trial < 200; ++trial) {
        CRC32 c32(0xFFFFFFFFu);
        CRC64 c64(~std::uint64_t{0});
        std::size_t at = 0;
        while (at < data.size()) {
            // A piece can have length 0, so empty updates in mid-message are covered too; `at`
            // then stays put and the loop draws again. The last piece is cut to what is left.
            const std::size_t n = std::min<std::size_t>(rng() % 300, data.size() - at);
            c32.update(data.data() + at, static_cast<std::uint32_t>(n));
            c64.update(data.data() + at, static_cast<std::uint32_t>(n));
            at += n;
        }
        std::uint8_t a[4], b[8];
        c32.finalize(a);
        c64.finalize(b);
        std::uint32_t v32;
        std::uint64_t v64;
        // Copying the bytes straight into an integer gives the right value only on a little-endian
        // host, unlike the byte-by-byte assembly in `crc32_of`.
        std::memcpy(&v32, a, 4);
        std::memcpy(&v64, b, 8);
        ASSERT_EQ(v32, crc32(0, data.data(), static_cast<uInt>(data.size())));
        ASSERT_EQ(v64, lzma_crc64(data.data(), data.size(), 0));
    }
}

TEST(Crc, OtherInitialValuesContinueARunningCrc) {
    // A register started from the complement of an earlier result continues that CRC.
    const auto data = random_bytes(1000, 5);
    // zlib returns the register inverted, so `~first` restores its state after 400 bytes; the next
    // 600 complete the message of 1000.
    const std::uint32_t first = crc32(0, data.data(), 400);
    CRC32 c32(~first);
    c32.update(data.data() + 400, 600);
    std::uint8_t out[8];
    c32.finalize(out);
    std::uint32_t v32;
    std::memcpy(&v32, out, 4);
    EXPECT_EQ(v32, crc32(0, data.data(), 1000));

    const std::uint64_t first64 = lzma_crc64(data.data(), 400, 0);
    CRC64 c64(~first64);
    c64.update(data.data() + 400, 600);
    c64.finalize(out);
    std::uint64_t v64;
    std::memcpy(&v64, out, 8);
    EXPECT_EQ(v64, lzma_crc64(data.data(), 1000, 0));
}

TEST(Crc, FinalizeRestartsAndEmptyMessageIsZero) {
    CRC32 c32(0xFFFFFFFFu);
    CRC64 c64(~std::uint64_t{0});
    std::uint8_t out[8];
    const std::uint8_t zero[8] = {};
    // With no data the all-ones register is just inverted at the end, which gives zero.
    c32.finalize(out);
    EXPECT_EQ(std::memcmp(out, zero, 4), 0);
    c64.finalize(out);
    EXPECT_EQ(std::memcmp(out, zero, 8), 0);

    // There is no `reset` before this update: `finalize` must already have put the initial value
    // back.
    c32.update("123456789", 9);
    c32.finalize(out);
    const std::uint8_t check32[4] = {0x26, 0x39, 0xF4, 0xCB};  // least significant first
    EXPECT_EQ(std::memcmp(out, check32, 4), 0);
    c32.finalize(out);  // nothing since: the empty message again
    EXPECT_EQ(std::memcmp(out, zero, 4), 0);
    c32.update("123456789", 9);
    c32.finalize(out);
    EXPECT_EQ(std::memcmp(out, check32, 4), 0);

    c64.update("12345", 5);
    // Without the reset the result would be the CRC of "12345123456789" and not the check value.
    c64.reset();
    c64.update("123456789", 9);
    c64.finalize(out);
    std::uint64_t v;
    std::memcpy(&v, out, 8);
    EXPECT_EQ(v, 0x995DC9BBDF1939FAull);
}

TEST(Crc, DigestCallConventions) {
    CRC32 c32(0xFFFFFFFFu);
    CRC64 c64(~std::uint64_t{0});
    std::uint8_t out[8];
    c32.update("1234", 4);
    c64.update("1234", 4);
    // A null target asks only for the digest length; a buffer one byte too small returns 0.
    // Neither may finish or restart the computation.
    EXPECT_EQ(c32.digest(nullptr, 0), 4u);
    EXPECT_EQ(c64.digest(nullptr, 0), 8u);
    EXPECT_EQ(c32.digest(out, 3), 0u);
    EXPECT_EQ(c64.digest(out, 7), 0u);
    // The running computation is intact after both calls.
    c32.update("56789", 5);
    c64.update("56789", 5);
    // "1234" and "56789" together form the check message, so the expected value appears only if
    // the two earlier `digest` calls left the register alone.
    EXPECT_EQ(c32.digest(out, 4), 4u);
    std::uint32_t v32;
    std::memcpy(&v32, out, 4);
    EXPECT_EQ(v32, 0xCBF43926u);
    EXPECT_EQ(c64.digest(out, 8), 8u);
    std::uint64_t v64;
    std::memcpy(&v64, out, 8);
    EXPECT_EQ(v64, 0x995DC9BBDF1939FAull);
    EXPECT_EQ(c32.kind(), 2);
    EXPECT_EQ(c64.direction(), 0);
}

}  // namespace
