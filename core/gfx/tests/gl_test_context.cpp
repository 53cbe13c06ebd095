/*
 * Compares red, green and blue separately for every pixel of a half-open rectangle and ignores
 * alpha; an empty or inverted rectangle counts 0, and coordinates reach the pixel lookup
 * unclamped.
 */
#include "gl_test_context.h"

#include <cstdlib>

namespace ovix::gfx::testing {

int CountNear(const Pixels& p, int x0, int y0, int x1, int y1, const uint8_t rgb[3],
              int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.at(x, y);
            if (std::abs(c[0] - rgb[0]) <= tolerance && std::abs(c[1] - rgb[1]) <= tolerance &&
                std::abs(c[2] - rgb[2]) <= tolerance)
                ++n;
        }
    return n;
}

}  // namespace ovix::gfx::testing
