// The fixture of a dialog test on the fake host: a 480 x 800 screen, the
// fixed-width font, and the screen grid put back after the test; with the
// presses a user makes on an open dialog's bar and a frame's tick. A test
// whose tear-down must let the host go at a given point among its own steps
// calls DeleteHost() there.
//
// Threads: the test's thread only.
#pragma once

#include "gfx_fixture.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {

class DialogScreenTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
    }
    void TearDown() override {
        DeleteHost();
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    void DeleteHost() {
        delete host_;
        host_ = nullptr;
    }

    // Done and Cancel, each with the frame that closes the dialog after it.
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }
    void Cancel(IDialogWindow* d) {
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    void Undo(IDialogWindow* d) { IDialogWindow::OnUndoButton(0, d->GetClientLayer()); }
    static void Tick(IDialogWindow* d) {
        ovix::gfx::SGUIWindowEvent tick{};
        tick.type = kWindowTick;
        d->OnWindowEvent(&tick);
    }

    ListDialogHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

}  // namespace ovix::mp
