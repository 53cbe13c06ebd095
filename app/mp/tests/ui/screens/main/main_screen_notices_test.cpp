// The main screen's change notifications and turns, in the player's whole
// GUI on a headless OpenGL ES context: each notification queues one
// re-layout however often it is asked for and announces the change on the
// bus (those that stop while the player closes announce nothing then); a
// turn the rotation options refuse is remembered and not applied, one they
// allow lays the screen out again; a suspended interface only remembers;
// the overlay panels go back to their stacking order and stay below a
// dialog that was open over them; the screen's refresh labels the fade
// button for the fade mode, setting it only when its text changes, and runs
// when a suspended interface comes back; play controls that open while a
// track opens say it loads; the panel colour and weights repaint both
// panels' backgrounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/headless_context.h"
#include "oxautil/eventobject.h"
#include "player/core/core_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_layout.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

int gAnnounced = 0;
void CountAnnouncement(void*, const void*) { ++gAnnounced; }

class MainScreenChanges : public testing::HeadlessGuiTest {
protected:
    MainScreenChanges() : HeadlessGuiTest("main_screen_changes") {}

    // The build's strings, and flat pictures for the two panels'
    // backgrounds (the tests' resources hold no art).
    void LayOutPanelArt() {
        const std::string media = UseOwnResources(resources.path());
        for (const char* name : {"back_topctrl.png", "back_playctrl.png"}) {
            gfx::testing::Pixels p;
            p.width = 64, p.height = 32;
            p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 255);
            ASSERT_TRUE(gfx::testing::WritePng(media + "/" + name, p));
        }
    }
    void Build() {
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
        player->SubscribeOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &CountAnnouncement);
        gAnnounced = 0;
    }
    // The queued main-thread calls (the re-layout is the only one these
    // tests queue).
    size_t QueuedCalls() {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list calls;
        queue.collect(kTaskCall, calls);
        return calls.size();
    }
    // The children of a layer, in drawing order.
    static std::vector<gfx::IRenderable*> Children(gfx::IRenderableGroup* layer) {
        std::vector<gfx::IRenderable*> out;
        for (uint32_t more = layer->First(); more != 0; more = layer->Next())
            out.push_back(layer->Current());
        return out;
    }
    kestrov::testing::TempDir resources{"main_screen_changes_media"};

    static size_t PlaceOf(const std::vector<gfx::IRenderable*>& v, gfx::IRenderable* item) {
        return static_cast<size_t>(std::find(v.begin(), v.end(), item) - v.begin());
    }
};

TEST_F(MainScreenChanges, EachNotificationQueuesOneLayoutAndAnnouncesTheChange) {
    ASSERT_NO_FATAL_FAILURE(Build());
    struct Case {
        const char* name;
        void (CPlayer::*notify)();
        bool whileClosing;  // still acts while the player closes
    } const cases[] = {
        {"art", &CPlayer::OnArtChanged, true},
        {"screen", &CPlayer::OnMainScreenChanged, false},
        {"shown", &CPlayer::OnMainScreenShown, true},
        {"track", &CPlayer::OnTrackChanged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->RunQueuedTasksNow(kTaskCall);
        ASSERT_EQ(0u, QueuedCalls());
        gAnnounced = 0;
        for (int i = 0; i < 3; ++i) (player.get()->*c.notify)();
        EXPECT_EQ(3, gAnnounced);
        EXPECT_EQ(1u, QueuedCalls()) << "a later request replaces the queued one";
        // The queued layout runs on the screen as it is.
        player->RunQueuedTasksNow(kTaskCall);
        EXPECT_EQ(0u, QueuedCalls());

        player->CorePart().SetClosing(true);
        gAnnounced = 0;
        (player.get()->*c.notify)();
        EXPECT_EQ(c.whileClosing ? 1 : 0, gAnnounced);
        EXPECT_EQ(c.whileClosing ? 1u : 0u, QueuedCalls());
        player->CorePart().SetClosing(false);
    }
    player->RunQueuedTasksNow(kTaskCall);
}

TEST_F(MainScreenChanges, ATurnIsAppliedOnlyWhereTheRotationOptionsAllowIt) {
    ASSERT_NO_FATAL_FAILURE(Build());
    constexpr int32_t P = CPlayer::kLayoutPortrait, L = CPlayer::kLayoutLandscape;
    struct Case {
        bool autoRotate, dockLandscape, suspended;
        int32_t from, request, expected;
    } const cases[] = {
        {true, false, false, P, L, L},
        {true, true, false, L, P, P},
        // Without auto-rotation only the docked layout is taken.
        {false, true, false, L, P, L},
        {false, true, false, P, L, L},
        {false, false, false, P, L, P},
        {false, false, false, L, P, P},
        // A suspended interface only remembers the request.
        {true, false, true, P, L, P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.autoRotate << c.dockLandscape << c.suspended << " "
                                          << c.from << "->" << c.request);
        player->MutableSettings().AutoRotate = true;
        player->ApplyOrientationLayout(c.from, true);
        ASSERT_EQ(c.from, player->ScreensPart().LayoutKind());
        player->MutableSettings().AutoRotate = c.autoRotate;
        player->MutableSettings().RotateDockLandscape = c.dockLandscape;
        player->SetInterfaceSuspended(c.suspended);
        player->OnOrientationRequest(c.request);
        player->SetInterfaceSuspended(false);
        EXPECT_EQ(c.request, player->Orientation()) << "the request is kept";
        EXPECT_EQ(c.expected, player->ScreensPart().LayoutKind());
    }
}

int gWakeAnnounced = 0;
void CountWake(void*, const void*) { ++gWakeAnnounced; }

TEST_F(MainScreenChanges, TheRefreshLabelsTheFadeButtonForTheFadeMode) {
    ASSERT_NO_FATAL_FAILURE(Build());
    player->SubscribeOnBus("DEVENT_TYPE__TIMER_WAKE", &CountWake);
    gWakeAnnounced = 0;
    player->PlaybackModes().crossfadeMode = true;
    player->MutableDspOptions().eqBandOffset = 1000;
    player->RefreshMainScreen();
    // The band switch scrolls at most over the bands the sliders leave out.
    const SEQPresetRef* preset = player->DspOptions().currentEqPreset;
    const int32_t bands =
        preset != nullptr && preset->object != nullptr ? preset->object->BandCount() : 0;
    EXPECT_LE(player->DspOptions().eqBandOffset,
              std::max(0, bands - player->DspOptions().eqBandSliders));
    EXPECT_GE(player->DspOptions().eqBandOffset, 0);
    ASSERT_NE(nullptr, player->PlaybackModes().fadeLabelKey);
    EXPECT_STREQ("LBL__CROSSFADE", player->PlaybackModes().fadeLabelKey);
    EXPECT_EQ(1, gWakeAnnounced);
    // A key of the same text already shown is left as it is.
    static const char kShown[] = "LBL__CROSSFADE";
    player->PlaybackModes().fadeLabelKey = kShown;
    player->RefreshMainScreen();
    EXPECT_EQ(kShown, player->PlaybackModes().fadeLabelKey);
    player->PlaybackModes().crossfadeMode = false;
    player->RefreshMainScreen();
    EXPECT_STREQ("LBL__FADE", player->PlaybackModes().fadeLabelKey);
    // Suspended: the label stays and nothing is announced.
    player->PlaybackModes().crossfadeMode = true;
    player->SetInterfaceSuspended(true);
    gWakeAnnounced = 0;
    player->RefreshMainScreen();
    player->SetInterfaceSuspended(false);
    EXPECT_STREQ("LBL__FADE", player->PlaybackModes().fadeLabelKey);
    EXPECT_EQ(0, gWakeAnnounced);
    EXPECT_EQ(frame::kRechooseDelayMs, player->Timer(frame::kFrameRateTimer).period);
    player->RunQueuedTasksNow(kTaskCall);
}

// The interface that comes back from suspension refreshes the main screen
// (the fade button's label shows it); one that only starts over (no earlier
// state) is left to the build.
TEST_F(MainScreenChanges, AResumedInterfaceRefreshesTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Build());
    player->PlaybackModes().crossfadeMode = true;
    for (const int32_t previous : {-1, 1}) {
        SCOPED_TRACE(previous);
        player->PlaybackModes().fadeLabelKey = nullptr;
        player->SetUiSuspended(true, 0);
        player->SetUiSuspended(false, previous);
        if (previous == -1) {
            EXPECT_EQ(nullptr, player->PlaybackModes().fadeLabelKey);
            player->SetInterfaceSuspended(false);
        } else {
            ASSERT_NE(nullptr, player->PlaybackModes().fadeLabelKey);
            EXPECT_STREQ("LBL__CROSSFADE", player->PlaybackModes().fadeLabelKey);
        }
    }
    player->RunQueuedTasksNow(kTaskCall);
}

// Play controls that open while a track is still opening are the main
// screen shown: the track texts say it loads.
TEST_F(MainScreenChanges, PlayControlsOpeningWhileATrackOpensShowItLoading) {
    ASSERT_NO_FATAL_FAILURE(LayOutPanelArt());
    ASSERT_NO_FATAL_FAILURE(Build());
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    ASSERT_EQ(nullptr, player->ScreensPart().PlayControls());
    player->PlaybackPart().Notice().Clear();
    player->PlaybackPart().PendingLoad().Begin(1, false);
    player->ShowPlayControls();
    player->PlaybackPart().PendingLoad().End();
    ASSERT_NE(nullptr, player->ScreensPart().PlayControls());
    EXPECT_TRUE(player->NoticeShown());
    EXPECT_NE(std::string::npos, util::ToUtf8(player->NoticeText()).find("LOADING"))
        << util::ToUtf8(player->NoticeText());
    player->RunQueuedTasksNow(kTaskCall);
}

TEST_F(MainScreenChanges, TheTintAndItsWeightsRepaintBothPanels) {
    ASSERT_NO_FATAL_FAILURE(LayOutPanelArt());
    ASSERT_NO_FATAL_FAILURE(Build());
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    player->ArrangePanels();
    ASSERT_NE(nullptr, player->ScreensPart().PlayControls());
    ASSERT_NE(nullptr, player->ScreensPart().TopControls());
    auto back = [](IDialogWindow* panel) -> const float* {
        auto* root = dynamic_cast<gfx::IRenderableGroup*>(panel->GetWindow()->GetRoot());
        gfx::IRenderable* item = root != nullptr ? root->FindByName("Img[BACK]") : nullptr;
        return item != nullptr && item->GetMaterial() != nullptr ? item->GetMaterial()->colour
                                                                 : nullptr;
    };
    const float* top = back(player->ScreensPart().TopControls());
    const float* play = back(player->ScreensPart().PlayControls());
    ASSERT_NE(nullptr, top);
    ASSERT_NE(nullptr, play);

    player->SetPanelAlpha(true, 0.5f);
    player->SetPanelAlpha(false, 0.25f);
    player->SetPanelColor(0x336699);
    EXPECT_EQ(0x336699, player->Settings().CtrlColor);
    const float expected[3] = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(expected[i], top[i]) << i;
        EXPECT_FLOAT_EQ(expected[i], play[i]) << i;
    }
    EXPECT_FLOAT_EQ(0.5f, top[3]);
    EXPECT_FLOAT_EQ(0.25f, play[3]);
    // Suspended: stored, not drawn.
    player->SetInterfaceSuspended(true);
    player->SetPanelColor(0xFF0000);
    player->SetPanelAlpha(true, 0.75f);
    player->SetInterfaceSuspended(false);
    EXPECT_EQ(0xFF0000, player->Settings().CtrlColor);
    EXPECT_FLOAT_EQ(0.75f, player->Settings().CtrlAlphaT);
    EXPECT_FLOAT_EQ(expected[0], top[0]);
    EXPECT_FLOAT_EQ(0.5f, top[3]);
    player->RunQueuedTasksNow(kTaskCall);
}

TEST_F(MainScreenChanges, PanelsGoBackToTheirOrderBelowAnOpenDialog) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // The two panels alone on their layer: no meter windows join them.
    player->MutableSettings().DspWidgets = 0;
    player->UpdateAnalysisPanels(0);
    // The first page: the play controls and the top controls come.
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    player->ArrangePanels();
    ASSERT_NE(nullptr, player->ScreensPart().PlayControls());
    ASSERT_NE(nullptr, player->ScreensPart().TopControls());
    gfx::IRenderable* play = player->ScreensPart().PlayControls()->GetWindow()->GetRoot();
    gfx::IRenderable* top = player->ScreensPart().TopControls()->GetWindow()->GetRoot();
    // Both on one layer here, the test's own: the restack orders each
    // layer's panels among its other children.
    auto* layer = dynamic_cast<gfx::IRenderableGroup*>(play->GetParent());
    ASSERT_NE(nullptr, layer);
    if (top->GetParent() != layer) {
        auto* from = dynamic_cast<gfx::IRenderableGroup*>(top->GetParent());
        ASSERT_NE(nullptr, from);
        ASSERT_EQ(0u, from->Remove(top));
        ASSERT_EQ(0u, layer->Add(top, 0));
    }
    // The top controls below the play controls, and a dialog's layer above
    // both.
    ASSERT_EQ(0u, layer->Remove(top));
    ASSERT_EQ(0u, layer->Add(top, 1));
    auto* dialog = new gfx::CRenderableGroup();
    ASSERT_EQ(0u, layer->Add(dialog, 0));
    std::vector<gfx::IRenderable*> before = Children(layer);
    ASSERT_LT(PlaceOf(before, top), PlaceOf(before, play));

    player->RestackPanels();
    std::vector<gfx::IRenderable*> after = Children(layer);
    ASSERT_EQ(before.size(), after.size()) << "nothing joins or leaves the layer";
    EXPECT_LT(PlaceOf(after, play), PlaceOf(after, top)) << "play controls lowest";
    EXPECT_EQ(after.size() - 1, PlaceOf(after, dialog)) << "the dialog stays on top";
    // The places the two held are the places they hold now.
    EXPECT_EQ(PlaceOf(before, top), PlaceOf(after, play));
    EXPECT_EQ(PlaceOf(before, play), PlaceOf(after, top));
    // In order already: nothing moves.
    player->RestackPanels();
    EXPECT_EQ(after, Children(layer));
    ASSERT_EQ(0u, layer->Remove(dialog));
    dialog->Release();
}

}  // namespace
}  // namespace ovix::mp
