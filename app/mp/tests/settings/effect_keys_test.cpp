// The effect chain's keys, against zlib's CRC-32 of the descriptor's fields.
#include "settings/effect_keys.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace ovix::mp::settings {
namespace {

// The key's low word is 20 and its high word is the CRC-32 over 140 bytes: three 32-bit fields
// (12) and two text fields of 64. The texts count at full width, so d{} has to zero the tail
// behind each short string.
TEST(EffectKeys, CrcOfTheDescriptorFields) {
    ovix::sfx::SEffectDescriptor d{};
    d.InterfaceId = 0x11223344;
    d.FamilyId = 0x55667788;
    d.Version = 1;
    std::snprintf(d.Name, sizeof d.Name, "EFFECT__EQ");
    std::snprintf(d.Vendor, sizeof d.Vendor, "Vendor");
    std::string bytes;
    auto le = [&](uint32_t v) {
        // Lowest byte first, so 0x11223344 goes in as 44 33 22 11 on any host.
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    le(d.InterfaceId);
    le(d.FamilyId);
    le(d.Version);
    bytes.append(d.Name, 64);
    bytes.append(d.Vendor, 64);
    const uint64_t key = MakeEffectKey(d);
    EXPECT_EQ(key & 0xFFFFFFFFu, 20u);
    EXPECT_EQ(key >> 32, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), 140));
}

}  // namespace
}  // namespace ovix::mp::settings
