/*
 * Turns a list of actions into button rows and remembers which control stands for which action.
 * Add files each new button in the map, and Find looks it up again when a press comes in. Buttons
 * are told apart by address alone, so the map is valid just as long as the rows are.
 */
#include "ui/library/action_rows.h"

#include <string>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/library_dialog.h"

namespace ovix::mp {

void CActionRows::Add(IListViewDialog& dialog, int32_t action, const char* image, const char* label,
                      const char* desc, ovix::gfx::GUIValueCallback press) {
    IListViewDialog::ListEntry* row = dialog.AddButtonEntry(
        image, LocalizedUtf8(label).c_str(), LocalizedUtf8(desc).c_str(), press,
        new UserDataPtr(static_cast<IDialogWindow*>(&dialog)), nullptr, nullptr);
    // A row that could not be made is left out of both containers, so Order() holds only actions
    // that have a button.
    if (row == nullptr || row->control == nullptr) return;
    actions_[row->control] = action;
    order_.push_back(action);
}

bool CActionRows::Find(const ovix::gfx::IRenderable* button, int32_t& action) const {
    const auto found = actions_.find(button);
    if (found == actions_.end()) return false;
    action = found->second;
    return true;
}

void CActionRows::AddClearQueueSwitch(IListViewDialog& dialog, bool on,
                                      ovix::gfx::GUIValueCallback flip) {
    IListViewDialog::ListEntry* clear =
        dialog.AddListEntry(LocalizedUtf8("LBL__CLEAR").c_str(), "", nullptr, flip);
    if (clear != nullptr)
        if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(clear->control))
            sw->SetValue(on ? 1 : 0, 0);
}

}  // namespace ovix::mp
