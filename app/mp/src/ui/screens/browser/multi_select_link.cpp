/*
 * Answers the multi-selection dialog's questions and carries out its actions by forwarding them to
 * the player's screens, its lists, the library database and the platform. One host object, held at
 * file scope and bound to a player, is registered through SetMultiSelectHost. Removals follow a
 * fixed order: open the list, remove the entries, renew titles and index once, then finish.
 * Additions go through the player's own EnqueueSelection, which also ends selection mode.
 */
#include "ui/screens/browser/multi_select_link.h"

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "player/core/process_services.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "playlists/song_removal.h"
#include "ui/library/multi_select_host.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/host_install.h"
#include "util/places/url_coding.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// The platform's share feature, and the standard queue's id.
constexpr uint32_t kShareFeature = 0;

class CPlayerMultiSelectHost final : public IMultiSelectHost {
public:
    explicit CPlayerMultiSelectHost(CPlayerScreens& player) : player_(player) {}

    // Both values stay 0 without a current layer. A bound list's own type and id win over those of
    // the item that opened the layer.
    void CurrentList(int32_t& kind, uint64_t& id) override {
        kind = 0;
        id = 0;
        CPlayerState::SBrowserLayer* layer = player_.GetCurrentBrowserLayer();
        if (layer == nullptr) return;
        if (CPlayList* list = layer->list.get()) {
            kind = static_cast<int32_t>(list->type);
            id = list->id;
            return;
        }
        kind = static_cast<int32_t>(layer->itemKind);
        id = layer->itemId;
    }
    // Returns a copy in the selection's order, so the caller's items survive the selection being
    // changed or ended. While the mode is off the answer is empty, whatever is still ticked.
    std::vector<SSelectionItem> Selection() override {
        if (!player_.ScreensPart().MultiSelectOn()) return {};
        const auto& selected = player_.ScreensPart().SelectedItems();
        return std::vector<SSelectionItem>(selected.begin(), selected.end());
    }
    bool IsMultiSelectOn() override { return player_.ScreensPart().MultiSelectOn(); }
    void SetMultiSelectMode(bool on) override { player_.SetMultiSelectMode(on); }

    bool QueueOption() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptQueue;
    }
    bool PlaylistOption() override {
        return player_.ScreensLayerPorts().PlayerHost().Settings().OptPlaylist;
    }
    bool RatingOption() override {
        return player_.ScreensLayerPorts().PlayerHost().RowValues().Rating;
    }
    bool CanShare() override { return util::GetPlatformFeature(kShareFeature) != 0; }
    bool IsQueueActive() override { return player_.IsQueueActive(); }

    // The answer tells whether a queue was found, not how many entries were added.
    bool Enqueue(bool clear, bool after_playing) override {
        CPlayList* queue =
            player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
        if (queue == nullptr) return false;
        // Passing false leaves a playing queue's sound running. Clearing has to precede the
        // addition: an emptied active queue gives after_playing no place to insert at, so the
        // items are simply added, and with QueueAuto set playback may start once it is filled.
        if (clear) player_.ClearPlayList(queue, false);
        player_.EnqueueSelection(queue, after_playing);
        return true;
    }
    void Dequeue(const std::vector<uint64_t>& entry_ids) override {
        CPlayList* queue = nullptr;
        OpenQueueForRemoval(queue);
        if (queue == nullptr) return;
        // Titles and index are renewed after the loop, once for the whole batch instead of once
        // per entry.
        for (uint64_t id : entry_ids) RemoveFromQueue(queue, id);
        queue->UpdateEntryTitles();
        queue->RebuildIndex();
        FinishQueueRemoval(queue);
    }
    void RemoveFromList(int32_t kind, uint64_t id,
                        const std::vector<uint64_t>& entry_ids) override {
        SListRemoval record;
        record.kind = static_cast<uint32_t>(kind);
        record.listId = id;
        OpenListForRemoval(record);
        if (record.list == nullptr) return;
        // The qualified name is needed: inside the class the method of the same name hides the
        // free function.
        for (uint64_t entry : entry_ids) ovix::mp::RemoveFromList(record, entry);
        record.list->UpdateEntryTitles();
        record.list->RebuildIndex();
        FinishListRemoval(record);
    }
    void ShowAddToPlaylist() override { ShowAddToPlaylistFor(player_, 0, 0, 0); }
    // On false the caller's string is left as it was, since it is cleared only after a path was
    // found.
    bool ShareReference(uint64_t track_id, std::string& out) override {
        CDb* db = GetPlayerDatabase();
        std::string path;
        if (db == nullptr || !db->GetTrackFilePath(track_id, path) || path.empty()) return false;
        std::string real;
        CUniString<std::string> view(real);
        // A path that does not resolve as a virtual one is shared as the database stores it.
        const std::string local = fs::ResolveVirtualPath(view, path.c_str()) ? real : path;
        out.clear();
        util::UrlEncode(out, local.data(), local.size(), false);
        return true;
    }
    void ShareFiles(const std::string& text) override { platform::ShareFiles(text.c_str()); }
    std::vector<uint64_t> ListEntryIds(int32_t kind, uint64_t id) override {
        std::vector<uint64_t> ids;
        CollectListEntryIds(static_cast<uint32_t>(kind), id, ids);
        return ids;
    }
    void SetTrackRating(uint64_t track_id, int32_t rating) override {
        player_.ScreensLayerPorts().PlayerLists().SetTrackRating(track_id, rating, true);
    }
    void Toast(const char* image) override { player_.ScreensLayerPorts().PostToast(0, image); }

private:
    // Not owned: the player must outlive this host, so the host is to be removed before the player
    // goes.
    CPlayerScreens& player_;
};

std::unique_ptr<CPlayerMultiSelectHost> g_multiSelectHost;

}  // namespace

void InstallMultiSelectHost(CPlayerScreens* player) {
    ReinstallHost(g_multiSelectHost, &SetMultiSelectHost, player);
}

}  // namespace ovix::mp
