/*
 * Plain arithmetic on the arguments with no shared state, so the functions need no call order.
 */
#include "dsd/dsd_transport.h"

namespace ovix::OVIX_SFX_NS {

uint32_t DsdRateFromFlags(uint32_t flags) {
    static constexpr uint32_t kRates[6] = {2822400,  5644800,  11289600,
                                           22579200, 45158400, 90316800};
    for (int bit = 9; bit >= 4; --bit) {
        // With bits 4 and 6 both set, bit 6 wins and gives kRates[2], 11,289,600 Hz.
        if (flags & (1u << bit)) return kRates[bit - 4];
    }
    return 0;
}

bool IsDsdTransportFormat(const SAudioFormat& f) {
    switch (f.sampleRate) {
        case 176400:
        case 352800:
        case 705600:
        case 1411200:
        case 2822400:
        case 5644800:
            break;
        default:
            return false;
    }
    const uint32_t valid = f.validBits != 0 ? f.validBits : f.bitsPerSample;
    return f.bitsPerSample >= 24 && valid > 23;
}

// Divides first: 5,644,800 gives 2 x 88,200 = 176,400, and anything below 2,822,400 gives 0.
uint32_t BusRateForDsdRate(uint32_t dsdRate) { return dsdRate / 2822400u * 88200u; }

}  // namespace ovix::OVIX_SFX_NS
