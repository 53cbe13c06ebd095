/*
 * Edits the band and channel counts of an equaliser preset together with display and range
 * settings of the player. The window data reads all values once when it is made; sliders and
 * labels then change that copy, and ClampAndShow brings it into range and redraws the rows. Done
 * passes the copy to Apply, which writes the settings and changes the preset in the open
 * parametric dialog, or the player's current one if that dialog is closed. A null preset in the
 * window data means the player-wide form, which has two more sliders and two switches. The window
 * data holds a reference to a given preset until its destructor.
 */
#include "ui/dsp/eq/eq_layout_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using general::ClampInt;
using general::RoundToInt32;

constexpr uint32_t kLayoutRebuildAll = 7;

int32_t LayoutSliderPos(double value) {
    // Written as a negated comparison so that NaN also ends at 0. With both ends caught first, the
    // rounding only sees values between 0 and 10000.
    if (!(value > 0)) return 0;
    if (value >= 10000) return 10000;
    return RoundToInt32(value);
}

// The open parametric dialog's window data, found by its window id.
CEqSetupDialog::CWindowData* OpenEqSetupData() {
    // The result belongs to the open dialog and is looked up afresh on each use, so it is not kept
    // across calls. It is null when no such dialog is open.
    auto* dialog = dynamic_cast<CEqSetupDialog*>(FindOpenDialog(CEqSetupDialog::kWindowId));
    return dialog != nullptr ? dialog->Data() : nullptr;
}

WText LayoutCaption(std::initializer_list<std::string> pieces) {
    std::string text;
    for (const std::string& p : pieces) text += p;
    return util::WideFromUtf8(text.c_str());
}

}  // namespace

CEqLayoutDialog::CWindowData::CWindowData(SEQPresetRef* requested)
    : preset(AddEqPresetRef(requested)) {
    // Without a player the fields keep the defaults of SFields.
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>()) fields = FromPlayer(*player);
}

// Runs however the dialog was closed, so a rebuild of the equaliser's display is posted after
// Cancel as well as after Done. It also gives back the reference the constructor took.
CEqLayoutDialog::CWindowData::~CWindowData() {
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kLayoutRebuildAll, -1);
    ReleaseEqPresetRef(preset);
}

CEqLayoutDialog::SFields CEqLayoutDialog::FromPlayer(CPlayerInterface& player) {
    SFields f;
    const SEQPreset* counted = nullptr;
    SEQPresetRef* current = nullptr;
    // The open dialog's preset goes first, since it need not be the one the player is using. Only
    // the other branch obtains a reference of its own, kept in `current`.
    if (CEqSetupDialog::CWindowData* open = OpenEqSetupData()) {
        counted = open->Preset();
    } else {
        current = player.InterfacePorts().PlayerDsp().GetCurrentEqPreset();
        counted = current != nullptr ? current->object : nullptr;
    }
    if (counted != nullptr) {
        f.bands = counted->BandCount();
        f.channels = static_cast<int32_t>(counted->ChannelSetCount());
    }
    // `counted` may point into this reference, so it is released only after both counts have been
    // read.
    ReleaseEqPresetRef(current);
    // The starting counts stay as they are while the user edits: Reset returns to the band count
    // and Apply compares both to find a change.
    f.initialBands = f.bands;
    f.initialChannels = f.channels;
    const float g = g_eqRanges.gainMax;
    // Casting a non-finite or too large float to an integer is undefined, hence the test and the
    // wide bounds before it. The cast drops the fraction, so 12.7 becomes 12.
    f.gainRange = std::isfinite(g) ? static_cast<int32_t>(std::clamp(g, -1e6f, 1e6f)) : 12;
    f.qMax = g_eqRanges.qMax;
    f.plotSwitch = player.InterfacePorts().PlayerHost().Settings().BodePlotSpec ? 1 : 0;
    f.plotSummary = player.InterfacePorts().PlayerHost().Settings().PlotEQSumm ? 1 : 0;
    f.plotMinimum = player.InterfacePorts().PlayerHost().Settings().BodePlotMin;
    f.sliderStep = player.InterfacePorts().PlayerHost().Settings().SliderStep;
    return f;
}

// The band count goes back to what the dialog opened with, while the channel count goes to 0 and
// the others to fixed values. The starting counts are left alone, so undoing a preset with 2
// channel sets still counts as a change in Apply.
void CEqLayoutDialog::Reset(SFields& f) {
    f.bands = f.initialBands;
    f.channels = 0;
    f.gainRange = 12;
    f.qMax = 5.0f;
    f.plotSwitch = 1;
    f.plotSummary = 0;
    f.plotMinimum = 20;
    f.sliderStep = 0;
}

void CEqLayoutDialog::Clamp(SFields& f, bool player_wide) {
    f.bands = ClampInt(f.bands, 4, 60);
    f.channels = ClampInt(f.channels, 0, 8);
    f.plotMinimum = ClampInt(f.plotMinimum, 0, 30);
    // A non-finite step becomes 0 here, as std::clamp would let NaN through.
    float step = std::isfinite(f.sliderStep) ? std::clamp(f.sliderStep, 0.0f, 1.0f) : 0.0f;
    // Rounds to two decimals in double precision: 0.126 gives 12.6, plus 0.5 is 13.1, floored to
    // 13, so 0.13.
    step = static_cast<float>(std::floor(static_cast<double>(step) * 100 + 0.5) * 0.01);
    f.sliderStep = step;
    // In the form for a given preset the gain range and Q top have no rows, so they stay as they
    // were read.
    if (!player_wide) return;
    // Apply turns this number into a range from minus to plus itself; at least 1 keeps that range
    // from being empty or reversed.
    f.gainRange = std::max(f.gainRange, 1);
    if (!std::isfinite(f.qMax) || f.qMax < 2.0f) f.qMax = 2.0f;
}

void CEqLayoutDialog::Apply(CPlayerInterface& player, const SFields& given, bool player_wide) {
    SFields f = given;
    Clamp(f, player_wide);
    // Compared after clamping, so a preset that came with 3 bands counts as changed even if the
    // user touched nothing: it now has 4.
    const bool changed = f.bands != f.initialBands || f.channels != f.initialChannels;
    player.InterfacePorts().PlayerPanels().SetEqGainRange(static_cast<float>(-f.gainRange),
                                                          static_cast<float>(f.gainRange));
    g_eqRanges.qMax = f.qMax;
    player.InterfacePorts().SetBodePlotSpec(f.plotSwitch != 0);
    player.InterfacePorts().SetPlotEqSumm(f.plotSummary != 0);
    player.InterfacePorts().PlayerHost().MutableSettings().BodePlotMin = f.plotMinimum;
    player.InterfacePorts().PlayerHost().MutableSettings().SliderStep = f.sliderStep;
    // Two routes from here: the preset being edited in the parametric dialog, or else the player's
    // current one.
    if (CEqSetupDialog::CWindowData* open = OpenEqSetupData()) {
        if (SEQPreset* p = open->Preset()) {
            p->SetBandCount(f.bands);
            p->SetChannelCount(static_cast<uint32_t>(f.channels));
            // The changed preset is applied live only if a count differs and the dialog is not
            // read-only.
            if (changed && !open->readOnly) open->ApplyLive();
            // The player's channel when it names one of this preset's sets;
            // else the preset's own first choice (none without sets, else the
            // first set).
            const auto sets = static_cast<int32_t>(p->ChannelSetCount());
            // The player's channel may lie outside the new sets: with 4 sets, 0 to 3 are kept and
            // 5 becomes 0.
            int32_t channel = player.InterfacePorts().PlayerDsp().DspOptions().eqChannel;
            if (sets == 0)
                channel = kEqCommonSet;
            else if (channel < 0 || channel >= sets)
                channel = 0;
            open->channel = channel;
        }
        // Comes after the counts and the channel are set, because the rebuilt rows are to show
        // them.
        if (IDialogWindow* dialog = FindOpenDialog(CEqSetupDialog::kWindowId)) dialog->Rebuild();
        player.InterfacePorts().OnUserActivity();
    } else if (SEQPresetRef* current = player.InterfacePorts().PlayerDsp().GetCurrentEqPreset()) {
        if (current->object != nullptr) {
            current->object->SetBandCount(f.bands);
            current->object->SetChannelCount(static_cast<uint32_t>(f.channels));
            // Selecting the same preset again, now with its new counts, hands it back to the
            // player.
            player.InterfacePorts().PlayerDsp().SelectEqPreset(current, false);
        }
        // The reference from GetCurrentEqPreset is given back even when it holds no preset.
        ReleaseEqPresetRef(current);
    }
    // Posted last, once the preset and the settings hold their new values.
    player.InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kLayoutRebuildAll, -1);
    player.InterfacePorts().SetDirtyFlag(settings::kAreaEq);
    player.InterfacePorts().SetDirtyFlag(settings::kAreaEqPresetFile);
    player.InterfacePorts().SetDirtyFlag(settings::kAreaUi);
}

void CEqLayoutDialog::CWindowData::OnDone(IDialogWindow*) {
    // Without a preset of its own the dialog was the player-wide form, so the gain range and Q top
    // are clamped too.
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        Apply(*player, fields, preset == nullptr);
}

void CEqLayoutDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    Reset(fields);
    // The switches must be read again here because Reset changed their flags behind them. The
    // player learns nothing until Done.
    if (auto* self = dynamic_cast<CEqLayoutDialog*>(dialog)) self->ClampAndShow(true, true);
}

// ---- Slider maps ----

int32_t CEqLayoutDialog::BandsFromPos(int32_t p) { return RoundToInt32(p * 0.0056 + 4); }
// One set takes 1250 positions: 3000 gives 2.4, so 2 sets.
int32_t CEqLayoutDialog::ChannelsFromPos(int32_t p) { return RoundToInt32(p * 0.0008); }
int32_t CEqLayoutDialog::PlotMinFromPos(int32_t p) { return RoundToInt32(p * 0.003); }
// Gives finer steps than are kept: position 1234 is 0.1234, which Clamp makes 0.12.
float CEqLayoutDialog::StepFromPos(int32_t p) { return static_cast<float>(p * 0.0001); }
// The slider spans 1 to 18 dB, though a larger value can be typed.
int32_t CEqLayoutDialog::GainRangeFromPos(int32_t p) { return RoundToInt32(p * 0.0017 + 1); }
// The slider spans 2 to 30, though a larger value can be typed.
float CEqLayoutDialog::QMaxFromPos(int32_t p) { return static_cast<float>(p * 0.0028 + 2); }
// The inverse of BandsFromPos: 178.57144 is 1 / 0.0056 and 714.28577 is 4 times that, so 32 bands
// belong to position 5000.
int32_t CEqLayoutDialog::BandsPos(int32_t v) { return LayoutSliderPos(v * 178.57144 - 714.28577); }
int32_t CEqLayoutDialog::ChannelsPos(int32_t v) { return LayoutSliderPos(v * 1250.0); }
int32_t CEqLayoutDialog::PlotMinPos(int32_t v) { return LayoutSliderPos(v * 333.33334); }
int32_t CEqLayoutDialog::StepPos(float v) { return LayoutSliderPos(v * 10000.0); }
int32_t CEqLayoutDialog::GainRangePos(int32_t v) {
    // A typed range of 24 gives about 13529, which LayoutSliderPos holds at 10000: the slider
    // rests at its end while the field keeps 24.
    return LayoutSliderPos(v * 588.2353 - 588.2353);
}
int32_t CEqLayoutDialog::QMaxPos(float v) { return LayoutSliderPos(v * 357.14288 - 714.28577); }

// ---- The dialog ----

IDialogWindow* CEqLayoutDialog::Show(SEQPresetRef* preset) {
    // Tested before the window data is made, because its constructor and destructor both act on
    // the player.
    if (GetPlayerPart<CPlayerInterface>() == nullptr || DialogHost().IsUISuspended())
        return nullptr;
    auto* data = new CWindowData(preset);
    return OpenDialogEntry("EQUISetupDialog::Show", kWindowId, data, nullptr);
}

namespace {

// The class behind the window id: on kept window data, or for the entry's
// record (its preset box is another type: the current preset's form).
IDialogWindow* MakeEqLayoutDialog(IGUIWindowData* data, const void*) {
    if (data != nullptr) return CEqLayoutDialog::CreateFromWindowData(data);
    return DialogOverNewData<CEqLayoutDialog, CEqLayoutDialog::CWindowData>(nullptr);
}

}  // namespace

void CEqLayoutDialog::RegisterClass(bool on) {
    // Registering a null maker takes the class out again.
    RegisterDialogClass(kWindowId, on ? &MakeEqLayoutDialog : nullptr);
}

bool CEqLayoutDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    return InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData);
}

bool CEqLayoutDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    // OnSlider finds the row by comparing slider pointers, so those of an earlier build must not
    // remain. Rows left out below stay empty.
    for (auto& r : rows_) r = {};
    struct SRowDesc {
        ERow row;
        const char* tag;
        WText caption;
    };
    // The order here is the order of the rows on screen; the index into rows_ comes from the `row`
    // member.
    const SRowDesc all[] = {
        {kBands, "EQBANDS", LayoutCaption({SetupText("DLG_EQUI__BANDS_COUNT_TITLE")})},
        {kChannels, "EQCHANNELS", LayoutCaption({SetupText("LBL__DESC_CH")})},
        {kPlotMin, "BPLOT-ZERO",
         LayoutCaption({SetupText("DLG_EQUI__BODE_PLOT_TITLE"), ", ", SetupText("LBL__DESC_FREQ"),
                        " (log2, <=)"})},
        {kStep, "SL-STEP",
         LayoutCaption({SetupText("DLG_UI_THEME__SLIDER_TITLE"), ", ",
                        SetupText("DLG_UI_THEME__STEP_TITLE")})},
        {kGainRange, "GAINRANGE",
         LayoutCaption({SetupText("DLG_EQUI__GAIN_RANGE_TITLE"), ", -/+ ",
                        util::Texts().GetUnitText(util::kUnitDb)})},
        {kQMax, "QRANGEMAX", LayoutCaption({SetupText("DLG_EQUI__QFACTOR_RANGE_TITLE"), ", >]"})},
    };
    const bool wide = PlayerWide();
    for (const SRowDesc& r : all) {
        if (!wide && (r.row == kGainRange || r.row == kQMax)) continue;
        if (!AddSlider(nullptr, r.tag, r.caption, &OnSlider, rows_[r.row])) return false;
    }
    // From here the labels write into the window data's fields by address. An edit is clamped
    // afterwards, when OnEditDone calls ClampAndShow.
    AttachLabelEditor(rows_[kBands].valueLabel, &f->bands, ui::kFormatWhole);
    AttachLabelEditor(rows_[kChannels].valueLabel, &f->channels, ui::kFormatWhole);
    AttachLabelEditor(rows_[kPlotMin].valueLabel, &f->plotMinimum, ui::kFormatWhole);
    MakeLabelEditable(rows_[kStep].valueLabel, &f->sliderStep, ui::kFormat2Decimals);
    if (wide) {
        AttachLabelEditor(rows_[kGainRange].valueLabel, &f->gainRange, ui::kFormatWhole);
        MakeLabelEditable(rows_[kQMax].valueLabel, &f->qMax, ui::kFormat2Decimals);
        if (AddSwitchRow("DLG_EQUI__BODE_PLOT_TITLE", "DLG_EQUI__BODE_PLOT_DESC",
                         general::SBoundFlag{nullptr, &f->plotSwitch}, nullptr) == nullptr ||
            AddSwitchRow("DLG_EQUI__BODE_PLOT_SUMM_TITLE", "DLG_EQUI__BODE_PLOT_SUMM_DESC",
                         general::SBoundFlag{nullptr, &f->plotSummary}, nullptr) == nullptr)
            return false;
    }
    // The switches were just made from their flags, so only the labels and sliders need setting.
    ClampAndShow(false, true);
    return true;
}

void CEqLayoutDialog::ClampAndShow(bool switches, bool sliders) {
    SFields* f = Fields();
    if (f == nullptr) return;
    const bool wide = PlayerWide();
    // Clamping comes first so that labels and sliders show the value that is kept, not the one
    // typed.
    Clamp(*f, wide);
    ui::SetLabelValue(rows_[kBands].valueLabel, ui::kFormatWhole, f->bands);
    ui::SetLabelValue(rows_[kChannels].valueLabel, ui::kFormatWhole, f->channels);
    ui::SetLabelValue(rows_[kPlotMin].valueLabel, ui::kFormatWhole, f->plotMinimum);
    ui::SetLabelValueF(rows_[kStep].valueLabel, ui::kFormat2Decimals, f->sliderStep);
    if (wide) {
        ui::SetLabelValue(rows_[kGainRange].valueLabel, ui::kFormatWhole, f->gainRange);
        ui::SetLabelValueF(rows_[kQMax].valueLabel, ui::kFormat2Decimals, f->qMax);
        if (switches) ReadSwitches();
    }
    // OnSlider stops here. Otherwise the slider under the finger would jump to the rounded value,
    // such as from 3000 to 2500 for 2 channel sets.
    if (!sliders) return;
    general::MoveSlider(rows_[kBands].slider, BandsPos(f->bands));
    general::MoveSlider(rows_[kChannels].slider, ChannelsPos(f->channels));
    general::MoveSlider(rows_[kPlotMin].slider, PlotMinPos(f->plotMinimum));
    general::MoveSlider(rows_[kStep].slider, StepPos(f->sliderStep));
    if (wide) {
        general::MoveSlider(rows_[kGainRange].slider, GainRangePos(f->gainRange));
        general::MoveSlider(rows_[kQMax].slider, QMaxPos(f->qMax));
    }
}

// One handler serves all rows and tells them apart by the slider that sent the event.
void CEqLayoutDialog::OnSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CEqLayoutDialog>(slider);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    if (f == nullptr) return;
    auto& r = self->rows_;
    if (slider == r[kBands].slider)
        f->bands = BandsFromPos(value);
    else if (slider == r[kChannels].slider)
        f->channels = ChannelsFromPos(value);
    else if (slider == r[kPlotMin].slider)
        f->plotMinimum = PlotMinFromPos(value);
    else if (slider == r[kStep].slider)
        f->sliderStep = StepFromPos(value);
    else if (slider == r[kGainRange].slider)
        f->gainRange = GainRangeFromPos(value);
    else if (slider == r[kQMax].slider)
        f->qMax = QMaxFromPos(value);
    else
        return;
    self->ClampAndShow(false, false);
}

}  // namespace ovix::mp
