#include "ui/screens/browser/net_server_choosers.h"

#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/net_entries.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/tasks_part.h"
#include "services/app_log.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/library/net_entry_manage_dialog.h"
#include "ui/sources/dir_list_dialog.h"
#include "upnp/install.h"
#include "util/places/net_entry.h"
#include "util/places/net_url.h"

namespace ovix::mp {

namespace {

// How long the chooser's first question for its service type listens.
constexpr int32_t kAnnouncedQueryMs = 5000;

void ChooserLog(const char* what, const SNetInfo& entry) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "server chooser: %s %s \"%s\"", what, entry.address.c_str(),
                         entry.desc.c_str());
}

// The saved entry with this id, if any.
bool FindEntry(uint32_t id, SNetInfo* out) {
    for (const SNetInfo& entry : util::KnownNetEntries()) {
        if (entry.id != id) continue;
        if (out != nullptr) *out = entry;
        return true;
    }
    return false;
}

// On the main thread: the chooser of the listener in the argument, found by
// its window id, lists its rows again. A chooser closed since the post (its
// listener gone with it) is not found, so the pointer is only compared.
void RebuildAnnouncedRows(const UserDataList& args) {
    if (args.empty() || args.front() == nullptr) return;
    const void* listener = reinterpret_cast<const void*>(args.front()->value);
    for (const uint32_t kind : {2u, 3u, 4u}) {
        auto* chooser =
            dynamic_cast<ui::IListSelectDialog*>(FindOpenDialog(ui::NetServerChooserId(kind)));
        if (chooser == nullptr || static_cast<const void*>(chooser->Listener()) != listener)
            continue;
        chooser->Rebuild();
        return;
    }
}

// Found and lost come on the store's thread: the rebuild goes to the main
// thread, one queued per listener, so a burst of sightings rebuilds once.
void PostRebuild(SFTPSelectionDialogEventListener* listener) {
    CPlayerTasks* player = GetPlayerPart<CPlayerTasks>();
    if (player == nullptr) return;
    UserDataList args;
    args.push_back(UserDataOwned(new UserData(
        UserData::kPointer, reinterpret_cast<intptr_t>(
                                static_cast<ui::IListSelectDialog::IEventListener*>(listener)))));
    player->PostCall(&RebuildAnnouncedRows, listener, std::move(args), true, 0);
}

uint32_t ChooserKind(ui::IListSelectDialog* chooser) {
    auto* listener = chooser != nullptr
                         ? dynamic_cast<SFTPSelectionDialogEventListener*>(chooser->Listener())
                         : nullptr;
    return listener != nullptr ? listener->kind : 0;
}

constexpr auto ChooserOfButton = &IDialogWindow::FromObjectAs<ui::IListSelectDialog>;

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
    owned->Watch(nullptr);
    return chooser->OpenWith(owned.release()) ? chooser : nullptr;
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

SFTPSelectionDialogEventListener::~SFTPSelectionDialogEventListener() {
    // The store holds its monitor lock while it calls monitors: once this
    // returns no sighting reaches the listener. The global store is looked
    // up again: at shut-down it may be gone (and its monitors with it).
    if (!watching_) return;
    CMdns* store = given_store_ != nullptr ? given_store_ : upnp::GetMdns();
    if (store != nullptr) store->RemoveMonitor(ui::AnnouncedServiceType(kind), this);
}

void SFTPSelectionDialogEventListener::Watch(CMdns* store) {
    const char* type = ui::AnnouncedServiceType(kind);
    CMdns* watched = store != nullptr ? store : upnp::GetMdns();
    if (watched == nullptr || type == nullptr || watching_) return;
    given_store_ = store;
    watching_ = true;
    watched->AddMonitor(type, this);
    watched->Query(type, kAnnouncedQueryMs);
}

void SFTPSelectionDialogEventListener::Found(SMdnsServiceInfo* info) {
    if (info == nullptr) return;
    const SNetInfo entry = ui::AnnouncedServerEntry(kind, *info);
    if (entry.id == 0 || FindEntry(entry.id, nullptr)) return;
    db::NetEntries().Put(entry);
    ChooserLog("announced server added:", entry);
    PostRebuild(this);
}

void SFTPSelectionDialogEventListener::Lost(SMdnsServiceInfo* info) {
    if (info == nullptr) return;
    const SNetInfo gone = ui::AnnouncedServerEntry(kind, *info);
    SNetInfo saved;
    if (gone.id == 0 || !FindEntry(gone.id, &saved)) return;
    // What the user typed keeps the entry: it is theirs now.
    if (!saved.login.empty() || !saved.password.empty() || !saved.sshPrivateKey.empty() ||
        !saved.sshPublicKey.empty()) {
        ChooserLog("announced server gone, kept with its credentials:", saved);
        return;
    }
    db::NetEntries().Remove(gone.id);
    ChooserLog("announced server gone, removed:", saved);
    PostRebuild(this);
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

const char* AnnouncedServiceType(uint32_t kind) {
    switch (kind) {
        case 2:
            return CMdns::kServiceTypes[1];
        case 3:
            return CMdns::kServiceTypes[2];
        case 4:
            return CMdns::kServiceTypes[3];
        default:
            return nullptr;
    }
}

SNetInfo AnnouncedServerEntry(uint32_t kind, const SMdnsServiceInfo& info) {
    SNetInfo entry;
    const char* scheme = kind == 3 ? "sftp://" : kind == 4 ? "http://" : "ftp://";
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // IPv4 only: a bare IPv6 address would not read back as host and port
    // from "scheme://address:port". Without an address the entry stays
    // empty (id 0) and is never added.
    if (info.address.get_sockaddr(reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.ss_family != AF_INET)
        return entry;
    util::SetNetEntryHostPort(entry, scheme, address);
    entry.kind = kind;
    entry.auth = kNetAuthDefault;
    // The name is the peer's text: its control characters become spaces,
    // so that it cannot break the row or a log line.
    entry.desc = GetMdnsFriendlyName(info, nullptr);
    for (char& c : entry.desc) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return entry;
}

void RegisterNetServerChoosers(bool on) {
    // The script names dialogs in capitals, digits, '-' and '_'; the SFTP
    // chooser is the source chooser's own row.
    RegisterDialogOpener("FTP", on ? &OpenFtpChooser : nullptr);
    RegisterDialogOpener("WEBDAV", on ? &OpenWebDavChooser : nullptr);
}

}  // namespace ui

}  // namespace ovix::mp
