/*
 * Edits one number, the minutes in the window data, and shows it as a stop time, a duration and a
 * slider position. Typed text, arrows, slider and Undo each write the minutes and then call
 * Refresh, which clamps them and writes both texts anew, so the views agree. The label editors
 * write into stopText_ and durationText_, and OnEditDone tells the two apart by address. The
 * player's timer is left alone until Done calls Apply.
 */
#include "ui/timers/sleep_timer_dialog.h"

#include <cmath>
#include <new>

#include "ovixgfx/gui.h"
#include "ovixgfx/slider.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/timers/time_controls.h"
#include "ui/timers/time_entry.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace sleep_timer {

namespace {
// ln 1440: the slider's positions are its logarithm in ten-thousandths.
constexpr double kLogDay = 7.2723985;
// Turns a natural logarithm into one of base two for exp2, as 2^(x / ln 2) equals e^x.
constexpr double kLn2 = 0.69314718055994530942;
}  // namespace

// Takes 64 bits so that a large typed number or a sum is cut to the range before it is narrowed,
// and cannot wrap.
int32_t ClampMinutes(int64_t minutes) {
    if (minutes < 0) return 0;
    return minutes > kMaxMinutes ? kMaxMinutes : static_cast<int32_t>(minutes);
}

// Position 5000 gives the square root of 1440, 37.95, so 38 minutes. The low end is coarse:
// positions 1 to 557 all mean one minute, and 558 is the first to give two. At the top, 9999 still
// goes through the formula and gives 1439.
int32_t MinutesOfSlider(int32_t position) {
    if (position <= 0) return 0;
    if (position > kSliderTop - 1) return kMaxMinutes;
    return static_cast<int32_t>(
        std::lround(std::exp2(static_cast<double>(position) * kLogDay / (kLn2 * kSliderTop))));
}

// 0 and 1 minute share position 0, since ln 1 is 0. The way back is not exact either: 38 minutes
// lie at 5002, although 5000 also gives 38.
int32_t SliderOfMinutes(int32_t minutes) {
    if (minutes <= 0) return 0;
    if (minutes >= kMaxMinutes) return kSliderTop;
    return static_cast<int32_t>(
        std::lround(std::log(static_cast<double>(minutes)) * kSliderTop / kLogDay));
}

int64_t TypedDuration(const std::string& text) {
    int64_t parts[2] = {0, 0};
    general::ScanColonNumbers(text, parts, 2);
    // In milliseconds as the clock's arithmetic has it, then whole minutes;
    // both numbers are within 32 bits, so this stays far inside 64.
    return (parts[0] * 3600000 + parts[1] * 60000) / 60000;
}

int64_t TypedStopTime(const std::string& text, int32_t minute_of_day) {
    // At 23:30, minute 1410, a typed 0:15 gives 15 - 1410 = -1395, and a day more makes 45
    // minutes. The current minute itself gives 0, not a whole day.
    int64_t minutes = TypedDuration(text) - minute_of_day;
    // A time of day already past is that time tomorrow; one day only, the
    // clamp takes whatever is left over.
    if (minutes < 0) minutes += kMaxMinutes;
    return minutes;
}

std::string DurationText(int32_t minutes) {
    // A whole day reads 24:00, as 1440 / 60 is 24 and nothing is left over.
    return general::TwoPartTime(minutes / 60, minutes % 60);
}

std::string StopText(std::time_t now, int32_t minutes) {
    // The minutes are added to the absolute time before it is turned into local time, so a clock
    // change in between is already part of the time shown.
    const std::time_t at = now + static_cast<std::time_t>(minutes) * 60;
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr) return "--:--";
    return general::TwoPartTime(local.tm_hour, local.tm_min);
}

int32_t MinuteOfDay(std::time_t now) {
    std::tm local{};
    // When the local time cannot be had, a typed stop time is counted from midnight.
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_hour * 60 + local.tm_min;
}

}  // namespace sleep_timer

namespace {

constexpr const char* kSleepTitleKey = "LBL__STOP_TIMER";
// The hours-and-minutes kind of the parameter labels.
constexpr uint32_t kHoursMinutesKind = 8;

constexpr auto SleepDialogOf = &IDialogWindow::FromObjectAs<CSleepTimerDialog>;

void StepSleepMinutes(ovix::gfx::IRenderable* button, int32_t delta) {
    // The arrow has a value of its own, which is set back to 0 at each press.
    if (auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button)) item->SetValue(0, 0);
    if (CSleepTimerDialog* self = SleepDialogOf(button)) self->Step(delta);
}

}  // namespace

CSleepTimerDialog::CSleepTimerDialog(IGUIWindowData* data) : TDialogOnData(data) {
    SetCancelUndoDone(bar_, &OnUndoButton, &OnDoneButton);
}

bool CSleepTimerDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    // Over a hidden interface the dialog keeps its tall header.
    if (!DialogHost().IsUiVisible()) SetFlags(GetFlags() | kTallHeader);
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    return InitWindow(kWindowId, kSleepTitleKey, &bar, &CreateFromWindowData);
}

bool CSleepTimerDialog::BuildStopRow(ListView* view) {
    general::STimeRowParts parts;
    if (!general::BuildTimeRow(this, view, nullptr, "Lbl[TIME]", false, nullptr, parts))
        return false;
    stopLabel_ = parts.label;
    // The record holds the address of stopText_, which is how OnEditDone recognises the row.
    // Without memory for the record the row is still shown, only without its editor.
    auto* ud = new (std::nothrow) SLabelEditorUD(SLabelEditorUD::kTextValue, &stopText_, this, 0);
    if (ud != nullptr) AttachLabelEditorRecord(stopLabel_, ud);
    return true;
}

bool CSleepTimerDialog::BuildDurationRow(ListView* view) {
    util::WString caption;
    util::GetParamLabelWithUnit(caption, kHoursMinutesKind);
    const general::STimeArrows arrows = {&OnHourUp, &OnHourDown, &OnMinuteUp, &OnMinuteDown};
    general::STimeRowParts parts;
    if (!general::BuildTimeRow(this, view, &caption, "Lbl[TIME]", false, &arrows, parts))
        return false;
    durationLabel_ = parts.label;
    auto* ud =
        new (std::nothrow) SLabelEditorUD(SLabelEditorUD::kTextValue, &durationText_, this, 0);
    if (ud != nullptr) AttachLabelEditorRecord(durationLabel_, ud);
    return true;
}

bool CSleepTimerDialog::BuildSliderRow(ListView* view) {
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
    if (row == nullptr) return false;
    const float size[2] = {view->GetRowWidth(), 80};
    row->SetHeight(size);
    ui::SSliderParams s;
    s.device = GetDevice();
    s.parent = row->rowLayer;
    s.tag = "STIME";
    s.owner = static_cast<IDialogWindow*>(this);
    s.minimum = 0;
    s.maximum = sleep_timer::kSliderTop;
    s.valueBox = false;
    s.valueBoxFrame = false;
    s.position[0] = 10;
    s.position[1] = 10;
    // The track as far from the row's right edge as from its left: it ran
    // to the edge and past it by the rounding of its picture.
    s.widthAdjust = -s.position[0];
    s.valueCallback = &OnSlider;
    if (ui::CreateSlider(s) == nullptr || s.slider == nullptr) {
        // The row has not been given to the view yet, so it is freed here; after AddEntry it must
        // not be.
        delete row;
        return false;
    }
    slider_ = s.slider;
    view->AddEntry(row);
    view->RefitEntry(row);
    return true;
}

bool CSleepTimerDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr || Fields() == nullptr) return false;
    view->RemoveAllEntries();
    // Cleared before the rows are made, so a build that stops halfway leaves null and not pointers
    // into removed entries.
    stopLabel_ = durationLabel_ = nullptr;
    slider_ = nullptr;
    if (!BuildStopRow(view) || !BuildDurationRow(view) || !BuildSliderRow(view)) return false;
    Refresh(true);
    return true;
}

void CSleepTimerDialog::Refresh(bool full) {
    SFields* f = Fields();
    if (f == nullptr) return;
    // The clamped value is written back, so whatever a caller stored, the texts, the slider and
    // Apply work with 0 to 1440.
    f->minutes = sleep_timer::ClampMinutes(f->minutes);
    durationText_ = sleep_timer::DurationText(f->minutes);
    stopText_ = sleep_timer::StopText(std::time(nullptr), f->minutes);
    general::SetTimeText(stopLabel_, stopText_);
    if (durationLabel_ != nullptr) {
        general::SetTimeText(durationLabel_, durationText_);
        // Under two minutes the duration is a warning: the timer ends almost
        // at once.
        float colour[4];
        ui::GetThemeColour(f->minutes < 2 ? ui::EThemeColour::CommonA : ui::EThemeColour::CommonD,
                           colour, 1);
        ui::SetTint(durationLabel_, colour);
    }
    if (full && slider_ != nullptr) slider_->SetValue(sleep_timer::SliderOfMinutes(f->minutes), 0);
}

void CSleepTimerDialog::OnEditDone(void* editor) {
    auto* ud = static_cast<SLabelEditorUD*>(editor);
    SFields* f = Fields();
    if (ud == nullptr || f == nullptr || ud->kind != SLabelEditorUD::kTextValue) return;
    const void* target = ud->variable();
    // The editor has already put the typed text into the member it points to, so that member is
    // read directly.
    if (target == &stopText_) {
        f->minutes = sleep_timer::ClampMinutes(
            sleep_timer::TypedStopTime(stopText_, sleep_timer::MinuteOfDay(std::time(nullptr))));
    } else if (target == &durationText_) {
        f->minutes = sleep_timer::ClampMinutes(sleep_timer::TypedDuration(durationText_));
    } else {
        return;
    }
    // Writes the typed text anew from the clamped minutes: a duration of 30:00 is 1800 minutes, is
    // cut to 1440 and reads 24:00.
    Refresh(true);
}

void CSleepTimerDialog::Step(int32_t delta) {
    SFields* f = Fields();
    if (f == nullptr) return;
    // An arrow stops at the ends and does not wrap: an hour more at 1400 gives 1440, an hour less
    // at 20 gives 0.
    f->minutes = sleep_timer::ClampMinutes(static_cast<int64_t>(f->minutes) + delta);
    Refresh(true);
    DialogHost().HapticFeedback();
}

void CSleepTimerDialog::Apply() {
    const SFields* f = Fields();
    if (f == nullptr || f->minutes == DialogHost().GetSleepMinutesLeft()) return;
    DialogHost().StartSleepTimerMinutes(f->minutes);
}

void CSleepTimerDialog::Reset() {
    SFields* f = Fields();
    if (f == nullptr) return;
    // Changes the dialog alone; a running timer goes on as it was until Done. Refresh brings the
    // stored value into range.
    f->minutes = DialogHost().GetLastSleepMinutes();
    Refresh(true);
}

void CSleepTimerDialog::OnHourUp(int32_t, ovix::gfx::IRenderable* b) { StepSleepMinutes(b, 60); }
void CSleepTimerDialog::OnHourDown(int32_t, ovix::gfx::IRenderable* b) { StepSleepMinutes(b, -60); }
void CSleepTimerDialog::OnMinuteUp(int32_t, ovix::gfx::IRenderable* b) { StepSleepMinutes(b, 1); }
void CSleepTimerDialog::OnMinuteDown(int32_t, ovix::gfx::IRenderable* b) {
    StepSleepMinutes(b, -1);
}

void CSleepTimerDialog::OnSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    CSleepTimerDialog* self = SleepDialogOf(slider);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    if (f == nullptr) return;
    f->minutes = sleep_timer::MinutesOfSlider(value);
    // The slider is not set from the minutes here, as the rounding would shift it while it is
    // being moved: from 5000 to 5002, for example.
    self->Refresh(false);
}

void CSleepTimerDialog::OnDoneButton(int32_t value, ovix::gfx::IRenderable* button) {
    // Applied before the base class handles Done, as the dialog may be gone once that returns.
    if (CSleepTimerDialog* self = SleepDialogOf(button)) self->Apply();
    IDialogWindow::OnDoneButton(value, button);
}

void CSleepTimerDialog::OnUndoButton(int32_t value, ovix::gfx::IRenderable* button) {
    CSleepTimerDialog* self = SleepDialogOf(button);
    if (self == nullptr) return;
    // The base class is not called, so Undo leaves the dialog open with the earlier duration in
    // it.
    self->Reset();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
