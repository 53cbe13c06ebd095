// New objects of the graphics module by class id, as the player's screens
// make them.
#pragma once

#include <cstdint>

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
    auto* created = static_cast<ovix::gfx::IObject*>(object);
    if (T* typed = dynamic_cast<T*>(created)) return typed;
    created->Release();
    return nullptr;
}

}  // namespace ovix::mp::util
