/*
 * Builds the play queue's dialog and carries out what its rows ask for. Build lays out the switch
 * and the action rows from the window data and the player's options; Press then routes a row's
 * button to AddToPlaylist, Export or Remove, which pass the work to the dialog host or to the
 * removal dialog and close this one. The switch takes another path: its static callback finds the
 * dialog from the control and writes the flag into the window data, where Build reads it again.
 */
#include "ui/library/queue_manage_dialog.h"

#include <string>

#include "fs/documents.h"
#include "fs/source_paths.h"
#include "ovixgfx/gui.h"
#include "playlists/list_kinds.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "util/player_context.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// The dynamic option's place among the five.
constexpr int32_t kDynamicFlag = 0;

constexpr auto QueueDialogOf = &IDialogWindow::FromObjectAs<CQueueManageDialog>;

// The resolver writes into `real` through the view. When it fails, the virtual folder name is
// returned instead, so the caller has a text to show either way.
std::string RealPlaylistsFolder() {
    std::string real;
    CUniString<std::string> view(real);
    return fs::ResolveVirtualPath(view, fs::kDocumentsPlaylistFolder)
               ? real
               : std::string(fs::kDocumentsPlaylistFolder);
}

}  // namespace

bool CQueueManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindowWithButtons(QueueManageDialog::kWindowId, kTitleKey,
                                 {kButtonCancel, kButtonUndo, kButtonDone},
                                 &CreateFromWindowData) &&
           IsOpen();
}

// A text of one or two characters is taken whole, even with a line break in it. "Save queue", a
// break and "as a file" with folder "/docs/Lists" gives "Save queue", a break and "/docs/Lists";
// an empty folder adds no second line.
std::string CQueueManageDialog::ExportDescription(const std::string& text,
                                                  const std::string& folder) {
    std::string first = text;
    if (text.size() > 2) {
        const size_t end = text.find('\n');
        if (end != std::string::npos) first = text.substr(0, end);
    }
    return folder.empty() ? first : first + "\n" + folder;
}

bool CQueueManageDialog::Build() {
    CWindowData* d = Data();
    ListView* view = EnsureShownListView();
    if (d == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    ListEntry* dynamic = AddListEntry(util::LocalizedUtf8("DLG_QMNG_LBL__DYNAMIC").c_str(),
                                      util::LocalizedUtf8("DLG_QMNG_LBL__DYNAMIC_DESC").c_str(),
                                      nullptr, &OnDynamicSwitch);
    if (dynamic == nullptr) return false;
    ListView::ListEntry::ShiftSwitch(dynamic, true);
    // GetFlags is handed the whole array, so it keeps room for all five options although only the
    // dynamic one is read here.
    uint8_t flags[5];
    d->GetFlags(flags);
    if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(dynamic->control))
        sw->SetValue(flags[kDynamicFlag], 0);
    // The controls listed here are held by the rows removed above, so the list must be emptied
    // before new rows are added.
    buttons_.clear();
    if (DialogHost().IsPlaylistOptionOn()) {
        const std::string desc = ExportDescription(util::LocalizedUtf8("DLG_QMNG_LBL__EXPORT_DESC"),
                                                   RealPlaylistsFolder());
        if (!AddPressRow("button_addplist", "LBL__ADDPLIST", "LBL__ADDPLIST_DESC",
                         ERow::kAddToPlaylist) ||
            !AddPressRowShown("button_done", util::LocalizedUtf8("DLG_QMNG_LBL__EXPORT"),
                              desc.c_str(), ERow::kExport))
            return false;
    }
    return AddPressRow("button_cancel", "LBL__REMOVE", "LBL__REMOVE_DESC", ERow::kRemove);
}

// The dialog closes only after the host has taken the request.
bool CQueueManageDialog::AddToPlaylist() {
    IDialogHost& host = DialogHost();
    if (!host.IsQueueOpen()) return false;
    host.ShowAddToPlaylist(kQueueKind, kQueueListId, 0);
    Close(true);
    return true;
}

bool CQueueManageDialog::Export() {
    IDialogHost& host = DialogHost();
    if (!host.IsQueueOpen()) return false;
    // A failed export still rescans the folder: the host posts it either way.
    host.ExportQueue();
    Close(true);
    return true;
}

// Unlike the two actions above, this does not ask whether the queue is open. The list is named to
// the removal dialog by its kind and id, in that order.
void CQueueManageDialog::Remove() {
    const uint64_t pair[2] = {static_cast<uint64_t>(kQueueKind), kQueueListId};
    FileRemoveDialog::Show(pair, 0);
    Close(true);
}

// The actions' results are dropped: on a refusal the dialog simply stays open.
void CQueueManageDialog::Press(ERow row) {
    switch (row) {
        case ERow::kAddToPlaylist:
            AddToPlaylist();
            return;
        case ERow::kExport:
            Export();
            return;
        case ERow::kRemove:
            Remove();
            return;
    }
}

void CQueueManageDialog::OnDynamicSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    CQueueManageDialog* dialog = QueueDialogOf(control);
    // A control that no longer leads to a dialog with window data is ignored, without haptic
    // feedback.
    if (dialog == nullptr || dialog->Data() == nullptr) return;
    dialog->Data()->SetFlag(kDynamicFlag, state != 0);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
