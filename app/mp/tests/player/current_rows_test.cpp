// The rows that show the current track, list upkeep after a change, and the
// interface going in and out of its suspended state.
#include <gtest/gtest.h>

#include <vector>

#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {
namespace {

// Values the bus handler received, in order of arrival. It has file scope because the handler is a
// plain function and ignores its first argument, so a test that reads it must clear it before
// subscribing.
std::vector<int64_t> g_suspended;

void OnSuspended(void*, const void* argument) {
    g_suspended.push_back(static_cast<const SEventArg*>(argument)->value);
}

// Two entries with ids 42 and 7 share one album list, and rows are bound to them by id. The
// fixture keeps its own pointers to both entries until TearDown, so tests can compare reference
// counts even after a row has let go.
class CurrentRows : public ::testing::Test {
protected:
    void SetUp() override {
        entry_ = new PLEntry();
        entry_->id = 42;
        other_ = new PLEntry();
        other_->id = 7;
        list_.type = kListAlbum;
        list_.AddEntry(entry_, false);
        list_.AddEntry(other_, false);
        list_.RebuildIndex();
        list_.Rewind();
    }
    void TearDown() override {
        // The player lets go of the current entry first, while the fixture still holds it.
        player_.PlaybackPart().SetCurrentEntry(nullptr);
        entry_->release();
        other_->release();
    }
    // Binds a row (without graphics) to the entry of that id.
    void BindTo(UIPListFileEntry& row, uint64_t id) {
        PLPosition at{};
        // A failed ASSERT leaves only this helper: the row stays unbound and the calling test runs
        // on.
        ASSERT_TRUE(list_.FindEntryPos(at, id));
        row.Bind(&list_, at.group, at.entry, *at.entry);
    }
    CPlayer player_;
    CPlayList list_;
    PLEntry* entry_ = nullptr;
    PLEntry* other_ = nullptr;
};

TEST_F(CurrentRows, RowsOfTheCurrentTrackAreMarkedAndFollowIt) {
    UIPListFileEntry none, a, b, other;
    BindTo(a, 42);
    BindTo(b, 42);
    BindTo(other, 7);

    // Nothing current: no id, nothing marked.
    EXPECT_EQ(player_.GetCurrentTrackId(), 0);
    // The row `none` was never bound. It must not be filed under id 0, which is also what
    // GetCurrentTrackId gives when nothing is current.
    for (UIPListFileEntry* row : {&none, &a, &b, &other}) player_.RegisterFileRow(row);
    EXPECT_TRUE(player_.ScreensPart().CurrentRows().empty());
    EXPECT_TRUE(player_.ScreensPart().RowsOf(0).empty());
    EXPECT_EQ(player_.ScreensPart().RowsOf(42).size(), 2u);

    player_.PlaybackPart().SetCurrentEntry(entry_);
    player_.PlaybackPart().SetPlaying(true);
    player_.RefreshNowPlayingRows();
    EXPECT_EQ(player_.ScreensPart().CurrentRows(), (std::vector<UIPListFileEntry*>{&a, &b}));
    EXPECT_TRUE(a.ShowsPlaying() && a.PlayState() == 1);
    EXPECT_FALSE(other.ShowsPlaying());

    // A row registered twice and unregistered once is gone.
    player_.RegisterFileRow(&a);
    // The registrations for 42 are now a, b and a again. One unregister takes out both of a's,
    // leaving b alone.
    EXPECT_EQ(player_.ScreensPart().RowsOf(42).size(), 3u);
    player_.UnregisterFileRow(&a);
    EXPECT_EQ(player_.ScreensPart().RowsOf(42), std::vector<UIPListFileEntry*>{&b});
    EXPECT_EQ(player_.ScreensPart().CurrentRows(), std::vector<UIPListFileEntry*>{&b});
    player_.UnregisterFileRow(&b);
    EXPECT_TRUE(player_.ScreensPart().RowsOf(42).empty());

    // Rows of a list that goes let go of its entries.
    const int32_t before = other_->ref_count();
    // Only the row's hold on the entry may go here, hence a drop of exactly one.
    player_.DetachRowsOfList(&list_);
    EXPECT_EQ(other.GetList(), nullptr);
    EXPECT_EQ(other.GetEntry(), nullptr);
    EXPECT_EQ(other_->ref_count(), before - 1);
    // The rows are locals and the player outlives them, so they are unregistered before they go
    // out of scope.
    player_.UnregisterFileRow(&other);
    player_.UnregisterFileRow(&none);
}

TEST_F(CurrentRows, AnEmptiedActiveListIsLeftAnotherEmptyListIsNot) {
    CPlayList empty;
    empty.type = kListAlbum;
    player_.SetActiveList(&list_);
    player_.SelectPlayList(&empty, false, false);
    EXPECT_EQ(player_.ActiveList(), &list_);
    list_.Clear();
    // Now the emptied list is itself the active one, so selecting it leaves no active list.
    player_.SelectPlayList(&list_, false, false);
    EXPECT_EQ(player_.ActiveList(), nullptr);
}

TEST_F(CurrentRows, SuspendingDropsStaleInputAndIsAnnounced) {
    g_suspended.clear();
    player_.SubscribeOnBus("DEVENT_TYPE__UI_SUSPENDED", &OnSuspended);
    // Neither task is run, so both are still queued when the suspension comes.
    player_.PostTask(MakeTaskOf<kTaskTouch>(nullptr));
    player_.PostTask(MakeTaskOf<kTaskScroll>(nullptr));

    player_.SetUiSuspended(true, 0);
    EXPECT_TRUE(player_.InterfaceSuspended());
    EXPECT_EQ(posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskTouch), nullptr);
    EXPECT_EQ(posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskScroll), nullptr);

    // The GUI's own release keeps the interface suspended; the application's
    // return brings it back.
    player_.SetUiSuspended(false, -1);
    EXPECT_TRUE(player_.InterfaceSuspended());
    player_.SetUiSuspended(false, 1);
    EXPECT_FALSE(player_.InterfaceSuspended());
    // Three calls, three events: the release with -1 also announces 0, although the interface
    // stays suspended after it.
    EXPECT_EQ(g_suspended, (std::vector<int64_t>{1, 0, 0}));
}

}  // namespace
}  // namespace ovix::mp
