/*
 * Implements the state, faces and attached parts of a GUI item as a template over the item
 * interface. State bits 0 to 2 decide which of three faces are visible, and a larger face can
 * enlarge the item, whose new boxes then pass on to its groups. The overlay and child groups are
 * made on first request, so code here must expect any part to be null. Transform, renderer,
 * drawing and culling calls are handed on to the caption, the groups and the face array.
 */
#pragma once
// Bodies of the item part shared by buttons and sliders; included by the
// files that instantiate it for an item interface.

#include <new>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

template <class I>
CBaseGUIItem<I>::CBaseGUIItem(int32_t kind) {
    this->Register(kind, CATEGORY_GUI, this, this);
    faceArray_ = new (std::nothrow) CRenderableArray();
    if (faceArray_ != nullptr) faceArray_->SetParent(this);
}

// The entries of faces_ get no release of their own, because the face array holds their
// references.
template <class I>
CBaseGUIItem<I>::~CBaseGUIItem() {
    if (faceArray_ != nullptr) faceArray_->Release();
    if (caption_ != nullptr) caption_->Release();
    if (overlayGroup_ != nullptr) overlayGroup_->Release();
    if (childGroup_ != nullptr) childGroup_->Release();
}

// Each of the low three bits drives one face: state 5 shows faces 0 and 2 and hides face 1.
// Visibility is applied even when the state is unchanged, but the callback runs only on a real
// change, after state_ and the faces are up to date.
template <class I>
void CBaseGUIItem<I>::ChangeState(uint32_t newState, uint32_t cause) {
    const uint32_t old = state_;
    state_ = newState;
    for (uint32_t i = 0; i < 3; ++i)
        if (faces_[i] != nullptr) faces_[i]->SetVisible((newState >> i) & 1);
    if (newState != old && stateCallback_ != nullptr) stateCallback_(newState, old, cause, this);
}

template <class I>
uint32_t CBaseGUIItem<I>::SetStateBits(uint32_t mask, uint32_t) {
    ChangeState(state_ | mask, 1);
    return result::ok;
}

template <class I>
uint32_t CBaseGUIItem<I>::ClearStateBits(uint32_t mask, uint32_t) {
    ChangeState(state_ & ~mask, 1);
    return result::ok;
}

template <class I>
void CBaseGUIItem<I>::RefitGroups() {
    // The child group follows the item's boxes, while the overlay group follows the caption's if
    // there is one.
    if (childGroup_ != nullptr) CopyBoxes(childGroup_, this);
    if (overlayGroup_ != nullptr)
        CopyBoxes(overlayGroup_, caption_ != nullptr ? static_cast<IPositional*>(caption_) : this);
}

// The item only ever grows to a face. A 100 by 40 face (4000) replaces a 50 by 50 box (2500),
// though it is less tall; an equal or smaller area changes nothing.
template <class I>
void CBaseGUIItem<I>::FitTo(IRenderable* face) {
    const float* f = face->boundingBox;
    const float* b = this->boundingBox;
    const float faceArea = (f[2] - f[0]) * (f[3] - f[1]);
    const float ownArea = (b[2] - b[0]) * (b[3] - b[1]);
    if (!(faceArea > ownArea)) return;
    CopyBoxes(this, face);
    RefitGroups();
}

template <class I>
uint32_t CBaseGUIItem<I>::SetFace(uint32_t index, IRenderable* face) {
    // Three slots only: a larger index would grow the array past the faces
    // the state bits can show.
    if (index >= 3) return result::bad_argument;
    if (faceArray_ != nullptr) faceArray_->RemoveAt(index);
    IRenderable* previous = faces_[index];
    // The slot is emptied before the new face goes in, so a failed SetAt leaves it null and not
    // pointing at the released face.
    faces_[index] = nullptr;
    if (face == nullptr) {
        // The array handed the old face's reference back; it goes with it.
        if (previous != nullptr) previous->Release();
        return result::ok;
    }
    if (faceArray_ == nullptr || faceArray_->SetAt(index, face) != 0) {
        if (previous != nullptr) previous->Release();
        return result::out_of_memory;
    }
    if (previous != nullptr) previous->Release();
    faces_[index] = face;
    FitTo(face);
    return result::ok;
}

template <class I>
IRenderable* CBaseGUIItem<I>::GetFaceGroup(uint32_t index) {
    IRenderable* f = GetFace(index);
    return f != nullptr && f->GetKind() == KIND_GROUP ? f : nullptr;
}

template <class I>
IGUIItem* CBaseGUIItem<I>::FitToFace(uint32_t index) {
    if (IRenderable* f = GetFace(index)) FitTo(f);
    return this;
}

template <class I>
IRenderableGroup* CBaseGUIItem<I>::GetOverlayGroup() {
    if (overlayGroup_ == nullptr) {
        auto* g = new (std::nothrow) CRenderableGroup();
        if (g == nullptr) return nullptr;
        // From here on RefitGroups keeps these boxes in step when the item grows.
        CopyBoxes(g, caption_ != nullptr ? static_cast<IPositional*>(caption_) : this);
        g->SetParent(this);
        overlayGroup_ = g;
    }
    return overlayGroup_;
}

template <class I>
IRenderableGroup* CBaseGUIItem<I>::GetChildGroup() {
    if (childGroup_ == nullptr) {
        auto* g = new (std::nothrow) CRenderableGroup();
        if (g == nullptr) return nullptr;
        CopyBoxes(g, this);
        g->SetParent(this);
        childGroup_ = g;
    }
    return childGroup_;
}

template <class I>
void CBaseGUIItem<I>::UpdateTransform() {
    // The flags are read before the item updates itself and are then added to each part, so a
    // change to the item also reaches parts that had no change of their own.
    const uint16_t flags = this->GetDirtyFlags();
    if (flags == 0) return;
    this->DefaultUpdateTransform();
    IPositional* parts[4] = {caption_, overlayGroup_, childGroup_, faceArray_};
    for (IPositional* p : parts) {
        if (p == nullptr) continue;
        p->AddFlags(flags);
        p->UpdateTransform();
    }
}

template <class I>
uint32_t CBaseGUIItem<I>::SetRenderer(IRenderer* renderer) {
    // The first part to report an error ends the walk, and the parts after it are not given the
    // renderer.
    IRenderable* parts[4] = {caption_, overlayGroup_, faceArray_, childGroup_};
    for (IRenderable* p : parts)
        if (p != nullptr)
            if (uint32_t r = p->SetRenderer(renderer)) return r;
    return 0;
}

template <class I>
uint32_t CBaseGUIItem<I>::Render(IRenderer* renderer, uint32_t flags) {
    // This is the drawing order: the caption comes first and the child group last, so later parts
    // paint over earlier ones where they overlap.
    IRenderable* parts[4] = {caption_, overlayGroup_, faceArray_, childGroup_};
    for (IRenderable* p : parts) {
        if (p == nullptr || !p->IsVisible()) continue;
        if (p != faceArray_) p->UpdateTransform();
        if (uint32_t r = p->Render(renderer, flags)) return r;
    }
    return 0;
}

// An item whose box touches the visible area is shown with all its parts, without asking them.
// Otherwise the parts are tested in turn, since one may reach into view beyond the item's box, and
// the first that does makes the whole item visible.
template <class I>
void CBaseGUIItem<I>::Cull(IRenderer* renderer) {
    IRenderable* parts[4] = {caption_, overlayGroup_, faceArray_, childGroup_};
    auto markAll = [&](uint8_t v) {
        this->SetCulled(v);
        for (IRenderable* p : parts)
            if (p != nullptr) p->SetCulled(v);
    };
    this->UpdateBoundingBox();
    if (!BoxOutside(this->absBoundingBox, renderer->GetVisibleArea())) {
        markAll(0);
        return;
    }
    for (size_t i = 0; i < 4; ++i) {
        IRenderable* p = parts[i];
        if (p == nullptr) continue;
        p->Cull(renderer);
        if (!p->IsCulled()) {
            markAll(0);
            // Only parts 0 to i have run their own Cull and may have marked their children, so
            // only these are reset.
            for (size_t j = 0; j <= i; ++j)
                if (parts[j] != nullptr) parts[j]->SetChildrenCulled(0);
            return;
        }
    }
    this->SetCulled(1);
}

}  // namespace ovix::gfx
