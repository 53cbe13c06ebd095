// Playing from a list as a song row's tap does, over the fixture library:
// without a list or an entry at the position nothing plays; start false
// stops the current track and leaves any other entry alone; start true on
// the current entry asks for play, keeps the entry in a shuffled list's
// history and marks the lists and their positions for saving; a tap that
// comes back while one runs plays nothing. On the whole GUI, a list that
// starts from the library page snaps to the display page when the
// "SwipePlay" option asks for it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "file_lists.h"
#include "headless_gui_fixture.h"
#include "list_test_support.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "player/core/core_part_data.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/gui_build.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/screens/main/swipe.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace play_from_list {

constexpr uint32_t kListsMask = 1u << 17, kListPositionsMask = 1u << 18;

class PlayFromList : public testing::LibraryPlayerTest {
protected:
    void TearDown() override {
        if (current_ != nullptr) {
            player_.PlaybackPart().SetCurrentEntry(nullptr);
            current_->release();
        }
        player_.DiscardAllTasks();
        LibraryPlayerTest::TearDown();
    }
    // The queued commands (id, flags, first argument), oldest first; taken out.
    struct SCommand {
        int32_t id;
        uint32_t flags;
        int32_t a;
        bool operator==(const SCommand&) const = default;
    };
    std::vector<SCommand> TakeCommands() {
        std::vector<SCommand> commands;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskExecuteCommand)) {
            SCommandRecord record;
            if (GetTaskArgs<kTaskExecuteCommand>(task, record))
                commands.push_back({record.command, record.flags, record.first});
            ReleaseTask(task);
        }
        return commands;
    }
    // An album's list (the first by default), active, with its first entry current.
    CPlayList* ActiveAlbum(bool shuffled, std::size_t album = 0) {
        const uint64_t id = (*db_->GetAlbums())[album]->guid;
        CPlayList* list = player_.OpenPlayList(kListAlbum, id, true, nullptr);
        if (list == nullptr) return nullptr;
        if (shuffled) list->SetShuffle(true, true);
        player_.ActivatePlayList(list, false, false);
        current_ = list->GetCurrentEntry();
        if (current_ == nullptr) return nullptr;
        current_->add_ref();
        player_.PlaybackPart().SetCurrentEntry(current_);
        TakeCommands();
        player_.TakeDirtyAreas();
        return list;
    }
    static PLPosition At(CPlayList* list, uint64_t entryId) {
        PLPosition at{};
        EXPECT_TRUE(list->FindEntryPos(at, entryId));
        return at;
    }
    // An entry of the list other than the current one.
    PLEntry* Other(CPlayList* list) {
        for (auto& group : list->groups)
            for (PLEntry* entry : group->entries)
                if (entry != current_) return entry;
        return nullptr;
    }

    PLEntry* current_ = nullptr;
};

TEST_F(PlayFromList, NothingWithoutAListOrAnEntryThere) {
    CPlayList* list = ActiveAlbum(false);
    ASSERT_NE(nullptr, list);
    const PLPosition at = At(list, current_->id);
    EXPECT_FALSE(player_.PlayFromList(true, nullptr, at));
    PLPosition past{list->groups.begin(), (*list->groups.begin())->entries.end()};
    EXPECT_FALSE(player_.PlayFromList(true, list, past));
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_EQ(0u, player_.DirtyAreas());
}

TEST_F(PlayFromList, StartFalseStopsOnlyTheCurrentTrack) {
    CPlayList* list = ActiveAlbum(false);
    ASSERT_NE(nullptr, list);
    PLEntry* other = Other(list);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(player_.PlayFromList(false, list, At(list, other->id)));
    EXPECT_TRUE(TakeCommands().empty()) << "another row with start false does nothing";
    EXPECT_EQ(list->GetCurrentEntry(), current_);

    EXPECT_TRUE(player_.PlayFromList(false, list, At(list, current_->id)));
    EXPECT_EQ((std::vector<SCommand>{{commands::kPause, 1, 1}}), TakeCommands());
    EXPECT_EQ(0u, player_.DirtyAreas() & (kListsMask | kListPositionsMask));
}

TEST_F(PlayFromList, StartTrueOnTheCurrentEntryKeepsItsHistoryAndMarksTheLists) {
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "in order");
        CPlayList* list = ActiveAlbum(shuffled, shuffled ? 1 : 0);
        ASSERT_NE(nullptr, list);
        list->shuffleHistory.clear();
        list->historyNodes.clear();
        list->historyCursor = list->shuffleHistory.end();
        EXPECT_TRUE(player_.PlayFromList(true, list, At(list, current_->id)));
        ASSERT_FALSE(TakeCommands().empty());
        EXPECT_EQ(list->GetCurrentEntry(), current_);
        if (shuffled) {
            ASSERT_FALSE(list->shuffleHistory.empty());
            EXPECT_EQ(current_, list->shuffleHistory.back());
        } else {
            EXPECT_TRUE(list->shuffleHistory.empty());
        }
        EXPECT_EQ(kListsMask | kListPositionsMask,
                  player_.DirtyAreas() & (kListsMask | kListPositionsMask));
        player_.PlaybackPart().SetCurrentEntry(nullptr);
        current_->release();
        current_ = nullptr;
        player_.ActivatePlayList(nullptr, false, false);
    }
}

TEST_F(PlayFromList, ATapBackIntoARunningOnePlaysNothing) {
    CPlayList* list = ActiveAlbum(false);
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(player_.EnterPlayFromList());
    EXPECT_FALSE(player_.PlayFromList(true, list, At(list, current_->id)));
    EXPECT_TRUE(TakeCommands().empty());
    player_.LeavePlayFromList();
    // The guard is down again after every way out.
    EXPECT_TRUE(player_.PlayFromList(true, list, At(list, current_->id)));
    EXPECT_TRUE(player_.EnterPlayFromList());
    player_.LeavePlayFromList();
}

// A list of files that need not exist.
CPlayList* MakeList(uint64_t id, int count) {
    return testing::MakeFileList(id, count, 500 + id * 1000, false);
}

class PlayFromListOnScreen : public testing::HeadlessGuiTest {
protected:
    PlayFromListOnScreen() : HeadlessGuiTest("play_from_list_gui") {}
};

TEST_F(PlayFromListOnScreen, TheSwipePlayOptionMovesToTheDisplayPage) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    gfx::IRenderableGroup* pages = ui::MainScreen().moveLayer;
    ASSERT_NE(nullptr, pages);
    for (const bool swipe : {false, true}) {
        SCOPED_TRACE(swipe ? "SwipePlay on" : "SwipePlay off");
        player->MutableSettings().SwipePlay = swipe;
        util::SetMainScreenOffset(util::PackOffset(-960, 0));  // the library page
        CPlayList* list = MakeList(swipe ? 2 : 1, 5);
        ASSERT_TRUE(player->RegisterPlayList(list));
        // The entry is the current one, paused: the start asks for play.
        player->ActivatePlayList(list, false, false);
        PLEntry* entry = list->GetCurrentEntry();
        ASSERT_NE(nullptr, entry);
        entry->add_ref();
        player->PlaybackPart().SetCurrentEntry(entry);
        PLPosition at{};
        ASSERT_TRUE(list->FindEntryPos(at, entry->id));
        EXPECT_TRUE(player->PlayFromList(true, list, at));
        EXPECT_EQ(swipe, ui::IsMainPageMoving());
        player->PlaybackPart().SetCurrentEntry(nullptr);
        entry->release();
        player->ActivatePlayList(nullptr, false, false);
        player->ReleasePlayList(list, nullptr);
        gfx::IDevice* device = util::PlayerDevice();
        for (int i = 0; i < 625 && device->CountRunningAnimators() != 0; ++i) {
            player->CorePart().SetSharedNow(player->SharedNow() + 16);
            device->Frame();
        }
        EXPECT_EQ(swipe ? -480 : -960, util::MainScreenPage().offset[0]);
    }
}

}  // namespace play_from_list
}  // namespace ovix::mp
