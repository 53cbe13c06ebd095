#pragma once
// GUI items: every button, slider, text label, font, pointer and event hook is
// an IGUIItem, a renderable with a block of item operations (faces shown by
// state bits, a caption, overlay and child groups, a value range, callbacks,
// debug boxes and the per-frame Tick of GUI manager tasks). The interface
// itself answers for items without faces: "not supported" (7), null or 0.
// CBaseGUIItem is the implementation shared by buttons and sliders.
//
// Threads: the frame thread only (items carry no lock); AddRef and Release
// are atomic.

#include <cstdint>

#include "ovixgfx/group.h"
#include "ovixgfx/object.h"

namespace ovix::gfx {

inline constexpr uint32_t GUISTATE_OFF = 1;
inline constexpr uint32_t GUISTATE_ON = 2;
inline constexpr uint32_t GUISTATE_PRESSED = 4;

class IGUIItem;

// Called after every change of the state bits.
using GUIStateCallback = void (*)(uint32_t newState, uint32_t oldState, uint32_t cause,
                                  IRenderable* item);
// Called when the user changes the item's value (click, drag).
using GUIValueCallback = void (*)(int32_t value, IRenderable* item);

class IGUIItem : public IRenderable {
public:
    // Per-frame task body; non-zero: the GUI manager unregisters and releases
    // the item.
    virtual int32_t Tick(uint32_t elapsedMs) { return 0; }
    // Faces take over the caller's reference.
    virtual uint32_t SetFace(uint32_t index, IRenderable* face) { return result::not_supported; }
    virtual uint32_t SetFaceGroup(uint32_t index, IRenderable* face) {
        return result::not_supported;
    }
    virtual IRenderable* GetFace(uint32_t index) { return nullptr; }
    virtual IRenderable* GetFaceGroup(uint32_t index) { return nullptr; }
    virtual IGUIItem* FitToFace(uint32_t index) { return this; }
    // The GUISTATE_* bits the item is in (none for an item without states).
    virtual uint32_t GetState() const { return 0; }
    virtual uint32_t SetStateBits(uint32_t mask, uint32_t ignored) { return result::not_supported; }
    // The shift is taken modulo 32.
    virtual void SetStateBit(uint32_t n, uint32_t cause) { SetStateBits(1u << (n & 31), cause); }
    virtual uint32_t ClearStateBits(uint32_t mask, uint32_t ignored) {
        return result::not_supported;
    }
    virtual void ClearStateBit(uint32_t n, uint32_t cause) {
        ClearStateBits(1u << (n & 31), cause);
    }
    virtual void SetStateCallback(GUIStateCallback callback) {}
    virtual void SetValueCallback(GUIValueCallback callback) {}
    // Takes over the caller's reference where supported.
    virtual uint32_t SetCaption(IRenderable* caption) { return result::not_supported; }
    virtual IRenderable* GetCaption() { return nullptr; }
    virtual IRenderableGroup* GetOverlayGroup() { return nullptr; }
    virtual IRenderableGroup* GetChildGroup() { return nullptr; }
    // The two groups when they were made, null otherwise: asking these never
    // makes one (a reader of the scene must not add to it).
    virtual IRenderableGroup* ExistingOverlayGroup() { return nullptr; }
    virtual IRenderableGroup* ExistingChildGroup() { return nullptr; }
    virtual void SetRange(int32_t min, int32_t max) {}
    virtual void SetValue(int32_t value, uint32_t cause) {}
    virtual void ChangeValue(int32_t value, uint32_t cause) { SetValue(value, cause); }
    virtual int32_t GetValue() { return 0; }
    // The overlay group when the item has one, else the parent when it is a
    // group, else null.
    virtual IRenderableGroup* GetDebugGroup();
    // Outline rectangles named "DBG[BND-BOX:%p]" and "DBG[EVT-BOX:%p]" in the
    // debug group; a second call replaces the first box.
    virtual void ShowBoundingBox(const float colour[4]);
    virtual void ShowEventBox(const float colour[4]);

protected:
    IGUIItem() = default;
    ~IGUIItem() override = default;
    // The debug rectangle of a box (0 bounding, 1 event), or null.
    IRenderable* ShowDebugBox(const float colour[4], int which);
};

// Copies both boxes of `from` into `to` and marks them changed.
void CopyBoxes(IPositional* to, const IPositional* from);

// The part shared by buttons and sliders: up to three faces shown by the
// state bits, a caption, an overlay and a child group, the two callbacks, and
// the routing of transform update, render and cull through all of them.
template <class Interface>
class CBaseGUIItem : public CObjectT<Interface> {
public:
    uint32_t SetFace(uint32_t index, IRenderable* face) override;
    uint32_t SetFaceGroup(uint32_t index, IRenderable* face) override {
        return SetFace(index, face);
    }
    IRenderable* GetFace(uint32_t index) override { return index < 3 ? faces_[index] : nullptr; }
    IRenderable* GetFaceGroup(uint32_t index) override;
    IGUIItem* FitToFace(uint32_t index) override;
    uint32_t SetStateBits(uint32_t mask, uint32_t) override;
    uint32_t ClearStateBits(uint32_t mask, uint32_t) override;
    void SetStateCallback(GUIStateCallback callback) override { stateCallback_ = callback; }
    void SetValueCallback(GUIValueCallback callback) override { valueCallback_ = callback; }
    IRenderable* GetCaption() override { return caption_; }
    IRenderableGroup* GetOverlayGroup() override;
    IRenderableGroup* GetChildGroup() override;
    IRenderableGroup* ExistingOverlayGroup() override { return overlayGroup_; }
    IRenderableGroup* ExistingChildGroup() override { return childGroup_; }

    void UpdateTransform() override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;

    uint32_t GetState() const override { return state_; }

protected:
    // Registers with the kind and the GUI category, makes the face array.
    explicit CBaseGUIItem(int32_t kind);
    ~CBaseGUIItem() override;

    // Shows face i exactly when bit i is set, then reports a change.
    void ChangeState(uint32_t newState, uint32_t cause);
    // Grows the item's boxes to the face's when the face is larger.
    void FitTo(IRenderable* face);
    // The groups take the boxes they follow (child: the item; overlay: the
    // caption when there is one, else the item).
    void RefitGroups();

    IRenderable* faces_[3] = {};
    uint32_t state_ = GUISTATE_OFF;
    CRenderableArray* faceArray_ = nullptr;
    GUIStateCallback stateCallback_ = nullptr;
    GUIValueCallback valueCallback_ = nullptr;
    IRenderable* caption_ = nullptr;
    CRenderableGroup* childGroup_ = nullptr;
    CRenderableGroup* overlayGroup_ = nullptr;
};

}  // namespace ovix::gfx
