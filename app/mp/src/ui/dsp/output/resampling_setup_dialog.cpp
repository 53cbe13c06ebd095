/*
 * Fills a dialog with two radio rows and keeps the pick in the window data's mode field until
 * Apply hands it to the player. Both switch callbacks and Reset go through Choose, which writes
 * the field and then sets both buttons. Build has to run first to make the buttons; without them
 * Choose changes the mode alone.
 */
#include "ui/dsp/output/resampling_setup_dialog.h"

#include <string>

#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

bool CResamplingSetupDialog::Build() {
    auto* f = Fields();
    ListView* view = EnsureShownListView();
    if (f == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    // The buttons are held by the rows just removed, so the pointers are cleared before a failed
    // row can end the rebuild early.
    qualitySwitch_ = audiophileSwitch_ = nullptr;
    struct SRow {
        const char* name;
        const char* description;
        ovix::gfx::GUIValueCallback callback;
        ovix::gfx::IGUIItem** button;
    };
    const SRow rows[] = {
        {"DLG_RSMPL__QUALITY_TITLE", "DLG_RSMPL__QUALITY_DESC", &OnQualitySwitch, &qualitySwitch_},
        {"DLG_RSMPL__AUDIOPHILE_TITLE", "DLG_RSMPL__AUDIOPHILE_DESC", &OnAudiophileSwitch,
         &audiophileSwitch_},
    };
    for (const SRow& r : rows) {
        const std::string name = SetupText(r.name);
        const std::string description = SetupText(r.description);
        ListEntry* row = AddListEntry(name.c_str(), description.c_str(), nullptr, r.callback);
        if (row == nullptr || row->control == nullptr) return false;
        *r.button = row->control;
    }
    // Both pointers are set here, since a row without a control has already returned false. Single
    // bits are tested: mode 0x800000 gives 0 for quality and 1 for audiophile.
    qualitySwitch_->SetValue((f->mode & kQuality) != 0 ? 1 : 0, 0);
    audiophileSwitch_->SetValue((f->mode & kAudiophile) != 0 ? 1 : 0, 0);
    return true;
}

void CResamplingSetupDialog::Choose(uint32_t mode, bool animate) {
    auto* f = Fields();
    if (f == nullptr) return;
    f->mode = mode;
    const int32_t how = animate ? 1 : 0;
    // Writing both buttons keeps them exclusive, and a press on the one already chosen leaves it
    // on.
    if (qualitySwitch_ != nullptr) qualitySwitch_->SetValue(mode == kQuality ? 1 : 0, how);
    if (audiophileSwitch_ != nullptr) audiophileSwitch_->SetValue(mode == kAudiophile ? 1 : 0, how);
}

void CResamplingSetupDialog::Apply() {
    auto* f = Fields();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (f == nullptr || player == nullptr) return;
    // A mode the player already has changes nothing and marks nothing.
    if ((GetPlayerPart<CPlayerCore>()->CorePorts().RowValues().resamplerFlags & f->mode) != 0)
        return;
    player->SetResamplingMode(f->mode);
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaMisc);
}

void CResamplingSetupDialog::Reset() { Choose(kQuality, true); }

// The reported value is ignored: a press chooses this row whatever state the button says it has.
void CResamplingSetupDialog::OnQualitySwitch(int32_t, ovix::gfx::IRenderable* item) {
    CResamplingSetupDialog* self = DialogOf(item);
    if (self == nullptr || self->Fields() == nullptr) return;
    self->Choose(kQuality, true);
    DialogHost().HapticFeedback();
}

void CResamplingSetupDialog::OnAudiophileSwitch(int32_t, ovix::gfx::IRenderable* item) {
    CResamplingSetupDialog* self = DialogOf(item);
    if (self == nullptr || self->Fields() == nullptr) return;
    self->Choose(kAudiophile, true);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
