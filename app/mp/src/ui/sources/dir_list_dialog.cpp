/*
 * Lets the user walk folders level by level, switch folders on, and hand the choice to a source
 * scan when the dialog is done. The walk lives in the window data as a stack of levels, whose top
 * is what Build turns into rows; opening a folder pushes a level and Back pops one. Local folders
 * are listed at once, while a server's are asked for under a ticket and arrive later through
 * TakeListing, which drops an answer whose ticket is not the pending one. Paths in the levels and
 * in the selection leave out the root's prefix, which is put in front only to list a folder or to
 * make the final list.
 */
#include "ui/sources/dir_list_dialog.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "fs/mount_table.h"
#include "fs/platform_places.h"
#include "fs/source_paths.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "shares/web_files.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/sources/dir_manage_dialog.h"
#include "ui/sources/folder_listing.h"
#include "uikit/screen_layout.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// The listing masks of a folder level: directories only, "." and ".." and
// hidden or system entries left out by the layer's own rules.
constexpr uint32_t kListExclude = 14, kListInclude = 16;
// Tested again on each entry in ListFolderNames, so a listing that also returned plain files would
// still yield folders alone.
constexpr uint32_t kDirectoryBit = 16;

// Replaced as a whole by SetHooks. Each hook may be null: then there are no local roots, platform
// messages are dropped, and server listings go to PostFolderListing.
CDirListDialog::SHooks g_hooks;
// The tickets of the server listings asked for; each request its own, so
// that an answer names the one request it belongs to.
uint64_t g_lastTicket = 0;

void LogBrowser(const char* text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("UI", "folder browser: %s", text);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder a place prefix stands for, or the path itself.
std::string RealFolder(const std::string& path) {
    // The view writes into `out`, so the resolved folder is already there when the call reports
    // success.
    std::string out;
    CUniString<std::string> view(out);
    if (fs::ResolveVirtualPath(view, path.c_str())) return out;
    return path;
}

// Finds the browser that a pressed row, switch or button belongs to; the handlers test the result
// for null before using it.
constexpr auto BrowserOf = &IDialogWindow::FromObjectAs<CDirListDialog>;

}  // namespace

// ---- helpers ----------------------------------------------------------------------

namespace dirlist {

// True for the root itself and for paths beneath it, ignoring case. The prefix must end at a
// separator: with root "/storage/mus", "/storage/music" fails because the character at index 12 is
// 'i'. That index is in range, since by then the path is known to be longer than the root.
bool IsUnderRoot(const std::string& path, const std::string& root) {
    if (root.empty() || !oxa::strings::starts_with_nocase(path, root)) return false;
    return path.size() == root.size() || IsSeparator(root.back()) || IsSeparator(path[root.size()]);
}

// Empty parts are skipped, so "a;;b;" gives "a" and "b", and an empty list gives none.
std::vector<std::string> SplitRoots(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Converts both names at each call, which suits a single comparison; lists go through SortNatural.
bool NaturalLess(const std::string& a, const std::string& b) {
    const WString wa = util::WideFromUtf8(a.c_str());
    const WString wb = util::WideFromUtf8(b.c_str());
    return util::CompareNaturalW(wa.c_str(), wb.c_str()) < 0;
}

void SortNatural(std::vector<std::string>& names) {
    // Each name's wide form made once, not twice per comparison: a level of
    // 10,000 folders takes about 140,000 of them.
    std::vector<WString> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) keys.push_back(util::WideFromUtf8(name.c_str()));
    std::vector<uint32_t> order(names.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than names, so keys[i] keeps matching names[i] until the order is
    // settled. The stable sort leaves names that compare equal in the order they came.
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
        return util::CompareNaturalW(keys[a].c_str(), keys[b].c_str()) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    // Each index occurs once in `order`, so no name is moved from twice.
    for (const uint32_t i : order) sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

// False means the folder could not be listed, and leaves `names` empty. A folder without
// subfolders is a success with an empty list, which the browser shows as a level with the empty
// notice.
bool ListFolderNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    oxa::fs::dir_list list;
    if (fs::ListDirectory(list, folder, kListExclude, kListInclude) == 0) return false;
    list.remove_dots();
    for (const oxa::fs::dir_list::entry& e : list)
        if ((e.attributes & kDirectoryBit) != 0 && !e.name.empty()) names.push_back(e.name);
    SortNatural(names);
    return true;
}

// Only a space starts a new word, and the rest of each word is lowered: "AC-DC live" becomes
// "Ac-dc Live".
std::string CapitalizeWords(const std::string& text) {
    WString wide = util::WideFromUtf8(text.c_str());
    bool word_start = true;
    for (size_t i = 0; i < wide.length(); ++i) {
        const unsigned short c = wide.data[i];
        // Digits, spaces and ASCII punctuation stay as they are; letters, and everything above
        // '~', go through the case mapping.
        const bool kept = c < 'A' || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
        if (!kept) {
            WString one;
            one.assign(&wide.data[i], 1);
            if (word_start)
                util::MakeUpperWide(one);
            else
                util::MakeLowerWide(one);
            // One unit is taken back for the one given, so the text keeps its length while the
            // loop walks it.
            wide.data[i] = one.data[0];
        }
        word_start = c == ' ';
    }
    return util::ToUtf8(wide);
}

// Proposes a source's name from the last part of the folder's display path. "/music/rock live/" is
// trimmed to "music/rock live", cut to "rock live" and returned as "Rock Live". A path with
// nothing left after trimming gives an empty name, which OnDone passes on as null.
std::string NewSourceName(const std::string& folder) {
    std::string shown = folder;
    fs::MakeDisplayPath(shown);
    while (!shown.empty() && shown.back() == '/') shown.pop_back();
    while (!shown.empty() && shown.front() == '/') shown.erase(0, 1);
    const size_t slash = shown.rfind('/');
    std::string name = slash == std::string::npos ? shown : shown.substr(slash + 1);
    if (name.empty()) return name;
    WString first = util::WideFromUtf8(name.c_str());
    WString upper = first, lower = first;
    util::MakeUpperWide(upper);
    util::MakeLowerWide(lower);
    // A name that already starts with a capital keeps its own spelling. The comparison with the
    // lower form rules out characters without case: "80s hits" starts with a digit, so it is
    // recapitalised to "80s Hits".
    const bool capital =
        !first.empty() && first.data[0] == upper.data[0] && first.data[0] != lower.data[0];
    return capital ? name : CapitalizeWords(name);
}

// For showing only: AddRow builds the row's path from the name as it was listed, so the folder can
// still be opened under its encoded name.
std::string DecodedName(const std::string& name) {
    std::string decoded;
    util::UrlDecode(decoded, name.c_str(), name.size(), false);
    std::basic_string<unsigned short> wide;
    util::AssignUtf8AsUtf16(wide, decoded.data(), decoded.size());
    std::string out;
    util::AssignUtf16AsUtf8(out, wide.data(), static_cast<int>(wide.size()));
    return out;
}

// The first matching case wins, so an external root never reaches the scheme tests below. An empty
// name in the result means that no case applied, and AddRow then shows the decoded path instead.
SRootRowTexts RootRowTexts(const std::string& path, bool external, int32_t external_counter,
                           bool network_root) {
    SRootRowTexts t;
    const std::string storage = LocalizedUtf8("LBL__INT_STORAGE");
    if (external) {
        t.name = LocalizedUtf8("LBL__EXT_STORAGE") + " (SD/USB)";
        // The first external root has no number; the second reads " 2".
        if (external_counter > 1) t.name += " " + std::to_string(external_counter);
        if (fs::IsUsdUrl(path.c_str())) {
            std::string label = path;
            while (!label.empty() && label.back() == '/') label.pop_back();
            while (!label.empty() && label.back() == ':') label.pop_back();
            for (char& c : label)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            t.subtitle = label + " | " + RealFolder(path);
        }
        return t;
    }
    if (oxa::strings::starts_with_nocase(path, "itunes://")) {
        t.name = "iTunes";
        return t;
    }
    if (oxa::strings::starts_with_nocase(path, "idoc://")) {
        t.name = storage + " (Documents)";
        const std::string rest = path.substr(7);
        t.subtitle = "/Documents" + std::string(rest.empty() || rest[0] == '/' ? "" : "/") + rest;
        return t;
    }
    if (oxa::strings::starts_with_nocase(path, "uwpm://")) {
        t.name = storage + " (Music)";
        t.subtitle = fs::MusicPlaceFolder();
        return t;
    }
    if (oxa::strings::starts_with_nocase(path, "uwps://")) {
        t.name = storage + " (" + LocalizedUtf8("LBL__DESC_FOLDER") + ")";
        t.subtitle = RealFolder(path);
        return t;
    }
    // The device's root can be opened but not chosen: `selectable` false makes AddRow leave out
    // the switch callback. On a server the same path is not the device's, so the case is skipped
    // there.
    if (!network_root && fs::IsRootPath(path)) {
        t.name = LocalizedUtf8("LBL__DEVICE");
        t.subtitle = path;
        t.selectable = false;
        return t;
    }
    std::string documents = fs::DocumentsFolder();
    if (!documents.empty() && (path == documents || path == RealFolder("idoc://") ||
                               (documents.back() != '/' && path == documents + "/"))) {
        t.name = storage;
        t.subtitle = RealFolder(path);
        return t;
    }
    return t;
}

}  // namespace dirlist

// ---- window data ------------------------------------------------------------------

CDirListDialog::CWindowData::CWindowData(IDirListEventListener* listener_in, uint32_t source_id)
    : sourceId(source_id), listener(listener_in) {}

// The data owns the listener, so the listener lives as long as the data does, even when the dialog
// over it is replaced.
CDirListDialog::CWindowData::~CWindowData() {
    if (listener != nullptr) listener->Destroy();
}

// With nothing selected no source is touched, but the listener is still told. `browser` may be
// null by then, as the dialog's destructor clears it.
void CDirListDialog::CWindowData::OnDone(IDialogWindow*) {
    if (!selected.empty()) {
        // The set has no order of its own: the folders go in natural order,
        // so the same choice always makes the same list.
        std::vector<std::string> chosen(selected.begin(), selected.end());
        dirlist::SortNatural(chosen);
        auto* folders = new (std::nothrow) SourceFolderList();
        if (folders != nullptr) {
            // The selection holds paths without the root's prefix; the scan needs them whole.
            for (const std::string& path : chosen) folders->push_back(root.path + path);
            // A source id of 0 stands for a source still to be made; any other id has its folders
            // set and is scanned.
            if (sourceId != 0) {
                ScheduleSourceScan(sourceId, false, folders, true, 0);
            } else {
                // A name is proposed only when a single folder was chosen. With several, the empty
                // name turns into a null pointer below.
                const std::string name =
                    folders->size() == 1 ? dirlist::NewSourceName(folders->front()) : "";
                ScheduleNewSource(folders, true, name.empty() ? nullptr : name.c_str());
            }
        }
    }
    if (listener != nullptr) listener->OnFinished(browser);
}

// ---- the dialog --------------------------------------------------------------------

CDirListDialog::CDirListDialog(CWindowData* data) {
    if (data != nullptr) {
        // The data is attached before `browser` is set, so a dialog made over existing data
        // becomes the one the data points to.
        SetWindowData(data, 1);
        data->browser = this;
    }
}

CDirListDialog::~CDirListDialog() {
    // A later dialog over the same data may already have put itself into `browser`; clearing that
    // link would cut off the live dialog.
    if (CWindowData* d = Data(); d != nullptr && d->browser == this) d->browser = nullptr;
}

// Takes over the listener on every path, including the failing ones, so a caller must not destroy
// it after a null result. A null listener is replaced by the default one.
CDirListDialog* CDirListDialog::Show(IDirListEventListener* listener, uint32_t source_id) {
    if (listener == nullptr) listener = new (std::nothrow) CDirListEventHandler_Default();
    if (DialogHost().IsUISuspended()) {
        if (listener != nullptr) listener->Destroy();
        return nullptr;
    }
    ovix::auto_deref_ptr<CWindowData> data(new (std::nothrow) CWindowData(listener, source_id));
    if (!data) {
        // No data exists here to destroy the listener, so it is done by hand.
        if (listener != nullptr) listener->Destroy();
        return nullptr;
    }
    auto* dialog = new (std::nothrow) CDirListDialog(data.get());
    // The dialog holds its own reference now (or the data goes here).
    data.reset();
    // The reset above dropped the last reference to the data, whose destructor has already
    // destroyed the listener.
    if (dialog == nullptr) return nullptr;
    return dynamic_cast<CDirListDialog*>(ShowDialog(dialog));
}

IDialogWindow* CDirListDialog::Construct(IGUIWindowData* data, const void*) {
    return CreateFromWindowData(data);
}

// Makes a dialog over data that outlived its window, which keeps the levels, the selection and a
// pending ticket.
IDialogWindow* CDirListDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<CDirListDialog, CWindowData>(data);
}

void CDirListDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &Construct : nullptr);
}

CDirListDialog* CDirListDialog::FindOpen() {
    return dynamic_cast<CDirListDialog*>(FindOpenDialog(kWindowId));
}

void CDirListDialog::SetHooks(const SHooks& hooks) { g_hooks = hooks; }

std::string CDirListDialog::LocalRoots() {
    return g_hooks.localRoots != nullptr ? g_hooks.localRoots() : std::string();
}

void CDirListDialog::PostPlatformMessage(const char* name, const char* text) {
    if (g_hooks.postMessage != nullptr) g_hooks.postMessage(name, text);
}

// Null when the window has no data or data of another type; callers test for that before they
// touch the state.
CDirListDialog::CWindowData* CDirListDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

// Redraws nothing. It belongs before ShowRoots, which takes the separator from this root.
void CDirListDialog::SetRootPath(const std::string& path) {
    if (CWindowData* d = Data()) d->root.Assign(path);
}

// Expects the form MakeFullPath gives, without the root's prefix: rows look their switch state up
// by that text, and OnDone adds the prefix.
void CDirListDialog::AddSelectedPath(const std::string& path) {
    CWindowData* d = Data();
    if (d != nullptr && !path.empty()) d->selected.insert(path);
}

// Without data the reference is to a static list, so it stays valid after the call. Changing the
// list through it neither sorts nor redraws; SetExtraRoot does both.
std::vector<std::string>& CDirListDialog::GetExtraRoots() {
    static std::vector<std::string> none;
    CWindowData* d = Data();
    return d != nullptr ? d->extraRoots : none;
}

// The flag is raised before Rebuild because Build lowers it once the buttons are up to date. If it
// is still up afterwards, the next window tick updates them.
void CDirListDialog::RebuildLevel() {
    buttonsNeedUpdate_ = true;
    Rebuild();
}

void CDirListDialog::ShowRoots(const std::string& list) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    d->rootList = list;
    d->separator = d->root.Separator();
    // An empty path marks the root level. It is pushed only when the top is not one already, so
    // showing the roots again adds no extra step for Back.
    if (d->levels.empty() || !d->levels.back().path.empty()) d->levels.push_back(SLevel{});
    RebuildLevel();
}

void CDirListDialog::SetExtraRoot(const std::string& path, bool present) {
    CWindowData* d = Data();
    if (d == nullptr || path.empty()) return;
    if (present) {
        d->extraRoots.insert(d->extraRoots.begin(), path);
        // Sorted after each insertion, so Build can append the extra roots as they stand.
        dirlist::SortNatural(d->extraRoots);
    } else {
        d->extraRoots.erase(std::remove(d->extraRoots.begin(), d->extraRoots.end(), path),
                            d->extraRoots.end());
    }
    // A root level below the top is made again when the user returns to it.
    if (d->levels.size() == 1) RebuildLevel();
}

// Compares the stored list with the new one by exact text. The new list is stored in any case, but
// the levels, the selection and the rows change only when a root went away.
void CDirListDialog::UpdateRoots(const std::string& list) {
    CWindowData* d = Data();
    if (d == nullptr || d->root.IsNetwork()) return;
    const std::vector<std::string> fresh = dirlist::SplitRoots(list);
    std::vector<std::string> removed;
    for (const std::string& old : dirlist::SplitRoots(d->rootList))
        if (std::find(fresh.begin(), fresh.end(), old) == fresh.end()) removed.push_back(old);
    d->rootList = list;
    if (removed.empty()) return;
    // levels[1] is the folder opened from the roots and deeper levels lie beneath it, so testing
    // this one path settles the whole stack. Shrinking to one level returns to the roots.
    if (d->levels.size() >= 2) {
        // The granted folders were not taken away with the list.
        const std::string& opened = d->levels[1].path;
        bool kept = false;
        for (const std::string& root : fresh) kept = kept || dirlist::IsUnderRoot(opened, root);
        for (const std::string& root : d->extraRoots)
            kept = kept || dirlist::IsUnderRoot(opened, root);
        if (!kept || fresh.empty()) d->levels.resize(1);
    }
    // Choices beneath a vanished root go with it, so OnDone cannot hand them to a scan. With
    // "/storage/A" removed, "/storage/A/x" is dropped and "/storage/AB" stays.
    for (auto it = d->selected.begin(); it != d->selected.end();) {
        bool gone = false;
        for (const std::string& root : removed) gone = gone || dirlist::IsUnderRoot(*it, root);
        it = gone ? d->selected.erase(it) : std::next(it);
    }
    if (d->levels.size() == 1) RebuildLevel();
}

// Ends a wait first, if there is one, and otherwise leaves the top level. True means the step was
// handled here, be it by a redraw or by closing.
bool CDirListDialog::GoBack() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // Read before the wait's fields are cleared below, since the two kinds of wait end
    // differently.
    const bool roots_waited = d->pendingTicket != 0 && d->pendingRoots;
    if (d->pendingTicket != 0) {
        // The wait ends on the level shown before it; the answer, when it
        // comes, is dropped.
        d->pendingTicket = 0;
        d->pendingPath.clear();
        d->pendingRoots = false;
        LogBrowser("the listing is no longer waited for");
        // A folder waited for was never pushed, so the level beneath is still the top and only
        // needs drawing again.
        if (!roots_waited) {
            RebuildLevel();
            return true;
        }
        // No level was shown before the roots: a Back at the top.
        d->levels.assign(1, SLevel{});
    }
    if (d->levels.empty()) return false;
    const bool at_root = d->levels.size() == 1;
    d->levels.pop_back();
    if (at_root && d->listener != nullptr && d->listener->MayCloseAtTop(this)) {
        // Copied out first, so the data is not read again after OnBack has closed the window.
        IDirListEventListener* listener = d->listener;
        OnBack(true);
        listener->ClosedAtTop(this);
        return true;
    }
    // The listener does not let the browser close at the top, so the popped root level is put
    // back; UpdateButtons and Build need a level to stand on.
    if (d->levels.empty()) d->levels.push_back(SLevel{});
    RebuildLevel();
    return true;
}

void CDirListDialog::SayNotListed(const std::string& folder) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // Said over the browser, which stays where it was: a tap that changed
    // nothing would leave the listener guessing. The log names the folder
    // (never its login), so that a mistyped one can be told.
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("UI", "folder browser: %s \"%s\" cannot be listed",
                     d->root.IsNetwork() ? "the folder on the server" : "the folder",
                     fs::UrlWithoutCredentials(folder).c_str());
    ExplainDialog::Show(d->root.IsNetwork() ? "NET_FOLDER" : "DIR_FOLDER", nullptr);
}

// `path` is without the root's prefix. A local folder is listed during the call; for a server,
// true means only that the request was sent.
bool CDirListDialog::OpenFolder(const std::string& path) {
    CWindowData* d = Data();
    if (d == nullptr || path.empty()) return false;
    if (d->root.IsNetwork()) {
        // A server may take its connect bound to answer, or never: the
        // window waits for it without being held.
        const uint64_t ticket = ++g_lastTicket;
        // The first ticket is 1, which leaves 0 to mean that nothing is waited for.
        const std::string folder = d->root.path + path;
        // The answer must come after this call returns: the ticket is stored below, and
        // TakeListing drops one that is not stored yet.
        const bool asked = g_hooks.listFolder != nullptr
                               ? g_hooks.listFolder(ticket, folder)
                               : dirlist::PostFolderListing(ticket, folder);
        if (!asked) {
            // The failed request also gives up an earlier one still running. The level is then
            // drawn again, to take the loading notice away.
            const bool waited = d->pendingTicket != 0;
            d->pendingTicket = 0;
            d->pendingPath.clear();
            SayNotListed(folder);
            if (waited) RebuildLevel();
            return false;
        }
        // Overwrites the ticket of an earlier request, so of two folders tapped in a row only the
        // later one opens.
        d->pendingTicket = ticket;
        d->pendingPath = path;
        LogBrowser("listing a folder on the server");
        RebuildLevel();
        return true;
    }
    SLevel level;
    level.path = path;
    // The level is pushed only after the listing succeeded, so a failure leaves the stack and the
    // rows as they were.
    if (!dirlist::ListFolderNames(d->root.path + path, level.names)) {
        SayNotListed(d->root.path + path);
        return false;
    }
    d->levels.push_back(std::move(level));
    RebuildLevel();
    return true;
}

// Asks the server for the folders that serve as roots. `lister` goes to PostFolderListing when no
// hook is set, but must not be null in either case. When the request cannot be sent, the browser
// keeps its state.
bool CDirListDialog::AskRoots(dirlist::FolderLister lister) {
    CWindowData* d = Data();
    if (d == nullptr || lister == nullptr) return false;
    const uint64_t ticket = ++g_lastTicket;
    const bool asked = g_hooks.listFolder != nullptr
                           ? g_hooks.listFolder(ticket, d->root.path)
                           : dirlist::PostFolderListing(ticket, d->root.path, lister);
    if (!asked) return false;
    // Until the answer, the browser has no roots and no level.
    d->rootList.clear();
    d->levels.clear();
    d->pendingTicket = ticket;
    d->pendingPath.clear();
    // Tells TakeListing to read the names as roots rather than as the content of a folder.
    d->pendingRoots = true;
    LogBrowser("listing the server's folders");
    RebuildLevel();
    return true;
}

// Takes the answer to a request of OpenFolder or AskRoots. True means the ticket was the awaited
// one, even if the listing itself failed.
bool CDirListDialog::TakeListing(uint64_t ticket, bool listed, std::vector<std::string> names) {
    // Found again by its window id: a browser closed since the request is
    // not found, and one opened since waits for a ticket of its own.
    CDirListDialog* browser = FindOpen();
    CWindowData* d = browser != nullptr ? browser->Data() : nullptr;
    // Ticket 0 is refused outright, as it would otherwise equal the pending ticket of a browser
    // that waits for nothing.
    if (d == nullptr || ticket == 0 || d->pendingTicket != ticket) {
        LogBrowser("a listing no longer waited for is dropped");
        return false;
    }
    d->pendingTicket = 0;
    if (std::exchange(d->pendingRoots, false)) {
        // A server that did not answer shows no roots, and says so over the
        // browser as for a folder of it.
        std::string roots;
        // Joined into the form SplitRoots reads: "a" and "b" become "a;b;", and the last semicolon
        // adds no empty root.
        for (const std::string& name : names) roots += name + ";";
        if (listed)
            LogBrowser("the server's folders are listed");
        else
            browser->SayNotListed(d->root.path);
        // Also reached after a failure, with an empty list: AskRoots cleared the levels, and this
        // gives the browser a root level again.
        browser->ShowRoots(roots);
        return true;
    }
    SLevel level;
    level.path = std::move(d->pendingPath);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    d->pendingPath.clear();
    if (!listed) {
        browser->SayNotListed(d->root.path + level.path);
        // Nothing was pushed, so this draws the earlier level again in place of the loading
        // notice.
        browser->RebuildLevel();
        return true;
    }
    // Shown in the order the answer gives them; unlike ListFolderNames, nothing here sorts them.
    level.names = std::move(names);
    d->levels.push_back(std::move(level));
    LogBrowser("the folder on the server is listed");
    browser->RebuildLevel();
    return true;
}

bool CDirListDialog::IsWaiting() {
    CWindowData* d = Data();
    return d != nullptr && d->pendingTicket != 0;
}

// At the root level a name is already a whole path and is returned unchanged. Deeper, "/music" and
// "rock" give "/music/rock", while a level path that ends in a separator gets no second one.
std::string CDirListDialog::MakeFullPath(const std::string& name) const {
    auto* self = const_cast<CDirListDialog*>(this);
    CWindowData* d = self->Data();
    if (d == nullptr || d->levels.empty() || d->levels.back().path.empty()) return name;
    std::string out = d->levels.back().path;
    if (!IsSeparator(out.back()) && out.back() != d->separator) out += d->separator;
    return out + name;
}

bool CDirListDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    if (!InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData)) return false;
    ovix::gfx::IGUIManager* gui = device_ != nullptr ? device_->GetGUIManager() : nullptr;
    auto* label = dialogs::NewItem<ovix::gfx::IGUITextLabel>(gui, ovix::gfx::CLSID_GUITextLabel);
    if (label == nullptr) return false;
    label->SetName("Lbl[NM-DIRS]");
    if (ovix::gfx::IGUIFont* font = gui->GetFont("FreeSansBold16")) label->SetFont(font);
    // Glyphs are drawn blended; the notice in the rows' text colour.
    static constexpr float kNoticeColour[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 1.0f};
    dialogs::TintBlended(label, kNoticeColour);
    label->SetVisible(0);
    if (!dialogs::AddTo(window_->GetRoot(), label)) return false;
    emptyLabel_ = label;
    // The label is new, but the remembered key may belong to an earlier one; left in place, it
    // would make SetNoticeText return early and leave this label blank.
    noticeKey_ = nullptr;
    SetNoticeText("DLG_DIR__EMPTY_DESC", "");
    return IsOpen();
}

// The check compares key pointers, not texts, and ignores the tail, so a key must go with the same
// tail each time. Equal keys at different addresses only cause the text to be set again.
void CDirListDialog::SetNoticeText(const char* key, const char* tail) {
    if (emptyLabel_ == nullptr || key == noticeKey_) return;
    noticeKey_ = key;
    WText text = LocalizedText(key);
    util::MakeUpperWide(text);
    const WString more = util::WideFromUtf8(tail);
    text.append(more.c_str(), more.length());
    emptyLabel_->SetText(text.c_str(), static_cast<uint32_t>(text.length()), 0);
    // Measured after SetText, because the box must fit the new text for Align to centre it.
    const float* ts = emptyLabel_->GetTextSize();
    emptyLabel_->SetBoxes(0, 0, emptyLabel_->GetTextWidth(), ts != nullptr ? ts[1] : 0);
    const float area[2] = {480.0f * dialogs::Stretch(0),
                           static_cast<float>(CurrentDialogLayout().height) * dialogs::Stretch(1)};
    const float origin[2] = {0, 0};
    emptyLabel_->Align(ovix::gfx::ALIGN_HCENTER | ovix::gfx::ALIGN_VCENTER, area, origin);
}

// An empty name is skipped and counts as success. False means the row could not be made, which
// ends Build.
bool CDirListDialog::AddRow(const std::string& name, uint32_t flags) {
    CWindowData* d = Data();
    if (d == nullptr || name.empty()) return true;
    const bool root = (flags & kRowRoot) != 0;
    const bool external = (flags & kRowExternal) != 0;
    // Counted before the texts are made, so the first external root is number 1 and stays
    // unnumbered.
    if (external) ++externalCounter_;
    const std::string full = MakeFullPath(name);
    dirlist::SRootRowTexts texts;
    if (root) texts = dirlist::RootRowTexts(name, external, externalCounter_, d->root.IsNetwork());
    if (texts.name.empty()) texts.name = dirlist::DecodedName(name);
    const float none[2] = {0, 0};
    ListEntry* row =
        AddListEntry(texts.name.c_str(), texts.subtitle.empty() ? nullptr : texts.subtitle.c_str(),
                     &OnRowEvent, texts.selectable ? &OnRowSwitch : nullptr,
                     external ? "icon_sdcard.png" : "icon_folder.png", nullptr, none, 0);
    if (row == nullptr) return false;
    if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(row->control); sw != nullptr)
        sw->SetValue(d->selected.count(full) != 0 ? 1 : 0, 0);
    // Only a root row tells a long press from a tap.
    if (auto* panel = dynamic_cast<ovix::gfx::IGUIButton*>(row->panel); panel != nullptr && root)
        panel->SetHoldTime(kLongPressMs, nullptr);
    bool marked = false;
    // A row is marked when its folder or something beneath it is selected. For "/music", a
    // selected "/music/rock" has the separator at index 6 and marks it; "/musical" has 'a' there
    // and does not. A root path ends in its separator, so the prefix alone is enough for it.
    for (const std::string& s : d->selected) {
        if (s.compare(0, full.size(), full) != 0) continue;
        marked = marked || fs::IsRootPath(full) || s.size() == full.size() ||
                 s[full.size()] == d->separator;
    }
    if (marked) {
        if (auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(row->panel))
            panel->SetStateBits(ovix::gfx::GUISTATE_ON, 0);
    }
    // These three lists run parallel to the list view's entries: the handlers find a row's path by
    // its index. They are extended only once the row exists.
    rowPaths_.push_back(full);
    rowMarks_.push_back(marked);
    rowPanels_.push_back(row->panel);
    return true;
}

void CDirListDialog::ShowEmptyLabel() {
    const bool waiting = IsWaiting();
    // The wait as the tree shows a running request: the running bar and
    // the word over the place of the rows.
    SetNoticeText(waiting ? "NOTIFY__LOADING" : "DLG_DIR__EMPTY_DESC", waiting ? " ..." : "");
    if (emptyLabel_ != nullptr) emptyLabel_->SetVisible(rowPaths_.empty() ? 1 : 0);
    // The flag keeps showing and hiding paired: several rebuilds during one wait show the bar
    // once.
    if (waiting && !showingProgress_) {
        ShowProgress();
        showingProgress_ = true;
    } else if (!waiting && showingProgress_) {
        HideProgress();
        showingProgress_ = false;
    }
}

void CDirListDialog::UpdateButtons() {
    CWindowData* d = Data();
    // The roots' wait has the root level's buttons (its Back leaves it).
    if (d == nullptr || (d->levels.empty() && !d->pendingRoots)) return;
    // 1 is the root level, with the button to add a folder; 2 is any folder, with the lookup in
    // its place. During the roots' wait the stack is empty and counts as 1.
    const int32_t wanted = d->levels.size() >= 2 ? 2 : 1;
    if (wanted == buttonMode_) return;
    buttonMode_ = wanted;
    SButtonDesc buttons[3];
    buttons[0].type = kButtonPrevPage;
    buttons[0].onPress = &OnBackButton;
    buttons[1].type = kButtonCancel;
    buttons[1].type2 = wanted == 2 ? kButtonLookup : kButtonNew;
    buttons[1].onPress2 = wanted == 2 ? &OnLookupButton : &OnNewButton;
    buttons[1].variant = buttons[1].variant2 = 1;
    buttons[2].type = kButtonDone;
    SButtonBar bar = {3, buttons};
    if (!SetButtons(&bar)) return;
    LayoutButtons();
    if (buttons[0].button != nullptr) buttons[0].button->SetStateBits(ovix::gfx::GUISTATE_ON, 0);
}

// Makes the rows afresh from the top level, without listing anything itself. The entries and the
// three row lists are emptied together, so their indices keep matching.
bool CDirListDialog::Build() {
    CWindowData* d = Data();
    ListView* view = EnsureShownListView();
    if (d == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    rowPaths_.clear();
    rowMarks_.clear();
    rowPanels_.clear();
    if (d->pendingTicket != 0) {
        // No rows while the server's answer is awaited.
        SetTitle(d->pendingRoots ? kRootTitleKey : kTitleKey);
    } else if (!d->levels.empty()) {
        const SLevel& top = d->levels.back();
        if (top.path.empty()) {
            SetTitle(kRootTitleKey);
            // Restarted at each build, or the numbers of the external roots would grow with every
            // redraw.
            externalCounter_ = 0;
            const std::vector<std::string>& external = fs::ExternalStorageFolders();
            auto is_external = [&](const std::string& path) {
                for (const std::string& e : external)
                    if (fs::IsUsdUrl(e.c_str()) && util::EqualsNoCase(e, path)) return true;
                return false;
            };
            std::vector<std::string> roots = dirlist::SplitRoots(d->rootList);
            roots.insert(roots.end(), d->extraRoots.begin(), d->extraRoots.end());
            for (const std::string& root : roots)
                if (!AddRow(root, kRowRoot | (is_external(root) ? kRowExternal : 0))) return false;
        } else {
            SetTitle(kTitleKey);
            // A copy: the rows' making reads the level it stands on.
            const std::vector<std::string> names = top.names;
            for (const std::string& name : names)
                if (!AddRow(name, 0)) return false;
        }
    }
    view->SetTopIndex(0, false);
    UpdateButtons();
    buttonsNeedUpdate_ = false;
    // Comes after the rows, since the notice shows only when no row path was added.
    ShowEmptyLabel();
    return true;
}

uint32_t CDirListDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    // The base class goes first; when it answers 0, nothing of this dialog is touched any more.
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    if (answer == 0 || event == nullptr) return answer;
    if (event->type == kWindowTick && buttonsNeedUpdate_) {
        buttonsNeedUpdate_ = false;
        UpdateButtons();
    }
    return answer;
}

void CDirListDialog::OnRowEvent(int32_t, ovix::gfx::IRenderable* panel) {
    dialogs::ReleasePressed(panel);
    CDirListDialog* dialog = BrowserOf(panel);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (d == nullptr) return;
    const bool held = util::IsClickEvent(dynamic_cast<ovix::gfx::IGUIItem*>(panel));
    for (size_t i = 0; i < dialog->rowPanels_.size(); ++i) {
        if (dialog->rowPanels_[i] != panel) continue;
        // A copy, because OpenFolder rebuilds the level and Build empties rowPaths_. For the same
        // reason the loop ends after the first match.
        const std::string path = dialog->rowPaths_[i];
        if (held && d->levels.size() == 1) {
            DirManageDialog::SOpener opener;
            opener.rootsChanged = [] {
                // The browser is looked up when the call comes, not captured, as it may have been
                // closed by then.
                if (CDirListDialog* browser = FindOpen()) browser->UpdateRoots(LocalRoots());
            };
            opener.withdrawGrant = [](const std::string& root) {
                PostPlatformMessage("DB_FOLDER_DEL", root.c_str());
            };
            DirManageDialog::ShowFor(dialog, path, std::move(opener));
        } else {
            dialog->OpenFolder(path);
        }
        break;
    }
    DialogHost().HapticFeedback();
}

// Records the choice and leaves the rows alone. The marks of the folders above follow when Back
// builds their level again and AddRow compares them with the selection.
void CDirListDialog::OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    CDirListDialog* dialog = BrowserOf(control);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (d == nullptr || dialog->listView_ == nullptr) return;
    DialogHost().HapticFeedback();
    const std::vector<ListView::ListEntryBase*>& rows = dialog->listView_->Entries();
    for (size_t i = 0; i < rows.size() && i < dialog->rowPaths_.size(); ++i) {
        auto* row = dynamic_cast<ListView::ListEntry*>(rows[i]);
        if (row == nullptr || row->control != control) continue;
        if (state != 0)
            d->selected.insert(dialog->rowPaths_[i]);
        else
            d->selected.erase(dialog->rowPaths_[i]);
        return;
    }
}

void CDirListDialog::OnBackButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    CDirListDialog* dialog = BrowserOf(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    dialog->GoBack();
}

void CDirListDialog::OnNewButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (BrowserOf(button) == nullptr) return;
    // The platform lets the user grant a folder; it arrives later as an
    // extra root.
    PostPlatformMessage("DB_FOLDER_ADD", "");
    DialogHost().HapticFeedback();
}

void CDirListDialog::OnLookupButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    CDirListDialog* dialog = BrowserOf(button);
    if (dialog == nullptr) return;
    // A lookup with a widget is one on screen, so the same button closes it.
    if (dialog->GetLookupState() != nullptr && dialog->GetLookupState()->widget != nullptr)
        dialog->HideLookup();
    else
        dialog->OpenLookup(&IListViewDialog::FindInList, dialog, 0);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
