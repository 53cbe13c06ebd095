// The player's side of the lyrics view: one view at a time, a new list
// replacing the one shown.
#include "online/lyrics.h"
#include "ovixgfx/gui.h"
#include "player/host/screens_part.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/panels/lyrics.h"

namespace ovix::mp {

IDialogWindow* CPlayerScreens::OpenLyrics(SLyricsList* lyricsList) {
    if (lyricsList == nullptr) return nullptr;
    if (guiRoot != nullptr) {
        if (ovix::gfx::IGUIWindow* window = guiRoot->FindWindow(ui::LyricsWidget::kWindowId))
            if (IDialogWindow* open = IDialogWindow::FromObject(window)) open->Close(true);
    }
    return ui::LyricsWidget::Show(lyricsList);
}

}  // namespace ovix::mp
