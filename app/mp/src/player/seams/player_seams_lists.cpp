// Player operations of the lists and the browser whose answer on this host
// is a plain one: each says why.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"

namespace ovix::mp {

// The main screen's first page holds no library list of its own (its
// pages are the artwork, the display and the library page, whose list is
// the browser's and is refreshed with the browser), so there is none to
// refresh here.
void CPlayerSeams::RefreshMainList() {}

// The recording is heard through a monitor sound beside the current entry,
// never in its place, so no entry gave way and none is started again: the
// current entry stands as it is (1).
int32_t CPlayerSeams::RestartCurrentEntry() { return 1; }

// This player's main screen places no scan indicator (no layout of it names
// one), so a scan's blink has no widget to reach.
void CPlayerSeams::UpdateScanIndicator(int32_t) {}

}  // namespace ovix::mp
