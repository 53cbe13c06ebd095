/*
 * Edits a working copy of the spectrum settings and carries it back to the player. FromPlayer
 * fills the copy, Build ties the switches, sliders and value boxes to its fields, and Apply clamps
 * it once more before handing it over. Refresh brings the widgets back in line with the fields,
 * fully after a typed value, a double tap or a change of flattening, and without touching the
 * sliders after a slider move.
 */
#include "ui/general/analyser_setup_dialog.h"

#include <cmath>

#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using general::ClampInt;
using general::ClampOrReset;
using general::RoundToInt32;
using general::SBoundFlag;

// DelayFromPos and DelayPos repeat this 5000 as the base of their curve, so the three have to
// change together.
constexpr int32_t kDelayMax = 5000;
// Caption kinds: the ratio "(n)", and the time in ms.
constexpr uint32_t kParamRatio = 10;
constexpr uint32_t kParamMilliseconds = 4;

}  // namespace

CSpectrumSetupDialog::SFields CSpectrumSetupDialog::FromPlayer(const CPlayerInterface& p) {
    SFields f;
    f.sensitivity = p.InterfacePorts().PlayerHost().Settings().EQSensitivity;
    f.scale = p.InterfacePorts().PlayerHost().Settings().SpectrScale;
    // The stored delay is unsigned. Capping it before the cast keeps a huge value from turning
    // negative, which Clamp would make 0 instead of 5000.
    f.delay = static_cast<int32_t>(
        std::min<uint32_t>(p.InterfacePorts().PlayerHost().RowValues().SpectrDelay, INT32_MAX));
    f.delayedPeaks = p.InterfacePorts().PlayerHost().RowValues().SpectrDelayedPeaks;
    f.followSourceFreq = p.InterfacePorts().PlayerHost().SoundOptions().SpectrTrackFreqMax;
    // Type 0 is linear and every other type reads as logarithmic; Apply writes back only 0 or 1.
    f.linearScale = p.InterfacePorts().PlayerHost().Settings().FreqScaleType == 0;
    f.flat = p.InterfacePorts().PlayerHost().RowValues().SpectrFlattener;
    return f;
}

void CSpectrumSetupDialog::Apply(CPlayerInterface& p, const SFields& given) {
    SFields f = given;
    Clamp(f);
    p.InterfacePorts().PlayerHost().MutableSettings().EQSensitivity = f.sensitivity;
    // The complement has to be written together with the sensitivity: 0.45 leaves 0.55.
    p.InterfacePorts().PlayerHost().MutableRowValues().eqSensitivityRest = 1.0f - f.sensitivity;
    p.InterfacePorts().PlayerDsp().SetSpectrumDelay(f.delay);
    p.InterfacePorts().PlayerPanels().SetSpectrumDelayedPeaks(f.delayedPeaks);
    p.InterfacePorts().PlayerPanels().SetSpectrumFollowSourceFreq(f.followSourceFreq);
    p.InterfacePorts().PlayerPanels().SetSpectrumScaleType(f.linearScale ? 0 : 1);
    p.InterfacePorts().PlayerPanels().SetSpectrumFlattener(f.flat);
    p.InterfacePorts().PlayerHost().MutableSettings().SpectrScale = f.scale;
    p.InterfacePorts().SetDirtyFlag(settings::kAreaUi);
}

void CSpectrumSetupDialog::Clamp(SFields& f) {
    f.delay = ClampInt(f.delay, 0, kDelayMax);
    f.sensitivity = ClampOrReset(f.sensitivity, 0.05f, 1.0f, kDefaultSensitivity);
    // The fallback depends on the flattening, so f.flat must be settled before this call.
    f.scale = ClampOrReset(f.scale, 0.05f, 1.0f, f.flat ? kFlatScale : kPlainScale);
}

// Positions times 95 are whole numbers: the halves round exactly.
float CSpectrumSetupDialog::SensitivityFromPos(int32_t position) {
    // Rounding to hundredths keeps the field equal to what its two-decimal label shows: position
    // 4300 gives 45.85, rounded to 46, so 0.46.
    const double hundredths = std::round(static_cast<double>(position) * 95.0 / 10000.0 + 5.0);
    return static_cast<float>(hundredths / 100.0);
}

float CSpectrumSetupDialog::ScaleFromPos(int32_t position) {
    // The same span in thousandths, for a three-decimal label: position 5947 gives 614.965,
    // rounded to 615, so 0.615.
    const double thousandths = std::round(static_cast<double>(position) * 95.0 / 1000.0 + 50.0);
    return static_cast<float>(thousandths / 1000.0);
}

int32_t CSpectrumSetupDialog::DelayFromPos(int32_t position) {
    // 5000 to the power 0 is 1, so without this line the left end could not mean "no delay".
    if (position <= 0) return 0;
    const int32_t p = ClampInt(position, 0, 10000);
    // The exponential curve spends half the travel on short delays: position 5000 gives the square
    // root of 5000, about 71 ms, and 10000 gives 5000 ms.
    return ClampInt(RoundToInt32(std::pow(5000.0, p / 10000.0)), 0, kDelayMax);
}

int32_t CSpectrumSetupDialog::SensitivityPos(float value) {
    // 10000 / 0.95 is 10526.316, and 0.05 of that is 526.3158, so 0.05 lands on 0 and 1 on 10000.
    // Refresh uses this for the scale too, which has the same range.
    return general::SliderPos(value, 10526.316, -526.3158);
}

int32_t CSpectrumSetupDialog::DelayPos(int32_t ms) {
    // Zero has no finite logarithm, so it is answered here. 1 ms has logarithm 0 and shares
    // position 0 with it.
    if (ms <= 0) return 0;
    if (ms >= kDelayMax) return 10000;
    return general::SliderPos(std::log(static_cast<double>(ms)), 10000.0 / std::log(5000.0), 0);
}

bool CSpectrumSetupDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    sensitivity_ = delay_ = scale_ = {};
    // The rows are bound to the addresses of the fields, so the SFields object must not move while
    // they exist.
    if (AddSwitchRow("SPECTR__DELAYED_PEAKS_TITLE", "SPECTR__DELAYED_PEAKS_DESC",
                     SBoundFlag{&f->delayedPeaks, nullptr}, nullptr) == nullptr ||
        AddSwitchRow("DLG_HW__SRC_FREQ_TITLE", "SPECTR__FOLLOW_SOURCE_FREQUENCY_DESC",
                     SBoundFlag{&f->followSourceFreq, nullptr}, nullptr) == nullptr ||
        AddSwitchRow("LBL__LINEAR_SCALE", nullptr, SBoundFlag{&f->linearScale, nullptr}, nullptr) ==
            nullptr ||
        AddSwitchRow("LBL__DSP_FLAT", "SPECTR__FLAT_DESC", SBoundFlag{&f->flat, nullptr},
                     nullptr) == nullptr)
        return false;
    if (!AddSlider(nullptr, "SENS", general::KeyAndLabel("DLG_UI__EQSENS_TITLE", kParamRatio),
                   &OnSensitivitySlider, sensitivity_) ||
        !AddSlider(nullptr, "DELAY", general::KeyAndLabel("LBL__DSP_DELAY", kParamMilliseconds),
                   &OnDelaySlider, delay_) ||
        !AddSlider(nullptr, "SCALE", general::KeyAndLabel("LBL__DSP_SCALE", kParamRatio),
                   &OnScaleSlider, scale_))
        return false;
    for (general::SSliderRow* row : {&sensitivity_, &delay_, &scale_})
        row->slider->SetMultiPressCallback(&OnSliderMultiPress, 2);
    // The editors work on the fields themselves; the range is enforced afterwards, when OnEditDone
    // runs the full refresh.
    MakeLabelEditable(sensitivity_.valueLabel, &f->sensitivity, ui::kFormat2Decimals);
    AttachLabelEditor(delay_.valueLabel, &f->delay, ui::kFormatWhole);
    MakeLabelEditable(scale_.valueLabel, &f->scale, ui::kFormat3Decimals);
    Refresh(true);
    return true;
}

void CSpectrumSetupDialog::Refresh(bool full) {
    SFields* f = Fields();
    if (f == nullptr) return;
    // Clamping comes first so that labels and sliders show the corrected value: a typed delay of
    // 9000 appears as 5000.
    if (full) Clamp(*f);
    ReadSwitches();
    ui::SetLabelValueF(sensitivity_.valueLabel, ui::kFormat2Decimals, f->sensitivity);
    ui::SetLabelValue(delay_.valueLabel, ui::kFormatWhole, f->delay);
    ui::SetLabelValueF(scale_.valueLabel, ui::kFormat3Decimals, f->scale);
    // Moving the slider during a drag would make it jump: position 4300 rounds to 0.46, which maps
    // back to about 4316.
    if (!full) return;
    general::MoveSlider(sensitivity_.slider, SensitivityPos(f->sensitivity));
    general::MoveSlider(delay_.slider, DelayPos(f->delay));
    general::MoveSlider(scale_.slider, SensitivityPos(f->scale));
}

void CSpectrumSetupDialog::OnSwitched(const SSwitch& bound) {
    SFields* f = Fields();
    // The switch is recognised by the address of its field; the other three leave the scale alone.
    if (f == nullptr || bound.field.flag != &f->flat) return;
    // The flattening comes with its own level scale.
    f->scale = f->flat ? kFlatScale : kPlainScale;
    Refresh(true);
}

void CSpectrumSetupDialog::OnSliderMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider) {
    if (count < 2) return;
    auto* self = Of<CSpectrumSetupDialog>(slider);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    if (f == nullptr) return;
    if (slider == self->sensitivity_.slider)
        f->sensitivity = kDefaultSensitivity;
    else if (slider == self->delay_.slider)
        f->delay = 0;
    else if (slider == self->scale_.slider)
        f->scale = f->flat ? kFlatScale : kPlainScale;
    else
        return;
    self->Refresh(true);
}

}  // namespace ovix::mp
