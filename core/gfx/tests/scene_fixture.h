#pragma once
// A drawing scene for rendering tests: renderer, device on an injected clock,
// orthographic camera over the whole 256 x 256 surface, black clear colour.

#include <GLES/gl.h>

#include <optional>

#include "drawing_scene.h"
#include "gfx_fixture.h"

namespace ovix::gfx::testing {

class GfxSceneTest : public GfxGLTest {
protected:
    void SetUp() override {
        GfxGLTest::SetUp();
        ResetCapabilityCache();
        // The context outlives each test: the colour a test's material left current would
        // tint the next test's textures that set none, so it goes back to GL's default.
        glColor4f(1, 1, 1, 1);
        scene_.emplace(kSurface);
        renderer = scene_->renderer;
        device = scene_->device;
        camera = scene_->camera;
        device->SetClock([](IDevice*) -> uint64_t { return clock_ += 16; });
        const float black[4] = {0, 0, 0, 1};
        renderer->SetClearColor(black);
    }
    void TearDown() override {
        // A test may have destroyed the device and made another in its place.
        scene_->device = device;
        scene_.reset();
        GfxGLTest::TearDown();
    }
    // One frame through the device, read back.
    Pixels Draw() {
        device->Frame();
        renderer->Finish();
        return ReadPixels(kSurface, kSurface);
    }
    static SMaterial Flat(float r, float g, float b, float a = 1) {
        SMaterial m = {};
        m.colour[0] = r, m.colour[1] = g, m.colour[2] = b, m.colour[3] = a;
        m.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
        m.blendMode = 1;
        return m;
    }

    CRenderer* renderer = nullptr;
    CDevice* device = nullptr;
    CCamera* camera = nullptr;
    static inline uint64_t clock_ = 0;

private:
    std::optional<DrawingScene> scene_;
};

}  // namespace ovix::gfx::testing
