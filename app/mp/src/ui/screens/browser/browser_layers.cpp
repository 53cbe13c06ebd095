// What each list of the library browser shows: the TOP list of categories,
// every category's root list and the lists below an item (an item's
// albums, a folder's contents, the library's folders, tempo values). Each
// fill takes its items from the library database's caches or the category
// tree, makes one group row per item and appends it to the layer's view;
// RefreshCategoryCount later updates the counters without new rows.
//
// Main thread, under the global player lock; the caches are the main
// thread's.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/radio_stations.h"
#include "db/track_records.h"
#include "online/install.h"
#include "online/radio_directory.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "player/core/player_instance.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/radio_providers.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/library_tree.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/browser_listeners.h"
#include "ui/screens/browser/browser_rows.h"
#include "ui/widgets/panels/wait_dac.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/tables/library_tables.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using util::WString;

// A tempo range word: minimum in the low 32 bits, maximum in the high ones.
constexpr int64_t kAnyTempo = -1;
// Source row states.
constexpr int32_t kSourceScanning = 3;
// State of a source that has no path text and is not being scanned. SourceState also returns two
// states that have no constant here: 0 for a source whose options set Ignore, and 1 for the rest.
constexpr int32_t kSourceNoPath = -1;
// The second line's bold face.
constexpr const char* kSubtitleFont = "FreeSansBold12";

// The database records keep names as strings of unsigned short, while the row setters take
// WString. The length is passed explicitly, so the copy does not rely on a terminator. Where a
// caller writes FromUnits(x).c_str(), the pointer lives until the end of that full expression, so
// it must not be stored.
WString FromUnits(const std::basic_string<unsigned short>& text) {
    WString out;
    out.assign(text.c_str(), text.size());
    return out;
}

// The theme's row colours: primary for TOP rows and the all-tempo row,
// secondary (softer) for the rest; the accent tints all-songs icons.
void PrimaryColour(float out[4]) { UnpackColour(util::Texts().GetThemeTextColour(), 1.0f, out); }
void SecondaryColour(float out[4]) { UnpackColour(util::Texts().GetThemeTextColour(), 0.6f, out); }
// Without a theme store the class default colour is used, so rows can still be made.
void AccentColour(float out[4]) {
    const CUITheme* theme = GetThemeStore();
    UnpackColour(theme != nullptr ? theme->accentColour : CUITheme::kDefaultAccentColour, 1.0f,
                 out);
}

// How a fill makes its rows.
struct SRowStyle {
    // The fills initialise this struct by position, as in {kind, subKind, icon, primary, twoLine,
    // accentIcon}. The last three fields are all bool, so reordering them would still compile and
    // silently change how rows look.
    uint32_t kind = 0;
    // Stored on the row and read back later: RefreshCategoryCount finds a TOP row by it and tells
    // the all-tempo row from the range rows by it.
    uint32_t subKind = 0;
    // The browse category whose icon the row gets. It may differ from the category being listed;
    // an all-songs row inside an artist's albums uses kBrowseSongs, for example.
    int32_t iconCategory = 0;
    // Has no effect when accentIcon is set too, because Make tests accentIcon first.
    bool primary = false;
    // A request, not the final word: Make gives album and source rows a second line even when this
    // is false.
    bool twoLine = false;
    bool accentIcon = false;
};

// Row counters take signed 32-bit values while containers report size_t. The cast narrows, so it
// is exact for sizes up to 2147483647.
int32_t Count(std::size_t n) { return static_cast<int32_t>(n); }

}  // namespace

// ---- row setters -------------------------------------------------------------------------

void SetRowItem(UIPListGroupEntry* row, const WString& title, uint64_t id, int32_t count) {
    // A null row is ignored, so a setter may be given the result of a failed Make directly.
    if (row == nullptr) return;
    row->SetRowText(title.c_str(), id, count);
}

// A null title is turned into an empty one before the conversion, so the converter does not see a
// null pointer.
void SetRowItemU8(UIPListGroupEntry* row, const char* title, uint64_t id, int32_t count) {
    SetRowItem(row, util::WideFromUtf8(title != nullptr ? title : ""), id, count);
}

namespace {

// The row must not be null here; the setters below check it first. An empty subtitle leaves the
// label as it was and does not clear it, so this cannot be used to remove a second line that is
// already there.
void SetSubtitle(UIPListGroupEntry* row, const WString& subtitle, bool widthLimited) {
    if (row->subNameLabel == nullptr || subtitle.empty()) return;
    // The font is optional. If the screens part, its GUI root or the font cannot be found, the
    // text is still set, in whatever font the label already has.
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
        player != nullptr && player->GuiRoot() != nullptr) {
        if (gfx::IGUIFont* font = player->GuiRoot()->GetFont(kSubtitleFont))
            row->subNameLabel->SetFont(font);
    }
    // A width is passed only when the caller asks for the limit and the row reports a positive
    // one; otherwise it is 0. A reported 240 gives 240, while a reported -1 gives 0, where a bare
    // cast would give 4294967295.
    const uint32_t width =
        widthLimited && row->GetTextWidth() > 0 ? static_cast<uint32_t>(row->GetTextWidth()) : 0;
    row->subNameLabel->SetText(subtitle.c_str(), static_cast<uint32_t>(subtitle.length()), width);
}

}  // namespace

// Sets title, id and counter through SetRowItem, then the second line limited to the row's text
// width. Paths, artist names and other text of unknown length go through here.
void SetRowItemWithSubtitle(UIPListGroupEntry* row, const WString& title, const WString& subtitle,
                            uint64_t id, int32_t count) {
    SetRowItem(row, title, id, count);
    if (row != nullptr) SetSubtitle(row, subtitle, true);
}

void SetRowItemWithSubtitleU8(UIPListGroupEntry* row, const char* title, const WString& subtitle,
                              uint64_t id, int32_t count) {
    SetRowItemWithSubtitle(row, util::WideFromUtf8(title != nullptr ? title : ""), subtitle, id,
                           count);
}

// Differs from SetRowItemWithSubtitle in one point: the second line gets no width limit. The tempo
// lists use it for short texts such as "90 - 110 BPM".
void SetRowTempoItem(UIPListGroupEntry* row, const WString& title, const WString& subtitle,
                     uint64_t id, int32_t count) {
    SetRowItem(row, title, id, count);
    if (row != nullptr) SetSubtitle(row, subtitle, false);
}

// Null texts become empty ones. For the subtitle that means the second line is left untouched.
void SetRowTempoItemU8(UIPListGroupEntry* row, const char* title, const char* subtitle, uint64_t id,
                       int32_t count) {
    SetRowTempoItem(row, util::WideFromUtf8(title != nullptr ? title : ""),
                    util::WideFromUtf8(subtitle != nullptr ? subtitle : ""), id, count);
}

// Zero and negative durations hide the field, so callers can pass 0 or -1 for "no duration"
// without a test of their own. FillTopList does so when there is no queue, and FillAlbumsLayer
// starts from -1 until it has found the person.
void SetRowDuration(UIPListGroupEntry* row, int64_t durationMs) {
    if (row == nullptr) return;
    if (durationMs <= 0) {
        row->ShowDuration(false);
    } else {
        row->ShowDuration(true);
        row->SetDuration(durationMs);
    }
}

// ---- the common frame --------------------------------------------------------------------

namespace {

// One fill's view: the layer's list view renamed, emptied and guarded so
// that it scrolls back to where it stood when the fill ends.
class CFill {
public:
    // The guard is built in the initialiser list, before the body empties the view, because it has
    // to see the scroll position while the old rows are still there. Its destructor runs when the
    // CFill goes out of scope, after the last Add, so a CFill must live as long as its fill.
    CFill(CPlayerScreens& player, ListView* view, const char* name)
        : player_(player), view_(view), guard_(view) {
        if (view_ == nullptr) return;
        if (gfx::IRenderableGroup* top = view_->GetTopLayer(); top != nullptr && name != nullptr)
            top->SetName(name);
        // Emptying happens here, before the callers look for the database or the items. A fill
        // that then returns early therefore leaves an empty list and not the old rows.
        view_->RemoveAllEntries();
    }
    // Callers must test this before they use view(), which may return null. Make does its own
    // check, and Add relies on having been given a row that Make produced.
    bool ok() const { return view_ != nullptr; }
    ListView* view() const { return view_; }

    // A new row of the style, created for the view's layout; null when it
    // cannot be made (the half-made row is destroyed).
    UIPListGroupEntry* Make(const SRowStyle& style) {
        // Without a view there is nothing to lay the row out for, so the fill sees the same null
        // as for a row that could not be created.
        if (view_ == nullptr) return nullptr;
        auto row = std::make_unique<UIPListGroupEntry>(style.kind);
        row->subKind = style.subKind;
        row->listView = view_;
        float tint[4];
        // The order of the tests sets the precedence: accent, then primary, then secondary. The
        // all-tempo row sets both primary and accentIcon and so gets the accent colour.
        if (style.accentIcon) {
            AccentColour(tint);
        } else if (style.primary) {
            PrimaryColour(tint);
        } else {
            SecondaryColour(tint);
        }
        const util::SIconDesc icon =
            util::GetBrowseCategoryIcon(static_cast<uint32_t>(style.iconCategory));
        // Album and source rows need the second line for the artist name and the source paths, so
        // the kind alone is enough to get it.
        const bool twoLine =
            style.twoLine || style.kind == kRowKindAlbum || style.kind == kRowKindSource;
        // The row layout follows the view's column count at this moment: mode 1 for two or more
        // columns, 0 for a single one.
        const int32_t mode = view_->Columns() > 1 ? 1 : 0;
        if (!row->Create(mode, player_.GuiRoot(), icon, tint, twoLine)) return nullptr;
        // Ownership leaves this function with the raw pointer, and nothing else here frees the
        // row. Every row returned has to be handed on through Add, whatever happens while its
        // texts are set.
        return row.release();
    }
    // Null is ignored and not counted, so added() is the number of rows that really went into the
    // view. Fills set texts, counters and buttons before this call.
    void Add(UIPListGroupEntry* row) {
        if (row == nullptr) return;
        view_->AddEntry(row);
        ++added_;
    }
    int32_t added() const { return added_; }

private:
    CPlayerScreens& player_;
    ListView* view_;
    ListViewUpdateGuard guard_;
    int32_t added_ = 0;
};

// Gives null both when the stack has no layer at that index and when the layer has no view of its
// own, as with TOP records and play-list layers. CFill accepts the null and reports it through
// ok(), so a fill for a layer that has gone simply returns 0.
ListView* LayerView(CPlayerScreens& player, int32_t category, int32_t index) {
    CPlayerState::SBrowserLayer* layer = player.GetBrowserLayer(category, index);
    return layer != nullptr ? layer->listView.get() : nullptr;
}

}  // namespace

// ---- the TOP list ------------------------------------------------------------------------

namespace {

// The TOP count of a category as the library holds it now.
int32_t TopCount(CPlayerScreens& player, CDb* db, int32_t category, CPlayList** queue) {
    // Handled before the database check because the queue is a play list and can be counted
    // without a database. If the queue is not found it is opened here, and the out parameter is
    // written in this branch alone, so other categories leave the caller's pointer as it was.
    if (category == kBrowseQueue) {
        CPlayList* list = player.ScreensLayerPorts().PlayerLists().FindPlayList(
            static_cast<int32_t>(kListQueue), kQueueListId);
        if (list == nullptr)
            list = player.ScreensLayerPorts().PlayerLists().OpenPlayList(
                static_cast<int32_t>(kListQueue), kQueueListId, true, nullptr);
        if (queue != nullptr) *queue = list;
        return list != nullptr ? Count(list->index.size()) : 0;
    }
    if (db == nullptr) return 0;
    switch (category) {
        // Only the returned number is used; the vector exists because the call needs somewhere to
        // put the entries. Track counts are not requested here, unlike in FillPlaylistsLayer.
        case kBrowsePlaylists: {
            std::vector<SExtPlaylistEntry> files;
            return static_cast<int32_t>(db->ListExtPlaylists(files, CDb::kListNames));
        }
        case kBrowseArtists:
            return Count(db->GetArtists()->size());
        case kBrowseComposers:
            return Count(db->GetComposers()->size());
        case kBrowseAlbums:
            return Count(db->GetAlbums()->size());
        case kBrowseGenres:
            return Count(db->GetGenres()->size());
        case kBrowseSongs:
            return static_cast<int32_t>(db->GetTrackCount());
        case kBrowseRadio:
            return static_cast<int32_t>(db->GetRadioStationCount());
        case kBrowseFolders: {
            // The data pointer carries no type of its own: the row kind passed in decides what it
            // points to, a FolderLevel for folders and a vector for sources, ratings and tempo.
            // The kind and the cast must be changed together, or the cast reads the wrong type.
            libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindFolder, 0));
            if (!items || items->data == nullptr) return 0;
            // Counts the folders themselves; the extra allFolders row that FillFolderLayer may put
            // above them is not part of items.
            return Count(static_cast<libtree::FolderLevel*>(items->data)->items.size());
        }
        case kBrowseYears:
            return Count(db->GetYears()->size());
        case kBrowseRatings: {
            // Adds up the songs of ratings 1 to 5, so the number is of songs and not of rating
            // rows. With 4, 0, 2, 7 and 1 songs the TOP row shows 14; a rating of 0 is not asked
            // for.
            int32_t rated = 0;
            for (int32_t r = 1; r <= 5; ++r) rated += static_cast<int32_t>(db->CountRated(r));
            return rated;
        }
        case kBrowseTempo:
            return static_cast<int32_t>(db->CountTracksInBpmRange(kAnyTempo));
        case kBrowseSources: {
            libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindSource, 0));
            if (!items || items->data == nullptr) return 0;
            return Count(static_cast<std::vector<libtree::SourceItem>*>(items->data)->size());
        }
        default:
            return 0;
    }
}

// A text button on a row (the next free of its two button slots); null
// without one.
gfx::IGUIItem* AddRowButton(UIPListGroupEntry* row, gfx::GUIValueCallback callback,
                            const WString& text) {
    float tint[4];
    PrimaryColour(tint);
    // The slot is worked out before the button is added, so that the new button can be read back
    // from the same place. The first call on a row uses slot 0, the second slot 1, and a third
    // returns null without adding anything.
    const int32_t slot = row->selectButtons[0] == nullptr ? 0 : 1;
    if (row->selectButtons[slot] != nullptr) return nullptr;
    if (!row->AddSelectButton(callback, text.c_str(), tint, nullptr)) return nullptr;
    return row->selectButtons[slot];
}

// Accepts null, so the result of AddRowButton can be passed straight in.
void SetButtonOff(gfx::IGUIItem* item) {
    if (item != nullptr) item->SetValue(0, 0);
}

}  // namespace

// Rebuilds the TOP list in the order GetVisibleCategories gives. Its view belongs to the screens
// part and not to a layer, which is why LayerView is not used here. The button records in
// RowButtons are replaced along the way, since the old ones referred to rows that have been
// removed from the view.
int32_t FillTopList(CPlayerScreens& player) {
    CFill fill(player, player.ScreensPart().TopListView(), "Lyr[LIST-TOP]");
    if (!fill.ok()) return 0;
    CDb* db = GetPlayerDatabase();
    std::vector<int32_t> categories;
    player.GetVisibleCategories(categories);
    for (const int32_t l : categories) {
        // The list kind serves as the row's subKind as well as the source of its title.
        // RefreshCategoryCount makes the same conversion to find this row again, so both places
        // have to agree.
        const auto listKind = util::BrowseCategoryToListKind(static_cast<uint32_t>(l));
        SRowStyle style;
        // Songs and the queue get row kinds of their own; the remaining categories share one kind
        // and are told apart by subKind and by the item id, which is the category number.
        style.kind = l == kBrowseSongs   ? kRowKindSong
                     : l == kBrowseQueue ? kRowKindQueue
                                         : kRowKindCategory;
        style.subKind = listKind;
        style.iconCategory = l;
        style.primary = true;
        UIPListGroupEntry* row = fill.Make(style);
        if (row == nullptr) continue;
        // Filled by TopCount for the queue category alone, where it supplies the duration; it
        // stays null for the others.
        CPlayList* queue = nullptr;
        const int32_t count = TopCount(player, db, l, &queue);
        SetRowItem(row, util::GetListKindText(listKind), static_cast<uint64_t>(l), count);
        switch (l) {
            case kBrowsePlaylists:
                // The row and its button are remembered together so that code outside this fill
                // can reach them without searching the list. The button starts switched off.
                player.ScreensPart().RowButtons().playlists = {
                    row, AddRowButton(row, &UIPListGroupEntry::OnPlaylistRefreshSwitch,
                                      util::LocalizedWide("LBL__REFRESH"))};
                SetButtonOff(player.ScreensPart().RowButtons().playlists.item);
                break;
            case kBrowseQueue: {
                // Clear is added before +AI, which puts Clear in slot 0 and +AI in slot 1. Both
                // records are kept because RefreshCategoryCount switches between the two buttons
                // when the queue changes.
                player.ScreensPart().RowButtons().queueClear = {
                    row, AddRowButton(row, &UIPListGroupEntry::OnClearButton,
                                      util::LocalizedWide("LBL__CLEAR"))};
                // The AI button's text is a literal, not a key.
                player.ScreensPart().RowButtons().queueAi = {
                    row,
                    AddRowButton(row, &UIPListGroupEntry::OnAiButton, util::WideFromUtf8("+AI"))};
                // One of the two buttons is shown at a time: +AI while the queue is empty, Clear
                // once it holds something. RefreshCategoryCount applies the same rule and must be
                // kept in step with this one.
                const bool empty = count == 0;
                dialogs::ShowItem(player.ScreensPart().RowButtons().queueAi.item, empty);
                dialogs::ShowItem(player.ScreensPart().RowButtons().queueClear.item, !empty);
                SetRowDuration(row, queue != nullptr ? queue->totalDuration : 0);
                break;
            }
            case kBrowseRadio:
                // This button is not stored in RowButtons, unlike those of playlists, the queue
                // and sources.
                SetButtonOff(AddRowButton(row, &UIPListGroupEntry::OnStreamingRefreshButton,
                                          util::LocalizedWide("LBL__REFRESH")));
                break;
            case kBrowseSources:
                player.ScreensPart().RowButtons().sources = {
                    row, AddRowButton(row, &UIPListGroupEntry::OnSourcesRefreshSwitch,
                                      util::LocalizedWide("LBL__REFRESH"))};
                SetButtonOff(player.ScreensPart().RowButtons().sources.item);
                break;
            default:
                break;
        }
        fill.Add(row);
    }
    return fill.added();
}

// ---- category root lists -------------------------------------------------------------------

int32_t CPlayerScreens::FillPlaylistsLayer() {
    CFill fill(*this, LayerView(*this, kBrowsePlaylists, 1), "Lyr[LIST-PLIST]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    // This option switches the automatic lists as a group; each list then has its own option as
    // well. With the group option off, the list starts directly with the playlists from the
    // database.
    if (ScreensLayerPorts().PlayerHost().Settings().OptPlaylist) {
        struct {
            bool on;
            uint32_t kind;
        } const automatic[] = {{ScreensLayerPorts().PlayerHost().Settings().OptRecentlyAdded, 18},
                               {ScreensLayerPorts().PlayerHost().Settings().OptRecentlyPlayed, 19},
                               {ScreensLayerPorts().PlayerHost().Settings().OptMostPlayed, 26}};
        for (const auto& a : automatic) {
            if (!a.on) continue;
            // The list kind doubles as row kind and, below, as item id, so an automatic row can be
            // identified by either. The subKind marks it as an all-songs row.
            SRowStyle style{a.kind, kSubKindAllSongs, kBrowseSongs, false, false, false};
            UIPListGroupEntry* row = fill.Make(style);
            if (row == nullptr) continue;
            int32_t count = 0;
            if (a.kind == 26)
                count = static_cast<int32_t>(db->GetMostPlayedCount());
            else if (a.kind == 19)
                count = static_cast<int32_t>(db->GetRecentlyPlayedCount());
            else
                count = static_cast<int32_t>(db->GetRecentlyAddedCount());
            SetRowItem(row, util::GetListKindText(a.kind), a.kind, count);
            SetButtonOff(AddRowButton(row, &UIPListGroupEntry::OnClearButton,
                                      util::LocalizedWide("LBL__CLEAR")));
            fill.Add(row);
        }
    }
    // Noted so that the result covers playlists only. With two automatic rows and five playlists
    // the view holds seven rows and the function returns 5, so a return of 0 does not mean that
    // the view is empty.
    const int32_t automaticRows = fill.added();
    std::vector<SExtPlaylistEntry> files;
    // Track counts are requested along with the names because each row shows one; TopCount asks
    // for the names only.
    db->ListExtPlaylists(files, CDb::kListNames | CDb::kListTrackCounts);
    for (const SExtPlaylistEntry& file : files) {
        SRowStyle style{kRowKindPlaylist, kRowKindPlaylist, kBrowsePlaylists, false, false, false};
        UIPListGroupEntry* row = fill.Make(style);
        if (row == nullptr) continue;
        SetRowItem(row, file.name, file.id, file.trackCount);
        fill.Add(row);
    }
    return fill.added() - automaticRows;
}

namespace {

// Artists and composers: album count, track count, total duration.
int32_t FillPeople(CPlayerScreens& player, CFill& fill, const RecordList<CDb::SArtistProto>& people,
                   uint32_t kind, int32_t iconCategory, CDb& db) {
    // The first counter is the number of albums, the second the number of tracks, and
    // RefreshCategoryCount updates them in that same order. Null records are skipped and do not
    // count as rows.
    for (CDb::SArtistProto* person : people) {
        if (person == nullptr) continue;
        UIPListGroupEntry* row = fill.Make({kind, kind, iconCategory, false, false, false});
        if (row == nullptr) continue;
        SetRowItem(row, FromUnits(person->name), person->guid, Count(person->albums.size()));
        row->SetSecondCount(static_cast<int32_t>(db.GetItemTrackCount(person)));
        SetRowDuration(row, person->totalDuration);
        fill.Add(row);
    }
    (void)player;
    return fill.added();
}

}  // namespace

// The index is a parameter because the list can be filled at a depth other than the root;
// RefreshCategory passes 1. FillComposersLayer, FillGenresLayer and FillYearsLayer work the same
// way.
int32_t CPlayerScreens::FillArtistsLayer(int32_t index) {
    CFill fill(*this, LayerView(*this, kBrowseArtists, index), "Lyr[LIST-ARTIST]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    return FillPeople(*this, fill, *db->GetArtists(), kRowKindArtist, kBrowseArtists, *db);
}

int32_t CPlayerScreens::FillComposersLayer(int32_t index) {
    CFill fill(*this, LayerView(*this, kBrowseComposers, index), "Lyr[LIST-COMPOSER]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    return FillPeople(*this, fill, *db->GetComposers(), kRowKindComposer, kBrowseComposers, *db);
}

namespace {

// Genres and years: album count and track count, no duration.
int32_t FillGroups(CFill& fill, const RecordList<CDb::SCategoryProto>& groups, uint32_t kind,
                   int32_t iconCategory, CDb& db) {
    for (CDb::SCategoryProto* group : groups) {
        if (group == nullptr) continue;
        UIPListGroupEntry* row = fill.Make({kind, kind, iconCategory, false, false, false});
        if (row == nullptr) continue;
        SetRowItem(row, FromUnits(group->name), group->id, Count(group->albums.size()));
        // Any kind other than genre is counted as a year, so a third kind passed to this helper
        // would need a branch of its own.
        const uint32_t tracks =
            kind == kRowKindGenre ? db.GetGenreTrackCount(group) : db.GetYearTrackCount(group);
        row->SetSecondCount(static_cast<int32_t>(tracks));
        fill.Add(row);
    }
    return fill.added();
}

}  // namespace

int32_t CPlayerScreens::FillGenresLayer(int32_t index) {
    CFill fill(*this, LayerView(*this, kBrowseGenres, index), "Lyr[LIST-GENRE]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    return FillGroups(fill, *db->GetGenres(), kRowKindGenre, kBrowseGenres, *db);
}

int32_t CPlayerScreens::FillYearsLayer(int32_t index) {
    CFill fill(*this, LayerView(*this, kBrowseYears, index), "Lyr[LIST-YEAR]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    return FillGroups(fill, *db->GetYears(), kRowKindYear, kBrowseYears, *db);
}

// Lists the albums of the item given by kind and id, or all albums for kind 0 or the album kind.
// The view is looked up in the current category's stack, not in that of the albums category,
// because the list can be opened from below an artist, genre or year. The current category must
// therefore be right before the call; RefreshCategory sets it temporarily for this reason.
int32_t CPlayerScreens::FillAlbumsLayer(int32_t kind, uint64_t id, int32_t index) {
    CFill fill(*this,
               LayerView(*this, static_cast<int32_t>(ScreensPart().CurrentCategory()), index),
               "Lyr[LIST-ALBUM]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    // GroupAllSongs is a bit mask indexed by row kind: for kind 5 the test looks at bit 5, mask
    // 0x20. The range check has to come before the shift, because shifting a 32-bit value by a
    // negative amount or by 32 or more is undefined. The full album list has id 0 and so gets no
    // all-songs row.
    if (kind != kRowKindAlbum && id != 0 && kind >= 0 && kind < 32 &&
        ((static_cast<uint32_t>(ScreensLayerPorts().PlayerHost().Settings().GroupAllSongs) >>
          kind) &
         1u) != 0) {
        WString name;
        int32_t count = 0;
        int64_t duration = -1;
        // If the item is no longer found, the name stays empty and the count 0, and the row is
        // added all the same. Genres and years leave the duration alone, since it is shown for
        // artists and composers only.
        switch (kind) {
            case kRowKindGenre:
                if (CDb::SCategoryProto* genre = db->FindGenre(static_cast<uint32_t>(id))) {
                    name = FromUnits(genre->name);
                    count = static_cast<int32_t>(db->GetGenreTrackCount(genre));
                }
                break;
            case kRowKindArtist:
            case kRowKindComposer: {
                CDb::SArtistProto* person =
                    kind == kRowKindArtist ? db->FindArtist(id) : db->FindComposer(id);
                if (person != nullptr) {
                    name = FromUnits(person->name);
                    count = static_cast<int32_t>(db->GetItemTrackCount(person));
                    duration = person->totalDuration;
                }
                break;
            }
            case kRowKindYear:
                if (CDb::SCategoryProto* year = db->FindYear(static_cast<uint32_t>(id))) {
                    name = FromUnits(year->name);
                    count = static_cast<int32_t>(db->GetYearTrackCount(year));
                }
                break;
            default:
                break;
        }
        // The row keeps the kind and id of the item above the albums, and the subKind marks it as
        // standing for all of that item's songs.
        UIPListGroupEntry* row = fill.Make(
            {static_cast<uint32_t>(kind), kSubKindAllSongs, kBrowseSongs, false, true, true});
        if (row != nullptr) {
            SetRowItemWithSubtitle(row, util::LocalizedWide("PLS__ALL_SONGS"), name, id, count);
            if (kind == kRowKindArtist || kind == kRowKindComposer) SetRowDuration(row, duration);
            fill.Add(row);
        }
    }
    const RecordList<CDb::SAlbumProto>* albums = nullptr;
    // The album kind is mapped to kind 0 and id 0, which asks for the complete list. If nothing
    // comes back, the result may still be 1, from the all-songs row added above.
    if (!db->GetCategoryItem(kind == kRowKindAlbum ? 0 : kind, kind == kRowKindAlbum ? 0 : id,
                             albums) ||
        albums == nullptr)
        return fill.added();
    // A start value meaning that no artist has been looked up yet, so the first album's artist
    // differs from it and triggers the look-up.
    uint64_t artistId = ~0ull;
    WString artistName;
    for (CDb::SAlbumProto* album : *albums) {
        if (album == nullptr) continue;
        UIPListGroupEntry* row =
            fill.Make({kRowKindAlbum, kRowKindAlbum, kBrowseAlbums, false, true, false});
        if (row == nullptr) continue;
        // One look-up per run of albums of the same artist.
        if (album->artist != artistId) {
            artistId = album->artist;
            // Cleared first so that a failed look-up leaves an empty artist line and not the
            // previous artist's name.
            artistName = WString();
            db->GetArtistName(artistId, artistName);
        }
        // The track count is taken from the record found by guid, which need not be the object in
        // the list; if there is none, the count is 0.
        const CDb::SAlbumProto* cached = db->FindAlbum(album->guid);
        const int32_t count = cached != nullptr ? static_cast<int32_t>(cached->trackCount) : 0;
        row->SetAlbumItem(FromUnits(album->name).c_str(), artistName.c_str(), album->guid, count);
        row->SetAlbumInfo(count, FromUnits(album->date).c_str(), album->totalDuration);
        fill.Add(row);
    }
    return fill.added();
}

// ---- folders ------------------------------------------------------------------------------

// Fill the folder stack's layer at `index` with a folder's contents or
// the library's folders; the number of rows added.
int32_t CPlayerScreens::FillFolderLayer(uint64_t folderId, int32_t index) {
    // The layer itself is needed here, not just its view, because the folder id is stored in it.
    // That is why it is checked for null before its view is passed on.
    SBrowserLayer* layer = GetBrowserLayer(kBrowseFolders, index);
    if (layer == nullptr) return 0;
    CFill fill(*this, layer->listView.get(), "Lyr[LIST-FOLDER]");
    if (!fill.ok()) return 0;
    CDb* db = GetPlayerDatabase();
    // Stored before the contents are fetched, so the layer knows its folder even when the fetch
    // yields nothing and the list stays empty.
    layer->folderId = folderId;
    libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindFolder, folderId));
    if (!items || items->data == nullptr) return 0;
    const libtree::FolderLevel& level = *static_cast<libtree::FolderLevel*>(items->data);
    // Makes the summary rows above the folders. They share the accent icon and the second line;
    // with duration false, the 0 passed on hides the duration field.
    auto special = [&](const libtree::FolderSpecialItem& item, uint32_t kind, uint32_t subKind,
                       int32_t icon, bool duration) {
        UIPListGroupEntry* row = fill.Make({kind, subKind, icon, false, true, true});
        if (row == nullptr) return;
        SetRowItemWithSubtitle(row, item.title, item.text, static_cast<uint64_t>(item.id),
                               item.trackCount);
        SetRowDuration(row, duration ? item.total : 0);
        fill.Add(row);
    };
    // Inside a folder up to two song rows may lead the list, and at the top level one all-folders
    // row instead. Each is optional and skipped when its pointer is null. The two song rows have
    // the same subKind, so their kinds, kRowKindFolder and kRowKindFolderTree, are what tells them
    // apart.
    if (folderId != 0) {
        if (level.allSongs)
            special(*level.allSongs, kRowKindFolder, kSubKindAllSongs, kBrowseSongs, true);
        if (level.levelSongs)
            special(*level.levelSongs, kRowKindFolderTree, kSubKindAllSongs, kBrowseSongs, true);
    } else if (level.allFolders) {
        special(*level.allFolders, kRowKindFolder, kSubKindFolderDir, kBrowseFolders, false);
    }
    for (const libtree::FolderItem& item : level.items) {
        UIPListGroupEntry* row =
            fill.Make({kRowKindFolder, kRowKindFolder, kBrowseFolders, false, true, false});
        if (row == nullptr) continue;
        // A display name on the level applies to all its folders; only without one does each
        // folder show its own subtitle.
        const WString& subtitle = !level.displayName.empty() ? level.displayName : item.subtitle;
        WString title = item.name;
        // A top-level folder names its source when the two differ.
        WString source;
        // Applies to layer 1 only, where folders of several sources can stand side by side. A
        // folder "Music" from a source "Archive" becomes "Music [Archive]", while one from a
        // source also called "Music" keeps its plain title. The names are compared as UTF-8, so a
        // difference in case counts as a difference.
        if (index == 1 && db != nullptr &&
            db->GetSourceName(db->GetFolderSource(static_cast<uint64_t>(item.id)), source) &&
            !source.empty() && util::ToUtf8(source) != util::ToUtf8(item.name)) {
            const WString open = util::WideFromUtf8(" [");
            const WString close = util::WideFromUtf8("]");
            title.append(open.c_str(), open.length());
            title.append(source.c_str(), source.length());
            title.append(close.c_str(), close.length());
        }
        // Each count beside the icon of what it counts, as the folder's header
        // over its songs has them: the folder icon its folders holding songs,
        // the note its songs.
        SetRowItemWithSubtitle(row, title, subtitle, static_cast<uint64_t>(item.id),
                               item.subfolderCount);
        row->SetSecondCount(item.trackCount);
        SetRowDuration(row, item.total);
        fill.Add(row);
    }
    return fill.added();
}

// Lists the library's folders flat, without their hierarchy, each with its own tracks and
// duration. The rows are marked as all-songs rows, unlike the plain folder rows of
// FillFolderLayer.
int32_t CPlayerScreens::FillSourceFoldersLayer(int32_t index) {
    CFill fill(*this, LayerView(*this, kBrowseFolders, index), "Lyr[LIST-FOLDER]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    for (const CDb::SFolderEntry* entry : *db->GetFolders(false)) {
        if (entry == nullptr || entry->folder == nullptr) continue;
        const SFolderStats stats = db->GetFolderStats(entry->folder->guid);
        // Folders without tracks of their own, such as those that merely contain other folders,
        // get no row.
        if (stats.trackCount == 0) continue;
        UIPListGroupEntry* row =
            fill.Make({kRowKindFolder, kSubKindAllSongs, kBrowseFolders, false, true, false});
        if (row == nullptr) continue;
        // The stored path is shown with a slash in front: "Rock/Live" appears as "/Rock/Live".
        WString path = util::WideFromUtf8("/");
        const WString stored = util::WideFromUtf8(entry->folder->path.c_str());
        path.append(stored.c_str(), stored.length());
        SetRowItemWithSubtitle(row, FromUnits(entry->name), path, entry->folder->guid,
                               static_cast<int32_t>(stats.trackCount));
        SetRowDuration(row, stats.totalMs);
        fill.Add(row);
    }
    return fill.added();
}

// ---- sources, ratings, tempo, radio ----------------------------------------------------------

namespace {

int32_t SourceState(CPlayerScreens& player, CDb& db, uint32_t sourceId, bool hasPath) {
    uint8_t scan = 0;
    // Scanning is tested first and wins over a missing path, so a source being scanned is not
    // shown as an error. The scan value itself is not used, just whether there is one.
    if (player.ScreensLayerPorts().PlayerLists().GetSourceScanState(sourceId, &scan))
        return kSourceScanning;
    if (!hasPath) return kSourceNoPath;
    SSourceRecord options;
    // A source whose options cannot be read is treated like one that is not ignored and gets state
    // 1.
    if (db.GetPlaylistOptions(sourceId, options, false) && options.Ignore) return 0;
    return 1;
}

}  // namespace

int32_t CPlayerScreens::FillSourcesLayer() {
    // Index 0 of the stack is the TOP record, so a size of at least 2 means that the root layer at
    // index 1 exists.
    if (GetBrowserStackSize(kBrowseSources) < 2) return 0;
    CFill fill(*this, LayerView(*this, kBrowseSources, 1), "Lyr[LIST-SOURCE]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindSource, 0));
    if (!items || items->data == nullptr) return 0;
    // Localised and upper-cased once before the loop, since every row's button has the same text.
    WString active = util::LocalizedWide("LBL__ACTIVE");
    util::MakeUpperWide(active);
    for (const libtree::SourceItem& source :
         *static_cast<std::vector<libtree::SourceItem>*>(items->data)) {
        if (source.name.empty()) continue;
        UIPListGroupEntry* row =
            fill.Make({kRowKindSource, kRowKindSource, kBrowseSources, false, true, false});
        if (row == nullptr) continue;
        const auto id = static_cast<uint32_t>(source.id);
        WString paths;
        // Both conditions are needed: a successful call that yields an empty text also counts as
        // having no path.
        const bool hasPath = util::GetSourcePathsText(id, true, paths) && !paths.empty();
        const int32_t state = SourceState(*this, *db, id, hasPath);
        // The second line then reads as the localised error word, a colon and the localised
        // no-path text. A source being scanned keeps what it has, because its path may not be
        // known yet.
        if (!hasPath && state != kSourceScanning) {
            paths = util::LocalizedWide("LBL__ERROR");
            const WString colon = util::WideFromUtf8(": ");
            paths.append(colon.c_str(), colon.length());
            const WString zero = util::LocalizedWide("LBL__ZERO_PATH");
            paths.append(zero.c_str(), zero.length());
        }
        SetRowItemWithSubtitle(row, source.name, paths, id,
                               static_cast<int32_t>(db->GetPlaylistTrackCount(id)));
        // The button's colour shows the state too: a fixed colour while scanning, the theme's
        // primary colour otherwise.
        float tint[4];
        if (state == kSourceScanning)
            UnpackColour(0xFFFFCC, 1.0f, tint);
        else
            PrimaryColour(tint);
        // The row is new, so its first button lands in slot 0, which is why selectButtons[0] is
        // used below without a search.
        if (row->AddSelectButton(&UIPListGroupEntry::OnRecordTargetSwitch, active.c_str(), tint,
                                 nullptr)) {
            // On for the source recordings go to.
            const CRecorder* recorder = CRecorder::Instance();
            if (recorder != nullptr && recorder->TargetSource() == id)
                row->selectButtons[0]->SetValue(1, 0);
            else
                SetButtonOff(row->selectButtons[0]);
            // The button is hidden in state 0 (ignored) and state -1 (no path), so such a source
            // cannot be picked as the recording target from its row.
            dialogs::ShowItem(row->selectButtons[0], state == 1 || state == kSourceScanning);
        }
        row->ShowSecondCounter(nullptr, false);
        UIPListGroupEntry::ApplyState(state, row);
        fill.Add(row);
    }
    // A source row the user moves reorders the sources.
    fill.view()->eventListener = &SourceEntriesListSortListener::Instance();
    return fill.added();
}

int32_t CPlayerScreens::FillRatingsLayer() {
    CFill fill(*this, LayerView(*this, kBrowseRatings, 1), "Lyr[LIST-RATING]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindRating, 0));
    if (!items || items->data == nullptr) return 0;
    for (const uint8_t rating : *static_cast<std::vector<uint8_t>*>(items->data)) {
        UIPListGroupEntry* row =
            fill.Make({kRowKindRating, kRowKindRating, kBrowseRatings, false, false, false});
        if (row == nullptr) continue;
        // The title is left empty and the rating itself is the item id. RefreshCategoryCount reads
        // it back from there to count the songs again.
        SetRowItem(row, WString(), rating, static_cast<int32_t>(db->CountRated(rating)));
        fill.Add(row);
    }
    return fill.added();
}

// Layer 1 holds the named tempo ranges, layer 2 the single tempo values; any other index has no
// tempo list and gives 0.
int32_t CPlayerScreens::FillTempoLayer(int32_t index) {
    if (index == 1) return FillTempoRangesLayer();
    if (index == 2) return FillTempoValuesLayer();
    return 0;
}

int32_t CPlayerScreens::FillTempoRangesLayer() {
    if (GetBrowserStackSize(kBrowseTempo) < 2) return 0;
    CFill fill(*this, LayerView(*this, kBrowseTempo, 1), "Lyr[LIST-BPM-L1]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    libtree::CategoryItemsPtr items(libtree::GetCategoryItems(kRowKindTempo, 0));
    if (!items || items->data == nullptr) return 0;
    // This row has id 0, which is not a usable range word, and is recognised by its subKind
    // kRowKindTempo. The range rows below carry kSubKindAllSongs instead, and RefreshCategoryCount
    // depends on that difference.
    if (UIPListGroupEntry* all =
            fill.Make({kRowKindTempo, kRowKindTempo, kBrowseTempo, true, false, true})) {
        SetRowItem(all, util::LocalizedWide("PLS__ALL_TEMPO"), 0,
                   static_cast<int32_t>(db->CountTracksInBpmRange(kAnyTempo)));
        fill.Add(all);
    }
    for (const libtree::TempoItem& range :
         *static_cast<std::vector<libtree::TempoItem>*>(items->data)) {
        UIPListGroupEntry* row =
            fill.Make({kRowKindTempo, kSubKindAllSongs, kBrowseTempo, false, true, false});
        if (row == nullptr) continue;
        // Splits the range word into its halves. For 0x0000006E0000005A the low half is 90 and the
        // high half 110, shown as "90 - 110 BPM". The same word is the row's id.
        const auto low = static_cast<int32_t>(range.range & 0xFFFFFFFFu);
        const auto high = static_cast<int32_t>(range.range >> 32);
        // Large enough for any input: two 32-bit numbers of up to 11 characters each, seven
        // characters of fixed text and the terminator make 30.
        char text[48];
        std::snprintf(text, sizeof text, "%d - %d BPM", low, high);
        SetRowTempoItem(
            row, range.name, util::WideFromUtf8(text), range.range,
            static_cast<int32_t>(db->CountTracksInBpmRange(static_cast<int64_t>(range.range))));
        fill.Add(row);
    }
    return fill.added();
}

int32_t CPlayerScreens::FillTempoValuesLayer() {
    // One more than in FillTempoRangesLayer, because the values are at index 2 and need three
    // layers in the stack.
    if (GetBrowserStackSize(kBrowseTempo) < 3) return 0;
    CFill fill(*this, LayerView(*this, kBrowseTempo, 2), "Lyr[LIST-BPM-L2]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    // A map and not a hash table, so that the rows come out in ascending tempo order. Tempos that
    // no track has do not appear.
    std::map<int32_t, int32_t> perTempo;
    {
        // The view of the tempo records lives only inside this block and is gone before any rows
        // are made; what the rows need has been counted into perTempo by then.
        const CDb::BpmView tempos = db->LoadBpm();
        for (const auto& [track, record] : tempos.Records()) ++perTempo[record.bpm];
    }
    for (const auto& [bpm, count] : perTempo) {
        UIPListGroupEntry* row =
            fill.Make({kRowKindTempo, kSubKindAllSongs, kBrowseTempo, false, true, false});
        if (row == nullptr) continue;
        char title[32];
        std::snprintf(title, sizeof title, "%d BPM", bpm);
        char subtitle[96];
        // A tempo outside the known ranges has no range record and shows "-/-" in its place.
        // Otherwise the line names the range and its limits, cut to the buffer's size if the name
        // is long.
        const libtree::STempoRange* range = libtree::FindTempoRange(bpm);
        if (range != nullptr)
            std::snprintf(subtitle, sizeof subtitle, "%s | %d - %d BPM", range->name, range->low,
                          range->high);
        else
            std::snprintf(subtitle, sizeof subtitle, "-/-");
        // A single tempo is written as a range whose two ends are equal, so it can be used like
        // the ids of the range rows: 120 gives 0x0000007800000078. The cast to uint32_t before
        // widening keeps a negative value from spilling ones into the upper half.
        const uint64_t id =
            (static_cast<uint64_t>(static_cast<uint32_t>(bpm)) << 32) | static_cast<uint32_t>(bpm);
        SetRowTempoItemU8(row, title, subtitle, id, count);
        fill.Add(row);
    }
    return fill.added();
}

int32_t CPlayerScreens::FillRadioLayer() {
    CFill fill(*this, LayerView(*this, kBrowseRadio, 1), "Lyr[LIST-RADIO]");
    CDb* db = GetPlayerDatabase();
    if (!fill.ok() || db == nullptr) return 0;
    // The directories first, each offered one (switched on, its address set).
    if (CRadioDirectory* radio = online::GetRadioDirectory()) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (!radio->IsOffered(i)) continue;
            const radio::SRadioProviderInfo& p = radio->GetProvider(i);
            UIPListGroupEntry* row =
                fill.Make({kRowKindStreaming, kSubKindRadioDir, kBrowseRadio, false, true, false});
            if (row == nullptr) return 0;
            SetRowItemWithSubtitle(row, util::WideFromUtf8(p.name.c_str()),
                                   util::WideFromUtf8(p.organisation.c_str()), p.id, 0);
            fill.Add(row);
        }
    }
    const RecordList<SRadioStation>* stations = db->LoadRadioStations();
    // Missing station records do not undo the directory rows already added.
    if (stations == nullptr) return fill.added();
    // Stands in for an empty name or description. For the description it matters twice, as an
    // empty subtitle would not be set at all.
    const WString none = util::WideFromUtf8("-/-");
    for (const SRadioStation* station : *stations) {
        if (station == nullptr) continue;
        UIPListGroupEntry* row =
            fill.Make({kRowKindStreaming, kRowKindStreaming, kBrowseRadio, false, true, false});
        if (row == nullptr) continue;
        SetRowItemWithSubtitle(row, station->info.name.empty() ? none : station->info.name,
                               station->info.description.empty() ? none : station->info.description,
                               station->id, 0);
        fill.Add(row);
    }
    return fill.added();
}

// A directory's layer: the all-stations row, then one row per genre of its
// whole list, which is found open, built, or asked for (its download then
// started, the browser position kept for the completion, the wait shown).
bool CPlayerScreens::FillRadioDirectoryLayer(ListView* listView, int32_t directoryId) {
    // True means that the view has been filled. False means there is no view or no directory
    // service, or that the list has yet to arrive; in that last case the view has not been
    // touched.
    CRadioDirectory* radio = online::GetRadioDirectory();
    if (listView == nullptr || radio == nullptr) return false;
    const uint32_t providerId = static_cast<uint32_t>(directoryId);
    // The whole list is registered under the streaming kind and the directory's id, so once it has
    // been built, opening the directory again finds it here.
    CPlayList* full = ScreensLayerPorts().PlayerLists().FindPlayList(kRowKindStreaming, providerId);
    if (full == nullptr) {
        full = radio::GetProviderPlayList(*radio, providerId, 0);
        // A list that was refused registration still belongs to this function, so it is emptied
        // and deleted here. Setting the pointer to null then sends control into the waiting branch
        // below.
        if (full != nullptr && !ScreensLayerPorts().PlayerLists().RegisterPlayList(full)) {
            full->Clear();
            delete full;
            full = nullptr;
        }
    }
    if (full == nullptr) {
        // The position is saved as text and filed under this directory, so that the browser can
        // return to this place when the list arrives, even if the layers have changed in the
        // meantime.
        std::string position;
        BuildBrowserPositionString(kBrowseRadio, position);
        radio::SetPendingBrowserPosition(*radio, providerId, position);
        // The wait is shown only if the interface is running, no wait widget is up yet and a
        // directory is really busy; with none busy there would be nothing to wait for.
        if (!ScreensLayerPorts().PlayerHost().InterfaceSuspended() &&
            ScreensPart().WaitWidget() == nullptr && radio::IsAnyProviderBusy(*radio))
            ui::WaitWidget::Show();
        return false;
    }
    // Created only now that the list is available, because constructing it empties the view.
    CFill fill(*this, listView, "Lyr[LIST-RADIO-DIR]");
    if (!fill.ok()) return false;
    if (UIPListGroupEntry* row =
            fill.Make({kRowKindStreaming, kSubKindRadioDir, kBrowseRadio, false, true, true})) {
        // The upper half is all ones to mark the whole directory, the lower half is its id:
        // directory 1 gives 0xFFFFFFFF00000001. The genre rows below carry the id of their group
        // instead.
        const uint64_t all = (static_cast<uint64_t>(0xFFFFFFFFu) << 32) | providerId;
        SetRowItemWithSubtitle(row, util::LocalizedWide("PLS__ALL_SONGS"), full->title, all,
                               static_cast<int32_t>(full->GetEntryCount()));
        fill.Add(row);
    }
    for (PLGroup* group : full->groups) {
        UIPListGroupEntry* row =
            fill.Make({kRowKindStreaming, kSubKindRadioDir, kBrowseRadio, false, false, false});
        if (row == nullptr) continue;
        SetRowItem(row, util::WideFromUtf8(group->name.c_str()), static_cast<uint64_t>(group->id),
                   static_cast<int32_t>(group->entries.size()));
        fill.Add(row);
    }
    return true;
}

// ---- the category refresh and the counts ---------------------------------------------------

int32_t CPlayerScreens::RefreshCategory(int32_t category) {
    // Refills a category's root list and returns the number the fill reports, which for playlists
    // leaves out the automatic rows. Categories without a list of their own here, such as songs
    // and the queue, return 0.
    switch (category) {
        case kBrowsePlaylists:
            return FillPlaylistsLayer();
        case kBrowseArtists:
            return FillArtistsLayer(1);
        case kBrowseComposers:
            return FillComposersLayer(1);
        case kBrowseAlbums: {
            // The album fill works on the current category's stack.
            const uint32_t current = ScreensPart().CurrentCategory();
            // Switched just for the duration of the fill and put back right after it, so that
            // refreshing the albums does not change the category the user is in.
            ScreensPart().SetCurrentCategory(kBrowseAlbums);
            const int32_t rows = FillAlbumsLayer(0, 0, 1);
            ScreensPart().SetCurrentCategory(current);
            return rows;
        }
        case kBrowseGenres:
            return FillGenresLayer(1);
        case kBrowseRadio:
            return FillRadioLayer();
        case kBrowseFolders:
            return FillFolderLayer(0, 1);
        case kBrowseYears:
            return FillYearsLayer(1);
        case kBrowseRatings:
            return FillRatingsLayer();
        case kBrowseTempo:
            return FillTempoRangesLayer();
        case kBrowseSources:
            return FillSourcesLayer();
        case SBrowserLayer::kTopCategory:
            // Reports a fixed non-zero value for success here, not a count of rows.
            return RebuildBrowser() ? 13 : 0;
        default:
            return 0;
    }
}

// Takes a list kind where RefreshCategory takes a category, and converts it. Without a TOP list or
// with a negative kind it does nothing. The number of rows is ignored, so the counters are updated
// even after an empty fill.
void CPlayerScreens::RefreshCategoryById(int32_t listKind, bool refreshCounts) {
    if (ScreensPart().TopListView() == nullptr || listKind < 0) return;
    const auto category =
        static_cast<int32_t>(util::ListKindToBrowseCategory(static_cast<uint32_t>(listKind)));
    RefreshCategory(category);
    if (refreshCounts) RefreshCategoryCount(category, false);
}

// Updates counters in place, keeping rows and scroll position: first the TOP row, then, unless
// topRowOnly is set, the rows of the category's root layer. Deeper layers are not touched.
void CPlayerScreens::RefreshCategoryCount(int32_t categoryIndex, bool topRowOnly) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended() ||
        ScreensPart().TopListView() == nullptr || categoryIndex < 0 ||
        categoryIndex >= CPlayerState::kCategoryCount)
        return;
    const uint32_t listKind = util::BrowseCategoryToListKind(static_cast<uint32_t>(categoryIndex));
    UIPListGroupEntry* top = nullptr;
    // Entries are held by their base type, so the cast filters out anything that is not a group
    // row; the match is on the list kind FillTopList stored in subKind.
    for (ListView::ListEntryBase* entry : ScreensPart().TopListView()->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row != nullptr && row->rowType == kRowTypeGroup && row->subKind == listKind) {
            top = row;
            break;
        }
    }
    // A category that is not in the TOP list ends the update here, so its root layer is not
    // refreshed either.
    if (top == nullptr) return;
    CDb* db = GetPlayerDatabase();
    // The queue is only looked up here, not opened as TopCount would do; a queue that is not there
    // counts as empty. The duration and the two buttons are updated along with the counter.
    if (categoryIndex == kBrowseQueue) {
        CPlayList* queue = ScreensLayerPorts().PlayerLists().FindPlayList(
            static_cast<int32_t>(kListQueue), kQueueListId);
        top->SetCountText(queue != nullptr ? Count(queue->index.size()) : 0);
        SetRowDuration(top, queue != nullptr ? queue->totalDuration : 0);
        const bool empty = queue == nullptr || queue->index.empty();
        dialogs::ShowItem(ScreensPart().RowButtons().queueAi.item, empty);
        dialogs::ShowItem(ScreensPart().RowButtons().queueClear.item, !empty);
    } else {
        top->SetCountText(TopCount(*this, db, categoryIndex, nullptr));
    }
    // The TOP row is already up to date at this point; the rest needs the database and a root
    // layer at index 1.
    if (topRowOnly || db == nullptr || GetBrowserStackSize(categoryIndex) < 2) return;
    ListView* view = LayerView(*this, categoryIndex, 1);
    if (view == nullptr) return;
    for (ListView::ListEntryBase* entry : view->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row == nullptr) continue;
        switch (categoryIndex) {
            case kBrowseArtists:
            case kBrowseComposers: {
                // The row's id leads back to the record. If the record has gone, the row keeps its
                // old counters until the next fill removes it.
                CDb::SArtistProto* person = categoryIndex == kBrowseArtists
                                                ? db->FindArtist(row->itemId)
                                                : db->FindComposer(row->itemId);
                if (person != nullptr)
                    row->SetCounts(Count(person->albums.size()),
                                   static_cast<int32_t>(db->GetItemTrackCount(person)));
                break;
            }
            case kBrowseAlbums:
                if (CDb::SAlbumProto* album = db->FindAlbum(row->itemId))
                    row->SetAlbumInfo(static_cast<int32_t>(album->trackCount),
                                      FromUnits(album->date).c_str(), album->totalDuration);
                break;
            case kBrowseGenres:
            case kBrowseYears: {
                CDb::SCategoryProto* group = categoryIndex == kBrowseGenres
                                                 ? db->FindGenre(static_cast<uint32_t>(row->itemId))
                                                 : db->FindYear(static_cast<uint32_t>(row->itemId));
                if (group != nullptr)
                    row->SetCounts(Count(group->albums.size()),
                                   static_cast<int32_t>(categoryIndex == kBrowseGenres
                                                            ? db->GetGenreTrackCount(group)
                                                            : db->GetYearTrackCount(group)));
                break;
            }
            case kBrowseRatings: {
                // A play list that is already open for this rating gives the count from its index;
                // the database is asked only when there is none. The tempo rows below do the same.
                CPlayList* list =
                    ScreensLayerPorts().PlayerLists().FindPlayList(kRowKindRating, row->itemId);
                row->SetCountText(list != nullptr ? Count(list->index.size())
                                                  : static_cast<int32_t>(db->CountRated(
                                                        static_cast<int32_t>(row->itemId))));
                break;
            }
            case kBrowseTempo: {
                CPlayList* list =
                    ScreensLayerPorts().PlayerLists().FindPlayList(kRowKindTempo, row->itemId);
                // The all-tempo row has id 0, which read as a range would mean 0 to 0, so its
                // subKind selects the any-tempo value instead. The other rows use their id as the
                // range word.
                const int64_t range =
                    row->subKind == kRowKindTempo ? kAnyTempo : static_cast<int64_t>(row->itemId);
                row->SetCountText(list != nullptr
                                      ? Count(list->index.size())
                                      : static_cast<int32_t>(db->CountTracksInBpmRange(range)));
                break;
            }
            case kBrowseSources:
                row->SetCountText(static_cast<int32_t>(
                    db->GetPlaylistTrackCount(static_cast<uint32_t>(row->itemId))));
                break;
            default:
                // Playlists, radio, folders and songs have no per-row update here, so the first
                // row already ends the loop; their rows get new numbers when the list is filled
                // again.
                return;
        }
    }
}

}  // namespace ovix::mp
