/*
 * Carries out what the group dialogs ask of the player: each call is passed on to the player's
 * lists, its equaliser or the library database, and most actions end by refreshing the browser or
 * showing a notice. A group is named by kind and id, and the queue actions turn that pair into a
 * play list through SGroupList, which borrows a list that is already open or opens one for the
 * length of the call. Database work is skipped when the library has no database open. One host
 * object exists at a time, held in g_groupDialogsHost and replaced or removed through
 * InstallGroupDialogsHost.
 */
#include "ui/screens/browser/group_dialog_link.h"

#include <memory>
#include <string>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "ui/library/group_dialogs_host.h"
#include "ui/screens/browser/host_install.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Notice 8 shows the cancel icon.
constexpr int32_t kGroupRefusalNotice = 8;
// The player's command that moves playback to the next track.
constexpr int32_t kNextTrackCommand = 2;
// Library kinds of the equaliser bindings.
constexpr int32_t kBindGenre = 3, kBindAlbum = 5, kBindFolder = 9;

class CPlayerGroupDialogsHost final : public IGroupDialogsHost {
public:
    explicit CPlayerGroupDialogsHost(CPlayerScreens& player) : player_(player) {}

    bool IsQueueOptionOn() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptQueue;
    }
    bool IsPlaylistOptionOn() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptPlaylist;
    }
    bool IsRatingOptionOn() override {
        return player_.ScreensLayerPorts().PlayerHost().RowValues().Rating;
    }
    bool IsComposerCategoryOn() override {
        // The composers' browser category.
        return player_.ScreensLayerPorts().PlayerHost().CategoryShown(2);
    }
    // False as well when a queue exists but another list is active, or when the active queue is
    // empty.
    bool IsQueueActiveWithEntries() override {
        CPlayList* active = player_.ScreensLayerPorts().PlayerLists().ActiveList();
        return active != nullptr && active->type == kListQueue && active->GetEntryCount() != 0;
    }

    // Both lists are settled before anything changes, so a group that cannot be opened leaves the
    // queue as it was, even with `clear` set. The queue itself is refused as the group: clearing
    // it first would empty the very list to be added.
    bool EnqueueGroup(int32_t kind, uint64_t id, bool clear) override {
        CPlayList* queue =
            player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
        if (queue == nullptr) return false;
        SGroupList group(player_, kind, id);
        if (group.list == nullptr || group.list == queue) return false;
        if (clear) {
            queue->Clear();
            queue->UpdateKey();
            // The saved position belongs to the entries just removed, so it goes with them;
            // without a database the queue is still cleared and filled.
            if (CDb* db = ListsHost().LibraryDatabase())
                db->DeleteListProgress(kListQueue, kQueueListId, 0);
        }
        queue->AddList(group.list, true);
        queue->UpdateEntryTitles();
        queue->RebuildIndex();
        player_.ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, false);
        player_.ScreensLayerPorts().PostToast(0, "button_addqueue_sel.png");
        return true;
    }

    bool EnqueueGroupNext(int32_t kind, uint64_t id) override {
        if (player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, false) ==
            nullptr)
            return false;
        SGroupList group(player_, kind, id);
        if (!player_.InsertAfterCurrent(group.list)) return false;
        player_.ScreensLayerPorts().PostToast(0, "button_addqueue_next_sel.png");
        return true;
    }

    // False means nothing was removed: there is no queue, the group has no list, or the group is
    // the queue itself.
    bool DequeueGroup(int32_t kind, uint64_t id) override {
        CPlayList* queue =
            player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, false);
        if (queue == nullptr) return false;
        SGroupList group(player_, kind, id);
        if (group.list == nullptr || group.list == queue) return false;
        // The playing track goes first when it is the group's: playback
        // moves on (the queued next-track command) before it leaves.
        const int64_t current = player_.ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        PLPosition at{};
        // The skip is for playback from the queue. If the same track plays from an album's list,
        // the active list is not the queue and playback is left alone; an id of 0 is not looked up
        // in the group.
        if (player_.ScreensLayerPorts().PlayerLists().ActiveList() == queue && current != 0 &&
            group.list->FindEntryPos(at, static_cast<uint64_t>(current)))
            player_.ScreensLayerPorts().QueueCommand(kNextTrackCommand, 0, 0);
        queue->RemoveEntriesOf(group.list);
        queue->RebuildIndex();
        player_.ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, false);
        player_.ScreensLayerPorts().PostToast(0, "button_delqueue_sel.png");
        return true;
    }

    void ToggleMultiSelect() override {
        player_.SetMultiSelectMode(!player_.ScreensPart().MultiSelectOn());
    }

    bool BindCurrentEqPreset(int32_t kind, uint64_t id) override {
        SEqBinding binding;
        player_.ScreensLayerPorts().PlayerDsp().BindEqPreset({kind, static_cast<int64_t>(id)},
                                                             &binding);
        player_.RefreshBrowserRow();
        return true;
    }

    // The kind picks the call: 5 with id 12 unbinds album 12. A kind other than 3, 5 or 9 unbinds
    // nothing, though the row is still refreshed.
    void UnbindEqPreset(int32_t kind, uint64_t id) override {
        CDb* db = ListsHost().LibraryDatabase();
        if (db == nullptr) return;
        if (kind == kBindGenre) db->UnbindGenreEqPreset(id);
        if (kind == kBindAlbum) db->UnbindAlbumEqPreset(id);
        if (kind == kBindFolder) db->UnbindFolderEqPreset(id);
        player_.RefreshBrowserRow();
    }

    bool RenamePlaylist(uint64_t id, const std::u16string& name) override {
        std::string utf8;
        // The size counts UTF-16 units, not characters or bytes: "é" is one unit here and two
        // bytes in `utf8`.
        util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(name.c_str()), name.size());
        player_.RenamePlaylist(id, utf8.c_str());
        return true;
    }

    // The rating serves as the list's id too: for 4, the open list (kListRating, 4) is emptied,
    // its progress row deleted, and then rating 4 cleared in the database. With no database the
    // open list is left untouched, so the screen and the library stay in step.
    void ClearRating(uint64_t rating) override {
        CDb* db = ListsHost().LibraryDatabase();
        if (db == nullptr) return;
        // The open rating list is emptied; its saved position goes either way.
        if (CPlayList* open =
                player_.ScreensLayerPorts().PlayerLists().FindPlayList(kListRating, rating)) {
            open->Clear();
            open->UpdateKey();
        }
        db->DeleteListProgress(kListRating, rating, 0);
        db->ClearRating(static_cast<int32_t>(rating));
        player_.RefreshCategoryById(kListRating, true);
    }

    // `new_path` serves the log line alone; the lookup of the old rows goes by `id`.
    void PlaylistFileRenamed(uint64_t id, const std::string& new_path) override {
        CDb* db = ListsHost().LibraryDatabase();
        if (db == nullptr) return;
        // The old file's rows go; the refresh of the sources finds the list
        // again under its new name.
        db->DeleteExtPlaylist(id, true, false);
        Log("playlists: renamed to " + new_path);
        ScheduleSourceRefreshBatch(true, 0, true, 0);
        player_.RefreshBrowserList(kListPlaylistFile);
    }

    void RefreshCategory(int32_t kind) override { player_.RefreshCategoryById(kind, true); }

    // The media server is notified whether or not the group is open. A list that is not open is
    // not opened just to be sorted.
    void OnGroupSetupStored(int32_t kind, uint64_t id) override {
        ListsHost().NotifyMediaServerContent();
        if (CPlayList* open = player_.ScreensLayerPorts().PlayerLists().FindPlayList(kind, id))
            player_.ResortPlayList(open);
    }

    // The cause goes to the log; the notice on screen carries just the icon.
    void Refuse(const std::string& cause) override {
        Log(cause);
        player_.ScreensLayerPorts().PostToast(kGroupRefusalNotice, "icon_cancel.png");
    }

private:
    static void Log(const std::string& line) {
        // The line is an argument to "%s", not the format itself, so a path such as "100%
        // live.m3u" is logged as it stands. Without a logger the line is dropped.
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "MP", "%s", line.c_str());
    }

    // The group's list: the open one, else one opened for the call and
    // released with it.
    struct SGroupList {
        // `opened` records who must release the list. If album 7 is already open, FindPlayList
        // returns it, `opened` stays false and the destructor leaves it alone; otherwise the list
        // opened here is released when the calling method returns. `list` stays null when opening
        // fails, and then nothing is released.
        SGroupList(CPlayerScreens& p, int32_t kind, uint64_t id) : player(p) {
            list = player.ScreensLayerPorts().PlayerLists().FindPlayList(kind, id);
            if (list == nullptr) {
                list =
                    player.ScreensLayerPorts().PlayerLists().OpenPlayList(kind, id, false, nullptr);
                opened = list != nullptr;
            }
        }
        ~SGroupList() {
            if (opened) player.ScreensLayerPorts().PlayerLists().ReleasePlayList(list, nullptr);
        }
        // A copy would carry the same `opened` flag and release the list a second time.
        SGroupList(const SGroupList&) = delete;
        SGroupList& operator=(const SGroupList&) = delete;
        CPlayerScreens& player;
        CPlayList* list = nullptr;
        bool opened = false;
    };

    // Held by reference, not owned: the host has to be removed before the player is destroyed.
    CPlayerScreens& player_;
};

std::unique_ptr<CPlayerGroupDialogsHost> g_groupDialogsHost;

}  // namespace

// ReinstallHost unsets the old host before destroying it, so the dialogs are not left pointing at
// a deleted object. A second call with a player therefore replaces the first host.
void InstallGroupDialogsHost(CPlayerScreens* player) {
    ReinstallHost(g_groupDialogsHost, &SetGroupDialogsHost, player);
}

}  // namespace ovix::mp
