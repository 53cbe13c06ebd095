#pragma once
// In-place byte-order reversal of sample and word arrays, and loads and stores of single
// little- and big-endian words at any byte address.
// All functions are pure and may run on any thread; the caller owns the arrays.

#include <cstddef>
#include <cstdint>

namespace oxa::os {

// How multi-byte words are laid out in memory. The cipher and digest bases take it to
// decide how their 32-bit words are loaded from and stored to bytes.
enum EEndianness : int {
    little_endian = 0,
    big_endian = 1,
};

// Reverses the two bytes of each of `count` 16-bit values.
void swap_bytes16(std::uint16_t* data, std::size_t count);
// Exchanges bytes 0 and 2 of each of `count` packed 3-byte values; byte 1 stays.
void swap_bytes24(void* data, std::size_t count);
// Reverses the four bytes of each of `count` 32-bit values.
void swap_bytes32(std::uint32_t* data, std::size_t count);
// Reverses the eight bytes of each of `count` 64-bit values.
void swap_bytes64(std::uint64_t* data, std::size_t count);

// Words of 2, 3, 4 and 8 bytes read from and written to file and stream bytes in a fixed
// byte order, whatever the machine's. Byte by byte, so the address needs no alignment and the
// functions work in constant expressions; the compiler turns each into one load or store (and a
// byte reversal where the orders differ). A 24-bit word is the low three bytes of a 32-bit one:
// loads answer it zero-extended, stores ignore the top byte.

constexpr std::uint16_t load_le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t load_le24(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}
constexpr std::uint32_t load_le32(const std::uint8_t* p) noexcept {
    return load_le24(p) | (std::uint32_t{p[3]} << 24);
}
constexpr std::uint64_t load_le64(const std::uint8_t* p) noexcept {
    return load_le32(p) | (std::uint64_t{load_le32(p + 4)} << 32);
}
constexpr std::uint16_t load_be16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t load_be24(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
}
constexpr std::uint32_t load_be32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | load_be24(p + 1);
}
constexpr std::uint64_t load_be64(const std::uint8_t* p) noexcept {
    return (std::uint64_t{load_be32(p)} << 32) | load_be32(p + 4);
}

constexpr void store_le16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void store_le24(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}
constexpr void store_le32(std::uint8_t* p, std::uint32_t v) noexcept {
    store_le24(p, v);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
constexpr void store_le64(std::uint8_t* p, std::uint64_t v) noexcept {
    store_le32(p, static_cast<std::uint32_t>(v));
    store_le32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
constexpr void store_be16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void store_be24(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v);
}
constexpr void store_be32(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    store_be24(p + 1, v);
}
constexpr void store_be64(std::uint8_t* p, std::uint64_t v) noexcept {
    store_be32(p, static_cast<std::uint32_t>(v >> 32));
    store_be32(p + 4, static_cast<std::uint32_t>(v));
}

}  // namespace oxa::os
