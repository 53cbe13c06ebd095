// New objects of the graphics module by class id, as the player's screens
// make them, and the material their lines are drawn with.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ovixgfx/group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/object.h"

namespace ovix::mp::util {

// A new object of the graphics module's class `class_id` with one reference,
// as T; null when it cannot be made or is not a T (then it is released).
template <class T>
T* CreateGfxObject(uint32_t class_id) {
    const ovix::SIdRecord id = {class_id, 1, ovix::gfx::kModuleId};
    void* object = nullptr;
    if (ovix::gfx::CreateInstance(&id, &object) != 0 || object == nullptr) return nullptr;
    ovix::auto_deref_ptr<ovix::gfx::IObject> created(static_cast<ovix::gfx::IObject*>(object));
    T* typed = dynamic_cast<T*>(created.get());
    if (typed != nullptr) created.detach();
    return typed;
}

// Adds `child` to `group`, which takes a reference of its own, so the caller
// keeps its one; false (and no reference taken) when either is missing or
// the group refuses it.
inline bool AddShared(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* child) {
    if (group == nullptr || child == nullptr) return false;
    child->AddRef();
    if (group->Add(child, 0) == 0) return true;
    child->Release();
    return false;
}

// Takes `child` out of `group` and lets go of the reference the group held;
// nothing when either is missing or the group does not hold it.
inline void RemoveShared(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* child) {
    if (group != nullptr && child != nullptr && group->Remove(child) == 0) child->Release();
}

// Gives `item` the material of the screens' lines and traces: `colour`
// (RGBA), blended, `width` wide.
inline void SetLineMaterial(ovix::gfx::IRenderable* item, const float colour[4], float width) {
    ovix::gfx::SMaterial m = {};
    std::copy(colour, colour + 4, m.colour);
    m.flags =
        ovix::gfx::MATERIAL_COLOUR | ovix::gfx::MATERIAL_POINT_SIZE | ovix::gfx::MATERIAL_BLEND;
    m.pointSize = width;
    m.blendMode = 1;
    item->SetMaterial(&m);
}

}  // namespace ovix::mp::util
