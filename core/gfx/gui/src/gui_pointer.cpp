// The GUI pointer: cross-hair cursor, captures and listeners by registry id.

#include <GLES/gl.h>

#include <algorithm>
#include <new>

#include "ovixgfx/gui.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// Each early return leaves cursorReady unset, and the manager discards such a pointer. The flag
// must therefore stay the last step.
CGUIPointer::CGUIPointer() {
    Register(KIND_GUI_POINTER, CATEGORY_GUI, this, this);
    cursor_ = new (std::nothrow) CLineGroup();
    if (cursor_ == nullptr) return;
    // Lines in bare 2D positions, given in units.
    const SVertexGroupDesc desc = {GL_LINES, VB_2D, 0, 0};
    if (cursor_->Init(&desc) != 0) return;
    const SVertex3D ends[4] = {{0, -6, 0, 0, 0, 0, 0, 0, 0},
                               {0, 5, 0, 0, 0, 0, 0, 0, 0},
                               {-6, 0, 0, 0, 0, 0, 0, 0, 0},
                               {5, 0, 0, 0, 0, 0, 0, 0, 0}};
    // The two lines cross at the origin, each running from -6 to 5.
    cursor_->AddLine(&ends[0], &ends[1]);
    cursor_->AddLine(&ends[2], &ends[3]);
    // The box only widens from the values it already has, so it ends up covering at least {-6, -6,
    // 5, 5}.
    for (const SVertex3D& v : ends) {
        boundingBox[0] = std::min(boundingBox[0], v.x);
        boundingBox[1] = std::min(boundingBox[1], v.y);
        boundingBox[2] = std::max(boundingBox[2], v.x);
        boundingBox[3] = std::max(boundingBox[3], v.y);
    }
    SetBoxes(boundingBox[0], boundingBox[1], boundingBox[2], boundingBox[3]);
    SMaterial m = {};
    m.colour[1] = 1.0f;
    // About 0.80, so with blending on, the cross-hair lets a little of the background through.
    m.colour[3] = 205.0f / 255.0f;
    m.pointSize = 1.0f;
    m.blendMode = 1;
    m.flags = MATERIAL_COLOUR | MATERIAL_POINT_SIZE | MATERIAL_BLEND;
    cursor_->SetMaterial(&m);
    cursorReady = 1;
}

CGUIPointer::~CGUIPointer() {
    if (cursor_ != nullptr) cursor_->Release();
}

void CGUIPointer::UpdateTransform() {
    DefaultUpdateTransform();
    if (cursor_ == nullptr) return;
    // The cursor has no parent: it is placed where the pointer ends up.
    cursor_->SetPosition(GetAbsolutePosition());
    // The manager's lists do not hold the cursor, so its update has to come from here, once the
    // position is set.
    cursor_->UpdateTransform();
}

uint32_t CGUIPointer::SetRenderer(IRenderer* r) {
    return cursor_ != nullptr ? cursor_->SetRenderer(r) : 0;
}

uint32_t CGUIPointer::Render(IRenderer* r, uint32_t flags) {
    if (cursor_ != nullptr && cursor_->IsVisible()) cursor_->Render(r, flags);
    return 0;
}

void CGUIPointer::Cull(IRenderer* r) {
    if (cursor_ == nullptr) return;
    cursor_->Cull(r);
    // The pointer takes over the cursor's result, because the manager's Render looks at the
    // pointer's own flag.
    SetCulled(cursor_->IsCulled());
}

void CGUIPointer::SetMaterial(const SMaterial* material) {
    if (cursor_ != nullptr) cursor_->SetMaterial(material);
}

void CGUIPointer::SetCursorVisible(uint8_t value) {
    if (cursor_ != nullptr) cursor_->SetVisible(value);
}

uint8_t CGUIPointer::IsCursorVisible() { return cursor_ != nullptr ? cursor_->IsVisible() : 0; }

SMaterial* CGUIPointer::GetMaterial() {
    return cursor_ != nullptr ? cursor_->GetMaterial() : nullptr;
}

// Each event kind has one captor. A new id replaces the old one, and 0 ends the capture.
void CGUIPointer::SetCapture(uint32_t kindBit, uint64_t id) {
    if (kindBit < kGUIEventKinds) captures_[kindBit] = id;
}

void CGUIPointer::AddListener(uint32_t kindBit, uint64_t id) {
    if (kindBit >= kGUIEventKinds) return;
    auto& l = listeners_[kindBit];
    // Room for 16 ids per kind; further ones are ignored without notice. An id added twice takes
    // two places.
    if (l.count < 16) l.ids[l.count++] = id;
}

uint64_t CGUIPointer::GetCapture(uint32_t kindBit) {
    return kindBit < kGUIEventKinds ? captures_[kindBit] : 0;
}

// Listeners count as well as captures. The manager asks this to decide whether hiding the pointer
// must be passed on as a release.
bool CGUIPointer::HasCaptures() {
    for (uint32_t i = 0; i < kGUIEventKinds; ++i)
        if (captures_[i] != 0 || listeners_[i].count != 0) return true;
    return false;
}

bool CGUIPointer::IsCapturing(uint32_t kindBit, uint64_t id) {
    if (kindBit >= kGUIEventKinds) return false;
    if (captures_[kindBit] == id) return true;
    for (uint32_t i = 0; i < listeners_[kindBit].count; ++i)
        if (listeners_[kindBit].ids[i] == id) return true;
    return false;
}

// Clears the id from every kind. The remaining listeners close up in their old order: dropping 5
// from {5, 9, 5, 7} leaves {9, 7} and a count of 2.
void CGUIPointer::DropId(uint64_t id) {
    for (uint32_t k = 0; k < kGUIEventKinds; ++k) {
        if (captures_[k] == id) captures_[k] = 0;
        auto& l = listeners_[k];
        uint32_t out = 0;
        for (uint32_t i = 0; i < l.count; ++i)
            if (l.ids[i] != id) l.ids[out++] = l.ids[i];
        l.count = out;
    }
}

const uint64_t* CGUIPointer::Listeners(uint32_t kindBit, uint32_t* count) {
    if (kindBit >= kGUIEventKinds) {
        *count = 0;
        return nullptr;
    }
    *count = listeners_[kindBit].count;
    // Points into the live array, which AddListener and DropId change. A caller that runs handlers
    // while reading it needs its own copy.
    return listeners_[kindBit].ids;
}

}  // namespace ovix::gfx
