// The dialogs the play controls open through the player's widget host: the
// recording set-up chooser and the playback mode dialog open (each holding
// the interface lock while it is open); the song management entry, whose
// dialog does not exist yet, opens nothing and breaks nothing.
#include <gtest/gtest.h>

#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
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
    // The buttons below `item` whose user data names `dialog`.
    static void ButtonsOf(gfx::IRenderable* item, IDialogWindow* dialog,
                          std::vector<gfx::IGUIButton*>& out) {
        if (item == nullptr) return;
        if (auto* button = dynamic_cast<gfx::IGUIButton*>(item);
            button != nullptr && IDialogWindow::FromObject(button) == dialog)
            out.push_back(button);
        auto* group = dynamic_cast<gfx::IRenderableGroup*>(item);
        if (group == nullptr) return;
        std::vector<gfx::IRenderable*> children;
        for (uint32_t more = group->First(); more != 0; more = group->Next())
            children.push_back(group->Current());
        for (gfx::IRenderable* child : children) ButtonsOf(child, dialog, out);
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

// A dialog can go while one of its buttons is held (the back key closes it
// under a finger or a mouse button): the button stays with the GUI manager
// until the press ends, and its click finds its dialog through its user
// data. The dialog's buttons forget it as it goes, so that click finds none.
TEST_F(PlayCtrlDialogs, AClosedDialogsButtonsNameNoDialog) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    Frames(2);
    ASSERT_TRUE(ui::WidgetHost().OpenPlaybackModeSetup());
    gfx::IGUIWindow* modes = player->GuiRoot()->FindWindow("PMODE-SETUP");
    ASSERT_NE(nullptr, modes);
    IDialogWindow* dialog = IDialogWindow::FromObject(modes);
    ASSERT_NE(nullptr, dialog);
    std::vector<gfx::IGUIButton*> buttons;
    ButtonsOf(modes->GetRoot(), dialog, buttons);
    ASSERT_FALSE(buttons.empty()) << "the dialog's bar names it";
    for (gfx::IGUIButton* button : buttons) button->AddRef();
    dialog->Close(true);
    Frames(2);
    ASSERT_EQ(nullptr, player->GuiRoot()->FindWindow("PMODE-SETUP"));
    for (gfx::IGUIButton* button : buttons) {
        EXPECT_EQ(nullptr, IDialogWindow::FromObject(button)) << button->GetName();
        button->Release();
    }
}

}  // namespace play_ctrl_dialogs
}  // namespace ovix::mp
