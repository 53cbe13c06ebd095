/*
 * Builds the list of actions for one library source, whose id travels in the window data.
 * CreateWindow puts the source's name in the title; Build reads the Ignore flag into ignored_ and
 * picks the fourth row by it. A press hands that same flag on, so the action matches the label
 * that was shown. Rename alone is handled here, through a text entry whose answer finds the dialog
 * again by its window id.
 */
#include "ui/sources/source_setup_dialog.h"

#include <string>

#include "db/db_records.h"
#include "ovixgfx/gui.h"
#include "playlists/source_tasks.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using SetupRow = CSourceSetupDialog::SRow;
constexpr SetupRow kLeadingRows[] = {
    {"button_edit", "LBL__EDIT", "DLG_GRPPLSMNG_LBL__EDIT_DESC", ESourceSetupRow::kEdit},
    {"button_done", "LBL__SCAN", "DLG_GRPPLSMNG_LBL__SCAN_DESC", ESourceSetupRow::kScan},
    {"button_edit", "LBL__RENAME", "LBL__RENAME_DESC", ESourceSetupRow::kRename},
};
constexpr SetupRow kUnignoreRow = {"button_done", "LBL__UNIGNORE", "LBL__UNIGNORE_DESC",
                                   ESourceSetupRow::kIgnore};
constexpr SetupRow kIgnoreRow = {"button_done", "LBL__IGNORE", "LBL__IGNORE_DESC",
                                 ESourceSetupRow::kIgnore};
constexpr SetupRow kDeleteRow = {"button_cancel", "LBL__DELETE", "LBL__DELETE_DESC",
                                 ESourceSetupRow::kDelete};

}  // namespace

// 0 stands for missing window data; Press takes it as no source and does nothing.
uint32_t CSourceSetupDialog::SourceId() {
    auto* d = Data();
    return d != nullptr ? static_cast<uint32_t>(d->fields.source) : 0;
}

// The host must not keep a subscriber that no longer exists.
CSourceSetupDialog::~CSourceSetupDialog() { DialogHost().UnsubscribeAll(this); }

bool CSourceSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    if (!InitWindowWithButtons(kWindowId, kTitleKey, {kButtonCancel}, &CreateFromWindowData) ||
        !IsOpen())
        return false;
    SSourceRecord record;
    // When the record cannot be read or has no name, the title given by kTitleKey stays.
    if (GetSourceInfo(SourceId(), record, true) && !record.name.empty()) {
        const std::u16string title = util::ToUtf16(record.name);
        SetTitleText(reinterpret_cast<const unsigned short*>(title.c_str()),
                     static_cast<int32_t>(title.size()));
    }
    SubscribeFtp();
    return true;
}

bool CSourceSetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    SSourceRecord record;
    GetSourceInfo(SourceId(), record, false);
    ignored_ = record.Ignore;
    return AddSourceRows(kLeadingRows, ignored_ ? kUnignoreRow : kIgnoreRow, kDeleteRow);
}

void CSourceSetupDialog::Press(ERow row) {
    const uint32_t id = SourceId();
    if (id == 0) return;
    if (row == ERow::kRename) {
        SSourceRecord record;
        GetSourceInfo(id, record, true);
        OpenLabelEntry(*this, util::ToUtf16(record.name).c_str(), 0, &OnNameEntered);
    } else {
        // The set-up stays open over the folders' edit and the rescan.
        PressSharedRow(row, id, ignored_, false);
    }
}

void CSourceSetupDialog::NameEntered(const std::u16string& text) {
    if (text.empty()) return;
    // The title takes the new name at once, without waiting for the rename to be carried out.
    SetTitleText(reinterpret_cast<const unsigned short*>(text.c_str()),
                 static_cast<int32_t>(text.size()));
    DialogHost().RenameSource(SourceId(), text.c_str());
}

void CSourceSetupDialog::OnNameEntered(const char16_t* text, void*) {
    // The answer can come after the dialog has closed, so the dialog is looked up instead of
    // carried as a pointer; with none open the text is dropped.
    auto* dialog = dynamic_cast<CSourceSetupDialog*>(FindOpenDialog(kWindowId));
    if (dialog == nullptr || text == nullptr) return;
    dialog->NameEntered(std::u16string(text));
}

}  // namespace ovix::mp
