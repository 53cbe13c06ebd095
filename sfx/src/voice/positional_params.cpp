/*
 * Builds the start values of a positional sound's record and state, chosen so that gains and rate
 * begin neutral at 1.
 */
#include "voice/positional_params.h"

#include <cstring>
#include <limits>

namespace ovix::OVIX_SFX_NS {

SPositionalParams DefaultPositionalParams() {
    // Zeroing leaves both override bytes off, so directGain and filterGain have no effect until
    // directGainsOverride is set.
    SPositionalParams p{};
    std::memcpy(p.directivity, kDefaultDirectivity, sizeof(p.directivity));
    p.dopplerFactor = 1.0f;
    p.distanceModel = kDistanceLinear;
    p.minDistance = 1.0f;
    p.maxDistance = std::numeric_limits<float>::max();
    p.rolloff = 1.0f;
    p.reserved4 = 1.0f;
    p.airAbsorption = 1.0f;
    p.directGain = 1.0f;
    p.filterGain = 1.0f;
    return p;
}

SPositionalState DefaultPositionalState() {
    SPositionalState s{};
    s.highFrequencyGain = 1.0f;
    s.reserved0 = 1.0f;
    s.reserved1 = 1.0f;
    s.rateFactor = 1.0f;
    s.filter = SFilterParams{kFilterKindLowPassOcclusion, 5000.0f, 3, 0.0f, 0.0f};
    return s;
}

}  // namespace ovix::OVIX_SFX_NS
