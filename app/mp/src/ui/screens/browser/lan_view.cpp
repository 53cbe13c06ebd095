/*
 * Drives a three-level list of SMB entries, networks and hosts, and hands a chosen host's shares
 * to the folder browser. The rows are drawn from the window data: a handler changes the level or a
 * list there, then calls Rebuild, and Build reads them back. A tap reaches Open, which changes the
 * level, opens the browser on shares already known, or posts an enumeration. Its answer returns
 * through NetScanResultTask and Deliver, which store the result and redraw. The window data counts
 * the running enumerations, raised per accepted post and lowered per answer, so each path through
 * Deliver must end in one of the two OnEnumeration methods.
 */
#include "ui/screens/browser/lan_view.h"

#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part.h"
#include "player/lists/net_enumeration.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "shares/share_files.h"
#include "shares/smb_client.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/sources/dir_list_dialog.h"
#include "uikit/screen_layout.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kRowIcon = "icon_radio.png";

// The text goes in as an argument of "%s", not as the format, because it can hold share names sent
// by a server, and a '%' in one must not be read as a directive. Without a logger nothing happens.
void LogLanView(const std::string& text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "LAN view: %s", text.c_str());
}

// The host part of an SMB entry's address: an old row's "smb://" dropped,
// up to the first '/' (a network's prefix) or '\\'.
std::string BeforeSlash(const std::string& address) {
    std::string text = address;
    if (text.size() >= 6 && strncasecmp(text.c_str(), "smb://", 6) == 0) text.erase(0, 6);
    return text.substr(0, text.find_first_of("/\\"));
}

// Leads from a pressed panel or button to the view that owns it; the handlers below test the
// result for null before they use it.
constexpr auto ViewOf = &IDialogWindow::FromObjectAs<NetManageDialogView>;

// The folder browser's listener when the LAN view opened it: back at the
// top returns to the view (the browser's parent); Done closes the view too.
class CDirListEventHandler_SMB final : public IDirListEventListener {
public:
    // OpenBrowser creates the listener with new and keeps no pointer to it, so it frees itself
    // here.
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override {}
    // The view is looked up by its window id instead of being remembered, so Done works on
    // whichever view is open at that moment and does nothing when none is.
    void OnFinished(CDirListDialog*) override {
        if (IDialogWindow* view = FindOpenDialog(NetManageDialogView::kWindowId)) view->Close(true);
    }
};

IDialogWindow* OpenLanView() { return NetManageDialog::Show(); }

}  // namespace

// ---- texts ---------------------------------------------------------------------------

namespace lanview {

// At level 1 the interface's name is the title and the address its description; at the other
// levels the address is the title.
SRowTexts RowTexts(const SNetInfo& entry, int32_t level) {
    SRowTexts t;
    if (level == 1) {
        t.name = entry.desc;
        const size_t slash = entry.address.find('/');
        t.description = BeforeSlash(entry.address);
        if (slash != std::string::npos && entry.address.find('/', slash + 1) == std::string::npos)
            t.description += ":" + entry.address.substr(slash + 1);
        if (!entry.serverName.empty()) t.description += "\n" + entry.serverName;
        return t;
    }
    t.name = BeforeSlash(netform::ShownAddress(entry.address));
    if (level == 2) {
        t.description = entry.desc;
        if (!entry.serverName.empty())
            t.description += (t.description.empty() ? "" : "\n") + entry.serverName;
        return t;
    }
    if (entry.id == kNetworkRowId) return t;
    t.description = entry.desc;
    // The shares are chained behind the host: "nas" with Music and Video reads "nas\Music\Video".
    // This is done for attached entries at level 0 only, as level 2 has returned above.
    if (entry.attached != 0 && !entry.connTexts.empty()) {
        std::string shares = BeforeSlash(entry.address);
        for (const std::string& share : entry.connTexts) shares += "\\" + share;
        t.description += (t.description.empty() ? "" : "\n") + shares;
    }
    if (!entry.serverName.empty()) t.description += "\n" + entry.serverName;
    return t;
}

std::vector<SNetInfo> LocalNetworks() {
    std::vector<SNetInfo> out;
    for (const util::SNetInterface& i : util::EnumerateInterfaces()) {
        // Both casts below read the structures as sockaddr_in, which holds only for IPv4, so other
        // families must be dropped first.
        if (!i.has_address || i.address.ss_family != AF_INET) continue;
        const auto& a = reinterpret_cast<const sockaddr_in&>(i.address);
        // In host byte order the top byte is the first number of the address, so this leaves out
        // all of 127.x.x.x.
        if ((ntohl(a.sin_addr.s_addr) >> 24) == 127) continue;
        const auto& m = reinterpret_cast<const sockaddr_in&>(i.netmask);
        const uint32_t mask = ntohl(m.sin_addr.s_addr);
        int bits = 0;
        while (bits < 32 && (mask & (0x80000000u >> bits)) != 0) ++bits;
        SNetInfo network;
        std::string address = util::AddressText(i.address);
        if (bits > 0) address += "/" + std::to_string(bits);
        util::SetNetEntryAddress(network, address);
        network.kind = 1;
        network.desc = i.name;
        out.push_back(std::move(network));
    }
    return out;
}

bool IsUsableShareName(const std::string& name) {
    if (name.empty() || name.size() > 80 || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, the bytes of a UTF-8 name above 0x7F would be negative and fail
        // the control character test; as unsigned values they pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ';' || c == '\\' || c == '/') return false;
    }
    return true;
}

// Music, "a;b" and Video give "Music;Video;". An empty result is also how Open learns that the
// shares must be listed first.
std::string ShareRoots(const SNetInfo& entry) {
    std::string list;
    for (const std::string& share : entry.connTexts)
        if (IsUsableShareName(share)) list += share + ";";
    return list;
}

bool NamesHost(const SNetInfo& entry) {
    const std::string host = BeforeSlash(entry.address);
    return !util::IsUnsetNetText(host) && host != "0.0.0.0" && entry.id != kNetworkRowId;
}

bool EditShareFolders(CDirListDialog* browser, const std::vector<std::string>& urls) {
    if (browser == nullptr || urls.empty()) return false;
    // A URL's host, the separator after it and the folder's path below, as
    // the URL writes them: Done joins the root and a path again, so a folder
    // left as it was keeps its text and its songs their rows.
    const auto split = [](const std::string& url, std::string& host, char& separator,
                          std::string& path) {
        if (!smb::ParseSmbUrl(url.c_str(), 0, nullptr)) return false;
        const size_t cut = url.find_first_of("/\\", 6);
        host = url.substr(6, cut == std::string::npos ? std::string::npos : cut - 6);
        separator = cut == std::string::npos ? '\\' : url[cut];
        path = cut == std::string::npos ? "" : url.substr(cut + 1);
        while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        return !host.empty();
    };
    std::string server;
    char separator = '\\';
    std::string path;
    if (!split(urls.front(), server, separator, path)) return false;
    // The scheme is copied from the first URL, not written anew, so its letter case is kept. The
    // loop holds the other URLs to these same six characters.
    browser->SetRootPath(urls.front().substr(0, 6) + server + separator);
    std::string roots;
    std::vector<std::string> shares;
    for (const std::string& url : urls) {
        std::string host;
        char between = separator;
        // The browser shows one server, under one root text: a folder of
        // another would be selected under the wrong root.
        if (!split(url, host, between, path) || host != server || between != separator ||
            url.compare(0, 6, urls.front(), 0, 6) != 0) {
            LogLanView("folder browser: " + url + " is not under the edited server's root");
            continue;
        }
        // The share is the first component of the path: "Music/Rock" belongs to "Music".
        const std::string share = path.substr(0, path.find_first_of("/\\"));
        if (!IsUsableShareName(share)) {
            LogLanView("folder browser: " + url + " names no share's folder");
            continue;
        }
        // Each folder is selected, but its share becomes a root only once: "Music/Rock" and
        // "Music/Jazz" are two selections under the single root list "Music;".
        browser->AddSelectedPath(path);
        if (std::find(shares.begin(), shares.end(), share) != shares.end()) continue;
        shares.push_back(share);
        roots += share + ";";
    }
    browser->ShowRoots(roots);
    return true;
}

}  // namespace lanview

// ---- window data ---------------------------------------------------------------------

NetManageDialogView::CWindowData::CWindowData() {
    // This pseudo-entry must stay the first element: UpdateEntry and RemoveEntry start their
    // searches at begin() + 1 to pass over it, which also relies on the list never being empty.
    SNetInfo network;
    network.address = util::LocalizedUtf8("LBL__NETWORK_VIEW");
    network.id = lanview::kNetworkRowId;
    network.kind = 1;
    network.auth = kNetAuthDefault;
    saved.push_back(std::move(network));
    for (const SNetInfo& entry : smb::NetEntries().List())
        if (entry.kind == 1) saved.push_back(entry);
}

NetManageDialogView::CWindowData::~CWindowData() {
    bool found = false;
    // A record alone proves nothing, because Open creates one for each entry it looks at, even a
    // single host; only a record with hosts counts as a find.
    for (const auto& [id, record] : hostsByNetwork) found = found || !record.hosts.empty();
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>(); found && player != nullptr)
        player->PostNetStateCheck(true, true, false);
}

// ---- the dialog ----------------------------------------------------------------------

NetManageDialogView::NetManageDialogView(CWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
}

// Data handed in belongs to a view being rebuilt and is shown again as it was; without it a new
// view starts on fresh data at level 0.
IDialogWindow* NetManageDialogView::Construct(IGUIWindowData* data, const void*) {
    if (data != nullptr) return CreateFromWindowData(data);
    return DialogOverNewData<NetManageDialogView, CWindowData>();
}

IDialogWindow* NetManageDialogView::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<NetManageDialogView, CWindowData>(data);
}

void NetManageDialogView::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &Construct : nullptr);
}

NetManageDialogView* NetManageDialogView::FindOpen() {
    return dynamic_cast<NetManageDialogView*>(FindOpenDialog(kWindowId));
}

NetManageDialogView::CWindowData* NetManageDialogView::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

// The bar has two forms, one for level 0 and one shared by levels 1 and 2, so going from 1 to 2
// keeps the buttons. barLevel_ starts at -1 and is set only after success, so a failed change is
// tried again at the next Build.
bool NetManageDialogView::SetBar() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    if (barLevel_ == (d->level == 0 ? 0 : 1)) return true;
    SButtonDesc buttons[3];
    buttons[0].type = kButtonPrevPage;
    buttons[0].onPress = &OnBackButton;
    if (d->level == 0) {
        buttons[1].type = kButtonNew;
        buttons[1].onPress = &OnNewButton;
    } else {
        buttons[1].type = kButtonUndo;
        buttons[1].onPress = &OnRefreshButton;
    }
    buttons[2].type = kButtonCancel;
    SButtonBar bar = {3, buttons};
    if (!SetButtons(&bar)) return false;
    LayoutButtons();
    if (buttons[0].button != nullptr) buttons[0].button->SetValue(1, 0);
    barLevel_ = d->level == 0 ? 0 : 1;
    return true;
}

bool NetManageDialogView::CreateWindow() {
    if (Data() == nullptr) return false;
    SButtonDesc buttons[3];
    buttons[0].type = kButtonPrevPage;
    buttons[0].onPress = &OnBackButton;
    buttons[1].type = kButtonNew;
    buttons[1].onPress = &OnNewButton;
    buttons[2].type = kButtonCancel;
    SButtonBar bar = {3, buttons};
    if (!InitWindow(kWindowId, kTitleKey, &bar, &CreateFromWindowData) || !IsOpen()) return false;
    if (buttons[0].button != nullptr) buttons[0].button->SetValue(1, 0);
    // Names the bar just given to InitWindow. When restored data stands at level 1 or 2, SetBar
    // sees the difference at the next Build and puts the other bar in.
    barLevel_ = 0;
    // The window's end unsubscribes it.
    DialogHost().Subscribe(static_cast<IDialogWindow*>(this), "DEVENT_TYPE__NETWORK_STATE",
                           &OnNetworkState);
    return true;
}

void NetManageDialogView::OnNetworkState(void* listener, const void*) {
    // The subscription passed the view as an IDialogWindow pointer, so the void pointer must be
    // turned back into that type first. The class has several bases, and a direct cast to the view
    // could give a wrong address.
    auto* view = dynamic_cast<NetManageDialogView*>(static_cast<IDialogWindow*>(listener));
    CWindowData* d = view != nullptr ? view->Data() : nullptr;
    if (d == nullptr) return;
    // The device's networks may have changed: listed again when shown,
    // else on the next visit.
    d->networks.clear();
    if (d->level != 1) return;
    LogLanView("the network changed: its networks listed again");
    view->Rebuild();
}

// The result points into the window data. It is null at level 2 when the network has no record.
std::vector<SNetInfo>* NetManageDialogView::LevelEntries() {
    CWindowData* d = Data();
    if (d == nullptr) return nullptr;
    if (d->level == 1) return &d->networks;
    if (d->level == 2) {
        const uint32_t key = d->networkId != 0 ? d->networkId : d->currentId;
        auto it = d->hostsByNetwork.find(key);
        return it != d->hostsByNetwork.end() ? &it->second.hosts : nullptr;
    }
    return &d->saved;
}

// The pointer holds only until the level's list changes or is sorted, so Open and EditEntry copy
// the entry before they go on.
SNetInfo* NetManageDialogView::FindInLevel(uint32_t id) {
    std::vector<SNetInfo>* entries = LevelEntries();
    if (entries == nullptr) return nullptr;
    for (SNetInfo& entry : *entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

bool NetManageDialogView::Build() {
    CWindowData* d = Data();
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr || !SetBar()) return false;
    view->RemoveAllEntries();
    // Row i has its id in rowIds_[i] and its panel in rowPanels_[i]; OnRowEvent depends on the two
    // staying in step, so they are cleared and filled together.
    rowIds_.clear();
    rowPanels_.clear();
    if (d->level == 1 && d->networks.empty()) d->networks = lanview::LocalNetworks();
    if (d->level == 2) {
        if (std::vector<SNetInfo>* hosts = LevelEntries()) {
            // Sorts the stored list itself, not a copy, so entries change places at a Build. Hosts
            // that compare equal keep the order in which they were found.
            std::stable_sort(hosts->begin(), hosts->end(),
                             [](const SNetInfo& a, const SNetInfo& b) {
                                 return dirlist::NaturalLess(a.address, b.address);
                             });
        }
    }
    if (std::vector<SNetInfo>* entries = LevelEntries()) {
        for (const SNetInfo& entry : *entries) {
            const lanview::SRowTexts texts = lanview::RowTexts(entry, d->level);
            const float none[2] = {0, 0};
            ListEntry* row = AddListEntry(
                texts.name.c_str(), texts.description.empty() ? nullptr : texts.description.c_str(),
                &OnRowEvent, nullptr, kRowIcon, nullptr, none, 0);
            if (row == nullptr) return false;
            if (auto* panel = dynamic_cast<ovix::gfx::IGUIButton*>(row->panel))
                panel->SetHoldTime(kLongPressMs, nullptr);
            rowIds_.push_back(entry.id);
            rowPanels_.push_back(row->panel);
        }
    }
    if (d->level != 2 && d->running == 0) HideProgress();
    return true;
}

void NetManageDialogView::StartEnumeration(uint32_t id, const std::string& address, bool test) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (!PostNetEnumeration(id, address, test)) {
        LogLanView("cannot look at " + address);
        return;
    }
    // Counted only once the post was accepted, since a refused one brings no answer to lower the
    // count again.
    ++d->running;
    ShowProgress();
    LogLanView(std::string(test ? "listing the shares of " : "scanning ") + address);
}

// Entries of levels 0 and 1 may be networks or single hosts, those of level 2 are taken as hosts.
// A network leads to level 2, a host to its shares.
void NetManageDialogView::Open(uint32_t id) {
    CWindowData* d = Data();
    SNetInfo* found = d != nullptr ? FindInLevel(id) : nullptr;
    if (found == nullptr) return;
    // A copy, because Rebuild can reorder or refill the list that found points into.
    const SNetInfo entry = *found;
    d->currentId = entry.id;
    if (d->level < 2) {
        if (entry.id == lanview::kNetworkRowId) {
            d->previousLevel = d->level;
            d->level = 1;
            Rebuild();
            return;
        }
        // Creates the record on the first visit and keeps the verdict on the address for later
        // ones. AfterEntryChange drops the record, so an edited address is judged anew.
        SHosts& record = d->hostsByNetwork[entry.id];
        if (!record.parsed) {
            record.parsed = true;
            record.isSubnet = util::SubnetPrefixLength(entry.address) >= 0;
        }
        if (record.isSubnet) {
            d->networkId = entry.id;
            // Hosts found earlier are shown again without a scan; Refresh empties the list to
            // force one.
            if (record.hosts.empty()) StartEnumeration(entry.id, entry.address, false);
            d->previousLevel = d->level;
            d->level = 2;
            Rebuild();
            return;
        }
        // Reached only from levels 0 and 1. A host tapped at level 2 leaves networkId alone, so
        // that level goes on showing its network although currentId now names the host.
        d->networkId = 0;
    }
    if (!lanview::NamesHost(entry)) {
        LogLanView("the entry names no host: nothing to list");
        return;
    }
    if (!lanview::ShareRoots(entry).empty()) {
        OpenBrowser(entry);
        return;
    }
    // Marks the host whose answer may open the browser. OnEnumerationResult also wants it to be
    // the current entry still, so an answer that comes after the user opened something else opens
    // nothing.
    d->pendingId = entry.id;
    StartEnumeration(entry.id, BeforeSlash(entry.address), true);
}

void NetManageDialogView::OpenBrowser(const SNetInfo& entry) {
    CDirListDialog* browser = CDirListDialog::Show(new CDirListEventHandler_SMB(), 0);
    if (browser == nullptr) return;
    browser->SetRootPath("smb://" + BeforeSlash(entry.address) + "\\");
    browser->ShowRoots(lanview::ShareRoots(entry));
    AttachChild(browser);
}

void NetManageDialogView::EditEntry(uint32_t id) {
    SNetInfo* found = id != lanview::kNetworkRowId ? FindInLevel(id) : nullptr;
    if (found == nullptr) return;
    // The form gets a copy, not the list's own element; its changes come back through UpdateEntry
    // or RemoveEntry.
    SNetInfo copy = *found;
    if (IDialogWindow* form = NetEntryManageDialog::Show(&copy)) AttachChild(form);
}

void NetManageDialogView::Back() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (d->level == 0) {
        Close(true);
        DialogHost().ShowSourceSelection();
        return;
    }
    const int32_t old = d->level;
    // Returns to the level the user came from if that lies higher, else goes one up. A saved
    // subnet opened from level 0 leads from 2 straight back to 0. On the way 0, 1, 2 the first
    // step back gives 1 and stores 2 as the previous level; as 2 is not below 1, the next step
    // gives 0.
    d->level = d->previousLevel < d->level ? d->previousLevel : d->level - 1;
    d->previousLevel = old;
    Rebuild();
}

void NetManageDialogView::NewEntry() {
    if (IDialogWindow* form = NetEntryManageDialog::Show(nullptr)) AttachChild(form);
}

void NetManageDialogView::Refresh() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (d->level == 2 && d->currentId != 0) {
        const uint32_t network = d->networkId != 0 ? d->networkId : d->currentId;
        // The network is opened again from the list that holds it.
        const bool saved = std::any_of(d->saved.begin(), d->saved.end(),
                                       [&](const SNetInfo& e) { return e.id == network; });
        d->level = saved ? 0 : 1;
        // Open scans only a network whose host list is empty, so the old finds have to go first.
        d->hostsByNetwork[network].hosts.clear();
        d->currentId = network;
        Open(network);
        return;
    }
    if (d->level == 1) {
        d->networks.clear();
        Rebuild();
    }
}

void NetManageDialogView::AfterEntryChange(const SNetInfo& entry) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // The record was made from the entry's former address: its subnet verdict and its hosts may no
    // longer fit.
    d->hostsByNetwork.erase(entry.id);
    for (auto& [network, record] : d->hostsByNetwork)
        for (SNetInfo& host : record.hosts)
            if (host.id == entry.id) host = entry;
    Rebuild();
}

void NetManageDialogView::UpdateEntry(const SNetInfo& entry, const SNetInfo* previous) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // Searched by the id before the edit, so an entry whose id changed is replaced in its place
    // and keeps its row position; one not in the list is appended.
    const uint32_t id = previous != nullptr ? previous->id : entry.id;
    auto it = std::find_if(d->saved.begin() + 1, d->saved.end(),
                           [&](const SNetInfo& e) { return e.id == id; });
    if (it != d->saved.end())
        *it = entry;
    else
        d->saved.push_back(entry);
    // Only an edit that changed the id leaves a former entry to delete; with an equal id the
    // database row is the one still in use.
    if (previous != nullptr && previous->id != entry.id)
        if (CDb* db = GetPlayerDatabase()) db->DeleteNetworkEntry(*previous);
    AfterEntryChange(entry);
}

// Changes the view's lists only; the database is not touched here.
void NetManageDialogView::RemoveEntry(const SNetInfo& entry) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    d->saved.erase(std::remove_if(d->saved.begin() + 1, d->saved.end(),
                                  [&](const SNetInfo& e) { return e.id == entry.id; }),
                   d->saved.end());
    AfterEntryChange(entry);
}

void NetManageDialogView::AddFoundHost(uint32_t network_id, const SNetInfo& host) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    auto it = d->hostsByNetwork.find(network_id);
    // The record can be gone by the time a host arrives, as AfterEntryChange erases it; the host
    // is then dropped.
    if (it == d->hostsByNetwork.end()) return;
    // A host already listed is overwritten where it stands, so an id has one row; the redraw comes
    // with the OnEnumerationEnd that closes the delivery.
    for (SNetInfo& known : it->second.hosts) {
        if (known.id != host.id) continue;
        known = host;
        return;
    }
    SNetInfo added = host;
    // A saved account of the host lends it its login (never the shares a
    // scan could not see).
    SNetInfo saved;
    if (smb::NetEntries().Find(added.id, saved)) {
        added.auth = saved.auth;
        added.login = saved.login;
        added.password = saved.password;
        if (added.desc.empty()) added.desc = saved.desc;
    }
    it->second.hosts.push_back(std::move(added));
    Rebuild();
}

void NetManageDialogView::OnEnumerationEnd() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // The answer may belong to an enumeration started by an earlier view, which a newly opened one
    // never counted; the test keeps its count from going below zero.
    if (d->running > 0) --d->running;
    if (d->running == 0) HideProgress();
    Rebuild();
}

void NetManageDialogView::OnEnumerationResult(const SNetInfo& entry) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (d->running > 0) --d->running;
    if (d->running == 0) HideProgress();
    bool open = false;
    SNetInfo current;
    if (d->pendingId == entry.id) {
        d->pendingId = 0;
        if (d->currentId == entry.id) {
            if (SNetInfo* shown = FindInLevel(entry.id)) {
                // Stored in the level's own entry, so the next tap finds the shares and opens the
                // browser without asking the server again.
                shown->connTexts = entry.connTexts;
                current = *shown;
                open = true;
            }
        }
    }
    // The rows are redrawn before the browser opens over them. Since Rebuild may move the entries,
    // the browser gets the copy made above and not the pointer.
    Rebuild();
    if (open) OpenBrowser(current);
}

void NetManageDialogView::Deliver(const SNetEnumeration* result, int32_t code) {
    NetManageDialogView* view = FindOpen();
    if (view == nullptr) return;
    if (result == nullptr) {
        LogLanView("an enumeration ended without a result (" + std::to_string(code) + ")");
        view->OnEnumerationEnd();
        return;
    }
    if (result->subnet) {
        for (const SNetEnumeration::SHost& found : result->hosts) {
            SNetInfo host;
            util::SetNetEntryAddress(host, found.address);
            host.kind = 1;
            host.serverName = found.name;
            // Names come from the server and are later joined with ';' and '\\', so unusable ones
            // are left out before they are stored.
            for (const std::string& share : found.shares)
                if (lanview::IsUsableShareName(share)) host.connTexts.push_back(share);
            view->AddFoundHost(result->id, host);
        }
        view->OnEnumerationEnd();
        return;
    }
    if (!result->listed) {
        LogLanView("no shares of " + result->address + " (not reached, or the login was refused)");
        view->OnEnumerationEnd();
        return;
    }
    SNetInfo host;
    util::SetNetEntryAddress(host, result->address);
    // The result carries the id of its request, and OnEnumerationResult compares it with pendingId
    // and currentId; it is therefore set after the address.
    host.id = result->id;
    std::string shares;
    for (const std::string& share : result->shares) {
        if (!lanview::IsUsableShareName(share)) continue;
        host.connTexts.push_back(share);
        shares += (shares.empty() ? "" : ", ") + share;
    }
    LogLanView("shares of " + result->address + ": " + shares);
    view->OnEnumerationResult(host);
}

void NetManageDialogView::OnRowEvent(int32_t, ovix::gfx::IRenderable* panel) {
    dialogs::ReleasePressed(panel);
    NetManageDialogView* view = ViewOf(panel);
    if (view == nullptr) return;
    // A true result is taken as the long press, which leads to the account form. The first row has
    // no account to edit, so holding it opens it like a tap.
    const bool held = util::IsClickEvent(dynamic_cast<ovix::gfx::IGUIItem*>(panel));
    for (size_t i = 0; i < view->rowPanels_.size(); ++i) {
        if (view->rowPanels_[i] != panel) continue;
        const uint32_t id = view->rowIds_[i];
        DialogHost().HapticFeedback();
        if (held && id != lanview::kNetworkRowId)
            view->EditEntry(id);
        else
            view->Open(id);
        // Leaves at once, because Open may have rebuilt the rows and so emptied both vectors this
        // loop walks.
        return;
    }
}

void NetManageDialogView::OnBackButton(int32_t, ovix::gfx::IRenderable* button) {
    // Done before Back, which at level 0 closes the view the button belongs to.
    dialogs::ReleasePressed(button);
    if (NetManageDialogView* view = ViewOf(button)) {
        DialogHost().HapticFeedback();
        view->Back();
    }
}

void NetManageDialogView::OnNewButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (NetManageDialogView* view = ViewOf(button)) {
        DialogHost().HapticFeedback();
        view->NewEntry();
    }
}

void NetManageDialogView::OnRefreshButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (NetManageDialogView* view = ViewOf(button)) {
        DialogHost().HapticFeedback();
        view->Refresh();
    }
}

namespace ui {

void RegisterLanView(bool on) {
    NetManageDialogView::Register(on);
    RegisterDialogOpener(NetManageDialogView::kWindowId, on ? &OpenLanView : nullptr);
}

}  // namespace ui

void CPlayerScreens::NetScanResultTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskNetScanResult>>(task);
    SNetScanResultArgs args;
    // Without a payload or arguments nothing is delivered. A missing record is different: it
    // reaches Deliver as null and still ends the enumeration, with the code going to the log.
    if (payload == nullptr || !GetTaskArgs<kTaskNetScanResult>(task, args)) return;
    // The task's release frees the record.
    NetManageDialogView::Deliver(dynamic_cast<const SNetEnumeration*>(payload->record), args.code);
}

}  // namespace ovix::mp
