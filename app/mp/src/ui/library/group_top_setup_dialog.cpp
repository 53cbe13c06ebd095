/*
 * Loads a group category's display settings into window data, lets rows and choosers edit them,
 * and hands them back along three separate paths. The switch rows write bytes of the window data
 * through pointers, and OnDone passes those bytes to the host. The sort-mode chooser writes the
 * track-list order into the same data, and the data's destructor stores it. The album order stays
 * out of the window data: the chooser's listener collects the entry states and sends the resulting
 * mode to the host when it is destroyed.
 */
#include "ui/library/group_top_setup_dialog.h"

#include <memory>
#include <new>
#include <string>

#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/library/top_dialog_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The library kinds whose lists can show album art: playlists, genres,
// artists, albums, folders and composers.
constexpr uint32_t kAlbumArtKinds =
    (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 9) | (1u << 13);
// Album art on by default: playlists, albums and folders.
constexpr uint32_t kAlbumArtDefaultKinds = (1u << 2) | (1u << 5) | (1u << 9);
// The kinds whose album order the chooser can set. Fill and the listener's destructor both branch
// on these three, so a new kind needs a case in each.
constexpr int32_t kSetupArtists = 4, kSetupAlbums = 5, kSetupComposers = 13;
// The album order chooser's entries.
constexpr int32_t kEntryYearTitle = 0, kEntryArtistYear = 1, kEntryTitle = 2;
// "SortAlbums": the default order, artist then year, year then title.
constexpr int32_t kSortAlbumsDefault = 0, kSortAlbumsArtistYear = 2, kSortAlbumsYearTitle = 5;
// The track-list row's action.
constexpr int32_t kGroupTrackListOrder = 101;

}  // namespace

// ---- a group category's set-up -----------------------------------------------------

CGroupTopSetupDialog::CWindowData::CWindowData(int32_t kind) : category(kind) {
    // Both copies start equal, so the destructor can later tell a changed order from an untouched
    // one.
    order = opened = ReadCategoryOrder(category);
    // Without a host the three switch values keep the 0 of their member initialisers; only the
    // order is filled.
    if (ITopDialogHost* host = TopDialogHost()) {
        const STopDialogSettings s = host->Settings();
        albumArt = HasKindBit(s.albumArtMask, category) ? 1 : 0;
        tileView = HasKindBit(s.tileViewMask, category) ? 1 : 0;
        allSongs = HasKindBit(s.allSongsMask, category) ? 1 : 0;
    }
}

// The chooser holds a pointer to order.mode and may write it until late, so the final order is
// known only here.
CGroupTopSetupDialog::CWindowData::~CWindowData() { StoreCategoryOrder(category, opened, order); }

// Leaves the track-list order alone, which the destructor handles.
void CGroupTopSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    ITopDialogHost* host = TopDialogHost();
    if (host == nullptr) return;
    bool changed = false;
    // The setter runs only for kinds that have the row: kind 12 has no bit in kAlbumArtKinds, so
    // its album-art setting is not touched.
    if (HasAlbumArtRow(category)) changed = host->SetGroupAlbumArt(category, albumArt != 0);
    // The call stands left of the || so that it runs even when an earlier setter reported a
    // change; with changed first, short-circuiting would skip it.
    changed = host->SetGroupTileView(category, tileView != 0) || changed;
    changed = host->SetGroupAllSongs(category, allSongs != 0) || changed;
    if (changed) settings::Host().SetDirtyFlag(settings::kAreaMisc);
}

// Resets the window data only, so nothing reaches the host before OnDone. The switches must be
// redrawn because their bytes changed behind them.
void CGroupTopSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    albumArt = DefaultAlbumArt(category);
    tileView = 0;
    allSongs = 1;
    if (auto* d = dynamic_cast<CGroupTopSetupDialog*>(dialog)) d->Switches().Redraw();
}

// The listener has no case for these three kinds either, so their chooser would have no entries.
bool CGroupTopSetupDialog::HasAlbumOrderRow(int32_t category) {
    return category != 3 && category != 12 && category != 14;
}

bool CGroupTopSetupDialog::HasAlbumArtRow(int32_t category) {
    return HasKindBit(kAlbumArtKinds, category);
}

// Having the row does not mean starting on: artists (4) are in kAlbumArtKinds but not in the
// default mask and give 0, albums (5) are in both and give 1.
uint8_t CGroupTopSetupDialog::DefaultAlbumArt(int32_t category) {
    return HasKindBit(kAlbumArtDefaultKinds, category) ? 1 : 0;
}

// Existing window data takes precedence and params is then not read, so values already edited are
// not replaced by the stored ones.
IDialogWindow* CGroupTopSetupDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* p = static_cast<const GroupTopSetupDialog::SParams*>(params);
    if (p == nullptr || CGroupTopManageDialog::TitleKeyOf(p->category) == nullptr ||
        TopDialogHost() == nullptr)
        return nullptr;
    // The data's constructor reads the host's settings, which is why a missing host is refused
    // before this point.
    return Over(new (std::nothrow) CWindowData(p->category));
}

bool CGroupTopSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitTopWindow(kWindowId, "LBL__SETUP", true, &CreateFromWindowData);
}

// The category decides the rows: kind 14 gets the track-list order alone, while kind 5 gets both
// order rows, album art and tiles but no all-songs switch. The first row that cannot be made fails
// the whole build.
bool CGroupTopSetupDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || !StartRows()) return false;
    const std::string sort_by = LocalizedUtf8("DLG_GRPSETUP__SORT_BY");
    if (HasAlbumOrderRow(d->category)) {
        const std::string name = sort_by + ": " + LocalizedUtf8("LBL__PLL_ALBUMS");
        const std::string desc = LocalizedUtf8("LBL__SETUP_DESC");
        ListEntry* row = AddButtonEntry("button_settings", name.c_str(), desc.c_str(),
                                        &OnActionButton, new UserDataPtr(this), nullptr, nullptr);
        if (row == nullptr) return false;
        // Keeps the row's control together with the action number that Press understands.
        actions_.push_back({row->control, kAlbumOrder});
    }
    const std::string name = sort_by + ": " + LocalizedUtf8("DLG_UI__TRLIST_TITLE") + " (" +
                             LocalizedUtf8("LBL__DEFAULT") + ")";
    const std::string desc = LocalizedUtf8("DLG_GRPSETUP__SORT_BY_TRACK_LIST_DESC");
    ListEntry* row = AddButtonEntry("button_settings", name.c_str(), desc.c_str(), &OnActionButton,
                                    new UserDataPtr(this), nullptr, nullptr);
    if (row == nullptr) return false;
    actions_.push_back({row->control, kGroupTrackListOrder});
    // Add runs only when the category has the row, so a missing row is no failure. The switch gets
    // the address of a byte in the window data, which must therefore outlive it.
    if (HasAlbumArtRow(d->category) &&
        !switches_.Add(this, LocalizedUtf8("DLG_UI__LSCREEN_AART_TITLE"), "", &d->albumArt))
        return false;
    if (HasTileViewRow(d->category) &&
        !switches_.Add(this, LocalizedUtf8("LBL__TILE_VIEW"), "", &d->tileView))
        return false;
    if (HasAllSongsRow(d->category) &&
        !switches_.Add(this, LocalizedUtf8("PLS__ALL_SONGS"), "", &d->allSongs))
        return false;
    return true;
}

void CGroupTopSetupDialog::Press(int32_t action) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // The listener takes the category by value and needs nothing else from the dialog to apply its
    // result.
    if (action == kAlbumOrder)
        OpenSortChooser("DLG_GRPSETUP__SORT_BY", new SSetupDialogResultListener(d->category), this);
    else if (action == kGroupTrackListOrder)
        OpenTrackListChooser(d->category, d->groupId, &d->order.mode, this);
}

// ---- the album order chooser -------------------------------------------------------

void CGroupTopSetupDialog::SSetupDialogResultListener::Fill(ui::IListSelectDialog* chooser,
                                                            int32_t&) {
    ITopDialogHost* host = TopDialogHost();
    if (chooser == nullptr || host == nullptr) return;
    const std::u16string title = util::ToUtf16(LocalizedUtf8("DLG_GRPSETUP__SORT_BY") + ": " +
                                               LocalizedUtf8("LBL__PLL_ALBUMS"));
    chooser->SetTitleText(reinterpret_cast<const unsigned short*>(title.c_str()),
                          static_cast<int32_t>(title.size()));
    // Read at each fill, so the marks show what the host holds now.
    const STopDialogSettings s = host->Settings();
    const std::string title_text = LocalizedUtf8("LBL__DESC_TITLE");
    const std::string year = LocalizedUtf8("LBL__DESC_YEAR");
    // Artists and composers have one entry, marked for mode 1. Albums have two: mode 5 marks year
    // and title, mode 2 marks artist and year, and mode 0 marks neither.
    switch (category_) {
        case kSetupArtists:
        case kSetupComposers:
            AddChooserEntry(
                chooser, kEntryTitle, title_text,
                (category_ == kSetupArtists ? s.sortArtistAlbums : s.sortComposerAlbums) == 1);
            break;
        case kSetupAlbums:
            AddChooserEntry(chooser, kEntryYearTitle, year + ", " + title_text,
                            s.sortAlbums == kSortAlbumsYearTitle);
            AddChooserEntry(chooser, kEntryArtistYear,
                            LocalizedUtf8("LBL__DESC_ARTIST") + ", " + year,
                            s.sortAlbums == kSortAlbumsArtistYear);
            break;
        default:
            break;
    }
}

void CGroupTopSetupDialog::SSetupDialogResultListener::OnIdSelected(ui::IListSelectDialog*,
                                                                    int64_t id) {
    // Entry ids run from 0 to 2, so the narrowing loses nothing; a repeated report overwrites the
    // earlier one.
    chosen_[static_cast<int32_t>(id)] = true;
}

void CGroupTopSetupDialog::SSetupDialogResultListener::OnIdNotSelected(ui::IListSelectDialog*,
                                                                       int64_t id) {
    // The false is stored, not left out: an entry present as false switches its order off, while
    // an absent one says nothing about it.
    chosen_[static_cast<int32_t>(id)] = false;
}

CGroupTopSetupDialog::SSetupDialogResultListener::~SSetupDialogResultListener() {
    // Cancel reported nothing: nothing changes, not even the row's mark.
    ITopDialogHost* host = TopDialogHost();
    if (chosen_.empty() || host == nullptr) return;
    const auto title = chosen_.find(kEntryTitle);
    if (category_ == kSetupArtists || category_ == kSetupComposers) {
        if (title != chosen_.end()) {
            const int32_t mode = title->second ? 1 : 0;
            if (category_ == kSetupArtists)
                host->SetSortArtistAlbums(mode);
            else
                host->SetSortComposerAlbums(mode);
        }
    } else if (category_ == kSetupAlbums) {
        // Both entries off leaves the default 0. Year and title is tested first and would win if
        // both were on; year and title off with artist and year on gives 2.
        int32_t mode = kSortAlbumsDefault;
        const auto year_title = chosen_.find(kEntryYearTitle);
        const auto artist_year = chosen_.find(kEntryArtistYear);
        if (year_title != chosen_.end() && year_title->second)
            mode = kSortAlbumsYearTitle;
        else if (artist_year != chosen_.end() && artist_year->second)
            mode = kSortAlbumsArtistYear;
        host->SetSortAlbums(mode);
    }
    settings::Host().SetDirtyFlag(settings::kAreaMisc);
}

}  // namespace ovix::mp
