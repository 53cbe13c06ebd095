/*
 * Ties switches to flag bytes that the dialog owns. Add shows a byte and records the pair,
 * OnSwitch finds the pair by its control and writes the byte, and Redraw goes the other way.
 */
#include "ui/library/bound_switches.h"

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "util/text.h"

namespace ovix::mp {

bool CBoundSwitches::Add(IListViewDialog* dialog, const std::string& name,
                         const std::string& description, uint8_t* flag) {
    if (dialog == nullptr || flag == nullptr) return false;
    ListView::ListEntry* row =
        dialog->AddListEntry(name.c_str(), description.c_str(), nullptr, &OnSwitch);
    if (row == nullptr) return false;
    ListView::ListEntry::ShiftSwitch(row, true);
    auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(row->control);
    if (sw == nullptr) return false;
    sw->SetValue(*flag != 0 ? 1 : 0, 0);
    // Both pointers are borrowed: the control and the byte must live until the next Clear, as
    // Redraw follows them unchecked.
    bound_.push_back({sw, flag});
    return true;
}

void CBoundSwitches::Redraw() {
    for (const auto& [sw, flag] : bound_) sw->SetValue(*flag != 0 ? 1 : 0, 0);
}

uint8_t* CBoundSwitches::FlagOf(const ovix::gfx::IRenderable* control) const {
    for (const auto& [sw, flag] : bound_)
        if (static_cast<const ovix::gfx::IRenderable*>(sw) == control) return flag;
    return nullptr;
}

void CBoundSwitches::OnSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    auto* holder = IDialogWindow::FromObjectAs<IHolder>(control);
    if (holder == nullptr) return;
    // A non-zero state is stored as 1; a control outside the set changes no byte.
    if (uint8_t* flag = holder->Switches().FlagOf(control)) *flag = state != 0 ? 1 : 0;
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
