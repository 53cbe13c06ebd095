// What a track change does to the track info bar on the whole GUI built
// headless: the bar is made when there is none, brought back with new lines
// when there is, and left alone while the interface is suspended.
#include "ui/screens/main/track_info_bar.h"

#include <gtest/gtest.h>

#include "headless_gui_fixture.h"
#include "player/core/core_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/frame_timers.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {
namespace {

class TrackInfoStep : public testing::HeadlessGuiTest {
protected:
    TrackInfoStep() : HeadlessGuiTest("track_info_step") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
    }
};

TEST_F(TrackInfoStep, MakesTheBarOnceAndBringsItBack) {
    player->SetInterfaceSuspended(true);
    ui::ShowTrackInformation(*player);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetTrackInfoBar()) << "nothing while suspended";
    player->SetInterfaceSuspended(false);

    ui::ShowTrackInformation(*player);
    auto* bar = dynamic_cast<ui::TrackInfoWidget*>(ui::WidgetHost().GetTrackInfoBar());
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(ui::MainScreen().artworkPage, bar->GetWindow()->GetRoot()->GetParent())
        << "the bar hangs in the page of the play controls";
    bar->OnBack(true);
    ASSERT_TRUE(bar->IsHiding());
    ui::ShowTrackInformation(*player);
    EXPECT_EQ(bar, ui::WidgetHost().GetTrackInfoBar()) << "the same bar";
    EXPECT_FALSE(bar->IsHiding()) << "its slide-out turned back";
}

// Closing the play controls brings the bar back, making one when none is
// open, and turns back a bar that is sliding out.
TEST_F(TrackInfoStep, ClosedPlayControlsBringTheBar) {
    player->SetInterfaceSuspended(true);
    player->OnPlayControlsClosed();
    EXPECT_EQ(nullptr, ui::WidgetHost().GetTrackInfoBar()) << "nothing while suspended";
    player->SetInterfaceSuspended(false);

    player->OnPlayControlsClosed();
    auto* bar = dynamic_cast<ui::TrackInfoWidget*>(ui::WidgetHost().GetTrackInfoBar());
    ASSERT_NE(nullptr, bar) << "a bar is made when none is open";
    player->OnPlayControlsOpened();
    ASSERT_TRUE(bar->IsHiding()) << "the opened controls put it away";
    player->OnPlayControlsClosed();
    EXPECT_EQ(bar, ui::WidgetHost().GetTrackInfoBar()) << "no second bar";
    EXPECT_FALSE(bar->IsHiding()) << "its slide-out turned back";
}

// A bar that counts the updates the playback poll gives it.
class CountingBar final : public ui::ITrackInfoWidget {
public:
    void Update() override { ++updates; }
    bool IsHiding() override { return false; }
    int updates = 0;
};

// The poll updates the bar on each position beat and once more when playback
// stops (so a cut line goes back to its first form), never while the
// interface is suspended.
TEST_F(TrackInfoStep, PlaybackPollUpdatesTheBar) {
    CountingBar bar;
    ui::WidgetHost().SetTrackInfoBar(&bar);
    const struct {
        const char* what;
        bool suspended;
        bool beatDue;
        int updates;
    } cases[] = {
        {"a due beat", false, true, 1},
        {"no beat due", false, false, 0},
        {"suspended", true, true, 0},
    };
    for (const auto& c : cases) {
        bar.updates = 0;
        player->SetInterfaceSuspended(c.suspended);
        player->CorePart().SetTimer(frame::kPositionTimer, {50, c.beatDue ? 50 : 10});
        player->UpdatePlayback();
        EXPECT_EQ(bar.updates, c.updates) << c.what;
    }
    player->SetInterfaceSuspended(false);
    bar.updates = 0;
    player->PlaybackPart().SetPlaying(true);
    player->OnPlaybackStopped();
    EXPECT_EQ(bar.updates, 1) << "the stop";
    ui::WidgetHost().SetTrackInfoBar(nullptr);
}

}  // namespace
}  // namespace ovix::mp
