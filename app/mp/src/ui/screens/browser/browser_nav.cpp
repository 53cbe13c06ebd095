// Walking the library browser: opening a tapped item (a deeper layer of
// items, or its play list in the main song list), switching categories,
// the browser position text that is saved and replayed, refilling folder
// layers, and the ways back to the list that plays. Main thread, under the
// global player lock.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "online/install.h"
#include "online/radio_directory.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/radio_providers.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/panels/wait_dac.h"
#include "util/ids.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Moves the user through one stack of layers per category: opening a row either pushes a deeper
// layer of rows or binds a play list to the main song list, and BrowserForward then steps onto
// that layer. A layer remembers the item it came from, so opening the same item again can reuse
// it. What lay above the parent is cut off before a new layer is pushed. The stack can be written
// out as a position text, kept with each list newly opened here, and ShowCurrentList replays it to
// return to the list that plays. Without such a text the track's folders are walked from the top
// by opening row after row.
constexpr int32_t kLastCategory = 12;
// The list kind of an active list that a station tap during a restore does
// not replace (the radio directory's station list).
constexpr uint32_t kRadioDirectoryListKind = 23;
// A folder path longer than this is cut (a loop in the folder table).
constexpr std::size_t kMaxFolderPath = 65535;
// The list kinds of the queue and of the search results.
constexpr uint32_t kQueueListKind = 7;
constexpr uint32_t kSearchResultsKind = 21;
// The delayed save of the browser position.
constexpr uint32_t kPositionSaveDelayMs = 5000;

// Shifting a 32-bit value by 32 or more is undefined, so higher bits read as unset: Bit(4, 2) is
// true, Bit(4, 40) is false.
bool Bit(uint32_t mask, uint32_t bit) { return bit < 32 && ((mask >> bit) & 1u) != 0; }

// The cast is unchecked and rests on rowType alone. Null and rows of other types give null, so
// callers can pass a row untested and check the result.
UIPListGroupEntry* AsGroupRow(IUIPListEntry* row) {
    if (row == nullptr || row->rowType != kRowTypeGroup) return nullptr;
    return static_cast<UIPListGroupEntry*>(row);
}

}  // namespace

// ---- layers made by a tap ------------------------------------------------------------------

CPlayerState::SBrowserLayer* CPlayerScreens::CreateBrowserLayer(IUIPListEntry* row,
                                                                SBrowserLayer* parentLayer,
                                                                int32_t category, uint64_t itemKey,
                                                                bool gridFlag) {
    CPlayerState::BrowserLayerPtr layer(new SBrowserLayer());
    layer->category = static_cast<uint32_t>(category);
    // The depth equals the layer's index in its stack: the root layer has 1, a layer opened from
    // it 2.
    layer->depth = parentLayer != nullptr ? parentLayer->depth + 1 : 1;
    layer->itemKey = itemKey;
    if (row != nullptr) {
        layer->itemKind = row->kind;
        layer->itemId = row->itemId;
    }
    layer->listView = MakeBrowserListView(gridFlag);
    // The layer is not in the stack yet, so its pointer frees it here and the stack stays as it
    // was.
    if (layer->listView == nullptr) return nullptr;
    // The layer is pushed before the browser steps onto it, and callers may still take it off
    // again when the fill finds no rows; until then it stays hidden.
    layer->listView->SetVisible(false);
    // Taken before the move empties the smart pointer. It is good only as long as the layer stays
    // in its stack, so it must not be used after a truncation.
    SBrowserLayer* made = layer.get();
    PushBrowserLayer(std::move(layer), false);
    return made;
}

// Shortens the stack of the category a row stands for; a null row or one that is no group row
// means the radio category. A stack that is already short enough is left alone.
void CPlayerScreens::TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep) {
    int32_t category = kBrowseRadio;
    if (UIPListGroupEntry* row = AsGroupRow(categoryRow))
        category = static_cast<int32_t>(util::ListKindToBrowseCategory(row->kind));
    if (category < 0 || category > kLastCategory || GetCurrentBrowserLayer() == nullptr) return;
    if (GetBrowserStackSize(category) > layersToKeep) TruncateBrowserStack(category, layersToKeep);
}

bool CPlayerScreens::RefillRadioDirectoryLayer(uint32_t directoryId) {
    if (GetCurrentBrowserLayer() == nullptr) return false;
    // In the radio stack index 1 lists the directories and index 2 holds the genres of the one
    // that was opened.
    SBrowserLayer* layer = GetBrowserLayer(kBrowseRadio, 2);
    // The user may have opened another directory since this one was asked for; its layer must not
    // receive these rows.
    if (layer == nullptr || layer->listView == nullptr || layer->depth != 2 ||
        static_cast<uint32_t>(layer->itemId) != directoryId)
        return false;
    if (layer->listView->Entries().empty())
        FillRadioDirectoryLayer(layer->listView.get(), static_cast<int32_t>(directoryId));
    // Tells the caller whether the layer is on screen now. It can have been filled and still give
    // false, when the user is in another category or at another depth.
    return ScreensPart().CurrentCategory() == static_cast<uint32_t>(kBrowseRadio) &&
           GetCurrentBrowserLayer() == layer;
}

// Opens a row of the layer shown now. In the switch a return means the row is dealt with, while a
// break goes on to open the row as a play list in the main song list. Callers in this code that
// walk the browser themselves pass flags 0, which a station row treats differently from a tap.
void CPlayerScreens::OpenBrowserItem(IUIPListEntry* entry, uint32_t flags) {
    UIPListGroupEntry* row = AsGroupRow(entry);
    if (row == nullptr) return;
    const bool fromUser = flags != 0;
    const auto start = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (start < 0 || start > kLastCategory) return;
    const int32_t i = BrowserIndex(start);
    SBrowserLayer* parent = GetBrowserLayer(start, i);
    if (parent == nullptr) return;
    // Kept as a number because the stack and even the current category may change before it is
    // used for the play list's layer.
    const uint32_t parentDepth = parent->depth;
    const auto b = static_cast<int32_t>(util::ListKindToBrowseCategory(row->kind));
    const uint64_t key = CPlayList::MakeKey(row->kind, row->itemId);
    // Going back leaves the deeper layer in the stack. It may be entered again only if its key,
    // made of kind and id, is that of the row opened now.
    auto nextHasItem = [&](int32_t c) {
        SBrowserLayer* next = GetBrowserLayer(c, BrowserIndex(c) + 1);
        return next != nullptr && next->itemKey == key;
    };

    bool openList = true;
    switch (b) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 9: {
            // Albums are listed only for an item of the root list. A row deeper down, or an album
            // itself, opens as a play list.
            if (parentDepth != 1 || b == kBrowseAlbums) break;
            if (nextHasItem(start)) {
                BrowserForward();
                return;
            }
            // Keeps indexes 0 and 1, the TOP list and the root list, so that the new layer lands
            // at index 2.
            TruncateBrowserStack(start, 2);
            const uint32_t kind = util::BrowseCategoryToListKind(static_cast<uint32_t>(b));
            SBrowserLayer* layer = CreateBrowserLayer(
                row, parent, b, key, Bit(ScreensLayerPorts().PlayerHost().GroupTileMask(), kind));
            if (layer == nullptr) return;
            const int32_t rows = FillAlbumsLayer(static_cast<int32_t>(kind), row->itemId,
                                                 static_cast<int32_t>(layer->depth));
            // Only the optional all-songs row: the item has no album and
            // opens straight as its play list.
            if (rows == (Bit(static_cast<uint32_t>(
                                 ScreensLayerPorts().PlayerHost().Settings().GroupAllSongs),
                             kind)
                             ? 1
                             : 0)) {
                // The layer was pushed before it was filled, so it has to go before the play list
                // takes its place. With the all-songs option on, 1 row means no album; with it
                // off, 0 rows do.
                TruncateBrowserStack(start, 2);
                break;
            }
            BrowserForward();
            return;
        }
        case kBrowseSongs:
        case kBrowseQueue:
            // The TOP list's rows for these two carry their category number as the item id.
            // Switching to it here makes the code after the switch put the list into that
            // category's stack.
            if (row->itemId <= static_cast<uint64_t>(kLastCategory))
                ScreensPart().SetCurrentCategory(static_cast<uint32_t>(row->itemId));
            break;
        case kBrowseRadio: {
            if (row->subKind == kSubKindRadioDir) {
                // The wait widget is the interface's, a layer above the browser.
                WholePlayer(*this).CloseWaitWidget();
                ScreensPart().SetWaitWidget(nullptr);
                if (parentDepth == 1) {
                    // A directory: its layer of genres.
                    const auto directory = static_cast<int32_t>(row->itemId);
                    if (nextHasItem(start)) {
                        SBrowserLayer* next = GetBrowserLayer(start, i + 1);
                        // The layer may have been entered before the directory's data was there.
                        // It is filled again only while it has no rows.
                        if (next->listView != nullptr && next->listView->Entries().empty())
                            FillRadioDirectoryLayer(next->listView.get(), directory);
                        BrowserForward();
                        return;
                    }
                    TruncateBrowserStack(start, 2);
                    SBrowserLayer* layer =
                        CreateBrowserLayer(row, parent, kBrowseRadio, key, false);
                    if (layer == nullptr) return;
                    // Unlike the albums layer, this one is entered before it is filled and stays
                    // even without rows, since RefillRadioDirectoryLayer can fill it later.
                    BrowserForward();
                    FillRadioDirectoryLayer(layer->listView.get(), directory);
                    return;
                }
                // A list inside a directory: opened as a play list once it is
                // there, else asked for and shown when the directory has come.
                if (CPlayList* held = ScreensLayerPorts().PlayerLists().FindPlayListByKey(key)) {
                    // A list that already has entries needs no loading and is opened after the
                    // switch. An empty one is released before the load is tried.
                    if (!held->index.empty()) break;
                    ScreensLayerPorts().PlayerLists().ReleasePlayList(held, nullptr);
                }
                if (ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(
                        static_cast<int32_t>(row->kind), row->itemId, nullptr) != nullptr)
                    break;
                TruncateBrowserStack(start, static_cast<int32_t>(parentDepth) + 1);
                // The pending layer has a key but neither a view nor a list. It marks the place of
                // the list that is being waited for.
                CPlayerState::BrowserLayerPtr pending(new SBrowserLayer());
                pending->category = kBrowseRadio;
                pending->depth = parentDepth + 1;
                pending->listKey = key;
                pending->itemKind = row->kind;
                pending->itemId = row->itemId;
                PushBrowserLayer(std::move(pending), false);
                BrowserForward();
                std::string position;
                // Built after the push, so the pending layer's item is part of the text and the
                // replay can reach it.
                BuildBrowserPositionString(kBrowseRadio, position);
                if (CRadioDirectory* radio = online::GetRadioDirectory())
                    radio::SetPendingBrowserPosition(*radio, static_cast<uint32_t>(row->itemId),
                                                     position);
                if (!ScreensLayerPorts().PlayerHost().InterfaceSuspended() &&
                    ScreensPart().WaitWidget() == nullptr)
                    ui::WaitWidget::Show();
                return;
            }
            // The station's list is already the active one: it is only shown, not started a second
            // time.
            if (ScreensLayerPorts().PlayerLists().ActiveList() != nullptr &&
                ScreensLayerPorts().PlayerLists().ActiveList()->id == row->itemId)
                break;
            // When the browser is walked by code, a station row must not replace a list that came
            // from the radio directory, so nothing is opened at all.
            if (ScreensLayerPorts().PlayerLists().ActiveList() != nullptr &&
                ScreensLayerPorts().PlayerLists().ActiveList()->type == kRadioDirectoryListKind &&
                !fromUser)
                return;
            // A station that cannot be started leaves the browser where it is.
            if (!ScreensLayerPorts().PlayerLists().PlayRadioStation(row->itemId, nullptr)) return;
            // A started station shows on the display page with the
            // "SwipePlay" option, as a tapped song does; not while the
            // state or the library loads.
            if (!ScreensLayerPorts().PlayerLists().StateRestoring() &&
                !ScreensLayerPorts().PlayerLists().IsLibraryReloading() &&
                ScreensLayerPorts().PlayerHost().Settings().SwipePlay)
                // The page snap is the main screen's, the interface's layer above
                // the browser.
                ui::SnapMainScreenPage(&WholePlayer(*this));
            break;
        }
        case kBrowseFolders: {
            // An all-songs row stands for a list of songs, and a row tapped in the TOP list itself
            // has depth 0; both skip the folder layers.
            if (row->subKind == kSubKindAllSongs || parentDepth == 0) break;
            if (nextHasItem(start)) {
                BrowserForward();
                return;
            }
            // Folders nest to any depth, so the number to keep follows the parent: with a parent
            // at depth 3 the indexes 0 to 3 stay, which is 4 layers.
            TruncateBrowserStack(start, static_cast<int32_t>(parentDepth) + 1);
            SBrowserLayer* layer = CreateBrowserLayer(
                row, parent, kBrowseFolders, key,
                Bit(ScreensLayerPorts().PlayerHost().GroupTileMask(), row->kind));
            if (layer == nullptr) return;
            const auto index = static_cast<int32_t>(layer->depth);
            const int32_t rows = row->subKind == kSubKindFolderDir
                                     ? FillSourceFoldersLayer(index)
                                     : FillFolderLayer(row->itemId, index);
            // A folder without rows below it opens as its play list. A row of the folder-dir kind
            // has no such fallback, so there the browser just stays.
            if (rows == 0) {
                TruncateBrowserStack(start, static_cast<int32_t>(parentDepth) + 1);
                if (row->subKind == kSubKindFolderDir) return;
                break;
            }
            BrowserForward();
            return;
        }
        case kBrowseTempo: {
            if (parentDepth != 1 || row->subKind != kRowKindTempo) break;
            if (nextHasItem(start)) {
                BrowserForward();
                return;
            }
            TruncateBrowserStack(start, 2);
            SBrowserLayer* layer = CreateBrowserLayer(
                row, parent, kBrowseTempo, key,
                Bit(ScreensLayerPorts().PlayerHost().GroupTileMask(), kListTempo));
            if (layer == nullptr) return;
            // The depth is always 2 here, since only rows of the root list get this far. With no
            // rows the layer is dropped and the item opens as a play list.
            if (FillTempoLayer(2) > 0) {
                BrowserForward();
                return;
            }
            TruncateBrowserStack(start, 2);
            break;
        }
        default:
            break;
    }
    if (!openList) return;

    // Open the item as a play list in the main song list.
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    SBrowserLayer* next = GetBrowserLayer(c, BrowserIndex(c) + 1);
    CPlayList* list = nullptr;
    // The key alone is not enough: DetachPlayListReferences clears a layer's list but leaves the
    // layer and its key in the stack.
    const bool reused = next != nullptr && next->listKey == key && next->list.get() != nullptr;
    if (reused) {
        list = next->list.get();
    } else {
        // A list that is already held is used as it is; it is opened only if there is none.
        // Failing that, no layer is pushed.
        list = ScreensLayerPorts().PlayerLists().FindPlayListByKey(key);
        if (list == nullptr)
            list = ScreensLayerPorts().PlayerLists().OpenPlayList(static_cast<int32_t>(row->kind),
                                                                  row->itemId, true, nullptr);
        if (list == nullptr) return;
    }
    ScreensLayerPorts().PlayerLists().BindSongList(list);
    ShowInMainList(*this, list);
    if (!reused) {
        // The layer's depth is its index, so this removes it and everything above: with depth 2
        // the indexes 0 and 1 remain.
        if (next != nullptr) TruncateBrowserStack(c, static_cast<int32_t>(next->depth));
        CPlayerState::BrowserLayerPtr layer(new SBrowserLayer());
        // This is the category of the item, not of the stack: an album opened below an artist sits
        // in the artists' stack with the albums category.
        layer->category = static_cast<uint32_t>(b);
        layer->depth = parentDepth + 1;
        layer->listKey = list->key;
        layer->list.reset(list);
        layer->itemKind = row->kind;
        layer->itemId = row->itemId;
        PushBrowserLayer(std::move(layer), false);
    }
    // The layer is in the stack either way, but the browser steps onto it only if there is
    // something to show; of the categories, only the queue is held back when empty.
    if (b != kBrowseQueue || !list->index.empty()) {
        BrowserForward();
        // The text needs the new layer in the stack, so it comes last. ShowCurrentList uses it to
        // find this list again; a reused list keeps the text it has.
        if (!reused) BuildBrowserPositionString(c, list->browserText);
        return;
    }
    // An empty queue: the browser stays, and outside a restore the player
    // offers to fill it.
    if (!ScreensLayerPorts().PlayerLists().StateRestoring() &&
        !ScreensLayerPorts().PlayerLists().IsLibraryReloading())
        ScreensLayerPorts().PostNamedCommand("QUEUE", nullptr, 0, 0);
}

// ---- categories ---------------------------------------------------------------------------

bool CPlayerScreens::NavigateBrowser(int32_t categoryIndex) {
    if (categoryIndex < 0 || categoryIndex > kLastCategory) return false;
    if (GetCurrentBrowserLayer() == nullptr ||
        !ScreensLayerPorts().PlayerHost().CategoryShown(categoryIndex))
        return false;
    // Kept so that the category can be put back if there turns out to be nothing to enter.
    const uint32_t previous = ScreensPart().CurrentCategory();
    ScreensPart().SetCurrentCategory(static_cast<uint32_t>(categoryIndex));
    // Steps back to the TOP list one layer at a time. Only the index moves; the layers stay in the
    // stack, where a later opening can reuse them.
    while (BrowserIndex(categoryIndex) > 0) {
        const int32_t index = BrowserIndex(categoryIndex);
        SBrowserLayer* shown = GetBrowserLayer(categoryIndex, index);
        if (shown == nullptr || shown->category > static_cast<uint32_t>(kLastCategory)) break;
        SBrowserLayer* below = GetBrowserLayer(categoryIndex, index - 1);
        if (below == nullptr) {
            ScreensPart().SetCurrentCategory(previous);
            return false;
        }
        ScreensPart().MoveCurrentIndex(categoryIndex, -1);
        SwitchBrowserLayer(shown, below);
    }
    // Songs and the queue have no list of items to browse. They go straight to the search for
    // their TOP row below.
    if (categoryIndex != kBrowseSongs && categoryIndex != kBrowseQueue) {
        SBrowserLayer* root = GetBrowserLayer(categoryIndex, BrowserIndex(categoryIndex) + 1);
        if (root != nullptr && root->listView != nullptr) {
            // Rows that are there are kept; the category is read again only when its root list is
            // empty. If it stays empty, the special cases below decide.
            if (!root->listView->Entries().empty() || RefreshCategory(categoryIndex) > 0) {
                BrowserForward();
                return true;
            }
            // The play lists' root is worth entering even without rows, and this counts as
            // success.
            if (categoryIndex == kBrowsePlaylists) {
                BrowserForward();
                return true;
            }
            // An empty radio root is entered too, though not while the state or library loads. The
            // result is false in both cases, so callers do not go on as if there were rows.
            if (categoryIndex == kBrowseRadio) {
                if (ScreensLayerPorts().PlayerLists().StateRestoring() ||
                    ScreensLayerPorts().PlayerLists().IsLibraryReloading())
                    return false;
                BrowserForward();
                return false;
            }
        }
    }
    SBrowserLayer* shown = GetBrowserLayer(categoryIndex, BrowserIndex(categoryIndex));
    if (shown != nullptr && shown->IsTop() && ScreensPart().TopListView() != nullptr) {
        const uint32_t kind = util::BrowseCategoryToListKind(static_cast<uint32_t>(categoryIndex));
        for (ListView::ListEntryBase* entry : ScreensPart().TopListView()->Entries()) {
            UIPListGroupEntry* row = AsGroupRow(static_cast<IUIPListEntry*>(entry));
            // The TOP row of a category has the category's list kind as its sub-kind and the
            // category number as its id; both must match. It is then opened like a tapped row, but
            // with flags 0.
            if (row != nullptr && row->subKind == kind &&
                row->itemId == static_cast<uint64_t>(categoryIndex)) {
                OpenBrowserItem(row, 0);
                return true;
            }
        }
    }
    ScreensPart().SetCurrentCategory(previous);
    return false;
}

// Shows the category at the place where it was left. A number outside 0 to 12 keeps the current
// category and shows its layer again.
void ShowBrowserCategoryList(CPlayerScreens& player, int32_t category) {
    SBrowserLayer* from = player.GetCurrentBrowserLayer();
    if (category >= 0 && category <= kLastCategory)
        player.ScreensPart().SetCurrentCategory(static_cast<uint32_t>(category));
    // The current layer depends on the current category, so it is read once before and once after
    // the change to get both ends of the switch.
    SBrowserLayer* to = player.GetCurrentBrowserLayer();
    player.SwitchBrowserLayer(from, to);
    if (to == nullptr) return;
    if (to->IsTop()) {
        player.NavigateBrowser(static_cast<int32_t>(player.ScreensPart().CurrentCategory()));
        return;
    }
    // The main song list may still be bound to a list of another category, so the one of this
    // layer has to be bound and shown again.
    if (to->list.get() != nullptr) {
        player.ScreensLayerPorts().PlayerLists().BindSongList(to->list.get());
        ShowInMainList(player, to->list.get());
    }
}

// ---- the browser position -------------------------------------------------------------------

void CPlayerScreens::BuildBrowserPositionString(int32_t category, std::string& text) {
    ScreensPart().ForgetBrowserPosition();
    text.clear();
    // Without a browser there is no place to name.
    if (category < 0 || category > kLastCategory || GetBrowserStackSize(category) == 0) return;
    SBrowserLayer* root = GetBrowserLayer(category, 1);
    const int32_t position =
        root != nullptr && root->listView != nullptr ? root->listView->GetTopIndex() : 0;
    // Category 5 at index 2, with its root scrolled to row 12 and one layer above for item 40 of
    // kind 3, gives "TOP:5,ITR:2,POS:12|TYPE:3,GUID:40,LPOS:0;". The root needs no item part, as
    // the category names it.
    text = "TOP:" + std::to_string(category) + ",ITR:" + std::to_string(BrowserIndex(category)) +
           ",POS:" + std::to_string(position) + "|";
    // Runs to the end of the stack and not to the shown index, so layers the user has backed out
    // of are written too; ITR tells which one is shown.
    for (int32_t i = 2;; ++i) {
        SBrowserLayer* layer = GetBrowserLayer(category, i);
        if (layer == nullptr) break;
        const int32_t scroll = layer->listView != nullptr ? layer->listView->GetTopIndex() : 0;
        // The id is written as a signed number: one with its top bit set comes out negative, all
        // bits set as -1. A reader has to convert it back to unsigned.
        text += "TYPE:" + std::to_string(layer->itemKind) +
                ",GUID:" + std::to_string(static_cast<int64_t>(layer->itemId)) +
                ",LPOS:" + std::to_string(scroll) + ";";
    }
}

void CPlayerScreens::BuildBrowserReference(std::string& text) {
    BuildBrowserPositionString(static_cast<int32_t>(ScreensPart().CurrentCategory()), text);
}

void CPlayerScreens::PostSaveBrowserPosition() {
    // A newer save replaces the queued one, so the text is built once the
    // browser has come to rest.
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSaveBrowserPosition>(BodyOf<&CPlayerTasks::RunPostedTask>);
    if (task == nullptr) return;
    task->delay = kPositionSaveDelayMs;
    ScreensLayerPorts().PostTaskReplace(task);
}

void CPlayerScreens::RunBrowserPositionSave() {
    std::string text;
    BuildBrowserReference(text);
    // The settings are marked for saving only when the keeper reports true for the text.
    if (ScreensPart().KeepBrowserPosition(std::move(text)))
        ScreensLayerPorts().SetDirtyFlag(CPlayerState::kBrowserPositionBit);
}

// ---- folder layers ---------------------------------------------------------------------------

void CPlayerScreens::RefillFolderLayers(bool flag) {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (c != kBrowseFolders) return;
    // With the flag the shown layer is refilled, without it the one below, as when a folder's play
    // list lies on top.
    const int32_t index = BrowserIndex(c) - (flag ? 0 : 1);
    SBrowserLayer* layer = GetBrowserLayer(c, index);
    if (layer == nullptr || layer->category != static_cast<uint32_t>(kBrowseFolders) ||
        layer->listView == nullptr || layer->listView->Entries().empty())
        return;
    UIPListGroupEntry* last =
        AsGroupRow(static_cast<IUIPListEntry*>(layer->listView->Entries().back()));
    if (last == nullptr) return;
    // The last row tells what the layer lists. A layer of folder-dir rows is filled by its own
    // method, and no other layer is touched.
    if (last->subKind == kSubKindFolderDir) {
        FillSourceFoldersLayer(static_cast<int32_t>(layer->depth));
        return;
    }
    // The layers below hold the parent folders and are refilled as well, down to the root at index
    // 1. The TOP list at 0 is left out, and layers without a view are passed over.
    for (int32_t i = index; i >= 1; --i) {
        SBrowserLayer* folder = GetBrowserLayer(c, i);
        if (folder == nullptr || folder->listView == nullptr) continue;
        FillFolderLayer(folder->folderId, static_cast<int32_t>(folder->depth));
    }
}

void ReopenFolderLayers(CPlayerScreens& player, bool forward) {
    player.RefillFolderLayers(forward);
}

// ---- the way to the list that plays ---------------------------------------------------------

bool SelectEntriesByIds(CPlayerScreens& player, const std::vector<uint64_t>& path) {
    // Each id is looked up in the layer that is current at that moment, because opening the
    // previous row may have moved the browser. An id that is not found is passed over and does not
    // make the result false.
    for (const uint64_t id : path) {
        SBrowserLayer* layer = player.GetCurrentBrowserLayer();
        ListView* view = layer == nullptr ? nullptr
                         : layer->IsTop() ? player.ScreensPart().TopListView()
                                          : layer->listView.get();
        // A layer that shows a play list has no view. A path that is longer than the layers go
        // ends here with false.
        if (view == nullptr) return false;
        const std::vector<ListView::ListEntryBase*>& entries = view->Entries();
        for (std::size_t at = 0; at < entries.size(); ++at) {
            UIPListGroupEntry* row = AsGroupRow(static_cast<IUIPListEntry*>(entries[at]));
            if (row == nullptr) return false;
            if (row->itemId != id) continue;
            // Scrolled before the row is opened, so that a position text built while opening it
            // records this place.
            view->SetTopIndex(static_cast<int32_t>(at), false);
            player.OpenBrowserItem(row, 0);
            // Opening the row can change the layers, so the entries must not be read any further.
            break;
        }
    }
    return true;
}

uint32_t GetAlbumYearCode(const std::basic_string<unsigned short>& date) {
    uint32_t code = 0;
    const std::size_t n = std::min<std::size_t>(date.size(), 4);
    // Packs up to four characters, the first in the lowest byte: "1987" gives 0x37383931. The
    // limit of four keeps the shift at 24 or less.
    for (std::size_t i = 0; i < n; ++i) code |= static_cast<uint32_t>(date[i] & 0xFF) << (8 * i);
    // An empty date leaves 0, which is replaced by the code that stands for no year.
    return code == 0 ? CPlayerState::kNoYearCode : code;
}

void RevealCurrentTrack(CPlayerScreens& player, int32_t category) {
    if (player.ScreensLayerPorts().SoundTrackId() == 0) return;
    // Only these categories have a path that can be worked out from a track.
    if (category != 1 && category != 2 && category != 3 && category != 4 &&
        category != kBrowseFolders && category != kBrowseYears)
        return;
    CDb* db = GetPlayerDatabase();
    CDb::SMusicProto* track =
        db != nullptr
            ? db->FindTrackDetails(static_cast<uint64_t>(player.ScreensLayerPorts().SoundTrackId()))
            : nullptr;
    if (track == nullptr) return;
    CPlayerState::SBrowserLayer* shown = player.GetCurrentBrowserLayer();
    // If the browser already shows the active list in the wanted category, the walk is skipped and
    // only the track's position is looked up.
    const bool showsActive =
        player.ScreensLayerPorts().PlayerLists().ActiveList() != nullptr && shown != nullptr &&
        shown->ShowsList() &&
        shown->list.get() == player.ScreensLayerPorts().PlayerLists().ActiveList() &&
        shown->category == static_cast<uint32_t>(category);
    if (!showsActive) {
        player.BrowserBackTo(1);
        if (!player.NavigateBrowser(category)) return;
        std::vector<uint64_t> path;
        switch (category) {
            case 1:
                // The id is there twice because the artist may first open a layer of albums, where
                // a row with the same id leads on to the songs. If the first step already opened
                // the list, the second finds no view and the walk ends.
                path.assign(2, track->artist);
                break;
            case 2:
                path.assign(2, track->composer);
                break;
            case 3:
                path.assign(2, track->album);
                break;
            case 4:
                path.assign(2, track->genre);
                break;
            case kBrowseFolders: {
                // The folder and its parents up to the top-level folder; the
                // browser is walked from the top, so the path starts there.
                uint64_t folder = track->folder;
                while (folder != 0 && path.size() < kMaxFolderPath) {
                    // A folder that is its own parent ends the path; longer loops are stopped by
                    // the length limit. For folder 12 in folder 5, which has no parent, the path
                    // is 12, 5 and is turned round to 5, 12.
                    if (!path.empty() && path.back() == folder) break;
                    path.push_back(folder);
                    folder = db->GetFolderParent(folder);
                }
                std::reverse(path.begin(), path.end());
                break;
            }
            case kBrowseYears:
                // Without an album the path stays empty, and the walk then opens nothing beyond
                // the root.
                if (const CDb::SAlbumProto* album = db->FindAlbum(track->album))
                    path.assign(2, GetAlbumYearCode(album->date));
                break;
            default:
                break;
        }
        SelectEntriesByIds(player, path);
    }
    // Read only after the walk, which may have bound another list. If the track is not in it,
    // nothing more is done.
    CPlayList* list = player.ScreensLayerPorts().PlayerLists().SongList();
    PLPosition at;
    if (list != nullptr &&
        list->FindEntryPos(at, static_cast<uint64_t>(player.ScreensLayerPorts().SoundTrackId())))
        Insert(*list, at, ui::MainScreen().listRoller, false, true, false);
}

// True when the way led through the browser. Without an active list, or with search results, it is
// false.
bool ShowCurrentList(CPlayerScreens& player) {
    const CPlayList* active = player.ScreensLayerPorts().PlayerLists().ActiveList();
    if (active == nullptr) return false;
    // Search results live in the global search, not in the browser.
    if (active->type == kSearchResultsKind) {
        player.ShowGlobalSearch(false);
        return false;
    }
    if (active->type != kQueueListKind) {
        // The text was stored when the list was opened from the browser. A list without one is
        // looked for by the folder of the current track.
        if (!active->browserText.empty()) {
            player.ShowListByRef(active->browserText.c_str());
        } else {
            RevealCurrentTrack(player, kBrowseFolders);
        }
        return true;
    }
    // The queue has one fixed place, so it is reached through its category and needs no stored
    // text.
    player.BrowserBackTo(1);
    player.NavigateBrowser(kBrowseQueue);
    return true;
}

void ShowCurrentListAndSnap(CPlayerScreens& player) {
    ShowCurrentList(player);
    // The snap is the main screen's, the interface's layer above the browser.
    ui::SnapToLibraryPage(&WholePlayer(player));
}

uint64_t GetCurrentFolderPathId(const CPlayerScreens& player) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || player.ScreensLayerPorts().SoundTrackId() == 0) return 0;
    CDb::SMusicProto* track =
        db->FindTrackDetails(static_cast<uint64_t>(player.ScreensLayerPorts().SoundTrackId()));
    // Track and folder may each be missing from the database; either way the result is 0, as it is
    // without a current track.
    CDb::SFolderProto* folder = track != nullptr ? db->FindFolder(track->folder) : nullptr;
    if (folder == nullptr) return 0;
    // One id for a folder whatever the case its path was written in.
    util::WString path = util::WideFromUtf8(folder->path.c_str());
    util::MakeLowerWide(path);
    // The hash wants bytes, so the length in characters is multiplied by the size of one. A
    // different count would give the same folder another id.
    return util::Crc64Hash(path.c_str(), path.length() * sizeof(unsigned short));
}

// ---- lists that go ------------------------------------------------------------------------------

void CPlayerScreens::DetachPlayListReferences(CPlayList* list) {
    if (list == nullptr) return;
    // The main song list lets go of the list first, then the layers.
    ScreensLayerPorts().PlayerLists().UnbindSongList(list);
    // One list can be held by layers of several categories, since opening an item takes a list
    // that is already loaded. The layers themselves stay, and OpenBrowserItem sees by the missing
    // list that they cannot be reused.
    for (int32_t c = 0; c < CPlayerState::kCategoryCount; ++c) {
        for (int32_t i = 0; i < GetBrowserStackSize(c); ++i) {
            SBrowserLayer* layer = GetBrowserLayer(c, i);
            if (layer != nullptr && layer->list.get() == list) layer->list.reset();
        }
    }
}

void CPlayerScreens::PostListRefreshByIndex(int32_t categoryIndex, bool flag) {
    (void)flag;
    // Tested before the cast to unsigned, which would turn -1 into 4294967295.
    if (categoryIndex < 0 || categoryIndex > kLastCategory) return;
    ScreensLayerPorts().PostListRefresh(
        static_cast<int32_t>(util::BrowseCategoryToListKind(static_cast<uint32_t>(categoryIndex))),
        0);
}

// ---- the main song list -----------------------------------------------------------------------

void ShowInMainList(CPlayerScreens& player, CPlayList* list) {
    // Only the display is skipped while the interface is suspended; OpenBrowserItem has bound the
    // list by then and still pushes its layer.
    if (list == nullptr || player.ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    ShowInListView(*list);
}

}  // namespace ovix::mp
