// The skeleton of a settings menu, written once: a list of rows from a
// table, each row opening a further dialog as the menu's child or carrying a
// switch that acts at once (or both), Cancel alone on the bar, and the rows
// found again by their kind when a panel or a switch is tapped. A menu is
// its table, which rows show, what their switches show, and what a tap or a
// switch of a row does (`Dialog::TapRow`, `Dialog::SwitchRow`).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/general/kinded_rows.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp::general {

// One row of a menu: its texts and whether it carries a switch. The order of
// a table is the order shown.
template <class Row>
struct SMenuRow {
    Row kind;
    const char* name;
    const char* description;  // null: the menu's own text for the row
    bool hasSwitch;
};

template <class Dialog, class Row>
class TSettingsMenu : public IListViewDialog {
public:
    // The rows shown, in order.
    const std::vector<Row>& Rows() const { return rows_.Kinds(); }
    // The row of `kind`, or null when it is not shown.
    ListView::ListEntry* RowOf(Row kind) const { return rows_.RowOf(kind); }

    static void OnRowTap(int32_t, ovix::gfx::IRenderable* item) {
        auto* self = CSetupListDialog::Of<Dialog>(item);
        Row kind{};
        if (self != nullptr && self->rows_.KindOf(item, kind)) self->TapRow(kind);
    }
    static void OnRowSwitch(int32_t value, ovix::gfx::IRenderable* item) {
        auto* self = CSetupListDialog::Of<Dialog>(item);
        Row kind{};
        if (self != nullptr && self->rows_.KindOf(item, kind)) self->SwitchRow(kind, value != 0);
    }

protected:
    // Around kept window data (one reference taken), or without any.
    explicit TSettingsMenu(IGUIWindowData* data) {
        if (data != nullptr) SetWindowData(data, 1);
    }

    // The menu's class (made around kept window data) under its window id,
    // and `opener` for the script's `dialog` step; both taken away when off.
    static void RegisterMenu(bool on, DialogOpener opener) {
        RegisterDialogClass(Dialog::kWindowId, on ? &MakeAround : nullptr);
        RegisterDialogOpener(Dialog::kWindowId, on ? opener : nullptr);
    }

    // The menu's window data, or null.
    auto* Data() { return dynamic_cast<typename Dialog::CWindowData*>(GetWindowData()); }
    // The window with Cancel alone.
    bool InitMenuWindow() {
        return InitWindowWithButtons(Dialog::kWindowId, Dialog::kTitleKey, {kButtonCancel},
                                     &Dialog::CreateFromWindowData);
    }
    // The rows of `table` that `shown(kind)` lets show, in the list's first
    // row of before; a row with no description of its own takes
    // `own_description()`; `switch_only` opens nothing (only its switch
    // acts); a switch starts at `state(kind)`. False when a row cannot be
    // made.
    template <size_t N, class Shown, class OwnText, class State>
    bool BuildRows(const SMenuRow<Row> (&table)[N], Shown shown, OwnText own_description,
                   Row switch_only, State state) {
        ListView* view = EnsureShownListView();
        if (view == nullptr) return false;
        const int32_t firstRow = view->GetTopIndex();
        view->RemoveAllEntries();
        rows_.Clear();
        for (const SMenuRow<Row>& row : table) {
            if (!shown(row.kind)) continue;
            const std::string name = SetupText(row.name);
            const std::string description =
                row.description != nullptr ? SetupText(row.description) : own_description();
            const float none[2] = {0, 0};
            const ovix::gfx::GUIValueCallback tap = row.kind == switch_only ? nullptr : &OnRowTap;
            ListEntry* entry =
                AddListEntry(name.c_str(), description.c_str(), tap,
                             row.hasSwitch ? &OnRowSwitch : nullptr, nullptr, nullptr, none, 0);
            if (entry == nullptr) return false;
            if (row.hasSwitch && entry->control != nullptr)
                entry->control->SetValue(state(row.kind) ? 1 : 0, 0);
            rows_.Add(entry, row.kind);
        }
        view->SetTopIndex(firstRow, false);
        return true;
    }
    // Opens `child` as this menu's child when it has none yet; with one
    // already, the new dialog stays open on its own.
    void OpenChild(IDialogWindow* child) {
        if (child == nullptr) return;
        if (GetChildDialog() == nullptr) AttachChild(child);
    }

    TKindedRows<Row> rows_;

private:
    static IDialogWindow* MakeAround(IGUIWindowData* data, const void*) {
        return new (std::nothrow) Dialog(data);
    }
};

}  // namespace ovix::mp::general
