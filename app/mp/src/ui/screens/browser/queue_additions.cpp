// Songs joining the play queue from the rows of the browser, the song lists
// and whole lists: at the end of the queue, or right after the track that
// plays.
//
// Threads: the main thread, under the global player lock.
#include <vector>

#include "player/host/screens_part.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {

namespace {

// The songs a row stands for: a song row's own entry, or every entry of the
// list a group row opens (one reference each). A list opened for the moment
// stays open while the songs are copied, since the entries point at its
// folder groups; the release frees the references, then that list.
class CRowSongs {
public:
    CRowSongs(CPlayerScreens& player, IUIPListEntry* row) : player_(player) {
        if (row == nullptr) return;
        if (auto* song = dynamic_cast<UIPListFileEntry*>(row)) {
            Take(song->GetEntry());
            return;
        }
        const auto kind = static_cast<int32_t>(row->kind);
        CPlayList* list = player.ScreensLayerPorts().PlayerLists().FindPlayList(kind, row->itemId);
        if (list == nullptr)
            list = opened_ = player.ScreensLayerPorts().PlayerLists().OpenPlayList(
                kind, row->itemId, false, nullptr);
        if (list == nullptr) return;
        for (PLGroup* group : list->groups)
            for (PLEntry* entry : group->entries) Take(entry);
    }
    ~CRowSongs() {
        for (PLEntry* entry : entries_) entry->release();
        if (opened_ != nullptr)
            player_.ScreensLayerPorts().PlayerLists().ReleasePlayList(opened_, nullptr);
    }
    CRowSongs(const CRowSongs&) = delete;
    CRowSongs& operator=(const CRowSongs&) = delete;
    const std::vector<PLEntry*>& entries() const { return entries_; }

private:
    void Take(PLEntry* entry) {
        if (entry == nullptr) return;
        entry->add_ref();
        entries_.push_back(entry);
    }
    CPlayerScreens& player_;
    CPlayList* opened_ = nullptr;
    std::vector<PLEntry*> entries_;
};

}  // namespace

int32_t CPlayerScreens::AddToQueue(IUIPListEntry* row, uint32_t flags) {
    CPlayList* queue = ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
    if (queue == nullptr) return 0;
    const CRowSongs songs(*this, row);
    if (songs.entries().empty()) return 0;
    if (ScreensLayerPorts().PlayerHost().RowValues().QueueAutoClear) ClearPlayList(queue, true);
    const bool start =
        ScreensLayerPorts().PlayerHost().RowValues().QueueAuto && queue->GetEntryCount() == 0;
    // Each entry is copied, so that the queue outlives the list the row
    // showed; the queue's own random-insert option picks the place, whatever
    // the caller's flags.
    (void)flags;
    uint32_t added = 0;
    for (PLEntry* entry : songs.entries())
        if (queue->AddEntryRandom(entry, true)) ++added;
    if (added == 0) return 0;
    queue->UpdateEntryTitles();
    queue->RebuildIndex();
    ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, start);
    return 1;
}

// Every entry of `list` joins the queue (copied, at the places the
// queue's random-insert option picks; "QueueAutoClear" empties it first);
// with "QueueAuto" a queue that was empty becomes the active list and
// plays. `wasOpen`: the list was open before the caller took it.
void CPlayerScreens::AppendToQueue(CPlayList* list, bool wasOpen) {
    // The entries are copied either way: a list opened for the call goes
    // after it.
    (void)wasOpen;
    CPlayList* queue = ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
    if (list == nullptr || queue == nullptr || list == queue) return;
    std::vector<PLEntry*> entries;
    for (PLGroup* group : list->groups)
        for (PLEntry* entry : group->entries) entries.push_back(entry);
    if (entries.empty()) return;
    if (ScreensLayerPorts().PlayerHost().RowValues().QueueAutoClear) ClearPlayList(queue, true);
    const bool start =
        ScreensLayerPorts().PlayerHost().RowValues().QueueAuto && queue->GetEntryCount() == 0;
    uint32_t added = 0;
    for (PLEntry* entry : entries)
        if (queue->AddEntryRandom(entry, true)) ++added;
    if (added == 0) return;
    queue->UpdateEntryTitles();
    queue->RebuildIndex();
    ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, start);
}

bool CPlayerScreens::InsertAfterCurrent(CPlayList* list) {
    CPlayList* queue = ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, false);
    if (list == nullptr || queue == nullptr || list == queue) return false;
    PLPosition at{};
    const int64_t current = ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
    if (current != 0 && queue->FindEntryPos(at, static_cast<uint64_t>(current)))
        queue->InsertListAfter(at, list, true);
    else
        queue->AppendList(list, true);
    queue->UpdateEntryTitles();
    queue->RebuildIndex();
    return true;
}

void CPlayerScreens::EnqueueNext(IUIPListEntry* row) {
    if (row == nullptr) return;
    CPlayList* queue = ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
    if (queue == nullptr) return;
    const bool start =
        ScreensLayerPorts().PlayerHost().RowValues().QueueAuto && queue->GetEntryCount() == 0;
    PLPosition at;
    const int64_t current = ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
    if (current == 0 || !queue->FindEntryPos(at, static_cast<uint64_t>(current))) {
        AddToQueue(row, 1);
        return;
    }
    const CRowSongs songs(*this, row);
    uint32_t inserted = 0;
    for (PLEntry* entry : songs.entries())
        if (queue->InsertEntry(true, at, entry, true)) ++inserted;
    if (inserted == 0) return;
    queue->UpdateEntryTitles();
    queue->RebuildIndex();
    ScreensLayerPorts().PlayerLists().SelectPlayList(queue, true, start);
}

}  // namespace ovix::mp
