/*
 * Edits the playback tempo and pitch as cents and sends each change to the player as a ratio. The
 * cents in the window data are the master values: sliders, arrows, typed texts and double presses
 * all end up there, and Refresh limits them, derives the ratios, redraws the rows and applies the
 * result. The keep-tone flag is the exception, as its handlers hand it to the player themselves.
 * The window data also holds the opening values, which Cancel needs, and handles the bar's
 * buttons, so it works without the rows.
 */
#include "ui/dsp/chain/tempo_pitch_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kPitchTitleKey = "DLG_STGS__PITCH_TITLE";
// 1200 / log10(2): cents per decade of ratio.
constexpr double kCentsPerDecade = 3986.3137;
constexpr const char* kCentsFont = "DigitalExpUpright56";
constexpr float kCentsFontSize = 56;
// The full width; BuildCentsRow narrows the box when the row has no room for it beside the arrows.
constexpr float kCentsBoxWidth = 240;
// Two arrows at each side of the box, within the narrow layout's width.
constexpr float kArrowSize = 56;
constexpr float kArrowGap = 4;
// The arrows' steps, in the order of SCentsRow::arrows.
constexpr float kArrowSteps[4] = {100, 1, -1, -100};
// The arrows' object names ("But[TEMPO+100]" ...), by row and step.
constexpr const char* kArrowTags[2][4] = {{"TEMPO+100", "TEMPO+1", "TEMPO-1", "TEMPO-100"},
                                          {"PITCH+100", "PITCH+1", "PITCH-1", "PITCH-100"}};

// A ratio within 1e-6 of 1 (relative) is neutral.
bool IsNeutral(float x) { return std::fabs(x - 1.0f) <= 1e-6f * std::max(std::fabs(x), 1.0f); }

// Cents within the dialog's limits, a NaN taken as none.
float LimitedCents(float cents) {
    // The NaN test has to come first: std::clamp compares with less-than, which is false for NaN,
    // and would hand the NaN back.
    return std::isnan(cents)
               ? 0.0f
               : std::clamp(cents, -CTempoPitchDialog::kCentsLimit, CTempoPitchDialog::kCentsLimit);
}

// The ratio of `cents`; cents within 1e-6 of none become none, ratio 1.
float SnappedRatio(float& cents) {
    // Writes the snapped value back through the reference, so the field and the ratio agree. A
    // rest such as 0.0000005 cents becomes exactly 0 and 1.
    if (std::fabs(cents) > 1e-6f) return CTempoPitchDialog::RatioOfCents(cents);
    cents = 0;
    return 1;
}

CPlayerDsp* PitchPlayer() { return GetRunningPlayerPart<CPlayerDsp>(); }
// The tempo and pitch as the settings hold them, of the player PitchPlayer
// answered.
const SSettingsBlock& PitchSettings() {
    // The core is used without a null check, so call this only after PitchPlayer has answered a
    // player.
    return GetRunningPlayerPart<CPlayerCore>()->CorePorts().Settings();
}

// The dialog's button bar: Cancel and Done twice as wide as Undo.
IDialogWindow::SButtonBar PitchButtonBar(std::array<IDialogWindow::SButtonDesc, 3>& b) {
    b[0].type = IDialogWindow::kButtonCancel;
    b[0].variant = 2;
    b[1].type = IDialogWindow::kButtonUndo;
    b[1].variant = 1;
    b[2].type = IDialogWindow::kButtonDone;
    b[2].variant = 2;
    // The bar keeps a pointer into b, which must outlive the InitWindow call.
    return {static_cast<uint32_t>(b.size()), b.data()};
}

}  // namespace

float CTempoPitchDialog::CentsOfRatio(float ratio) {
    // Written as a negated comparison so that NaN takes this way out too, as it would not with
    // "ratio <= 0".
    if (!(ratio > 0.0f)) return -kCentsLimit;
    // Ratio 2 gives 0.30103 * 3986.3137, about 1200 cents. The result is not limited here; Refresh
    // does that.
    return static_cast<float>(std::log10(static_cast<double>(ratio)) * kCentsPerDecade);
}

float CTempoPitchDialog::RatioOfCents(float cents) {
    // The factor is 1/1200, one octave being 1200 cents: 1200 gives 2 and -1200 gives 0.5.
    return static_cast<float>(std::pow(2.0, static_cast<double>(cents * 0.00083333335f)));
}

// Positions run from 0 to 10000, linear in the ratio and not in cents. The middle, 5000, is ratio
// 1.6652, about 883 cents.
float CTempoPitchDialog::CentsFromPos(const SFields& f, int32_t position) {
    const float ratio =
        f.ratioMin + static_cast<float>(position) * 0.0001f * (f.ratioMax - f.ratioMin);
    return CentsOfRatio(ratio);
}

int32_t CTempoPitchDialog::RatioPos(const SFields& f, float ratio) {
    // The inverse of CentsFromPos. Ratio 1 lies at about 2502, a quarter of the way along, because
    // the range reaches much further above 1 than below it.
    return general::SliderPos((ratio - f.ratioMin) * 10000.0 / (f.ratioMax - f.ratioMin), 1.0, 0.0);
}

CTempoPitchDialog::CWindowData::~CWindowData() {
    // Runs when the window data goes, whichever button closed the dialog, so the tempo settings
    // are marked even if nothing was changed. The player may be gone by then.
    if (CPlayerCore* core = GetRunningPlayerPart<CPlayerCore>())
        core->SetDirtyFlag(settings::kAreaDspTempo);
}

void CTempoPitchDialog::CWindowData::OnDone(IDialogWindow*) {
    CPlayerDsp* player = PitchPlayer();
    if (player == nullptr) return;
    // Judges the values the player's settings hold, not the dialog's fields.
    const bool neutral =
        IsNeutral(PitchSettings().TempoValue) && IsNeutral(PitchSettings().TempoValuePS);
    // The second case matters when the dialog opens on stored values that are not neutral and Done
    // is pressed without an edit: no Refresh has applied anything, so the effect is still off.
    if (player->DspOptions().tempoEnabled && neutral)
        player->SetTempoEnabled(false);
    else if (!player->DspOptions().tempoEnabled && fields.enableOnDone && !neutral)
        player->SetTempoEnabled(true);
}

void CTempoPitchDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    fields.tempoCents = 0;
    fields.pitchCents = 0;
    // Must be cleared before Refresh, which would otherwise derive the pitch from the tempo.
    // Refresh does not send this flag, so the player gets it separately.
    fields.keepTone = false;
    if (CPlayerDsp* player = PitchPlayer()) player->SetTempoKeepPitch(false);
    if (auto* self = dynamic_cast<CTempoPitchDialog*>(dialog)) self->Refresh(true, true);
}

void CTempoPitchDialog::CWindowData::OnCancel(IDialogWindow*) {
    CPlayerDsp* player = PitchPlayer();
    if (player == nullptr) return;
    // Refresh can switch the effect on but not off, so only an opening with the effect off needs
    // its state put back.
    if (!fields.initiallyEnabled) player->SetTempoEnabled(false);
    player->SetTempoValue(fields.initialTempoRatio);
    player->SetPitchValue(fields.initialPitchRatio);
    player->SetTempoKeepPitch(fields.initialKeepTone);
}

CTempoPitchDialog::CTempoPitchDialog(IGUIWindowData* data, const void* params) {
    CWindowData* made = nullptr;
    // Fields are read from the player only for a new opening. When existing data is passed in, its
    // edited and opening values stay, so Cancel still returns to the first opening.
    if (data == nullptr) {
        made = new CWindowData();
        SFields& f = made->fields;
        if (CPlayerDsp* p = PitchPlayer()) {
            f.tempoRatio = f.initialTempoRatio = PitchSettings().TempoValue;
            f.pitchRatio = f.initialPitchRatio = PitchSettings().TempoValuePS;
            f.tempoCents = CentsOfRatio(f.tempoRatio);
            f.pitchCents = CentsOfRatio(f.pitchRatio);
            f.initiallyEnabled = p->DspOptions().tempoEnabled;
            f.keepTone = f.initialKeepTone = p->DspOptions().tempoSaveTone;
        }
        const auto* open = static_cast<const TempoPitchDialog::SParams*>(params);
        f.enableOnDone = open != nullptr && open->flag != 0;
    }
    TakeData(data, made);
}

bool CTempoPitchDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    std::array<SButtonDesc, 3> buttons;
    SButtonBar bar = PitchButtonBar(buttons);
    return InitWindow(kWindowId, kPitchTitleKey, &bar, &CreateFromWindowData);
}

ovix::gfx::IGUIItem* CTempoPitchDialog::ToneSwitch() const {
    // Build adds a single switch row, so the first switch is the tone's.
    return switches_.empty() ? nullptr : switches_.front().item;
}

// Builds one cents row: a title, a value box in the middle and two arrows at each side. The
// parameter cents points at the window data field that the label edits, so that data must outlive
// the label.
bool CTempoPitchDialog::BuildCentsRow(float* cents, SCentsRow& out) {
    out = {};
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (row == nullptr || row->rowLayer == nullptr) {
        delete row;
        return false;
    }
    // The row's own size first: the list places the rows after it by it.
    const float rowHeight = ui::LayoutBoxHeight(row->rowLayer);
    const float width = ui::LayoutBoxWidth(row->rowLayer);
    const float boxHeight = kCentsFontSize + 2;
    // The larger of two row heights plus 2 and the 58-high box plus 40. With a row height of 40
    // that is max(82, 98) = 98.
    const float height = std::max(2.0f * rowHeight + 2, boxHeight + 40);
    const float size[2] = {width, height};
    row->SetHeight(size);
    const float none[2] = {0, 0};
    SetEntryTexts(row, "", nullptr, none, 1);
    ui::CreateTextLabel(row->rowLayer, "DLG_PITCH__VALUE_TITLE", ui::kMargin, -ui::kMargin);

    // The box as wide as the arrows leave it within the row, a gap from each
    // edge (the narrow layout's row is narrower than two pairs and the whole
    // box: the arrows ran past the row's edge and over each other).
    const float side = 2 * kArrowSize + 3 * kArrowGap;
    // Each side needs 2 * 56 + 3 * 4 = 124. A row 600 wide leaves room for the full 240; one 400
    // wide gives 400 - 248 = 152.
    const float boxWidth = std::min(kCentsBoxWidth, width - 2 * side);
    ui::SValueBoxParams box;
    box.parent = row->rowLayer;
    box.background = true;
    box.size[0] = boxWidth;
    box.size[1] = boxHeight;
    box.position[0] = (width - boxWidth) / 2;
    box.position[1] = (height - boxHeight) / 2;
    ovix::gfx::IRenderableGroup* layer = ui::CreateValueBox(box);
    if (layer == nullptr) return false;
    float colour[4];
    ui::GetThemeColour(ui::EThemeColour::CommonD, colour);
    out.cents = ui::NewFontLabel(ui::GuiManagerOf(GetDevice()), kCentsFont, kCentsFontSize, colour);
    if (out.cents == nullptr) return false;
    out.cents->SetName("Lbl[CENTS]");
    // The box holds the label from here on.
    layer->Add(out.cents, 0);
    MakeLabelEditable(out.cents, cents, ui::kFormatWhole);

    // Up arrows at the box's left (100, then 1), down arrows at its right.
    const float left = box.position[0] - kArrowGap, right = left + boxWidth + 2 * kArrowGap;
    // In a row 400 wide the box starts at 124, so left is 120 and right 280. The arrows then start
    // at 4, 64, 280 and 340, and the last one ends at 396, a gap from the edge.
    const float xs[4] = {left - 2 * kArrowSize - kArrowGap, left - kArrowSize, right,
                         right + kArrowSize + kArrowGap};
    for (size_t i = 0; i < out.arrows.size(); ++i) {
        ui::SButtonParams b;
        b.device = GetDevice();
        b.parent = row->rowLayer;
        // The row is recognised by the address of out, so the caller must pass the member itself,
        // not a copy.
        b.tag = kArrowTags[&out == &pitchCents_ ? 1 : 0][i];
        b.click = &OnArrow;
        b.owner = this;
        b.x = static_cast<int32_t>(std::max(xs[i], 0.0f));
        b.y = static_cast<int32_t>((height - kArrowSize) / 2);
        b.frames[0].file = "button_arrow_bg_off.png";
        b.frames[1].file = b.frames[2].file = "button_arrow_bg_on.png";
        b.icons[0].file = "button_arrow_off.png";
        b.icons[1].file = b.icons[2].file = "button_arrow_sel.png";
        for (ui::SImageRequest& r : b.frames) r.size[0] = r.size[1] = kArrowSize;
        for (ui::SImageRequest& r : b.icons) r.size[0] = r.size[1] = kArrowSize;
        // One arrow picture serves both directions; the negative steps show it flipped.
        b.flipIcons = kArrowSteps[i] < 0;
        out.arrows[i] = ui::CreateButton(b);
        if (out.arrows[i] == nullptr) return false;
        // Of reads the dialog back from this pointer when OnArrow runs.
        out.arrows[i]->SetUserData(new UserDataPtr(this));
    }
    return true;
}

bool CTempoPitchDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || StartRows() == nullptr) return false;
    SFields& f = d->fields;
    // The slider rows are emptied first, so pointers from an earlier build do not remain if this
    // one fails halfway.
    tempo_ = pitch_ = {};
    if (!AddSlider(nullptr, "TEMPO",
                   general::KeyAndUnit("DLG_PITCH__TEMPO_TITLE", util::kUnitPercent),
                   &OnTempoSlider, tempo_) ||
        !BuildCentsRow(&f.tempoCents, tempoCents_) ||
        !AddSlider(nullptr, "PITCH",
                   general::KeyAndUnit("DLG_PITCH__PITCH_TITLE", util::kUnitPercent),
                   &OnPitchSlider, pitch_) ||
        !BuildCentsRow(&f.pitchCents, pitchCents_))
        return false;
    for (general::SSliderRow* row : {&tempo_, &pitch_})
        row->slider->SetMultiPressCallback(&OnSliderMultiPress, 2);
    // The ratio labels edit the ratio fields directly; OnEditDone then carries a typed ratio over
    // to the cents.
    MakeLabelEditable(tempo_.valueLabel, &f.tempoRatio, ui::kFormat4Decimals);
    MakeLabelEditable(pitch_.valueLabel, &f.pitchRatio, ui::kFormat4Decimals);
    if (AddSwitchRow("DLG_PITCH__TONE_TITLE", nullptr, general::SBoundFlag{&f.keepTone, nullptr},
                     nullptr) == nullptr)
        return false;
    // Shows the opening values without applying them, so merely opening the dialog does not switch
    // the tempo effect on. It also takes the first snapshot for OnEditDone.
    Refresh(false, true);
    return true;
}

// The label shows the amount without its sign, and the colour tells the rest: -250 appears as 250
// in the alternative colour. A pitch that follows the tempo has that colour for either sign.
void CTempoPitchDialog::ShowCents(const SCentsRow& row, float cents, bool alternative) {
    if (row.cents == nullptr) return;
    float colour[4];
    ui::GetThemeColour(
        alternative || cents < 0 ? ui::EThemeColour::CommonS : ui::EThemeColour::CommonD, colour);
    ui::SetTint(row.cents, colour);
    ui::SetLabelValue(row.cents, ui::kFormatWhole,
                      static_cast<int32_t>(std::lround(std::fabs(cents))));
}

// The ratios are recomputed from the cents on each call, so a caller must change the cents; a
// ratio set alone would be overwritten.
void CTempoPitchDialog::Refresh(bool apply, bool moveSliders) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    float& t = f.tempoCents;
    t = LimitedCents(t);
    f.tempoRatio = SnappedRatio(t);
    float& p = f.pitchCents;
    // The tempo is limited and snapped before this, so its negative is within the limits as well.
    // With the tone kept, 1200 cents of tempo give -1200 of pitch, that is ratios 2 and 0.5.
    p = f.keepTone ? -t : LimitedCents(p);
    f.pitchRatio = SnappedRatio(p);
    ShowCents(tempoCents_, t, false);
    ShowCents(pitchCents_, p, f.keepTone);
    ui::SetLabelValueF(tempo_.valueLabel, ui::kFormat4Decimals, f.tempoRatio);
    ui::SetLabelValueF(pitch_.valueLabel, ui::kFormat4Decimals, f.pitchRatio);
    // Left out while the user drags a slider, as the slider is already where the finger put it.
    if (moveSliders) general::MoveSlider(tempo_.slider, RatioPos(f, f.tempoRatio));
    // The pitch follows the tempo while the tone is kept: its slider is
    // drawn in the alternative colour and takes no moves.
    if (pitch_.slider != nullptr) {
        float colour[4];
        ui::GetThemeColour(f.keepTone ? ui::EThemeColour::CommonS : ui::EThemeColour::SliderDefault,
                           colour);
        ui::SetTint(pitch_.slider, colour);
        // A kept tone moves the pitch slider even during a tempo drag, because the pitch changes
        // with it.
        if (moveSliders || f.keepTone)
            general::MoveSlider(pitch_.slider, RatioPos(f, f.pitchRatio));
    }
    ReadSwitches();
    // Taken after the limiting and before the early return, so OnEditDone compares with the values
    // shown last, applied or not.
    beforeEdit_ = f;
    if (!apply) return;
    CPlayerDsp* player = PitchPlayer();
    if (player == nullptr) return;
    // Any applied change switches the effect on, even one that leads back to neutral; OnDone
    // switches it off again in that case.
    if (!player->DspOptions().tempoEnabled) player->SetTempoEnabled(true);
    player->SetTempoValue(f.tempoRatio);
    player->SetPitchValue(f.pitchRatio);
}

// An edit writes straight into one of the four bound fields without saying which, so the field is
// found by comparing with the snapshot Refresh took.
void CTempoPitchDialog::OnEditDone(void*) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SFields& f = d->fields;
    const SFields& was = beforeEdit_;
    // A text that gives no finite number is refused.
    f.tempoRatio = dspdialogs::FiniteOr(f.tempoRatio, was.tempoRatio);
    f.pitchRatio = dspdialogs::FiniteOr(f.pitchRatio, was.pitchRatio);
    f.tempoCents = dspdialogs::FiniteOr(f.tempoCents, was.tempoCents);
    f.pitchCents = dspdialogs::FiniteOr(f.pitchCents, was.pitchCents);
    // Refresh works from the cents, so a typed ratio has to be converted first or it would be
    // lost. Typing 1.5 gives about 702 cents; typing 5 gives about 2786, which Refresh limits to
    // 1900 and shows as ratio 2.9966.
    if (f.tempoRatio != was.tempoRatio) f.tempoCents = CentsOfRatio(f.tempoRatio);
    if (f.pitchRatio != was.pitchRatio) f.pitchCents = CentsOfRatio(f.pitchRatio);
    Refresh(true, true);
}

void CTempoPitchDialog::OnSwitched(const SSwitch&) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // Refresh sends only the two ratios, so the flag goes to the player here. Switching it on at
    // 300 cents of tempo sets the pitch to -300; switching it off leaves the pitch at -300, now
    // free to change.
    if (CPlayerDsp* player = PitchPlayer()) player->SetTempoKeepPitch(d->fields.keepTone);
    Refresh(true, true);
}

void CTempoPitchDialog::OnTempoSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CTempoPitchDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    d->fields.tempoCents = CentsFromPos(d->fields, value);
    // The sliders are not moved, since this one is being dragged; Refresh still moves the pitch
    // slider when the tone is kept.
    self->Refresh(true, false);
}

void CTempoPitchDialog::OnPitchSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = Of<CTempoPitchDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    // With the tone kept the pitch comes from the tempo, so a drag here changes nothing.
    if (d == nullptr || d->fields.keepTone) return;
    d->fields.pitchCents = CentsFromPos(d->fields, value);
    self->Refresh(true, false);
}

void CTempoPitchDialog::OnSliderMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider) {
    // Two or more presses set the slider's value back to 0 cents.
    if (count < 2) return;
    auto* self = Of<CTempoPitchDialog>(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    if (slider == self->tempo_.slider)
        d->fields.tempoCents = 0;
    else if (slider == self->pitch_.slider && !d->fields.keepTone)
        d->fields.pitchCents = 0;
    else
        return;
    // Here the sliders do move, because the pressed one has to jump to the neutral position.
    self->Refresh(true, true);
}

void CTempoPitchDialog::OnArrow(int32_t, ovix::gfx::IRenderable* button) {
    auto* self = Of<CTempoPitchDialog>(button);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    // Both rows share this callback, so the pressed button is looked up in each; its index there
    // selects the step.
    for (const auto& [row, cents] : {std::pair{&self->tempoCents_, &d->fields.tempoCents},
                                     std::pair{&self->pitchCents_, &d->fields.pitchCents}}) {
        for (size_t i = 0; i < row->arrows.size(); ++i) {
            if (row->arrows[i] != button) continue;
            *cents = std::round(*cents + kArrowSteps[i]);
            self->Refresh(true, true);
            DialogHost().HapticFeedback();
            return;
        }
    }
}

}  // namespace ovix::mp
