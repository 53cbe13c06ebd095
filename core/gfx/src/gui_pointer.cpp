// The GUI pointer: cross-hair cursor, captures and listeners by registry id.

#include <new>

#include "gl.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// Draws a small cross-hair through a vertex buffer of its own, and keeps for each event kind one
// capturing id and a list of listening ids. The constructor registers the object and builds the
// cursor; drawing, culling and material calls pass on to that buffer and do nothing without it.
// Captures and listeners are held as ids, not pointers, so DropId has to clear an id from every
// kind once it should get no more events.
CGUIPointer::CGUIPointer() {
    Register(KIND_GUI_POINTER, CATEGORY_GUI, this, this);
    cursor_ = new (std::nothrow) CVertexBuffer();
    if (cursor_ == nullptr) return;
    const SVertexBufferDesc desc = {GL_LINES, 0, 1, 1, VB_2D | VB_KEEP_VERTICES, this};
    // On failure cursor_ stays set, so the destructor still releases it, but cursorReady is not
    // set.
    if (cursor_->Initialize(&desc, sizeof desc) != 0) return;
    // Two lines: (0, -6) to (0, 5) and (-6, 0) to (5, 0).
    const SVertex3D ends[4] = {{0, -6, 0, 0, 0, 0, 0, 0, 0},
                               {0, 5, 0, 0, 0, 0, 0, 0, 0},
                               {-6, 0, 0, 0, 0, 0, 0, 0, 0},
                               {5, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const SVertex3D& v : ends) cursor_->Append(&v);
    // The box encloses both lines, which run from -6 to 5 on each axis.
    SetBoxes(-6, -6, 5, 5);
    SMaterial m = {};
    m.colour[1] = 1.0f;
    m.colour[3] = 205.0f / 255.0f;
    m.pointSize = 1.0f;
    m.blendMode = 1;
    m.flags = MATERIAL_COLOUR | MATERIAL_POINT_SIZE | MATERIAL_BLEND;
    *cursor_->material = m;
    cursor_->state |= 1;
    cursorReady = 1;
}

CGUIPointer::~CGUIPointer() {
    if (cursor_ != nullptr) cursor_->Release();
}

void CGUIPointer::UpdateTransform() { DefaultUpdateTransform(); }

uint32_t CGUIPointer::Render(IRenderer* r, uint32_t) {
    if (cursor_ != nullptr && cursorVisible) cursor_->Draw(r);
    return 0;
}

// The cursor does the test, and its answer is copied so that this object reports the same culled
// state.
void CGUIPointer::Cull(IRenderer* r) {
    if (cursor_ == nullptr) return;
    cursor_->Cull(r);
    SetCulled(cursor_->IsCulled());
}

// Copies the values into the cursor's own material, so the caller's struct need not outlive the
// call.
void CGUIPointer::SetMaterial(const SMaterial* material) {
    if (cursor_ != nullptr && cursor_->material != nullptr && material != nullptr)
        *cursor_->material = *material;
}

SMaterial* CGUIPointer::GetMaterial() { return cursor_ != nullptr ? cursor_->material : nullptr; }

// One id per kind: a new capture replaces the last one, and 0 clears it, as HasCaptures counts
// only nonzero ids.
void CGUIPointer::SetCapture(uint32_t kindBit, uint64_t id) {
    if (kindBit < kGUIEventKinds) captures_[kindBit] = id;
}

// Takes up to 16 ids for a kind and ignores further ones. An id added twice is stored twice;
// DropId removes both.
void CGUIPointer::AddListener(uint32_t kindBit, uint64_t id) {
    if (kindBit >= kGUIEventKinds) return;
    auto& l = listeners_[kindBit];
    if (l.count < 16) l.ids[l.count++] = id;
}

uint64_t CGUIPointer::GetCapture(uint32_t kindBit) {
    return kindBit < kGUIEventKinds ? captures_[kindBit] : 0;
}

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

void CGUIPointer::DropId(uint64_t id) {
    for (uint32_t k = 0; k < kGUIEventKinds; ++k) {
        if (captures_[k] == id) captures_[k] = 0;
        auto& l = listeners_[k];
        uint32_t out = 0;
        // Closes the gaps in place and keeps the order: dropping 7 from {7, 9, 7, 4} leaves {9, 4}
        // and a count of 2. out never passes i, so no id is overwritten before it is read.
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
    // Points into the object's own array, so a later AddListener or DropId changes what the caller
    // sees. Only the first *count ids are valid.
    return listeners_[kindBit].ids;
}

}  // namespace ovix::gfx
