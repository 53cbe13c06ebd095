// The touch screen as the GUI sees it: an input device with ten pointer
// slots. The touch task bodies write each touch into a slot; the device turns
// the slots that changed since its last report into pointer events (down, up,
// move with its delta) for the GUI manager, so that a move never arrives
// without its down and a second down on a slot first lifts the old touch.
//
// One device exists while the GUI does (made by the GUI build, destroyed by
// its release); the core reaches it through the functions below, which do
// nothing while there is none.
//
// Threads: slot updates, polls and the scale setter come from the player's
// main thread under the global player lock; the state record is guarded by a
// spin lock all the same, so that a copy taken elsewhere never holds a
// half-written slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ovixgfx/gui.h"
#include "oxalib/interfaces.h"
#include "oxalib/mutex.h"

namespace ovix::gfx {
class IDevice;
class IGUIManager;
}  // namespace ovix::gfx

namespace ovix::inp {

// The device's answers.
namespace touch_result {
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kBadArgument = 3;
inline constexpr uint32_t kBadPointer = 4;
inline constexpr uint32_t kNotSupported = 7;
}  // namespace touch_result

// Slot phases as the state record keeps them and the events report them.
inline constexpr int32_t kTouchPhaseDown = 0;
inline constexpr int32_t kTouchPhaseUp = 1;
inline constexpr int32_t kTouchPhaseMove = 2;
inline constexpr uint32_t kTouchSlots = 10;

// The state record's request word.
inline constexpr uint32_t kTouchRequestEvents = 0;
inline constexpr uint32_t kTouchRequestArrived = 1;
inline constexpr uint32_t kTouchRequestLeft = 2;

struct STouchSlot {
    int32_t phase;
    int32_t counter;  // +1 at every write of the slot
    int32_t x, y;
    int32_t dx, dy;
};

// The device state record (304 bytes), copied out by GetState and read by
// Poll.
struct STouchState {
    uint32_t changeCount;  // 1 at creation, +1 at every slot update
    uint32_t kind;         // DEVICE_TOUCH_SCREEN; Poll refuses another
    uint32_t request;      // kTouchRequest*
    uint32_t reserved;
    void* owner;          // the device itself
    uint32_t slotsInUse;  // highest slot written + 1, never decreasing
    STouchSlot slots[kTouchSlots];
    uint8_t tail[36];
};
static_assert(sizeof(STouchState) == 304);

// The device descriptor: 564 bytes.
inline constexpr size_t kTouchDescriptorSize = 564;
inline constexpr const char* kTouchDeviceName = "Generic Touch";
inline constexpr uint32_t kTouchCapabilities = 0x20C;

// What Poll hands its callback: a pointer event (kind MSG_TOUCH, words slot,
// phase, x, y, dx, dy) or a status event (kind MSG_DEVICE_STATE, word 0: 1
// arrived, 0 left).
struct STouchEvent {
    int32_t kind;
    int32_t words[6];
};
using TouchEventCallback = void (*)(const STouchEvent* event, void* user);

class TouchPointer final : public IDevice, public ovix::IDestroyable {
public:
    TouchPointer();
    TouchPointer(const TouchPointer&) = delete;
    TouchPointer& operator=(const TouchPointer&) = delete;
    // Forgets itself as the core's device when it is that one.
    ~TouchPointer() override;

    // The GUI manager's view of the device: a touch screen.
    const SDeviceDesc* GetDescription() override { return &description_; }

    // Copy min(length, size) bytes of the descriptor or the state record
    // (the latter under the spin lock); kBadArgument for a null destination
    // or length 0, kBadPointer for a destination that is a debug fill pattern.
    uint32_t GetDeviceInfo(void* destination, size_t length) const;
    uint32_t GetState(void* destination, size_t length) const;
    // Answers kOk: the device needs nothing before a state copy.
    uint32_t Acquire() { return touch_result::kOk; }
    // Reports what changed between `record` (a copy from GetState) and the
    // slots as last reported: a status event for an arrival or departure
    // request, else one event per changed slot. kBadArgument without record or
    // callback, kNotSupported for a record of another kind.
    uint32_t Poll(const STouchState* record, TouchEventCallback callback, void* user);
    // Deletes the device.
    void Destroy() override { delete this; }

    // Writes one slot (phase kind 0 down, 1 up, 3 move; others change
    // nothing but the counts); positions are scaled by the position scale.
    // A slot outside 0..9 is ignored.
    void Update(int32_t phaseKind, int32_t slot, int32_t x, int32_t y);
    // Stores (sx, sy) as the position scale.
    void SetScale(float sx, float sy);
    // True while a touch is under way: a slot's last write is a down or a
    // move, so its up is still to come.
    bool HasPendingTouches() const;
    const float* Scale() const { return scale_; }
    // Fills the head of the state record as the GUI build does: change count
    // 1, the touch-screen kind, the arrival request, the owner.
    void Initialise();

private:
    // Guards state_ and scale_.
    mutable oxa::threads::spin_lock stateLock_;
    STouchState state_{};
    float scale_[2] = {1.0f, 1.0f};
    // Guards reported_ and downReported_ (held by Poll).
    oxa::threads::spin_lock reportLock_;
    STouchSlot reported_[kTouchSlots]{};
    uint8_t downReported_[kTouchSlots]{};
    SDeviceDesc description_{sizeof(SDeviceDesc), DEVICE_TOUCH_SCREEN};
    uint8_t descriptor_[kTouchDescriptorSize]{};
};

}  // namespace ovix::inp

namespace ovix::mp {

// The core's device; null while there is no GUI.
ovix::inp::TouchPointer* GetTouchPointer();
// Writes one slot of the core's device (nothing without one).
void TouchPointerUpdate(ovix::inp::TouchPointer* device, int32_t phaseKind, int32_t slot, int32_t x,
                        int32_t y);
// A touch (phase kind, pointer id, x, y) written to the core's device and
// the changes, if any, reported to the GUI.
void TouchInputTask(int32_t phaseKind, int32_t pointer, int32_t x, int32_t y, int64_t time = 0);
// Stores the position scale (1/sx, 1/sy); nothing without a device.
void TouchPointerSetScale(float sx, float sy);
// The position scale {x, y}, null without a device.
const float* TouchPointerScale();
// Whether the core's device holds a touch under way (false without one).
bool TouchPointerHasPendingTouches();

}  // namespace ovix::mp

namespace ovix::mp::ui {

// Makes the core's touch device for the GUI manager: the state record's head
// filled, the GUI manager told that a touch screen arrived and that its
// pointer shows, so that the first touch is delivered. Null when it cannot be
// made.
ovix::IDestroyable* CreateTouchPointer(ovix::gfx::IDevice* device, ovix::gfx::IGUIManager* manager);

}  // namespace ovix::mp::ui
