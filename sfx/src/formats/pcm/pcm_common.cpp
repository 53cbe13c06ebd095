// Rate codes, DSD rate rules and the DTS sync scan.
#include "formats/pcm/pcm_common.h"

namespace ovix::sfx {
namespace {

constexpr uint32_t kRates[kRateCodeCount] = {
    0,       8000,    11025,   16000,   22050,   24000,    32000,    44100,    48000,
    88200,   96000,   176400,  192000,  352800,  384000,   705600,   768000,   1411200,
    1536000, 2822400, 3072000, 2822400, 5644800, 11289600, 22579200, 45158400, 90316800,
};

}  // namespace

uint32_t RateOfCode(uint32_t code) { return code < kRateCodeCount ? kRates[code] : 0; }

uint32_t CodeOfRate(uint32_t rate) {
    if (rate == 0) return 0;
    for (uint32_t code = 1; code < kRateCodeCount; ++code)
        if (kRates[code] == rate) return code;
    return 0;
}

uint32_t NearestRateCode(uint32_t wanted, uint32_t mask) {
    uint32_t best = 0;
    double bestDistance = 0;
    for (uint32_t code = 1; code <= 20; ++code) {
        if ((mask & (1u << code)) == 0) continue;
        // Every code is equally far from "no code": the lowest one is taken.
        if (wanted == 0) return code;
        double distance = 1.0 - static_cast<double>(code) / static_cast<double>(wanted);
        if (distance < 0) distance = -distance;
        if (best == 0 || distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

bool IsNativeDsdRate(uint32_t openFlags, uint32_t multiple) {
    uint32_t limit = 0;
    if (openFlags & 0x800)
        limit = 2048;
    else if (openFlags & 0x400)
        limit = 1024;
    else if (openFlags & 0x200)
        limit = 512;
    else if (openFlags & 0x100)
        limit = 256;
    else if (openFlags & 0x80)
        limit = 128;
    else if (openFlags & 0x40)
        limit = 64;
    if (multiple < 64 || multiple > limit) return false;
    return (multiple & (multiple - 1)) == 0;
}

uint32_t DsdRateOfMultiple(uint32_t multiple) {
    switch (multiple) {
        case 64:
        case 128:
        case 256:
        case 512:
        case 1024:
        case 2048:
            return multiple * 44100;
        default:
            return 0;
    }
}

bool DtsWordScanBytes(const uint8_t* bytes, size_t words, size_t available) {
    if (bytes == nullptr) return false;
    if (available < words) words = available;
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
    return largest > 2 && 3 * sum < 4 * uint64_t{largest};
}

bool DtsWordScan(const uint16_t* begin, const uint16_t* end) {
    if (begin == nullptr || end == nullptr || end <= begin) return false;
    const auto words = static_cast<size_t>(end - begin);
    return DtsWordScanBytes(reinterpret_cast<const uint8_t*>(begin), words, words);
}

}  // namespace ovix::sfx
