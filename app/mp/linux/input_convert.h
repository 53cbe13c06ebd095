// Pointer input as the core takes it: the left mouse button is touch 0 in
// drawable pixels with the origin at the bottom-left corner, and the wheel is
// one pan gesture per burst of notches. The window host feeds SDL's events in
// and the sink takes the core's calls out; no clock is read here.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>

namespace ovix::mp::host {

// Where the drawable lies in the window: scale and insets as the host's view
// geometry holds them (scale 1 and no insets on a desktop window).
struct SViewGeometry {
    double screen_scale = 1.0;
    double offset_x = 0.0;
    double inset_y_px = 0.0;
    int32_t height_px = 0;
};

struct STouchPoint {
    float x;
    float y;
};

// A window position in points (origin top-left) as drawable pixels with the
// origin bottom-left.
STouchPoint ConvertTouchPosition(const SViewGeometry& geometry, float x, float y);
// The way back: a point of the core (drawable pixels, origin bottom-left) as
// a window position (origin top-left), where a tap reaches it.
STouchPoint ConvertCorePosition(const SViewGeometry& geometry, float x, float y);

// What the conversion hands the core.
class IInputSink {
public:
    virtual ~IInputSink() = default;
    virtual void TouchDown(float x, float y) = 0;
    virtual void TouchMove(float x, float y) = 0;
    virtual void TouchUp(float x, float y) = 0;
    virtual void Scroll(int32_t phase, int32_t delta) = 0;
};

// The left button as touch 0: down, moves while pressed, up; losing the
// focus while pressed lifts the touch where it was last.
class CPointerTouch {
public:
    explicit CPointerTouch(IInputSink& sink) : sink_(sink) {}

    void ButtonDown(const SViewGeometry& geometry, float x, float y);
    void Motion(const SViewGeometry& geometry, float x, float y);
    void ButtonUp(const SViewGeometry& geometry, float x, float y);
    void FocusLost();
    bool Pressed() const { return pressed_; }

private:
    IInputSink& sink_;
    bool pressed_ = false;
    STouchPoint last_{0, 0};
};

// Scroll phases of the core's pan gesture.
inline constexpr int32_t kScrollBegan = 1;
inline constexpr int32_t kScrollChanged = 0;
inline constexpr int32_t kScrollEnded = -1;

// The wheel as a pan: the first notch of a burst begins it (1, 0), every
// notch moves it by 40 (positive towards later rows, that is wheel turned
// towards the user), and 150 ms without a notch end it (-1, 0).
class CWheelPan {
public:
    static constexpr int32_t kNotchDelta = 40;
    static constexpr int64_t kQuietMs = 150;

    explicit CWheelPan(IInputSink& sink) : sink_(sink) {}

    // `notches` as SDL counts them: positive away from the user.
    void Wheel(int32_t notches, int64_t now_ms);
    // Ends the pan once the wheel has been quiet long enough.
    void Tick(int64_t now_ms);
    // When Tick has work to do, -1 when no pan runs.
    int64_t DeadlineMs() const { return active_ ? last_ms_ + kQuietMs : -1; }
    bool Active() const { return active_; }

private:
    IInputSink& sink_;
    bool active_ = false;
    int64_t last_ms_ = 0;
};

// A key pressed while the core shows no keyboard, as the command the core
// takes for it: a printable character (32 to 126, as the key gives it) is a
// typed character (command 14, a = the character), Escape is key 27 of the
// key command (40). Keys held with Ctrl, Alt or the system key belong to the
// desktop; every other key is none of these (false).
struct SKeyCommand {
    int32_t command = 0;
    int32_t code = 0;
};
inline constexpr int32_t kKeyCodeEscape = 27;
bool HiddenKeyboardCommand(int32_t key, bool desktop_modifier, SKeyCommand& out);

}  // namespace ovix::mp::host
