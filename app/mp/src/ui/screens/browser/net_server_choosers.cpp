#include "ui/screens/browser/net_server_choosers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "services/seam_log.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/library/dir_list_dialog.h"
#include "ui/library/net_entry_manage_dialog.h"
#include "util/net_url.h"

namespace ovix::mp {

namespace {

uint32_t ChooserKind(ui::IListSelectDialog* chooser) {
    auto* listener = chooser != nullptr
                         ? dynamic_cast<SFTPSelectionDialogEventListener*>(chooser->Listener())
                         : nullptr;
    return listener != nullptr ? listener->kind : 0;
}

ui::IListSelectDialog* ChooserOfButton(ovix::gfx::IRenderable* button) {
    return dynamic_cast<ui::IListSelectDialog*>(IDialogWindow::FromObject(button));
}

void OnBackButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    ui::IListSelectDialog* chooser = ChooserOfButton(button);
    if (chooser == nullptr) return;
    DialogHost().ShowSourceSelection();
    DialogHost().HapticFeedback();
    chooser->Close(true);
}

void OnNewButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    ui::IListSelectDialog* chooser = ChooserOfButton(button);
    if (chooser == nullptr) return;
    // A blank entry of the chooser's kind: the form starts its address.
    SNetInfo blank;
    blank.kind = ChooserKind(chooser);
    blank.auth = kNetAuthDefault;
    if (IDialogWindow* form = NetEntryManageDialog::Show(&blank)) chooser->AttachChild(form);
    DialogHost().HapticFeedback();
}

ui::IListSelectDialog* OpenChooser(SFTPSelectionDialogEventListener* listener) {
    std::unique_ptr<SFTPSelectionDialogEventListener> owned(listener);
    if (DialogHost().IsUISuspended()) return nullptr;
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::Create(1, false, ui::NetServerChooserId(listener->kind), nullptr);
    if (chooser == nullptr) return nullptr;
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = false;
        p->mode = ui::IListSelectDialog::kModeSingle;
        p->buttons.clear();
        IDialogWindow::SButtonDesc back, add, cancel;
        back.type = IDialogWindow::kButtonPrevPage;
        back.onPress = &OnBackButton;
        add.type = IDialogWindow::kButtonNew;
        add.onPress = &OnNewButton;
        cancel.type = IDialogWindow::kButtonCancel;
        p->buttons = {back, add, cancel};
    }
    chooser->SetListener(owned.release());
    // SEAM: the monitor of servers announcing themselves comes with multicast DNS; until then
    // the chooser lists the saved entries only.
    MP_SEAM("server chooser announced servers");
    if (!static_cast<IDialogWindow*>(chooser)->Create(DialogHost().GetDevice())) {
        chooser->Destroy();
        return nullptr;
    }
    return chooser;
}

IDialogWindow* OpenFtpChooser() { return SFTPSelectionDialogEventListener::Show(2); }
IDialogWindow* OpenWebDavChooser() { return SWebDAVSelectionDialogEventListener::Show(); }

}  // namespace

// ---- the choosers ------------------------------------------------------------------

ui::IListSelectDialog* SFTPSelectionDialogEventListener::Show(uint32_t kind) {
    return OpenChooser(new SFTPSelectionDialogEventListener(kind == 3 ? 3 : 2));
}

ui::IListSelectDialog* SWebDAVSelectionDialogEventListener::Show() {
    return OpenChooser(new SWebDAVSelectionDialogEventListener());
}

void SFTPSelectionDialogEventListener::OnCreated(ui::IListSelectDialog* chooser) {
    if (chooser == nullptr) return;
    chooser->CreateTitleBar();
    const char* title = ui::NetServerChooserId(kind);
    util::SetDialogTitle(chooser, title, 0);
}

void SFTPSelectionDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    ui::FillNetServerChooser(kind, chooser);
}

void SFTPSelectionDialogEventListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) {
    IDirListEventListener* listener =
        kind == 4 ? static_cast<IDirListEventListener*>(new CDirListEventHandler_WebDAV())
                  : new CDirListEventHandler_FTP(kind);
    CDirListDialog* browser = CDirListDialog::Show(listener, 0);
    if (browser == nullptr) return;
    for (const SNetInfo& entry : util::KnownNetEntries()) {
        if (entry.id != static_cast<uint32_t>(id)) continue;
        if (ui::SetupRemoteDirListDialog(kind, browser, {entry.address}, true)) return;
        break;
    }
    // The entry went (or names no server): nothing to browse.
    browser->Close(true);
}

void SFTPSelectionDialogEventListener::OnIdClicked(ui::IListSelectDialog* chooser, int64_t id) {
    for (const SNetInfo& entry : util::KnownNetEntries()) {
        if (entry.id != static_cast<uint32_t>(id)) continue;
        SNetInfo copy = entry;
        if (IDialogWindow* form = NetEntryManageDialog::Show(&copy))
            if (chooser != nullptr) chooser->AttachChild(form);
        return;
    }
}

void CDirListEventHandler_FTP::ClosedAtTop(CDirListDialog*) {
    SFTPSelectionDialogEventListener::Show(kind);
}

void CDirListEventHandler_WebDAV::ClosedAtTop(CDirListDialog*) {
    SWebDAVSelectionDialogEventListener::Show();
}

namespace ui {

const char* NetServerChooserId(uint32_t kind) {
    return kind == 3 ? "SFTP (SSH)" : kind == 4 ? "WebDAV" : "FTP";
}

void RegisterNetServerChoosers(bool on) {
    // The script names dialogs in capitals, digits, '-' and '_'; the SFTP
    // chooser is the source chooser's own row.
    RegisterDialogOpener("FTP", on ? &OpenFtpChooser : nullptr);
    RegisterDialogOpener("WEBDAV", on ? &OpenWebDavChooser : nullptr);
}

}  // namespace ui

}  // namespace ovix::mp
