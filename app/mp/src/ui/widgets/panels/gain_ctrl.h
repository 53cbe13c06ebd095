// The gain panel: a small panel that slides in from the right-hand edge and
// hosts the main screen's volume layer ("Lyr[VOLUME]") switched to its
// global-volume slider. While it is open the layer is taken out of the main
// screen and returned, with its normal display, when the panel goes. The
// panel hides itself after 5 seconds without use, when the user touches
// anywhere outside it, or when the player asks it to.
//
// While it lives the widget counts as a client of the live level analysis.
// Ownership: the dialog framework owns the widget (its window's closed event
// deletes it); the widget host keeps a plain pointer to it while it lives.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IRenderableGroup;
}

namespace ovix::mp::ui {

class IGainCtrlWidget : public IDialogWindow {
public:
    // While set the panel neither times out nor goes on an outside touch.
    virtual void SetKeepOpen(bool keep) = 0;
};

class GainCtrlWidget final : public IGainCtrlWidget, public PlayerRMSRequest {
public:
    static constexpr const char* kWindowId = "GAIN-CTRL";
    // The user event any gain change posts: payload word 0 restarts the idle
    // clock.
    static constexpr int32_t kIdleEvent = kWindowMessage;
    static constexpr int32_t kPanelWidth = 120;
    static constexpr uint64_t kIdleMs = 5000;

    // `parent` is the group the window joins (may be null); with `touched`
    // Create posts the idle event to its own window.
    GainCtrlWidget(ovix::gfx::IRenderableGroup* parent, bool touched);
    ~GainCtrlWidget() override;

    // The player's open operation: null while the interface is suspended;
    // an open panel turns a slide-out back (and with `touched` gets the idle
    // event); otherwise a new panel in the main screen's "Lyr[VTOP-HOOK]".
    static IGainCtrlWidget* Show(bool touched);
    // Posts the idle event to the open panel (after a gain change).
    static void NoteGainChange();

    bool Create(ovix::gfx::IDevice* device) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true: slide out; false: cancel a slide-out. Always true.
    bool OnBack(bool slide_out) override;
    void SetKeepOpen(bool keep) override { keepOpen_ = keep ? 1 : 0; }

    static ovix::gfx::SEventAnswer OnPanelTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnOutsideTouch(void* event, ovix::gfx::IObject* object);

    // State the tests read.
    float HiddenX() const { return hiddenX_; }
    float PanelY() const { return panelY_; }
    float Speed() const { return speed_; }
    int32_t PanelHeight() const { return height_; }
    bool SlidingIn() const { return slidingIn_ != 0; }
    bool SlidingOut() const { return slidingOut_ != 0; }
    bool KeepOpen() const { return keepOpen_ != 0; }
    uint64_t IdleClock() const { return idleClock_; }
    ovix::gfx::IRenderableGroup* Borrowed() { return borrowed_; }
    uint64_t FrameRequest() const { return frameRequest_; }

private:
    void Frames(int32_t ms);
    void TurnBackIn(uint64_t time);
    void KeepShowing(uint64_t time);
    void OnFrameTick(uint64_t time, uint32_t delta) override;
    float PlaceVertically() const;

    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    ovix::gfx::IRenderableGroup* borrowed_ = nullptr;
    // The group the borrowed layer came from.
    ovix::gfx::IRenderableGroup* borrowedFrom_ = nullptr;
    float savedPosition_[3] = {0, 0, 0};
    float hiddenX_ = 0;
    float panelY_ = 0;
    float speed_ = 0.5f;
    uint64_t idleClock_ = 0;
    uint8_t slidingIn_ = 1;
    uint8_t slidingOut_ = 0;
    uint8_t touched_ = 0;
    uint8_t keepOpen_ = 0;
    int32_t width_ = kPanelWidth;
    int32_t height_ = 0;
    uint64_t frameRequest_ = 0;
};

}  // namespace ovix::mp::ui
