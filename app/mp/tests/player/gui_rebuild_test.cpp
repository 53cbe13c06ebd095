// A rebuild of the player's GUI on a headless OpenGL ES context, driven by
// the view size: a dialog with window data and a 50-row list scrolled to row
// 20, with a child attached, is open when the screen turns to landscape; the
// next frame's view-size task rebuilds the GUI, and the dialog comes back on
// its data at row 20 with its child, whose list is the focused one, and the
// artwork and display pages change places. The player's hosts are installed
// while the GUI is up and gone after its release.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/ui_hosts.h"
#include "player/tasks/task_types.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

class RowsData : public IGUIWindowData {
public:
    explicit RowsData(int rows) : rows(rows) {}
    int rows;
};

IDialogWindow* MakeRowsDialog(IGUIWindowData* data);

class RowsDialog : public IListViewDialog {
public:
    RowsDialog(std::string id, IGUIWindowData* data, bool share) : id_(std::move(id)) {
        SetWindowData(data, share ? 1 : 0);
    }
    bool CreateWindow() override {
        return InitWindow(id_.c_str(), "DLG_TEST", nullptr, &MakeRowsDialog);
    }
    bool Build() override {
        auto* data = static_cast<RowsData*>(GetWindowData());
        ListView* view = EnsureListView();
        if (data == nullptr || view == nullptr) return false;
        if (view->Rows().empty()) {
            if (!view->Create(GetClientLayer(), GetDevice(), 6, 0, 0)) return false;
            for (int i = 0; i < data->rows; ++i) {
                auto* e = new ListView::ListEntry();
                e->rowLayer = new ovix::gfx::CRenderableGroup();
                e->rowLayer->SetBoxes(0, 0, view->GetRowWidth(), view->GetRowHeight());
                view->AddEntry(e);
            }
        }
        return true;
    }

private:
    std::string id_;
};

IDialogWindow* MakeRowsDialog(IGUIWindowData* data) {
    auto* rows = static_cast<RowsData*>(data);
    return new RowsDialog(rows->rows == 50 ? "TEST-LIST" : "TEST-CHILD", data, true);
}

IDialogWindow* FindDialog(CPlayer& player, const char* id) {
    if (player.GuiRoot() == nullptr) return nullptr;
    return IDialogWindow::FromObject(player.GuiRoot()->FindWindow(id));
}

class GuiRebuild : public testing::HeadlessGuiTest {
protected:
    GuiRebuild() : HeadlessGuiTest("gui_rebuild") {}
};

TEST_F(GuiRebuild, ADialogWithItsListAndChildSurvivesAnOrientationFlip) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here yet";
    EXPECT_EQ(&ui::PlayerDialogStack(), DialogHost().GetDialogStack()) << "the player's host";
    // Portrait: the artwork page first, the display page second (in view).
    util::SPlayerScene& scene = util::PlayerScene();
    ASSERT_NE(nullptr, scene.panels[0]);
    ASSERT_NE(nullptr, scene.panels[1]);
    EXPECT_FLOAT_EQ(0.0f, scene.panels[0]->GetPosition()->x);
    EXPECT_FLOAT_EQ(480.0f, scene.panels[1]->GetPosition()->x);
    ASSERT_NE(nullptr, DialogHost().GetDialogLayer());

    auto* parent =
        static_cast<RowsDialog*>(ShowDialog(new RowsDialog("TEST-LIST", new RowsData(50), false)));
    ASSERT_NE(nullptr, parent);
    IGUIWindowData* parentData = parent->GetWindowData();
    ASSERT_NE(nullptr, parent->GetListView());
    EXPECT_EQ(20, parent->GetListView()->SetTopIndex(20, false));
    auto* child =
        static_cast<RowsDialog*>(ShowDialog(new RowsDialog("TEST-CHILD", new RowsData(12), false)));
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(parent->AttachChild(child));
    EXPECT_EQ(child->GetListView(), player->GetFocusedListView()) << "the child takes input";

    const int32_t childTop = child->GetListView()->GetTopIndex();
    // The screen turns: the size waits for the next frame, which rebuilds.
    const uint32_t generations = player->ScreensPart().GuiGenerations();
    ui::PostViewSize({480, 800, 800, 480, 0, 0});
    EXPECT_EQ(3, player->Orientation()) << "not applied before the frame";
    player->RunQueuedTasksNow(kTaskViewSize);
    ASSERT_TRUE(ui::IsGuiBuilt());
    EXPECT_GT(player->ScreensPart().GuiGenerations(), generations) << "the old GUI was released";
    EXPECT_EQ(4, player->Orientation());
    EXPECT_EQ(CPlayer::kLayoutLandscape, player->ScreensPart().LayoutKind());
    // A landscape phone screen: the two pages change places.
    const float unit = static_cast<float>(util::ScreenGrid().gridUnit);
    ASSERT_NE(nullptr, util::PlayerScene().panels[0]);
    EXPECT_FLOAT_EQ(unit, util::PlayerScene().panels[0]->GetPosition()->x) << "artwork";
    EXPECT_FLOAT_EQ(0.0f, util::PlayerScene().panels[1]->GetPosition()->x) << "display";

    IDialogWindow* back = FindDialog(*player, "TEST-LIST");
    ASSERT_NE(nullptr, back) << "the dialog came back";
    EXPECT_EQ(parentData, back->GetWindowData()) << "on its own data";
    ASSERT_NE(nullptr, back->GetListView());
    EXPECT_EQ(20, back->GetListView()->GetTopIndex());
    EXPECT_EQ(50u, back->GetListView()->Entries().size());
    IDialogWindow* backChild = back->GetChildDialog();
    ASSERT_NE(nullptr, backChild);
    EXPECT_EQ(FindDialog(*player, "TEST-CHILD"), backChild);
    ASSERT_NE(nullptr, backChild->GetListView());
    EXPECT_EQ(childTop, backChild->GetListView()->GetTopIndex());
    EXPECT_EQ(backChild->GetListView(), player->GetFocusedListView());

    // Page Down reaches the focused list: it shows later rows.
    ListView* focused = backChild->GetListView();
    const int32_t top = focused->GetTopIndex();
    EXPECT_TRUE(player->OnKeyboardKey(34));
    player->RunQueuedTasksNow(kTaskListPage);
    EXPECT_GT(focused->GetTopIndex(), top);
    EXPECT_EQ(20, back->GetListView()->GetTopIndex()) << "the hidden parent's list stays";

    // A release takes the hosts away with the dialogs.
    ui::ReleaseGui(false);
    EXPECT_EQ(nullptr, DialogHost().GetDialogLayer());
    EXPECT_NE(&ui::PlayerDialogStack(), DialogHost().GetDialogStack());
}

}  // namespace
}  // namespace ovix::mp
