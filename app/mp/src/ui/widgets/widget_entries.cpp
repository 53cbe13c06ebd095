// The creation entries of the main screen's widgets: each constructs its
// widget and opens it through the dialog framework, which destroys it again
// when its Create fails (the entry then answers null and the caller leaves
// its slot empty). One entry per widget, in the order of the widgets' list;
// a new widget adds its entry here. The two helpers at the end serve the
// main-screen layout and the top-controls set-up list.
#include <new>

#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "ui/widgets/controls/list_sort.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/meters/waveform.h"
#include "ui/widgets/panels/lyrics.h"
#include "ui/widgets/panels/top_ctrls.h"

namespace ovix::mp::ui {

IDialogWindow* ListSortWidget::Show(ListView::ListEntryBase* entry) {
    if (entry == nullptr) return nullptr;
    return ShowDialog(new (std::nothrow) ListSortWidget(entry));
}

IDialogWindow* ListSortWidget::Show(UIPListFileEntry* row) {
    if (row == nullptr) return nullptr;
    return ShowDialog(new (std::nothrow) ListSortWidget(row));
}

IDialogWindow* BottomCtrlsWidget::Show(int32_t mode, CPlayList* list) {
    return ShowDialog(new (std::nothrow) BottomCtrlsWidget(mode, list));
}

IWaveformWidget* WaveformWidget::Show() {
    return dynamic_cast<IWaveformWidget*>(ShowDialog(new (std::nothrow) WaveformWidget()));
}

IRmsWidget* RmsWidget::Show() {
    return dynamic_cast<IRmsWidget*>(ShowDialog(new (std::nothrow) RmsWidget()));
}

IEditTextFieldDialog* EditTextFieldDialog::Show(const char16_t* text, int32_t keyboard_mode) {
    return dynamic_cast<IEditTextFieldDialog*>(
        ShowDialog(new (std::nothrow) EditTextFieldDialog(text, keyboard_mode)));
}

ILyricsWidget* LyricsWidget::Show(SLyricsList* list) {
    if (list == nullptr) return nullptr;
    return dynamic_cast<ILyricsWidget*>(ShowDialog(new (std::nothrow) LyricsWidget(nullptr, list)));
}
IDialogWindow* TopCtrlWidget::Show(int32_t flag) {
    return ShowDialog(new (std::nothrow) TopCtrlWidget(flag));
}

// ---- Helpers ----

void GetTopCtrlItemColour(uint32_t kind, float out[5]) {
    // The list shortcuts and the queue, playlist, removal, search and
    // preset actions wear the button colour; the timers and the output the
    // LED colour, fainter.
    const bool buttonColour = (kind >= 6 && kind <= 9) || kind == 11 || (kind >= 15 && kind <= 28);
    if (buttonColour) {
        GetThemeColour(EThemeColour::ButtonFg, out);
        out[4] = 0.9f;
    } else {
        GetThemeColour(EThemeColour::ButtonLed, out, 1.0f);
        out[4] = 0.7f;
    }
}

float GetPlayCtrlHeightFactor() { return 0.352f; }

}  // namespace ovix::mp::ui
