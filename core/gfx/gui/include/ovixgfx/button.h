#pragma once
// Push, toggle and repeat buttons: up to three faces (off, on, pressed) shown
// by the state bits, a caption, a child group that sees every event first, and
// a value range. A press and release make a click that moves the value between
// the range's ends and calls the value callback; a hold timer, run as a task
// of the GUI manager given with SetHoldTime, turns a long press into a click
// or into repeated clicks. Frame thread only.

#include <cstdint>

#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"

namespace ovix::gfx {

inline constexpr uint32_t GUIBUTTON_RAW_EVENTS = 1;
inline constexpr uint32_t GUIBUTTON_NO_MOVE_CHECK = 2;
inline constexpr uint32_t GUIBUTTON_REPEAT = 4;

inline constexpr uint32_t GUIBUTTON_MODE_PRESS = 0;
inline constexpr uint32_t GUIBUTTON_MODE_RELEASE = 1;
inline constexpr uint32_t GUIBUTTON_MODE_RELEASE_ONLY = 2;

class IGUIButton;
using GUIRawEventCallback = void (*)(SGUIEvent* event, IGUIButton* button);

class IGUIButton : public IGUIItem {
public:
    virtual void Toggle() = 0;
    virtual bool IsPressed() = 0;
    virtual void SetMode(uint32_t mode) = 0;
    virtual void CancelPress() = 0;
    virtual void SetMinHoldTime(uint32_t ms) = 0;
    // The host runs the hold timer (the button adds itself to its tasks).
    virtual void SetHoldTime(uint32_t ms, IGUIManager* host) = 0;
    virtual uint32_t GetTouchId() = 0;
    virtual int64_t GetPressDuration() = 0;
    virtual bool IsLongPress() = 0;
    virtual void SetOptions(uint32_t bits) = 0;
    // The flag is kept equal to (value != 0); it must outlive the binding.
    virtual void BindFlag(bool* flag) = 0;
    virtual void SyncFromFlag(uint32_t cause) = 0;
    virtual void SetRawEventCallback(GUIRawEventCallback callback) = 0;
    // Centres texture faces on their origin (faces of other kinds are left).
    virtual void CentreFaces() = 0;
};

class CGUIButton final : public CBaseGUIItem<IGUIButton> {
public:
    CGUIButton();
    ~CGUIButton() override;

    SEventAnswer OnEvent(void* event) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override;
    int32_t Tick(uint32_t elapsedMs) override;
    uint32_t SetCaption(IRenderable* caption) override;
    // The overlay after the faces: see the body.
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void SetRange(int32_t min, int32_t max) override;
    void SetValue(int32_t value, uint32_t cause) override;
    int32_t GetValue() override { return value_; }

    void Toggle() override { SetValue(on_ ? min_ : max_, 0); }
    bool IsPressed() override { return (state_ & GUISTATE_PRESSED) != 0; }
    void SetMode(uint32_t mode) override { mode_ = mode; }
    void CancelPress() override { cancelled_ = true; }
    void SetMinHoldTime(uint32_t ms) override { minHoldTime_ = ms; }
    void SetHoldTime(uint32_t ms, IGUIManager* host) override;
    uint32_t GetTouchId() override { return touchId_; }
    int64_t GetPressDuration() override { return pressTime_; }
    bool IsLongPress() override { return pressTime_ >= static_cast<int64_t>(holdTime_); }
    void SetOptions(uint32_t bits) override { options_ = bits; }
    void BindFlag(bool* flag) override;
    void SyncFromFlag(uint32_t cause) override;
    void SetRawEventCallback(GUIRawEventCallback callback) override { raw_ = callback; }
    void CentreFaces() override;

private:
    SEventAnswer Handled() { return {1, GetId()}; }
    void Click();
    void RecordPress(const SGUIEvent* e);
    // A release event, or null for a timed click.
    void Evaluate(const SGUIEvent* e, bool clearPressed);
    void SetPressed(bool on) {
        ChangeState(on ? state_ | GUISTATE_PRESSED : state_ & ~GUISTATE_PRESSED, 1);
    }

    int32_t value_ = 0, min_ = 0, max_ = 1;
    uint32_t options_ = 0;
    bool on_ = false, cancelled_ = false, timerFired_ = false;
    uint32_t mode_ = 0;
    int32_t pressItemPos_[2] = {};
    int32_t pressPoint_[2] = {};
    int64_t pressTime_ = 0;
    uint32_t touchId_ = 0;
    uint32_t minHoldTime_ = 0;
    uint32_t holdTime_ = 0;
    IGUIManager* host_ = nullptr;
    int32_t timerPeriod_ = 0;
    int32_t timerElapsed_ = 0;
    bool* boundFlag_ = nullptr;
    GUIRawEventCallback raw_ = nullptr;
};

}  // namespace ovix::gfx
