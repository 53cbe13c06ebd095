// The ids that identify names, paths, tags, list keys, devices and effects:
// CRC-64/XZ (ECMA-182 polynomial, reflected, initial value and final XOR all
// ones) and the standard CRC-32. The library database stores them in its
// "guid" columns, so they must stay bit for bit as they are.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::mp::util {

// The id of the first buffer followed by the second one (when not null).
uint64_t Crc64Hash(const void* data, std::size_t length, const void* data2 = nullptr,
                   std::size_t length2 = 0);
// The id of up to four buffers in a row; the third and fourth may be null.
uint64_t Crc64Hash4(const void* d1, std::size_t l1, const void* d2, std::size_t l2, const void* d3,
                    std::size_t l3, const void* d4, std::size_t l4);
// The id of a cue-sheet track: over the 16-bit units (as bytes in memory
// order) of its performer, its album's name and its title, then the four
// little-endian bytes of its number. The scan stores it and the library
// caches compute it again, so both must stay this one function.
uint64_t CueTrackId(const unsigned short* performer, std::size_t performer_length,
                    const unsigned short* album, std::size_t album_length,
                    const unsigned short* title, std::size_t title_length, uint32_t number);
uint32_t Crc32Hash(const void* data, std::size_t length, const void* data2 = nullptr,
                   std::size_t length2 = 0);
// The id of a name's bytes, followed by the discriminator's 4 little-endian
// bytes when it is not 0; 0 for a null name.
uint64_t HashName(const char* name, uint32_t discriminator);

}  // namespace ovix::mp::util
