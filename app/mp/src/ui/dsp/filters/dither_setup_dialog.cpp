/*
 * Offers one switch for the kind of dither. The switch and Reset change only the flag in the
 * dialog's fields; Apply turns that flag into a dither kind and is the step that reaches the
 * player.
 */
#include "ui/dsp/filters/dither_setup_dialog.h"

#include <string>

#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/playback/playback_part.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {}  // namespace

bool CDitherSetupDialog::Build() {
    auto* f = Fields();
    ListView* view = EnsureShownListView();
    if (f == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    // The removed row held the control, so the pointer is cleared with it. It stays null if the
    // build fails below, and Reset tests for that.
    switch_ = nullptr;
    const std::string name = SetupText("DLG_DITHER__NOISE_SHAPING_TITLE");
    const std::string description = SetupText("DLG_DITHER__NOISE_SHAPING_DESC");
    ListEntry* row = AddListEntry(name.c_str(), description.c_str(), nullptr, &OnSwitch);
    if (row == nullptr || row->control == nullptr) return false;
    switch_ = row->control;
    switch_->SetValue(f->on != 0 ? 1 : 0, 0);
    return true;
}

void CDitherSetupDialog::Apply() {
    auto* f = Fields();
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (f == nullptr || player == nullptr) return;
    const int32_t wanted = f->on != 0 ? kNoiseShapedDither : kPlainDither;
    // With the kind unchanged, a running dither is not interrupted and no settings are marked for
    // saving.
    if (wanted == player->CorePorts().Settings().DitherType) return;
    if (player->PlayerDsp().DspOptions().ditherEnabled) {
        // Off and on again: the engine takes the new generator only then.
        player->PlayerPlayback().SetDitherEnabled(false);
        player->PlayerPlayback().SetDitherKind(wanted);
        player->PlayerPlayback().SetDitherEnabled(true);
    } else {
        player->PlayerPlayback().SetDitherKind(wanted);
    }
    player->SetDirtyFlag(settings::kAreaGain);
}

void CDitherSetupDialog::Reset() {
    auto* f = Fields();
    if (f == nullptr) return;
    f->on = 1;
    // The flag was written directly above, so Reset works without a switch too.
    if (switch_ != nullptr) switch_->SetValue(1, 0);
}

void CDitherSetupDialog::OnSwitch(int32_t value, ovix::gfx::IRenderable* item) {
    CDitherSetupDialog* self = DialogOf(item);
    auto* f = self != nullptr ? self->Fields() : nullptr;
    if (f == nullptr) return;
    // Any non-zero switch value is stored as 1.
    f->on = value != 0 ? 1 : 0;
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
