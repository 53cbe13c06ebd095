// The steady check over the whole GUI on a headless OpenGL ES context: the
// refreshes a start queues with a delay of a second or more that change
// nothing (the volume sliders' refresh at an unchanged level, the wake
// lock's update, the lists refresh asked before the browser was built, whose
// main-list part has no list to refresh) and the recorder's listing of its
// inputs leave the picture steady while they wait; the same refreshes that would change the
// picture, and the lists refresh that may, keep it unsteady, and so does library work on its way (a
// reload and the views' refresh after it, an update held back).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/start/start_services.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "uikit/image_items.h"

namespace ovix::mp {
namespace {

// The system volume the platform callback answers with (the host's mixer).
std::atomic<float> g_systemVolume{1.0f};
float SystemVolume() { return g_systemVolume.load(); }

// Half a second of frames: the refreshes wait a second or more.
constexpr int kMostFrames = 30;

class SteadyPicture : public testing::HeadlessGuiTest {
protected:
    SteadyPicture() : HeadlessGuiTest("steady-picture") {}
    void TearDown() override {
        SetPlatformCallback(kCallbackGetSystemVolume, nullptr);
        if (player != nullptr) player->DiscardAllTasks();
        HeadlessGuiTest::TearDown();
    }
    void Build() {
        player->StartValues().resourcesFolder = KESTROVPX_BUILT_DIR;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
    }
    // Frames as the player's frame runs them at 60 a second: the tasks due
    // (16 ms of their delays pass a frame), the windows' events, the
    // drawing; until the picture is steady, at most `most` (fewer than a
    // second's worth leave the refreshes above queued); whether it became
    // steady.
    bool FramesUntilSteady(int most) {
        for (int i = 0; i < most; ++i) {
            if (APP_IsSteady()) return true;
            RunFrame();
        }
        return APP_IsSteady();
    }
    // One frame as above, steady or not.
    void RunFrame() {
        player->TaskQueue().RunPendingTasks(
            16, [this](oxautil::EventObject* task) { return InvokeTaskBody(*player, task); });
        player->GuiRoot()->UpdateWindows(16);
        util::PlayerDevice()->Frame();
    }
    bool Queued(uint32_t type) {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        return queue.find(type) != nullptr;
    }
    // Drops the queued tasks of `type` unrun.
    void Drop(uint32_t type) {
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player->GetTaskQueue(), type))
            ReleaseTask(task);
    }
};

TEST_F(SteadyPicture, RefreshesThatChangeNothingLeaveThePictureSteady) {
    Build();
    player->PostVolumeWidgetRefresh(0);
    player->PostWakeLockUpdate();
    // The start's lists refresh with its main-list part, asked before the
    // browser was built.
    player->PostListsRefresh(false, true, false);
    player->ScreensPart().CountBrowserBuild();
    EXPECT_TRUE(FramesUntilSteady(kMostFrames));
    for (uint32_t type : {kTaskVolumeWidget, kTaskWakeLock, kTaskListsRefresh}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(Queued(type));
    }
}

// The recorder's set-up, finished at the start, lists its inputs in a frame
// after the first (into the log, choosing one): the picture is steady while
// that listing waits.
TEST_F(SteadyPicture, TheRecordersListingOfItsInputsLeavesThePictureSteady) {
    Build();
    ASSERT_TRUE(FramesUntilSteady(kMostFrames));
    CreateRecorder();
    FinishRecorderSetup();
    // Only what is due now: the set-up's first hop, which queues the listing
    // for the next frame.
    player->TaskQueue().RunPendingTasks(
        0, [this](oxautil::EventObject* task) { return InvokeTaskBody(*player, task); });
    EXPECT_TRUE(Queued(kTaskCall));
    EXPECT_TRUE(APP_IsSteady());
    Drop(kTaskCall);
    DestroyRecorder();
}

// The control point's idle check, queued minutes ahead while a chooser of
// network devices is open, only queues itself again: the chooser's picture
// is steady while it waits.
TEST_F(SteadyPicture, TheIdleCheckUnderAChooserLeavesThePictureSteady) {
    Build();
    ASSERT_TRUE(FramesUntilSteady(kMostFrames));
    player->ScreensPart().UpnpChoosers().NoteOpened();
    player->PostNetOutputRestart(false, true, false);
    EXPECT_TRUE(FramesUntilSteady(kMostFrames));
    EXPECT_TRUE(Queued(kTaskNetOutputRestart));
    Drop(kTaskNetOutputRestart);
    player->ScreensPart().UpnpChoosers().NoteClosed();
}

// Each case queues one refresh that does change the picture once the
// screen was steady: the picture is no longer steady while it waits.
struct SDrawingRefresh {
    const char* name;
    std::function<void(CPlayer&)> queue;
};

TEST_F(SteadyPicture, RefreshesThatChangeThePictureKeepItUnsteady) {
    const std::vector<SDrawingRefresh> cases = {
        // Asked after the browser was built: the refresh rebuilds the views.
        {"lists refresh after the build",
         [](CPlayer& p) { p.PostListsRefresh(false, false, false); }},
        // The art starts again (its fade).
        {"lists refresh with the art",
         [](CPlayer& p) {
             p.PostListsRefresh(false, false, true);
             // Built since this ask, so only the art is left to draw.
             p.ScreensPart().CountBrowserBuild();
         }},
        // The control point's idle check with no chooser open may stop it;
        // a restart with one open starts it again.
        {"idle check without a chooser",
         [](CPlayer& p) { p.PostNetOutputRestart(false, true, false); }},
        {"restart with a chooser",
         [](CPlayer& p) {
             p.ScreensPart().UpnpChoosers().NoteOpened();
             p.PostNetOutputRestart(true, true, false);
         }},
        // The system volume moved since the sliders were set.
        {"volume refresh of a moved level",
         [](CPlayer& p) {
             g_systemVolume.store(0.5f);
             SetPlatformCallback(kCallbackGetSystemVolume,
                                 reinterpret_cast<PlatformCallback>(&SystemVolume));
             p.DspPart().SetVolumeLevel(1.0f);
             p.PostVolumeWidgetRefresh(0);
         }},
    };
    Build();
    for (const SDrawingRefresh& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FramesUntilSteady(kMostFrames));
        c.queue(*player);
        EXPECT_FALSE(APP_IsSteady());
        // The refresh goes unrun and the system volume back to the level
        // the sliders show.
        Drop(kTaskListsRefresh);
        Drop(kTaskVolumeWidget);
        Drop(kTaskNetOutputRestart);
        player->ScreensPart().UpnpChoosers().NoteClosed();
        g_systemVolume.store(player->VolumeLevel());
    }
    // The same level as the sliders show: its refresh draws nothing.
    player->PostVolumeWidgetRefresh(0);
    EXPECT_TRUE(FramesUntilSteady(kMostFrames));
}

// A source changes while the start's lists refresh still waits: the
// change's refresh merges into it and comes due before the change's reload.
// The picture stays unsteady until the reload, which rebuilds the browser
// from the library it read (the source is gone: this player has no
// library). An update held back (a scan running) keeps it unsteady as
// well.
TEST_F(SteadyPicture, TheViewsRefreshFollowsALibraryReloadThatCameAfterTheMergedOne) {
    Build();
    player->PostListsRefresh(false, true, false);
    player->ScreensPart().CountBrowserBuild();
    ASSERT_TRUE(FramesUntilSteady(kMostFrames));
    // Half a second on, the change (a source's folder gone).
    for (int i = 0; i < 30; ++i) RunFrame();
    player->PostDbUpdated(1, false, false, false);
    EXPECT_FALSE(APP_IsSteady());
    // The merged refresh runs first, then the reload (the change's two
    // seconds).
    int frames = 0;
    while (!Queued(kTaskSourcesChanged) && frames < 10) RunFrame(), ++frames;
    ASSERT_TRUE(Queued(kTaskSourcesChanged));
    while (Queued(kTaskListsRefresh) && frames < 200) RunFrame(), ++frames;
    EXPECT_TRUE(Queued(kTaskSourcesChanged)) << "the merged refresh did not come first";
    EXPECT_FALSE(APP_IsSteady());
    const uint32_t buildsBeforeReload = player->ScreensPart().BrowserBuilds();
    while (Queued(kTaskSourcesChanged) && frames < 400) RunFrame(), ++frames;
    ASSERT_FALSE(Queued(kTaskSourcesChanged));
    EXPECT_NE(player->ScreensPart().BrowserBuilds(), buildsBeforeReload)
        << "the browser was not rebuilt";
    // Steady once the rebuilt browser has come to rest (about a second).
    EXPECT_TRUE(FramesUntilSteady(120));

    player->DeferDbUpdate();
    EXPECT_FALSE(APP_IsSteady());
    player->ClearDeferredDbUpdates();
    EXPECT_TRUE(APP_IsSteady());
}

}  // namespace
}  // namespace ovix::mp
