// Byte swaps against per-element reversal, CRC-7 against a bit-serial CRC and the MMC check
// value, lookup3 against Bob Jenkins' published values and a byte-at-a-time hashlittle.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "oxalib/byte_order.h"
#include "oxalib/hash.h"

namespace {

std::vector<std::uint8_t> random_hash_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

// Reverses each `width`-byte element of `bytes` with std::reverse.
std::vector<std::uint8_t> reversed_elements(std::vector<std::uint8_t> bytes, std::size_t width) {
    for (std::size_t i = 0; i + width <= bytes.size(); i += width)
        std::reverse(bytes.begin() + i, bytes.begin() + i + width);
    return bytes;
}

TEST(ByteOrder, SwapsEveryElementIncludingTails) {
    // Counts around the 16-byte step of each width, at an odd address offset as well.
    for (std::size_t width : {2u, 3u, 4u, 8u}) {
        for (std::size_t count : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 1001u}) {
            for (std::size_t offset : {0u, 1u}) {
                SCOPED_TRACE(testing::Message()
                             << "width " << width << " count " << count << " offset " << offset);
                const auto input =
                    random_hash_bytes(count * width, static_cast<std::uint32_t>(count));
                // Aligned storage for the element type; `offset` shifts within it only for
                // the 24-bit form, whose elements have no alignment.
                std::vector<std::uint64_t> storage(count + 2);
                auto* base = reinterpret_cast<std::uint8_t*>(storage.data());
                std::uint8_t* p = base + (width == 3 ? offset : 0);
                if (!input.empty()) std::memcpy(p, input.data(), input.size());
                switch (width) {
                    case 2:
                        oxa::os::swap_bytes16(reinterpret_cast<std::uint16_t*>(p), count);
                        break;
                    case 3:
                        oxa::os::swap_bytes24(p, count);
                        break;
                    case 4:
                        oxa::os::swap_bytes32(reinterpret_cast<std::uint32_t*>(p), count);
                        break;
                    case 8:
                        oxa::os::swap_bytes64(reinterpret_cast<std::uint64_t*>(p), count);
                        break;
                }
                const std::vector<std::uint8_t> got(p, p + input.size());
                EXPECT_EQ(got, reversed_elements(input, width));
                // Nothing beyond the last element is touched.
                EXPECT_EQ(p[input.size()], 0);
            }
        }
    }
}

TEST(ByteOrder, Swap24KeepsTheMiddleByte) {
    std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    oxa::os::swap_bytes24(bytes, 2);
    const std::uint8_t expected[] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
}

// Every width and order against its word written out by hand, read from and written to an odd
// address, with the bytes around the word left alone.
TEST(ByteOrder, LoadsAndStoresWordsInEitherOrder) {
    struct Case {
        std::size_t width;
        std::uint64_t value;
        std::uint64_t (*load)(const std::uint8_t*);
        void (*store)(std::uint8_t*, std::uint64_t);
    };
    // The store takes the word type its load answers.
#define WORD_CASE(order, bits, value)                                                     \
    {                                                                                     \
        bits / 8, value,                                                                  \
            [](const std::uint8_t* p) -> std::uint64_t { return load_##order##bits(p); }, \
            [](std::uint8_t* p, std::uint64_t v) {                                        \
                store_##order##bits(p, static_cast<decltype(load_##order##bits(p))>(v));  \
            }                                                                             \
    }
    using namespace oxa::os;
    const Case cases[] = {
        WORD_CASE(le, 16, 0x0281),     WORD_CASE(le, 24, 0x930281),
        WORD_CASE(le, 32, 0x04930281), WORD_CASE(le, 64, 0xF8B706A504930281),
        WORD_CASE(be, 16, 0x8102),     WORD_CASE(be, 24, 0x810293),
        WORD_CASE(be, 32, 0x81029304), WORD_CASE(be, 64, 0x81029304A506B7F8),
    };
#undef WORD_CASE
    const std::uint8_t bytes[] = {0x81, 0x02, 0x93, 0x04, 0xA5, 0x06, 0xB7, 0xF8};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " value " << std::hex << c.value);
        std::uint8_t in[10] = {};
        std::memcpy(in + 1, bytes, c.width);
        EXPECT_EQ(c.load(in + 1), c.value);

        std::uint8_t out[10];
        std::memset(out, 0xEE, sizeof out);
        // Bits above the word are not stored (a 24-bit word's top byte included).
        const std::uint64_t above = c.width < 8 ? ~std::uint64_t{0} << 8 * c.width : 0;
        c.store(out + 1, c.value | above);
        EXPECT_EQ(0, std::memcmp(out + 1, bytes, c.width));
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1 + c.width], 0xEE);
    }
}

// The loads and stores work in constant expressions.
constexpr std::uint32_t round_trip_be32(std::uint32_t v) {
    std::uint8_t bytes[4] = {};
    oxa::os::store_be32(bytes, v);
    return oxa::os::load_le32(bytes);
}
static_assert(round_trip_be32(0x11223344) == 0x44332211);

// Bit-serial CRC-7: polynomial x^7 + x^3 + 1, MSB first, 7-bit register.
std::uint8_t crc7_bitwise(const std::uint8_t* p, std::size_t n, std::uint8_t crc) {
    unsigned reg = crc & 0x7f;
    for (std::size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned in = (p[i] >> bit) & 1u;
            const unsigned top = (reg >> 6) & 1u;
            reg = (reg << 1) & 0x7f;
            if (in ^ top) reg ^= 0x09;
        }
    }
    return static_cast<std::uint8_t>(reg);
}

TEST(Crc7, MatchesTheMmcCheckValueAndABitSerialCrc) {
    EXPECT_EQ(oxa::hash::crc7("123456789", 9, 0), 0x75);
    EXPECT_EQ(oxa::hash::crc7_x4("123456789", 9, 0), 0x75);
    const std::uint8_t zero = 0;
    EXPECT_EQ(oxa::hash::crc7(&zero, 1, 0), 0);
    // An MMC/SD CMD0 frame (40 01 00 00 00 00 ... ) carries CRC 0x4A (the byte 0x95 >> 1).
    const std::uint8_t cmd0[] = {0x40, 0, 0, 0, 0};
    EXPECT_EQ(oxa::hash::crc7(cmd0, 5, 0), 0x4A);

    const auto data = random_hash_bytes(4096 + 3, 7);
    for (std::uint32_t len : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 100u, 4099u}) {
        for (std::uint8_t init : {std::uint8_t{0}, std::uint8_t{0x5a}}) {
            const std::uint8_t expected = crc7_bitwise(data.data(), len, init);
            EXPECT_EQ(oxa::hash::crc7(data.data(), len, init), expected) << len;
            EXPECT_EQ(oxa::hash::crc7_x4(data.data(), len, init), expected) << len;
        }
    }
    // A zero length returns the initial value; a value above 127 is taken modulo 128 instead
    // of indexing past the table.
    EXPECT_EQ(oxa::hash::crc7(data.data(), 0, 0x33), 0x33);
    EXPECT_EQ(oxa::hash::crc7(data.data(), 50, 0xff), crc7_bitwise(data.data(), 50, 0x7f));
    EXPECT_EQ(oxa::hash::crc7_x4(data.data(), 50, 0xff), crc7_bitwise(data.data(), 50, 0x7f));
}

// hashlittle written the plain way, one byte at a time, with a seed.
std::uint32_t hashlittle_bytewise(const std::uint8_t* k, std::uint32_t length, std::uint32_t seed) {
    auto rot = [](std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    std::uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + length + seed;
    while (length > 12) {
        a += k[0] + (std::uint32_t{k[1]} << 8) + (std::uint32_t{k[2]} << 16) +
             (std::uint32_t{k[3]} << 24);
        b += k[4] + (std::uint32_t{k[5]} << 8) + (std::uint32_t{k[6]} << 16) +
             (std::uint32_t{k[7]} << 24);
        c += k[8] + (std::uint32_t{k[9]} << 8) + (std::uint32_t{k[10]} << 16) +
             (std::uint32_t{k[11]} << 24);
        a -= c;
        a ^= rot(c, 4);
        c += b;
        b -= a;
        b ^= rot(a, 6);
        a += c;
        c -= b;
        c ^= rot(b, 8);
        b += a;
        a -= c;
        a ^= rot(c, 16);
        c += b;
        b -= a;
        b ^= rot(a, 19);
        a += c;
        c -= b;
        c ^= rot(b, 4);
        b += a;
        length -= 12;
        k += 12;
    }
    if (length == 0) return c;
    std::uint32_t words[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < length; ++i) words[i / 4] |= std::uint32_t{k[i]} << (8 * (i % 4));
    a += words[0];
    b += words[1];
    c += words[2];
    c ^= b;
    c -= rot(b, 14);
    a ^= c;
    a -= rot(c, 11);
    b ^= a;
    b -= rot(a, 25);
    c ^= b;
    c -= rot(b, 16);
    a ^= c;
    a -= rot(c, 4);
    b ^= a;
    b -= rot(a, 14);
    c ^= b;
    c -= rot(b, 24);
    return c;
}

TEST(Lookup3, PublishedValues) {
    const char* text = "Four score and seven years ago";
    EXPECT_EQ(oxa::hash::hash_bytes("", 0), 0xdeadbeefu);
    EXPECT_EQ(oxa::hash::hash_bytes(text, 30), 0x17770551u);
    // The reference below reproduces the published values, seeded ones included.
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    EXPECT_EQ(hashlittle_bytewise(p, 30, 0), 0x17770551u);
    EXPECT_EQ(hashlittle_bytewise(p, 30, 1), 0xcd628161u);
    EXPECT_EQ(hashlittle_bytewise(p, 0, 0xdeadbeefu), 0xbd5b7ddeu);
}

TEST(Lookup3, EveryLengthAndAlignmentMatchesTheReference) {
    const auto data = random_hash_bytes(300, 11);
    alignas(8) std::uint8_t buf[320];
    for (std::uint32_t len = 0; len <= 64; ++len) {
        const std::uint32_t expected = hashlittle_bytewise(data.data(), len, 0);
        for (std::size_t off = 0; off < 8; ++off) {
            std::memcpy(buf + off, data.data(), len);
            EXPECT_EQ(oxa::hash::hash_bytes(buf + off, len), expected) << len << "@" << off;
        }
    }
    EXPECT_EQ(oxa::hash::hash_bytes(data.data(), 300), hashlittle_bytewise(data.data(), 300, 0));
}

}  // namespace
