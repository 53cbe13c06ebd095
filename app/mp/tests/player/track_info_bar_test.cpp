// What a track change does to the track info bar on the whole GUI built
// headless: the bar is made when there is none, brought back with new lines
// when there is, and left alone while the interface is suspended.
#include "player/track_info_bar.h"

#include <gtest/gtest.h>

#include "headless_gui_fixture.h"
#include "player/gui_build.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "ui/widgets/track_info.h"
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
    player->uiSuspended = true;
    ui::ShowTrackInformation(*player);
    EXPECT_EQ(nullptr, ui::WidgetHost().GetTrackInfoBar()) << "nothing while suspended";
    player->uiSuspended = false;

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

}  // namespace
}  // namespace ovix::mp
