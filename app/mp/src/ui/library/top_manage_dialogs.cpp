/*
 * Builds the management dialogs of the library's categories and carries out what their rows ask
 * for. Each Build makes the rows anew and records every action button with its id; a tap looks up
 * the id by the button and hands it to the dialog's Press, which acts at once or opens a child.
 * The playlist and radio dialogs also have switches: these edit copies in the window data, filled
 * from the host when the data is made and written back by OnDone. The installed host is shared by
 * all the dialogs, and its options stay untouched by a switch until Done.
 */
#include "ui/library/top_manage_dialogs.h"

#include <new>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "db/radio_stations.h"
#include "fs/source_paths.h"
#include "ovixgfx/gui.h"
#include "ovixsql/sql.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/sort_choosers.h"
#include "ui/library/top_dialog_host.h"
#include "ui/sources/unignore_choosers.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/tables/library_tables.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// Borrowed: replacing it deletes nothing. It is null until a host is installed, so each use in
// this file tests it first.
ITopDialogHost* g_topHost = nullptr;

// The library kinds of the group categories.
constexpr int32_t kTopAlbumKind = 5;

ovix::SUserData* DialogPointer(IDialogWindow* dialog) { return new UserDataPtr(dialog); }

// The all-songs list's own order and options.
IDialogWindow* OpenAllSongsSetup() {
    return GroupSetupDialog::Show(kListAllSongs, kAllSongsListId);
}

// The sources' order: one entry, "by title", ticked while the sources are
// sorted by title; each report applies at once.
class CSourceSortListener final : public ui::IListSelectDialog::IEventListener {
public:
    void Fill(ui::IListSelectDialog* chooser, int32_t&) override {
        ITopDialogHost* host = TopDialogHost();
        if (chooser == nullptr || host == nullptr) return;
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        // Both reports below act on this id alone, and Undo's -1 has to stay different from it to
        // leave the entry without a tick.
        entry->id = 0;
        entry->name = LocalizedUtf8("LBL__PLL_SOURCES") + ": " +
                      LocalizedUtf8("DLG_GRPSETUP__SORT_BY") + " - " +
                      LocalizedUtf8("LBL__DESC_TITLE");
        entry->selected = host->Settings().sortSources == 1;
        chooser->AppendEntry(std::move(entry));
    }
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override {
        if (id == 0 && TopDialogHost() != nullptr) TopDialogHost()->SetSortSources(1);
    }
    // A removed tick is a choice of its own here: with the option at 1 the entry opens ticked,
    // taking the tick away sets 0, and the next Fill shows it without one.
    void OnIdNotSelected(ui::IListSelectDialog*, int64_t id) override {
        if (id == 0 && TopDialogHost() != nullptr) TopDialogHost()->SetSortSources(0);
    }
    // Undo leaves nothing ticked.
    void GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) override { id = -1; }
};

}  // namespace

void SetTopDialogHost(ITopDialogHost* host) { g_topHost = host; }
ITopDialogHost* TopDialogHost() { return g_topHost; }

// ---- the family's base -------------------------------------------------------------

bool CTopDialogBase::InitTopWindow(const char* window_id, const char* title_key, bool full_bar,
                                   DialogFactory factory) {
    // The full bar is for dialogs whose switches wait for Done. The others act when a row is
    // pressed and have nothing to confirm or take back, so Cancel is enough.
    std::vector<uint32_t> types = {kButtonCancel};
    if (full_bar) types = {kButtonCancel, kButtonUndo, kButtonDone};
    return InitWindowWithButtons(window_id, title_key, types, factory) && IsOpen();
}

bool CTopDialogBase::StartRows() {
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    // Rows, switch bindings and action records are emptied together. The records point at controls
    // of the removed rows, so keeping them would let a new button be compared with controls that
    // are gone.
    view->RemoveAllEntries();
    switches_.Clear();
    actions_.clear();
    return true;
}

bool CTopDialogBase::AddAction(int32_t action, const char* image, const char* name_key,
                               const char* desc_key) {
    const std::string name = LocalizedUtf8(name_key), desc = LocalizedUtf8(desc_key);
    ListEntry* row = AddButtonEntry(image, name.c_str(), desc.c_str(), &OnActionButton,
                                    DialogPointer(this), nullptr, nullptr);
    if (row == nullptr) return false;
    // Recorded only once the row exists. The button's own pointer is the key for OnActionButton,
    // so a row that is given further controls later is still found by its button.
    actions_.push_back({row->control, action});
    return true;
}

void CTopDialogBase::AddInfo(const char* label_key, const std::string& value, int32_t link_kind) {
    const std::string label = LocalizedUtf8(label_key) + ":";
    AddLinkEntry(label.c_str(), value.c_str(), link_kind);
}

bool CTopDialogBase::Attach(IDialogWindow* child) {
    if (child == nullptr) return false;
    // Some children are already attached to this dialog when they are returned; those must not be
    // attached a second time.
    if (child->GetParentDialog() != this) AttachChild(child);
    return true;
}

void CTopDialogBase::OnActionButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* dialog = IDialogWindow::FromObjectAs<CTopDialogBase>(button);
    if (dialog == nullptr) return;
    // A button without a record does nothing. The records are few, so a plain walk is enough.
    for (const auto& [control, action] : dialog->actions_)
        if (control == button) {
            // The press may close the dialog: the haptic pulse comes first.
            DialogHost().HapticFeedback();
            dialog->Press(action);
            // The walk must end here: Press may have closed the dialog, and `actions_` belongs to
            // it.
            return;
        }
}

// ---- the group categories ----------------------------------------------------------

IDialogWindow* CGroupTopManageDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* p = static_cast<const GroupTopManageDialog::SParams*>(params);
    // TitleKeyOf doubles as the list of categories this dialog serves. Any other category is
    // refused before data is made, so new data always has a title for CreateWindow.
    if (p == nullptr || TitleKeyOf(p->category) == nullptr) return nullptr;
    return MakeFresh([&](CWindowData& d) { d.category = p->category; });
}

const char* CGroupTopManageDialog::TitleKeyOf(int32_t category) {
    switch (category) {
        case kListGenre:
        case kListArtist:
        case kListAlbum:
        case kListYear:
        case kListComposer:
        case kListTempo:
            return util::GetListKindTitleKey(static_cast<uint32_t>(category));
        default:
            return nullptr;
    }
}

bool CGroupTopManageDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    return InitTopWindow(kWindowId, TitleKeyOf(d->category), false, &CreateFromWindowData);
}

bool CGroupTopManageDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || !StartRows()) return false;
    if (HasUnbindRow(d->category) &&
        !AddAction(kUnbindEq, "button_deleq", "LBL__UNBINDEQ", "LBL__UNBINDEQ_DESC"))
        return false;
    return AddAction(kSetup, "button_settings", "LBL__SETUP", "LBL__SETUP_DESC");
}

void CGroupTopManageDialog::UnbindEq(int32_t category) {
    CDb* db = ListsHost().LibraryDatabase();
    // Tested here as well as in Build, since this method takes any category and the walk below
    // suits only those with the row.
    if (db == nullptr || !HasUnbindRow(category)) return;
    // The ids first: a removal may reload the caches being walked.
    std::vector<uint64_t> ids;
    // Whatever passes HasUnbindRow and is not the album kind is walked as genres; a further kind
    // with that row would need a branch of its own here. A cache that cannot be loaded leaves
    // `ids` empty and nothing is removed.
    if (category == kTopAlbumKind) {
        if (const auto* albums = db->LoadAlbums())
            for (const auto& [id, album] : *albums) ids.push_back(id);
    } else if (const auto* genres = db->LoadGenres()) {
        for (const auto& [id, genre] : *genres) ids.push_back(id);
    }
    // One transaction spans all the removals. If it cannot begin, they still run, each by itself,
    // and the end is skipped because there is nothing to end.
    const bool began = sql::BeginStaticTransaction(db->GetConnection()) == 0;
    for (const uint64_t id : ids) {
        SEqBinding binding;
        binding.category = 0;
        binding.id = 0;
        binding.presetId = -1;
        // Most of the work may be lookups: an id for which no binding is found is passed over, and
        // the removal gets the binding that the lookup was given.
        if (db->FindEqPresetBinding(static_cast<uint32_t>(category), id, binding))
            db->RemoveEqPresetBinding(binding);
    }
    if (began) sql::EndStaticTransaction(db->GetConnection());
}

void CGroupTopManageDialog::Press(int32_t action) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (action == kUnbindEq) {
        UnbindEq(d->category);
        // The bindings are already removed at this point and the bar has no Undo, so the dialog
        // has nothing left to do. The set-up row keeps it open instead, as the parent of the
        // child.
        Close(true);
    } else if (action == kSetup) {
        Attach(GroupTopSetupDialog::Show(d->category));
    }
}

// ---- playlists ---------------------------------------------------------------------

CPListTopManageDialog::CWindowData::CWindowData() {
    if (ITopDialogHost* host = TopDialogHost()) {
        const STopDialogSettings s = host->Settings();
        // Each category owns the bit of its id. With an id of 3, say, the bit is 8, and a mask of
        // 9 (bits 0 and 3) turns the switch on.
        const uint32_t bit = 1u << kCategory;
        unique = s.playlistUnique ? 1 : 0;
        albumArt = (s.albumArtMask & bit) != 0 ? 1 : 0;
        tileView = (s.tileViewMask & bit) != 0 ? 1 : 0;
    }
}

void CPListTopManageDialog::CWindowData::OnDone(IDialogWindow*) {
    ITopDialogHost* host = TopDialogHost();
    if (host == nullptr) return;
    bool changed = host->SetPlaylistUnique(unique != 0);
    // The setter stands left of `||` on purpose: with `changed` first, an earlier change would end
    // the expression and this option would never be set. The settings are marked for saving only
    // if at least one setter reports a change.
    changed = host->SetGroupAlbumArt(kCategory, albumArt != 0) || changed;
    changed = host->SetGroupTileView(kCategory, tileView != 0) || changed;
    if (changed) settings::Host().SetDirtyFlag(settings::kAreaMisc);
}

void CPListTopManageDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // Undo puts in fixed defaults, not the values the dialog opened with. They are still only the
    // pending copies, so the options change when Done follows.
    unique = 0;
    albumArt = 1;
    tileView = 0;
    // The fields were changed behind the switches' backs, so they have to be drawn again. Without
    // a dialog of this kind the data is reset all the same.
    if (auto* d = dynamic_cast<CPListTopManageDialog*>(dialog)) d->switches_.Redraw();
}

bool CPListTopManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitTopWindow(kWindowId, "LBL__PLL_PLAYLISTS", true, &CreateFromWindowData);
}

// Gives the text of the folder row and, through `link_kind`, what a tap on it does. A web address
// returns early; any other path loses its last part, and a place path is resolved to a real one
// before that.
std::string CPListTopManageDialog::FolderShown(const std::string& setting, int32_t& link_kind) {
    link_kind = kLinkNone;
    std::string path = setting;
    const int kind = fs::ClassifyUrl(path.c_str());
    if (kind == fs::kSourceHttp) {
        // A web address shows whole, decoded; a tap opens it.
        link_kind = kLinkWeb;
        std::string decoded;
        util::UrlDecode(decoded, path.data(), path.size(), false);
        // An address that decodes to nothing is shown as it was stored, so the row is not left
        // blank.
        return decoded.empty() ? path : decoded;
    }
    if (kind == fs::kSourcePlaces) {
        std::string real;
        CUniString<std::string> view(real);
        // If the place cannot be resolved, the stored path goes on through the cut below, and the
        // row is a platform link either way.
        if (fs::ResolveVirtualPath(view, path.c_str())) path = real;
        link_kind = kLinkPlatform;
    }
    // The folder holding the setting's folder; a scheme's "//" stays whole.
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) {
        const bool scheme_root = cut >= 2 && path.compare(cut - 2, 3, "://") == 0;
        path = path.substr(0, scheme_root ? cut + 1 : cut);
    } else {
        path.clear();
    }
    // A platform link keeps the path itself, since AddInfo passes no other text along with the
    // link kind.
    if (link_kind == kLinkNone) fs::MakeDisplayPath(path);
    // "/lists" is cut at 0 and a name without any separator is cleared, so both can arrive here
    // empty; the root is shown then.
    if (path.empty()) path = "/";
    return path;
}

bool CPListTopManageDialog::Build() {
    CWindowData* d = Data();
    ITopDialogHost* host = TopDialogHost();
    if (d == nullptr || host == nullptr || !StartRows()) return false;
    // Each switch is given the address of its field in the window data. A tap therefore changes
    // the pending copy that OnDone reads, and a Build over the same data shows edits not yet
    // stored.
    if (!switches_.Add(this, LocalizedUtf8("DLG_QMNG_LBL__UNIQUE"),
                       LocalizedUtf8("DLG_QMNG_LBL__UNIQUE_DESC"), &d->unique) ||
        !switches_.Add(this, LocalizedUtf8("DLG_UI__LSCREEN_AART_TITLE"), "", &d->albumArt) ||
        !switches_.Add(this, LocalizedUtf8("LBL__TILE_VIEW"), "", &d->tileView) ||
        !AddAction(kUnignore, "button_done", "LBL__UNIGNORE", "LBL__UNIGNORE_DESC"))
        return false;
    int32_t link = kLinkNone;
    const std::string shown = FolderShown(host->Settings().playlistFolder, link);
    AddInfo("LBL__DESC_FOLDER", shown, link);
    return true;
}

void CPListTopManageDialog::Press(int32_t action) {
    if (action == kUnignore) CUnignoreListener::Open(CUnignoreListener::EKind::kPlaylists, this);
}

// ---- folders -----------------------------------------------------------------------

bool CFolderTopManageDialog::CreateWindow() {
    return InitTopWindow(kWindowId, "LBL__PLL_FOLDERS", false, &CreateFromWindowData);
}

bool CFolderTopManageDialog::Build() {
    // The chain sets the order of the rows and ends the build at the first one that cannot be
    // made.
    return StartRows() &&
           AddAction(kUnignore, "button_done", "LBL__UNIGNORE", "LBL__UNIGNORE_DESC") &&
           AddAction(kSetup, "button_settings", "LBL__SETUP", "LBL__SETUP_DESC");
}

void CFolderTopManageDialog::Press(int32_t action) {
    // The unignore chooser is told its parent in the call, while the set-up dialog is shown
    // without one and needs Attach to become a child.
    if (action == kUnignore)
        CUnignoreListener::Open(CUnignoreListener::EKind::kFolders, this);
    else if (action == kSetup)
        Attach(FolderTopSetupDialog::Show());
}

// ---- sources -----------------------------------------------------------------------

bool CSourceTopManageDialog::CreateWindow() {
    return InitTopWindow(kWindowId, "LBL__PLL_SOURCES", false, &CreateFromWindowData);
}

bool CSourceTopManageDialog::Build() {
    return StartRows() && AddAction(kSetup, "button_settings", "LBL__SETUP", "LBL__SETUP_DESC") &&
           AddAction(kScan, "button_done", "LBL__SCAN", "DLG_GRPPLSMNG_LBL__SCAN_DESC") &&
           AddAction(kDeleteAll, "button_cancel", "LBL__DELETE", "DLG_GRPPLSMNG_LBL__DELETE_DESC");
}

void CSourceTopManageDialog::ScanAll() {
    // The stop comes before the scheduling, so it cannot reach the scan that is asked for next.
    ListsHost().StopSourceScan(0);
    ScheduleAllSourcesScan(false, false, true);
}

void CSourceTopManageDialog::DeleteAll() {
    CDb* db = ListsHost().LibraryDatabase();
    std::vector<uint32_t> ids;
    // Without a library or a readable list of ids nothing is scheduled. The ids are collected in
    // full before the first delete is asked for.
    if (db == nullptr || !db->GetPlaylistIds(ids)) return;
    for (const uint32_t id : ids) ScheduleSourceDelete(id, true, true);
}

void CSourceTopManageDialog::Press(int32_t action) {
    switch (action) {
        case kSetup:
            // The returned chooser needs no Attach, as it is given this dialog as its parent. The
            // listener belongs to the callee from here on, even if no chooser opens.
            OpenSortChooser("DLG_GRPSETUP__TITLE", new CSourceSortListener(), this);
            break;
        case kScan:
            ScanAll();
            Close(true);
            break;
        case kDeleteAll:
            DeleteAll();
            Close(true);
            break;
        default:
            break;
    }
}

// ---- internet radio ----------------------------------------------------------------

CStreamingTopManageDialog::CWindowData::CWindowData() {
    // The array index is the host's directory index, used the same way for reading, for the rows
    // and for writing back. Without a host the fields keep their initial values.
    if (ITopDialogHost* host = TopDialogHost())
        for (int32_t i = 0; i < 2; ++i) provider[i] = host->IsRadioProviderEnabled(i) ? 1 : 0;
}

void CStreamingTopManageDialog::CWindowData::OnDone(IDialogWindow*) {
    ITopDialogHost* host = TopDialogHost();
    if (host == nullptr) return;
    bool changed = false;
    // A directory is set only where its switch differs from the host's present state. With 1 and 0
    // at the host and both switches on, only index 1 is set.
    for (int32_t i = 0; i < 2; ++i)
        if ((provider[i] != 0) != host->IsRadioProviderEnabled(i))
            changed = host->SetRadioProviderEnabled(i, provider[i] != 0) || changed;
    if (!changed) return;
    // The category is listed again after both directories are set, so the new listing is made from
    // their final state and made once.
    host->RefreshCategoryById(kCategory);
    settings::Host().SetDirtyFlag(settings::kAreaMisc);
}

void CStreamingTopManageDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // Both directories are switched on, whatever they were at opening; the host hears of it only
    // through OnDone.
    provider[0] = provider[1] = 1;
    if (auto* d = dynamic_cast<CStreamingTopManageDialog*>(dialog)) d->switches_.Redraw();
}

std::string CStreamingTopManageDialog::StationFilePath(const std::string& data_folder) {
    return RadioStationPathIn(data_folder);
}

bool CStreamingTopManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitTopWindow(kWindowId, "LBL__PLL_STREAMING", true, &CreateFromWindowData);
}

bool CStreamingTopManageDialog::Build() {
    CWindowData* d = Data();
    ITopDialogHost* host = TopDialogHost();
    if (d == nullptr || host == nullptr || !StartRows()) return false;
    for (int32_t i = 0; i < 2; ++i)
        if (!switches_.Add(this, host->RadioProviderName(i), "", &d->provider[i])) return false;
    AddInfo("LBL__DESC_FNAME", StationFilePath(host->Settings().dataFolder), kLinkNone);
    return true;
}

// ---- all songs ---------------------------------------------------------------------

bool CSongTopManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitTopWindow(kWindowId, "LBL__SONGS_OR_RECS", false, &CreateFromWindowData);
}

bool CSongTopManageDialog::Build() {
    CWindowData* d = Data();
    // Cleared before StartRows removes the row that holds the check, so every early return, and a
    // row that gets no check, leaves null here and not a pointer to a removed control.
    clearCheck_ = nullptr;
    if (d == nullptr || !StartRows() ||
        !AddAction(kEnqueue, "button_addqueue", "LBL__ENQUEUE", "LBL__ENQUEUE_DESC"))
        return false;
    // The clear-first check sits before the row's button: made as the row's
    // switch, then the button is the row's control again and the check its
    // inner one, which the row's texts end before.
    ListView* view = GetListView();
    // The enqueue row is found as the last entry, so no other row may be added between it and this
    // point.
    ListView::ListEntry* row = nullptr;
    if (view != nullptr && !view->Entries().empty())
        row = dynamic_cast<ListView::ListEntry*>(view->Entries().back());
    // The check is an extra: if the row or its switch cannot be had, the dialog still opens, and
    // enqueuing uses the `clearFirst` already in the data.
    if (row != nullptr) {
        // AddSwitch puts the new check into `row->control`, so the button is kept aside here and
        // put back below.
        ovix::gfx::IGUIItem* button = row->control;
        if (row->AddSwitch(&OnClearCheck, nullptr, this)) {
            clearCheck_ = row->control;
            row->control = button;
            if (button != nullptr) row->innerControl = clearCheck_;
            // Set from the window data, so a dialog built again over the same data keeps the
            // user's choice.
            clearCheck_->SetValue(d->clearFirst != 0 ? 1 : 0, 0);
            const std::string label = LocalizedUtf8("LBL__CLEAR");
            // The check has no label of its own, so the description names it: "Add the songs" with
            // the label "Clear" would read "Add the songs (Clear)".
            const std::string text = LocalizedUtf8("LBL__ENQUEUE_DESC") + " (" + label + ")";
            const float none[2] = {0, 0};
            row->SetTexts(nullptr, text.c_str(), none, 0);
            // Out again as the button row had it, the check with it.
            ListView::ListEntry::ShiftSwitch(row, true);
            // Fitted last, once the longer text and the check are in place, as both bear on the
            // room the row needs.
            view->RefitEntry(row);
        }
    }
    return AddAction(kUnignore, "button_done", "LBL__UNIGNORE", "LBL__UNIGNORE_DESC") &&
           AddAction(kSetup, "button_settings", "LBL__SETUP", "LBL__SETUP_DESC");
}

// Only remembers the choice, as 0 or 1, in the window data; the queue is not touched until Press
// passes the value to the host.
void CSongTopManageDialog::OnClearCheck(int32_t state, ovix::gfx::IRenderable* control) {
    auto* dialog = IDialogWindow::FromObjectAs<CSongTopManageDialog>(control);
    if (dialog != nullptr && dialog->Data() != nullptr)
        dialog->Data()->clearFirst = state != 0 ? 1 : 0;
    DialogHost().HapticFeedback();
}

void CSongTopManageDialog::Press(int32_t action) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    switch (action) {
        case kEnqueue:
            // A queue or song list that cannot be had leaves the dialog open.
            if (TopDialogHost() != nullptr && TopDialogHost()->EnqueueAllSongs(d->clearFirst != 0))
                Close(true);
            break;
        case kUnignore:
            CUnignoreListener::Open(CUnignoreListener::EKind::kSongs, this);
            break;
        case kSetup:
            Attach(OpenAllSongsSetup());
            break;
        default:
            break;
    }
}

// The same call registers and takes back: with `on` false each class key is given a null
// constructor. A new dialog of this family has to be added here to be opened by its key.
void RegisterTopDialogs(bool on) {
    CGroupTopManageDialog::Register(on);
    CPListTopManageDialog::Register(on);
    CFolderTopManageDialog::Register(on);
    CSourceTopManageDialog::Register(on);
    CStreamingTopManageDialog::Register(on);
    CSongTopManageDialog::Register(on);
}

}  // namespace ovix::mp
