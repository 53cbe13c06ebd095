// The top strip's enqueue item over the fixture library: the playing track
// joins the play queue once per press, the queue is not played for it, and
// without a current track nothing is added. The ReplayGain item opens the
// ReplayGain set-up through its entry, the removal item the removal of the
// current track (none without one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_test_support.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/screens/main/main_screen_calls.h"

namespace ovix::mp {
namespace {

// The top strip's item that puts the current track into the queue.
constexpr uint32_t kEnqueueItem = 6;
constexpr uint64_t kQueue = 6;
constexpr uint32_t kReplayGainItem = 3;
constexpr uint32_t kRemoveItem = 8;

// The ReplayGain set-up's class as the entry reaches it: counted, not made.
int g_replayGainDialogs = 0;
IDialogWindow* CountReplayGainDialog(IGUIWindowData*, const void*) {
    ++g_replayGainDialogs;
    return nullptr;
}

// The removal dialog's class as the entry reaches it: counted, not made.
int g_removalDialogs = 0;
IDialogWindow* CountRemovalDialog(IGUIWindowData*, const void*) {
    ++g_removalDialogs;
    return nullptr;
}

class TopCtrlItems : public testing::LibraryPlayerTest {
protected:
    // The ids the play queue holds, in its order.
    std::vector<uint64_t> Queued() {
        std::vector<uint64_t> ids;
        CPlayList* queue = player_.FindPlayList(kListQueue, kQueue);
        if (queue == nullptr) return ids;
        PLPosition at;
        for (bool more = queue->FirstPosition(at); more; more = queue->NextPosition(at, at))
            if (PLEntry* entry = queue->EntryAt(at)) ids.push_back(entry->id);
        return ids;
    }
};

TEST_F(TopCtrlItems, EnqueuePutsThePlayingTrackIntoTheQueue) {
    // The album of the library's first song, as sqlite3 finds it.
    const uint64_t song =
        std::stoull(Ask("SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1"));
    const uint64_t album = std::stoull(Ask("SELECT album FROM plist_music_details WHERE guid = " +
                                           std::to_string(static_cast<int64_t>(song))));
    CPlayList* list = player_.OpenPlayList(kListAlbum, album, true, nullptr);
    ASSERT_NE(list, nullptr);
    player_.ActivatePlayList(list, false, false);

    // Nothing current: nothing joins.
    OnTopCtrlItem(player_, kEnqueueItem, false, false);
    EXPECT_TRUE(Queued().empty());

    PLPosition at;
    ASSERT_TRUE(list->FindEntryPos(at, song));
    player_.PlaybackPart().SetCurrentEntry(list->EntryAt(at));
    OnTopCtrlItem(player_, kEnqueueItem, false, false);
    EXPECT_EQ(Queued(), std::vector<uint64_t>{song});
    // The album plays on: the queue was not made the active list.
    EXPECT_EQ(player_.ActiveList(), list);
    player_.PlaybackPart().SetCurrentEntry(nullptr);
}

TEST_F(TopCtrlItems, TheReplayGainItemOpensItsSetUp) {
    RegisterDialogClass("RG-SETUP", &CountReplayGainDialog);
    g_replayGainDialogs = 0;
    OnTopCtrlItem(player_, kReplayGainItem, false, false);
    OnTopCtrlItem(player_, kReplayGainItem, true, false);
    RegisterDialogClass("RG-SETUP", nullptr);
    EXPECT_EQ(2, g_replayGainDialogs) << "a press and a long press";
}

TEST_F(TopCtrlItems, TheRemovalItemAsksAboutTheCurrentTrackOnly) {
    RegisterDialogClass("ENTRY-REMOVE", &CountRemovalDialog);
    g_removalDialogs = 0;
    OnTopCtrlItem(player_, kRemoveItem, false, false);
    EXPECT_EQ(0, g_removalDialogs) << "nothing is current";
    const uint64_t song =
        std::stoull(Ask("SELECT guid FROM plist_music_details ORDER BY guid LIMIT 1"));
    const uint64_t album = std::stoull(Ask("SELECT album FROM plist_music_details WHERE guid = " +
                                           std::to_string(static_cast<int64_t>(song))));
    CPlayList* list = player_.OpenPlayList(kListAlbum, album, true, nullptr);
    ASSERT_NE(list, nullptr);
    player_.ActivatePlayList(list, false, false);
    PLPosition at;
    ASSERT_TRUE(list->FindEntryPos(at, song));
    player_.PlaybackPart().SetCurrentEntry(list->EntryAt(at));
    OnTopCtrlItem(player_, kRemoveItem, false, false);
    player_.PlaybackPart().SetCurrentEntry(nullptr);
    RegisterDialogClass("ENTRY-REMOVE", nullptr);
    EXPECT_EQ(1, g_removalDialogs);
}

}  // namespace
}  // namespace ovix::mp
