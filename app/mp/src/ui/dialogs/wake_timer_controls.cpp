// The wake-timer dialog's window data and its arithmetic (the wrap of the
// time of day, the shown clock text, the typed time, the clamps and the
// slider maps), and the control callbacks: weekday switches, the arrows that
// move the start time, the duration and gain sliders and the "now" button,
// all working on the window data. The dialog that builds the rows and shows
// the values comes with the general dialogs (it is the IView).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "ovixgfx/gui_item.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "util/time/time_text.h"

namespace ovix::mp {

namespace {

// Null for no dialog and for window data of another type; the callbacks below then leave the
// settings alone.
WakeTimerDialog::CWindowData* WakeDataOf(IDialogWindow* dialog) {
    return dialog != nullptr ? dynamic_cast<WakeTimerDialog::CWindowData*>(dialog->GetWindowData())
                             : nullptr;
}

// An arrow press: the button's state back to 0, the start time moved, the
// display refreshed, the press felt. Any wrap to the next day is the
// dialog's refresh.
void MoveStart(ovix::gfx::IRenderable* button, int64_t seconds) {
    // Done before the data is looked up, so the button springs back even when there is nothing to
    // move.
    if (auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button)) item->SetValue(0, 0);
    IDialogWindow* dialog = IDialogWindow::FromObject(button);
    WakeTimerDialog::CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    // May leave the day for a moment: 00:30 is 1800, an hour down makes it -1800, and the refresh
    // wraps that to 84600, 23:30.
    data->startSeconds += seconds;
    data->Refresh(dialog);
    DialogHost().HapticFeedback();
}

int32_t RoundedPosition(double position) {
    // Written as a negated test so that NaN ends at 0 as well. Both bounds are applied before
    // rounding, so the cast always fits.
    if (!(position > 0)) return 0;
    if (position > 10000) return 10000;
    return static_cast<int32_t>(std::lround(position));
}

}  // namespace

// Keeps a time within 0 and one full day, both ends included, so midnight has two forms: 0 and
// 86400.
int64_t WakeTimerDialog::WrapTimeOfDay(int64_t time) {
    if (time < 0) {
        // The remainder of a negative number is negative or zero: -60 becomes 86340, while a whole
        // day back gives 0 and needs no shift.
        const int64_t r = time % kSecondsPerDay;
        return r < 0 ? r + kSecondsPerDay : r;
    }
    // Shifted by one so that whole days end at 86400 and not at 0: 86460 becomes 60, 172800
    // becomes 86400.
    if (time > kSecondsPerDay) return (time - (kSecondsPerDay + 1)) % kSecondsPerDay + 1;
    return time;
}

WakeTimerDialog::SClockText WakeTimerDialog::ClockTextOf(int64_t time, bool twelve_hour) {
    const int64_t t = WrapTimeOfDay(time);
    int hours = static_cast<int>(t / 3600);
    const int minutes = static_cast<int>((t % 3600) / 60);
    SClockText out;
    if (twelve_hour) {
        // Chosen before the hours are reduced, since 13 becomes 1 below. Hour 24 is midnight, so
        // it takes AM like hour 0: 86400 reads 12:00 AM.
        out.suffix = hours >= 12 && hours < 24 ? "PM" : "AM";
        if (hours == 0 || hours == 24)
            hours = 12;
        else if (hours > 12)
            hours -= 12;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
    out.time = text;
    // Joined without a space, as ParseTypedTime looks for the suffix right behind the minutes:
    // "01:05PM" reads back as 47100.
    out.edit = out.time + out.suffix;
    return out;
}

int64_t WakeTimerDialog::ParseTypedTime(const std::string& text, bool twelve_hour) {
    int64_t hours = 0, minutes = 0;
    size_t at = 0;
    // Without a colon the number stands for full hours: "7" gives 25200.
    if (util::ScanSaturatedInt(text, at, hours) && at < text.size() && text[at] == ':') {
        ++at;
        if (util::ScanSaturatedInt(text, at, minutes) && twelve_hour && at + 1 < text.size()) {
            const int first = std::tolower(static_cast<unsigned char>(text[at]));
            const int second = std::tolower(static_cast<unsigned char>(text[at + 1]));
            // 12 PM is already hour 12, so only hours up to 11 move; 12 AM is hour 0, so "12:30am"
            // gives 1800.
            if (first == 'p' && second == 'm' && hours <= 11)
                hours += 12;
            else if (first == 'a' && second == 'm' && hours == 12)
                hours = 0;
        }
    }
    // The result is not wrapped here: "25:00" gives 90000, which WrapTimeOfDay turns into 3600.
    return (hours * 3600000 + minutes * 60000) / 1000;
}

int64_t WakeTimerDialog::ClampDuration(int64_t duration) {
    // Every negative duration becomes the single value -1, and 0 is raised to 1, so a clamped
    // duration is never 0.
    if (duration < 0) return -1;
    if (duration <= 1) return 1;
    return std::min(duration, kLongestDuration);
}

float WakeTimerDialog::ClampGain(float gain, bool linear) {
    const float low = linear ? 0.01f : -60.0f;
    const float high = linear ? 1.0f : 0.0f;
    // The negated test sends NaN to the low end too.
    if (!(gain >= low)) return low;
    return gain > high ? high : gain;
}

int32_t WakeTimerDialog::DurationSliderPosition(int64_t duration) {
    // Spreads -1 to 60 over 0 to 10000: -1 gives 0 and 60 gives 10000.
    return RoundedPosition((static_cast<double>(duration) + 1) * 163.93442);
}

int64_t WakeTimerDialog::DurationOfPosition(int32_t position) {
    // Rounds to whole steps, so many positions share one duration: 2000 gives 11, and 11 maps back
    // to 1967.
    return static_cast<int64_t>(std::llround(static_cast<double>(position) * 0.0061 - 1));
}

int32_t WakeTimerDialog::GainSliderPosition(float gain, bool linear) {
    const double g = gain;
    // Both scales fill the slider: 0.01 to 1 when linear, -60 to 0 otherwise, where -30 gives
    // 5000. The top of the second scale comes out just above 10000 and is capped.
    return RoundedPosition(linear ? g * 10101.01 - 101.01 : g * 166.66667 + 10000.001);
}

float WakeTimerDialog::GainOfPosition(int32_t position, bool linear) {
    const float v = static_cast<float>(position);
    // The inverse map: position 5000 is 0.505 on the linear scale and -30 on the other.
    return linear ? v * 0.000099f + 0.01f : v * 0.006f - 60.0f;
}

int64_t WakeTimerDialog::LocalTimeOfDay(int64_t wall_clock) {
    const auto at = static_cast<std::time_t>(wall_clock);
    std::tm local{};
    if (::localtime_r(&at, &local) == nullptr) return 0;
    // Seconds are dropped, so 07:45:30 gives 27900. A failed conversion gives 0, the same as
    // midnight.
    return local.tm_hour * 3600LL + local.tm_min * 60LL;
}

int32_t WakeTimerDialog::LocalWeekdayOf(int64_t wall_clock) {
    const auto at = static_cast<std::time_t>(wall_clock);
    std::tm local{};
    if (::localtime_r(&at, &local) == nullptr) return -1;
    // tm_wday counts from Sunday as 0; the shift makes Monday 0 and Sunday 6, which leaves -1 free
    // for failure.
    return (local.tm_wday + 6) % 7;
}

// Copies the fields as they stand, without clamping: the arrow, slider and "now" callbacks have
// already refreshed after their change.
SWakeTimerValues WakeTimerDialog::CWindowData::Values() const {
    SWakeTimerValues v;
    v.time = startSeconds;
    v.duration = duration;
    v.weekdays = weekdays;
    v.volume = gain;
    v.groupType = groupType;
    v.groupGuid = groupGuid;
    v.useType = useType != 0;
    return v;
}

void WakeTimerDialog::CWindowData::OnDone(IDialogWindow*) { DialogHost().ApplyWakeTimer(Values()); }

void WakeTimerDialog::CWindowData::Refresh(IDialogWindow* dialog) { Update(dialog, false); }

void WakeTimerDialog::CWindowData::RefreshAll(IDialogWindow* dialog) { Update(dialog, true); }

// Brings the fields into range first, so the view is handed values it can show as they are. If the
// dialog is no IView, the fields are still corrected.
void WakeTimerDialog::CWindowData::Update(IDialogWindow* dialog, bool full) {
    startSeconds = WrapTimeOfDay(startSeconds);
    duration = ClampDuration(duration);
    gain = ClampGain(gain, linearGain != 0);
    if (auto* view = dynamic_cast<IView*>(dialog))
        view->ShowWakeValues(*this, ClockTextOf(startSeconds, twelveHour != 0), full);
}

void WakeTimerDialog::OnDaySwitch(int32_t state, ovix::gfx::IRenderable* button) {
    auto* ud = button != nullptr ? dynamic_cast<SIDButtonUData*>(button->GetUserData()) : nullptr;
    // The range test also keeps the shift below valid.
    if (ud == nullptr || ud->weekday < 0 || ud->weekday > 6) return;
    CWindowData* data = WakeDataOf(ud->dialog);
    if (data == nullptr) return;
    // One bit for each day: weekday 2 is the value 4. No refresh follows, as Update does not
    // change the weekdays.
    const uint32_t bit = 1u << ud->weekday;
    if (state == 1)
        data->weekdays |= bit;
    else
        data->weekdays &= ~bit;
}

void WakeTimerDialog::OnHourUp(int32_t, ovix::gfx::IRenderable* button) { MoveStart(button, 3600); }
// From 23:59 this reaches 86400, shown as 24:00 in the 24-hour form; the next press gives 86460,
// wrapped to 60, 00:01.
void WakeTimerDialog::OnMinuteUp(int32_t, ovix::gfx::IRenderable* button) { MoveStart(button, 60); }
void WakeTimerDialog::OnHourDown(int32_t, ovix::gfx::IRenderable* button) {
    MoveStart(button, -3600);
}
void WakeTimerDialog::OnMinuteDown(int32_t, ovix::gfx::IRenderable* button) {
    MoveStart(button, -60);
}

void WakeTimerDialog::OnDurationSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    IDialogWindow* dialog = IDialogWindow::FromObject(slider);
    CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    // Position 0 gives -1. Position 100 rounds to 0, which the refresh raises to 1.
    data->duration = DurationOfPosition(value);
    data->Refresh(dialog);
}

void WakeTimerDialog::OnGainSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    IDialogWindow* dialog = IDialogWindow::FromObject(slider);
    CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    // The map must use the same scale flag as the clamp in Update, or the refresh would push the
    // gain to an end of the wrong range.
    data->gain = GainOfPosition(value, data->linearGain != 0);
    data->Refresh(dialog);
}

void WakeTimerDialog::OnNowButton(int32_t, ovix::gfx::IRenderable* button) {
    IDialogWindow* dialog = IDialogWindow::FromObject(button);
    CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    data->startSeconds = LocalTimeOfDay(DialogHost().GetWallClock());
    data->Refresh(dialog);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
