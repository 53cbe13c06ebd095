// The action rows of a song's and of the multi-selection's management: a
// button row an action, in the order they are added, each press standing for
// its action; and the clear-queue switch that belongs to Enqueue.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CActionRows {
public:
    // A Build starts a new set: the rows made before are gone with the list.
    void Clear() {
        actions_.clear();
        order_.clear();
    }
    // A button row of `image` with the localised label and description;
    // its press goes to `press`, which asks Find for the action.
    void Add(IListViewDialog& dialog, int32_t action, const char* image, const char* label,
             const char* desc, ovix::gfx::GUIValueCallback press);
    // The action of a row's button; false for any other control.
    bool Find(const ovix::gfx::IRenderable* button, int32_t& action) const;
    // The actions as added, in order.
    const std::vector<int32_t>& Order() const { return order_; }

    // The clear-queue switch, a row of its own right under Enqueue, showing
    // `on`; its flips go to `flip`.
    static void AddClearQueueSwitch(IListViewDialog& dialog, bool on,
                                    ovix::gfx::GUIValueCallback flip);

    // The press callback of the action rows `Rows` of a `Dialog`: the button
    // released, then (a button of its rows) the haptic answer and the
    // dialog's Act on the row's action.
    template <class Dialog, CActionRows Dialog::*Rows>
    static void OnPress(int32_t, ovix::gfx::IRenderable* button) {
        dialogs::ReleasePressed(button);
        Dialog* dialog = IDialogWindow::FromObjectAs<Dialog>(button);
        int32_t action = 0;
        if (dialog == nullptr || !(dialog->*Rows).Find(button, action)) return;
        DialogHost().HapticFeedback();
        dialog->Act(action);
    }
    // The flip callback of a `Dialog`'s clear-queue switch: its window
    // data keeps the switch's state.
    template <class Dialog>
    static void OnClearQueueFlip(int32_t state, ovix::gfx::IRenderable* control) {
        Dialog* dialog = IDialogWindow::FromObjectAs<Dialog>(control);
        if (dialog == nullptr || dialog->Data() == nullptr) return;
        dialog->Data()->clearQueue = state != 0 ? 1 : 0;
        DialogHost().HapticFeedback();
    }

private:
    std::map<const ovix::gfx::IRenderable*, int32_t> actions_;  // held by the rows
    std::vector<int32_t> order_;
};

}  // namespace ovix::mp
