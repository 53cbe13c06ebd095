// Input events as the GUI manager hands them to its items, carrying a
// pointer of the test's own (the manager makes its pointer only with the
// first input message), the manager's hand-off, and a tap made of them.
#pragma once

#include <cstdint>

#include "ovixgfx/gui.h"

namespace ovix::mp::testing {

inline gfx::SGUIEvent PointerEvent(gfx::CGUIPointer* pointer, uint32_t flags, uint64_t time,
                                   int32_t x, int32_t y) {
    gfx::SGUIEvent e = {};
    e.flags = flags;
    e.time = time;
    e.x = x, e.y = y;
    e.pointer = pointer;
    return e;
}

// As the GUI manager hands an event to an item: its first callback, then,
// unless that took the event, the item's own handling.
inline void HandOn(gfx::IRenderable* item, gfx::SGUIEvent* e) {
    if (item->OnPreEvent(e).code != 1) item->OnEvent(e);
}

// A press at `at` and its release `length` ms later, both at (x, y).
inline void TapAt(gfx::CGUIPointer* pointer, gfx::IRenderable* item, uint64_t at, uint64_t length,
                  int32_t x, int32_t y) {
    gfx::SGUIEvent down = PointerEvent(pointer, gfx::GUIEVENT_PRESS, at, x, y);
    item->OnEvent(&down);
    gfx::SGUIEvent up = PointerEvent(pointer, gfx::GUIEVENT_RELEASE, at + length, x, y);
    item->OnEvent(&up);
}

}  // namespace ovix::mp::testing
