// The wake timer dialog: the weekdays the wake alarm rings on, its time of
// day (a big clock with arrows for the hour and the minute, tapped to type a
// time), the minutes its playback runs, and the volume when the alarm
// controls it. The values are the dialog's own copy (the entry's window
// data); Done hands them to the player, which arms the alarm; Undo sets the
// time to now; Cancel drops the edits.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {

namespace ui {
struct SSliderParams;
}  // namespace ui

class CWakeTimerDialog final : public TDialogOnData<CWakeTimerDialog>,
                               public WakeTimerDialog::IView {
public:
    static constexpr const char* kWindowId = WakeTimerDialog::kWindowId;
    using CWindowData = WakeTimerDialog::CWindowData;

    explicit CWakeTimerDialog(IGUIWindowData* data);
    // Registers the class under "WAKE-TIMER" with the script's opener; false
    // withdraws both.
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    // The time edit reads the typed time; every finished edit shows the
    // values again with the sliders moved.
    void OnEditDone(void* editor) override;
    void ShowWakeValues(const CWindowData& data, const WakeTimerDialog::SClockText& clock,
                        bool move_sliders) override;

    CWindowData* Data();
    // What the dialog shows, for its tests.
    const std::string& TimeText() const { return timeText_; }
    const std::string& EditText() const { return editText_; }
    ovix::gfx::IGUITextLabel* TimeLabel() const { return timeLabel_; }
    ovix::gfx::IGUITextLabel* SuffixLabel() const { return suffixLabel_; }
    ovix::gfx::IGUITextLabel* DurationLabel() const { return durationLabel_; }
    ovix::gfx::IGUITextLabel* GainLabel() const { return gainLabel_; }
    ovix::gfx::IGUISlider* DurationSlider() const { return durationSlider_; }
    ovix::gfx::IGUISlider* GainSlider() const { return gainSlider_; }
    // The record of the time label's editor (its group's user data).
    IDialogWindow::SLabelEditorUD* TimeEditor() const { return timeEditor_; }

private:
    bool BuildWeekdays(ListView* view, const CWindowData& data);
    bool BuildTime(ListView* view);
    // A slider alone in a tall row of `view`, its caption inside the row's
    // top edge; false when the row or the slider cannot be made, else `s`
    // holds the slider and its value label.
    bool AddSliderRow(ListView* view, const char* tag, const unsigned short* caption,
                      ovix::gfx::GUIValueCallback on_value, int32_t initial, ui::SSliderParams& s);
    bool BuildDuration(ListView* view, CWindowData& data);
    bool BuildGain(ListView* view, CWindowData& data);

    // All held by the rows' layers.
    ovix::gfx::IGUITextLabel* timeLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* suffixLabel_ = nullptr;
    ovix::gfx::IGUISlider* durationSlider_ = nullptr;
    ovix::gfx::IGUITextLabel* durationLabel_ = nullptr;
    ovix::gfx::IGUISlider* gainSlider_ = nullptr;
    ovix::gfx::IGUITextLabel* gainLabel_ = nullptr;
    IDialogWindow::SLabelEditorUD* timeEditor_ = nullptr;
    std::string timeText_;
    std::string editText_;
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp
