// The skeleton of a library dialog over window data of its own, written
// once: made over kept data (one more reference) or over new data, entered
// under its class key, its data, and the end of a text entry, which the
// open dialog of its kind takes for the row it edits.
//
// `Dialog` names `kClassKey` and its `CWindowData`, and `Construct` unless
// it is made bare, its window data attached by its creation entry after the
// making (the skeleton's); a dialog with text rows holds `editing_` (the
// row) and `editingText_` (an entry is open) and takes the text through
// `TextEntered`; one with button rows holds them in `buttons_` and takes a
// press through `Press`; either befriends its skeleton.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "ovixgfx/gui_item.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/player_context.h"

namespace ovix::mp {

// The localised text of a key, in UTF-8 (util/player_context.h).
using util::LocalizedUtf8;

template <class Dialog, class Base = IListViewDialog>
class TLibraryDialog : public Base {
public:
    // Null when the data is of another class.
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data) {
        return DialogOverData<Dialog, typename Dialog::CWindowData>(data);
    }
    static void Register(bool on) {
        RegisterDialogClass(Dialog::kClassKey, on ? &Dialog::Construct : nullptr);
    }
    // Made bare when no data is kept (the creation entry attaches its window
    // data after the making), else over the kept data. A dialog that makes
    // its data from the entry's parameters declares a Construct of its own,
    // which hides this one.
    static IDialogWindow* Construct(IGUIWindowData* data, const void*) {
        if (data == nullptr) return new (std::nothrow) Dialog(nullptr);
        return CreateFromWindowData(data);
    }
    // The dialog's window data; null without data of its kind.
    auto* Data() { return dynamic_cast<typename Dialog::CWindowData*>(this->GetWindowData()); }
    // The dialog of the kind a row's control belongs to, or null.
    static Dialog* Of(ovix::gfx::IRenderable* item) {
        return IDialogWindow::FromObjectAs<Dialog>(item);
    }

    // A press on one of the dialog's row buttons (its `buttons_`, each
    // control with its row): the button released, the haptic answer, then
    // the row's `Press`.
    static void OnRowButton(int32_t, ovix::gfx::IRenderable* button) {
        dialogs::ReleasePressed(button);
        Dialog* dialog = Of(button);
        if (dialog == nullptr) return;
        DialogHost().HapticFeedback();
        auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button);
        for (const auto& [control, row] : dialog->buttons_)
            if (control == item) {
                dialog->Press(row);
                return;
            }
    }

    // The bar of Cancel and, while `done_shown`, Done (its press to
    // `on_done`, the default without one), laid out; false when it cannot be
    // set.
    bool SetCancelDoneBar(bool done_shown, IDialogWindow::ButtonCallback on_done = nullptr) {
        IDialogWindow::SButtonDesc buttons[2];
        buttons[0].type = IDialogWindow::kButtonCancel;
        buttons[1].type = IDialogWindow::kButtonDone;
        buttons[1].onPress = on_done;
        const IDialogWindow::SButtonBar bar = {done_shown ? 2u : 1u, buttons};
        if (!this->SetButtons(&bar)) return false;
        this->LayoutButtons();
        return true;
    }

    // A button row held in `buttons_`: its image, its label and description
    // by their text keys (none without a description key), a press on it to
    // `Press(row)`. False when the row cannot be made.
    template <class Row>
    bool AddPressRow(const char* image, const char* label, const char* desc, Row row) {
        const std::string description = desc != nullptr ? LocalizedUtf8(desc) : std::string();
        return AddPressRowShown(image, LocalizedUtf8(label),
                                desc != nullptr ? description.c_str() : nullptr, row);
    }
    // The same with its texts as they are shown (none without a
    // description).
    template <class Row>
    bool AddPressRowShown(const char* image, const std::string& name, const char* description,
                          Row row) {
        auto* entry = this->AddButtonEntry(image, name.c_str(), description, &OnRowButton,
                                           new UserDataPtr(static_cast<IDialogWindow*>(this)),
                                           nullptr, nullptr);
        if (entry == nullptr) return false;
        static_cast<Dialog*>(this)->buttons_.push_back({entry->control, row});
        return true;
    }

    // The text entry's end (UTF-16, null-terminated): nothing unless the
    // open dialog of the kind has an entry open.
    static void OnTextDone(const char16_t* text, void*) {
        auto* dialog = dynamic_cast<Dialog*>(FindOpenDialog(Dialog::kWindowId));
        if (dialog == nullptr || text == nullptr || !dialog->editingText_) return;
        dialog->editingText_ = false;
        dialog->TextEntered(dialog->editing_, util::ToUtf8(text));
    }

protected:
    // A rebuild's start: the dialog's list (made and shown when missing)
    // emptied, and in `top` the row it showed at its top, for the rebuilt
    // list to come back to (0 when the list was empty). Null without window
    // data of the kind or a list.
    ListView* EmptiedListView(int32_t& top) {
        if (Data() == nullptr) return nullptr;
        ListView* view = this->EnsureShownListView();
        if (view == nullptr) return nullptr;
        top = view->Entries().size() != 0 ? view->GetTopIndex() : 0;
        view->RemoveAllEntries();
        return view;
    }

    // Kept data gains a reference.
    explicit TLibraryDialog(IGUIWindowData* data) {
        if (data != nullptr) this->SetWindowData(data, 1);
    }
};

}  // namespace ovix::mp
