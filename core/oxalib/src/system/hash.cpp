// CRC-7 (MMC form) and Bob Jenkins' lookup3 hashlittle with seed 0.

#include "oxalib/hash.h"

#include <array>
#include <bit>
#include <cstring>

#include "oxalib/byte_order.h"

namespace oxa::hash {

namespace {

// Entry i is the 7-bit CRC of the single byte i (generator 0x09, most significant bit first).
constexpr std::array<std::uint8_t, 256> make_crc7_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned feedback = ((reg >> 6) ^ (i >> bit)) & 1u;
            reg = (reg << 1) & 0x7fu;
            if (feedback) reg ^= 0x09u;
        }
        table[i] = static_cast<std::uint8_t>(reg);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kCrc7Table = make_crc7_table();
static_assert(kCrc7Table[1] == 0x09 && kCrc7Table[7] == 0x3f);

inline void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    a -= c;
    a ^= std::rotl(c, 4);
    c += b;
    b -= a;
    b ^= std::rotl(a, 6);
    a += c;
    c -= b;
    c ^= std::rotl(b, 8);
    b += a;
    a -= c;
    a ^= std::rotl(c, 16);
    c += b;
    b -= a;
    b ^= std::rotl(a, 19);
    a += c;
    c -= b;
    c ^= std::rotl(b, 4);
    b += a;
}

inline void final_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    c ^= b;
    c -= std::rotl(b, 14);
    a ^= c;
    a -= std::rotl(c, 11);
    b ^= a;
    b -= std::rotl(a, 25);
    c ^= b;
    c -= std::rotl(b, 16);
    a ^= c;
    a -= std::rotl(c, 4);
    b ^= a;
    b -= std::rotl(a, 14);
    c ^= b;
    c -= std::rotl(b, 24);
}

}  // namespace

std::uint8_t crc7(const void* data, std::uint32_t length, std::uint8_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned r = crc & 0x7fu;  // keeps the table index inside the table
    for (std::uint32_t i = 0; i < length; ++i) r = kCrc7Table[(r << 1) ^ p[i]];
    return static_cast<std::uint8_t>(r);
}

std::uint8_t crc7_x4(const void* data, std::uint32_t length, std::uint8_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned r = crc & 0x7fu;
    const std::uint32_t whole = length & ~3u;
    std::uint32_t i = 0;
    for (; i < whole; i += 4) {
        r = kCrc7Table[(r << 1) ^ p[i]];
        r = kCrc7Table[(r << 1) ^ p[i + 1]];
        r = kCrc7Table[(r << 1) ^ p[i + 2]];
        r = kCrc7Table[(r << 1) ^ p[i + 3]];
    }
    for (; i < length; ++i) r = kCrc7Table[(r << 1) ^ p[i]];
    return static_cast<std::uint8_t>(r);
}

std::uint32_t hash_bytes(const void* data, std::uint32_t length) {
    if (length == 0) return 0xdeadbeefu;
    const auto* k = static_cast<const std::uint8_t*>(data);
    std::uint32_t a = 0xdeadbeefu + length;
    std::uint32_t b = a;
    std::uint32_t c = a;

    // Word loads of four bytes each: one move at any alignment on the targets we build for, and
    // never a read past the end of the data.
    while (length > 12) {
        a += oxa::os::load_le32(k);
        b += oxa::os::load_le32(k + 4);
        c += oxa::os::load_le32(k + 8);
        mix(a, b, c);
        length -= 12;
        k += 12;
    }

    // The last 1 to 12 bytes, little-endian, bytes 0-3 into a, 4-7 into b, 8-11 into c.
    switch (length) {
        case 12:
            c += static_cast<std::uint32_t>(k[11]) << 24;
            [[fallthrough]];
        case 11:
            c += static_cast<std::uint32_t>(k[10]) << 16;
            [[fallthrough]];
        case 10:
            c += static_cast<std::uint32_t>(k[9]) << 8;
            [[fallthrough]];
        case 9:
            c += k[8];
            [[fallthrough]];
        case 8:
            b += static_cast<std::uint32_t>(k[7]) << 24;
            [[fallthrough]];
        case 7:
            b += static_cast<std::uint32_t>(k[6]) << 16;
            [[fallthrough]];
        case 6:
            b += static_cast<std::uint32_t>(k[5]) << 8;
            [[fallthrough]];
        case 5:
            b += k[4];
            [[fallthrough]];
        case 4:
            a += static_cast<std::uint32_t>(k[3]) << 24;
            [[fallthrough]];
        case 3:
            a += static_cast<std::uint32_t>(k[2]) << 16;
            [[fallthrough]];
        case 2:
            a += static_cast<std::uint32_t>(k[1]) << 8;
            [[fallthrough]];
        case 1:
            a += k[0];
            break;
        default:
            break;
    }
    final_mix(a, b, c);
    return c;
}

}  // namespace oxa::hash
