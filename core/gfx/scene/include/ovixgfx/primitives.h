#pragma once
// The simple scene objects: filled rectangle, filled right triangle, rectangle
// outline, point, anti-aliased line and circle outline or disc. Each takes its
// shape from its bounding box (or its end points), is drawn with a material
// and is positioned by the object model. Vertex positions are in pixels,
// boxes and end points in layout units. Frame thread only.

#include <cstdint>

#include "ovixgfx/object.h"
#include "ovixgfx/vertex_buffer.h"

namespace ovix::gfx {

class IRectangle : public IRenderable {};
class IPoint : public IRenderable {};

class ISmoothLine : public IRenderable {
public:
    // Index 0 or 1; other indices answer null.
    virtual float* GetPoint(uint32_t index) = 0;
    virtual void SetEndOffset(const float offset[2]) = 0;
    virtual void Rebuild() = 0;
};

class ICircle : public IRenderable {
public:
    virtual void SetFilled(bool filled) = 0;
    // 0 when the buffer then holds segments + 1 vertices; 2 when it cannot be
    // resized; 3 for a count the whole-degree ring cannot hold (above 360, or
    // one whose step leaves more angles than vertices), keeping the old count.
    virtual uint32_t SetSegments(uint32_t segments) = 0;
};

// The part shared by the primitives drawn from a vertex buffer.
template <class Interface>
class CBufferPrimitiveT : public CObjectT<Interface> {
public:
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer* renderer, uint32_t) override {
        return buffer_ != nullptr ? buffer_->Draw(renderer) : 0;
    }
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override;
    CVertexBuffer* Buffer() const { return buffer_; }
    // The set-up result of the vertex buffer: 0, 2 or the buffer's own code.
    uint32_t SetupResult() const { return setup_; }

protected:
    ~CBufferPrimitiveT() override;
    void SetUpBuffer(uint32_t mode, uint16_t attributes, uint32_t flags, uint32_t vertices);

    CVertexBuffer* buffer_ = nullptr;
    uint32_t setup_ = 0;
};

class CRectangle final : public CBufferPrimitiveT<IRectangle> {
public:
    CRectangle();
    void UpdateTransform() override;
};

class CTriangle final : public CBufferPrimitiveT<IRectangle> {
public:
    CTriangle();
    void UpdateTransform() override;
};

class CBorder final : public CBufferPrimitiveT<IRectangle> {
public:
    CBorder();
    void UpdateTransform() override;
};

class CSmoothLine final : public CBufferPrimitiveT<ISmoothLine> {
public:
    CSmoothLine();
    float* GetPoint(uint32_t index) override;
    void SetEndOffset(const float offset[2]) override;
    void Rebuild() override;

private:
    float points_[2][2] = {};
    float endOffset_[2] = {};
};

class CCircle final : public CBufferPrimitiveT<ICircle> {
public:
    CCircle();
    void UpdateTransform() override;
    void SetFilled(bool filled) override;
    uint32_t SetSegments(uint32_t segments) override;
};

class CPoint final : public CObjectT<IPoint> {
public:
    CPoint();
    ~CPoint() override;
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override { return &material_; }

private:
    SMaterial material_ = {};
};

}  // namespace ovix::gfx
