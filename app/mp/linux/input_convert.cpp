#include "linux/input_convert.h"

#include "linux/platform_commands.h"

namespace ovix::mp::host {

STouchPoint ConvertTouchPosition(const SViewGeometry& g, float x, float y) {
    const float scale = static_cast<float>(g.screen_scale);
    const float px = scale * x - static_cast<float>(g.offset_x);
    // In 64-bit floats, then as a 32-bit float: the drawable's rows count up
    // from the bottom, below the inset.
    const double py =
        static_cast<double>(g.height_px) - static_cast<double>(scale * y) + g.inset_y_px;
    return {px, static_cast<float>(py)};
}

STouchPoint ConvertCorePosition(const SViewGeometry& g, float x, float y) {
    const double scale = g.screen_scale != 0.0 ? g.screen_scale : 1.0;
    const double px = (static_cast<double>(x) + g.offset_x) / scale;
    const double py =
        (static_cast<double>(g.height_px) + g.inset_y_px - static_cast<double>(y)) / scale;
    return {static_cast<float>(px), static_cast<float>(py)};
}

void CPointerTouch::ButtonDown(const SViewGeometry& geometry, float x, float y) {
    // A second press without a release (a grab lost on the way) lifts the
    // first touch where it was, so the core never sees two downs in a row.
    if (pressed_) sink_.TouchUp(last_.x, last_.y);
    last_ = ConvertTouchPosition(geometry, x, y);
    pressed_ = true;
    sink_.TouchDown(last_.x, last_.y);
}

void CPointerTouch::Motion(const SViewGeometry& geometry, float x, float y) {
    if (!pressed_) return;
    last_ = ConvertTouchPosition(geometry, x, y);
    sink_.TouchMove(last_.x, last_.y);
}

void CPointerTouch::ButtonUp(const SViewGeometry& geometry, float x, float y) {
    if (!pressed_) return;
    pressed_ = false;
    last_ = ConvertTouchPosition(geometry, x, y);
    sink_.TouchUp(last_.x, last_.y);
}

void CPointerTouch::FocusLost() {
    if (!pressed_) return;
    pressed_ = false;
    sink_.TouchUp(last_.x, last_.y);
}

void CWheelPan::Wheel(int32_t notches, int64_t now_ms) {
    if (notches == 0) return;
    if (!active_) {
        active_ = true;
        sink_.Scroll(kScrollBegan, 0);
    }
    last_ms_ = now_ms;
    // Turned towards the user (negative) moves towards later rows.
    sink_.Scroll(kScrollChanged, -notches * kNotchDelta);
}

void CWheelPan::Tick(int64_t now_ms) {
    if (!active_ || now_ms - last_ms_ < kQuietMs) return;
    active_ = false;
    sink_.Scroll(kScrollEnded, 0);
}

bool HiddenKeyboardCommand(int32_t key, bool desktop_modifier, SKeyCommand& out) {
    if (desktop_modifier) return false;
    if (key == kKeyCodeEscape) {
        out = {PCMD_HARDWARE_KEY, kKeyCodeEscape};
        return true;
    }
    if (key < 32 || key > 126) return false;
    out = {PCMD_KEYBOARD_CHAR, key};
    return true;
}

}  // namespace ovix::mp::host
