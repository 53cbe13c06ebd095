// What a dialog opened on window data of its own repeats: it is made on that
// data alone (a restore brings it back from the data), registered under its
// window id, reads the record it edits (the data's `fields`) from it, and
// often shows the usual bar of Cancel, Undo and Done. A set-up dialog on its
// entry's window data with that bar is TEntrySetupDialog below.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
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
    // The dialog's window under its id and `title_key` with `bar` (null: the
    // bar of the window data's own Cancel, Undo and Done); false without a
    // record to edit.
    bool InitOnFields(const char* title_key, IDialogWindow::SButtonBar* bar) {
        if (Fields() == nullptr) return false;
        return this->InitWindow(Dialog::kWindowId, title_key, bar, &CreateFromWindowData);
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

// A set-up dialog on the window data its entry makes (`Entry::CWindowData`
// with the record `Entry::SFields`, opened by `Entry::Show()`), written once
// so that such a dialog is its rows and its own actions: the bar of Cancel,
// Undo and Done; Done runs the dialog's `Apply()` and closes it; Undo runs its
// `Reset()`, then `Activate(false)` shows the record again and the dialog
// stays; Cancel drops the record. The dialog names `kWindowId` and
// `kTitleKey`; Register puts up its class and the opener the script's
// `dialog` step reaches it by.
template <class Dialog, class Entry, class Base = IListViewDialog>
class TEntrySetupDialog : public TDialogOnData<Dialog, Base> {
    using OnData = TDialogOnData<Dialog, Base>;

public:
    using CWindowData = typename Entry::CWindowData;
    using SFields = typename Entry::SFields;

    static void Register(bool on) {
        OnData::Register(on);
        RegisterDialogOpener(Dialog::kWindowId, on ? &OpenFromEntry : nullptr);
    }

    bool CreateWindow() override {
        IDialogWindow::SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
        return this->InitOnFields(Dialog::kTitleKey, &bar);
    }

    static void OnDoneButton(int32_t, ovix::gfx::IRenderable* button) {
        Dialog* self = EditingDialogOf(button);
        if (self == nullptr) return;
        self->Apply();
        DialogHost().HapticFeedback();
        self->Close(true);
    }
    static void OnUndoButton(int32_t, ovix::gfx::IRenderable* button) {
        Dialog* self = EditingDialogOf(button);
        if (self == nullptr) return;
        self->Reset();
        self->Activate(false);
        DialogHost().HapticFeedback();
    }

protected:
    explicit TEntrySetupDialog(IGUIWindowData* data) : OnData(data) {
        OnData::SetCancelUndoDone(bar_, &OnUndoButton, &OnDoneButton);
    }
    // The dialog a row, switch or button belongs to, or null.
    static Dialog* DialogOf(ovix::gfx::IRenderable* item) {
        return IDialogWindow::FromObjectAs<Dialog>(item);
    }

private:
    static IDialogWindow* OpenFromEntry() { return Entry::Show(); }
    // The dialog of a button, when it holds its record.
    static Dialog* EditingDialogOf(ovix::gfx::IRenderable* item) {
        Dialog* self = DialogOf(item);
        return self != nullptr && self->Fields() != nullptr ? self : nullptr;
    }

    std::array<IDialogWindow::SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp
