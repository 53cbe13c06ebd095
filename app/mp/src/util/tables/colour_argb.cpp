/*
 * Turns float colours into packed 32-bit words, alone or blended, through one clamping byte
 * conversion; luminance is computed from the floats themselves.
 */
#include "util/tables/colour_argb.h"

#include <cmath>

namespace ovix::mp::util {
namespace {

uint32_t ToByte(float component) {
    // Negative and non-finite components count as 0 (a NaN compares false).
    if (!(component > 0.0f)) return 0;
    const float scaled = std::round(component * 255.0f);
    // Capping before the cast matters, because converting a float too large for uint32_t is
    // undefined.
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// Undoes the sRGB transfer curve, with the divisions by 12.92 and 1.055 already folded into the
// factors.
float Linear(float c) {
    if (c < 0.03928f) return c * 0.07739938f;
    return std::pow(c * 0.9478673f + 0.0521327f, 2.4f);
}

}  // namespace

uint32_t ColourToArgb(const float colour[4]) {
    return ToByte(colour[3]) << 24 | ToByte(colour[0]) << 16 | ToByte(colour[1]) << 8 |
           ToByte(colour[2]);
}

uint32_t BlendColourArgb(const float background[4], const float foreground[4]) {
    const uint32_t a = ToByte(foreground[3]);
    const auto mix = [a](float fg, float bg) {
        // At most 255 x 255: the sum stays inside 16 bits.
        return (a * ToByte(fg) + (255 - a) * ToByte(bg)) >> 8;
    };
    // Weighting by 256 keeps an opaque foreground at exactly 255 (255 x 256 >> 8), where 255 x 255
    // >> 8 would give 254.
    const uint32_t alpha = (a * 256 + (255 - a) * ToByte(background[3])) >> 8;
    return alpha << 24 | mix(foreground[0], background[0]) << 16 |
           mix(foreground[1], background[1]) << 8 | mix(foreground[2], background[2]);
}

float RelativeLuminance(const float colour[4]) {
    return 0.2126f * Linear(colour[0]) + 0.7152f * Linear(colour[1]) + 0.0722f * Linear(colour[2]);
}

}  // namespace ovix::mp::util
