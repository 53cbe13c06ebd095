/*
 * Edits one filter band, either a band of an equaliser preset or a standalone one described by the
 * opener, with a slider, a value label, a plot with a grip and a zoom slider. The window data
 * holds the working band and the band as opened; Apply passes the working band on as a preview,
 * OnDone keeps it, and the data's destructor puts the old one back if OnDone did not run. Slider,
 * grip and zoom moves only change the data and set bits in pending_. The next window tick then
 * applies the band and redraws, in that order, because the equaliser's curve is drawn from the
 * preset.
 */
#include "ui/dsp/filters/filter_setup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/dsp_options.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "sfx/voice.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/filters/filter_advanced_dialog.h"
#include "ui/dsp/filters/filter_setup_values.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/controls/sliders.h"
#include "uikit/theme_store.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

namespace gfx = ovix::gfx;
namespace fs = filtersetup;

// The area above the plot: the parameter slider, then the parameter buttons.
constexpr float kControlsHeight = 150;
constexpr float kSliderY = 90;
constexpr float kButtonsY = 10;
constexpr int32_t kButtonWidth = 112;
constexpr float kScaleSliderHeight = 5;
// The rebuild flags of the equaliser's widgets: the bands and the plot,
// with the colours too.
constexpr uint32_t kEqRebuild = 3, kEqRebuildColours = 7;
// Compared with the player's scale setting and also handed to the curve's scale, where 0 stands
// for linear.
constexpr int32_t kLogScale = 1;

IDialogWindow* MakeFilterSetupDialog(IGUIWindowData* data, const void* params) {
    return new (std::nothrow)
        CDSPFilterSetupDialog(data, static_cast<const DSPFilterSetupDialog::SParams*>(params));
}

void LogFilterSetup(const char* text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "filter set-up: %s", text);
}

// An exact comparison is wanted, since any edit at all has to be noticed. A value that is not a
// number differs from itself and so counts as a change.
bool SameBand(const SEQBand& a, const SEQBand& b) {
    return a.kind == b.kind && a.frequency == b.frequency && a.form == b.form &&
           a.value == b.value && a.gain == b.gain;
}

// Without a theme store the result is an opaque light grey.
void ThemeDefaultColour(int32_t index, float out[4]) {
    const CUITheme* theme = GetThemeStore();
    if (theme != nullptr) {
        std::copy(theme->colourTable[index], theme->colourTable[index] + 4, out);
    } else {
        out[0] = out[1] = out[2] = 0.8f;
        out[3] = 1;
    }
}

constexpr auto FilterDialogOf = &IDialogWindow::FromObjectAs<CDSPFilterSetupDialog>;

// The parameter button's user data: the button's parameter and its dialog.
struct SIDButtonUData final : public UserData {
    SIDButtonUData(int32_t param, IDialogWindow* dialog)
        : UserData(kInteger, param), param(param), dialog(dialog) {}
    int32_t param;
    IDialogWindow* dialog;
};

// The fill's alpha: the theme's response surfaces', so the grid shows
// through the area under the curve.
float CurveAlpha() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->colourTable[kThemeDspSurface][3] : 0.3f;
}

// The script's opener: band 0 of the current preset, as a tap on the
// equaliser panel opens it.
IDialogWindow* OpenFirstBand() { return DSPFilterSetupDialog::Show(1, nullptr, -1, 0, nullptr, 0); }

}  // namespace

// out[0] is the line colour and out[1] the area colour. The hue wheel fills both first, so the
// result is complete even without a player; the player's colours then replace red, green and blue.
void FilterBandColours(int32_t band_index, int32_t band_count, float out[2][4]) {
    const std::array<float, 8> hue = util::HueToRgb(band_index, band_count);
    std::copy(hue.begin(), hue.begin() + 4, out[0]);
    std::copy(hue.begin() + 4, hue.end(), out[1]);
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    // The theme's own band colours where it keeps them; the alphas are the hue wheel's.
    const CPlayerState::SColourPair pair =
        player->InterfacePorts().PlayerPanels().GetBandColors(band_index, band_count);
    UnpackColour(pair.line, out[0][3], out[0]);
    UnpackColour(pair.area, out[1][3], out[1]);
}

// ---- Window data ----

CDSPFilterSetupDialog::CWindowData::CWindowData(const DSPFilterSetupDialog::SParams& request) {
    readOnly = request.flag != 0;
    fromEqualiser = request.kind != 0;
    channel = request.value;
    bandIndex = request.value2;
    // A standalone band is copied out of the caller's settings, and the original is not written
    // until OnDone. A preset band is copied out of the preset, which is held until the destructor
    // releases it.
    if (request.standalone != nullptr) {
        standalone = request.standalone;
        handler = dynamic_cast<ui::IDSPFilterStandaloneEventHandler*>(standalone->handler);
        if (standalone->settings != nullptr) std::memcpy(&band, standalone->settings, sizeof band);
        stages = standalone->reserved2;
    } else {
        CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
        preset = request.preset != nullptr ? AddEqPresetRef(request.preset)
                 : player != nullptr ? player->InterfacePorts().PlayerDsp().GetCurrentEqPreset()
                                     : nullptr;
        SEQPreset* p = preset != nullptr ? preset->object : nullptr;
        if (p != nullptr) {
            // A negative channel asks for a sensible one: the common set if the preset has no
            // channel sets, the player's selected channel if the preset is the current one,
            // otherwise 0. For the current preset, an eqChannel of 1 gives 1 and one of -1 gives
            // 0.
            if (channel < 0)
                channel =
                    p->ChannelSetCount() == 0 ? kEqCommonSet
                    : player != nullptr &&
                            player->InterfacePorts().PlayerDsp().DspOptions().currentEqPreset ==
                                preset
                        ? std::max(player->InterfacePorts().PlayerDsp().DspOptions().eqChannel, 0)
                        : 0;
            // A negative index leaves the band zeroed, and IsUsable then keeps the window from
            // opening.
            if (bandIndex >= 0) band = p->GetBand(channel, static_cast<uint32_t>(bandIndex));
        }
    }
    // The state that OnUndo restores for a preset band and that the destructor restores for either
    // sort.
    saved = band;
    bandPointer = &band;
}

// Apply has been previewing edits outside this object, so closing without OnDone has to take them
// back. The old band is put in place first because Apply and the handler read it from here, and
// the preset and the standalone record are let go only after that last use.
CDSPFilterSetupDialog::CWindowData::~CWindowData() {
    if (!committed && IsUsable() && !SameBand(band, saved)) {
        band = saved;
        if (standalone != nullptr) {
            if (handler != nullptr) handler->OnRevert(&bandPointer);
        } else {
            Apply();
            if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
                player->InterfacePorts().SetDirtyFlag(settings::kAreaEqPresetFile);
        }
    }
    if (standalone != nullptr) standalone->Destroy();
    if (standalone == nullptr && !fromEqualiser)
        if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
            player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kEqRebuildColours, -1);
    ReleaseEqPresetRef(preset);
}

// The index is checked against the number of band slots, not against the bands the preset has in
// use.
bool CDSPFilterSetupDialog::CWindowData::IsUsable() const {
    if (standalone != nullptr) return standalone->settings != nullptr;
    return preset != nullptr && preset->object != nullptr && bandIndex >= 0 &&
           bandIndex < static_cast<int32_t>(kEqBandSlots);
}

// A preset band is editable as a whole or not at all. A standalone band has a flag for each
// parameter: with flags 1, 0, 1, 0 the frequency and gain can be changed, the width is only shown,
// and the last 0 fixes the kind.
bool CDSPFilterSetupDialog::CWindowData::IsEditable(int32_t param) const {
    if (standalone == nullptr) return !readOnly;
    switch (param) {
        case kParamFrequency:
            return standalone->flags[0] != 0;
        case kParamWidth:
            return standalone->flags[1] != 0;
        case kParamGain:
            return standalone->flags[2] != 0;
        default:
            return false;
    }
}

bool CDSPFilterSetupDialog::CWindowData::CanChooseKind() const {
    return standalone != nullptr ? standalone->flags[3] != 0 : !readOnly;
}

// `values` is filled at the end of the first attachment, so a non-null first entry marks data
// already set up. Returning then keeps the zoom, the selected parameter, the colours and the
// ranges when the dialog is re-made.
void CDSPFilterSetupDialog::CWindowData::OnAttach(IDialogWindow*, uint32_t flags) {
    // A dialog re-made on kept data changes nothing.
    if ((flags & 1u) != 0 && values[0] != nullptr) return;
    // A placeholder: the frequency slider is mapped through TopFrequency and the scale type, not
    // through this range. Row 1 is the gain range and row 2 the width range.
    ranges[0][0] = 0, ranges[0][1] = 1;
    bandCount = 0;
    selected = selectedButton = kParamGain;
    if (standalone != nullptr) {
        // Half of this rate is the right edge of the plot, so an unset rate needs a usable
        // substitute.
        plotRate = standalone->rate > 0 ? static_cast<uint32_t>(standalone->rate) : 44100;
        ranges[1][0] = standalone->gainMin, ranges[1][1] = standalone->gainMax;
        ranges[2][0] = g_eqRanges.qMin, ranges[2][1] = g_eqRanges.qMax;
        ThemeDefaultColour(0, colours[0]);
        ThemeDefaultColour(1, colours[1]);
        if (handler != nullptr) handler->OnAttach(&bandPointer);
    } else {
        CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
        const int32_t rate =
            player != nullptr ? player->InterfacePorts().PlayerDsp().GetOutputFrequency() : 0;
        plotRate = rate > 0 ? static_cast<uint32_t>(rate) : 44100;
        SEQPreset* p = preset != nullptr ? preset->object : nullptr;
        // A request for editing can still end read-only, when the preset's bands are locked or
        // when it is bound and the player reports it locked.
        if (!readOnly && p != nullptr)
            readOnly = (p->lock & SEQPreset::kLockBands) != 0 ||
                       (p->bind != 0 && player != nullptr &&
                        player->InterfacePorts().PlayerDsp().IsEqPresetLocked(preset));
        ranges[1][0] = g_eqRanges.gainMin, ranges[1][1] = g_eqRanges.gainMax;
        ranges[2][0] = g_eqRanges.qMin, ranges[2][1] = g_eqRanges.qMax;
        bandCount = p != nullptr ? p->BandCount() : 0;
        FilterBandColours(bandIndex, bandCount, colours);
    }
    values = {&band.frequency, &band.gain, &band.value};
}

// This gives the plain hue wheel colour, without the player's band colours that FilterBandColours
// adds, so resetting a colour also leaves those behind.
void CDSPFilterSetupDialog::CWindowData::DefaultColour(float out[4]) const {
    if (standalone != nullptr || bandCount <= 0) {
        // A standalone band has no place on the hue wheel: the theme's first colour.
        ThemeDefaultColour(0, out);
    } else {
        const std::array<float, 8> hue = util::HueToRgb(bandIndex, bandCount);
        std::copy(hue.begin(), hue.begin() + 4, out);
    }
    out[3] = 1;
}

// Passes the working band on while the dialog is still open. A standalone band goes to its handler
// only. A preset band is written into the preset, and the preset is selected again only if its id
// is the current one, so editing another preset does not switch the player to it.
void CDSPFilterSetupDialog::CWindowData::Apply() {
    if (readOnly || !IsUsable()) return;
    if (standalone != nullptr) {
        if (handler != nullptr) handler->OnChange(&bandPointer);
        return;
    }
    preset->object->SetBand(channel, static_cast<uint32_t>(bandIndex), band);
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player != nullptr &&
        static_cast<int32_t>(preset->object->id) ==
            player->InterfacePorts().PlayerDsp().DspOptions().currentEqPresetId)
        player->InterfacePorts().PlayerDsp().SelectEqPreset(preset, false);
}

void CDSPFilterSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    // Set before any return, so the destructor leaves the band alone however this ends.
    committed = true;
    if (standalone != nullptr) {
        if (standalone->settings != nullptr) std::memcpy(standalone->settings, &band, sizeof band);
        if (handler != nullptr) handler->OnDone(&bandPointer);
        return;
    }
    if (readOnly || !IsUsable()) return;
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    uint32_t flags = kEqRebuild;
    float stored[2][4];
    FilterBandColours(bandIndex, bandCount, stored);
    // Untouched colours come from the same function and compare equal. Only a changed line colour
    // is stored, and it widens the rebuild from the bands and plot to the colours too.
    if (!std::equal(colours[0], colours[0] + 4, stored[0])) {
        const CPlayerState::SColourPair pair = {dialogs::PackRgb(colours[0]),
                                                dialogs::PackRgb(colours[1])};
        player->InterfacePorts().PlayerPanels().SetBandColors(bandIndex, pair, true);
        flags = kEqRebuildColours;
    }
    if (fromEqualiser) {
        // With the equaliser dialog open, the band goes into the held preset and that dialog is
        // rebuilt. Otherwise it is written to the preset the player finds under the same id, whose
        // counted reference has to be released again.
        if (IDialogWindow* eq = FindOpenDialog("EQ-SETUP")) {
            preset->object->SetBand(channel, static_cast<uint32_t>(bandIndex), band);
            eq->Rebuild();
            player->InterfacePorts().OnUserActivity();
        } else if (SEQPresetRef* stored_preset = player->InterfacePorts().PlayerDsp().LockEqPreset(
                       static_cast<int32_t>(preset->object->id))) {
            if (stored_preset->object != nullptr)
                stored_preset->object->SetBand(channel, static_cast<uint32_t>(bandIndex), band);
            ReleaseEqPresetRef(stored_preset);
        }
    }
    player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, flags, -1);
    player->InterfacePorts().SetDirtyFlag(settings::kAreaEqPresetFile);
}

// A standalone band goes back to the defaults its opener supplied, which can differ from the
// values it was opened with. A preset band goes back to its state at opening, unless it is
// read-only.
void CDSPFilterSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    if (standalone != nullptr) {
        band.kind = static_cast<uint32_t>(standalone->type);
        band.frequency = standalone->frequency;
        band.form = static_cast<uint32_t>(standalone->type2);
        band.value = standalone->q;
        band.gain = standalone->reserved;
        if (handler != nullptr) handler->OnUndo(&bandPointer);
    } else if (!readOnly) {
        band = saved;
    }
    // Applied first: the equaliser's curve is drawn from the preset.
    Apply();
    if (auto* self = dynamic_cast<CDSPFilterSetupDialog*>(dialog)) {
        // The kind may have changed, and the plot's gain bounds depend on it. RefreshView alone
        // would keep the old grid.
        self->pending_ |= kRebuildGrid;
        self->RefreshView(true);
        self->UpdateTitle();
    }
}

// ---- The dialog ----

CDSPFilterSetupDialog::CDSPFilterSetupDialog(IGUIWindowData* data,
                                             const DSPFilterSetupDialog::SParams* request) {
    // Attaching runs the data's OnAttach: kept data (a shared reference)
    // changes nothing, new data takes the ranges and colours.
    if (data != nullptr)
        SetWindowData(data, 1);
    else if (request != nullptr)
        SetWindowData(new CWindowData(*request), 0);
}

// The curves are removed from the grid and the grip is told to forget this dialog while the grid
// still exists; the grid's own reference goes last.
CDSPFilterSetupDialog::~CDSPFilterSetupDialog() {
    DropCurves();
    DropGrip();
    if (grid_ != nullptr) grid_->Release();
}

IDialogWindow* CDSPFilterSetupDialog::CreateFromWindowData(IGUIWindowData* data) {
    if (dynamic_cast<CWindowData*>(data) == nullptr) return nullptr;
    return new (std::nothrow) CDSPFilterSetupDialog(data, nullptr);
}

void CDSPFilterSetupDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeFilterSetupDialog : nullptr);
    RegisterDialogOpener(kWindowId, on ? &OpenFirstBand : nullptr);
}

CDSPFilterSetupDialog::CWindowData* CDSPFilterSetupDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool CDSPFilterSetupDialog::CreateWindow() {
    CWindowData* data = Data();
    if (data == nullptr) return false;
    if (!data->IsUsable()) {
        LogFilterSetup(data->IsStandalone() ? "no band to edit: not opened"
                                            : "no equaliser preset: not opened");
        return false;
    }
    bar_.clear();
    SButtonDesc cancel;
    cancel.type = kButtonCancel;
    bar_.push_back(cancel);
    // Cancel alone suits a read-only preset band. A standalone band gets Undo and Done whatever
    // its flags say, and the settings half of Undo appears only where the kind may be chosen.
    if (!data->IsStandalone() && data->readOnly) {
        // A read-only band: only Cancel.
    } else {
        SButtonDesc undo;
        undo.type = kButtonUndo;
        if (data->CanChooseKind()) {
            undo.type2 = kButtonSettings;
            undo.onPress2 = &OnSettingsButton;
        }
        bar_.push_back(undo);
        SButtonDesc done;
        done.type = kButtonDone;
        bar_.push_back(done);
    }
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    if (!InitWindow(kWindowId, kTitleKey, &bar, &CreateFromWindowData)) return false;
    return IsOpen();
}

bool CDSPFilterSetupDialog::LogarithmicScale() const {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    return player != nullptr &&
           player->InterfacePorts().PlayerHost().Settings().FreqScaleType == kLogScale;
}

float CDSPFilterSetupDialog::TopFrequency() const {
    auto* data = dynamic_cast<const CWindowData*>(windowData_);
    // Follows plotRate, which Zoom changes, so the frequency slider spans the part of the axis
    // that the plot shows.
    return fs::TopFrequency(data != nullptr ? data->plotRate : 44100);
}

void CDSPFilterSetupDialog::DropGrip() {
    // A grip held as its grid goes stays with the GUI manager until the press
    // ends; its moves must reach neither this dialog nor the grid's lines.
    if (grip_ != nullptr) grip_->Forget();
    grip_ = nullptr;
}

// Only the curves and the grid carry references of this dialog and are released; the other
// pointers are merely cleared. It has to run before the client layer is emptied, or those pointers
// would outlive their widgets.
void CDSPFilterSetupDialog::DropControls() {
    paramSlider_ = nullptr;
    paramGroup_ = nullptr;
    valueLabel_ = nullptr;
    scaleSlider_ = nullptr;
    DropGrip();
    DropCurves();
    radios_.clear();
    panel_ = nullptr;
    if (grid_ != nullptr) {
        if (clientLayer_ != nullptr) clientLayer_->Remove(grid_);
        grid_->Release();
        grid_ = nullptr;
    }
}

bool CDSPFilterSetupDialog::Build() {
    CWindowData* data = Data();
    if (data == nullptr || clientLayer_ == nullptr || device_ == nullptr) return false;
    DropControls();
    clientLayer_->RemoveAll();
    // RebuildGrid returns at once unless this bit is set, and DropControls has just removed the
    // grid.
    pending_ = kRebuildGrid;
    if (!BuildControls(*data)) {
        LogFilterSetup("the slider or the parameter buttons could not be made");
        return false;
    }
    if (!RebuildGrid()) {
        LogFilterSetup("the plot could not be made");
        return false;
    }
    // The zoom slider along the plot area's lower edge.
    ui::SSliderParams s;
    s.device = device_;
    s.parent = clientLayer_;
    s.tag = "SCALE";
    s.valueCallback = &OnScaleSlider;
    s.owner = static_cast<IDialogWindow*>(this);
    s.valueBox = false;
    s.trackOnly = true;
    // The slider works in hertz and its value is the plot's right edge: at a rate of 48000 it runs
    // from 20 to 24000.
    s.minimum = 20;
    s.maximum = static_cast<int32_t>(data->plotRate / 2);
    s.initialValue = static_cast<int32_t>(data->plotRate);
    // Size and position come from the plot area that RebuildGrid measured, so this slider can only
    // be made after the grid.
    s.trackSize[0] = (innerSize_[0] + 1) * ui::ScaleX();
    s.trackSize[1] = kScaleSliderHeight * ui::ScaleY();
    s.position[0] = innerOrigin_[0];
    s.position[1] = kControlsHeight + innerOrigin_[1] - kScaleSliderHeight - 12;
    if (ui::CreateSlider(s) == nullptr || s.slider == nullptr) {
        LogFilterSetup("the zoom slider could not be made");
        return false;
    }
    scaleSlider_ = s.slider;
    UpdateTitle();
    // Comes last because it fills the label, draws the curves and places the slider thumb, all of
    // which must exist by now.
    SelectParam(data->selected);
    return true;
}

bool CDSPFilterSetupDialog::BuildControls(CWindowData& data) {
    const float width = ui::WidthInUnits(clientLayer_);
    ui::SSliderParams s;
    s.device = device_;
    s.parent = clientLayer_;
    s.tag = "PARAM";
    s.font = "FreeSans16";
    s.valueCallback = &OnParamSlider;
    s.owner = static_cast<IDialogWindow*>(this);
    s.widthAdjust = -10;
    s.position[0] = ui::kMargin;
    s.position[1] = kSliderY;
    paramGroup_ = ui::CreateSlider(s);
    if (paramGroup_ == nullptr || s.slider == nullptr) return false;
    panel_ = paramGroup_;
    paramSlider_ = s.slider;
    valueLabel_ = s.valueLabel;
    paramSlider_->SetMultiPressCallback(&OnParamMultiPress, 2);

    ui::SRadioGroupParams group;
    group.device = device_;
    group.parent = clientLayer_;
    group.itemWidth = kButtonWidth;
    // Centres the three buttons: in a layer 400 wide, 3 times 112 leaves 64, so they start at 32.
    // A layer narrower than 336 starts them at 0.
    group.position[0] = static_cast<int32_t>(std::max(0.0f, (width - 3 * kButtonWidth) / 2));
    group.position[1] = static_cast<int32_t>(kButtonsY);
    const char* widthText = data.band.form == fs::kWidthSlope       ? "S"
                            : data.band.form == fs::kWidthBandwidth ? "BW"
                                                                    : "Q";
    const struct {
        const char* key;
        const char* text;
    } items[] = {{"LBL__DESC_FREQ", nullptr}, {"LBL__GAIN", nullptr}, {nullptr, widthText}};
    // The index becomes the button's parameter number, so the items have to stay in the order of
    // the data's `values`: frequency, gain, width.
    for (int32_t i = 0; i < 3; ++i) {
        ui::SRadioGroupParams::Item item;
        item.click = &OnParamButton;
        item.userData = new SIDButtonUData(i, this);
        if (items[i].key != nullptr)
            item.text = LocalizedText(items[i].key);
        else
            item.text = util::WideFromUtf8(items[i].text);
        group.items.push_back(std::move(item));
    }
    if (ui::CreateRadioGroup(group) == nullptr) {
        // A group that was not made leaves user data behind in its items, and it is destroyed
        // here.
        for (auto& item : group.items)
            if (item.userData != nullptr) item.userData->Destroy();
        return false;
    }
    for (auto& item : group.items) {
        radios_.push_back(item.button);
        if (item.button != nullptr) item.button->SetValue(0, 0);
    }
    // The choice kept in the window data is lit again, so a re-made dialog shows the same
    // parameter.
    const auto lit = static_cast<size_t>(std::clamp(data.selectedButton, 0, 2));
    if (radios_[lit] != nullptr) radios_[lit]->SetValue(1, 0);
    return true;
}

bool CDSPFilterSetupDialog::RebuildGrid() {
    CWindowData* data = Data();
    if (data == nullptr || clientLayer_ == nullptr) return false;
    // Most refreshes change only the curves. The grid is made anew when the axes may have changed:
    // after a build, an undo or a zoom.
    if ((pending_ & kRebuildGrid) == 0) return true;
    DropCurves();
    // The grip first: the grid's last reference may take it and its record.
    DropGrip();
    if (grid_ != nullptr) {
        clientLayer_->Remove(grid_);
        grid_->Release();
        grid_ = nullptr;
    }
    gainBounds_ = fs::PlotGainBounds(data->band.kind, data->band.form, data->ranges[1][0],
                                     data->ranges[1][1]);
    const SDialogLayout layout = CurrentDialogLayout();
    ui::SPlotGridParams grid;
    grid.device = device_;
    grid.parent = clientLayer_;
    grid.width = static_cast<int32_t>(ui::WidthInUnits(clientLayer_));
    // A layer 600 high with a margin of 10 leaves 440 for the plot below the 150 of controls.
    grid.height = static_cast<int32_t>(ui::HeightInUnits(clientLayer_) - kControlsHeight -
                                       static_cast<float>(layout.margin));
    grid.position[0] = 0;
    grid.position[1] = kControlsHeight;
    grid.logarithmic = LogarithmicScale();
    grid.yMinimum = gainBounds_.lower;
    grid.yMaximum = gainBounds_.upper;
    grid.yDivisions = gainBounds_.divisions;
    grid.xMaximum = static_cast<int32_t>(data->plotRate / 2);
    grid.gripListener = &OnGripMoved;
    grid.gripUser = this;
    grid.gripValue[0] = data->band.frequency;
    grid.gripValue[1] = data->band.gain;
    gfx::IRenderableGroup* made = ui::CreatePlotGrid(grid);
    if (made == nullptr) return false;
    grid_ = made;
    // A reference of our own beside the layer's, matched by the Release in each place that drops
    // the grid.
    grid_->AddRef();
    std::copy(grid.plotSize, grid.plotSize + 2, innerSize_);
    std::copy(grid.origin, grid.origin + 2, innerOrigin_);
    grip_ = grid.grip;
    // Cleared only on success, so a failed attempt is made again at the next refresh.
    pending_ &= ~kRebuildGrid;
    return true;
}

// Each curve is removed from the grid and then released once for this dialog's own reference. Null
// curves are skipped, so calling it twice does no harm.
void CDSPFilterSetupDialog::DropCurves() {
    for (gfx::IRenderableGroup* group : {curve_.group, eqCurve_}) {
        if (group == nullptr) continue;
        if (grid_ != nullptr) grid_->Remove(group);
        group->Release();
    }
    curve_ = {};
    eqCurve_ = nullptr;
}

void CDSPFilterSetupDialog::RebuildCurve() {
    CWindowData* data = Data();
    if (data == nullptr || grid_ == nullptr) return;
    DropCurves();
    scale_.Update(LogarithmicScale() ? kLogScale : 0, innerSize_,
                  static_cast<int32_t>(data->plotRate));
    ui::SCurveParams c;
    c.parent = grid_;
    c.origin[0] = innerOrigin_[0], c.origin[1] = innerOrigin_[1];
    c.count = static_cast<int32_t>(std::trunc(scale_.columns));
    c.height = static_cast<int32_t>(std::trunc(scale_.rows));
    c.span = static_cast<float>(gainBounds_.upper - gainBounds_.lower);
    std::copy(data->colours[0], data->colours[0] + 4, c.lineColour);
    std::copy(data->colours[1], data->colours[1] + 4, c.fillColour);
    // The stored area alpha is replaced here, so only the red, green and blue of the area colour
    // matter for the fill.
    c.fillColour[3] = CurveAlpha();
    // The height of zero gain above the plot's bottom: with bounds of -15 and 15 and 300 rows it
    // is 300 * 15 / 30 = 150. Equal bounds would divide by zero, so they give 0.
    c.baseline = c.span != 0 ? std::trunc(scale_.rows) *
                                   std::fabs(static_cast<float>(gainBounds_.lower)) / c.span
                             : 0;
    c.value = &ui::GetCurveValue;
    c.user = &scale_.values;
    c.plainGroup = true;
    // The band alone: its response at the plot's rate (plus 20 Hz, so the
    // top column stays under the Nyquist frequency).
    const sfx::SFilterResponseRequest request = {0, &data->band,
                                                 static_cast<uint32_t>(data->stages)};
    const int32_t rate = scale_.sampleRate;
    scale_.sampleRate = rate + 20;
    curve_ = ui::DrawResponseCurve(scale_, c, &request);
    // The raised rate is meant for this one drawing and must not stay in the member.
    scale_.sampleRate = rate;
    if (data->fromEqualiser && data->preset != nullptr) {
        if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>()) {
            const float sx = ui::ScaleX() > 0 ? ui::ScaleX() : 1;
            const float size[2] = {innerSize_[0] / sx * sx, innerSize_[1]};
            eqCurve_ = player->InterfacePorts().PlayerPanels().CreateEqResponseCurve(
                data->preset, data->channel, size, innerOrigin_, c.span,
                static_cast<int32_t>(data->plotRate), true);
            // Ours as well as the grid's: DropCurves lets go of both.
            if (eqCurve_ != nullptr && grid_->Add(eqCurve_, 0) != 0) {
                eqCurve_->Release();
                eqCurve_ = nullptr;
            }
        }
    }
}

// Joins the dialog's title and the filter kind, so it has to run again whenever the kind may have
// changed. The mixed-case form is kept in titleShown_, and the upper-case form goes to the label.
void CDSPFilterSetupDialog::UpdateTitle() {
    CWindowData* data = Data();
    if (data == nullptr) return;
    WText title = LocalizedText(kTitleKey);
    const WText colon = util::WideFromUtf8(": ");
    title.append(colon.c_str(), colon.length());
    const util::WString kind = util::GetFilterTypeText(data->band.kind);
    title.append(kind.c_str(), kind.length());
    titleShown_ = title;
    util::MakeUpperWide(title);
    titleText_ = title;
    if (titleLabel_ != nullptr) {
        // The width is passed as unsigned, where a negative number would turn into a huge one,
        // hence the lower limit of 0.
        titleLabel_->SetText(titleText_.data, static_cast<uint32_t>(titleText_.length()),
                             static_cast<uint32_t>(std::max(titleWidth_, 0)));
        LayoutTitle(layoutMode_);
    }
}

// The value's colour and the slider's enabled state both follow whether the selected parameter may
// be edited.
void CDSPFilterSetupDialog::UpdateEditState() {
    CWindowData* data = Data();
    if (data == nullptr) return;
    const bool editable = data->IsEditable(data->selected);
    float colour[4];
    ui::GetThemeColour(editable ? ui::EThemeColour::CommonD : ui::EThemeColour::CommonA, colour, 1);
    if (valueLabel_ != nullptr) ui::SetTint(valueLabel_, colour);
    if (paramSlider_ != nullptr) paramSlider_->SetEnabled(editable ? 1 : 0);
}

void CDSPFilterSetupDialog::SelectParam(int32_t param) {
    CWindowData* data = Data();
    if (data == nullptr) return;
    data->selected = std::clamp(param, 0, 2);
    UpdateEditState();
    // The label edits the band's own field through this pointer, so typed text lands in the
    // working band before any check; OnEditDone does the checking.
    if (valueLabel_ != nullptr && data->IsEditable(data->selected))
        MakeLabelEditable(valueLabel_, data->Value(data->selected), 0);
    RefreshView(true);
}

// The inverse of SetSliderPosition. Both have to use the same spans and the same frequency scale,
// or the thumb would jump to another place after a drag.
void CDSPFilterSetupDialog::SyncSlider() {
    CWindowData* data = Data();
    if (data == nullptr || paramSlider_ == nullptr) return;
    const float value = *data->Value(data->selected);
    int32_t position = 0;
    if (data->selected == kParamFrequency) {
        position = fs::PositionOfFrequency(value, TopFrequency(), LogarithmicScale());
    } else if (data->selected == kParamWidth) {
        position = fs::PositionOfValue(
            value, fs::WidthSpan(data->band.form, data->ranges[2][0], data->ranges[2][1]));
    } else {
        position = fs::PositionOfValue(value, {data->ranges[1][0], data->ranges[1][1]});
    }
    paramSlider_->SetValue(position, 0);
}

void CDSPFilterSetupDialog::RefreshView(bool move_slider) {
    CWindowData* data = Data();
    if (data == nullptr) return;
    // Written as a negated comparison so that a value that is not a number becomes 0 along with
    // negative ones.
    if (data->selected == kParamWidth && !(data->band.value >= 0.0f)) data->band.value = 0;
    const float value = *data->Value(data->selected);
    ui::SetLabelValueF(valueLabel_,
                       data->selected == kParamFrequency ? ui::kFormatWhole : ui::kFormat3Decimals,
                       value);
    if (!RebuildGrid()) return;
    RebuildCurve();
    if (grip_ != nullptr) {
        const float at[2] = {data->band.frequency, data->band.gain};
        grip_->SetValue(at);
    }
    // A drag of the slider itself arrives here with false, so the thumb is not moved under the
    // finger.
    if (move_slider) SyncSlider();
    // Remembers the band as last drawn, which OnEditDone falls back on. A failed grid returns
    // earlier and leaves the previous one.
    shown_ = data->band;
}

float* CDSPFilterSetupDialog::ShownValue(int32_t param) {
    switch (param) {
        case kParamFrequency:
            return &shown_.frequency;
        case kParamGain:
            return &shown_.gain;
        default:
            return &shown_.value;
    }
}

void CDSPFilterSetupDialog::SetSliderPosition(int32_t position) {
    CWindowData* data = Data();
    if (data == nullptr || !data->IsEditable(data->selected)) return;
    position = std::clamp(position, 0, fs::kSliderSteps);
    if (data->selected == kParamFrequency) {
        const float f = fs::FrequencyOfPosition(position, TopFrequency(), LogarithmicScale());
        // On a step that does not change the frequency enough, nothing is applied or redrawn.
        if (!fs::FrequencyDiffers(data->band.frequency, f)) return;
        data->band.frequency = f;
    } else if (data->selected == kParamWidth) {
        data->band.value = fs::ValueOfPosition(
            position, fs::WidthSpan(data->band.form, data->ranges[2][0], data->ranges[2][1]));
    } else {
        data->band.gain = fs::ValueOfPosition(position, {data->ranges[1][0], data->ranges[1][1]});
    }
    // The work waits for the next tick, so several moves between two ticks cost one Apply and one
    // redraw. kMoveSlider is left out because the slider is already where the user put it.
    pending_ |= kApply | kRefresh;
}

void CDSPFilterSetupDialog::ResetParam() {
    CWindowData* data = Data();
    if (data == nullptr || !data->IsEditable(data->selected)) return;
    // Frequency has no neutral value to return to.
    if (data->selected == kParamFrequency) return;
    if (data->selected == kParamGain)
        data->band.gain = fs::NeutralGain(data->ranges[1][0], data->ranges[1][1]);
    else
        data->band.value =
            fs::NeutralWidth(data->band.form, data->ranges[2][0], data->ranges[2][1]);
    pending_ |= kApply | kRefresh;
    // Shows the new value at once. The tick then applies it and draws again, this time with the
    // equaliser's curve taken from the changed preset.
    RefreshView(true);
}

void CDSPFilterSetupDialog::MoveGrip(float frequency, float gain) {
    CWindowData* data = Data();
    if (data == nullptr) return;
    // Infinities and values that are not numbers are refused before they reach the band.
    if (!std::isfinite(frequency) || !std::isfinite(gain)) return;
    data->band.frequency = frequency;
    data->band.gain = gain;
    // The slider has to follow here, since the grip may have changed the parameter it shows.
    pending_ |= kRefresh | kApply | kMoveSlider;
}

void CDSPFilterSetupDialog::Zoom(int32_t frequency) {
    CWindowData* data = Data();
    if (data == nullptr || frequency <= 0) return;
    // The argument is the wanted right edge and the rate is twice that: 10000 gives a rate of
    // 20000, and RebuildGrid halves it back to an axis ending at 10000.
    data->plotRate = static_cast<uint32_t>(frequency) * 2;
    pending_ |= kRebuildGrid | kRefresh | kApply;
}

uint32_t CDSPFilterSetupDialog::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    const bool tick = event != nullptr && event->type == kWindowTick;
    // The base class goes first, and after an answer of 0 no member may be touched.
    const uint32_t answer = IDialogWindow::OnWindowEvent(event);
    // A closed event deleted this dialog.
    if (answer == 0 || !tick) return answer;
    CWindowData* data = Data();
    if (data == nullptr) return answer;
    if ((pending_ & kApply) != 0) {
        // The bit is cleared before the call, so a request made during Apply survives and is
        // served later. Applying precedes the refresh because the equaliser's curve reads the
        // preset.
        pending_ &= ~kApply;
        data->Apply();
    }
    if ((pending_ & kRefresh) != 0) {
        const bool move = (pending_ & kMoveSlider) != 0;
        pending_ &= ~(kRefresh | kMoveSlider);
        RefreshView(move);
    }
    return answer;
}

void CDSPFilterSetupDialog::OnEditDone(void*) {
    CWindowData* data = Data();
    if (data == nullptr) return;
    // A text that gives no finite number keeps the value shown before.
    for (int32_t param = 0; param < 3; ++param)
        if (!std::isfinite(*data->Value(param))) *data->Value(param) = *ShownValue(param);
    if (data->selected == kParamFrequency)
        data->band.frequency = fs::TypedFrequency(data->band.frequency);
    // A typed negative width is 0, as the view shows it.
    if (data->selected == kParamWidth && !(data->band.value >= 0.0f)) data->band.value = 0;
    // Applied first: the equaliser's curve is drawn from the preset.
    data->Apply();
    RefreshView(true);
}

IDialogWindow* CDSPFilterSetupDialog::OpenSettings() {
    CWindowData* data = Data();
    // One child at a time; a second press while the advanced dialog is open does nothing.
    if (data == nullptr || !data->CanChooseKind() || GetChildDialog() != nullptr) return nullptr;
    IDialogWindow* child = ShowDialog(new (std::nothrow) CDSPFilterAdvancedSetupDialog(nullptr));
    if (child == nullptr) return nullptr;
    AttachChild(child);
    DialogHost().HapticFeedback();
    return child;
}

void CDSPFilterSetupDialog::OnParamSlider(int32_t value, gfx::IRenderable* slider) {
    if (CDSPFilterSetupDialog* self = FilterDialogOf(slider)) self->SetSliderPosition(value);
}

void CDSPFilterSetupDialog::OnParamMultiPress(uint32_t count, gfx::IGUISlider* slider) {
    if (count < 2) return;
    if (CDSPFilterSetupDialog* self = FilterDialogOf(slider)) self->ResetParam();
}

void CDSPFilterSetupDialog::OnParamButton(int32_t value, gfx::IRenderable* button) {
    auto* item = dynamic_cast<gfx::IGUIButton*>(button);
    auto* ud = item != nullptr ? dynamic_cast<SIDButtonUData*>(item->GetUserData()) : nullptr;
    auto* self = ud != nullptr ? dynamic_cast<CDSPFilterSetupDialog*>(ud->dialog) : nullptr;
    CWindowData* data = self != nullptr ? self->Data() : nullptr;
    if (data == nullptr) return;
    // Pressing the lit button switches it off, which arrives as 0.
    if (value == 0) {
        // One parameter is always selected.
        item->SetValue(1, 0);
        return;
    }
    if (ud->param == data->selectedButton) return;
    const auto previous = static_cast<size_t>(std::clamp(data->selectedButton, 0, 2));
    // The previously lit button is put out by hand, and selectedButton moves on only afterwards
    // because it names that button.
    if (previous < self->radios_.size() && self->radios_[previous] != nullptr)
        self->radios_[previous]->SetValue(0, 1);
    data->selectedButton = ud->param;
    self->SelectParam(ud->param);
    DialogHost().HapticFeedback();
}

void CDSPFilterSetupDialog::OnScaleSlider(int32_t value, gfx::IRenderable* slider) {
    if (CDSPFilterSetupDialog* self = FilterDialogOf(slider)) self->Zoom(value);
}

void CDSPFilterSetupDialog::OnGripMoved(float x, float y, void* dialog) {
    // The grip hands back the plain pointer it was given as gripUser. That holds only because
    // DropGrip makes the grip forget it before the dialog or the grid goes.
    if (auto* self = static_cast<CDSPFilterSetupDialog*>(dialog)) self->MoveGrip(x, y);
}

void CDSPFilterSetupDialog::OnSettingsButton(int32_t, gfx::IRenderable* button) {
    if (CDSPFilterSetupDialog* self = FilterDialogOf(button)) self->OpenSettings();
}

}  // namespace ovix::mp
