// The player's interface lock: every list dialog holds one while it exists,
// and the main screen's pane with the play and top controls stays hidden
// until the last one is let go.
#include "ovixgfx/group.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

void CPlayer::SetMeterHold(bool release) {
    if (!release) {
        ++uiLockCount;
    } else if (uiLockCount > 0) {
        --uiLockCount;
    } else {
        return;  // a release without a lock changes nothing
    }
    const bool hidden = uiLockCount > 0;
    // A take always hides; a release shows only when it was the last.
    if (!hidden || !release) {
        if (ovix::gfx::IRenderableGroup* pane = ui::MainScreen().moveLayer)
            pane->SetVisible(hidden ? 0 : 1);
        // SEAM: the play-controls and top-controls widget layers, the gain widget's hiding and the
        // analysis update join when those widgets exist.
        MP_SEAM("CPlayer::SetMeterHold widgets");
    }
}

}  // namespace ovix::mp
