// The progress task on the whole GUI (headless, 480x800): a scan's report
// brings the progress widget up in its kind with the count, total and path;
// an idle notice takes the kind over; a report without a path keeps the one
// shown; a suspended interface and a report of kind 0 open nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless_gui_fixture.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "ui/widgets/panels/progress.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {
namespace {

class ProgressUpdateTask : public testing::HeadlessGuiTest {
protected:
    ProgressUpdateTask() : HeadlessGuiTest("progress_update_task") {}

    // Runs the queued progress tasks, as the frame would.
    void RunQueued() {
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player->GetTaskQueue(), kTaskProgressUpdate)) {
            player->RunTask(task);
            ReleaseTask(task);
        }
    }
    ui::ProgressWidget* Widget() {
        return dynamic_cast<ui::ProgressWidget*>(ui::WidgetHost().GetProgressWidget());
    }
};

TEST_F(ProgressUpdateTask, AReportBringsTheWidgetUpWithItsNumbersAndPath) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    struct SCase {
        const char* name;
        bool suspended;
        int32_t kind, value, total;
        const char* path;
        bool shown;
        int32_t mode, count, shownTotal;
        const char* shownPath;
    };
    // One after another on the same player: each row starts from what the
    // rows before it left.
    const SCase cases[] = {
        {"suspended: nothing opens", true, 3, 1, 2, "/m/a", false, 0, 0, 0, nullptr},
        {"kind 0 opens nothing", false, 0, 4, 5, "/m/b", false, 0, 0, 0, nullptr},
        {"a scan report opens it in its kind", false, 3, 12, 4, "/m/c", true, 3, 12, 4, "/m/c"},
        {"a report without a path keeps the path", false, 3, 20, 6, nullptr, true, 3, 20, 6,
         "/m/c"},
        {"kind 0 updates an open widget", false, 0, 25, 7, "/m/d", true, 3, 25, 7, "/m/d"},
    };
    for (const SCase& c : cases) {
        player->SetInterfaceSuspended(c.suspended);
        player->ReportScanProgress(c.kind, c.value, c.total, c.path);
        RunQueued();
        player->SetInterfaceSuspended(false);
        ui::ProgressWidget* widget = Widget();
        ASSERT_EQ(widget != nullptr, c.shown) << c.name;
        if (widget == nullptr) continue;
        EXPECT_EQ(widget->Data()->mode, c.mode) << c.name;
        EXPECT_EQ(widget->Data()->count, c.count) << c.name;
        EXPECT_EQ(widget->Data()->total, c.shownTotal) << c.name;
        ASSERT_NE(widget->Data()->pathText, nullptr) << c.name;
        EXPECT_EQ(*widget->Data()->pathText, c.shownPath) << c.name;
    }
}

TEST_F(ProgressUpdateTask, AnIdleNoticeTakesTheKind) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    ASSERT_NE(player->ShowProgressWidget(0), nullptr);
    ASSERT_NE(Widget(), nullptr);
    ASSERT_TRUE(Widget()->IsNoticeMode());
    player->PostProgressUpdate(2, 7.0f, 9, "list.m3u");
    RunQueued();
    ASSERT_NE(Widget(), nullptr);
    EXPECT_EQ(Widget()->Data()->mode, 2);
    EXPECT_EQ(Widget()->Data()->count, 7);
    EXPECT_EQ(Widget()->Data()->total, 9);
}

}  // namespace
}  // namespace ovix::mp
