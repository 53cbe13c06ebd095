/*
 * Lists the actions for one library source and routes each press to whatever carries it out.
 * Construct fills window data with the source's id and name, or reuses data it is given;
 * CreateWindow opens the window and subscribes to the FTP events; Build reads the source's record
 * to pick the ignore or the unignore row. Press handles rename and set-up itself and passes the
 * other rows to the shared code, along with the ignored state Build saw.
 */
#include "ui/sources/source_manage_dialog.h"

#include <new>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "fs/source_paths.h"
#include "ovixgfx/gui.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

using SManageRow = CSourceManageDialog::SRow;
using ERow = CSourceManageDialog::ERow;
// The library kind of a source, as its group set-up names it.
constexpr int32_t kSourceKind = 10;
// The rows that are there for every source, in the order shown. The ignore and delete rows stand
// apart, because one of them depends on the source's state.
constexpr SManageRow kManageRows[] = {
    {"button_edit", "LBL__EDIT", "DLG_GRPPLSMNG_LBL__EDIT_DESC", ERow::kEdit},
    {"button_done", "LBL__SCAN", "DLG_GRPPLSMNG_LBL__SCAN_DESC", ERow::kScan},
    {"button_edit", "LBL__RENAME", "LBL__RENAME_DESC", ERow::kRename},
    {"button_settings", "LBL__SETUP", "LBL__SETUP_DESC", ERow::kSetup},
};
// Shares ERow::kIgnore with the row below; the direction of the press comes from ignored_, not
// from the row.
constexpr SManageRow kManageUnignore = {"button_done", "LBL__UNIGNORE", "LBL__UNIGNORE_DESC",
                                        ERow::kIgnore};
constexpr SManageRow kManageIgnore = {"button_cancel", "LBL__IGNORE", "LBL__IGNORE_DESC",
                                      ERow::kIgnore};
constexpr SManageRow kManageDelete = {"button_cancel", "LBL__DELETE",
                                      "DLG_GRPPLSMNG_LBL__DELETE_DESC", ERow::kDelete};

// The length is in UTF-16 units, not characters: a character outside the basic plane counts as
// two.
void SetTitleUnits(IDialogWindow* dialog, const std::u16string& text) {
    dialog->SetTitleText(reinterpret_cast<const unsigned short*>(text.c_str()),
                         static_cast<int32_t>(text.size()));
}

}  // namespace

IDialogWindow* CSourceManageDialog::CreateFromWindowData(IGUIWindowData* data) {
    auto* d = dynamic_cast<CWindowData*>(data);
    // Missing data, or data of another dialog's type, ends here with null.
    if (d == nullptr) return nullptr;
    auto* dialog = new (std::nothrow) CSourceManageDialog();
    if (dialog != nullptr) dialog->SetWindowData(d, 1);
    return dialog;
}

IDialogWindow* CSourceManageDialog::Construct(IGUIWindowData* data, const void* params) {
    // Given window data wins, and `params` is then not read; it only serves to fill fresh data.
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* p = static_cast<const SourceManageDialog::SParams*>(params);
    if (p == nullptr) return nullptr;
    // Ours for the making: the dialog takes a reference of its own.
    ovix::auto_deref_ptr<CWindowData> d(new (std::nothrow) CWindowData());
    if (!d) return nullptr;
    d->sourceId = p->sourceId;
    d->name = p->name;
    // The local reference is dropped on return: the dialog's own keeps the data, or the data goes
    // if no dialog was made.
    return CreateFromWindowData(d.get());
}

void CSourceManageDialog::Register(bool on) {
    RegisterDialogClass(SourceManageDialog::kClassKey, on ? &Construct : nullptr);
}

CSourceManageDialog::CWindowData* CSourceManageDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

// The host holds this dialog as a plain listener pointer, so the subscriptions must end before the
// object does.
CSourceManageDialog::~CSourceManageDialog() { DialogHost().UnsubscribeAll(this); }

bool CSourceManageDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // No title key is given, since the title is the source's own name, set below once the window
    // is open.
    if (!InitWindowWithButtons(kWindowId, nullptr, {kButtonCancel}, &CreateFromWindowData) ||
        !IsOpen())
        return false;
    CreateTitleBar();
    SetTitleUnits(this, d->name);
    SubscribeFtp();
    return true;
}

std::string CSourceManageDialog::FoldersText(uint32_t source_id) {
    std::vector<std::string> folders;
    // Without a database the list stays empty, the text too, and Build leaves the folder row out.
    if (CDb* db = ListsHost().LibraryDatabase()) db->GetTopLevelFolders(source_id, folders);
    std::string text;
    for (const std::string& folder : folders) {
        std::string real;
        CUniString<std::string> view(real);
        // A folder that does not resolve is shown as stored. One folder "a" gives "a"; two, "a"
        // and "b", give "a", a break, "b" and a break.
        text += fs::ResolveVirtualPath(view, folder.c_str()) ? real : folder;
        if (folders.size() > 1) text += "\n";
    }
    return text;
}

bool CSourceManageDialog::Build() {
    CWindowData* d = Data();
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    SSourceRecord record;
    // A record that cannot be read counts as not ignored.
    ignored_ = GetSourceInfo(d->sourceId, record, false) && record.Ignore;
    // Also adds the FTP row when the source can be served, so the folder row below always comes
    // last.
    if (!AddSourceRows(kManageRows, ignored_ ? kManageUnignore : kManageIgnore, kManageDelete))
        return false;
    const std::string folders = FoldersText(d->sourceId);
    if (!folders.empty()) {
        const std::string label = util::LocalizedUtf8("LBL__DESC_FOLDER") + ":";
        AddListEntry(label.c_str(), folders.c_str(), nullptr, nullptr);
    }
    return true;
}

void CSourceManageDialog::Press(ERow row) {
    CWindowData* d = Data();
    if (d == nullptr || d->sourceId == 0) return;
    // Copied out, as the shared rows close the dialog as part of the press.
    const uint32_t id = d->sourceId;
    if (row == ERow::kRename) {
        // The callback gets no dialog pointer; OnNameEntered finds the dialog by its window id
        // when the text arrives.
        OpenLabelEntry(*this, d->name.c_str(), 0, &OnNameEntered);
    } else if (row == ERow::kSetup) {
        // The source's own order and options, as this dialog's child.
        if (IDialogWindow* child = GroupSetupDialog::Show(kSourceKind, id))
            if (GetChildDialog() == nullptr) AttachChild(child);
    } else {
        // The folders' edit and the rescan leave this dialog too.
        PressSharedRow(row, id, ignored_, true);
    }
}

void CSourceManageDialog::NameEntered(std::u16string text) {
    CWindowData* d = Data();
    util::TrimUnits(text);
    // A text of blanks only is empty after the trim, so the old name stays.
    if (d == nullptr || text.empty()) return;
    // Name and title change at once, without waiting for the host's rename, and the next rename
    // starts from this text.
    d->name = text;
    SetTitleUnits(this, text);
    DialogHost().RenameSource(d->sourceId, text.c_str());
}

void CSourceManageDialog::OnNameEntered(const char16_t* text, void*) {
    auto* dialog = dynamic_cast<CSourceManageDialog*>(FindOpenDialog(kWindowId));
    // The dialog may have closed while the text was being entered; the lookup then gives null and
    // the text is dropped.
    if (dialog == nullptr || text == nullptr) return;
    dialog->NameEntered(std::u16string(text));
}

}  // namespace ovix::mp
