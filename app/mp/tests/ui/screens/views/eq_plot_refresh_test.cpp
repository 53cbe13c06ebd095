// The equaliser plot's curve switch as the player posts it: switched on, the
// refresh runs after a millisecond; switched off, after ten seconds; a
// later switch replaces the queued refresh, so one runs, with the last
// word. Without the interface the refresh does nothing.
#include <gtest/gtest.h>

#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

TEST(EqPlotRefresh, TheSwitchPostsOneRefreshWithItsDelay) {
    CPlayer player;
    player.MutableSettings().BodePlotSpec = false;
    player.SetBodePlotSpec(true);
    player.SetBodePlotSpec(false);
    player.SetBodePlotSpec(true);
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskEqControls);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->delay, 1u);
    bool on = false;
    ASSERT_TRUE(GetTaskArgs<kTaskEqControls>(task, on));
    EXPECT_TRUE(on);
    EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskEqControls), nullptr);
    // No interface: the body leaves everything as it is.
    player.RunTask(task);
    player.ReleaseTask(task);

    player.SetBodePlotSpec(false);
    task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskEqControls);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->delay, 10000u);
    player.ReleaseTask(task);
    player.DiscardAllTasks();
}

}  // namespace
}  // namespace ovix::mp
