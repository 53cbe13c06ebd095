// Moving between the main screen's pages on the whole GUI built headless
// (and the player's other animations on its items, the toast icon and the
// spin): touches go in through the core's touch device as the host delivers
// them, the swipe filter holds them back, and the snap's animation runs on the
// device's frames.
#include "ui/screens/main/swipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app_start_support.h"
#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/headless_context.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/slider.h"
#include "oxalib/thread.h"
#include "player/core/core_part_data.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/host/touch_pointer.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/state/settings_block.h"
#include "player/tasks/input_tasks.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
namespace {

constexpr int32_t kWidth = 480;

class Swipe : public testing::HeadlessGuiTest {
protected:
    Swipe() : HeadlessGuiTest("swipe") {}

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        ui::LayoutMainScreen(*player, CPlayer::kLayoutPortrait);
        player->MutableSettings().SwipeScreen = true;
        ASSERT_NE(nullptr, ui::GetSwipeController());
        ASSERT_NE(nullptr, ui::MainScreen().moveLayer);
        ASSERT_EQ(-kWidth, util::MainScreenPage().offset[0]) << "the display page shows";
    }

    static ui::SwipeController& Controller() { return *ui::GetSwipeController(); }
    static float LayerX() { return ui::MainScreen().moveLayer->GetPosition()->x; }
    static gfx::IGUIPointer* Pointer() {
        return util::PlayerDevice()->GetGUIManager()->GetPointer();
    }

    // A touch, then the frame entry's step 16 ms later, as the host
    // delivers them.
    void Down(int32_t x, int32_t y) { Touch(kTouchTaskDown, x, y); }
    void Move(int32_t x, int32_t y) { Touch(kTouchTaskMove, x, y); }
    void Up(int32_t x, int32_t y) { Touch(kTouchTaskUp, x, y); }
    void Touch(int32_t phase, int32_t x, int32_t y) {
        TouchInputTask(phase, 0, x, y);
        Frame();
    }
    void Frame() {
        if (clock_ == 0) clock_ = static_cast<uint32_t>(oxa::time::monotonic_ms());
        clock_ += 16;
        ui::AdvanceSwipeClock(clock_);
    }
    // The frame entry's step once the hold has run out.
    void HoldRunsOut() {
        ui::AdvanceSwipeClock(static_cast<uint32_t>(oxa::time::monotonic_ms()) + 1000);
        clock_ = 0;
    }
    uint32_t clock_ = 0;
    // Frames 16 ms apart on the device's clock (the player's) until no
    // animator runs, at most ten seconds of them.
    void FinishAnimations() {
        gfx::IDevice* device = util::PlayerDevice();
        for (int i = 0; i < 625 && device->CountRunningAnimators() != 0; ++i) {
            player->CorePart().SetSharedNow(player->SharedNow() + 16);
            device->Frame();
        }
        ASSERT_EQ(0u, device->CountRunningAnimators());
    }
};

TEST_F(Swipe, ADragOfHalfAPageLeftBringsTheLibraryPage) {
    Down(400, 400);
    for (int32_t x = 370; x >= 100; x -= 30) Move(x, 400);
    Up(100, 400);
    HoldRunsOut();
    FinishAnimations();
    EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]);
    EXPECT_EQ(-2, util::MainScreenPage().page);
    EXPECT_FLOAT_EQ(-2.0f * kWidth, LayerX());
    EXPECT_FALSE(ui::IsMainPageMoving());

    // And a drag to the right brings the display page back.
    Down(100, 400);
    for (int32_t x = 130; x <= 400; x += 30) Move(x, 400);
    Up(400, 400);
    HoldRunsOut();
    FinishAnimations();
    EXPECT_EQ(-kWidth, util::MainScreenPage().offset[0]);
}

TEST_F(Swipe, FromTheArtworkPageADragLeftBringsTheDisplayPage) {
    // The artwork page treats a tap as a call for the play controls; a drag
    // handed over by the filter is still a drag.
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    Down(400, 400);
    for (int32_t x = 370; x >= 100; x -= 30) Move(x, 400);
    Up(100, 400);
    HoldRunsOut();
    FinishAnimations();
    EXPECT_EQ(-kWidth, util::MainScreenPage().offset[0]);
}

TEST_F(Swipe, ADragPastTheEndPutsTheLayerBackHome) {
    util::SetMainScreenOffset(util::PackOffset(-2 * kWidth, 0));
    Down(300, 400);
    Move(270, 400);
    Move(240, 400);
    Move(210, 400);
    HoldRunsOut();
    EXPECT_FLOAT_EQ(-2.0f * kWidth, LayerX()) << "no page lies right of the library";
    Up(210, 400);
    HoldRunsOut();
    FinishAnimations();
    EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]);
}

TEST_F(Swipe, TheSwipeRatioDecidesWhetherTheMainLayerTakesTheGesture) {
    struct SCase {
        int32_t dy;
        bool horizontal;
    };
    // 12 units up over 16 across is 75 %, 13 is 81 %.
    for (const SCase& c : {SCase{12, true}, SCase{13, false}}) {
        SCOPED_TRACE(c.dy);
        Down(100, 400);
        Move(120, 400);
        Move(110, 400);
        TouchInputTask(kTouchTaskMove, 0, 116, 400 + c.dy);
        const uint64_t move = ui::MainScreen().moveLayer->GetId();
        EXPECT_EQ(c.horizontal, Pointer()->IsCapturing(3, move));
        // The hand-over makes the held events due; without one they wait
        // for the fourth move.
        EXPECT_EQ(c.horizontal ? ui::SwipeController::kHoldDue : ui::SwipeController::kHoldMs,
                  Controller().holdTime);
        Frame();
        Up(116, 400 + c.dy);
        HoldRunsOut();
        FinishAnimations();
        EXPECT_EQ(-kWidth, util::MainScreenPage().offset[0]) << "a short drag snaps back";
        EXPECT_FALSE(Pointer()->IsCapturing(3, move));
    }
}

// What a control on the display page receives.
std::vector<uint32_t> g_received;
gfx::SEventAnswer RecordEvent(void* event, gfx::IObject* item) {
    g_received.push_back(static_cast<gfx::SGUIEvent*>(event)->flags);
    return {1, item->GetId()};
}

TEST_F(Swipe, ATapReachesItsControlOnlyWhenTheHeldEventsGoOut) {
    auto* control = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    ASSERT_NE(nullptr, control);
    control->SetBoxes(0, 0, 100, 100);
    control->eventBox[0] = 0, control->eventBox[1] = 0;
    control->eventBox[2] = 100, control->eventBox[3] = 100;
    control->AddFlags(gfx::DIRTY_EVENT_BOX);
    const gfx::vec3 at = {100, 100, 0};
    control->SetPosition(&at);
    control->SetEventCallback(&RecordEvent);
    ASSERT_EQ(0u, ui::MainScreen().displayPage->Add(control, 0));
    // A frame places it.
    player->CorePart().SetSharedNow(player->SharedNow() + 16);
    util::PlayerDevice()->Frame();
    g_received.clear();
    TouchInputTask(kTouchTaskDown, 0, 150, 150);
    TouchInputTask(kTouchTaskUp, 0, 150, 150);
    EXPECT_TRUE(g_received.empty()) << "the filter holds the tap back";
    EXPECT_EQ(ui::SwipeController::kHoldDue, Controller().holdTime);
    HoldRunsOut();
    ASSERT_EQ(2u, g_received.size()) << "press and release reach the control";
    EXPECT_NE(0u, g_received[0] & gfx::GUIEVENT_PRESS);
    EXPECT_NE(0u, g_received[1] & gfx::GUIEVENT_RELEASE);
    EXPECT_EQ(0, Controller().holdTime);
    EXPECT_EQ(0, Controller().flags);

    // Held for the whole 150 ms, a press goes out by itself.
    g_received.clear();
    TouchInputTask(kTouchTaskDown, 0, 150, 150);
    Frame();
    EXPECT_TRUE(g_received.empty());
    for (int i = 0; i < 9; ++i) Frame();
    EXPECT_EQ(1u, g_received.size()) << "after 160 ms";
    TouchInputTask(kTouchTaskUp, 0, 150, 150);
    EXPECT_EQ(2u, g_received.size()) << "the release comes straight";
}

TEST_F(Swipe, ASwipeBegunWhileTheScreenSlidesReachesNoControlUnderTheFinger) {
    auto* control = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    ASSERT_NE(nullptr, control);
    control->SetBoxes(0, 0, 300, 100);
    control->eventBox[0] = 0, control->eventBox[1] = 0;
    control->eventBox[2] = 300, control->eventBox[3] = 100;
    control->AddFlags(gfx::DIRTY_EVENT_BOX);
    const gfx::vec3 at = {100, 100, 0};
    control->SetPosition(&at);
    control->SetEventCallback(&RecordEvent);
    ASSERT_EQ(0u, ui::MainScreen().displayPage->Add(control, 0));
    player->CorePart().SetSharedNow(player->SharedNow() + 16);
    util::PlayerDevice()->Frame();
    // A snap towards the library runs (no device frame moves it meanwhile,
    // so the control stays under the finger) while a swipe crosses the
    // control, and then a tap on it.
    ASSERT_TRUE(ui::AnimateMainScreenPage(player.get(), -1, 0));
    g_received.clear();
    Down(150, 150);
    for (int32_t x = 170; x <= 340; x += 34) Move(x, 150);
    Up(340, 150);
    HoldRunsOut();
    for (uint32_t flags : g_received)
        EXPECT_EQ(0u, flags & gfx::GUIEVENT_PRESS) << "the swipe came to the control as a press";
    Down(150, 150);
    Up(150, 150);
    HoldRunsOut();
    ASSERT_FALSE(g_received.empty());
    EXPECT_NE(0u, g_received.back() & gfx::GUIEVENT_RELEASE) << "a tap still reaches it";
    FinishAnimations();
    EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]) << "the first snap ends on its page";
}

TEST_F(Swipe, APressAlongTheLibraryPagesRightEdgeBypassesTheFilter) {
    util::SetMainScreenOffset(util::PackOffset(-2 * kWidth, 0));
    struct SCase {
        int32_t x;
        bool held;
    };
    for (const SCase& c :
         {SCase{kWidth - 101, true}, SCase{kWidth - 100, false}, SCase{kWidth - 1, false}}) {
        SCOPED_TRACE(c.x);
        Down(c.x, 300);
        EXPECT_EQ(c.held, (Controller().flags & ui::SwipeController::kTracking) != 0);
        Up(c.x, 300);
        HoldRunsOut();
    }
}

TEST_F(Swipe, ASnapGoesOnePageAndStopsAtTheEnds) {
    struct SCase {
        int32_t from;
        int32_t direction;
        int32_t to;
    };
    const SCase cases[] = {
        {-kWidth, 1, 0},             // -0.4 pages rounds to 0
        {-kWidth, -1, -2 * kWidth},  // -1.6 pages rounds to -2
        {0, 1, 0},                   // 0.6 pages is limited to 0
        {-2 * kWidth, -1, -2 * kWidth},
        {-2 * kWidth, 1, -kWidth},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.direction);
        util::SetMainScreenOffset(util::PackOffset(c.from, 0));
        ASSERT_TRUE(ui::AnimateMainScreenPage(player.get(), c.direction, 0));
        FinishAnimations();
        EXPECT_EQ(c.to, util::MainScreenPage().offset[0]);
        EXPECT_FLOAT_EQ(static_cast<float>(c.to), LayerX());
    }
    EXPECT_FALSE(ui::AnimateMainScreenPage(player.get(), 0, 0)) << "direction 0";
}

TEST_F(Swipe, ASecondSnapWhileOneRunsIsRefused) {
    ASSERT_TRUE(ui::AnimateMainScreenPage(player.get(), -1, 0));
    EXPECT_TRUE(ui::IsMainPageMoving());
    EXPECT_FALSE(ui::AnimateMainScreenPage(player.get(), -1, 0));
    FinishAnimations();
    EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]) << "one page, not two";
    EXPECT_FALSE(ui::IsMainPageMoving());
    player->SetInterfaceSuspended(true);
    EXPECT_FALSE(ui::AnimateMainScreenPage(player.get(), 1, 0)) << "suspended";
    player->SetInterfaceSuspended(false);
}

TEST_F(Swipe, AReleaseFlickSnapsFromItsSpeed) {
    // The main layer holds the drag; the release's speed decides.
    struct SCase {
        int32_t travelled;  // units in 100 ms
        int32_t to;
    };
    for (const SCase& c : {SCase{70, 0}, SCase{69, -kWidth}, SCase{-70, -2 * kWidth}}) {
        SCOPED_TRACE(c.travelled);
        util::SetMainScreenOffset(util::PackOffset(-kWidth, 0));
        gfx::IRenderableGroup* move = ui::MainScreen().moveLayer;
        move->MoveX(c.travelled > 0 ? 30.0f : -30.0f);
        for (uint32_t kind : {1u, 2u, 3u}) Pointer()->SetCapture(kind, move->GetId());
        ui::SwipeController& s = Controller();
        s.dragStartTime = 1000;
        s.dragStartX = 200;
        s.dragHorizontal = true;
        gfx::SGUIEvent up = {};
        up.flags = gfx::GUIEVENT_RELEASE;
        up.time = 1100;
        up.x = 200 + c.travelled;
        up.y = 400;
        up.pointer = Pointer();
        EXPECT_EQ(1u, ui::OnMainLayerEvent(&up, move).code);
        FinishAnimations();
        EXPECT_EQ(c.to, util::MainScreenPage().offset[0]);
        EXPECT_FALSE(Pointer()->IsCapturing(1, move->GetId()));
    }
}

TEST_F(Swipe, TheLibraryPageComesFromAnyPageInOneSnap) {
    for (int32_t from : {0, -kWidth}) {
        SCOPED_TRACE(from);
        util::SetMainScreenOffset(util::PackOffset(from, 0));
        EXPECT_TRUE(ui::SnapToLibraryPage(player.get()));
        FinishAnimations();
        EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]);
    }
    EXPECT_FALSE(ui::SnapToLibraryPage(player.get())) << "already there";
}

TEST_F(Swipe, ArrowKeysAndTheSnapCommandMoveThePages) {
    EXPECT_TRUE(player->OnKeyboardKey(39));
    FinishAnimations();
    EXPECT_EQ(-2 * kWidth, util::MainScreenPage().offset[0]) << "right: the library";
    EXPECT_TRUE(ui::SnapMainScreenPage(player.get()));
    FinishAnimations();
    EXPECT_EQ(-kWidth, util::MainScreenPage().offset[0]) << "the snap goes to the display page";
    EXPECT_FALSE(ui::SnapMainScreenPage(player.get())) << "already there";
    EXPECT_TRUE(player->OnKeyboardKey(37));
    FinishAnimations();
    EXPECT_EQ(0, util::MainScreenPage().offset[0]) << "left: the artwork page";
    EXPECT_TRUE(ui::SnapMainScreenPage(player.get()));
    FinishAnimations();
    EXPECT_EQ(-kWidth, util::MainScreenPage().offset[0]);
}

// A landscape phone screen: pages 800 units wide, the display page first
// (in view at the layer's origin) and the artwork page second.
class LandscapeSwipe : public Swipe {
protected:
    void RestoreGlobals() override { gfx::UpdateDisplayMetrics(480, 800, false); }

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        // The program's own pictures: the sliders are made of them.
        player->StartValues().resourcesFolder = KESTROVPX_BUILT_DIR;
        ui::PostViewSize({800, 480, 800, 480, 0, 0});
        gfx::UpdateDisplayMetrics(480, 800, true);
        util::SScreenGrid& g = util::ScreenGrid();
        g.shapeA = 480, g.shapeB = 800;
        g.screenW = 800, g.screenH = 480;
        util::SetReferenceSizes(3);
        ASSERT_EQ(kPage, g.gridUnit);
        ASSERT_TRUE(ui::BuildGui());
        ui::LayoutMainScreen(*player, CPlayer::kLayoutLandscape);
        util::SetPanelSlots(1, 0, 2);
        util::SetMainScreenOffset(util::PackOffset(0, 0));
        player->MutableSettings().SwipeScreen = true;
        ASSERT_NE(nullptr, ui::GetSwipeController());
        player->CorePart().SetSharedNow(player->SharedNow() + 16);
        util::PlayerDevice()->Frame();
        ASSERT_FLOAT_EQ(0, ui::MainScreen().displayPage->absPosition.x) << "the display page shows";
    }

    static constexpr int32_t kPage = 800;
};

// Every slider of the display page follows a finger's vertical drag, the
// ones beyond the first 480 units of the page as well as the others.
TEST_F(LandscapeSwipe, EverySliderOfTheDisplayPageFollowsADrag) {
    const std::vector<gfx::IGUISlider*>& bands = player->EqPanel().bandSliders;
    ASSERT_EQ(4u, bands.size());
    const struct {
        gfx::IGUISlider* slider;
        int32_t dy;
    } cases[] = {{bands[0], 100},
                 {bands[1], -100},
                 {bands[2], 100},
                 {bands[3], -100},
                 {ui::MainScreen().volume.slider, -100}};
    for (const auto& c : cases) {
        gfx::IGUISlider* slider = c.slider;
        ASSERT_NE(nullptr, slider);
        SCOPED_TRACE(slider->GetName());
        auto* thumb = dynamic_cast<gfx::IRenderable*>(slider);
        ASSERT_NE(nullptr, thumb);
        thumb->UpdateEventBox();
        const float* b = thumb->absEventBox;
        const auto x = static_cast<int32_t>((b[0] + b[2]) / 2);
        const auto y = static_cast<int32_t>((b[1] + b[3]) / 2);
        const int32_t before = slider->GetValue();
        Down(x, y);
        HoldRunsOut();
        for (int32_t i = 1; i <= 10; ++i) Move(x, y + c.dy * i / 10);
        Up(x, y + c.dy);
        HoldRunsOut();
        EXPECT_NE(before, slider->GetValue()) << "pressed at " << x << " " << y;
        EXPECT_EQ(0, util::MainScreenPage().offset[0]) << "no page turned";
    }
}

// A refresh of the levels while a finger holds a level slider (the lists'
// refresh after a start can land mid-drag) leaves the thumb under the
// finger; released, the slider shows the player's level at the next one.
TEST_F(LandscapeSwipe, ARefreshOfTheLevelsLeavesAHeldSliderUnderTheFinger) {
    gfx::IGUISlider* slider = ui::MainScreen().volume.slider;
    ASSERT_NE(nullptr, slider);
    auto* thumb = dynamic_cast<gfx::IRenderable*>(slider);
    ASSERT_NE(nullptr, thumb);
    thumb->UpdateEventBox();
    const float* b = thumb->absEventBox;
    const auto x = static_cast<int32_t>((b[0] + b[2]) / 2);
    const auto y = static_cast<int32_t>((b[1] + b[3]) / 2);
    // The player's level where the slider starts: whatever the drag does,
    // the refresh has another value to write.
    const int32_t stored = slider->GetValue();
    player->DspPart().SetMasterVolumeMb(stored);
    Down(x, y);
    HoldRunsOut();
    for (int32_t i = 1; i <= 5; ++i) Move(x, y - 10 * i);
    const int32_t held = slider->GetValue();
    ASSERT_NE(stored, held) << "pressed at " << x << " " << y;
    player->DspPart().SetMasterVolumeMb(stored);
    player->RefreshVolumeControls();
    EXPECT_EQ(held, slider->GetValue()) << "the thumb left the finger";
    // The rest of the drag goes on from under the finger.
    for (int32_t i = 6; i <= 10; ++i) Move(x, y - 10 * i);
    const int32_t dragged = slider->GetValue();
    Up(x, y - 100);
    HoldRunsOut();
    EXPECT_LT(dragged, held);
    player->DspPart().SetMasterVolumeMb(stored);
    player->RefreshVolumeControls();
    EXPECT_EQ(stored, slider->GetValue()) << "released, the slider shows the player's level";
}

// A core started and stopped earlier in the process (as another test of the
// same run does) leaves its platform defaults behind, the device volume
// among them; the landscape page built after it still shows the player's
// volume slider, and the slider follows a drag.
class LandscapeSwipeAfterAStart : public LandscapeSwipe {
protected:
    void SetUp() override {
        {
            testing::CStartFolders folders;
            ASSERT_EQ(1, folders.Start(folders.Args()));
            APP_Stop(0);
        }
        LandscapeSwipe::SetUp();
    }
};

TEST_F(LandscapeSwipeAfterAStart, TheVolumeSliderShowsAndFollowsADrag) {
    gfx::IGUISlider* slider = ui::MainScreen().volume.slider;
    ASSERT_NE(nullptr, slider);
    EXPECT_NE(0, slider->IsVisible());
    auto* thumb = dynamic_cast<gfx::IRenderable*>(slider);
    ASSERT_NE(nullptr, thumb);
    thumb->UpdateEventBox();
    const float* b = thumb->absEventBox;
    const auto x = static_cast<int32_t>((b[0] + b[2]) / 2);
    const auto y = static_cast<int32_t>((b[1] + b[3]) / 2);
    const int32_t before = slider->GetValue();
    Down(x, y);
    HoldRunsOut();
    for (int32_t i = 1; i <= 10; ++i) Move(x, y - 10 * i);
    Up(x, y - 100);
    HoldRunsOut();
    EXPECT_NE(before, slider->GetValue()) << "pressed at " << x << " " << y;
}

// The swipe filter watches the whole page: a quick sideways drag that
// starts on its right part turns the page as one on its left part does.
TEST_F(LandscapeSwipe, AQuickSidewaysDragAnywhereOnThePageTurnsIt) {
    for (const int32_t from : {300, 700}) {
        SCOPED_TRACE(from);
        util::SetMainScreenOffset(util::PackOffset(0, 0));
        Down(from, 240);
        for (int32_t x = from - 50; x >= from - 500; x -= 50) Move(x, 240);
        Up(from - 500, 240);
        HoldRunsOut();
        FinishAnimations();
        EXPECT_EQ(-kPage, util::MainScreenPage().offset[0]);
    }
}

// The request of `after` that `before` does not hold ({0, 0} when none).
std::pair<uint32_t, int32_t> NewRequest(const std::vector<std::pair<uint32_t, int32_t>>& before,
                                        const std::vector<std::pair<uint32_t, int32_t>>& after) {
    for (const auto& r : after)
        if (std::find(before.begin(), before.end(), r) == before.end()) return r;
    return {0, 0};
}

std::vector<gfx::IRenderable*> ChildrenOf(gfx::IRenderableGroup* group) {
    std::vector<gfx::IRenderable*> out;
    for (uint32_t more = group->First(); more != 0; more = group->Next())
        out.push_back(group->Current());
    return out;
}

TEST_F(Swipe, TheSnapsEndPutsTheScreenOnItsNearestPageExactly) {
    const struct {
        float x;
        int32_t page;
    } cases[] = {{-500.0f, -480}, {-730.0f, -960}, {-719.0f, -480}, {-10.0f, 0}, {-960.0f, -960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const gfx::vec3 at = {c.x, 0, 0};
        ui::MainScreen().moveLayer->SetPosition(&at);
        player->OnScreenSnapDone();
        EXPECT_EQ(c.page, util::MainScreenPage().offset[0]);
        EXPECT_FLOAT_EQ(static_cast<float>(c.page), LayerX());
    }
}

TEST_F(Swipe, AToastIconFadesOutOverTheScreensCentreAndGoes) {
    gfx::IRenderableGroup* hook = ui::MainScreen().topHook;
    ASSERT_NE(nullptr, hook);
    // The sleep timer's icon, a flat 64 x 64 picture in the resources.
    gfx::IDevice* device = util::PlayerDevice();
    const std::string resources = device->GetResourceFolder();
    const std::string media = dir.File("toast");
    std::filesystem::create_directories(media);
    gfx::testing::Pixels picture;
    picture.width = picture.height = 64;
    picture.rgba.assign(64 * 64 * 4, 200);
    ASSERT_TRUE(gfx::testing::WritePng(media + "/icon_timer.png", picture));
    device->SetResourceFolder(media.c_str());
    const std::vector<gfx::IRenderable*> before = ChildrenOf(hook);
    const auto requests = player->CorePart().FrameRequests();
    // No file, or a suspended interface: nothing.
    player->ShowToastIcon(0, nullptr);
    player->SetInterfaceSuspended(true);
    player->ShowToastIcon(1, nullptr);
    player->SetInterfaceSuspended(false);
    EXPECT_EQ(before.size(), ChildrenOf(hook).size());

    player->ShowToastIcon(1, nullptr);  // the sleep timer's icon
    const std::vector<gfx::IRenderable*> shown = ChildrenOf(hook);
    ASSERT_EQ(before.size() + 1, shown.size());
    auto* icon = dynamic_cast<gfx::IPositional*>(shown.back());
    ASSERT_NE(nullptr, icon);
    const float* box = hook->boundingBox;
    EXPECT_FLOAT_EQ((box[2] - box[0] - icon->GetWidth()) / 2, icon->GetPosition()->x);
    EXPECT_FLOAT_EQ((box[3] - box[1] - icon->GetHeight()) / 2, icon->GetPosition()->y);
    const gfx::SMaterial* m = shown.back()->GetMaterial();
    ASSERT_NE(nullptr, m);
    float alert[4];
    UnpackColour(CUITheme::kDefaultAlertColour, 1.0f, alert);
    if (const CUITheme* theme = GetThemeStore()) UnpackColour(theme->alertColour, 1.0f, alert);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(alert[i], m->colour[i]) << i;
    const auto running = NewRequest(requests, player->CorePart().FrameRequests());
    EXPECT_EQ(requests.size() + 1, player->CorePart().FrameRequests().size());
    EXPECT_EQ(10, running.second) << "10 ms frames while it fades";

    // A second's frames: half faded.
    for (int i = 0; i < 62; ++i) {
        player->CorePart().SetSharedNow(player->SharedNow() + 16);
        util::PlayerDevice()->Frame();
    }
    EXPECT_NEAR(0.5, shown.back()->GetMaterial()->colour[3], 0.03);
    FinishAnimations();
    EXPECT_EQ(before, ChildrenOf(hook)) << "the faded icon left the layer";
    for (const auto& r : player->CorePart().FrameRequests())
        EXPECT_NE(running.first, r.first) << "its frame request went";
    device->SetResourceFolder(resources.c_str());
}

TEST_F(Swipe, ASpinTurnsTheItemOnceBackwardsAndLeavesItUpright) {
    gfx::IRenderable* item = ui::MainScreen().muteButton;
    ASSERT_NE(nullptr, item);
    const auto requests = player->CorePart().FrameRequests();
    player->StartSpinAnimation(item);
    EXPECT_FLOAT_EQ(360.0f, item->GetRotation()->z);
    const auto running = NewRequest(requests, player->CorePart().FrameRequests());
    EXPECT_EQ(10, running.second) << "10 ms frames while it turns";
    float last = 360.0f, lastStep = 0.0f;
    for (int i = 0; i < 5; ++i) {
        player->CorePart().SetSharedNow(player->SharedNow() + 16);
        util::PlayerDevice()->Frame();
        const float z = item->GetRotation()->z;
        const float step = last - z;
        EXPECT_GT(step, 0.0f) << "backwards";
        if (i > 1) {
            EXPECT_LT(step, lastStep) << "slowing";
        }
        last = z, lastStep = step;
    }
    FinishAnimations();
    const gfx::vec3* r = item->GetRotation();
    EXPECT_FLOAT_EQ(0.0f, r->x);
    EXPECT_FLOAT_EQ(0.0f, r->y);
    EXPECT_FLOAT_EQ(0.0f, r->z);
    for (const auto& q : player->CorePart().FrameRequests())
        EXPECT_NE(running.first, q.first) << "its frame request went";
}

}  // namespace
}  // namespace ovix::mp
