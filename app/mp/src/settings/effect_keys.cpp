/*
 * Packs the three ids in little-endian order and runs them, then the whole name and vendor fields,
 * through one CRC whose result becomes the key's upper half.
 */
#include "settings/effect_keys.h"

#include "oxalib/oxacrypt/crc.h"

namespace ovix::mp::settings {

uint64_t MakeEffectKey(const ovix::sfx::SEffectDescriptor& d) {
    uint8_t head[12];
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, d.InterfaceId);
    put(4, d.FamilyId);
    put(8, d.Version);
    oxacrypt::CRC32 crc(~0u);
    crc.update(head, sizeof head);
    // The full field is hashed, so bytes after the terminator count too.
    crc.update(d.Name, sizeof d.Name);
    crc.update(d.Vendor, sizeof d.Vendor);
    uint8_t out[4];
    crc.finalize(out);
    const uint32_t high = static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
                          static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
    return static_cast<uint64_t>(high) << 32 | 20u;
}

}  // namespace ovix::mp::settings
