// The play controls in the player's whole GUI on a headless OpenGL ES
// context: made only on the main screen's first page (the arrangement after
// a page change, and not while the interface is suspended), hung in the
// artwork page, kept in the player's slot with its slider; a tap on the
// slider's track asks for a seek at that fraction of the track; the play
// buttons follow playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/headless_context.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "oxautil/eventobject.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

class PlayControls : public testing::HeadlessGuiTest {
protected:
    PlayControls() : HeadlessGuiTest("play_controls") {}

    // The build's strings, and flat pictures for the slider's track and
    // thumb (the tests' resources hold no art).
    void LayOutResources() {
        const std::string media = UseOwnResources(resources.path());
        const struct {
            const char* name;
            int w, h;
        } art[] = {{"slider2_background.png", 300, 16}, {"slider2_button_off.png", 40, 40}};
        for (const auto& a : art) {
            gfx::testing::Pixels p;
            p.width = a.w, p.height = a.h;
            p.rgba.assign(static_cast<size_t>(a.w) * a.h * 4, 255);
            ASSERT_TRUE(gfx::testing::WritePng(media + "/" + a.name, p));
        }
    }
    void Build() {
        LayOutResources();
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    }
    ui::PlayCtrlWidget* Controls() {
        return dynamic_cast<ui::PlayCtrlWidget*>(player->ScreensPart().PlayControls());
    }

    kestrov::testing::TempDir resources{"play_controls_media"};
};

TEST_F(PlayControls, TheyOpenOnlyOnTheFirstPage) {
    Build();
    // The main screen starts on its controls page.
    player->ArrangePanels();
    EXPECT_EQ(nullptr, player->ScreensPart().PlayControls());
    EXPECT_FALSE(player->IsScreenPage0());
    EXPECT_TRUE(player->IsScreenPage1());

    // Suspended, nothing opens even on the first page.
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    player->SetInterfaceSuspended(true);
    player->ShowMainPanel();
    EXPECT_EQ(nullptr, player->ScreensPart().PlayControls());
    player->SetInterfaceSuspended(false);

    EXPECT_TRUE(player->IsScreenPage0());
    player->ArrangePanels();
    ui::PlayCtrlWidget* w = Controls();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(static_cast<gfx::IGUIItem*>(w->Slider()), player->ScreensPart().PositionSlider());
    // Its window hangs in the artwork page, which the first page shows.
    EXPECT_EQ(ui::MainScreen().artworkPage, w->GetWindow()->GetRoot()->GetParent());
    // A second arrangement keeps the one panel.
    player->ArrangePanels();
    EXPECT_EQ(w, Controls());

    // Its play button is one of the player's play-state items.
    ASSERT_EQ(1u, player->ScreensPart().PlayStateWidgets().size());
    EXPECT_EQ(static_cast<gfx::IGUIItem*>(w->PlayButton()),
              player->ScreensPart().PlayStateWidgets()[0]);
    player->PlaybackPart().SetPlaying(true);
    player->RefreshPlayControls();
    EXPECT_EQ(1, w->PlayButton()->GetValue());
    player->PlaybackPart().SetPlaying(false);
    player->RefreshPlayControls();
    EXPECT_EQ(0, w->PlayButton()->GetValue());

    // Playback starting lights the play button; each position tick points
    // the time labels at the player's time texts.
    player->OnPlaybackStarted();
    EXPECT_EQ(1, w->PlayButton()->GetValue());
    player->PlaybackPart().SetPlaying(false);
    std::snprintf(player->PlaybackPart().TimeTexts().elapsed,
                  sizeof player->PlaybackPart().TimeTexts().elapsed, "01:23");
    std::snprintf(player->PlaybackPart().TimeTexts().remaining,
                  sizeof player->PlaybackPart().TimeTexts().remaining, "02:34");
    player->UpdatePlayControls();
    EXPECT_EQ(static_cast<const char*>(player->PlaybackPart().TimeTexts().elapsed),
              w->TimeDoneText());
    EXPECT_EQ(static_cast<const char*>(player->PlaybackPart().TimeTexts().remaining),
              w->TimeLeftText());

    // The GUI goes: the panel with it, and the player keeps no pointer into
    // it; the next GUI, resting on the same page, makes a new one.
    ui::ReleaseGui(false);
    EXPECT_EQ(nullptr, player->ScreensPart().PlayControls());
    EXPECT_EQ(nullptr, player->ScreensPart().PositionSlider());
    EXPECT_TRUE(player->ScreensPart().PlayStateWidgets().empty());
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    ASSERT_TRUE(ui::BuildGui());
    EXPECT_TRUE(player->IsScreenPage0());
    EXPECT_NE(nullptr, Controls());
}

TEST_F(PlayControls, ATapOnTheTrackAsksForASeekThere) {
    Build();
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    player->ShowPlayControls();
    ui::PlayCtrlWidget* w = Controls();
    ASSERT_NE(nullptr, w);
    gfx::IGUISlider* slider = w->Slider();
    // Without a track the slider hides; here its track is shown as for one.
    slider->SetVisible(1);
    gfx::IRenderable* track = slider->GetCaption();
    // A frame draws the panel: every box is where the screen shows it.
    util::PlayerDevice()->Frame();
    ASSERT_NE(nullptr, track);
    gfx::IRenderable* hook = nullptr;
    gfx::IRenderableGroup* client = w->GetClientLayer();
    for (uint32_t more = client->First(); more != 0 && hook == nullptr; more = client->Next())
        if (std::string(client->Current()->GetName()) == "IEHook[PROGRESS]")
            hook = client->Current();
    ASSERT_NE(nullptr, hook);
    track->UpdateTransform();
    track->UpdateBoundingBox();
    const float left = track->absBoundingBox[0], right = track->absBoundingBox[2];
    const float width = right - left;
    ASSERT_GT(width, 100);
    // The hook lies over the track, a little larger, so a touch on the
    // track reaches it.
    hook->UpdateEventBox();
    EXPECT_LE(hook->absEventBox[0], left);
    EXPECT_GE(hook->absEventBox[2], right);
    EXPECT_LT(hook->absEventBox[1], track->absBoundingBox[1]);
    EXPECT_GT(hook->absEventBox[3], track->absBoundingBox[3]);
    for (double f : {0.0, 0.25, 0.5, 0.8125, 1.0}) {
        SCOPED_TRACE(f);
        player->PlaybackPart().Seek().pending = false;
        gfx::SGUIEvent e = {};
        e.flags = gfx::GUIEVENT_PRESS;
        e.x = static_cast<int32_t>(std::lround(left + f * width));
        e.y = static_cast<int32_t>((track->absBoundingBox[1] + track->absBoundingBox[3]) / 2);
        EXPECT_EQ(1u, hook->OnEvent(&e).code);
        EXPECT_TRUE(player->PlaybackPart().Seek().pending);
        // Within one track pixel of the fraction, in ten-thousandths.
        EXPECT_NEAR(std::lround(f * 10000), player->PlaybackPart().Seek().position,
                    10000.0 / width + 1);
    }
    // A release is no seek.
    player->PlaybackPart().Seek().pending = false;
    gfx::SGUIEvent up = {};
    up.flags = gfx::GUIEVENT_RELEASE;
    up.x = static_cast<int32_t>(left + width / 2);
    hook->OnEvent(&up);
    EXPECT_FALSE(player->PlaybackPart().Seek().pending);
}

TEST_F(PlayControls, ATimeLabelsHoldIsOneTaskThatAShortTapDrops) {
    Build();
    auto queued = [this] {
        int n = 0;
        oxautil::EventQueue& q = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(q.mutex());
        oxautil::EventQueue::iterator it(q);
        for (oxautil::EventObject* t = it.first(); t != nullptr; t = it.next())
            if (t->event_type == kTaskTrackPosition) ++n;
        return n;
    };
    ui::IWidgetHost& host = ui::WidgetHost();
    host.PostTrackPositionHold(1000);
    host.PostTrackPositionHold(1000);
    EXPECT_EQ(1, queued()) << "a second hold replaces the first";
    host.CancelTrackPositionHold();
    EXPECT_EQ(0, queued());
    // Run without a playing entry, the hold opens nothing.
    host.PostTrackPositionHold(0);
    player->RunQueuedTasksNow(kTaskTrackPosition);
    EXPECT_EQ(0, queued());
}

TEST_F(PlayControls, TheReleaseOfAHeldSkipEndsIt) {
    auto skips = [this] {
        int n = 0;
        oxautil::EventQueue& q = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(q.mutex());
        oxautil::EventQueue::iterator it(q);
        for (oxautil::EventObject* t = it.first(); t != nullptr; t = it.next())
            if (t->event_type == kTaskSkip) ++n;
        return n;
    };
    player->MutableSettings().FastSeekTime = 3000;
    for (int32_t command : {19, 20}) {
        SCOPED_TRACE(command);
        player->RunCommandNow(command, 1, 0);
        EXPECT_EQ(1, skips()) << "the held button's skip runs";
        // Both releases end with command 19 (0, 0).
        player->RunCommandNow(19, 0, 0);
        EXPECT_EQ(0, skips());
    }
}

// A notice the player shows before the panel is made (a song that failed to
// open, tapped on the library page) shows once the panel comes, in place of
// the title; and goes with the next track's texts.
TEST_F(PlayControls, ANoticeShownBeforeThePanelIsMadeShowsInIt) {
    Build();
    player->ShowFailedNotice();
    util::SetMainScreenOffset(util::PackOffset(0, 0));
    player->ArrangePanels();
    ui::PlayCtrlWidget* w = Controls();
    ASSERT_NE(nullptr, w);
    gfx::IGUITextLabel* notice = w->Info().NoticeLabel();
    ASSERT_NE(nullptr, notice);
    // (The fixture has no fonts: the label's text is read on the program.)
    EXPECT_EQ(1, notice->IsVisible());
    ASSERT_NE(nullptr, w->Info().TitleLabel());
    EXPECT_EQ(0, w->Info().TitleLabel()->IsVisible());
    // The notice cleared (as a new sound's set-up does), the title is back.
    player->PlaybackPart().Notice().TakeDown();
    player->ClearTrackTimes(true, false);
    EXPECT_EQ(0, notice->IsVisible());
    EXPECT_EQ(1, w->Info().TitleLabel()->IsVisible());
}

TEST_F(PlayControls, ClosingTheOverlaysEndsTheKeyboardInput) {
    Build();
    player->ShowKeyboard(1, 0, u"abc", true);
    ASSERT_TRUE(player->ScreensPart().Keyboard().visible);
    player->CloseOverlays(false);
    EXPECT_FALSE(player->ScreensPart().Keyboard().visible);
    // Nothing open: nothing changes.
    player->CloseOverlays(true);
    EXPECT_FALSE(player->ScreensPart().Keyboard().visible);
}

}  // namespace
}  // namespace ovix::mp
