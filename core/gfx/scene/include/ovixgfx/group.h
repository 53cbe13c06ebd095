#pragma once
// Renderable groups and arrays: the inner nodes of every screen tree. A group
// keeps an ordered list of children (list order is draw order; the last child
// lies on top and is offered touches first); an array keeps children at
// numbered slots that may be empty. Both own one reference per child.
// Frame thread only.

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"

namespace ovix::gfx {

template <class Owner, class T>
class IEnumerable {
public:
    virtual ~IEnumerable() = default;
    virtual uint32_t First() = 0;
    virtual uint32_t Next() = 0;
    virtual T Current() = 0;
};

class IRenderableGroup : public IRenderable, public IEnumerable<IRenderableGroup, IRenderable*> {
public:
    // Takes over the caller's reference. 3 null, 10 already in a list.
    virtual uint32_t Add(IRenderable* child, uint32_t atFront) = 0;
    // 3 null, 10 already listed, 4 anchor in no list.
    virtual uint32_t Insert(IRenderable* child, IRenderable* anchor, uint32_t after) = 0;
    // Hands the reference back. 3 null, 8 not a child.
    virtual uint32_t Remove(IRenderable* child) = 0;
    virtual uint32_t GetCount() = 0;
    // Removes and releases every child.
    virtual void RemoveAll() = 0;
    // Direct children only, letter case ignored.
    virtual IRenderable* FindByName(const char* name) = 0;
    // Removes and releases the child found; its remaining count, 0 when none.
    virtual uint32_t DeleteByName(const char* name);
    virtual void Invalidate(uint32_t always) {}
    // A clipping group shows its children only inside its own bounding box
    // (a scrolling list keeps rows that stand partly outside its area) and
    // offers them only the touches that fall inside it. Off by default.
    virtual void SetClipping(uint8_t on) {}
    virtual uint8_t IsClipping() { return 0; }
};

class IRenderableArray : public IRenderable, public IEnumerable<IRenderableArray, IRenderable*> {
public:
    // Takes over the caller's reference; replaces without releasing.
    // 3 null, 2 no memory.
    virtual uint32_t SetAt(uint32_t index, IRenderable* child) = 0;
    // Hands the reference back. 8 past the end or empty.
    virtual uint32_t RemoveAt(uint32_t index) = 0;
    virtual uint32_t GetSize() = 0;
    virtual IRenderable* FindByName(const char* name) = 0;
    virtual IRenderableArray* Nop() { return this; }
};

class CRenderableGroup : public CObjectT<IRenderableGroup> {
public:
    CRenderableGroup();
    ~CRenderableGroup() override;

    SEventAnswer OnEvent(void* event) override;
    void UpdateTransform() override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetChildrenCulled(uint8_t state) override;
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    uint32_t Add(IRenderable* child, uint32_t atFront) override;
    uint32_t Insert(IRenderable* child, IRenderable* anchor, uint32_t after) override;
    uint32_t Remove(IRenderable* child) override;
    uint32_t GetCount() override { return children_.count; }
    void RemoveAll() override;
    IRenderable* FindByName(const char* name) override;
    void SetClipping(uint8_t on) override { clipping_ = on != 0 ? 1 : 0; }
    uint8_t IsClipping() override { return clipping_; }

    uint32_t First() override;
    uint32_t Next() override;
    IRenderable* Current() override;

protected:
    ObjectList children_;
    CBaseObject* cursor_ = nullptr;
    uint8_t clipping_ = 0;
};

class CRenderableArray final : public CObjectT<IRenderableArray> {
public:
    CRenderableArray();
    ~CRenderableArray() override;

    SEventAnswer OnEvent(void* event) override;
    void UpdateTransform() override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetChildrenCulled(uint8_t state) override;
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    uint32_t SetAt(uint32_t index, IRenderable* child) override;
    uint32_t RemoveAt(uint32_t index) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(slots_.size()); }
    IRenderable* FindByName(const char* name) override;

    uint32_t First() override;
    uint32_t Next() override;
    IRenderable* Current() override;

private:
    std::vector<CBaseObject*> slots_;
    size_t cursor_ = 0;
};

// Shared routing of a container: the hit test of children from the topmost
// down, then the container's own callback. children: topmost last.
SEventAnswer RouteToChildren(IObject* container, void* event, CBaseObject* const* children,
                             size_t count);

// Where the object's bounding box lands on the render target, in window
// pixels (x0, y0, x1, y1, the far edges excluded), through the model-view
// and projection matrices in force and the renderer's viewport. Rotation is
// not followed: the box is taken as it stands after position and scale.
void BoxToWindow(IPositional* object, IRenderer* renderer, int32_t out[4]);

}  // namespace ovix::gfx
