// The dialogs the play controls open through the player's widget host: the
// recording set-up chooser and the playback mode dialog open (each holding
// the interface lock while it is open); the song management entry, whose
// dialog does not exist yet, opens nothing and breaks nothing.
#include <gtest/gtest.h>

#include "headless_gui_fixture.h"
#include "ovixgfx/gui.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {
namespace play_ctrl_dialogs {

class PlayCtrlDialogs : public testing::HeadlessGuiTest {
protected:
    PlayCtrlDialogs() : HeadlessGuiTest("play_ctrl_dialogs") {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->GuiRoot()->UpdateWindows(16);
    }
};

TEST_F(PlayCtrlDialogs, TheHostOpensWhatTheEntriesHave) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    Frames(2);
    ASSERT_EQ(0, player->ScreensPart().InterfaceLocks());

    ASSERT_TRUE(ui::WidgetHost().OpenPlaybackModeSetup());
    gfx::IGUIWindow* modes = player->GuiRoot()->FindWindow("PMODE-SETUP");
    ASSERT_NE(nullptr, modes);
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    IDialogWindow* mode_dialog = IDialogWindow::FromObject(modes);
    ASSERT_NE(nullptr, mode_dialog);
    mode_dialog->Close(true);
    Frames(2);
    EXPECT_EQ(nullptr, player->GuiRoot()->FindWindow("PMODE-SETUP"));
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks());

    ui::WidgetHost().ShowSongManagement();
    Frames(2);
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks()) << "no dialog without its class";

    ASSERT_TRUE(ui::WidgetHost().OpenRecordingSetup());
    gfx::IGUIWindow* recording = player->GuiRoot()->FindWindow("RECORDING-SETUP");
    ASSERT_NE(nullptr, recording);
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    // While the interface is suspended nothing opens.
    player->SetInterfaceSuspended(true);
    EXPECT_FALSE(ui::WidgetHost().OpenRecordingSetup());
    player->SetInterfaceSuspended(false);
}

}  // namespace play_ctrl_dialogs
}  // namespace ovix::mp
