#pragma once
// CRC-7 of frame headers and records, and the 32-bit lookup3 hash behind text-keyed maps
// and event-type ids. Both are bit-exact formats: stored and sent values depend on them.
// All functions are pure and may run on any thread; they never allocate.

#include <cstdint>

namespace oxa::hash {

// CRC-7 with the generator x^7 + x^3 + 1 (0x09), most significant bit first, no reflection
// and no final XOR; with `crc` = 0 this is CRC-7/MMC ("123456789" gives 0x75).
// `crc` is the running value of a previous call (0..127; higher bits are ignored).
// A `length` of 0 returns `crc` unchanged.
std::uint8_t crc7(const void* data, std::uint32_t length, std::uint8_t crc = 0);

// The same value as crc7, four bytes per loop round.
std::uint8_t crc7_x4(const void* data, std::uint32_t length, std::uint8_t crc = 0);

// Bob Jenkins' lookup3 hashlittle with seed 0, as on a little-endian machine, whatever the
// alignment of `data`. Zero bytes give 0xdeadbeef.
std::uint32_t hash_bytes(const void* data, std::uint32_t length);

}  // namespace oxa::hash
