#include "ui/screens/browser/net_server_choosers.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/library/dir_list_dialog.h"
#include "ui/library/net_entry_manage_dialog.h"
#include "util/net_url.h"

namespace ovix::mp {

namespace {

constexpr const char* kRowIcon = "icon_radio.png";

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
    if (!static_cast<IDialogWindow*>(chooser)->Create(DialogHost().GetDevice())) {
        chooser->Destroy();
        return nullptr;
    }
    return chooser;
}

IDialogWindow* OpenFtpChooser() { return SFTPSelectionDialogEventListener::Show(2); }
IDialogWindow* OpenSftpChooser() { return SFTPSelectionDialogEventListener::Show(3); }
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

bool FillNetServerChooser(uint32_t kind, IListSelectDialog* chooser) {
    if (chooser == nullptr) return false;
    chooser->RemoveAllEntries();
    std::vector<SNetInfo> entries;
    for (const SNetInfo& entry : util::KnownNetEntries())
        if (entry.kind == kind) entries.push_back(entry);
    std::stable_sort(entries.begin(), entries.end(), [](const SNetInfo& a, const SNetInfo& b) {
        return strcasecmp(a.address.c_str(), b.address.c_str()) < 0;
    });
    for (const SNetInfo& e : entries) {
        auto row = std::make_unique<IListSelectDialog::Entry>();
        row->id = e.id;
        row->name = netform::ShownAddress(e.address);
        row->description = e.desc;
        row->icon = kRowIcon;
        IListSelectDialog::Entry* shown = row.get();
        chooser->Entries().push_back(std::move(row));
        if (chooser->AddEntry(shown, nullptr) == nullptr) chooser->Entries().pop_back();
    }
    return true;
}

bool SetupRemoteDirListDialog(uint32_t kind, CDirListDialog* browser,
                              const std::vector<std::string>& urls, bool single_root) {
    if (browser == nullptr || urls.empty()) return false;
    util::SNetUrl first;
    if (!util::SplitNetUrl(urls.front(), first)) return false;
    std::string root = first.scheme + "://";
    // The login may show in the root; a password never does (the source's
    // folder paths are made from the root and reach lists and logs).
    if (!first.credentials.empty())
        root += first.credentials.substr(0, first.credentials.find(':')) + "@";
    root += first.host;
    if (first.port != 0) root += ":" + std::to_string(first.port);
    const bool server_kind = kind == 2 || kind == 3 || kind == 4;
    if (single_root) {
        root += first.path;
        if (server_kind)
            while (root.size() > 1 && root.back() == '/') root.pop_back();
    } else {
        for (const std::string& url : urls) {
            util::SNetUrl split;
            if (util::SplitNetUrl(url, split)) browser->AddSelectedPath(split.path);
        }
    }
    browser->SetRootPath(root);
    browser->ShowRoots(server_kind ? "/;" : ";");
    return true;
}

void RegisterNetServerChoosers(bool on) {
    RegisterDialogOpener("FTP", on ? &OpenFtpChooser : nullptr);
    RegisterDialogOpener("SFTP (SSH)", on ? &OpenSftpChooser : nullptr);
    RegisterDialogOpener("WebDAV", on ? &OpenWebDavChooser : nullptr);
}

}  // namespace ui

}  // namespace ovix::mp
