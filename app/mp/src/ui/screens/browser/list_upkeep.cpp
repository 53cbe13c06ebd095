// Keeping the play lists and the browser in step after a list's content
// changed: the play statistics after each track, clearing a list, removing
// an entry (moving playback off it first), and the browser's refresh of the
// layers that show a list kind.
//
// Threads: the main thread, under the global player lock (the task bodies).
#include <string>

#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/list_progress_view.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/whole_player.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

// The browser categories the statistics lists live in.
constexpr int32_t kPlaylistsBrowseCategory = 0;
constexpr int32_t kQueueBrowseCategory = 6;

// The list a layer shows, when it is open.
CPlayList* LayerList(CPlayerScreens& player, CPlayerState::SBrowserLayer& layer) {
    if (layer.list.get() != nullptr) return layer.list.get();
    return layer.listKey != 0
               ? player.ScreensLayerPorts().PlayerLists().FindPlayListByKey(layer.listKey)
               : nullptr;
}

// The list kind a layer shows: its bound list's, else the kind of the item
// that opened it; -1 for a layer of items.
int32_t LayerKind(CPlayerScreens& player, CPlayerState::SBrowserLayer& layer) {
    if (!layer.ShowsList()) return -1;
    if (CPlayList* list = LayerList(player, layer)) return static_cast<int32_t>(list->type);
    return static_cast<int32_t>(layer.itemKind);
}

// The track list's rows bound again from their list, where they stand: the
// now-playing marks after a load (kind 0: whatever list it shows), a queue
// whose entries moved.
void RefreshShownTrackList(CPlayerScreens& player, int32_t kind) {
    CPlayList* shown = player.ScreensLayerPorts().PlayerLists().SongList();
    if (shown == nullptr || (kind != 0 && static_cast<int32_t>(shown->type) != kind)) return;
    ListRoller* roller = DialogHost().GetTrackListRoller();
    if (roller == nullptr) return;
    for (ovix::gfx::IPositional* layer : roller->Rows()) {
        UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
        if (row == nullptr || row->GetList() != shown || !row->HasPosition()) continue;
        PLPosition at;
        // Entries moved (a queue shuffled) leave the row's position behind:
        // the row's entry is found again.
        if (row->GetEntry() == nullptr || !shown->FindEntryPos(at, row->GetEntry()->id)) break;
        RefreshListView(*shown, at, roller, true, true, true);
        return;
    }
    ShowInListView(*shown);
}

// The entry of the track at the front (or the end) of a list.
bool FrontPosition(CPlayList& list, PLPosition& out) { return list.FirstPosition(out); }

}  // namespace

// ---- Play statistics ----

namespace {

// The fixed list `which` of the loaded lists after a play of `trackId`, with
// the track's entry at `at`; `added` when the entry was not there and the
// current entry (the track that just played) was copied in. Without that
// entry to copy the list is loaded again from the table, and the answer is
// null, as it is without the list or when the copy fails.
CPlayList* ListAfterPlay(CPlayerScreens& player, uint32_t which, uint64_t trackId, PLPosition& at,
                         bool& added) {
    added = false;
    const auto [kind, id] = GetFixedList(which);
    CPlayList* list =
        player.ScreensLayerPorts().PlayerLists().FindPlayList(static_cast<int32_t>(kind), id);
    if (list == nullptr || list->FindEntryPos(at, trackId)) return list;
    if (player.ScreensLayerPorts().CurrentEntry() == nullptr ||
        player.ScreensLayerPorts().CurrentEntry()->id != trackId) {
        list->LoadFromLibrary(kind, id, 0);
        return nullptr;
    }
    if (!list->AddEntry(player.ScreensLayerPorts().CurrentEntry(), true)) return nullptr;
    list->RebuildIndex();
    added = true;
    return list;
}

}  // namespace

void CPlayerScreens::AddRecentlyPlayed(uint64_t trackId) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || trackId == 0) return;
    db->AddRecentlyPlayed(trackId);
    PLPosition at;
    bool added = false;
    CPlayList* list = ListAfterPlay(*this, kListRecentlyPlayed, trackId, at, added);
    if (list == nullptr || (added && !list->FindEntryPos(at, trackId))) return;
    PLPosition front;
    if (FrontPosition(*list, front) && front.entry != at.entry) list->MoveEntry(false, front, at);
}

void CPlayerScreens::AddMostPlayed(uint64_t trackId) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || trackId == 0) return;
    db->AddPlayCount(trackId);
    PLPosition at;
    bool added = false;
    CPlayList* list = ListAfterPlay(*this, kListMostPlayed, trackId, at, added);
    // A new track has the fewest plays: it joins at the end.
    if (list == nullptr || added) return;
    // One place up while it now has more plays than the entry above it.
    PLPosition above;
    if (!list->PrevPosition(above, at) || !list->IsEntryPosition(above)) return;
    const uint32_t count = db->GetPlayCount(trackId);
    const uint32_t aboveCount = db->GetPlayCount((*above.entry)->id);
    if (count > aboveCount) list->MoveEntry(false, above, at);
}

// ---- Clearing a list ----

void CPlayerScreens::ClearPlayList(CPlayList* list, bool stopIfActive) {
    if (list == nullptr) return;
    if (stopIfActive && list == ScreensLayerPorts().PlayerLists().ActiveList()) {
        if (IsQueueActive())
            ScreensLayerPorts().CloseCurrentSound(true, true, false);
        else
            ScreensLayerPorts().StopSoundState(true);
    }
    list->Clear();
    list->resumeText.clear();
    if (CDb* db = GetPlayerDatabase()) db->DeletePlaybackProgress(CListProgressView(*list, false));
}

void CPlayerScreens::ClearPlayList(int32_t kind, uint64_t listId) {
    if (CPlayList* list = ScreensLayerPorts().PlayerLists().FindPlayList(kind, listId)) {
        // The list keeps its type and id through the clear.
        const uint32_t type = list->type;
        ClearPlayList(list, true);
        list->type = type;
        list->id = listId;
        ScreensLayerPorts().PlayerLists().SelectPlayList(list, true, false);
        if (kind == kListRecentlyAdded || kind == kListRecentlyPlayed || kind == kListMostPlayed)
            ScreensLayerPorts().PlayerLists().ReleasePlayList(list, nullptr);
    } else if (CDb* db = GetPlayerDatabase()) {
        if (kind == kListMostPlayed) db->ClearPlayCounts();
        if (kind == kListRecentlyPlayed) db->ClearRecentlyPlayed();
        if (kind == kListRecentlyAdded) db->ClearRecentlyAdded();
    }
    RefreshBrowserList(kind);
}

// ---- Removing an entry ----

void CPlayerScreens::OnEntryRemoved(uint64_t entryId) {
    CPlayList* list = ScreensLayerPorts().PlayerLists().ActiveList();
    if (list == nullptr ||
        static_cast<int64_t>(entryId) != ScreensLayerPorts().PlayerLists().GetCurrentTrackId())
        return;
    PLPosition at;
    const bool found = list->FindEntryPos(at, entryId);
    if (found && list->GetEntryCount() == 1) {
        ScreensLayerPorts().CloseCurrentSound(true, true, false);
        return;
    }
    const bool wasPlaying = ScreensLayerPorts().IsPlaying();
    PLPosition last;
    const bool atCurrent =
        found && list->position.group == at.group && list->position.entry == at.entry;
    const bool atEnd = found && list->LastPosition(last) && last.entry == at.entry;
    if (found && !atCurrent && atEnd) {
        ScreensLayerPorts().MoveToPrevious();
    } else {
        ScreensLayerPorts().NextTrack();
    }
    if (wasPlaying && !ScreensLayerPorts().IsPlaying()) ScreensLayerPorts().Play(0);
}

void CPlayerScreens::RemoveListEntry(CPlayList* list, uint64_t entryId, bool noViewRefresh) {
    if (list == nullptr) return;
    if (list == ScreensLayerPorts().PlayerLists().ActiveList() &&
        static_cast<int64_t>(entryId) == ScreensLayerPorts().PlayerLists().GetCurrentTrackId()) {
        if (list->GetEntryCount() == 1)
            ScreensLayerPorts().CloseCurrentSound(true, true, false);
        else
            OnEntryRemoved(entryId);
    }
    if (list->RemoveEntryById(entryId)) {
        if (!noViewRefresh && DialogHost().GetTrackListList() == list && list->GetEntryCount() != 0)
            ShowInListView(*list);
        ScreensLayerPorts().PlayerLists().SelectPlayList(list, true, false);
        if (list == ScreensLayerPorts().PlayerLists().ActiveList() && list->GetEntryCount() == 0)
            ScreensLayerPorts().PlayerLists().ActivatePlayList(nullptr, false, false);
        if (CDb* db = GetPlayerDatabase()) {
            if (list->type == kListMostPlayed) db->RemovePlayCount(entryId);
            if (list->type == kListRecentlyPlayed) db->RemoveRecentlyPlayed(entryId);
        }
    }
}

// ---- The browser after a list changed ----

void CPlayerScreens::RefreshBrowserAfterListChange(int32_t category, int32_t kind, int32_t depth) {
    const auto b = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (b < 0 || b >= CPlayerState::kCategoryCount) return;
    const int32_t i = BrowserIndex(b);
    SBrowserLayer* layer = GetBrowserLayer(b, i);
    if (layer == nullptr) return;
    if (static_cast<int32_t>(layer->category) == category && LayerKind(*this, *layer) == kind) {
        CPlayList* list = LayerList(*this, *layer);
        if (list != nullptr && list->GetEntryCount() != 0) {
            ShowInListView(*list);
            return;
        }
        // The list it showed is gone or empty: back to the layer that opened it.
        if (layer->category < static_cast<uint32_t>(CPlayerState::kCategoryCount)) {
            if (i > 0 && GetBrowserLayer(b, i - 1) != nullptr) BrowserBackTo(i);
            DropBrowserLayersAfterCurrent(static_cast<int32_t>(layer->category));
        }
    } else if (b == category && GetBrowserStackSize(b) == depth + 1) {
        SBrowserLayer* last = GetBrowserLayer(b, depth);
        if (last == nullptr || LayerKind(*this, *last) != kind) return;
        CPlayList* list = LayerList(*this, *last);
        if (list == nullptr || list->GetEntryCount() == 0) {
            TruncateBrowserStack(b, depth);
            SwitchBrowserLayer(nullptr, GetBrowserLayer(b, BrowserIndex(b)));
            return;
        }
    } else {
        return;
    }
    // Drops the song rows, rewinds the track list and announces it.
    ReleaseSongRows();
}

void CPlayerScreens::CloseListAndReturn(CPlayList* list) {
    if (list == nullptr) return;
    const auto kind = static_cast<int32_t>(list->type);
    const uint64_t id = list->id;
    const int32_t c = util::BrowseCategoryOfKind(kind);
    const bool inCategory = c >= 0 && c < CPlayerState::kCategoryCount;
    if (DialogHost().GetTrackListList() == nullptr) {
        if (inCategory) DropBrowserLayersAfterCurrent(c);
        ScreensLayerPorts().PlayerLists().ReleasePlayList(list, nullptr);
        return;
    }
    const auto b = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (b >= 0 && b < CPlayerState::kCategoryCount) {
        const int32_t i = BrowserIndex(b);
        SBrowserLayer* shown = GetBrowserLayer(b, i);
        if (shown != nullptr &&
            shown->category < static_cast<uint32_t>(CPlayerState::kCategoryCount) && i > 0 &&
            GetBrowserLayer(b, i - 1) != nullptr)
            BrowserBackTo(i);
    }
    if (inCategory) DropBrowserLayersAfterCurrent(c);
    ScreensLayerPorts().PlayerLists().ReleasePlayList(list, nullptr);
    // The row that opened the list opens it again, fresh from the library.
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    ListView* view = layer == nullptr ? nullptr
                     : layer->IsTop() ? ScreensPart().TopListView()
                                      : layer->listView.get();
    if (view == nullptr) return;
    for (ListView::ListEntryBase* entry : view->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row != nullptr && row->kind == static_cast<uint32_t>(kind) && row->itemId == id) {
            OpenBrowserItem(row, 0);
            return;
        }
    }
}

// The count of the recently or most played row in the playlists layer,
// and the layer that shows the list, after a play was counted.
void CPlayerScreens::RefreshSpecialListCount(int32_t kind) {
    if (kind != kListRecentlyPlayed && kind != kListMostPlayed && kind != kListRecentlyAdded)
        return;
    if (ScreensPart().TopListView() == nullptr ||
        !ScreensLayerPorts().PlayerHost().Settings().OptPlaylist)
        return;
    const bool on =
        kind == kListRecentlyPlayed ? ScreensLayerPorts().PlayerHost().Settings().OptRecentlyPlayed
        : kind == kListMostPlayed   ? ScreensLayerPorts().PlayerHost().Settings().OptMostPlayed
                                    : ScreensLayerPorts().PlayerHost().Settings().OptRecentlyAdded;
    // Recently added passes the test but has nothing to recount here.
    if (!on || kind == kListRecentlyAdded) return;
    CDb* db = GetPlayerDatabase();
    SBrowserLayer* playlists = GetBrowserLayer(kPlaylistsBrowseCategory, 1);
    if (db == nullptr || playlists == nullptr || playlists->listView == nullptr) return;
    for (ListView::ListEntryBase* entry : playlists->listView->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row == nullptr || row->kind != static_cast<uint32_t>(kind)) continue;
        row->SetCountText(static_cast<int32_t>(
            kind == kListMostPlayed ? db->GetMostPlayedCount() : db->GetRecentlyPlayedCount()));
        break;
    }
    RefreshBrowserAfterListChange(kPlaylistsBrowseCategory, kind, 2);
}

void CPlayerScreens::RefreshBrowserRow() {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    ListView* view = layer != nullptr ? layer->listView.get() : nullptr;
    if (view == nullptr) return;
    for (ListView::ListEntryBase* entry : view->Entries())
        if ((entry->flags & 1u) != 0 && entry->visibilityCallback != nullptr)
            entry->visibilityCallback(entry, 1);
}

void CPlayerScreens::RefreshListViews(int32_t kind) {
    if (kind == kListRecentlyPlayed || kind == kListMostPlayed) {
        RefreshSpecialListCount(kind);
        return;
    }
    RefreshShownTrackList(*this, kind);
    if (kind == kListQueue) RefreshBrowserList(kind);
}

void CPlayerScreens::ScrollTrackListToCurrent(const uint64_t* previousEntryId) {
    CPlayList* list = ScreensLayerPorts().PlayerLists().ActiveList();
    ListRoller* roller = DialogHost().GetTrackListRoller();
    if (!ScreensLayerPorts().PlayerLists().RefreshesSongList(list) || roller == nullptr ||
        ScreensLayerPorts().PlayerHost().InterfaceSuspended())
        return;
    if (roller->rowSize <= 0.0f) return;  // not laid out yet
    PLPosition previous;
    if (previousEntryId != nullptr && list->FindEntryPos(previous, *previousEntryId) &&
        !EnsureVisible(*list, previous, roller, false).found)
        return;
    RefreshListViewAtCurrent(*list, roller, false);
}

// The list sorted again by its stored setting, and shown again when the
// track list shows it.
void CPlayerScreens::ResortPlayList(CPlayList* list) {
    if (list == nullptr) return;
    // Cleared, the setting is read again from the library.
    list->sortMode = 0;
    list->sortFlags = 0;
    list->UpdateEntryTitles();
    list->RebuildIndex();
    if (ScreensLayerPorts().PlayerLists().RefreshesSongList(list) && list->GetEntryCount() != 0)
        ShowInListView(*list);
}

void CPlayerScreens::RefreshBrowserList(int32_t kind) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    const int32_t category = util::BrowseCategoryOfKind(kind);
    const bool topShown = ScreensPart().TopListView() != nullptr;
    switch (kind) {
        case kListPlaylistFile:
            if (CDb* db = GetPlayerDatabase()) db->ResetExtPlaylists();
            RefreshCategory(kPlaylistsBrowseCategory);
            RefreshCategoryCount(kPlaylistsBrowseCategory, true);
            RefreshBrowserAfterListChange(kPlaylistsBrowseCategory, kind, 2);
            // The busy indicator is the interface's, a layer above the browser.
            WholePlayer(*this).UpdateBusyIndicator(0);
            break;
        case kListQueue:
            if (ScreensLayerPorts().PlayerHost().CategoryShown(kQueueBrowseCategory) && topShown) {
                RefreshCategoryCount(kQueueBrowseCategory, true);
                RefreshBrowserAfterListChange(kQueueBrowseCategory, kind, 1);
            }
            break;
        case kListFolderTree:
        case kListSource:
            if (topShown) {
                RefreshCategory(category);
                RefreshCategoryCount(category, true);
            }
            break;
        case kListTempo:
            RefreshCategory(category);
            RefreshCategoryCount(category, true);
            RefreshBrowserAfterListChange(category, kind, 2);
            break;
        case kListRecentlyAdded:
        case kListRecentlyPlayed:
        case kListMostPlayed:
            RefreshCategory(kPlaylistsBrowseCategory);
            RefreshCategoryCount(kPlaylistsBrowseCategory, true);
            RefreshBrowserAfterListChange(kPlaylistsBrowseCategory, kind, 2);
            break;
        default:
            break;
    }
}

}  // namespace ovix::mp
