#pragma once
// The render-to-texture group: a group whose children a private renderer
// draws into a framebuffer object with a texture as its colour attachment;
// the group then shows that texture as one quad where it stands. The content
// is drawn again only when the inner group changed or a refresh was asked
// for, so a complex but mostly static subtree costs one quad per frame.
//
// Threads: the frame thread only, with the OpenGL context current.

#include <cstdint>

#include "ovixgfx/group.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {

// The target: private renderer (not counted here), texture (owned),
// framebuffer object (0 before the first resize) and size in layout units.
class CRenderToTextureTarget {
public:
    // A texture whose pixels come from rendering: it loads nothing.
    class CTextureBUF final : public CTexture {
    public:
        uint32_t LoadFile(const STextureLoadParams*, const char*) override { return 0; }
    };

    CRenderer* renderer = nullptr;
    CTextureBUF* texture = nullptr;
    uint32_t framebuffer = 0;
    float size[2] = {0, 0};
};

class CRenderableGroupTexture final : public CObjectT<IRenderableGroup> {
public:
    CRenderableGroupTexture();
    ~CRenderableGroupTexture() override;

    // The user data lives in the inner group.
    void SetUserData(IDestroyable* data) override;
    IDestroyable* GetUserData() override;

    SEventAnswer OnEvent(void* event) override;
    void UpdateTransform() override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetChildrenCulled(uint8_t state) override { SetCulled(state); }
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override;

    uint32_t Add(IRenderable* child, uint32_t atFront) override;
    uint32_t Insert(IRenderable* child, IRenderable* anchor, uint32_t after) override;
    uint32_t Remove(IRenderable* child) override;
    uint32_t GetCount() override;
    void RemoveAll() override;
    IRenderable* FindByName(const char* name) override;
    // 0: draw the content once more; otherwise: draw it every frame from now on.
    void Invalidate(uint32_t always) override;

    uint32_t First() override;
    uint32_t Next() override;
    IRenderable* Current() override;

    // 0, 1 when the framebuffer is incomplete, or the texture upload's code.
    uint32_t ResizeTarget();

    uint32_t GetRefresh() const { return refresh_; }
    bool HasTarget() const { return targetReady_; }
    const CRenderToTextureTarget& Target() const { return target_; }
    CRenderer* PrivateRenderer() const { return renderer_; }
    CRenderableGroup* InnerGroup() const { return group_; }
    // Content renders so far (for checks).
    uint32_t ContentRenders() const { return contentRenders_; }

private:
    CRenderer* renderer_ = nullptr;
    CCamera* camera_ = nullptr;
    CRenderableGroup* group_ = nullptr;
    CRenderToTextureTarget target_;
    uint32_t refresh_ = 0;
    // A resize has succeeded: until then the target is not ours to draw into.
    bool targetReady_ = false;
    int32_t targetRect_[4] = {0, 0, 0, 0};  // the private viewport: (0, 0) to the texture size
    uint32_t contentRenders_ = 0;
};

}  // namespace ovix::gfx
