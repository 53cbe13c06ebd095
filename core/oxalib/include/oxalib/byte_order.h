#pragma once
// In-place byte-order reversal of sample and word arrays.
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

}  // namespace oxa::os
