#pragma once
// The positioned input event that objects receive through OnEvent: the GUI
// manager fills it from an input message, and groups route it to the child
// under its point. Declared with the object model, below the GUI, so that
// groups route events without knowing the GUI that makes them.
//
// Threads: the frame thread only.

#include <cstdint>

namespace ovix::inp {
struct SDeviceState;
struct SInputMessage;
}  // namespace ovix::inp

namespace ovix::gfx {

class IGUIPointer;

inline constexpr uint32_t GUIEVENT_PRESS = 1;
inline constexpr uint32_t GUIEVENT_RELEASE = 2;
inline constexpr uint32_t GUIEVENT_HELD = 4;
inline constexpr uint32_t GUIEVENT_MOVE = 8;
inline constexpr uint32_t GUIEVENT_POINTER_SHOW = 16;
inline constexpr uint32_t GUIEVENT_POINTER_HIDE = 32;
inline constexpr uint32_t kGUIEventKinds = 9;

struct SGUIEvent {
    uint32_t id;     // touch or button number
    uint32_t flags;  // GUIEVENT_*
    uint64_t time;   // ms; 0: the device's frame time
    int32_t x, y;
    int32_t dx, dy;
    uint64_t target;  // registry id of the captor or listener being served
    IGUIPointer* pointer;
    const inp::SDeviceState* state;
    const inp::SInputMessage* message;
};

}  // namespace ovix::gfx
