// The item operations every GUI item shares: the debug group and the debug
// boxes; and the item part of buttons and sliders for plain item classes.

#include <cstdio>
#include <new>

#include "gui_item_impl.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {

// Only the local boxes are copied. The four flags mark the local and absolute boxes of the target
// as stale.
void CopyBoxes(IPositional* to, const IPositional* from) {
    for (int i = 0; i < 4; ++i) {
        to->boundingBox[i] = from->boundingBox[i];
        to->eventBox[i] = from->eventBox[i];
    }
    to->AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX | DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX);
}

// An overlay group wins. The parent is used only when there is none and it is itself a group, and
// null means the item has nowhere to show a box.
IRenderableGroup* IGUIItem::GetDebugGroup() {
    if (IRenderableGroup* g = GetOverlayGroup()) return g;
    if (parent != nullptr && parent->GetKind() == KIND_GROUP)
        return dynamic_cast<IRenderableGroup*>(parent);
    return nullptr;
}

IRenderable* IGUIItem::ShowDebugBox(const float colour[4], int which) {
    IRenderableGroup* target = GetDebugGroup();
    if (target == nullptr || colour == nullptr) return nullptr;
    char name[32];
    // The name carries the box type and the item's address, so asking again replaces the earlier
    // box of that type and leaves other items' boxes alone.
    std::snprintf(name, sizeof name, which == 0 ? "DBG[BND-BOX:%p]" : "DBG[EVT-BOX:%p]",
                  static_cast<void*>(this));
    target->DeleteByName(name);
    IRenderable* box = new (std::nothrow) CRectangle();
    if (box == nullptr) return nullptr;
    SMaterial m = {};
    for (int i = 0; i < 4; ++i) m.colour[i] = colour[i];
    m.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
    m.blendMode = 1;
    box->SetMaterial(&m);
    box->SetName(name);
    const float* b = which == 0 ? boundingBox : eventBox;
    // The rectangle starts at its own origin and is then moved: a box of {10, 20, 110, 60} becomes
    // 100 by 40, placed at (10, 20).
    box->SetBoxes(0, 0, b[2] - b[0], b[3] - b[1]);
    const vec3 at = {b[0], b[1], 0};
    box->SetPosition(&at);
    box->SetParent(this);
    box->SetVisible(1);
    if (target->Add(box, 0) != 0) {
        box->Release();
        return nullptr;
    }
    return box;
}

void IGUIItem::ShowBoundingBox(const float colour[4]) { ShowDebugBox(colour, 0); }
void IGUIItem::ShowEventBox(const float colour[4]) { ShowDebugBox(colour, 1); }

template class CBaseGUIItem<IGUIItem>;

}  // namespace ovix::gfx
