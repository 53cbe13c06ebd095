// What a source's dialogs share, written once: the action rows from a table
// (then the ignore or the unignore row, as the source stands when the rows
// are built, and the delete row last), a press on a row's button handed to
// the dialog's `Press`, and the FTP server row that serves the source, kept
// in step with the server's events. `Dialog` names its `ERow`, `Press(row)`
// and `SourceId()`.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp::sourcerows {

// A row as it is built: its button image, its texts and what it is.
template <class Row>
struct SRow {
    const char* image;
    const char* name;
    const char* description;
    Row row;
};

// A button row of `row` on `dialog`, its press going to `on_press`; null
// when it cannot be made.
ListView::ListEntry* AddButtonRow(IListViewDialog& dialog, const char* image, const char* name_key,
                                  const char* description_key,
                                  ovix::gfx::GUIValueCallback on_press);
// The FTP server row of source `source_id` when the server can serve it
// (`row` null and true when it cannot); false when the row cannot be made.
bool AddFtpRow(IListViewDialog& dialog, uint32_t source_id, ovix::gfx::GUIValueCallback on_switch,
               ListView::ListEntry*& row);
// The server to serve `source_id` (or none), the row showing it.
void SwitchFtp(uint32_t source_id, bool on, ListView::ListEntry* row);
// The row showing the server's state for `source_id` again.
void RefreshFtp(uint32_t source_id, ListView::ListEntry* row);
// The haptic answer to a row's press.
void Haptic();
// The server's events the FTP row follows.
void SubscribeFtp(void* listener, void (*on_event)(void*, const void*));
// The rows every source's dialog has, beside the rename.
enum class ESharedRow { kEdit, kScan, kIgnore, kDelete };
// A press on one of them for source `id`: the folders' editor or a rescan
// (`dialog` closed after them when `close_after_folders`), the source taken
// back when `ignored` and ignored else (posted without delay), or its
// deletion scheduled; `dialog` closes after the last two.
void PressSharedRow(IDialogWindow& dialog, ESharedRow row, uint32_t id, bool ignored,
                    bool close_after_folders);

}  // namespace ovix::mp::sourcerows

namespace ovix::mp {

template <class Dialog, class Row, class Base = IListViewDialog>
class TSourceRowsDialog : public Base {
public:
    using SRow = sourcerows::SRow<Row>;

    const std::vector<std::pair<ovix::gfx::IGUIItem*, Row>>& Buttons() const { return buttons_; }
    ListView::ListEntry* FtpRow() const { return ftpRow_; }

    static void OnRowButton(int32_t, ovix::gfx::IRenderable* button) {
        dialogs::ReleasePressed(button);
        auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button);
        auto* dialog = IDialogWindow::FromObjectAs<Dialog>(button);
        if (dialog != nullptr)
            for (const auto& [control, row] : dialog->buttons_)
                if (control == item) {
                    dialog->Press(row);
                    break;
                }
        sourcerows::Haptic();
    }
    static void OnFtpSwitch(int32_t value, ovix::gfx::IRenderable* control) {
        auto* dialog = IDialogWindow::FromObjectAs<Dialog>(control);
        const uint32_t id = dialog != nullptr ? dialog->SourceId() : 0;
        if (id == 0) return;
        sourcerows::SwitchFtp(id, value != 0, dialog->ftpRow_);
    }
    static void OnFtpEvent(void* listener, const void*) {
        auto* dialog = static_cast<Dialog*>(listener);
        if (dialog == nullptr || dialog->ftpRow_ == nullptr) return;
        sourcerows::RefreshFtp(dialog->SourceId(), dialog->ftpRow_);
    }

protected:
    using Base::Base;

    // A press on a row every source's dialog has (`sourcerows::PressSharedRow`);
    // false for a row of the dialog's own.
    bool PressSharedRow(Row row, uint32_t id, bool ignored, bool close_after_folders) {
        using sourcerows::ESharedRow;
        ESharedRow shared;
        if (row == Row::kEdit)
            shared = ESharedRow::kEdit;
        else if (row == Row::kScan)
            shared = ESharedRow::kScan;
        else if (row == Row::kIgnore)
            shared = ESharedRow::kIgnore;
        else if (row == Row::kDelete)
            shared = ESharedRow::kDelete;
        else
            return false;
        sourcerows::PressSharedRow(*this, shared, id, ignored, close_after_folders);
        return true;
    }

    // The rows of `leading`, then `ignore` and `remove`, then the FTP row;
    // false when a row cannot be made.
    template <size_t N>
    bool AddSourceRows(const SRow (&leading)[N], const SRow& ignore, const SRow& remove) {
        buttons_.clear();
        for (const SRow& r : leading)
            if (!AddRow(r)) return false;
        if (!AddRow(ignore) || !AddRow(remove)) return false;
        ftpRow_ = nullptr;
        auto& self = static_cast<Dialog&>(*this);
        return sourcerows::AddFtpRow(*this, self.SourceId(), &OnFtpSwitch, ftpRow_);
    }
    // The listener is the dialog itself, as the dialog drops it.
    void SubscribeFtp() { sourcerows::SubscribeFtp(static_cast<Dialog*>(this), &OnFtpEvent); }

    ListView::ListEntry* ftpRow_ = nullptr;
    std::vector<std::pair<ovix::gfx::IGUIItem*, Row>> buttons_;

private:
    bool AddRow(const SRow& r) {
        ListView::ListEntry* row =
            sourcerows::AddButtonRow(*this, r.image, r.name, r.description, &OnRowButton);
        if (row == nullptr) return false;
        buttons_.push_back({row->control, r.row});
        return true;
    }
};

}  // namespace ovix::mp
