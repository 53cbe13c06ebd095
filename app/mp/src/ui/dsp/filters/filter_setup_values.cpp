/*
 * Stateless arithmetic that carries a filter's frequency, gain and width between slider positions,
 * typed numbers and plot bounds. Positions pass through KeepPosition, which settles rounding, NaN
 * and overshoot in one place, while gain and width values end in Within. NeutralWidth and the
 * fallback of ConvertWidth both take their limits from WidthSpan, so a bandwidth ignores the
 * caller's range in either.
 */
#include "ui/dsp/filters/filter_setup_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ovix::mp::filtersetup {

namespace {

// Halves away from zero; a value that is no number counts 0.
int32_t RoundPosition(double v) {
    if (std::isnan(v)) return 0;
    // Bounded before rounding so the result fits int32_t; NaN has to leave first, because clamp
    // would hand it on.
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<int32_t>(std::lround(v));
}

int32_t KeepPosition(double v) { return std::clamp(RoundPosition(v), 0, kSliderSteps); }

// The maximum is applied last, so it wins if the span is reversed, where std::clamp would be
// undefined. A NaN comes out as the minimum, given the order of the arguments to std::max.
float Within(float v, SSpan span) { return std::min(span.maximum, std::max(span.minimum, v)); }

}  // namespace

float TopFrequency(uint32_t plot_rate) { return static_cast<float>(plot_rate / 2) - 1.0f; }

float FrequencyOfPosition(int32_t position, float top, bool logarithmic) {
    const float a = static_cast<float>(position) * 0.0001f;
    float f = 0;
    if (logarithmic) {
        if (a >= 1.0f) {
            f = top;
        } else {
            // Stands in for a top of 0, whose logarithm would be minus infinity.
            const float e = top == 0.0f ? FLT_MIN : top;
            // With a top of 22049, position 5000 gives 0.45 * sqrt(2.2222223 * 22049), about 99.6,
            // which rounds to 100 Hz.
            f = 0.45f * std::exp2(std::log(2.2222223f * e) * a / std::log(2.0f));
        }
    } else {
        f = (top - 0.45f) * a + 0.45f;
    }
    f = std::round(f);
    return f == 0.0f ? 1.0f : f;
}

int32_t PositionOfFrequency(float frequency, float top, bool logarithmic) {
    double n = 0;
    if (logarithmic) {
        if (frequency >= top) {
            n = 1;
        } else {
            // For 100 Hz under a top of 22049 this is 4.605 / 10.001, so position 4605, although
            // position 5000 also reads as 100 Hz.
            const double e = top == 0.0f ? FLT_MIN : top;
            // Below 1 Hz (and at 0) the logarithm runs negative: the slider's start.
            n = frequency > 0.0f ? std::log(static_cast<double>(frequency)) / std::log(e) : 0.0;
        }
    } else {
        // A top of 1 would divide by zero, so it goes to the slider's end. At the top itself the
        // quotient is slightly above 1 and KeepPosition trims it.
        n = top != 1.0f ? frequency / (static_cast<double>(top) - 1.0) : 1.0;
    }
    return KeepPosition(n * kSliderSteps);
}

bool FrequencyDiffers(float stored, float candidate) {
    // Either way the scale is at least 1, so near 0 the tolerance becomes an absolute 1e-6 instead
    // of shrinking to nothing.
    const float scale = std::fabs(stored) < 1.0f
                            ? std::max(std::fabs(candidate), 1.0f)
                            : std::max(std::fabs(stored), std::fabs(candidate));
    return std::fabs(stored - candidate) > 1e-6f * scale;
}

SSpan WidthSpan(uint32_t width_kind, float range_minimum, float range_maximum) {
    if (width_kind == kWidthBandwidth) return {kBandwidthMinimum, kBandwidthMaximum};
    return {range_minimum, range_maximum};
}

float ValueOfPosition(int32_t position, SSpan span) {
    const float v =
        span.minimum + static_cast<float>(position) * 0.0001f * (span.maximum - span.minimum);
    return Within(v, span);
}

int32_t PositionOfValue(float value, SSpan span) {
    const double range = static_cast<double>(span.maximum) - span.minimum;
    // An empty span has no position to work out and would divide by zero.
    if (range == 0) return 0;
    return KeepPosition((static_cast<double>(value) - span.minimum) * kSliderSteps / range);
}

float NeutralGain(float range_minimum, float range_maximum) {
    return std::min(range_maximum, std::max(range_minimum, 0.0f));
}

float NeutralWidth(uint32_t width_kind, float range_minimum, float range_maximum) {
    float neutral = 0;
    switch (width_kind) {
        case kWidthQ:
            neutral = kNeutralQ;
            break;
        case kWidthBandwidth:
        case kWidthSlope:
            neutral = 1.0f;
            break;
        default:
            break;
    }
    const float v = Within(neutral, WidthSpan(width_kind, range_minimum, range_maximum));
    return v < 0.0f ? 0.0f : v;
}

float TypedFrequency(float frequency) { return frequency > 0.0f ? frequency : 1.0f; }

SGainBounds PlotGainBounds(uint32_t kind, uint32_t width_kind, float gain_minimum,
                           float gain_maximum) {
    float lower = gain_minimum, upper = gain_maximum;
    const bool shelf = kind == kKindLowShelf || kind == kKindHighShelf;
    if (width_kind != kWidthBandwidth && width_kind != kWidthSlope && shelf) {
        lower -= 2.0f;
        upper += 2.0f;
    }
    SGainBounds b;
    // Truncation towards zero, then the lowest bit cleared below and an odd
    // value raised above: even bounds on both sides (-13 gives -14, 13 gives 14).
    b.lower = static_cast<int32_t>(std::trunc(std::clamp(lower, -1.0e6f, 1.0e6f))) & ~1;
    b.upper = static_cast<int32_t>(std::trunc(std::clamp(upper, -1.0e6f, 1.0e6f)));
    if ((b.upper & 1) != 0) ++b.upper;
    b.divisions = b.upper - b.lower;
    // Both bounds are even, so the halving is exact: a Q shelf of -12 to 12 dB becomes -14 to 14,
    // a difference of 28 and 14 divisions of 2 dB.
    if (b.divisions > 12) b.divisions /= 2;
    return b;
}

float ConvertWidth(uint32_t from, uint32_t to, float width, float gain_db, float range_minimum,
                   float range_maximum) {
    if (from == to) return width;
    const double a = std::pow(10.0, static_cast<double>(gain_db) * 0.025);
    const double shelf = a + 1.0 / a;
    double result = width;
    if (from == kWidthQ && to == kWidthBandwidth) {
        // A Q of 0.7071 gives q2 = 1 and a ratio of 2, so log2(2 + sqrt(3)), about 1.9 octaves;
        // the opposite branch turns 1.9 back into 0.7071.
        const float q2 = 2.0f * width * width;
        const float ratio = (q2 + 1.0f) / q2;
        result = std::log2(ratio + std::sqrt(ratio * ratio - 1.0f));
    } else if (from == kWidthQ && to == kWidthSlope) {
        const double q = width;
        result = 1.0 / ((1.0 / (q * q) - 2.0) / shelf + 1.0);
    } else if (from == kWidthBandwidth && to == kWidthQ) {
        const float y = std::exp2(width);
        result = std::sqrt(y) / (y - 1.0f);
    } else if (from == kWidthSlope && to == kWidthQ) {
        // A slope of 2 at 0 dB gives 1 / sqrt(2 * -0.5 + 2) = 1. At 12 dB a slope of 10 makes the
        // root's argument negative, and the NaN falls to the neutral width below.
        result = 1.0 / std::sqrt(shelf * (1.0 / width - 1.0) + 2.0);
    } else {
        return width;
    }
    const auto converted = static_cast<float>(result);
    if (!std::isfinite(converted) || !(converted > 0.0f)) {
        const float neutral = to == kWidthQ ? kNeutralQ : 1.0f;
        return Within(neutral, WidthSpan(to, range_minimum, range_maximum));
    }
    return converted;
}

}  // namespace ovix::mp::filtersetup
