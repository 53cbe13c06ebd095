// Theme colours (four floats from 0 to 1: red, green, blue, alpha) as the
// 32-bit ARGB words the platform shell takes, and their luminance.
#pragma once

#include <cstdint>

namespace ovix::mp::util {

// Alpha in the top byte, then red, green, blue; each component x 255,
// rounded half away from zero and capped at 255.
uint32_t ColourToArgb(const float colour[4]);
// `foreground` over `background` by the foreground's alpha, in 8-bit
// channels: red, green, blue (a x fg + (255 - a) x bg) >> 8, alpha
// (a x 256 + (255 - a) x bg alpha) >> 8.
uint32_t BlendColourArgb(const float background[4], const float foreground[4]);
// The WCAG 2.0 relative luminance of the colour's red, green and blue.
float RelativeLuminance(const float colour[4]);

}  // namespace ovix::mp::util
