// Rate codes and DSD rate rules.
#include "core/audio_rates.h"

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
    // 2822400 stands at codes 19 and 21, so the upward scan returns 19 and never 21.
    for (uint32_t code = 1; code < kRateCodeCount; ++code)
        if (kRates[code] == rate) return code;
    return 0;
}

uint32_t NearestRateCode(uint32_t wanted, uint32_t mask) {
    uint32_t best = 0;
    double bestDistance = 0;
    // Mask bits above 20 are ignored, so codes 21 to 26 are never chosen.
    for (uint32_t code = 1; code <= 20; ++code) {
        if ((mask & (1u << code)) == 0) continue;
        // Every code is equally far from "no code": the lowest one is taken.
        if (wanted == 0) return code;
        // Compares code numbers, not rates in hertz. For wanted 8 with codes 7 and 9 set, both
        // distances are 0.125, and the strict comparison below keeps 7.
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
    // The highest flag present decides and its value equals the limit: 0x140 allows up to 256.
    // With none of them the limit stays 0 and every multiple is refused.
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
    // Clearing the lowest set bit leaves zero only for a power of two: 128 passes, 192 leaves 128
    // and fails.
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
            // The largest product, 2048 x 44100 = 90316800, fits in 32 bits.
            return multiple * 44100;
        default:
            return 0;
    }
}

}  // namespace ovix::sfx
