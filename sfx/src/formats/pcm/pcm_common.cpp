// The DTS sync scan.
#include "formats/pcm/pcm_common.h"

namespace ovix::sfx {

// Decides whether 16-bit words carry DTS by counting sync words of the 16-bit kind and of both
// 14-bit byte orders, then asking that one kind clearly dominates. DtsWordScan feeds it a range of
// samples.
bool DtsWordScanBytes(const uint8_t* bytes, size_t words, size_t available) {
    if (bytes == nullptr) return false;
    if (available < words) words = available;
    // No sync starts with 0xFFFF, so nothing can match before two words are in.
    uint32_t window = 0xFFFFFFFFu;
    uint32_t count16 = 0, count14be = 0, count14le = 0;
    for (size_t i = 0; i < words; ++i) {
        const uint8_t* w = bytes + 2 * i;
        window = (window << 16) | (uint32_t{w[0]} << 8) | w[1];
        if (window == 0x7FFE8001u || window == 0xFE7F0180u) {
            ++count16;
        } else if (window == 0x1FFFE800u || window == 0xFF1F00E8u) {
            // A 14-bit sync continues in the next word: bytes 07 Fx (big-endian)
            // or Fx 07 (little-endian). That word is passed over either way.
            if (i + 1 < available) {
                const uint8_t* n = w + 2;
                if (window == 0x1FFFE800u) {
                    if (n[0] == 0x07 && (n[1] & 0xF0) == 0xF0) ++count14be;
                } else {
                    if ((n[0] & 0xF0) == 0xF0 && n[1] == 0x07) ++count14le;
                }
            }
            ++i;
        }
    }
    uint32_t largest = count16;
    if (count14be > largest) largest = count14be;
    if (count14le > largest) largest = count14le;
    const uint64_t sum = uint64_t{count16} + count14be + count14le;
    // The leading kind needs at least three syncs, and the others together must stay under a third
    // of it. Counts of 6 and 1 pass (21 < 24); 6 and 2 do not (24 < 24).
    return largest > 2 && 3 * sum < 4 * uint64_t{largest};
}

bool DtsWordScan(const uint16_t* begin, const uint16_t* end) {
    if (begin == nullptr || end == nullptr || end <= begin) return false;
    const auto words = static_cast<size_t>(end - begin);
    return DtsWordScanBytes(reinterpret_cast<const uint8_t*>(begin), words, words);
}

}  // namespace ovix::sfx
