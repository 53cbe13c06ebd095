#pragma once
// The renderer: the one object that talks to the OpenGL ES 1.1 fixed-function
// pipeline for the scene. It keeps the lists of top-level objects drawn each
// frame (cameras, scene objects, GUI objects), runs the cull and render
// passes, owns the viewport, clear colour and projection bookkeeping, applies
// materials through its material cache, draws vertex arrays, and saves and
// re-applies the render target for nested renders.
//
// Threads: the thread that owns the OpenGL context only. The renderer holds no
// references to listed objects; a destroyed object unlinks itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ovixgfx/material.h"
#include "ovixgfx/object.h"

namespace ovix::gfx {

class ICamera;
class CRegionRedraw;
struct SDrawCall;

// What a draw may read is about to change: a texture's pixels or settings
// (an upload, a render into it, its deletion), a buffer object's data. Sent
// before the change, so that a pass holding draws that read it draws them
// first, and later passes find those draws changed.
void NoteTextureWritten(uint32_t name);
void NoteBufferWritten(uint32_t name);
// The vertices just written to a buffer object (`stride` floats each, the
// first `size` of them its position): where its draws may reach.
void NoteBufferPositions(uint32_t name, const float* data, size_t floats, uint32_t stride,
                         uint32_t size);

// While it lives, the rows of the pixels handed to OpenGL or read from it
// are packed tight (an alignment of 1: an RGB row of an odd width has no
// padding); the pack and unpack alignments in force before come back at its
// end.
class CTightPixelRows {
public:
    CTightPixelRows();
    ~CTightPixelRows();
    CTightPixelRows(const CTightPixelRows&) = delete;
    CTightPixelRows& operator=(const CTightPixelRows&) = delete;

private:
    int32_t pack_ = 4;
    int32_t unpack_ = 4;
};

// Whether the current EGL surface keeps its picture from one present to the
// next (a preserved back buffer); `unchanged` says whether it is the surface
// of the last call at the same size (a new or resized one kept nothing).
bool SurfaceKeepsPicture(bool* unchanged);

// Render-pass flag: the view changed this frame.
inline constexpr uint64_t RENDER_VIEW_CHANGED = 2;

class IRenderer : public IObject {
public:
    // Bit 0 of options[0] set: skip the OpenGL set-up and extension probe.
    virtual uint32_t Initialize(const uint32_t* options, uint32_t size) = 0;
    virtual uint32_t SetDevice(void* device) = 0;
    virtual uint32_t Render(void* device, uint64_t flags) = 0;
    virtual void Cull() = 0;
    // 3 null, 10 already in a list, else 0.
    virtual uint32_t Add(IObject* object, uint32_t atFront) = 0;
    // 3 null, 10 already listed, 4 anchor in no list, else 0.
    virtual uint32_t Insert(IObject* object, IObject* anchor, uint32_t after) = 0;
    // 3 null, 8 not in this renderer's list of its category.
    virtual uint32_t Remove(IObject* object) = 0;
    virtual IRenderable* FindByName(const char* name) = 0;
    virtual void CaptureTarget() = 0;
    virtual void ApplyTarget(const IRenderer* from) = 0;
    virtual void ApplyMaterial(const SMaterial* material) = 0;
    virtual void SetClearColor(const float rgba[4]) = 0;
    virtual void Clear() = 0;
    virtual void Finish() = 0;
    virtual void DrawArrays(uint32_t mode, const void* positions, const void* normals,
                            const void* colours, const void* texCoords, const uint16_t* indices,
                            uint32_t indexCount, uint32_t stride, uint32_t first,
                            uint32_t count) = 0;
    virtual void DrawArrays2D(uint32_t mode, const void* positions, const void* colours,
                              const void* texCoords, const uint16_t* indices, uint32_t indexCount,
                              uint32_t stride, uint32_t first, uint32_t count) = 0;
    virtual void SetDrawMode(uint32_t mode) = 0;
    // Whether this pass's picture is seen: an unseen pass draws nothing, and
    // what draws straight through OpenGL asks here first.
    virtual bool IsUnseen() const = 0;
    virtual void DispatchInput(const void* event) = 0;
    // Clipping of what is drawn, for containers that must not draw outside
    // their area: the rectangle (window pixels x0, y0, x1, y1, the far edges
    // excluded) is intersected with the clip in force and applied until the
    // matching PopClip puts the one before back. Every pass starts unclipped.
    virtual void PushClip(const int32_t rect[4]) = 0;
    virtual void PopClip() = 0;
    // The clip in force; false (out untouched) when nothing is clipped.
    virtual bool GetClip(int32_t out[4]) = 0;
    virtual const float* GetViewport() = 0;
    virtual const float* GetVisibleArea() = 0;
    virtual ICamera* GetCamera() = 0;
    virtual void* GetDevice() = 0;
};

class CRenderer final : public CObjectT<IRenderer> {
public:
    CRenderer();
    ~CRenderer() override;

    uint32_t Initialize(const uint32_t* options, uint32_t size) override;
    uint32_t SetDevice(void* device) override;
    uint32_t Render(void* device, uint64_t flags) override;
    void Cull() override;
    uint32_t Add(IObject* object, uint32_t atFront) override;
    uint32_t Insert(IObject* object, IObject* anchor, uint32_t after) override;
    uint32_t Remove(IObject* object) override;
    IRenderable* FindByName(const char* name) override;
    void CaptureTarget() override;
    void ApplyTarget(const IRenderer* from) override;
    void ApplyMaterial(const SMaterial* material) override;
    void SetClearColor(const float rgba[4]) override;
    void Clear() override;
    void Finish() override;
    void DrawArrays(uint32_t mode, const void* positions, const void* normals, const void* colours,
                    const void* texCoords, const uint16_t* indices, uint32_t indexCount,
                    uint32_t stride, uint32_t first, uint32_t count) override;
    void DrawArrays2D(uint32_t mode, const void* positions, const void* colours,
                      const void* texCoords, const uint16_t* indices, uint32_t indexCount,
                      uint32_t stride, uint32_t first, uint32_t count) override;
    void SetDrawMode(uint32_t mode) override;
    void DispatchInput(const void* event) override;
    void PushClip(const int32_t rect[4]) override;
    void PopClip() override;
    bool GetClip(int32_t out[4]) override;
    const float* GetViewport() override { return viewport_; }
    const float* GetVisibleArea() override { return visibleArea_; }
    ICamera* GetCamera() override { return camera_; }
    void* GetDevice() override { return device_; }

    // The device's way to set the viewport (pixels x0, y0, x1, y1).
    void SetViewport(const int32_t rect[4]);
    // Points a private renderer at a framebuffer with an orthographic camera
    // of the rect's size. The camera must be set.
    void SetTextureTarget(uint32_t framebuffer, const int32_t rect[4]);
    // A pass whose picture nobody will look at (a headless host between the
    // pictures it takes) still walks and transforms everything, uploads what
    // it needs, builds its text and draws the groups kept in textures, so
    // every later pass is as it would be. Its clear and every draw are left
    // out (they are most of a software-drawn frame's cost); its viewport is
    // one pixel, for what draws straight through OpenGL.
    void SetUnseen(bool unseen) { unseen_ = unseen; }
    bool IsUnseen() const override { return unseen_; }
    // The surface keeps the picture of the last seen pass (off by default):
    // a seen pass of it then holds its draws to its end and draws them only
    // where they differ from the last pass's, over what is there; the bytes
    // are those of a whole redraw. Nothing may draw on the surface between
    // two passes but the renderer.
    void SetPictureKept(bool kept);
    // The pixels the last pass by regions drew (x0, y0, x1, y1 each, the far
    // edges out): the viewport when it drew whole, none when nothing changed.
    // Null unless the picture is kept.
    const std::vector<std::array<int32_t, 4>>* GetLastRegions() const;
    // The surface's picture is no longer the last pass's: the next is whole.
    void ForgetPicture();

    uint64_t GetChangeFlags() const { return changeFlags_; }
    uint32_t GetClearMask() const { return clearMask_; }
    uint32_t GetDrawMode() const { return drawMode_; }
    const SMaterialCache& GetMaterialCache() const { return cache_; }
    const ObjectList& GetList(uint32_t category) const { return lists_[category & 3]; }

private:
    void RecomputeVisibleArea();
    // The list of the object's category, or null for category 0 / no base.
    ObjectList* ListOf(IObject* object);
    // Sends the clip in force (or none) to OpenGL.
    void SendClip() const;
    // Sends the viewport to OpenGL: one pixel while the pass is unseen.
    void SendViewport() const;
    // A draw to OpenGL, or to the pass by regions that holds it.
    void SendOrHold(const SDrawCall& call);
    // What a clear resets: the clear mask and the material cache's modes.
    void ForgetPassState();

    void* device_ = nullptr;
    ObjectList lists_[4];
    float viewport_[4] = {};
    float visibleArea_[4] = {};
    uint64_t changeFlags_ = 0;
    uint32_t drawMode_ = 0;
    bool unseen_ = false;
    ICamera* camera_ = nullptr;
    float clearColour_[4] = {};
    uint32_t clearMask_ = 0x4000;
    SMaterialCache cache_ = {};
    std::unique_ptr<CRegionRedraw> regions_;
    // The clips pushed in this pass, each already intersected with the one
    // below it; the last is in force.
    std::vector<std::array<int32_t, 4>> clips_;
    // A renderer of a texture's content (SetTextureTarget), not of the
    // surface: its passes never draw over a kept picture.
    bool textureTarget_ = false;
    struct {
        uint32_t framebuffer = 0;
        uint32_t matrixMode = 0x1700;  // GL_MODELVIEW
        float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    } target_;
};

class ICamera : public IRenderable {
public:
    virtual void SetProjectionMode(int32_t mode) = 0;  // 0 perspective, 1 orthographic
    virtual int32_t GetProjectionMode() = 0;
    virtual void SetViewLocked(uint8_t locked) = 0;
    virtual float GetFov() = 0;
    virtual void SetFov(float v) = 0;
    virtual float GetNear() = 0;
    virtual void SetNear(float v) = 0;
    virtual float GetFar() = 0;
    virtual void SetFar(float v) = 0;
};

// Sets up the projection and model-view matrices before anything else is
// drawn. In the orthographic mode x runs from 0 to the viewport width and y
// from 0 at the bottom to the viewport height, in pixels.
class CCamera final : public CObjectT<ICamera> {
public:
    CCamera();
    ~CCamera() override;

    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer*) override {}
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    void SetProjectionMode(int32_t mode) override { mode_ = mode, dirty_ = 1; }
    int32_t GetProjectionMode() override { return mode_; }
    void SetViewLocked(uint8_t locked) override { viewLocked_ = locked; }
    float GetFov() override { return fov_; }
    void SetFov(float v) override { fov_ = v, dirty_ = 1; }
    float GetNear() override { return near_; }
    void SetNear(float v) override { near_ = v, dirty_ = 1; }
    float GetFar() override { return far_; }
    void SetFar(float v) override { far_ = v, dirty_ = 1; }

    float GetAspect() const { return aspect_; }
    bool IsDirty() const { return dirty_ != 0; }
    // Set and cleared by the renderer that uses this camera as current.
    IRenderer* renderer = nullptr;

private:
    void ApplyProjection(IRenderer* renderer);

    float fov_ = 45.0f;
    float near_ = 1.0f;
    float far_ = 1000.0f;
    float aspect_ = 1.0f;
    int32_t mode_ = 0;
    uint8_t dirty_ = 1;
    uint8_t viewLocked_ = 0;
};

}  // namespace ovix::gfx
