// The effect-chain order chooser: one row per effect of the player's order,
// unchecked; the user checks the rows in the order the chain should run,
// and Done makes that the player's order (effects not picked drop out of
// it). Done with nothing picked, Cancel and the same order again keep the
// player's order. Undo clears the picks.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CPlayerDsp;

class SDSPSetupDialogEventListener final : public ui::IListSelectDialog::IEventListener {
public:
    static constexpr const char* kTitleKey = "DLG_DSP__EFX_CHAIN_ORDER_TITLE";

    explicit SDSPSetupDialogEventListener(std::vector<int64_t> order)
        : opening_(std::move(order)) {}

    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnEntrySwitched(ui::IListSelectDialog* chooser, ui::IListSelectDialog::Entry* entry,
                         int32_t state) override;
    // Done reports every row's final state first: the picks follow it.
    void OnEntrySelected(ui::IListSelectDialog* chooser,
                         ui::IListSelectDialog::Entry* entry) override;
    void OnEntryNotSelected(ui::IListSelectDialog* chooser,
                            ui::IListSelectDialog::Entry* entry) override;
    void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;

    // The close: the picked order into the player (nothing when none was
    // picked or it equals the player's); true when the order changed.
    static bool ApplyOrder(CPlayerDsp& player, const std::vector<int64_t>& picked);
    const std::vector<int64_t>& Picked() const { return picked_; }

private:
    std::vector<int64_t> opening_;
    std::vector<int64_t> picked_;
};

// Opens the chooser over the player's order; null when it cannot open (or
// while the interface is suspended).
ui::IListSelectDialog* OpenEffectChainOrderChooser();

}  // namespace ovix::mp
