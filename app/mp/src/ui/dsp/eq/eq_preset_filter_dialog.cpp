/*
 * Edits the window data's flags through three switch rows and hands them to the player only on
 * Apply. Build makes the rows, then Activate sets the switches from the flags; OnSwitch writes a
 * moved switch back into the flags alone. Rows, switches_ and label keys share one index with
 * kCategories, so their orders have to agree.
 */
#include "ui/dsp/eq/eq_preset_filter_dialog.h"

#include <string>

#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/eq/preset_lists.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp::dspdialogs {

namespace {

// Same order as kCategories: the first key labels the switch for settings[3], the last the one for
// settings[9].
constexpr const char* kPresetFilterCategoryKeys[] = {"LBL__PLL_GENRES", "LBL__PLL_ALBUMS",
                                                     "LBL__PLL_FOLDERS"};

}  // namespace

void CEQPresetListSetupDialog::ApplyFlags(CPlayerCore& player, const SFields& fields) {
    // These literal indexes repeat kCategories, so a category renumbered there has to change here
    // too.
    player.CorePorts().StoreSetting(&SSettingsBlock::EQPresetListFilerGenre,
                                    fields.settings[3] != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::EQPresetListFilerAlbum,
                                    fields.settings[5] != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::EQPresetListFilerFolder,
                                    fields.settings[9] != 0);
}

bool CEQPresetListSetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr || Fields() == nullptr) return false;
    view->RemoveAllEntries();
    // The old rows are gone, so the pointers to their controls must not outlive them.
    switches_.fill(nullptr);
    const float none[2] = {0, 0};
    const std::string filter = SetupText("LBL__FILTER") + ": ";
    for (size_t i = 0; i < kCategories.size(); ++i) {
        const std::string name = filter + SetupText(kPresetFilterCategoryKeys[i]);
        ListEntry* row =
            AddListEntry(name.c_str(), nullptr, nullptr, &OnSwitch, nullptr, nullptr, none, 0);
        if (row == nullptr || row->control == nullptr) return false;
        switches_[i] = row->control;
    }
    Activate(false);
    return true;
}

// The argument is ignored: each call loads the switches from the flags, and rows not made yet are
// passed over.
void CEQPresetListSetupDialog::Activate(bool) {
    SFields* f = Fields();
    if (f == nullptr) return;
    for (size_t i = 0; i < kCategories.size(); ++i)
        if (switches_[i] != nullptr) switches_[i]->SetValue(f->settings[kCategories[i]] != 0, 0);
}

ovix::gfx::IGUIItem* CEQPresetListSetupDialog::SwitchOf(int32_t category) {
    for (size_t i = 0; i < kCategories.size(); ++i)
        if (kCategories[i] == category) return switches_[i];
    return nullptr;
}

// The callback gets only the control, so its row is found by comparing pointers. A hit on row 1
// writes settings[5], and any non-zero value is stored as 1.
void CEQPresetListSetupDialog::OnSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    CEQPresetListSetupDialog* self = DialogOf(control);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    if (f != nullptr)
        for (size_t i = 0; i < kCategories.size(); ++i)
            if (static_cast<ovix::gfx::IRenderable*>(self->switches_[i]) == control)
                f->settings[kCategories[i]] = value != 0 ? 1 : 0;
    DialogHost().HapticFeedback();
}

void CEQPresetListSetupDialog::Apply() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) {
        ApplyFlags(*player, *Fields());
        player->SetDirtyFlag(settings::kAreaMisc);
    }
    // The list follows at once, whether a switch moved or not.
    if (IDialogWindow* list = FindOpenDialog(kEqPresetListWindowId)) {
        list->Rebuild();
        DialogHost().OnUserActivity();
    }
}

void CEQPresetListSetupDialog::Reset() {
    // Changes the window data's copy only; the player sees it after Apply.
    for (uint8_t& flag : Fields()->settings) flag = 1;
}

}  // namespace ovix::mp::dspdialogs
