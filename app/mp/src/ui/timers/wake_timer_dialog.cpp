/*
 * Builds the wake timer dialog and writes its values into the controls. Build makes the rows for
 * weekdays, time and duration, adds one for gain when the data has volume control on, and then has
 * the data refresh everything. The settings live in the window data, while the dialog keeps
 * borrowed pointers to the labels and sliders its rows hold. Those pointers are cleared on each
 * rebuild, and the code that uses them has to allow for null. ShowWakeValues is the path from data
 * to screen; OnEditDone takes typed values the other way.
 */
#include "ui/timers/wake_timer_dialog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/timers/time_controls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/controls/sliders.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

namespace gfx = ovix::gfx;

constexpr const char* kWakeTitleKey = "LBL__START_TIMER";
// Parameter kinds of the captions: hours and minutes, and minutes.
constexpr uint32_t kClockParamKind = 8;
constexpr uint32_t kMinutesParamKind = 5;
// The time row: caption, the up arrows, the clock box, the down arrows, each
// below the one before (the caption stood beside the hour's up arrow, a
// longer one under it).
constexpr float kTimeRowHeight = 280;
constexpr float kClockBoxSize[2] = {240, 95};
// Measured from the row's bottom edge: the down arrows fill 45 to 95, the box 95 to 190 and the up
// arrows 190 to 240, with the caption at 280 - 35 = 245. A change to one of these sizes has to
// keep the others apart.
constexpr float kClockBoxY = 95;
constexpr float kArrowSize = 50;
constexpr float kSliderRowHeight = 100;
constexpr float kSliderLabelLift = 50;
constexpr float kWeekdayRowHeight = 100;
// The caption's baseline below a tall row's top edge.
constexpr float kCaptionDrop = 35;

// A label in a font of the GUI, coloured as the theme's text, added to
// `parent`; null when it cannot be made.
gfx::IGUITextLabel* WakeLabel(gfx::IDevice* device, gfx::IRenderableGroup* parent, const char* name,
                              const char* font, float size) {
    float colour[4];
    ui::GetThemeColour(ui::EThemeColour::CommonD, colour, 1);
    // Holds the reference while Add can still fail, so that the early return releases the label.
    ovix::auto_deref_ptr<gfx::IGUITextLabel> label(
        ui::NewFontLabel(ui::GuiManagerOf(device), font, size, colour));
    if (!label) return nullptr;
    label->SetName(name);
    if (parent->Add(label.get(), 0) != 0) return nullptr;
    return label.detach();  // the parent's reference now
}

// The box a label needs for a text, then the text emptied: sized on it.
void SizeOn(gfx::IGUITextLabel* label, const char* text) {
    ui::SetLabelText(label, text, 0);
    const float w = label->GetTextWidth();
    const float* size = label->GetTextSize();
    // Fixes the box at the size of the sample text. The sample itself stays in the label until the
    // caller sets another text.
    label->SetBoxes(0, 0, w, size != nullptr ? size[1] : 0);
}

// Adds a row and then stretches it to `height`. Null means the row or its layer could not be made,
// and callers give up the build on it.
ListView::ListEntry* TallRow(IListViewDialog* dialog, ListView* view, const char* name,
                             float height) {
    const float none[2] = {0, 0};
    ListView::ListEntry* row =
        dialog->AddListEntry(name, "", nullptr, nullptr, nullptr, nullptr, none, 0);
    if (row == nullptr || row->rowLayer == nullptr) return nullptr;
    const float size[2] = {view->GetRowWidth(), height};
    row->SetHeight(size);
    // The row is already in the list when its height changes, so the list has to fit it again.
    view->RefitEntry(row);
    // Rows lay out from their bottom edge: the caption goes to the top.
    if (row->firstLabel != nullptr) {
        const ovix::gfx::vec3* at = row->firstLabel->GetPosition();
        ui::SetXY(row->firstLabel, at != nullptr ? at->x : ui::kMargin, height - kCaptionDrop);
    }
    return row;
}

// The weekday names over the seven switches, each within its switch's share
// of the row: the whole names where all fit, else the short ones
// ("LBL__WDAY_SHORT_%d"; without a short text, the name fitted with full
// stops). The whole names of a narrow row ran into one another.
void FitWeekdayNames(const ui::SRadioGroupParams& group) {
    const size_t count = group.items.size();
    // Also keeps the division by `count` below from meeting a zero.
    if (count == 0 || group.parent == nullptr) return;
    // What one switch may use: with a layout width of 700 and a margin of 10, seven days get 680 /
    // 7 - 5, about 92 each.
    const float share =
        (ui::LayoutBoxWidth(group.parent) - 2 * ui::kMargin) / count - ui::kMargin / 2;
    // One name that is too wide turns all of them to the short form, so a row does not mix the
    // two.
    bool fits = true;
    for (const auto& item : group.items)
        if (item.label != nullptr && item.label->GetTextWidth() > share) fits = false;
    if (fits) return;
    for (size_t day = 0; day < count; ++day) {
        gfx::IGUITextLabel* label = group.items[day].label;
        if (label == nullptr) continue;
        char key[24];
        std::snprintf(key, sizeof key, "LBL__WDAY_SHORT_%d", static_cast<int>(day % 7));
        std::string text = SetupText(key);
        // A text equal to its own key counts as missing; the whole name is then used and cut to
        // the width given below.
        if (text == key) text = util::ToUtf8(group.items[day].text);
        const util::WString wide = util::WideFromUtf8(text.c_str());
        // A row narrower than its margins makes `share` negative, and converting a negative float
        // to unsigned is undefined, hence the floor of 0.
        label->SetText(wide.data, static_cast<uint32_t>(wide.length()),
                       static_cast<uint32_t>(std::max(share * ui::ScaleX(), 0.0f)));
        // Centred over its switch again, as the label's layout places it.
        if (label->refreshHook != nullptr) label->refreshHook(label, label->refreshData);
    }
}

}  // namespace

// The undo button runs OnNowButton here; cancel and done get no handler of their own.
CWakeTimerDialog::CWakeTimerDialog(IGUIWindowData* data) : TDialogOnData(data) {
    bar_[0].type = kButtonCancel;
    bar_[1].type = kButtonUndo;
    bar_[1].onPress = &WakeTimerDialog::OnNowButton;
    bar_[2].type = kButtonDone;
}

// Registers the opener under the same window id as the dialog class, and takes both back when `on`
// is false.
void CWakeTimerDialog::Register(bool on) {
    TDialogOnData::Register(on);
    const DialogOpener opener = [] { return WakeTimerDialog::Show(); };
    RegisterDialogOpener(kWindowId, on ? opener : nullptr);
}

// Null when the window data is absent or of another type.
CWakeTimerDialog::CWindowData* CWakeTimerDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool CWakeTimerDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    // Opened while the interface is hidden (a wake-up): the tall header.
    if (!DialogHost().IsUiVisible()) SetFlags(GetFlags() | kTallHeader);
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    return InitWindow(WakeTimerDialog::kWindowId, kWakeTitleKey, &bar, &CreateFromWindowData);
}

bool CWakeTimerDialog::Build() {
    CWindowData* data = Data();
    ListView* view = EnsureShownListView();
    if (data == nullptr || view == nullptr) return false;
    // Read before the rows go and put back at the end, so a rebuild keeps the list's scroll
    // position.
    const int32_t top = view->GetTopIndex();
    view->RemoveAllEntries();
    // These pointed into the rows just removed. The gain row may not come back, so its pointers
    // must not keep their old values.
    timeLabel_ = suffixLabel_ = durationLabel_ = gainLabel_ = nullptr;
    durationSlider_ = gainSlider_ = nullptr;
    timeEditor_ = nullptr;
    // The calls run left to right and append as they go, which fixes the order of the rows; the
    // first failure stops the rest.
    if (!BuildWeekdays(view, *data) || !BuildTime(view) || !BuildDuration(view, *data))
        return false;
    if (data->volumeControl != 0 && !BuildGain(view, *data)) return false;
    // Comes after the rows, since the labels hold only sample or empty texts until values are
    // written to them.
    data->RefreshAll(this);
    view->SetTopIndex(top, true);
    return true;
}

bool CWakeTimerDialog::BuildWeekdays(ListView* view, const CWindowData& data) {
    ListView::ListEntry* row = TallRow(this, view, "", kWeekdayRowHeight);
    if (row == nullptr) return false;
    ui::SRadioGroupParams group;
    group.device = device_;
    group.parent = row->rowLayer;
    group.position[0] = ui::kMargin;
    group.position[1] = ui::kMargin;
    group.itemWidth = 0;
    group.labelFontSize = 10;
    for (int32_t day = 0; day < 7; ++day) {
        ui::SRadioGroupParams::Item item;
        item.click = &WakeTimerDialog::OnDaySwitch;
        // One record per switch, carrying its day number. They are freed below if the group cannot
        // be made.
        item.userData = new WakeTimerDialog::SIDButtonUData(day, this);
        char key[24];
        std::snprintf(key, sizeof key, "LBL__WDAY_%d", day);
        item.text = util::WideFromUtf8(SetupText(key).c_str());
        group.items.push_back(std::move(item));
    }
    // Also fills in each item's button and label, which the code below reads back from `group`.
    if (ui::CreateRadioGroup(group) == nullptr) {
        for (auto& item : group.items)
            if (item.userData != nullptr) item.userData->Destroy();
        return false;
    }
    // Needs the labels made by CreateRadioGroup, so it cannot run earlier.
    FitWeekdayNames(group);
    // Uses the same numbering of 0 to 6 as the switches, so it compares directly with `day`.
    const int32_t today = WakeTimerDialog::LocalWeekdayOf(DialogHost().GetWallClock());
    for (int32_t day = 0; day < 7; ++day) {
        const auto& item = group.items[static_cast<size_t>(day)];
        // Bit `day` of the mask is that day's switch: a mask of 34, binary 100010, turns on days 1
        // and 5.
        if (item.button != nullptr) item.button->SetValue((data.weekdays >> day) & 1u, 0);
        if (day == today && item.label != nullptr) {
            float accent[4];
            ui::GetThemeColour(ui::EThemeColour::CommonS, accent, 1);
            ui::SetTint(item.label, accent);
        }
    }
    return true;
}

bool CWakeTimerDialog::BuildTime(ListView* view) {
    util::WString caption;
    util::GetParamLabelWithUnit(caption, kClockParamKind);
    const std::string name = util::ToUtf8(caption);
    ListView::ListEntry* row = TallRow(this, view, name.c_str(), kTimeRowHeight);
    if (row == nullptr) return false;
    const float width = view->GetRowWidth();
    // A row 480 wide puts the box at (480 - 240) / 2 = 120.
    const float boxX = (width - kClockBoxSize[0]) / 2;

    ui::SValueBoxParams box;
    box.parent = row->rowLayer;
    box.tag = "TIME";
    box.background = box.bordered = true;
    box.size[0] = kClockBoxSize[0] * ui::ScaleX();
    box.size[1] = kClockBoxSize[1] * ui::ScaleY();
    box.position[0] = boxX;
    box.position[1] = kClockBoxY;
    gfx::IRenderableGroup* clock = ui::CreateValueBox(box);
    if (clock == nullptr) return false;
    timeLabel_ = WakeLabel(device_, clock, "Lbl[TIME]", "DigitalExpUpright56", 56);
    if (timeLabel_ == nullptr) return false;
    // Sized on the widest digits, so a narrow time such as "11:11" gets the same box.
    SizeOn(timeLabel_, "88:88");
    suffixLabel_ = WakeLabel(device_, row->rowLayer, "Lbl[TIME]", "FreeSansBold12", 12);
    if (suffixLabel_ == nullptr) return false;
    SizeOn(suffixLabel_, "AM");
    ui::SetXY(suffixLabel_, boxX + kClockBoxSize[0] + ui::kMargin, kClockBoxY + ui::kMargin);
    // Empty until the first refresh, and staying so when the clock text has no suffix.
    ui::SetLabelText(suffixLabel_, "", 0);
    // Edits editText_ and not the shown timeText_. The pointer is kept so that OnEditDone can
    // recognise this editor.
    timeEditor_ =
        new SLabelEditorUD(SLabelEditorUD::kTextValue, &editText_, this, ui::kFormatWhole);
    AttachLabelEditorRecord(timeLabel_, timeEditor_);

    // Over the hour half and the minute half: up above the box, down below
    // (a row's y runs up from its bottom edge).
    const float above = kClockBoxY + kClockBoxSize[1], below = kClockBoxY - kArrowSize;
    // The centres of the two halves: with the box at 120 the hour arrows centre on 180 and the
    // minute arrows on 300.
    const float hours = boxX + kClockBoxSize[0] / 4, minutes = boxX + 3 * kClockBoxSize[0] / 4;
    const struct {
        gfx::GUIValueCallback click;
        float x, y;
        bool flipped;
    } arrows[] = {
        {&WakeTimerDialog::OnHourUp, hours, above, false},
        {&WakeTimerDialog::OnMinuteUp, minutes, above, false},
        {&WakeTimerDialog::OnHourDown, hours, below, true},
        {&WakeTimerDialog::OnMinuteDown, minutes, below, true},
    };
    for (const auto& a : arrows) {
        ui::SButtonParams b;
        b.device = device_;
        b.parent = row->rowLayer;
        b.click = a.click;
        b.owner = static_cast<IDialogWindow*>(this);
        b.x = static_cast<int32_t>(a.x - kArrowSize / 2);
        b.y = static_cast<int32_t>(a.y);
        b.frames[0].file = "button_arrow_bg_off.png";
        b.frames[1].file = b.frames[2].file = "button_arrow_bg_on.png";
        b.icons[0].file = "button_arrow_off.png";
        b.icons[1].file = b.icons[2].file = "button_arrow_sel.png";
        for (ui::SImageRequest* r :
             {&b.frames[0], &b.frames[1], &b.frames[2], &b.icons[0], &b.icons[1], &b.icons[2]})
            r->size[0] = r->size[1] = kArrowSize;
        b.flipIcons = a.flipped;
        gfx::IGUIButton* arrow = ui::CreateButton(b);
        if (arrow == nullptr) return false;
        // The arrow's size, whatever its images give.
        arrow->SetBoxes(0, 0, kArrowSize * ui::ScaleX(), kArrowSize * ui::ScaleY());
        // Places the arrow again at its exact position, as the cast to int32_t above drops any
        // fraction.
        ui::SetXY(arrow, a.x - kArrowSize / 2, a.y);
    }
    return true;
}

// `s` works both ways: the caller reads the slider and its value label from it afterwards. True
// guarantees `s.slider`, but the value label may still be null.
bool CWakeTimerDialog::AddSliderRow(ListView* view, const char* tag, const unsigned short* caption,
                                    ovix::gfx::GUIValueCallback on_value, int32_t initial,
                                    ui::SSliderParams& s) {
    ListView::ListEntry* row = TallRow(this, view, "", kSliderRowHeight);
    if (row == nullptr) return false;
    s.device = device_;
    s.parent = row->rowLayer;
    s.tag = tag;
    // A borrowed pointer: the caller's caption string has to live until CreateSlider returns.
    s.labelW = caption;
    // The caption inside the row's top edge (the default lift stood it
    // above the row).
    s.labelLift = kSliderLabelLift;
    s.valueCallback = on_value;
    s.owner = static_cast<IDialogWindow*>(this);
    s.position[0] = ui::kMargin;
    s.position[1] = ui::kMargin;
    // A slider position and not the value itself; callers convert first.
    s.initialValue = initial;
    return ui::CreateSlider(s) != nullptr && s.slider != nullptr;
}

bool CWakeTimerDialog::BuildDuration(ListView* view, CWindowData& data) {
    util::WString caption;
    util::FormatKeyAndLabel("LBL__DESC_DUR", kMinutesParamKind, caption);
    ui::SSliderParams s;
    if (!AddSliderRow(view, "DURATION", caption.c_str(), &WakeTimerDialog::OnDurationSlider,
                      WakeTimerDialog::DurationSliderPosition(data.duration), s))
        return false;
    durationSlider_ = s.slider;
    durationLabel_ = s.valueLabel;
    // The editor writes a 64-bit integer straight into the window data, so the record's kind and
    // the type of `duration` must agree.
    if (durationLabel_ != nullptr)
        AttachLabelEditorRecord(
            durationLabel_,
            new SLabelEditorUD(SLabelEditorUD::kInt64, &data.duration, this, ui::kFormatWhole));
    return true;
}

bool CWakeTimerDialog::BuildGain(ListView* view, CWindowData& data) {
    // Picks the unit of the caption and the slider's mapping together. ShowWakeValues has to map
    // with the same flag, or the slider would jump on a refresh.
    const bool linear = data.linearGain != 0;
    util::WString caption;
    util::FormatKeyAndUnit("LBL__GAIN", linear ? util::kUnitGainPercent : util::kUnitDecibel,
                           caption);
    ui::SSliderParams s;
    if (!AddSliderRow(view, "GAIN", caption.c_str(), &WakeTimerDialog::OnGainSlider,
                      WakeTimerDialog::GainSliderPosition(data.gain, linear), s))
        return false;
    gainSlider_ = s.slider;
    gainLabel_ = s.valueLabel;
    MakeLabelEditable(gainLabel_, &data.gain, 0);
    return true;
}

// Only the time needs parsing here; the duration and gain editors work on the window data
// directly. The refresh runs for any editor, so the screen follows the stored value.
void CWakeTimerDialog::OnEditDone(void* editor) {
    CWindowData* data = Data();
    if (data == nullptr) return;
    // The null test matters while timeEditor_ is null too: without it a null `editor` would match
    // and parse editText_.
    if (editor != nullptr && editor == timeEditor_)
        data->startSeconds = WakeTimerDialog::ParseTypedTime(editText_, data->twelveHour != 0);
    data->RefreshAll(this);
}

// Copies the clock texts into members first, as the time editor is bound to editText_ and must
// find the current time there. SetTimeText checks timeLabel_ for null itself.
void CWakeTimerDialog::ShowWakeValues(const CWindowData& data,
                                      const WakeTimerDialog::SClockText& clock, bool move_sliders) {
    timeText_ = clock.time;
    editText_ = clock.edit;
    general::SetTimeText(timeLabel_, timeText_);
    if (suffixLabel_ != nullptr) ui::SetLabelText(suffixLabel_, clock.suffix, 0);
    // A negative duration shows as 0, while the stored value stays as it is.
    if (durationLabel_ != nullptr)
        ui::SetLabelText(durationLabel_,
                         ui::FormatValue(ui::kFormatWhole, data.duration < 0 ? 0 : data.duration),
                         0);
    if (gainLabel_ != nullptr) ui::SetLabelValueF(gainLabel_, ui::kFormat2Decimals, data.gain);
    // With `move_sliders` false the labels follow the data and the sliders stay where they are.
    if (!move_sliders) return;
    if (durationSlider_ != nullptr)
        durationSlider_->SetValue(WakeTimerDialog::DurationSliderPosition(data.duration), 0);
    if (gainSlider_ != nullptr)
        gainSlider_->SetValue(WakeTimerDialog::GainSliderPosition(data.gain, data.linearGain != 0),
                              0);
}

}  // namespace ovix::mp
