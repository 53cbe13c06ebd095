// The sleep timer dialog: how long playback goes on before the player stops
// it, 0 to 1440 minutes, shown twice: as the clock time the timer ends at
// (typed) and as hours and minutes (typed, moved by arrows and by a
// logarithmic slider). The choice lives in the window data; Done starts the
// player's timer with it (0 cancels it) and keeps a non-zero duration as the
// last one, Undo brings the last one back. The stop time is computed at each
// refresh and does not advance by itself while the dialog stays open.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUISlider;
}

namespace ovix::mp {

namespace sleep_timer {

inline constexpr int32_t kMaxMinutes = 1440;
inline constexpr int32_t kSliderTop = 10000;

int32_t ClampMinutes(int64_t minutes);
// The slider's logarithmic map: position 0 is 0 minutes, above 9999 the
// whole day, else round(1440 ^ (p / 10000)); and back.
int32_t MinutesOfSlider(int32_t position);
int32_t SliderOfMinutes(int32_t minutes);
// The minutes of a typed "hours:minutes" (each 0 when missing), not yet
// clamped: as the duration, and as the clock time the timer ends at, taken
// against the local time of day `minute_of_day` (an earlier time of day is
// that time tomorrow).
int64_t TypedDuration(const std::string& text);
int64_t TypedStopTime(const std::string& text, int32_t minute_of_day);
// "%02d:%02d" of the duration; the local clock time `minutes` after `now`.
std::string DurationText(int32_t minutes);
std::string StopText(std::time_t now, int32_t minutes);
// The local time of day of `now` in whole minutes.
int32_t MinuteOfDay(std::time_t now);

}  // namespace sleep_timer

class CSleepTimerDialog final : public TDialogOnData<CSleepTimerDialog> {
public:
    static constexpr const char* kWindowId = "STIMER-SETUP";
    using CWindowData = SleepTimerDialog::CWindowData;
    using SFields = SleepTimerDialog::SFields;

    explicit CSleepTimerDialog(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;

    // Clamps the minutes and shows both texts; the full refresh also moves
    // the slider.
    void Refresh(bool full);
    // Done: the timer starts with the minutes unless they are what is left
    // on the running one. Undo: the last duration Done stored.
    void Apply();
    void Reset();
    // Moves the minutes by `delta` as an arrow does.
    void Step(int32_t delta);

    const std::string& StopTextShown() const { return stopText_; }
    const std::string& DurationTextShown() const { return durationText_; }
    ovix::gfx::IGUISlider* Slider() const { return slider_; }

    static void OnHourUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnHourDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnMinuteUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnMinuteDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool BuildStopRow(ListView* view);
    bool BuildDurationRow(ListView* view);
    bool BuildSliderRow(ListView* view);

    // The texts the labels show and the editors edit.
    std::string stopText_;
    std::string durationText_;
    // Held by their rows.
    ovix::gfx::IGUITextLabel* stopLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* durationLabel_ = nullptr;
    ovix::gfx::IGUISlider* slider_ = nullptr;
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp
