// Where a new library source lives: the chooser of the kinds of place, and
// the folder browser over the device's places that its storage row opens,
// with the library's folders marked; the server rows open the server
// choosers.
//
// Threads: the main thread only, under the player's global lock.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/platform_places.h"
#include "player/core/player_instance.h"
#include "player/host/screens_part.h"
#include "player/ports/folder_browser.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/library_tree.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/screens/browser/browser_listeners.h"
#include "ui/screens/browser/lan_view.h"
#include "ui/screens/browser/net_server_choosers.h"
#include "ui/screens/browser/upnp_choosers.h"
#include "ui/sources/dir_list_dialog.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kSourceChooserTitle = "LBL__SOURCE_SELECTION";

// The first character and each one after a blank start a word: a start is
// made capital, the rest small; "[\]^_`" and "{|}~" always stay.
std::string TitleCase(const WString& text) {
    WString out = text;
    bool start = true;
    for (size_t i = 0; i < out.length(); ++i) {
        const unsigned short c = out.data[i];
        const bool kept = (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        if (!kept) {
            if (c >= 0x7F) {
                WString one;
                one.assign(&out.data[i], 1);
                if (start)
                    util::MakeUpperWide(one);
                else
                    util::MakeLowerWide(one);
                out.data[i] = one.data[0];
            } else if (start && c >= 'a' && c <= 'z') {
                out.data[i] = static_cast<unsigned short>(c - 32);
            } else if (!start && c >= 'A' && c <= 'Z') {
                out.data[i] = static_cast<unsigned short>(c + 32);
            }
        }
        start = c == 0x20;
    }
    return util::ToUtf8(out);
}

void AddChoice(ui::IListSelectDialog* chooser, int64_t id, const std::string& name,
               const char* icon) {
    auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
    entry->id = id;
    entry->name = name;
    entry->icon = icon;
    chooser->AppendEntry(std::move(entry));
}

// The library's own folders, in natural order.
std::vector<std::string> LibraryRootFolders() {
    std::vector<std::string> folders;
    CDb* db = GetPlayerDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return folders;
    for (const uint32_t id : ids) {
        std::vector<std::string> tops;
        if (db->GetTopLevelFolders(id, tops))
            folders.insert(folders.end(), tops.begin(), tops.end());
    }
    dirlist::SortNatural(folders);
    return folders;
}

std::string PlayerLocalRoots() {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    return player != nullptr ? player->ScreensLayerPorts().PlayerLists().GetLocalRoots()
                             : std::string();
}

void PostPlayerMessage(const char* name, const char* text) {
    if (GetPlayerPart<CPlayerScreens>() != nullptr) platform::PostUiMessage(name, text);
}

// The browser over the device's places: the roots, the granted folders as
// extra roots, then the marks (before the rows are made).
CDirListDialog* OpenPlacesBrowser(CPlayerScreens& player, IDirListEventListener* listener,
                                  uint32_t sourceId, const std::vector<std::string>& marked) {
    CDirListDialog::SHooks hooks;
    hooks.localRoots = &PlayerLocalRoots;
    hooks.postMessage = &PostPlayerMessage;
    CDirListDialog::SetHooks(hooks);
    CDirListDialog* browser = CDirListDialog::Show(listener, sourceId);
    if (browser == nullptr) return nullptr;
    std::vector<std::string>& extra = browser->GetExtraRoots();
    extra = fs::GrantedPlaceRoots();
    const std::string roots = player.ScreensLayerPorts().PlayerLists().GetLocalRoots();
    // The device root is listed but never chosen by itself: a choice the
    // user did not make would scan the whole device.
    for (const std::string& folder : marked) browser->AddSelectedPath(folder);
    browser->ShowRoots(roots);
    return browser;
}

}  // namespace

// ---- the chooser's listener ------------------------------------------------------

SSrcSelectionDialogEventListener::~SSrcSelectionDialogEventListener() {
    // Left without a choice: the library may still need its first source.
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (!chosen && player != nullptr)
        player->ScreensLayerPorts().PromptSourceSetup(static_cast<int32_t>(kSongsCategory));
}

void SSrcSelectionDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (chooser == nullptr || player == nullptr) return;
    chooser->RemoveAllEntries();
    AddChoice(chooser, kStorage, TitleCase(LocalizedText("LBL__STORAGE")), "icon_folder.png");
    if (player->ScreensLayerPorts().PlayerHost().Settings().OptNetwork) {
        AddChoice(chooser, kNetwork, TitleCase(LocalizedText("LBL__NETWORK")), "icon_radio.png");
        AddChoice(chooser, kSftp, "SFTP (SSH)", "icon_radio.png");
    }
}

void SSrcSelectionDialogEventListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    switch (id) {
        case kStorage:
            if (player != nullptr) player->OpenLocalFolderBrowser();
            break;
        case kNetwork:
            NetManageDialog::Show();
            break;
        case kFtp:
            SFTPSelectionDialogEventListener::Show(2);
            break;
        case kSftp:
            SFTPSelectionDialogEventListener::Show(3);
            break;
        case kWebDav:
            SWebDAVSelectionDialogEventListener::Show();
            break;
        case kUpnp:
            if (player != nullptr) player->ShowUpnpSelection(true);
            break;
        default:
            break;
    }
    chosen = true;
}

void CDirListEventHandler_FileSystem::ClosedAtTop(CDirListDialog*) {
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>()) player->ShowSourceSelection();
}

// ---- the player's openers ----------------------------------------------------------

// The chooser of the place a new source lives in ("LIST-SEL-T[1]"); null
// while the interface is suspended or when it cannot open.
IDialogWindow* CPlayerScreens::ShowSourceSelection() {
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::Create(1, false, nullptr, kSourceChooserTitle);
    if (chooser == nullptr) return nullptr;
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = false;
        p->mode = ui::IListSelectDialog::kModeSingle;
        p->SetPlainButtons({IDialogWindow::kButtonCancel});
    }
    return chooser->OpenWith(new SSrcSelectionDialogEventListener()) ? chooser : nullptr;
}

// The folder browser over the device's places, the library's folders
// marked; null while the interface is suspended or when it cannot open.
IDialogWindow* CPlayerScreens::OpenLocalFolderBrowser() {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return nullptr;
    return OpenPlacesBrowser(*this, new CDirListEventHandler_FileSystem(), 0, LibraryRootFolders());
}

void CPlayerScreens::EditSourceFolders(int32_t sourceId) {
    CDb* db = GetPlayerDatabase();
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended() || db == nullptr || sourceId <= 0)
        return;
    std::vector<std::string> folders;
    db->GetTopLevelFolders(static_cast<uint32_t>(sourceId), folders);
    // A server's source is edited over that server, its folders marked; a
    // browser that cannot be set up over it closes.
    const int kind = folders.empty() ? fs::kSourceLocal : fs::ClassifyUrl(folders.front().c_str());
    const auto over_server = [&folders, kind](CDirListDialog* browser) {
        switch (kind) {
            case fs::kSourceSmb:
                return lanview::EditShareFolders(browser, folders);
            case fs::kSourceUpnp:
                return EditServerFolders(browser, folders);
            case fs::kSourceFtp:
                return ui::SetupRemoteDirListDialog(2, browser, folders, false);
            case fs::kSourceSftp:
                return ui::SetupRemoteDirListDialog(3, browser, folders, false);
            default:
                return ui::SetupRemoteDirListDialog(4, browser, folders, false);
        }
    };
    if (fs::IsNetworkKind(kind) && kind < fs::kFirstAddedKind) {
        CDirListDialog* browser =
            CDirListDialog::Show(new CDirListEventHandler_Edit(), static_cast<uint32_t>(sourceId));
        if (browser != nullptr && !over_server(browser)) browser->Close(true);
        return;
    }
    OpenPlacesBrowser(*this, new CDirListEventHandler_Edit(), static_cast<uint32_t>(sourceId),
                      folders);
}

namespace ui {

IDialogWindow* FindOpenFolderBrowser() { return CDirListDialog::FindOpen(); }

void UpdateFolderBrowserRoots(IDialogWindow* window, const std::string& roots) {
    if (auto* browser = dynamic_cast<CDirListDialog*>(window)) browser->UpdateRoots(roots);
}

void SetFolderBrowserExtraRoot(IDialogWindow* window, const std::string& url, bool present) {
    if (auto* browser = dynamic_cast<CDirListDialog*>(window)) browser->SetExtraRoot(url, present);
}

bool FolderBrowserBack(IDialogWindow* window) {
    auto* browser = dynamic_cast<CDirListDialog*>(window);
    if (browser == nullptr) return false;
    // Up one folder; with no level left the browser closes.
    if (!browser->GoBack()) browser->Close(true);
    return true;
}

}  // namespace ui

}  // namespace ovix::mp
