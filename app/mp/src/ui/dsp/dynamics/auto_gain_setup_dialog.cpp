/*
 * Edits a copy of the gain settings kept in the window data and writes it to the player in one go.
 * FromPlayer fills the copy, the sliders, value boxes and switch change it, and Apply stores it.
 * The edited flag ties the two ends together: a change to the reset gain or its switch sets it, a
 * change to the strength does not, so a new strength can be stored without moving the preamp.
 * Refresh belongs after a change to the fields, because it also renews the snapshot OnEditDone
 * falls back to.
 */
#include "ui/dsp/dynamics/auto_gain_setup_dialog.h"

#include <atomic>
#include <cmath>

#include "ovixgfx/slider.h"
#include "player/core/core_part.h"
#include "player/playback/playback_part.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

CAgpSetupDialog::SFields CAgpSetupDialog::FromPlayer(const CPlayerCore& p) {
    SFields f;
    f.strength = std::atomic_ref<const float>(p.CorePorts().Settings().AGPSens).load();
    f.resetGain = p.CorePorts().Settings().AGPResetGainValue;
    f.resetGainOn = p.CorePorts().Settings().AGPResetGain;
    f.edited = false;
    return f;
}

void CAgpSetupDialog::Apply(CPlayerCore& p, const SFields& f) {
    // The short way needs both an unset flag and a gain equal to the player's. If the player's
    // gain moved after the copy was taken, the copy wins and the full path below runs.
    if (!f.edited && p.CorePorts().Settings().AGPResetGainValue == f.resetGain) {
        if (p.CorePorts().StoreAgpSensitivity(f.strength)) p.SetDirtyFlag(settings::kAreaGain);
        return;
    }
    if (!f.edited) p.CorePorts().StoreSetting(&SSettingsBlock::AGPResetGainValue, f.resetGain);
    p.PlayerPlayback().SetAgpResetGainEnabled(f.resetGainOn);
    p.PlayerPlayback().SetAgpResetGainValue(f.resetGain);
    if (f.resetGainOn) p.PlayerPlayback().ChangeGain(false, f.resetGain);
    p.CorePorts().StoreAgpSensitivity(f.strength);
    p.SetDirtyFlag(settings::kAreaGain);
}

// Linear over positions 0 to 10000: 5000 gives 0.01 + 0.495 = 0.505, and StrengthPos leads back
// with 10101.01 * 0.505 - 101.01 = 5000. Change both together.
float CAgpSetupDialog::StrengthFromPos(int32_t position) {
    return 0.01f + 9.9e-5f * static_cast<float>(position);
}

float CAgpSetupDialog::ResetGainFromPos(int32_t position) {
    return -30.0f + 0.003f * static_cast<float>(position);
}

int32_t CAgpSetupDialog::StrengthPos(float strength) {
    return general::SliderPos(strength, 10101.01, -101.01009);
}

int32_t CAgpSetupDialog::ResetGainPos(float db) {
    return general::SliderPos(db, 333.33334, 10000.001);
}

void CAgpSetupDialog::Reset(SFields& f) {
    f = SFields();
    // Without the flag, a player with reset gain 0 and the switch off would pass Apply's equality
    // test, and the default "on" would be lost.
    f.edited = true;
}

bool CAgpSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    // The value boxes and the switch row keep pointers into these fields, so the fields must stay
    // in place while the rows exist.
    SFields& f = d->fields;
    strength_ = resetGain_ = {};
    if (!AddSlider(nullptr, "STRENGTH",
                   general::KeyAndUnit("LBL__DSP_SENSITIVITY", util::kUnitPercent),
                   &OnStrengthSlider, strength_) ||
        !AddSlider(nullptr, "RSTGAINV",
                   general::KeyAndUnit("DLG_AGP__RST_GAIN_V_TITLE", util::kUnitDecibel),
                   &OnResetGainSlider, resetGain_))
        return false;
    // The strength shows as a fraction although its caption's unit is "%".
    MakeLabelEditable(strength_.valueLabel, &f.strength, ui::kFormat2Decimals);
    MakeLabelEditable(resetGain_.valueLabel, &f.resetGain, ui::kFormat2Decimals);
    if (AddSwitchRow("DLG_AGP__RST_GAIN_TITLE", "DLG_AGP__RST_GAIN_DESC",
                     general::SBoundFlag{&f.resetGainOn, nullptr}, nullptr) == nullptr)
        return false;
    beforeEdit_ = f;
    Refresh(true);
    return true;
}

ovix::gfx::IGUIItem* CAgpSetupDialog::ResetSwitch() const {
    return switches_.empty() ? nullptr : switches_.front().item;
}

void CAgpSetupDialog::Refresh(bool moveSliders) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const SFields& f = d->fields;
    ReadSwitches();
    ui::SetLabelValueF(resetGain_.valueLabel, ui::kFormat2Decimals, f.resetGain);
    ui::SetLabelValueF(strength_.valueLabel, ui::kFormat2Decimals, f.strength);
    beforeEdit_ = f;
    if (!moveSliders) return;
    general::MoveSlider(resetGain_.slider, ResetGainPos(f.resetGain));
    general::MoveSlider(strength_.slider, StrengthPos(f.strength));
}

void CAgpSetupDialog::OnEditDone(void*) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // Typed values are stored as typed, but only finite ones: "inf" would
    // become a preamp the sound never comes back from.
    SFields& f = d->fields;
    f.strength = dspdialogs::FiniteOr(f.strength, beforeEdit_.strength);
    const float gain = dspdialogs::FiniteOr(f.resetGain, beforeEdit_.resetGain);
    // Compared before Refresh, which overwrites beforeEdit_. A refused text yields the old gain
    // and so leaves the flag alone.
    if (gain != beforeEdit_.resetGain) f.edited = true;
    f.resetGain = gain;
    Refresh(true);
}

void CAgpSetupDialog::OnSwitched(const SSwitch&) {
    // Switching leaves the gain value equal to the player's, so only this flag makes Apply store
    // the switch.
    if (CWindowData* d = Data()) d->fields.edited = true;
}

void CAgpSetupDialog::OnStrengthSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.strength = StrengthFromPos(p); });
}

void CAgpSetupDialog::OnResetGainSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) {
        f.resetGain = ResetGainFromPos(p);
        f.edited = true;
    });
}

}  // namespace ovix::mp
