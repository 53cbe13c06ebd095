#pragma once
// The rendering tests' view of the headless OpenGL ES 1.1 context (the
// toolkit's headless library, with a 16-bit depth buffer), pixel read-back,
// PNG output of a frame for inspection when a test fails, and a pixel count.

#include <cstdint>
#include <string>
#include <vector>

#include "ovixgfx/headless_context.h"

namespace ovix::gfx::testing {

using Pixels = headless::Pixels;

// Makes the process-wide context current on the calling thread (created on
// first use with a pbuffer of width x height; a call asking for another size
// gets a pbuffer of that size on the same context). False, with a reason in *why, when none can be
// made.
inline bool MakeCurrentContext(int width, int height, std::string* why = nullptr) {
    return headless::MakeCurrentContext(width, height, 16, why);
}
// Releases the context (for the end of the process).
inline void DestroyContext() { headless::DestroyContext(); }

// glReadPixels of the whole surface, and the frame (flipped to top-down) as an
// RGBA PNG: the library's own, so that calls find one function.
using headless::ReadPixels;
using headless::WritePng;

// Counts pixels in the rectangle [x0, x1) x [y0, y1) whose RGB lies within
// tolerance of the colour.
int CountNear(const Pixels& p, int x0, int y0, int x1, int y1, const uint8_t rgb[3], int tolerance);

}  // namespace ovix::gfx::testing
