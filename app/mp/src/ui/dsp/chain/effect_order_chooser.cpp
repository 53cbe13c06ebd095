/*
 * Turns the order in which rows are checked into the order of the player's effect chain. The
 * opening function copies the stored order into a listener, which draws its rows from that copy
 * and collects the checks in a second list. Nothing reaches the player until the apply callback;
 * it compares the picks with the stored order, and a real change is stored, taken up by the player
 * and marked in the settings.
 */
#include "ui/dsp/chain/effect_order_chooser.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/option_writes.h"
#include "player/host/rows/settings_rows.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "util/tables/effect_menu_table.h"

namespace ovix::mp {

// Rows follow the opening order, not the picks, so checking a row does not move it. The selected
// flag comes from the picks, so a refill shows the checks made so far.
void SDSPSetupDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    if (chooser == nullptr) return;
    chooser->RemoveAllEntries();
    for (const int64_t type : opening_) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = type;
        entry->value = static_cast<int32_t>(type);
        entry->name = util::GetEffectMenuTitle(static_cast<uint32_t>(type));
        entry->icon = util::GetEffectMenuIcon(static_cast<uint32_t>(type));
        entry->selected = std::find(picked_.begin(), picked_.end(), type) != picked_.end();
        chooser->AppendEntry(std::move(entry));
    }
}

// Each check puts its effect next in the new order; a check taken back
// takes it out again.
void SDSPSetupDialogEventListener::OnEntrySwitched(ui::IListSelectDialog*,
                                                   ui::IListSelectDialog::Entry* entry,
                                                   int32_t state) {
    // Both tests on the search result matter, because a state can be reported again for a row that
    // already has it: a repeated check keeps its place and adds no duplicate. Checking 5, 2, 7,
    // then clearing and checking 5 again gives 2, 7, 5.
    if (entry == nullptr) return;
    const int64_t type = entry->id;
    const auto at = std::find(picked_.begin(), picked_.end(), type);
    if (state != 0 && at == picked_.end()) picked_.push_back(type);
    if (state == 0 && at != picked_.end()) picked_.erase(at);
}

void SDSPSetupDialogEventListener::OnEntrySelected(ui::IListSelectDialog* chooser,
                                                   ui::IListSelectDialog::Entry* entry) {
    OnEntrySwitched(chooser, entry, 1);
}

void SDSPSetupDialogEventListener::OnEntryNotSelected(ui::IListSelectDialog* chooser,
                                                      ui::IListSelectDialog::Entry* entry) {
    OnEntrySwitched(chooser, entry, 0);
}

void SDSPSetupDialogEventListener::GetDefaultState(ui::IListSelectDialog*, int64_t,
                                                   uint8_t& state) {
    state = 0;
}

void SDSPSetupDialogEventListener::OnDefaultsApplied(ui::IListSelectDialog* chooser) {
    picked_.clear();
    // The picks are cleared before the rebuild, since Fill takes each row's check from them.
    if (chooser != nullptr) chooser->Rebuild();
}

void SDSPSetupDialogEventListener::OnApplied(ui::IListSelectDialog*) {
    if (CPlayerDsp* player = GetPlayerPart<CPlayerDsp>()) ApplyOrder(*player, picked_);
}

bool SDSPSetupDialogEventListener::ApplyOrder(CPlayerDsp& player,
                                              const std::vector<int64_t>& picked) {
    // Done without a pick is no order: the chain would lose every effect.
    if (picked.empty() || picked == player.DspOptions().effectOrder) return false;
    dsp::StoreEffectOrder(player, picked);
    player.UpdateEffectOrder();
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaDspCommon);
    return true;
}

ui::IListSelectDialog* OpenEffectChainOrderChooser() {
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (player == nullptr || DialogHost().IsUISuspended()) return nullptr;
    // A player that never stored an order runs the default one.
    std::vector<int64_t> order = player->DspOptions().effectOrder;
    if (order.empty()) order = DefaultEffectOrder();
    return ui::IListSelectDialog::OpenList(SDSPSetupDialogEventListener::kTitleKey, true,
                                           new SDSPSetupDialogEventListener(std::move(order)));
}

}  // namespace ovix::mp
