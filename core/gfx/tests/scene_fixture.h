#pragma once
// A drawing scene for rendering tests: renderer, device on an injected clock,
// orthographic camera over the whole 256 x 256 surface, black clear colour.

#include <GLES/gl.h>

#include "gfx_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx::testing {

class GfxSceneTest : public GfxGLTest {
protected:
    void SetUp() override {
        GfxGLTest::SetUp();
        ResetCapabilityCache();
        renderer = new CRenderer();
        renderer->Initialize(nullptr, 0);
        device = new CDevice();
        device->SetClock([](IDevice*) -> uint64_t { return clock_ += 16; });
        const int32_t vp[4] = {0, 0, kSurface, kSurface};
        device->SetViewport(vp);
        device->AttachRenderer(renderer);
        camera = new CCamera();
        camera->SetProjectionMode(1);
        camera->SetNear(-kSurface / 2);
        camera->SetFar(kSurface / 2);
        renderer->Add(camera, 0);
        const float black[4] = {0, 0, 0, 1};
        renderer->SetClearColor(black);
    }
    void TearDown() override {
        camera->Release();
        device->Destroy();
        renderer->Release();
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
};

}  // namespace ovix::gfx::testing
