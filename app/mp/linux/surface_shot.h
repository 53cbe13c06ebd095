// Pictures of the surface: what the current OpenGL ES context's colour buffer
// holds, read back as an opaque RGBA image (the screen shows no alpha), its
// pixels addressed from the top-left corner, and written as a PNG that
// replaces the file only once written whole.
//
// Threads: the thread whose context is current (the window host's main thread).
#pragma once

#include <cstdint>
#include <string>

#include "ovixgfx/headless_context.h"

namespace ovix::mp::host {

// The colour buffer of the current context, alpha set to 255.
gfx::headless::Pixels ReadSurfacePixels(int32_t width, int32_t height);

// 0xRRGGBB of the pixel at (x, y) from the top-left corner; false outside.
bool PixelAt(const gfx::headless::Pixels& pixels, int32_t x, int32_t y, uint32_t& rgb);

// True when every channel of `found` is within `tolerance` of `wanted`.
bool ColourWithin(uint32_t found, uint32_t wanted, int32_t tolerance);

// Writes the picture beside `path` and renames it over `path`; on failure
// nothing is left behind, an older file stays, and `error` says why.
bool WriteShot(const std::string& path, const gfx::headless::Pixels& pixels, std::string& error);

}  // namespace ovix::mp::host
