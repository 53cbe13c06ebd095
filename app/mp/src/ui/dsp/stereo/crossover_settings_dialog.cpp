/*
 * Lets the user edit a copy of three crossover options and writes them to the player only through
 * Apply. FromPlayer fills the copy, Build ties one switch to each of its bytes, and OnSwitched
 * keeps the two unit bytes exclusive. Apply compares the copy with the player and does nothing
 * when they agree.
 */
#include "ui/dsp/stereo/crossover_settings_dialog.h"

#include <string>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/option_writes.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dsp/common/dsp_setup_base.h"
#include "ui/dsp/stereo/crossover_setup_dialog.h"

namespace ovix::mp {

namespace {

// The player's delay units.
constexpr int32_t kCrossoverUnitDistance = 0, kCrossoverUnitTime = 1;

}  // namespace

// The player's single unit value becomes two flags. A value that is neither unit leaves both at 0,
// and Apply then keeps the stored value as it is.
CCrossoverSettingsDialog::SFields CCrossoverSettingsDialog::FromPlayer(const CPlayerDsp& player) {
    SFields f;
    f.emulation = player.DspOptions().crossoverDelayHF ? 1 : 0;
    f.time = player.DspOptions().crossoverDelayType == kCrossoverUnitTime ? 1 : 0;
    f.distance = player.DspOptions().crossoverDelayType == kCrossoverUnitDistance ? 1 : 0;
    return f;
}

void CCrossoverSettingsDialog::Apply(CPlayerDsp& player, const SFields& f) {
    const bool emulation = f.emulation != 0;
    int32_t type = player.DspOptions().crossoverDelayType;
    if (f.time != 0 && type != kCrossoverUnitTime)
        type = kCrossoverUnitTime;
    else if (f.distance != 0 && type != kCrossoverUnitDistance)
        type = kCrossoverUnitDistance;
    // An unchanged copy leaves here, so there is no store, no rebuild and no dirty mark.
    if (emulation == player.DspOptions().crossoverDelayHF &&
        type == player.DspOptions().crossoverDelayType)
        return;
    // The store must come before the rebuild, because the crossover dialog's Build reads both
    // options back from the player.
    dsp::StoreCrossoverDelayUnits(player, emulation, type);
    if (IDialogWindow* open = FindOpenDialog(CCrossoverSetupDialog::kWindowId)) {
        open->Rebuild();
        DialogHost().OnUserActivity();
    }
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(settings::kAreaDspCrossover);
}

bool CCrossoverSettingsDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    const std::string delay = SetupText("LBL__DSP_DELAY");
    const std::string emulationName =
        delay + ": " + SetupText("LBL__DESC_FREQ") + " (" + SetupText("LBL__DSP_FILTER_HP") + ")";
    const std::string emulationDesc = SetupText("DLG_DSP_CROSSOVER__FREQ_DELAY_DESC") + " " +
                                      SetupText("DLG_DSP_CROSSOVER__EMU21_DESC");
    const std::string unitDesc = SetupText("LBL__DSP_PARAM_TYPE") + " (" + delay + ")";
    const std::string distance = SetupText("LBL__DISTANCE");
    const std::string time = SetupText("LBL__TIME");
    // The names are held by reference, so the strings above must stay named locals that live until
    // the loop ends.
    struct SRow {
        const std::string& name;
        const std::string& description;
        uint8_t* field;
    };
    const SRow rows[] = {{emulationName, emulationDesc, &f->emulation},
                         {distance, unitDesc, &f->distance},
                         {time, unitDesc, &f->time}};
    for (const SRow& row : rows)
        if (AddSwitchRow(row.name.c_str(), row.description.c_str(),
                         general::SBoundFlag{nullptr, row.field}, nullptr, true) == nullptr)
            return false;
    ReadSwitches();
    return true;
}

// The byte already holds the new state on entry, and its address tells which switch moved. With
// distance lit, turning time on gives time 1 and clears distance to 0; emulation is independent
// and returns early.
void CCrossoverSettingsDialog::OnSwitched(const SSwitch& bound) {
    SFields* f = Fields();
    if (f == nullptr) return;
    uint8_t* field = bound.field.byte;
    if (field != &f->distance && field != &f->time) return;
    // The unit pair is a radio pair: the lit one cannot be switched off.
    if (*field == 0) {
        *field = 1;
    } else if (field == &f->distance) {
        f->time = 0;
    } else {
        f->distance = 0;
    }
    ReadSwitches();
}

}  // namespace ovix::mp
