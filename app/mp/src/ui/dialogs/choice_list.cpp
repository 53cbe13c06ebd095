/*
 * Keeps radio rows in step with a selection record that the caller holds. RebuildChoices empties
 * the view and the choices, then AddChoices fills them again; a choice's index is its position in
 * that order. SetSelection and MoveSelection later move the mark, and ShowMark sets both radio and
 * name colour.
 */
#include "ui/dialogs/choice_list.h"

#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/list_view_dialog.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

void IChoiceList::RebuildChoices(IListViewDialog* dialog, SSelection& selection) {
    if (dialog != nullptr)
        if (ListView* view = dialog->GetListView()) view->RemoveAllEntries();
    // The choices hold plain pointers into the rows just removed, so they must go with them.
    choices_.clear();
    selection = SSelection();
    AddChoices();
}

void IChoiceList::AddChoice(int64_t id, ListView::ListEntry* row, bool marked,
                            SSelection& selection) {
    SChoice choice;
    choice.id = id;
    if (row != nullptr) {
        choice.radio = row->control;
        choice.name = row->firstLabel != nullptr
                          ? static_cast<ovix::gfx::IRenderable*>(row->firstLabel)
                          : static_cast<ovix::gfx::IRenderable*>(row->description);
    }
    choices_.push_back(choice);
    const auto index = static_cast<int32_t>(choices_.size() - 1);
    // With several marked rows the last becomes current and the first stays in `first`: marking 1
    // and 3 gives first 1, current 3.
    if (marked) {
        selection.current = index;
        if (selection.first < 0) selection.first = index;
    }
    ShowMark(choices_.back(), marked);
}

void IChoiceList::SetSelection(int32_t index, SSelection& selection) {
    const bool inside = index >= 0 && static_cast<size_t>(index) < choices_.size();
    // An index out of range clears every mark and stores -1; `first` is not touched.
    selection.current = inside ? index : -1;
    for (size_t i = 0; i < choices_.size(); ++i)
        ShowMark(choices_[i], inside && i == static_cast<size_t>(index));
}

void IChoiceList::MoveSelection(int32_t index, SSelection& selection, bool,
                                ovix::gfx::IGUIItem* control) {
    constexpr uint32_t kNotify = 1;
    if (index < 0 || static_cast<size_t>(index) >= choices_.size()) return;
    if (index == selection.current) {
        // Choosing the current row again sets its control back on, so a press cannot leave the
        // list without a choice.
        if (control != nullptr) control->SetValue(1, 0);
        return;
    }
    const int32_t old = selection.current;
    // Stored before the radios are notified, so that code they run already finds the new index.
    selection.current = index;
    if (old >= 0 && static_cast<size_t>(old) < choices_.size()) {
        if (choices_[old].radio != nullptr) choices_[old].radio->SetValue(0, kNotify);
        ShowMark(choices_[old], false);
    }
    if (control == nullptr && choices_[index].radio != nullptr)
        choices_[index].radio->SetValue(1, kNotify);
    ShowMark(choices_[index], true);
}

int32_t IChoiceList::IndexOfRadio(const ovix::gfx::IRenderable* radio) const {
    if (radio == nullptr) return -1;
    for (size_t i = 0; i < choices_.size(); ++i)
        if (static_cast<const ovix::gfx::IRenderable*>(choices_[i].radio) == radio)
            return static_cast<int32_t>(i);
    return -1;
}

int64_t IChoiceList::IdAt(int32_t index) const {
    // An index out of range gives 0, which looks the same as a choice whose id is 0.
    return index >= 0 && static_cast<size_t>(index) < choices_.size() ? choices_[index].id : 0;
}

void IChoiceList::ShowMark(const SChoice& choice, bool marked) {
    if (choice.radio != nullptr) choice.radio->SetValue(marked ? 1 : 0, 0);
    if (choice.name == nullptr) return;
    float colour[4];
    UnpackColour(marked ? dialogs::ThemeAccent() : GetThemeStoreTextColour(), 1.0f, colour);
    dialogs::TintBlended(choice.name, colour);
}

}  // namespace ovix::mp
