#pragma once
// A headless OpenGL ES 1.1 context for rendering tests (EGL's surfaceless
// platform with a pbuffer, llvmpipe in CI), pixel read-back, and PNG output of
// a frame for inspection when a test fails.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::gfx::testing {

// Makes the process-wide context current on the calling thread (created on
// first use with a pbuffer of width x height; later calls must ask for the
// same size). False, with a reason in *why, when none can be made.
bool MakeCurrentContext(int width, int height, std::string* why = nullptr);
// Releases the context (for the end of the process).
void DestroyContext();

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows bottom-up, as OpenGL reads them
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// glReadPixels of the whole surface.
Pixels ReadPixels(int width, int height);

// Writes the frame (flipped to top-down) as an RGBA PNG; false on failure.
bool WritePng(const std::string& path, const Pixels& pixels);

// Counts pixels in the rectangle [x0, x1) x [y0, y1) whose RGB lies within
// tolerance of the colour.
int CountNear(const Pixels& p, int x0, int y0, int x1, int y1, const uint8_t rgb[3], int tolerance);

}  // namespace ovix::gfx::testing
