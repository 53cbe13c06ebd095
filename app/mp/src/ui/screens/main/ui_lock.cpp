// The player's interface lock: every covering dialog holds one while it
// exists, and the main screen's pane with the play and top controls stays
// hidden, and its meters still, until the last one is let go.
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"

namespace ovix::mp {

namespace ui_lock {

void SetWindowVisible(IDialogWindow* panel, bool visible) {
    gfx::IGUIWindow* window = panel != nullptr ? panel->GetWindow() : nullptr;
    if (gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr)
        root->SetVisible(visible ? 1 : 0);
}

}  // namespace ui_lock

void CPlayerInterface::SetMeterHold(bool release) {
    if (!release) {
        InterfacePorts().ScreensPart().TakeInterfaceLock();
    } else if (!InterfacePorts().ScreensPart().ReleaseInterfaceLock()) {
        return;  // a release without a lock changes nothing
    }
    const bool hidden = InterfacePorts().ScreensPart().InterfaceLocked();
    // A take always hides; a release shows only when it was the last.
    if (hidden && release) return;
    if (gfx::IRenderableGroup* pane = ui::MainScreen().moveLayer) pane->SetVisible(hidden ? 0 : 1);
    ui_lock::SetWindowVisible(InterfacePorts().ScreensPart().PlayControls(), !hidden);
    ui_lock::SetWindowVisible(InterfacePorts().ScreensPart().TopControls(), !hidden);
    ui::CloseGainControl(*this);
    InterfacePorts().PostAnalysisUpdate(1);
}

}  // namespace ovix::mp
