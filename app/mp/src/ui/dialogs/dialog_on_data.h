// What a dialog opened on window data of its own repeats: it is made on that
// data alone (a restore brings it back from the data), registered under its
// window id, reads the record it edits (the data's `fields`) from it, and
// often shows the usual bar of Cancel, Undo and Done.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <new>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

// `Dialog` derives from TDialogOnData<Dialog, Base> and names `kWindowId` and
// its `CWindowData`; `Base` is the list dialog it builds on.
template <class Dialog, class Base = IListViewDialog>
class TDialogOnData : public Base {
public:
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data) {
        if (dynamic_cast<typename Dialog::CWindowData*>(data) == nullptr) return nullptr;
        return new (std::nothrow) Dialog(data);
    }
    static void Register(bool on) { RegisterDialogClass(Dialog::kWindowId, on ? &Make : nullptr); }
    // The record the dialog edits; null without window data of its kind.
    auto* Fields() {
        auto* data = dynamic_cast<typename Dialog::CWindowData*>(this->GetWindowData());
        return data != nullptr ? &data->fields : nullptr;
    }

protected:
    using SButtonDesc = IDialogWindow::SButtonDesc;
    using ButtonCallback = IDialogWindow::ButtonCallback;

    explicit TDialogOnData(IGUIWindowData* data) {
        if (data != nullptr) this->SetWindowData(data, 1);
    }
    // Cancel, then Undo and Done pressing through `undo` and `done`.
    static void SetCancelUndoDone(std::array<SButtonDesc, 3>& bar, ButtonCallback undo,
                                  ButtonCallback done) {
        bar[0].type = IDialogWindow::kButtonCancel;
        bar[1].type = IDialogWindow::kButtonUndo;
        bar[1].onPress = undo;
        bar[2].type = IDialogWindow::kButtonDone;
        bar[2].onPress = done;
    }

private:
    static IDialogWindow* Make(IGUIWindowData* data, const void*) {
        return new (std::nothrow) Dialog(data);
    }
};

}  // namespace ovix::mp
