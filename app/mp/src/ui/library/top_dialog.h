// The skeleton of the library browser's category dialogs (the management
// dialogs of a category and their set-up dialogs), written once: the window
// with its bar, the action rows by id, the bound switches, and each dialog's
// making over its own window data, its registration under its entry's class
// key and the data it reads.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/library/bound_switches.h"
#include "ui/library/top_dialog_host.h"

namespace ovix::mp {

// What the family shares: the window's set-up with its bar, the action rows
// by id and their button callback, the bound switches.
class CTopDialogBase : public IListViewDialog, public CBoundSwitches::IHolder {
public:
    // The action rows' ids.
    enum EAction : int32_t {
        kUnbindEq,
        kSetup,
        kUnignore,
        kScan,
        kDeleteAll,
        kEnqueue,
    };
    CBoundSwitches& Switches() override { return switches_; }
    // The action rows the last Build made, by their buttons.
    const std::vector<std::pair<ovix::gfx::IRenderable*, int32_t>>& Actions() const {
        return actions_;
    }
    // What a press of the row's button does.
    virtual void Press(int32_t action) = 0;
    static void OnActionButton(int32_t value, ovix::gfx::IRenderable* button);

protected:
    // The window with Cancel alone, or Cancel, Undo and Done.
    bool InitTopWindow(const char* window_id, const char* title_key, bool full_bar,
                       DialogFactory factory);
    // Empties the list view and the row records; false without a view.
    bool StartRows();
    bool AddAction(int32_t action, const char* image, const char* name_key, const char* desc_key);
    // A plain information row "<label>:" with its value (a link kind of
    // AddLinkEntry).
    void AddInfo(const char* label_key, const std::string& value, int32_t link_kind);
    // Opens a child and attaches it; false when none opened.
    bool Attach(IDialogWindow* child);

    CBoundSwitches switches_;
    std::vector<std::pair<ovix::gfx::IRenderable*, int32_t>> actions_;  // held by the rows
};

// `Dialog` names its `CWindowData` (a dialog that keeps nothing of its own
// has the empty one here, a kind of its own); `Entry` is its entry in the
// dialog entries, whose `kClassKey` it is registered under.
template <class Dialog, class Entry>
class TTopDialog : public CTopDialogBase {
public:
    class CWindowData final : public IGUIWindowData {
    protected:
        ~CWindowData() override = default;
    };

    // A dialog over kept data of its kind (one more reference); null without
    // the host or such data.
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data) {
        auto* d = dynamic_cast<typename Dialog::CWindowData*>(data);
        if (d == nullptr || TopDialogHost() == nullptr) return nullptr;
        auto* dialog = new (std::nothrow) Dialog();
        if (dialog != nullptr) dialog->SetWindowData(d, 1);
        return dialog;
    }
    // Over kept data, or over new data that needs nothing of the entry's
    // record (a dialog that reads the record names its own).
    static IDialogWindow* Construct(IGUIWindowData* data, const void*) {
        if (data != nullptr) return CreateFromWindowData(data);
        return MakeFresh([](typename Dialog::CWindowData&) {});
    }
    static void Register(bool on) {
        RegisterDialogClass(Entry::kClassKey, on ? &Dialog::Construct : nullptr);
    }
    // The dialog's window data; null without data of its kind.
    auto* Data() { return dynamic_cast<typename Dialog::CWindowData*>(GetWindowData()); }

protected:
    // A dialog over new data (`fill` sets what the record gives); null
    // without the host.
    template <class Fill>
    static IDialogWindow* MakeFresh(Fill fill) {
        if (TopDialogHost() == nullptr) return nullptr;
        auto* made = new (std::nothrow) typename Dialog::CWindowData();
        if (made != nullptr) fill(*made);
        return Over(made);
    }
    // A dialog over `made`, new data whose one reference it takes over (the
    // dialog takes a reference of its own).
    static IDialogWindow* Over(IGUIWindowData* made) {
        const ovix::auto_deref_ptr<IGUIWindowData> held(made);
        return held ? CreateFromWindowData(held.get()) : nullptr;
    }
};

}  // namespace ovix::mp
