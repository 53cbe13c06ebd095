// The player's side of the lyrics view: one view at a time, a new list
// replacing the one shown.
#include "online/lyrics.h"
#include "ovixgfx/gui.h"
#include "player/host/panel_screens.h"
#include "player/ports/panels_ports.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/panels/lyrics.h"

namespace ovix::mp {

IDialogWindow* CPlayerPanels::OpenLyrics(SLyricsList* lyricsList) {
    if (lyricsList == nullptr) return nullptr;
    if (PanelsPorts().GuiRoot() != nullptr) {
        if (ovix::gfx::IGUIWindow* window =
                PanelsPorts().GuiRoot()->FindWindow(ui::LyricsWidget::kWindowId))
            if (IDialogWindow* open = IDialogWindow::FromObject(window)) open->Close(true);
    }
    return ui::LyricsWidget::Show(lyricsList);
}

}  // namespace ovix::mp
