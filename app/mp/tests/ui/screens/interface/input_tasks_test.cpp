// The input task bodies: the tap filter (a small move at 80 ms dropped, at
// 120 ms delivered, the radius scaled), the touch bodies feeding the touch
// pointer through it, the keys posting page and row steps (and the hardware
// key command reaching them), the bodies doing nothing without a focused list
// or while the interface is suspended, and the orientation task laying out
// only a changed layout.
#include "player/tasks/input_tasks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/host/view_size.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "ui/screens/interface/interface_entry_calls.h"

namespace ovix::mp {
namespace {

// The down is fixed at (100, 100), so a row's distance is its point less 100 on each axis: 106,
// 108 is 6 and 8, which makes 10. The rows sit on both limits: exactly 10 px is still dropped,
// while exactly 100 ms is already delivered.
TEST(TapFilter, ASmallMoveSoonAfterTheDownIsDropped) {
    // With this scale an 18 px move counts as 18 x 0.5 = 9, within the 10; with a null scale 11 px
    // is already too far.
    const float half[2] = {0.5f, 0.5f};
    const struct {
        const char* name;
        // A down time of 0 means that no touch is being filtered: the last row moves 1 px after 50
        // ms and is still delivered.
        int64_t down, move;
        int32_t x, y;
        const float* scale;
        bool dropped;
    } cases[] = {
        {"5 px at 80 ms", 1000, 1080, 105, 100, nullptr, true},
        {"5 px at 120 ms", 1000, 1120, 105, 100, nullptr, false},
        {"5 px at 100 ms", 1000, 1100, 105, 100, nullptr, false},
        {"10 px at 80 ms (on the radius)", 1000, 1080, 106, 108, nullptr, true},
        {"11 px at 80 ms", 1000, 1080, 111, 100, nullptr, false},
        {"18 px at half scale is 9", 1000, 1050, 118, 100, half, true},
        {"the filter is over for this touch", 0, 50, 101, 100, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dropped, TapFilterDrops(c.down, 100, 100, c.move, c.x, c.y, c.scale)) << c.name;
}

// The type is a run-time value, so a test can also give a body a node of another type. The caller
// owns the task, and Run releases it.
oxautil::EventObject* TouchTaskOf(uint32_t type, int32_t phase, int32_t x, int32_t y,
                                  int64_t time) {
    oxautil::EventObject* task = MakeTask(type);
    auto* header = static_cast<STaskHeader*>(task->event_data);
    const STouchArgs args = {phase, 0, x, y, time};
    // The arguments lie directly behind the header in event_data, so the copy starts
    // sizeof(STaskHeader) bytes in. A change to that placement must be followed here.
    std::memcpy(reinterpret_cast<std::byte*>(header) + sizeof(STaskHeader), &args, sizeof args);
    return task;
}

class InputTasks : public ::testing::Test {
protected:
    void SetUp() override { player = std::make_unique<CPlayer>(); }
    // The pointer goes first, while the player still exists. In a test that made none it is null,
    // and deleting null does nothing.
    void TearDown() override {
        delete pointer;
        player.reset();
    }
    // Runs a body on a task and releases it.
    void Run(void (CPlayer::*body)(oxautil::EventObject*), oxautil::EventObject* task) {
        (player.get()->*body)(task);
        ReleaseTask(task);
    }
    // Call this only once a touch pointer exists. The counter rises by one for each touch that
    // gets through, so a dropped move shows as an unchanged count.
    uint32_t ChangeCount() {
        ovix::inp::STouchState state{};
        EXPECT_EQ(0u, GetTouchPointer()->GetState(&state, sizeof state));
        return state.changeCount;
    }
    // The queued tasks of a type, taken off the queue.
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxautil::EventQueue::event_list found;
        {
            // The lock covers both the collecting and the unlinking, so the queue cannot change
            // between the two. The nodes returned are off the queue, and the caller must release
            // each of them.
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            queue.collect(type, found);
            for (oxautil::EventObject* t : found) queue.unlink(t);
        }
        return {found.begin(), found.end()};
    }

    std::unique_ptr<CPlayer> player;
    ovix::IDestroyable* pointer = nullptr;
};

TEST_F(InputTasks, MovesPassTheTapFilterOnTheirWayToThePointer) {
    pointer = ui::CreateTouchPointer(nullptr, nullptr);
    ASSERT_NE(nullptr, GetTouchPointer());
    const uint32_t start = ChangeCount();
    // The down is delivered at once and its time is kept for the filter: the moves at 5080 and
    // 5120 are 80 and 120 ms after it.
    Run(&CPlayer::TouchTask, TouchTaskOf(kTaskTouch, kTouchTaskDown, 100, 100, 5000));
    EXPECT_EQ(start + 1, ChangeCount());
    EXPECT_EQ(5000, player->ScreensPart().LastTouchDown().timeStamp);
    Run(&CPlayer::TouchMoveTask, TouchTaskOf(kTaskTouchMove, kTouchTaskMove, 105, 100, 5080));
    EXPECT_EQ(start + 1, ChangeCount()) << "dropped at 80 ms";
    // This is the same point as the dropped move, so only the time differs. Letting it through
    // also sets the kept down time to 0, which ends the filter for this touch.
    Run(&CPlayer::TouchMoveTask, TouchTaskOf(kTaskTouchMove, kTouchTaskMove, 105, 100, 5120));
    EXPECT_EQ(start + 2, ChangeCount()) << "delivered at 120 ms";
    EXPECT_EQ(0, player->ScreensPart().LastTouchDown().timeStamp)
        << "the filter is over for this touch";
    Run(&CPlayer::TouchMoveTask, TouchTaskOf(kTaskTouchMove, kTouchTaskMove, 106, 100, 5121));
    EXPECT_EQ(start + 3, ChangeCount());
    Run(&CPlayer::TouchTask, TouchTaskOf(kTaskTouch, kTouchTaskUp, 106, 100, 5200));
    EXPECT_EQ(start + 4, ChangeCount());
    // A suspended interface takes no touches; a node of another type is not
    // read.
    player->SetInterfaceSuspended(true);
    Run(&CPlayer::TouchTask, TouchTaskOf(kTaskTouch, kTouchTaskDown, 1, 1, 6000));
    player->SetInterfaceSuspended(false);
    // The interface is resumed first, so the node's type alone keeps this down out. The one count
    // below covers both refused tasks.
    Run(&CPlayer::TouchTask, TouchTaskOf(kTaskTouchMove, kTouchTaskDown, 1, 1, 6000));
    EXPECT_EQ(start + 4, ChangeCount());
}

TEST_F(InputTasks, KeysPostPageAndRowSteps) {
    const struct {
        uint64_t key;
        // This is the answer of OnKeyboardKey, which is separate from posting: 37 and 39 are
        // answered true though nothing is queued.
        bool handled;
        uint32_t type;  // 0: nothing posted
        int32_t value;  // the step, or the page-up byte
    } cases[] = {
        {33, true, kTaskListPage, 1},
        {34, true, kTaskListPage, 0},
        {38, true, kTaskListStep, 1},
        {40, true, kTaskListStep, -1},
        {37, true, 0, 0},
        {39, true, 0, 0},
        {65, false, 0, 0},
        {13, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.handled, player->OnKeyboardKey(c.key));
        // Both types are taken for each key, so a post of the wrong type shows up and the next key
        // finds neither in the queue.
        std::vector<oxautil::EventObject*> pages = Take(kTaskListPage);
        std::vector<oxautil::EventObject*> steps = Take(kTaskListStep);
        EXPECT_EQ(c.type == kTaskListPage ? 1u : 0u, pages.size());
        EXPECT_EQ(c.type == kTaskListStep ? 1u : 0u, steps.size());
        if (!pages.empty()) {
            SListPageArgs args{};
            ASSERT_TRUE(GetTaskArgs<kTaskListPage>(pages[0], args));
            EXPECT_EQ(c.value, args.pageUp);
            // The task is not run here; the body stored in its header shows which method it would
            // run.
            EXPECT_TRUE(static_cast<STaskHeader*>(pages[0]->event_data)->body ==
                        BodyOf<&CPlayer::ListPageTask>);
        }
        if (!steps.empty()) {
            SListStepArgs args{};
            ASSERT_TRUE(GetTaskArgs<kTaskListStep>(steps[0], args));
            EXPECT_EQ(c.value, args.step);
            EXPECT_TRUE(static_cast<STaskHeader*>(steps[0]->event_data)->body ==
                        BodyOf<&CPlayer::ListStepTask>);
        }
        for (oxautil::EventObject* t : pages) ReleaseTask(t);
        for (oxautil::EventObject* t : steps) ReleaseTask(t);
    }
    // The hardware-key command's key code goes the same way.
    player->HandleHardwareKey(40);
    std::vector<oxautil::EventObject*> steps = Take(kTaskListStep);
    EXPECT_EQ(1u, steps.size());
    for (oxautil::EventObject* t : steps) ReleaseTask(t);
}

TEST_F(InputTasks, WithoutAFocusedListTheListBodiesDoNothing) {
    EXPECT_EQ(nullptr, player->GetFocusedListView());
    const int32_t phases[] = {1, 0, -1};
    for (int32_t phase : phases) {
        oxautil::EventObject* task = MakeTask(kTaskScroll);
        SScrollArgs args = {phase, 40, 1000};
        SetTaskArgs(TaskPayload<STaskPayload<kTaskScroll>>(task), args);
        Run(&CPlayer::ScrollTask, task);
    }
    // These two go through the player's own posting calls, then are taken off the queue and run by
    // hand, each with the body for its type.
    player->PostListStep(1);
    PostListPage(*player, true);
    for (uint32_t type :
         {static_cast<uint32_t>(kTaskListStep), static_cast<uint32_t>(kTaskListPage)})
        for (oxautil::EventObject* t : Take(type))
            Run(type == kTaskListStep ? &CPlayer::ListStepTask : &CPlayer::ListPageTask, t);
    SUCCEED() << "nothing to scroll, nothing crashed";
}

TEST_F(InputTasks, TheOrientationTaskKeepsTheCodeAndLaysOutOnlyWithAnInterface) {
    // Without an interface nothing is laid out: the layout stays "none".
    oxautil::EventObject* task = MakeTask(kTaskOrientation);
    // The reported code is stored even when nothing can be laid out, so the two getters below
    // differ: 4 against kLayoutNone.
    SetTaskArgs(TaskPayload<STaskPayload<kTaskOrientation>>(task), SOrientationArgs{4});
    Run(&CPlayer::OrientationTask, task);
    EXPECT_EQ(4, player->Orientation());
    EXPECT_EQ(CPlayer::kLayoutNone, player->ScreensPart().LayoutKind());
}

TEST_F(InputTasks, AScreenThatMayNotRotateKeepsItsDockedLayout) {
    // The graphics library comes up before the GUI manager is made and shuts down after its
    // release; the end of the test undoes the steps in reverse.
    const gfx::SInitParams params = {};
    ASSERT_EQ(0u, gfx::Initialize(&params, sizeof params));
    auto* gui = new gfx::CGUIManager();
    player->ScreensPart().GuiRoot().Attach(gui);
    const struct {
        const char* name;
        bool autoRotate, docked;
        // Here 3 is portrait and 4 is landscape. With rotation off, only the docked side is laid
        // out unless forced: docked landscape refuses 3 and takes 4.
        int32_t layout;
        bool force;
        int32_t expected;
    } cases[] = {
        {"rotation off, docked landscape: a portrait report changes nothing", false, true, 3, false,
         CPlayer::kLayoutNone},
        {"rotation off, docked landscape: landscape is laid out", false, true, 4, false, 4},
        {"rotation off, docked portrait: landscape changes nothing", false, false, 4, false,
         CPlayer::kLayoutNone},
        {"forced: any layout", false, false, 4, true, 4},
        {"rotation on: the report holds", true, false, 4, false, 4},
        {"rotation on: portrait", true, true, 3, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from kLayoutNone, so finding that value afterwards means nothing was
        // laid out. Without this the 4 left by the second row would fail the third.
        player->ScreensPart().ForgetLayout();
        player->MutableSettings().AutoRotate = c.autoRotate;
        player->MutableSettings().RotateDockLandscape = c.docked;
        player->ApplyOrientationLayout(c.layout, c.force);
        EXPECT_EQ(c.expected, player->ScreensPart().LayoutKind());
    }
    player->ScreensPart().GuiRoot().Drop();
    gui->Release();
    gfx::Shutdown();
}

}  // namespace
}  // namespace ovix::mp
