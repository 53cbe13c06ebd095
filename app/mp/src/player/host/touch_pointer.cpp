#include "player/host/touch_pointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ovixgfx/device.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/renderer.h"
#include "player/host/player_object.h"
#include "uikit/screen_grid.h"
#include "util/ids.h"

namespace ovix::inp {

namespace {

// Destinations that are a debug heap's fill patterns: memory never handed
// out, so the copy would write through garbage.
constexpr std::array<uint64_t, 7> kFillPatterns = {
    0xABABABABABABABABull, 0xBAADF00DBAADF00Dull, 0xCCCCCCCCCCCCCCCCull, 0xCDCDCDCDCDCDCDCDull,
    0xDDDDDDDDDDDDDDDDull, 0xFDFDFDFDFDFDFDFDull, 0xFEEEFEEEFEEEFEEEull};

uint32_t CheckDestination(const void* destination, size_t length) {
    if (destination == nullptr || length == 0) return touch_result::kBadArgument;
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(destination));
    for (uint64_t pattern : kFillPatterns)
        if (address == pattern) return touch_result::kBadPointer;
    return touch_result::kOk;
}

// Descriptor layout.
constexpr size_t kNameIdOffset = 0;
constexpr size_t kKindOffset = 4;
constexpr size_t kNameOffset = 8;
constexpr size_t kNameLimit = 254;
constexpr size_t kCapabilitiesOffset = 520;
constexpr size_t kPointerCountOffset = 536;

// Slot update phase kinds (the touch tasks' phases).
constexpr int32_t kUpdateDown = 0;
constexpr int32_t kUpdateUp = 1;
constexpr int32_t kUpdateMove = 3;

void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

TouchPointer::TouchPointer() {
    const size_t nameLength = std::min(std::strlen(kTouchDeviceName), kNameLimit);
    PutWord(descriptor_ + kNameIdOffset, ovix::mp::util::Crc32Hash(kTouchDeviceName, nameLength));
    PutWord(descriptor_ + kKindOffset, DEVICE_TOUCH_SCREEN);
    std::memcpy(descriptor_ + kNameOffset, kTouchDeviceName, nameLength);
    PutWord(descriptor_ + kCapabilitiesOffset, kTouchCapabilities);
    PutWord(descriptor_ + kPointerCountOffset, kTouchSlots);
    state_.changeCount = 1;
    state_.kind = DEVICE_TOUCH_SCREEN;
    state_.request = kTouchRequestArrived;
    state_.owner = this;
}

void TouchPointer::Initialise() {
    std::lock_guard<oxa::threads::spin_lock> guard(stateLock_);
    state_ = {};
    state_.changeCount = 1;
    state_.kind = DEVICE_TOUCH_SCREEN;
    state_.request = kTouchRequestArrived;
    state_.owner = this;
}

uint32_t TouchPointer::GetDeviceInfo(void* destination, size_t length) const {
    const uint32_t check = CheckDestination(destination, length);
    if (check != touch_result::kOk) return check;
    std::memcpy(destination, descriptor_, std::min(length, sizeof descriptor_));
    return touch_result::kOk;
}

uint32_t TouchPointer::GetState(void* destination, size_t length) const {
    const uint32_t check = CheckDestination(destination, length);
    if (check != touch_result::kOk) return check;
    std::lock_guard<oxa::threads::spin_lock> guard(stateLock_);
    std::memcpy(destination, &state_, std::min(length, sizeof state_));
    return touch_result::kOk;
}

void TouchPointer::Update(int32_t phaseKind, int32_t slot, int32_t x, int32_t y) {
    // A negative slot is as far out of the table as one above 9.
    if (slot < 0 || slot >= static_cast<int32_t>(kTouchSlots)) return;
    std::lock_guard<oxa::threads::spin_lock> guard(stateLock_);
    state_.request = kTouchRequestEvents;
    ++state_.changeCount;
    state_.slotsInUse = std::max(state_.slotsInUse, static_cast<uint32_t>(slot) + 1);
    STouchSlot& s = state_.slots[slot];
    switch (phaseKind) {
        case kUpdateDown:
            s.phase = kTouchPhaseDown;
            s.dx = s.dy = 0;
            break;
        case kUpdateUp:
            s.phase = kTouchPhaseUp;
            s.dx = s.dy = 0;
            break;
        case kUpdateMove:
            s.phase = kTouchPhaseMove;
            break;
        default:
            return;
    }
    ++s.counter;
    s.x = static_cast<int32_t>(static_cast<float>(x) * scale_[0]);
    s.y = static_cast<int32_t>(static_cast<float>(y) * scale_[1]);
}

void TouchPointer::SetScale(float sx, float sy) {
    std::lock_guard<oxa::threads::spin_lock> guard(stateLock_);
    scale_[0] = sx;
    scale_[1] = sy;
}

bool TouchPointer::HasPendingTouches() const {
    std::lock_guard<oxa::threads::spin_lock> guard(stateLock_);
    const uint32_t used = std::min(state_.slotsInUse, kTouchSlots);
    for (uint32_t i = 0; i < used; ++i) {
        const STouchSlot& s = state_.slots[i];
        // A slot never written keeps phase 0 with counter 0: no touch.
        if (s.counter != 0 && (s.phase == kTouchPhaseDown || s.phase == kTouchPhaseMove))
            return true;
    }
    return false;
}

uint32_t TouchPointer::Poll(const STouchState* record, TouchEventCallback callback, void* user) {
    if (record == nullptr || callback == nullptr) return touch_result::kBadArgument;
    if (record->kind != DEVICE_TOUCH_SCREEN) return touch_result::kNotSupported;
    if (record->request == kTouchRequestArrived || record->request == kTouchRequestLeft) {
        const STouchEvent status = {static_cast<int32_t>(MSG_DEVICE_STATE),
                                    {record->request == kTouchRequestArrived ? 1 : 0}};
        callback(&status, user);
        return touch_result::kOk;
    }
    if (record->request != kTouchRequestEvents) return touch_result::kOk;

    // The events are collected under the lock and handed out after it: the
    // callback runs the GUI's item callbacks, which may touch the device again.
    std::array<STouchEvent, 2 * kTouchSlots> events{};
    size_t count = 0;
    auto report = [&](int32_t slot, int32_t phase, const STouchSlot& at, int32_t dx, int32_t dy) {
        events[count++] = {static_cast<int32_t>(MSG_TOUCH), {slot, phase, at.x, at.y, dx, dy}};
    };
    {
        std::lock_guard<oxa::threads::spin_lock> guard(reportLock_);
        const uint32_t used = std::min(record->slotsInUse, kTouchSlots);
        for (uint32_t i = 0; i < used; ++i) {
            const STouchSlot& now = record->slots[i];
            STouchSlot& last = reported_[i];
            if (now.counter == last.counter) continue;
            const auto slot = static_cast<int32_t>(i);
            if (now.phase == kTouchPhaseMove) {
                // A move continues a touch: its delta is against where the
                // touch was last reported; after an up it has none.
                int32_t dx = now.dx, dy = now.dy;
                if (last.phase == kTouchPhaseDown || last.phase == kTouchPhaseMove) {
                    dx = now.x - last.x;
                    dy = now.y - last.y;
                }
                report(slot, kTouchPhaseMove, now, dx, dy);
            } else if (now.phase == kTouchPhaseUp) {
                if (downReported_[i] != 0) {
                    report(slot, kTouchPhaseUp, now, 0, 0);
                    downReported_[i] = 0;
                }
            } else if (now.phase == kTouchPhaseDown) {
                // A second down without an up lifts the first touch where it was.
                if (downReported_[i] != 0) report(slot, kTouchPhaseUp, last, 0, 0);
                report(slot, kTouchPhaseDown, now, 0, 0);
                downReported_[i] = 1;
            }
            last = now;
        }
    }
    for (size_t i = 0; i < count; ++i) callback(&events[i], user);
    return touch_result::kOk;
}

}  // namespace ovix::inp

namespace ovix::mp {

namespace {

// Main thread, under the global player lock.
struct STouchBookkeeping {
    ovix::inp::TouchPointer* device = nullptr;
    // The change count last delivered, by device kind.
    std::array<uint32_t, 8> delivered{};
    ovix::inp::TouchEventCallback callback = nullptr;
    void* context = nullptr;
    // Each delivered message gets its own serial: the GUI manager drops a move
    // whose serial it has seen.
    uint32_t serial = 0;
    // The time of the touch being delivered, on the frame clock; 0 lets the
    // GUI take the frame's time.
    int64_t time = 0;
};
STouchBookkeeping g_touch;

// The GUI's pointer-event callback: the event goes to the GUI manager as a
// raw input message with the device's state, then counts as user activity.
void OnPointerEvent(const ovix::inp::STouchEvent* event, void* context) {
    auto* manager = static_cast<ovix::gfx::IGUIManager*>(context);
    if (manager == nullptr || event == nullptr || g_touch.device == nullptr) return;
    ovix::inp::SInputMessage message{};
    message.type = static_cast<uint32_t>(event->kind);
    std::copy(std::begin(event->words), std::end(event->words), message.words);
    ovix::inp::SDeviceState state{};
    state.serial = ++g_touch.serial;
    state.kind = ovix::inp::DEVICE_TOUCH_SCREEN;
    state.device = g_touch.device;
    ovix::gfx::SGUIEvent e{};
    e.time = static_cast<uint64_t>(g_touch.time);
    e.state = &state;
    e.message = &message;
    manager->ProcessInput(&e);
    if (CPlayer* player = GetPlayer()) player->OnUserActivity();
}

// Copies the device's state and, when it changed since the last delivery,
// polls it with the subscribed callback.
void DeliverChanges(ovix::inp::TouchPointer* device) {
    if (device->Acquire() != ovix::inp::touch_result::kOk) return;
    ovix::inp::STouchState copy{};
    if (device->GetState(&copy, sizeof copy) != ovix::inp::touch_result::kOk) return;
    if (copy.kind >= g_touch.delivered.size()) return;
    if (copy.changeCount == g_touch.delivered[copy.kind]) return;
    g_touch.delivered[copy.kind] = copy.changeCount;
    if (g_touch.callback != nullptr) device->Poll(&copy, g_touch.callback, g_touch.context);
}

}  // namespace

ovix::inp::TouchPointer* GetTouchPointer() { return g_touch.device; }

void TouchPointerUpdate(ovix::inp::TouchPointer* device, int32_t phaseKind, int32_t slot, int32_t x,
                        int32_t y) {
    if (device != nullptr) device->Update(phaseKind, slot, x, y);
}

void TouchInputTask(int32_t phaseKind, int32_t pointer, int32_t x, int32_t y, int64_t time) {
    ovix::inp::TouchPointer* device = g_touch.device;
    if (device == nullptr) return;
    TouchPointerUpdate(device, phaseKind, pointer, x, y);
    // A press's length is measured from its events' times (how long the
    // finger stayed), not from the frames that happened to run them.
    g_touch.time = time;
    DeliverChanges(device);
    g_touch.time = 0;
}

void TouchPointerSetScale(float sx, float sy) {
    if (g_touch.device == nullptr) return;
    // A scale that is not a positive number would make every position
    // infinite or negative: the last good one stays.
    if (!(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) || !std::isfinite(sy)) return;
    g_touch.device->SetScale(1.0f / sx, 1.0f / sy);
}

const float* TouchPointerScale() {
    return g_touch.device != nullptr ? g_touch.device->Scale() : nullptr;
}

bool TouchPointerHasPendingTouches() {
    return g_touch.device != nullptr && g_touch.device->HasPendingTouches();
}

}  // namespace ovix::mp

// Defined here, beside the bookkeeping it clears: the core must not reach a
// device that is gone.
ovix::inp::TouchPointer::~TouchPointer() {
    if (ovix::mp::g_touch.device == this) ovix::mp::g_touch = {};
}

namespace ovix::mp::ui {

ovix::IDestroyable* CreateTouchPointer(ovix::gfx::IDevice* device,
                                       ovix::gfx::IGUIManager* manager) {
    g_touch = {};
    auto* pointer = new (std::nothrow) ovix::inp::TouchPointer();
    if (pointer == nullptr) return nullptr;
    pointer->Initialise();
    g_touch.device = pointer;
    // The host reports its view size before the GUI exists, and that report
    // found no device to give its scale to: without it a scaled screen's
    // touches would land in window pixels, beyond the layout.
    const util::SScreenGrid& grid = util::ScreenGrid();
    TouchPointerSetScale(grid.globalScale[0], grid.globalScale[1]);
    ovix::inp::STouchState copy{};
    if (pointer->GetState(&copy, sizeof copy) != ovix::inp::touch_result::kOk) return pointer;
    if (copy.kind < g_touch.delivered.size()) g_touch.delivered[copy.kind] = copy.changeCount;
    g_touch.callback = &OnPointerEvent;
    g_touch.context = manager;
    // The GUI manager learns of a device from its arrival report, which the
    // record's first request holds; it makes its pointer then.
    pointer->Poll(&copy, g_touch.callback, g_touch.context);
    // Touch screens show no cursor, but the pointer must count as shown for
    // touches to reach the items.
    if (ovix::gfx::IRenderer* renderer = device != nullptr ? device->GetRenderer() : nullptr) {
        ovix::gfx::SGUIEvent show{};
        show.flags = ovix::gfx::GUIEVENT_POINTER_SHOW;
        renderer->DispatchInput(&show);
    }
    return pointer;
}

}  // namespace ovix::mp::ui
