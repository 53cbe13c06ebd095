// The creation entries of the main screen's list widgets: each constructs
// its widget and opens it through the dialog framework, which destroys it
// again when its Create fails (the entry then answers null and the caller
// leaves its slot empty).
#include <new>

#include "ui/widgets/bottom_ctrls.h"
#include "ui/widgets/edit_text_field.h"
#include "ui/widgets/list_sort.h"
#include "ui/widgets/lyrics.h"
#include "ui/widgets/rms.h"
#include "ui/widgets/waveform.h"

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

}  // namespace ovix::mp::ui
