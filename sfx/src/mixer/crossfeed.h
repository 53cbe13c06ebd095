// The crossfeed stage of a stereo master bus: each channel gets a low-passed
// copy of the other one and its own signal through a matching high boost (the
// published bs2b filter pair), with an overall gain restoring unity at low
// frequencies.
//
// The state belongs to the master bus; the output conversion advances it on
// the rendering thread under the master mix's lock, and the set-up replaces it
// under the same lock.
#pragma once

#include <cstdint>

#include "sfx/build.h"
#include "sfx/mix.h"

namespace ovix::OVIX_SFX_NS {

// Twelve values of the bus sample type (doubles or floats by build).
struct SCrossfeedState {
    bus_sample_t a0lo;  // low-pass input coefficient
    bus_sample_t b1lo;  // low-pass feedback coefficient
    bus_sample_t a0hi;  // high boost, input
    bus_sample_t a1hi;  // high boost, previous input
    bus_sample_t b1hi;  // high boost, feedback
    bus_sample_t gain;  // restores unity at low frequencies; applied by the conversion
    bus_sample_t prevL, prevR;
    bus_sample_t lowL, lowR;
    bus_sample_t highL, highR;
};
static_assert(sizeof(SCrossfeedState) == 12 * sizeof(bus_sample_t));

// Fills the coefficients and the gain (values 1 to 6) from the cut frequency,
// the feed level and the sample rate, designed in double and stored in the
// bus sample type; the filter memory stays.
void ComputeCrossfeed(SCrossfeedState* state, uint32_t cutoff, float feed, double rate);

// One frame. The gain is not applied and nothing is clipped.
inline void CrossfeedStep(SCrossfeedState& s, bus_sample_t& l, bus_sample_t& r) {
    s.lowL = s.a0lo * l + s.b1lo * s.lowL;
    s.lowR = s.a0lo * r + s.b1lo * s.lowR;
    s.highL = s.a0hi * l + s.a1hi * s.prevL + s.b1hi * s.highL;
    s.highR = s.a0hi * r + s.a1hi * s.prevR + s.b1hi * s.highR;
    s.prevL = l;
    s.prevR = r;
    l = s.highL + s.lowR;
    r = s.highR + s.lowL;
}

// Cut frequency as the set-up takes it: truncated, negative and NaN give 0.
uint32_t CrossfeedCutoffFromParam(float cutoff);

}  // namespace ovix::OVIX_SFX_NS
