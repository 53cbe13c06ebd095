// The filter of the equaliser preset list ("EQPRST_LIST-SETUP"): whether
// the list shows the presets bound to genres, to albums and to folders. The
// switches edit the window data's copy of the player's per-category flags
// (1: listed); Done hands the copy to the player, marks its settings row and
// rebuilds the open preset list; Undo sets every flag to 1; Cancel leaves
// the player as it was.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"

namespace ovix::mp {

class CPlayerCore;

namespace dspdialogs {

class CEQPresetListSetupDialog final
    : public TEntrySetupDialog<CEQPresetListSetupDialog, EQPresetListSetupDialog> {
public:
    static constexpr const char* kWindowId = "EQPRST_LIST-SETUP";
    static constexpr const char* kTitleKey = "DLG_EQ_PRST__TITLE";
    // The categories the rows switch, in row order.
    static constexpr std::array<int32_t, 3> kCategories = {3, 5, 9};

    explicit CEQPresetListSetupDialog(IGUIWindowData* data) : TEntrySetupDialog(data) {}

    bool Build() override;
    void Activate(bool active) override;

    // The record's flags of the switched categories into the player.
    static void ApplyFlags(CPlayerCore& player, const SFields& fields);
    // Done and Undo, as the buttons do.
    void Apply();
    void Reset();

    // A row's switch (null when not made).
    ovix::gfx::IGUIItem* SwitchOf(int32_t category);

    static void OnSwitch(int32_t value, ovix::gfx::IRenderable* control);

private:
    std::array<ovix::gfx::IGUIItem*, 3> switches_{};
};

}  // namespace dspdialogs
}  // namespace ovix::mp
