// Small operations the screens lean on: which top-control actions are
// available, the browser's list view that takes arrow keys, the now-playing
// title lines, the queue's state and the recount of every category.
//
// Threads: the main thread, under the global player lock.
#include <algorithm>
#include <string>
#include <vector>

#include "db/db.h"
#include "player/core/task_body_helpers.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/driver_session.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/whole_player.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The text of a missing title, album or artist.
constexpr const char* kNoText = "-/-";
// Renderer lists count their entries elsewhere: no position prefix.
constexpr uint32_t kRendererKind = 23;

// Empty text stays an empty string here instead of becoming the placeholder, so callers can test
// for a missing line with empty() and pick the fallback themselves.
std::string LineText(const WString& text) {
    return text.empty() ? std::string() : util::ToUtf8(text);
}

}  // namespace

// Maps a control id to the option or library category that governs it. An id without a case counts
// as available, so a control that depends on a setting needs its own case here.
bool CPlayerScreens::IsTopCtrlAvailable(int32_t controlId) const {
    switch (controlId) {
        case 1:
            return ScreensLayerPorts().PlayerHost().Settings().OptSleepTimer;
        case 2:
            return ScreensLayerPorts().PlayerHost().Settings().OptWakeTimer;
        case 5:
            return ScreensLayerPorts().PlayerHost().Settings().OptNetwork;
        case 6:
        case 26:
            return ScreensLayerPorts().PlayerHost().Settings().OptQueue;
        case 7:
        case 15:
            return ScreensLayerPorts().PlayerHost().Settings().OptPlaylist;
        // Subtracting 15 turns ids 16 to 19 into categories 1 to 4, so 18 asks for category 3. The
        // two numberings have to stay in step.
        case 16:
        case 17:
        case 18:
        case 19:
            // Artists, composers, albums, genres.
            return ScreensLayerPorts().PlayerHost().CategoryShown(controlId - 15);
        case 20:
        case 21:
            return ScreensLayerPorts().PlayerHost().CategoryShown(8);  // folders
        case 22:
            return ScreensLayerPorts().PlayerHost().CategoryShown(9);  // years
        case 25:
            return ScreensLayerPorts().PlayerHost().CategoryShown(5);  // songs
        case 27:
            return ScreensLayerPorts().PlayerHost().CategoryShown(12);  // sources
        case 28:
            return ScreensLayerPorts().PlayerHost().CategoryShown(11);  // tempo
        case 23:
            return ScreensLayerPorts().PlayerHost().RowValues().Rating;
        // These ids are refused whatever the settings say.
        case 3:
        case 4:
        case 10:
        case 12:
        case 13:
        case 14:
        case 24:
            return false;
        default:
            // 8, 9, 11 and anything outside the table.
            return true;
    }
}

ListView* GetBrowserListView(CPlayerScreens& player) {
    if (player.ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return nullptr;
    SBrowserLayer* layer = player.GetCurrentBrowserLayer();
    if (layer == nullptr) return nullptr;
    // A TOP layer's rows live in the one view the screens part keeps, not in the layer's own
    // listView. The pointer is borrowed either way and can be null, so callers check it.
    if (layer->IsTop()) return player.ScreensPart().TopListView();
    return layer->listView.get();
}

// True when the title should carry a "[n/m]" prefix. A true result also guarantees an active list
// with a current entry, which GetTitleLine relies on.
bool CPlayerScreens::WantsTrackPosition() const {
    if (!ScreensLayerPorts().PlayerHost().Settings().TrackNr || util::IsCaptureRunning())
        return false;
    // Both flags must be set to drop the prefix; a stream whose length is known can still show its
    // position.
    if (ScreensLayerPorts().TrackFlags().stream && ScreensLayerPorts().TrackFlags().unknownLength)
        return false;
    const CPlayList* list = ScreensLayerPorts().PlayerLists().ActiveList();
    // A list of one entry gets no prefix, so "[1/1]" never appears.
    return list != nullptr && list->type != kRendererKind && list->GetEntryCount() > 1 &&
           list->GetCurrentEntry() != nullptr;
}

void CPlayerScreens::GetTitleLine(std::string& text) const {
    const std::string title = LineText(ScreensLayerPorts().TrackLines().title);
    if (title.empty()) {
        text = kNoText;
        return;
    }
    // The caller's string may hold an earlier title, and the title is appended below even when no
    // prefix is assigned.
    text.clear();
    if (WantsTrackPosition()) {
        // Neither pointer is tested because WantsTrackPosition has just checked both; keep these
        // reads inside its branch.
        const PLEntry* entry = ScreensLayerPorts().PlayerLists().ActiveList()->GetCurrentEntry();
        // The ordinal counts from 0: ordinal 2 in a list of 12 entries gives "[3/12] ".
        text = "[" + std::to_string(entry->ordinal + 1) + "/" +
               std::to_string(ScreensLayerPorts().PlayerLists().ActiveList()->GetEntryCount()) +
               "] ";
    }
    text += title;
}

void CPlayerScreens::GetSecondLine(std::string& text, bool albumFirst) const {
    std::string album = LineText(ScreensLayerPorts().TrackLines().album);
    std::string artist = LineText(ScreensLayerPorts().TrackLines().artist);
    // A placeholder stored as the text counts as missing, otherwise the line could read "-/- -
    // Artist".
    if (album == kNoText) album.clear();
    if (artist == kNoText) artist.clear();
    const std::string& first = albumFirst ? album : artist;
    const std::string& second = albumFirst ? artist : album;
    if (first.empty() && second.empty()) {
        text = kNoText;
    } else if (first.empty() || second.empty()) {
        text = first.empty() ? second : first;
    } else {
        // Reached only when both parts have text. With albumFirst, album "Blue" and artist "Ann"
        // give "Blue - Ann"; without it, "Ann - Blue".
        text = first + " - " + second;
    }
}

// Stores the browser position of the current category into a list that
// keeps none yet, so that the playing list can be shown where it was
// opened; nothing without a current browser layer.
void CPlayerScreens::RememberBrowserPosition(CPlayList* list) {
    if (list == nullptr || !list->browserText.empty() || GetCurrentBrowserLayer() == nullptr)
        return;
    BuildBrowserPositionString(static_cast<int32_t>(ScreensPart().CurrentCategory()),
                               list->browserText);
}

bool StepBackToCategoryTop(CPlayerScreens& player) {
    // Back to the category's first layer, one step at a time.
    const auto start = static_cast<int32_t>(player.ScreensPart().CurrentCategory());
    if (start < 0 || start >= CPlayerState::kCategoryCount) return false;
    // From index 2 the loop switches layer 2 to 1, then 1 to 0. A failure on the way keeps the
    // steps already taken.
    while (player.BrowserIndex(start) > 0) {
        SBrowserLayer* shown = player.GetBrowserLayer(start, player.BrowserIndex(start));
        SBrowserLayer* below = player.GetBrowserLayer(start, player.BrowserIndex(start) - 1);
        // Tested before the index moves, so a failed step leaves the index on the layer it had.
        if (shown == nullptr || below == nullptr || shown->category >= CPlayerState::kCategoryCount)
            return false;
        // Both layers were fetched with the old index; looking them up after this move would give
        // the wrong pair.
        player.ScreensPart().MoveCurrentIndex(start, -1);
        player.SwitchBrowserLayer(shown, below);
    }
    return true;
}

// Returns to the current category's first layer, enters the category of the kind, then opens one
// row per id in the path. An id of 0 stops at the category and counts as found. On failure the
// browser stays where it got to.
bool CPlayerScreens::ShowInLibrary(int32_t kind, uint64_t id, bool show) {
    if (!StepBackToCategoryTop(*this)) return false;
    const int32_t category = util::BrowseCategoryOfKind(kind);
    if (!NavigateBrowser(category)) return false;
    bool found = true;
    if (id != 0) {
        // A folder opens from its top-level folder down.
        std::vector<uint64_t> path{id};
        CDb* db = GetPlayerDatabase();
        // The reversal puts the outermost folder first, since a subfolder's row can be found only
        // after its parent is open. Other kinds keep the single-id path.
        if (kind == kListFolderTree && db != nullptr && db->GetFolderAncestry(id, path))
            std::reverse(path.begin(), path.end());
        for (const uint64_t step : path) {
            // Looked up anew for each step, because opening the previous row can change the
            // current layer.
            SBrowserLayer* layer = GetCurrentBrowserLayer();
            ListView* view = layer == nullptr ? nullptr
                             : layer->IsTop() ? ScreensPart().TopListView()
                                              : layer->listView.get();
            UIPListGroupEntry* row = nullptr;
            int32_t at = 0;
            if (view != nullptr) {
                for (ListView::ListEntryBase* entry : view->Entries()) {
                    auto* group = dynamic_cast<UIPListGroupEntry*>(entry);
                    if (group != nullptr && group->itemId == step) {
                        row = group;
                        break;
                    }
                    // Counts entries that are not group rows too, so the value is the row's index
                    // in the whole view: a match on the third entry gives 2.
                    ++at;
                }
            }
            if (row == nullptr) {
                found = false;
                break;
            }
            // Scrolls while the view and row are still the ones just searched; opening the item
            // comes last.
            view->SetTopIndex(at, false);
            OpenBrowserItem(row, 0);
        }
    }
    // The page snap is the main screen's, the interface's layer above the browser.
    if (show && found) ui::SnapToLibraryPage(&WholePlayer(*this));
    return found;
}

// An empty queue does not count as active, even when it is the active list.
bool CPlayerScreens::IsQueueActive() const {
    return ScreensLayerPorts().PlayerLists().ActiveList() != nullptr &&
           ScreensLayerPorts().PlayerLists().ActiveList()->type == kListQueue &&
           ScreensLayerPorts().PlayerLists().ActiveList()->GetEntryCount() > 0;
}

void CPlayerScreens::RefreshAllCategoryCounts(bool refresh) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended() ||
        ScreensPart().TopListView() == nullptr)
        return;
    // Covers every category, including ones the user has hidden.
    for (int32_t category = 0; category < CPlayerState::kCategoryCount; ++category)
        RefreshCategoryCount(category, refresh);
}

}  // namespace ovix::mp
