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
    ovix::auto_deref_ptr<ovix::gfx::IObject> created(static_cast<ovix::gfx::IObject*>(object));
    T* typed = dynamic_cast<T*>(created.get());
    if (typed != nullptr) created.detach();
    return typed;
}

}  // namespace ovix::mp::util
