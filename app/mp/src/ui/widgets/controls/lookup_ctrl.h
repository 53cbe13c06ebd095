// The lookup bar: slides in over a list while the user types a lookup text
// on the platform keyboard, shows the text ("?" while empty) and a button at
// its right end, "next" (the owner's callback gets the text again) or
// "cancel" (clears the text). It keeps the keyboard up while open and slides
// out after 30 s without use.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_window.h"

namespace ovix::gfx {
class IGUITextLabel;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The owner's callback: the search text in UTF-8 and its user data.
struct SLookupCallback {
    void (*fn)(const char* text, void* user) = nullptr;
    void* user = nullptr;
};

class ILookupCtrlWidget : public IDialogWindow {};

class LookupCtrlWidget final : public ILookupCtrlWidget {
public:
    static constexpr const char* kWindowId = "LOOKUP-CTRL";
    static constexpr int32_t kKeyboardOwner = 1;
    static constexpr uint32_t kIdleMs = 30000;
    // User event codes.
    static constexpr uint32_t kEventTouched = 0;
    static constexpr uint32_t kEventText = 1;

    LookupCtrlWidget(ovix::gfx::IRenderableGroup* parent, const SLookupCallback& callback,
                     bool touched, bool next_mode);
    ~LookupCtrlWidget() override;

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true: slide out; false: bring back a running slide-out. Always true.
    bool OnBack(bool out) override;

    static ovix::gfx::SEventAnswer OnRootTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnBackTouch(void* event, ovix::gfx::IObject* object);
    static void OnNext(int32_t value, ovix::gfx::IRenderable* button);
    static void OnCancel(int32_t value, ovix::gfx::IRenderable* button);

    // State the tests and the openers read.
    bool IsSlidingIn() const { return slidingIn_ != 0; }
    bool IsSlidingOut() const { return slidingOut_ != 0; }
    float Speed() const { return speed_; }
    float TargetX() const { return targetX_; }
    const int32_t* Position() const { return position_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t TextWidth() const { return textWidth_; }
    uint64_t IdleClock() const { return idleClock_; }
    ovix::gfx::IGUITextLabel* TextLabel() { return textLabel_; }
    bool HoldsFrameRequest() const { return frameRequest_ != 0; }
    // The layer the bar was made in: the page's or a window's over it.
    ovix::gfx::IRenderableGroup* Parent() const { return parent_; }

private:
    // A button of the bar was pressed: it is released, and the bar it stands
    // in (null for none) counts as touched now.
    static LookupCtrlWidget* Pressed(ovix::gfx::IRenderable* item);
    void RestartIdle(uint64_t time) { idleClock_ = time; }
    void CancelSlideOut(uint64_t time);
    // A touch on the bar at the event's time (the frame's without one): the
    // idle clock restarted, a slide-out turned back.
    void Touched(const ovix::gfx::SGUIEvent* event);
    void RequestFrames();
    void DropFrames();
    void ShowText();
    void OnFrameTick(uint64_t time, uint32_t delta) override;

    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    ovix::gfx::IGUITextLabel* textLabel_ = nullptr;
    int32_t position_[2] = {0, 0};
    float speed_ = 0.5f;
    float targetX_ = 0;
    uint64_t idleClock_ = 0;
    uint8_t slidingIn_ = 1, slidingOut_ = 0;
    uint8_t touched_ = 0;
    uint8_t landscape_ = 0;
    uint8_t nextMode_ = 0;
    SLookupCallback callback_;
    int32_t height_ = 0, width_ = 0, textWidth_ = 0;
    uint64_t frameRequest_ = 0;
};

}  // namespace ovix::mp::ui
