// Player operations not built yet (play lists, the queue, the browser and library sources):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: RefreshMainList refreshes the main screen's library list widget, which the display page's
// build does not make yet; until then nothing happens.
void CPlayerSeams::RefreshMainList() { MP_SEAM("CPlayer::RefreshMainList"); }

// The recording is heard through a monitor sound beside the current entry,
// never in its place, so no entry gave way and none is started again: the
// current entry stands as it is (1).
int32_t CPlayerSeams::RestartCurrentEntry() { return 1; }

// SEAM: ShowSongActions comes with the song management dialog, its only caller; until then nothing
// happens.
void CPlayerSeams::ShowSongActions() { MP_SEAM("CPlayer::ShowSongActions"); }

// This player's main screen places no scan indicator (no layout of it names
// one), so a scan's blink has no widget to reach.
void CPlayerSeams::UpdateScanIndicator(int32_t) {}

}  // namespace ovix::mp
