// Two small windows of the main screen:
// - the wait strip, a thin running progress bar across the top of the main
//   screen while the player builds a list in the background (the player
//   closes it with OnBack(true) when the list is ready);
// - the USB DAC mode dialog, which only says "USB DAC" and has a cancel
//   button. Closing it ends the mode: its window data's release runs the
//   player's DAC-mode exit, which clears the flag and opens the USB output
//   again (once, however often the dialog is closed).
//
// Ownership: the dialog framework owns both; the widget host keeps a plain
// pointer to the wait strip while it lives. Threads: the main thread only.
#pragma once

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp::ui {

class WaitWidget final : public IDialogWindow {
public:
    static constexpr const char* kWindowId = "WAIT-SLIDER";
    WaitWidget() = default;
    ~WaitWidget() override;

    // The open strip, or a new one (null when it cannot be made).
    static IDialogWindow* Show();

    bool Create(ovix::gfx::IDevice* device) override;
};

class DacModeWidget final : public IDialogWindow, public PlayerUILock {
public:
    static constexpr const char* kWindowId = "USBDAC-WIDGET";
    static constexpr const char* kText = "USB DAC";

    // Its release is the end of the DAC mode.
    class CWindowData final : public IGUIWindowData {
    protected:
        ~CWindowData() override;
    };

    DacModeWidget() = default;
    // Lets go of the window data while the dialog is still whole, so that
    // the DAC-mode exit its release may run never meets a half-destroyed
    // dialog.
    ~DacModeWidget() override;

    // Opens the dialog with a fresh window data (null when it cannot).
    static IDialogWindow* Show();
    // The dialog stack's factory: the given window data, or a fresh one.
    static IDialogWindow* FromWindowData(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    ovix::gfx::IGUITextLabel* Label() { return label_; }

private:
    ovix::gfx::IGUITextLabel* label_ = nullptr;
};

}  // namespace ovix::mp::ui
