// The player's side of the main screen's DSP button bar: the names and
// images the button chooser shows, the default list, and the bar shown
// again from the player's list (the order and the optional buttons the
// layout reads).
//
// Threads: the main thread, under the global player lock.
#include <string>
#include <vector>

#include "player/host/interface_screens.h"
#include "ui/dsp/chain/effect_order_chooser.h"
#include "ui/screens/main/main_screen.h"
#include "util/tables/dsp_button_table.h"

namespace ovix::mp {

namespace ui {

void TakeDspButtonRow(const std::vector<util::SDspButtonRecord>& buttons) {
    std::vector<SDspButtonEntry>& entries = MainScreenSettings().dspButtons;
    entries.clear();
    for (const util::SDspButtonRecord& b : buttons)
        entries.push_back({b.id, b.enabled != 0, b.optional != 0});
}

}  // namespace ui

std::string CPlayerInterface::GetDspButtonName(int32_t buttonId) const {
    return util::GetDspButtonLabel(buttonId);
}

const char* CPlayerInterface::GetDspButtonImage(int32_t buttonId) const {
    return util::GetDspButtonImage(buttonId);
}

void CPlayerInterface::GetDefaultDspButtons(std::vector<SDspButton>& buttons) const {
    buttons = DefaultDspButtons();
}

// The effect-chain order chooser over the player's order; null when it
// cannot open.
ui::IListSelectDialog* CPlayerInterface::ShowEffectOrderDialog() {
    return OpenEffectChainOrderChooser();
}

void CPlayerInterface::RebuildDspButtonBar() {
    ui::TakeDspButtonRow(InterfacePorts().PlayerHost().RowValues().dspButtons);
    if (InterfacePorts().GuiRoot() != nullptr) ui::LayoutDspButtons(*this);
}

}  // namespace ovix::mp
