/*
 * Turns a cut frequency, a feed level and the sample rate into the coefficients of the crossfeed's
 * two one-pole sections, working in double until the final store.
 */
#include "mixer/crossfeed.h"

#include <cmath>

namespace ovix::OVIX_SFX_NS {

uint32_t CrossfeedCutoffFromParam(float cutoff) {
    if (!(cutoff > 0.0f)) return 0;  // negative, zero and NaN
    // Values from 2^32 up, infinity included, saturate, because converting a float outside the
    // integer's range is undefined.
    if (cutoff >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(cutoff);
}

void ComputeCrossfeed(SCrossfeedState* state, uint32_t cutoff, float feedLevel, double rate) {
    double feed = static_cast<double>(feedLevel);
    if (!(feed >= 0.01)) feed = 0.01;  // also NaN
    if (feed > 17.0) feed = 17.0;

    // A feed of 6 gives -8 here and -2 for gbHi, both in decibels.
    const double gbLo = feed * -5.0 / 6.0 - 3.0;
    const double gbHi = feed / 6.0 - 3.0;
    const double gLo = std::pow(10.0, gbLo / 20.0);
    const double gHi = 1.0 - std::pow(10.0, gbHi / 20.0);
    const double hi = 20.0 * std::log10(gHi);

    double fc = static_cast<double>(cutoff);
    if (fc < 10.0) fc = 10.0;
    if (fc > rate / 2.0) fc = rate / 2.0;
    const double fHi = fc * std::pow(2.0, (gbLo - hi) / 12.0);

    const double xLo = std::exp(-2.0 * M_PI * fc / rate);
    const double xHi = std::exp(-2.0 * M_PI * fHi / rate);
    state->a0lo = static_cast<bus_sample_t>(gLo * (1.0 - xLo));
    state->b1lo = static_cast<bus_sample_t>(xLo);
    state->a0hi = static_cast<bus_sample_t>(1.0 - gHi * (1.0 - xHi));
    state->a1hi = static_cast<bus_sample_t>(-xHi);
    state->b1hi = static_cast<bus_sample_t>(xHi);
    // At zero frequency the low-pass passes gLo and the high boost 1 - gHi, hence this reciprocal.
    state->gain = static_cast<bus_sample_t>(1.0 / (gLo + 1.0 - gHi));
}

}  // namespace ovix::OVIX_SFX_NS
