#pragma once
// A process-wide OpenGL ES 1.1 context on an EGL pbuffer, needing neither a
// display server nor a GPU (EGL's surfaceless platform first, then the device
// platform, then the default display), and the read-back of what it drew.
//
// Threads: one context for the process; make it current on the thread that
// draws and read it back on that thread.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::gfx::headless {

// Makes the context current on the calling thread, creating it on first use
// with a pbuffer of width x height and a depth buffer of `depth_bits` (0 for
// none). A later call asking for another size gets a new pbuffer of that
// size on the same context (its textures and buffers stay; the depth buffer
// keeps the first call's bits). False, with a reason in *why, when none can
// be made.
bool MakeCurrentContext(int width, int height, int depth_bits, std::string* why = nullptr);
// Releases the context and its surface; the display stays initialised for
// the process (so that its driver stays loaded).
void DestroyContext();

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows bottom-up, as OpenGL reads them
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// glReadPixels of the rectangle (0, 0, width, height) of the current surface.
Pixels ReadPixels(int width, int height);

// Writes the frame, flipped to top-down, as an 8-bit RGBA PNG; a file that
// cannot be written whole is removed and the answer is false.
bool WritePng(const std::string& path, const Pixels& pixels);

}  // namespace ovix::gfx::headless
