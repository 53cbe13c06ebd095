#pragma once
// The drawing scene that rendering tests and benchmarks share: a renderer, a
// device whose viewport covers a square surface of `size` pixels, and an
// orthographic camera over it, its near and far planes half the size away.
// Made with the module started and a context current; gone before either.

#include "ovixgfx/device.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx::testing {

class DrawingScene {
public:
    explicit DrawingScene(int size);
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;
    // The camera, the device and the renderer go, in that order.
    ~DrawingScene();

    CRenderer* renderer = nullptr;
    CDevice* device = nullptr;
    CCamera* camera = nullptr;
};

}  // namespace ovix::gfx::testing
