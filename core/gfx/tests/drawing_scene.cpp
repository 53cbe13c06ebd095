/*
 * Wires a renderer, a device and a camera into one scene when constructed and lets them go when
 * destroyed. The renderer is initialised first, because the other two are then joined to it.
 */
#include "drawing_scene.h"

namespace ovix::gfx::testing {

DrawingScene::DrawingScene(int size) {
    renderer = new CRenderer();
    renderer->Initialize(nullptr, 0);
    device = new CDevice();
    const int32_t vp[4] = {0, 0, size, size};
    device->SetViewport(vp);
    device->AttachRenderer(renderer);
    camera = new CCamera();
    camera->SetProjectionMode(1);
    // A size of 256 puts the planes at -128 and 128, so objects at z 0 lie midway between them.
    camera->SetNear(static_cast<float>(-size / 2));
    camera->SetFar(static_cast<float>(size / 2));
    renderer->Add(camera, 0);
}

DrawingScene::~DrawingScene() {
    camera->Release();
    device->Destroy();
    renderer->Release();
}

}  // namespace ovix::gfx::testing
