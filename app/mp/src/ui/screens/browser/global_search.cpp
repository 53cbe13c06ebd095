/*
 * Runs the global search window and the small chooser for the song fields it reads. Text typed by
 * the user goes through SetSearchText into the library's search state, and Fill turns that state
 * into headers and rows. Query, open headers and top row stay in the database object, while the
 * listener holds only weak references to its song rows, because a rebuild throws the rows away.
 * Art answers and bus events can arrive after a row or window has gone, so they check the weak
 * reference or g_open first. A tap either changes the list in place or records the close as a
 * choice, closes the window and then calls the player.
 */
#include "ui/screens/browser/global_search.h"

#include <memory>
#include <string>
#include <utility>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_search.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "oxalib/memory_file.h"
#include "player/core/player_instance.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/browse_categories.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/item_artwork.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using Listener = SGlobalSearchDialogResultListener;

// The open window's listener: one search window at a time.
Listener* g_open = nullptr;

// The search-result list a tap plays within (kind 21).
constexpr uint64_t kResultListId = 6;

// The length is passed along, so the text does not have to end in a zero unit.
std::string Utf8Of(const std::basic_string<unsigned short>& units) {
    std::string out;
    util::Utf16ToUtf8(out, units.data(), units.size());
    return out;
}

// Names the whole result list as one group, for the long press on the songs header.
SItemKey ResultListKey() {
    SItemKey key;
    key.kind = static_cast<int32_t>(kListAssembled);
    key.id = kResultListId;
    return key;
}

// The category of the browser's top view a result kind belongs to.
int32_t SearchKindCategory(int32_t kind) {
    // The result kinds and the browser categories are separate numberings, so a kind must pass
    // through here before it is used with CategoryShown or the category icons. Songs and every
    // kind not listed fall to kBrowseSongs.
    switch (kind) {
        case Listener::kArtists:
            return kBrowseArtists;
        case Listener::kComposers:
            return kBrowseComposers;
        case Listener::kAlbums:
            return kBrowseAlbums;
        case Listener::kPlaylists:
            return kBrowsePlaylists;
        case Listener::kFolders:
            return kBrowseFolders;
        default:
            return kBrowseSongs;
    }
}

// An art job's answer, handed to the row it was asked for while it lives.
class CAlbumArtIconHandler final : public ITaskResultReceiver {
public:
    // Holds the row weakly: a rebuild may delete the entry while the job still runs, and the
    // reference then reads null in Deliver.
    explicit CAlbumArtIconHandler(Listener::ListEntry* entry) { entry_.reset(entry); }
    ~CAlbumArtIconHandler() override { entry_.reset(); }
    void Destroy() override { delete this; }

    // An answer comes in one of two forms: picture bytes attached to the record, which are decoded
    // here, or a name in the record's first text, which the row loads itself. With neither, the
    // row keeps the category icon that AddRow gave it.
    void Deliver(STaskResultRecord* record, int32_t) override {
        Listener::ListEntry* entry = entry_.get();
        Listener* open = Listener::Open();
        // The entry can outlive its use here in two ways: the window may be closed, or the chooser
        // may have returned no list row for it.
        if (record == nullptr || entry == nullptr || open == nullptr || entry->row == nullptr)
            return;
        static constexpr float kTint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (auto* picture = dynamic_cast<item_art::CPictureAttachment*>(record->attached)) {
            ovix::IFile* file = ovix::OpenMemoryFile(
                picture->bytes.data(), static_cast<uint32_t>(picture->bytes.size()), "rb", true);
            if (file == nullptr) return;
            static constexpr float kSize[2] = {68.0f, 68.0f};
            // A decoder with class id 0 means that the picture names no format, so the loader is
            // asked to accept any image class.
            ovix::gfx::ITexture* image = util::CreateTextureFromFile(
                file, picture->decoder.class_id != 0 ? picture->decoder : util::ImageClassANY(),
                kSize, nullptr, 1, kSize, nullptr, 1u);
            // A texture took the file's reference over; a failed one left it here.
            if (image == nullptr) {
                file->Release();
                return;
            }
            entry->row->SetIcon(image, kTint);
            return;
        }
        if (!record->first.empty()) entry->row->LoadIcon(record->first.c_str());
    }

private:
    oxa::pointers::reference_ptr<Listener::ListEntry> entry_;
};

// The listener must learn of the choice before Close runs, because its destructor reads that flag
// to decide whether the search state survives. The chooser is not touched after Close.
void OnCloseButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* chooser = IDialogWindow::FromObjectAs<ui::IListSelectDialog>(button);
    if (chooser == nullptr) return;
    if (auto* listener = dynamic_cast<Listener*>(chooser->Listener())) listener->CloseByChoice();
    static_cast<IDialogWindow*>(chooser)->Close(true);
    DialogHost().HapticFeedback();
}

}  // namespace

Listener::ListEntry::~ListEntry() = default;

Listener* Listener::Open() { return g_open; }

// The listener leaves the bus and g_open first, so an event sent while the search is cleared or
// multi-select ends cannot reach an object that is being destroyed. Without a player nothing more
// is done, and the search state stays as it is.
Listener::~SGlobalSearchDialogResultListener() {
    DialogHost().UnsubscribeAll(this);
    if (g_open == this) g_open = nullptr;
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return;
    if (!closedByChoice_)
        if (CDb* db = GetPlayerDatabase()) db->ClearSearch();
    if (player->ScreensPart().MultiSelectOn()) player->SetMultiSelectMode(false);
}

// The song scope can only widen the mask. If the browser shows artists alone and the scope names
// the album field, the result is kSearchArtists | kSearchAlbums. Albums are then searched although
// Fill gives them no header, since Fill goes by the shown categories only. The array must hold 13
// flags, indexed by browse category.
uint32_t Listener::CategoryMask(bool folder_mode, const bool shown[13], uint32_t scope) {
    if (folder_mode) return kSearchFolders | kSearchFileNames;
    uint32_t mask = 0;
    if (shown[kBrowseArtists] || (scope & kSongDetailArtist) != 0) mask |= kSearchArtists;
    if (shown[kBrowseComposers] || (scope & kSongDetailComposer) != 0) mask |= kSearchComposers;
    if (shown[kBrowseAlbums] || (scope & kSongDetailAlbum) != 0) mask |= kSearchAlbums;
    if (shown[kBrowsePlaylists]) mask |= kSearchExtPlaylists;
    return mask;
}

// A window made anew calls this again for the same listener, so old subscriptions are dropped
// first; otherwise one event would call OnBusEvent twice. The title takes the stored query before
// the text entry opens, so a resumed search shows its text at once.
void Listener::OnCreated(ui::IListSelectDialog* chooser) {
    chooser_ = chooser;
    g_open = this;
    IDialogHost& host = DialogHost();
    host.UnsubscribeAll(this);
    for (const char* type : {"DEVENT_TYPE__UPDATE_TAGS", "DEVENT_TYPE__DB_CLEAR_CACHE",
                             "DEVENT_TYPE__UI_MULTISEL_MODE"})
        host.Subscribe(this, type, &OnBusEvent);
    std::string text;
    GetLookupText(chooser, text);
    WString wide = util::WideFromUtf8(text.c_str());
    static_cast<IDialogWindow*>(chooser)->SetTitleText(wide.data,
                                                       static_cast<int32_t>(wide.length()));
    chooser->Lookup();
}

// The listener pointer is compared with g_open before anything is read through it.
void Listener::OnBusEvent(void* listener, const void*) {
    auto* self = static_cast<Listener*>(listener);
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (self == nullptr || self != g_open || player == nullptr ||
        player->ScreensLayerPorts().PlayerHost().InterfaceSuspended())
        return;
    // While a resize makes the window anew, the old one is gone and the new
    // one not yet filled: nothing to mark or rebuild.
    if (FindOpenDialog(kWindowId) != static_cast<IDialogWindow*>(self->chooser_)) return;
    // Which event it was is not told apart here: each handler is cheap and
    // right for the others (a mark, a search that answers from its state
    // unless the caches went, a rebuild).
    CDb* db = GetPlayerDatabase();
    // A dirty state means the found records can no longer be relied on, so the same query runs
    // again. SetSearchText never treats a dirty search as unchanged, which guarantees the rebuild.
    if (db != nullptr && db->GetSearchState().dirty) {
        self->SetSearchText(util::ToUtf8(db->GetSearchState().query));
        return;
    }
    // Marks left on rows after multi-select has ended are removed by building the list again. The
    // function must return right after Rebuild, since the refill deletes the entries this loop
    // walks; Fill has marked the current track by then.
    if (!player->ScreensPart().MultiSelectOn())
        for (ListEntry* row : self->SongRows())
            if (row->marked) {
                static_cast<IDialogWindow*>(self->chooser_)->Rebuild();
                return;
            }
    self->MarkCurrentTrack();
}

// Without a database the text entry starts empty.
void Listener::GetLookupText(ui::IListSelectDialog*, std::string& text) {
    CDb* db = GetPlayerDatabase();
    text = db != nullptr ? util::ToUtf8(db->GetSearchState().query) : std::string();
}

void Listener::OnLookupText(ui::IListSelectDialog*, const char* text) {
    SetSearchText(text != nullptr ? text : "");
}

// Everything that changes the query ends up here: typing, a dirty cache and a new song scope. The
// work falls to the database first and the rows second, because Fill reads only the search state.
void Listener::SetSearchText(const std::string& text) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    CDb* db = GetPlayerDatabase();
    if (player == nullptr || db == nullptr || chooser_ == nullptr) return;
    const WString wide = util::WideFromUtf8(text.c_str());
    // This is a reference to the live state, not a copy, so the comparison below has to be made
    // before ResetSearch or Search changes it.
    const SSearchState& state = db->GetSearchState();
    // The text entry tells every change, also the same text again: an
    // unchanged search keeps its rows.
    const bool same = !state.dirty && util::ToUtf8(state.query) == text;
    if (text.empty()) {
        db->ResetSearch(false);
    } else {
        bool shown[13] = {};
        // The flags are read afresh for each search, so a category shown or hidden in the meantime
        // counts from the next text on.
        for (int32_t c = 0; c < 13; ++c)
            shown[c] = player->ScreensLayerPorts().PlayerHost().CategoryShown(c);
        db->Search(
            wide,
            CategoryMask(folderMode_, shown,
                         player->ScreensLayerPorts().PlayerHost().RowValues().searchSongDetails));
    }
    static_cast<IDialogWindow*>(chooser_)->SetTitleText(wide.data,
                                                        static_cast<int32_t>(wide.length()));
    // Skipping the rebuild for an unchanged search also keeps the scroll position and spares the
    // art jobs that new rows would start.
    if (!same) static_cast<IDialogWindow*>(chooser_)->Rebuild();
}

// Must run before the window closes, while the list view can still tell its top row. With row 12
// on top, 12 is stored, the next Fill hands 12 to the chooser and sets the field back to 0, and
// later rebuilds get 0. Without a list view the flag is still set, only the row is not stored.
void Listener::CloseByChoice() {
    closedByChoice_ = true;
    CDb* db = GetPlayerDatabase();
    ListView* view = chooser_ != nullptr ? chooser_->GetListView() : nullptr;
    if (db != nullptr && view != nullptr) db->SearchView().topRow = view->GetTopIndex();
}

// The text is the kind's name and its count, such as "Albums (3)". Id 0 is what the tap and long
// press handlers recognize a header by, so no result may use it.
void Listener::AddHeader(ui::IListSelectDialog* chooser, int32_t kind, std::size_t count) {
    AddRow(chooser, kind, 0,
           util::ToUtf8(util::GetListKindText(static_cast<uint32_t>(kind))) + " (" +
               std::to_string(count) + ")",
           "");
}

// Builds the entry, gives it to the chooser and only then adds the list row. The chooser's list
// owns the entry; the returned pointer stays valid until the entries are removed, because moving
// the unique_ptr does not move the object.
Listener::ListEntry* Listener::AddRow(ui::IListSelectDialog* chooser, int32_t kind, uint64_t id,
                                      const std::string& name, const std::string& second) {
    auto entry = std::make_unique<ListEntry>();
    entry->kind = kind;
    entry->itemId = id;
    entry->id = static_cast<int64_t>(id);
    entry->hideSwitch = true;
    entry->name = name;
    entry->description = second;
    const util::SIconDesc icon =
        util::GetBrowseCategoryIcon(static_cast<uint32_t>(SearchKindCategory(kind)));
    if (icon.file != nullptr) entry->icon = icon.file;
    ListEntry* raw = entry.get();
    chooser->Entries().push_back(std::move(entry));
    raw->row = chooser->AddEntry(raw, nullptr);
    return raw;
}

Listener::ListEntry* Listener::AddResult(ui::IListSelectDialog* chooser, int32_t kind, uint64_t id,
                                         const std::string& name, const std::string& second) {
    ListEntry* entry = AddRow(chooser, kind, id, name, second);
    // Only these kinds ask for art of their own; artists, composers and songs stay with the
    // category icon.
    if (kind == kAlbums || kind == kFolders || kind == kPlaylists) RequestArt(entry);
    return entry;
}

// Needs the list row that AddRow made, since the picture goes there. A request that is not taken
// on leaves the handler with this method, which destroys it; otherwise the handler belongs to the
// job.
void Listener::RequestArt(ListEntry* entry) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr || entry == nullptr || entry->row == nullptr) return;
    auto* handler = new CAlbumArtIconHandler(entry);
    if (!RequestItemArt(entry->kind, entry->itemId, handler)) handler->Destroy();
}

void Listener::AddSongRow(ui::IListSelectDialog* chooser, uint64_t id, const std::string& title,
                          const std::string& second) {
    ListEntry* entry = AddResult(chooser, kSongs, id, title, second);
    if (entry->row == nullptr) return;
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    // The player keeps the selection, not the row, so a row built again takes its mark back from
    // there. The entry's own flag and the chooser's selection are set together, as the tap handler
    // also does.
    if (player != nullptr && player->ScreensPart().MultiSelectOn() &&
        player->IsItemSelected(kListAssembled, kResultListId, id)) {
        entry->marked = true;
        chooser->SetEntrySelected(entry->id, true);
    }
    // Without a builder, or when it returns no button, the row simply has none; MarkCurrentTrack
    // passes over such rows.
    if (PlayStopBuilder build = GetPlayStopBuilder()) {
        entry->playButton = build(DialogHost().GetDevice(), entry->row->rowLayer, entry);
        if (entry->playButton != nullptr) entry->playButton->SetValueCallback(&OnPlayButton);
    }
    songRows_.push_back(std::make_unique<oxa::pointers::reference_ptr<ListEntry>>(entry));
}

// Rebuilds every row from the search state and starts no search itself. The weak references are
// cleared before the entries they point to. Kinds come in a fixed order, with songs last in both
// modes.
void Listener::Fill(ui::IListSelectDialog* chooser, int32_t& top_index) {
    CDb* db = GetPlayerDatabase();
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    songRows_.clear();
    chooser->RemoveAllEntries();
    if (db == nullptr || player == nullptr) return;
    const SSearchState& state = db->GetSearchState();
    SSearchView& view = db->SearchView();
    // Uses find rather than the index operator, so that asking about a kind never adds it to the
    // map. A kind that was never tapped counts as closed.
    auto expanded = [&](int32_t kind) {
        const auto found = view.expanded.find(kind);
        return found != view.expanded.end() && found->second;
    };
    // The header is added even when the group is closed or empty, so its count is always seen and
    // there is something to tap. Rows, and with them their art jobs, are made only for open
    // groups.
    auto groups = [&](int32_t kind, const auto& items, auto&& add) {
        AddHeader(chooser, kind, items.size());
        if (expanded(kind))
            for (auto* item : items) add(item);
    };
    if (folderMode_) {
        groups(kFolders, state.folders, [&](CDb::SFolderProto* folder) {
            AddResult(chooser, kFolders, folder->guid, db::FolderName(folder->path), "");
        });
    } else {
        const std::pair<int32_t, const std::vector<CDb::SArtistProto*>*> people[] = {
            {kArtists, &state.artists}, {kComposers, &state.composers}};
        for (const auto& [kind, list] : people) {
            if (!player->ScreensLayerPorts().PlayerHost().CategoryShown(SearchKindCategory(kind)))
                continue;
            // The kind is captured by its own copy because a structured binding cannot be captured
            // by a lambda before C++20.
            groups(kind, *list, [&, kind = kind](CDb::SArtistProto* artist) {
                AddResult(chooser, kind, artist->guid, Utf8Of(artist->name), "");
            });
        }
        if (player->ScreensLayerPorts().PlayerHost().CategoryShown(kBrowseAlbums))
            groups(kAlbums, state.albums, [&](CDb::SAlbumProto* album) {
                // An album whose artist is not found still gets its row, with an empty second
                // text.
                const CDb::SArtistProto* artist = db->FindArtist(album->artist);
                AddResult(chooser, kAlbums, album->guid, Utf8Of(album->name),
                          artist != nullptr ? Utf8Of(artist->name) : "");
            });
        if (player->ScreensLayerPorts().PlayerHost().CategoryShown(kBrowsePlaylists))
            groups(kPlaylists, state.extPlaylists, [&](CDb::SExtPlaylistProto* list) {
                // The library keeps no description of a playlist file.
                AddResult(chooser, kPlaylists, list->guid, Utf8Of(list->name), "");
            });
    }
    AddHeader(chooser, kSongs, state.tracks.size());
    if (expanded(kSongs))
        for (const SSearchTrack& found : state.tracks) {
            if (found.track == nullptr) continue;
            const CDb::SAlbumProto* album = db->FindAlbum(found.track->album);
            const CDb::SArtistProto* artist = db->FindArtist(found.track->artist);
            // A found item, where there is one, takes precedence over the track's own title,
            // performer and id.
            std::string title =
                found.item != nullptr ? Utf8Of(found.item->title) : std::string(found.track->title);
            // A song without a title shows its file name.
            if (title.empty()) title = found.track->fileName;
            // The line break is added even without an album, which keeps the artist on the second
            // line: album "Night" by "Trio" gives "Night\nTrio", and no album gives "\nTrio".
            std::string second = album != nullptr ? Utf8Of(album->name) : std::string();
            second += "\n";
            if (found.item != nullptr && !found.item->performer.empty())
                second += Utf8Of(found.item->performer);
            else if (artist != nullptr)
                second += Utf8Of(artist->name);
            // PlayFromSearchResults picks the id in the same way, item first and track guid
            // otherwise. Both places must agree, or a tapped row is not found in the result list.
            AddSongRow(chooser, found.item != nullptr ? found.item->id : found.track->guid, title,
                       second);
        }
    top_index = view.topRow;
    view.topRow = 0;
    MarkCurrentTrack();
}

// Rows that have been deleted read as null and are left out. The returned pointers are good only
// until the next rebuild, so callers fetch them anew each time.
std::vector<Listener::ListEntry*> Listener::SongRows() const {
    std::vector<ListEntry*> rows;
    for (const auto& row : songRows_)
        if (ListEntry* entry = row->get()) rows.push_back(entry);
    return rows;
}

void Listener::MarkCurrentTrack() {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return;
    // An id of 0 means that no track is current, and it must not match any row.
    const auto current =
        static_cast<uint64_t>(player->ScreensLayerPorts().PlayerLists().GetCurrentTrackId());
    for (ListEntry* row : SongRows()) {
        if (row->playButton == nullptr) continue;
        const bool playing =
            current != 0 && row->itemId == current && player->ScreensLayerPorts().IsPlaying();
        // Every button is set, not just the playing one, so the row of the track before goes back
        // to stopped.
        row->playButton->SetValue(playing ? 1 : 0, 0);
    }
}

// The callback carries only the button, so the row is found by comparing pointers among the living
// song rows.
void Listener::OnPlayButton(int32_t state, ovix::gfx::IRenderable* button) {
    Listener* self = g_open;
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (self == nullptr || player == nullptr) return;
    for (ListEntry* row : self->SongRows()) {
        if (row->playButton != button) continue;
        // The button has already changed its look by the press; if the player could not start the
        // song, it is put back to stopped.
        if (!player->PlayFromSearchResults(state != 0, row->itemId))
            row->playButton->SetValue(0, 0);
        break;
    }
    DialogHost().HapticFeedback();
}

void Listener::OnEntryClicked(ui::IListSelectDialog* chooser, ui::IListSelectDialog::Entry* base) {
    auto* entry = dynamic_cast<ListEntry*>(base);
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    CDb* db = GetPlayerDatabase();
    if (entry == nullptr || player == nullptr || db == nullptr) return;
    if (entry->itemId == 0) {
        // A header opens or closes its kind's rows, for this search and the next.
        bool& open = db->SearchView().expanded[entry->kind];
        // The index operator adds a missing kind as false, so the first tap on a header opens it.
        // The entry must not be used after the rebuild, which deletes it.
        open = !open;
        static_cast<IDialogWindow*>(chooser)->Rebuild();
        return;
    }
    // Only songs can be marked. A tap on an album or another kind closes the window and opens the
    // item even in multi-select mode.
    if (entry->kind == kSongs && player->ScreensPart().MultiSelectOn()) {
        // In multi-select mode a tap marks a song, a second one unmarks it.
        if (entry->marked)
            player->DeselectItem(kListAssembled, kResultListId, entry->itemId);
        else
            player->SelectItem(kListAssembled, kResultListId, entry->itemId);
        entry->marked = !entry->marked;
        chooser->SetEntrySelected(entry->id, entry->marked);
        return;
    }
    const int32_t kind = entry->kind;
    const uint64_t id = entry->itemId;
    // Records the choice and the top row while the window still exists, so that coming back to the
    // search finds it as it was left.
    CloseByChoice();
    static_cast<IDialogWindow*>(chooser)->Close(true);
    // The window is gone: only copies are used from here on.
    if (kind == kSongs)
        player->PlayFromSearchResults(true, id);
    else
        player->ShowInLibrary(kind, id, true);
}

// A long press opens the manage dialog that fits the row: the whole result list for the songs
// header, the selection or the single song for a song row, and the group itself for the other
// kinds.
void Listener::OnEntryAction(ui::IListSelectDialog* chooser, ui::IListSelectDialog::Entry* base) {
    auto* entry = dynamic_cast<ListEntry*>(base);
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (entry == nullptr || player == nullptr) return;
    if (entry->itemId == 0 && entry->kind != kSongs) {
        // The other headers answer a long press as a tap.
        OnEntryClicked(chooser, entry);
        return;
    }
    IDialogHost& host = DialogHost();
    if (entry->itemId == 0) {
        ShowGroupManageDialog(ResultListKey(), 0);
    } else if (entry->kind == kSongs) {
        if (player->ScreensPart().MultiSelectOn())
            host.OpenMultiselectManageDialog();
        else
            host.OpenSongManageDialog(kListAssembled, kResultListId,
                                      static_cast<int64_t>(entry->itemId));
    } else {
        SItemKey key;
        key.kind = entry->kind;
        key.id = entry->itemId;
        ShowGroupManageDialog(key, 0);
    }
}

// ---- the search scope chooser ---------------------------------------------------------

namespace {

// The bit serves as the entry's id in the chooser, which lets the selection callbacks change the
// mask without a lookup.
struct SScopeRow {
    uint32_t bit;
    const char* key;
};
// Title, artist, composer, album: the order the chooser lists them in.
constexpr SScopeRow kScopeRows[] = {{kSongDetailTitle, "LBL__DESC_TITLE"},
                                    {kSongDetailArtist, "LBL__DESC_ARTIST"},
                                    {kSongDetailComposer, "LBL__DESC_COMPOSER"},
                                    {kSongDetailAlbum, "LBL__DESC_ALBUM"}};

}  // namespace

// The check marks come from the working mask, so a rebuild after the defaults shows the new
// choice.
void SSongsSetupDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    chooser->RemoveAllEntries();
    for (const SScopeRow& row : kScopeRows) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = row.bit;
        entry->name = util::Texts().GetLocalizedText(row.key);
        entry->selected = (mask_ & row.bit) != 0;
        chooser->AppendEntry(std::move(entry));
    }
}

// Only the working mask changes here; the setting and the search stay untouched until OnApplied.
// Starting from binary 001, selecting id 100 gives 101.
void SSongsSetupDialogEventListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) {
    mask_ |= static_cast<uint32_t>(id);
}

// Clears just the given bit: binary 101 without id 100 leaves 001. The mask may reach 0, which
// OnApplied deals with.
void SSongsSetupDialogEventListener::OnIdNotSelected(ui::IListSelectDialog*, int64_t id) {
    mask_ &= ~static_cast<uint32_t>(id);
}

void SSongsSetupDialogEventListener::OnDefaultsApplied(ui::IListSelectDialog* chooser) {
    mask_ = kSongDetailTitle;
    if (chooser != nullptr) static_cast<IDialogWindow*>(chooser)->Rebuild();
}

// The new scope is stored before the search runs again, because SetSearchText reads it from the
// row values rather than from this listener. An unchanged mask returns early, so it causes neither
// a save nor a new search.
void SSongsSetupDialogEventListener::OnApplied(ui::IListSelectDialog*) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr ||
        mask_ == player->ScreensLayerPorts().PlayerHost().RowValues().searchSongDetails)
        return;
    // An empty scope searches the titles, as the stored row would read back.
    player->ScreensLayerPorts().PlayerHost().MutableRowValues().searchSongDetails =
        mask_ != 0 ? mask_ : kSongDetailTitle;
    // "SETTING__UI" keeps the scope.
    player->ScreensLayerPorts().SetDirtyFlag(settings::kAreaUi);
    if (Listener* open = Listener::Open()) {
        CDb* db = GetPlayerDatabase();
        // The query is copied out first, since the reset works on the very state that holds it.
        const std::string text = db != nullptr ? util::ToUtf8(db->GetSearchState().query) : "";
        if (db != nullptr) db->ResetSearch(true);
        open->SetSearchText(text);
    }
}

// ---- the player's calls ---------------------------------------------------------------

void CPlayerScreens::ShowGlobalSearch(bool folder_mode) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    // There is one window at a time, so folder_mode has no effect while one is open; that window
    // keeps the mode it was made with.
    if (Listener* open = Listener::Open()) {
        // The open window comes back with its text entry.
        if (open->Chooser() != nullptr) open->Chooser()->Lookup();
        return;
    }
    // The browser's own lookup bar goes first: the keyboard then types into
    // the search.
    if (ui::LookupCtrlWidget* bar = ui::WidgetHost().GetLookupWidget()) bar->OnBack(true);
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::Create(1, false, Listener::kWindowId, "LBL__SEARCH");
    if (chooser == nullptr) return;
    // The parameters are set between Create and OpenWith, so the window is configured before it
    // opens.
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = false;
        // Taps on headers and marks in multi-select mode must leave the window open.
        // OnEntryClicked closes it itself when an item is chosen.
        p->keepOpen = true;
        p->fastScroll = true;
        p->buttons.clear();
        IDialogWindow::SButtonDesc close, search;
        close.type = IDialogWindow::kButtonCancel;
        close.onPress = &OnCloseButton;
        search.type = IDialogWindow::kButtonSearch;
        p->buttons = {close, search};
    }
    if (!chooser->OpenWith(new Listener(folder_mode))) return;
    ScreensLayerPorts().PlayerHost().HapticFeedback();
}

// The song scope chooser of the search.
void CPlayerScreens::ShowSearchScopeDialog() {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    // The listener works on a copy of the stored mask, so leaving the chooser without applying
    // changes nothing.
    auto* listener = new SSongsSetupDialogEventListener(
        ScreensLayerPorts().PlayerHost().RowValues().searchSongDetails);
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(nullptr, true, listener);
    if (chooser == nullptr) return;
    const std::string title = util::Texts().GetLocalizedText("LBL__SEARCH") + ": " +
                              util::Texts().GetLocalizedText("LBL__SONGS_OR_RECS");
    const WString wide = util::WideFromUtf8(title.c_str());
    static_cast<IDialogWindow*>(chooser)->SetTitleText(wide.data,
                                                       static_cast<int32_t>(wide.length()));
}

// A song of the search results played within the search-result list, which
// takes the results it lacks first (false when the lists cannot be made or
// the track is not among them).
bool CPlayerScreens::PlayFromSearchResults(bool start, uint64_t track_id) {
    // The list of all songs is the source of the entries: search results name tracks, and the
    // entry for each is looked up there. Both lists are opened when they are not open yet.
    const auto [songsKind, songsId] = GetFixedList(kListAllSongs);
    CPlayList* songs =
        ScreensLayerPorts().PlayerLists().FindPlayList(static_cast<int32_t>(songsKind), songsId);
    if (songs == nullptr)
        songs = ScreensLayerPorts().PlayerLists().OpenPlayList(static_cast<int32_t>(songsKind),
                                                               songsId, true, nullptr);
    CPlayList* results =
        ScreensLayerPorts().PlayerLists().FindPlayList(kListAssembled, kResultListId);
    if (results == nullptr)
        results = ScreensLayerPorts().PlayerLists().OpenPlayList(kListAssembled, kResultListId,
                                                                 true, nullptr);
    CDb* db = GetPlayerDatabase();
    if (songs == nullptr || results == nullptr || db == nullptr) return false;
    // The results the list lacks join it, each after the result before it.
    bool added = false;
    PLPosition previous;
    bool havePrevious = false;
    for (const SSearchTrack& found : db->GetSearchState().tracks) {
        if (found.track == nullptr) continue;
        const uint64_t id = found.item != nullptr ? found.item->id : found.track->guid;
        PLPosition at;
        // A result already in the list is not added twice; it becomes the place after which a
        // missing one is inserted. With A in the list and the results A, B, entry B goes right
        // after A.
        if (results->FindEntryPos(at, id)) {
            previous = at;
            havePrevious = true;
            continue;
        }
        PLPosition source;
        // A result that the list of all songs lacks is passed over. If it is the tapped one, the
        // search for its position below fails and the method returns false.
        if (!songs->FindEntryPos(source, id)) continue;
        PLEntry* entry = songs->EntryAt(source);
        if (entry == nullptr) continue;
        if (havePrevious) {
            results->InsertEntryAfter(previous, entry, false);
        } else {
            // With no earlier result to follow, the entry goes in without a given place, and the
            // list's last position then serves as the anchor for the results after it.
            results->AddEntry(entry, false);
            havePrevious = results->LastPosition(previous);
        }
        added = true;
    }
    // Titles and index are brought up to date once for the whole batch, and not at all when
    // nothing joined.
    if (added) {
        results->UpdateEntryTitles();
        results->RebuildIndex();
    }
    PLPosition position;
    bool played = false;
    // The browser moves only once the track has been found, so a failed call leaves the view where
    // it was.
    if (results->FindEntryPos(position, track_id)) {
        // The browser steps back to its category's first layer, then shows the songs.
        if (StepBackToCategoryTop(*this)) NavigateBrowser(kBrowseSongs);
        played = PlayFromList(start, results, position);
    }
    return played;
}

}  // namespace ovix::mp
