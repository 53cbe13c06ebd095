/*
 * Turns byte buffers into CRC ids by running up to four of them through one digest, as if they
 * were one text. The 64-bit ids are all made in Crc64Hash4, for which the name, cue-track and
 * two-buffer forms only prepare the input; Crc32Hash works the same way with its own digest.
 * Changing the order of the buffers or of the result bytes changes the ids.
 */
#include "util/ids.h"

#include <cstring>

#include "oxalib/oxacrypt/crc.h"

namespace ovix::mp::util {

namespace {

// The digests take 32-bit lengths; longer buffers go in pieces.
template <class Crc>
void Feed(Crc& crc, const void* data, std::size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    // A null buffer adds nothing, whatever its length. At most 1 GiB goes in at a time: 2.5 GiB is
    // fed as 1, 1 and 0.5 GiB, and the digest carries on between them.
    while (p != nullptr && length > 0) {
        const auto piece = static_cast<uint32_t>(length > 0x40000000u ? 0x40000000u : length);
        crc.update(p, piece);
        p += piece;
        length -= piece;
    }
}

}  // namespace

uint64_t Crc64Hash(const void* data, std::size_t length, const void* data2, std::size_t length2) {
    return Crc64Hash4(data, length, data2, length2, nullptr, 0, nullptr, 0);
}

uint64_t CueTrackId(const unsigned short* performer, std::size_t performer_length,
                    const unsigned short* album, std::size_t album_length,
                    const unsigned short* title, std::size_t title_length, uint32_t number) {
    // Lowest byte first whatever the host's byte order: number 258 gives 2, 1, 0, 0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                              static_cast<uint8_t>(number >> 16),
                              static_cast<uint8_t>(number >> 24)};
    return Crc64Hash4(performer, performer_length * sizeof(unsigned short), album,
                      album_length * sizeof(unsigned short), title,
                      title_length * sizeof(unsigned short), bytes, sizeof bytes);
}

uint64_t Crc64Hash4(const void* d1, std::size_t l1, const void* d2, std::size_t l2, const void* d3,
                    std::size_t l3, const void* d4, std::size_t l4) {
    oxacrypt::CRC64 crc(~0ull);
    Feed(crc, d1, l1);
    Feed(crc, d2, l2);
    Feed(crc, d3, l3);
    Feed(crc, d4, l4);
    uint8_t out[8];
    crc.finalize(out);
    uint64_t value = 0;
    // Starts at out[7], so out[0] ends up as the lowest byte.
    for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];
    return value;
}

uint32_t Crc32Hash(const void* data, std::size_t length, const void* data2, std::size_t length2) {
    oxacrypt::CRC32 crc(~0u);
    Feed(crc, data, length);
    Feed(crc, data2, length2);
    uint8_t out[4];
    crc.finalize(out);
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
           static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

uint64_t HashName(const char* name, uint32_t discriminator) {
    if (name == nullptr) return 0;
    const uint8_t salt[4] = {
        static_cast<uint8_t>(discriminator), static_cast<uint8_t>(discriminator >> 8),
        static_cast<uint8_t>(discriminator >> 16), static_cast<uint8_t>(discriminator >> 24)};
    // Discriminator 0 adds no bytes, so the id then equals Crc64Hash of the name alone.
    return Crc64Hash(name, std::strlen(name), discriminator != 0 ? salt : nullptr,
                     discriminator != 0 ? 4 : 0);
}

}  // namespace ovix::mp::util
