#include "ui/dsp/analysis/normalize_setup_dialog.h"

#include <cmath>
#include <string>

#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {

namespace {

constexpr float kDefaultReference = -14.0f;

WText ReferenceCaption() {
    // "<reference> (LUFS, <dB>)": keys localised, the rest as it stands.
    const std::string text =
        SetupText("DLG_NORMALIZE__REF_GAIN_LABEL") + " (LUFS, " + SetupText("LBL__SI_DB") + ")";
    WText out;
    return ToFStringW(out, text);
}

}  // namespace

CNormalizeSetupDialog::SFields CNormalizeSetupDialog::FromPlayer(const CPlayerCore& p) {
    SFields f;
    f.peak = p.CorePorts().Settings().NormGain ? 1 : 0;
    f.r128 = p.CorePorts().Settings().NormGainR128 ? 1 : 0;
    f.dcOffset = p.CorePorts().Settings().NormDCOffset ? 1 : 0;
    f.strict = p.CorePorts().Settings().NormStrict ? 1 : 0;
    f.reference = ClampReference(p.CorePorts().Settings().NormGainRef);
    return f;
}

float CNormalizeSetupDialog::ClampReference(float lufs) {
    return general::ClampOrReset(lufs, kReferenceMin, kReferenceMax, kDefaultReference);
}

float CNormalizeSetupDialog::ReferenceFromPos(int32_t position) {
    return ClampReference(static_cast<float>(position) * 0.0036f - 36.0f);
}

int32_t CNormalizeSetupDialog::ReferencePos(float lufs) {
    return general::SliderPos(lufs, 277.77777, 10000.0);
}

void CNormalizeSetupDialog::Apply(CPlayerCore& player, const SFields& f) {
    player.CorePorts().StoreSetting(&SSettingsBlock::NormGain, f.peak != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::NormGainR128, f.r128 != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::NormDCOffset, f.dcOffset != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::NormStrict, f.strict != 0);
    player.CorePorts().StoreSetting(&SSettingsBlock::NormGainRef, ClampReference(f.reference));
    player.SetDirtyFlag(settings::kAreaMisc);
}

IDialogWindow* CNormalizeSetupDialog::Show() {
    if (GetRunningPlayerPart<CPlayerCore>() == nullptr || DialogHost().IsUISuspended())
        return nullptr;
    return OpenDialogEntry("NormalizeSetupDialog::Show", kWindowId, nullptr, nullptr);
}

bool CNormalizeSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    SFields& f = d->fields;
    reference_ = {};
    // The two gain kinds' names are the same in every language.
    if (AddSwitchRow("Peak", "LBL__GAIN", {nullptr, &f.peak}, nullptr) == nullptr ||
        AddSwitchRow("Replay Gain (EBU R128)", "LBL__GAIN", {nullptr, &f.r128}, nullptr) ==
            nullptr ||
        !AddSlider(nullptr, "REFGAIN", ReferenceCaption(), &OnReferenceSlider, reference_) ||
        AddSwitchRow("DLG_NORMALIZE__DCOFF_LABEL", nullptr, {nullptr, &f.dcOffset}, nullptr) ==
            nullptr ||
        AddSwitchRow("DLG_NORMALIZE__STRICT_LABEL", "DLG_NORMALIZE__STRICT_DESC",
                     {nullptr, &f.strict}, nullptr) == nullptr)
        return false;
    MakeLabelEditable(reference_.valueLabel, &f.reference, ui::kFormatLead2Decimals);
    Refresh(true);
    return true;
}

void CNormalizeSetupDialog::OnSwitched(const SSwitch& bound) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    // The two gain kinds are a pair of which exactly one is on: switching
    // one on turns the other off, switching the one that is on off is
    // refused.
    if (bound.field.byte == &f.peak) {
        if (f.peak != 0)
            f.r128 = 0;
        else
            f.peak = 1;
    } else if (bound.field.byte == &f.r128) {
        if (f.r128 != 0)
            f.peak = 0;
        else
            f.r128 = 1;
    } else {
        return;
    }
    Refresh(false);
}

void CNormalizeSetupDialog::Refresh(bool moveSlider) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    ReadSwitches();
    f.reference = ClampReference(f.reference);
    referenceBefore_ = f.reference;
    ui::SetLabelValueF(reference_.valueLabel, ui::kFormatLead2Decimals, f.reference);
    if (moveSlider) general::MoveSlider(reference_.slider, ReferencePos(f.reference));
}

void CNormalizeSetupDialog::OnEditDone(void*) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // A text that gives no finite number leaves the reference as it was.
    d->fields.reference = dspdialogs::FiniteOr(d->fields.reference, referenceBefore_);
    Refresh(true);
}

void CNormalizeSetupDialog::OnReferenceSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    OnFieldSlider(slider, value, [](SFields& f, int32_t p) { f.reference = ReferenceFromPos(p); });
}

}  // namespace ovix::mp
