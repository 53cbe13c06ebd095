// Theme colours as the platform shell's ARGB words: rounding, capping and the
// blend over opaque black; the luminance against the WCAG 2.0 definition's
// values for the primaries, white and black.
#include "util/tables/colour_argb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovix::mp::util {
namespace {

struct SArgbCase {
    const char* name;
    float colour[4];
    uint32_t word;
};

TEST(ColourArgb, WordsRoundHalfAwayAndCap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SArgbCase cases[] = {
        {"opaque red", {1, 0, 0, 1}, 0xFFFF0000u},
        {"half grey, half alpha", {0.5f, 0.5f, 0.5f, 0.5f}, 0x80808080u},
        {"just under a half", {0.498f, 0.0f, 0.0f, 0.0f}, 0x007F0000u},
        {"out of range and NaN", {2.0f, -1.0f, nan, 1.0f}, 0xFFFF0000u},
        {"blue only", {0, 0, 1, 0}, 0x000000FFu},
    };
    for (const SArgbCase& c : cases) EXPECT_EQ(ColourToArgb(c.colour), c.word) << c.name;
}

TEST(ColourArgb, BlendOverOpaqueBlack) {
    const float black[4] = {0, 0, 0, 1};
    const SArgbCase cases[] = {
        // 255 comes out as (255 x 255) >> 8 = 254; alpha stays 255.
        {"opaque white", {1, 1, 1, 1}, 0xFFFEFEFEu},
        {"opaque black", {0, 0, 0, 1}, 4278190080u},
        {"fully transparent", {1, 1, 1, 0}, 0xFE000000u},
        // a = 128: red (128 x 255) >> 8 = 127, alpha (128 x 256 + 127 x 255) >> 8.
        {"half red", {1, 0, 0, 0.5f}, 0xFE7F0000u},
    };
    for (const SArgbCase& c : cases) EXPECT_EQ(BlendColourArgb(black, c.colour), c.word) << c.name;
}

TEST(ColourArgb, RelativeLuminanceOfWcag) {
    struct SCase {
        const char* name;
        float colour[4];
        float luminance;
    };
    const float grey254 = 254.0f / 255.0f;
    const SCase cases[] = {
        {"white", {1, 1, 1, 1}, 1.0f},
        {"black", {0, 0, 0, 1}, 0.0f},
        {"red", {1, 0, 0, 1}, 0.2126f},
        {"green", {0, 1, 0, 1}, 0.7152f},
        {"blue", {0, 0, 1, 1}, 0.0722f},
        {"254 grey", {grey254, grey254, grey254, 1}, 0.991102f},
        // Below the knee the channel is c / 12.92.
        {"dark grey", {0.03f, 0.03f, 0.03f, 1}, 0.03f / 12.92f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(RelativeLuminance(c.colour), c.luminance, 2e-4f) << c.name;
}

}  // namespace
}  // namespace ovix::mp::util
