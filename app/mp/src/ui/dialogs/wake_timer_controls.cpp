// The control callbacks of the wake-timer dialog: weekday switches, the
// arrows that move the start time, and the duration and gain sliders, all
// working on the dialog's window data.
#include <cmath>

#include "ovixgfx/gui_item.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {

namespace {

WakeTimerDialog::CWindowData* WakeDataOf(IDialogWindow* dialog) {
    return dialog != nullptr ? dynamic_cast<WakeTimerDialog::CWindowData*>(dialog->GetWindowData())
                             : nullptr;
}

// An arrow press: the button's state back to 0, the start time moved, the
// display refreshed, the press felt. Any wrap to the next day is the
// dialog's refresh.
void MoveStart(ovix::gfx::IRenderable* button, int64_t seconds) {
    if (auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button)) item->SetValue(0, 0);
    IDialogWindow* dialog = IDialogWindow::FromObject(button);
    WakeTimerDialog::CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    data->startSeconds += seconds;
    data->Refresh(dialog);
    DialogHost().HapticFeedback();
}

}  // namespace

void WakeTimerDialog::OnDaySwitch(int32_t state, ovix::gfx::IRenderable* button) {
    auto* ud = button != nullptr ? dynamic_cast<SIDButtonUData*>(button->GetUserData()) : nullptr;
    if (ud == nullptr || ud->weekday < 0 || ud->weekday > 6) return;
    CWindowData* data = WakeDataOf(ud->dialog);
    if (data == nullptr) return;
    const uint32_t bit = 1u << ud->weekday;
    if (state == 1)
        data->weekdays |= bit;
    else
        data->weekdays &= ~bit;
}

void WakeTimerDialog::OnHourUp(int32_t, ovix::gfx::IRenderable* button) { MoveStart(button, 3600); }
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
    data->duration = static_cast<int64_t>(std::llround(static_cast<double>(value) * 0.0061 - 1));
    data->Refresh(dialog);
}

void WakeTimerDialog::OnGainSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    IDialogWindow* dialog = IDialogWindow::FromObject(slider);
    CWindowData* data = WakeDataOf(dialog);
    if (data == nullptr) return;
    const float v = static_cast<float>(value);
    data->gain = data->linearGain != 0 ? v * 0.000099f + 0.01f : v * 0.006f - 60.0f;
    data->Refresh(dialog);
}

}  // namespace ovix::mp
