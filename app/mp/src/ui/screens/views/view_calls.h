// What the views' own code calls of itself across its files (the spectrum
// bars' reset, the plot's row of bars, the equaliser plot forgotten): taken
// out of the player's screens members because nothing outside the screens
// names them. Each takes the views' layer of the player (the panels), not
// the whole object.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "player/host/panel_screens.h"

namespace ovix::gfx {
class ILineGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

// Forgets the bars' smoothed levels and makes the band map build again.
void ResetSpectrumDisplay(CPlayerPanels& player);
// The main-screen plot's row of `count` bars, or none (null, 0) before the
// plot lets its row go; once the analyser has data the bars show the
// spectrum unless the full-page spectrum shows it.
void SetPlotSpectrumBars(CPlayerPanels& player, ovix::gfx::ILineGroup* const* bars, int32_t count);
// The equaliser plot forgotten with the tree it hangs in.
void ForgetEqPlot(CPlayerPanels& player);

}  // namespace ovix::mp
