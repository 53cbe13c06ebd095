// List dialogs on the player's whole GUI (headless OpenGL ES, 480x800): each
// holds the player's interface lock, so the main screen's pane hides while
// any is open and comes back when the last one closes; a chooser opened
// through the player's hosts gets the widgets area's real switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/screens/main/main_screen.h"

namespace ovix::mp {
namespace {

class LockDialog : public IListViewDialog {
public:
    // The window data is set here, before the dialog is shown; CreateWindow then opens a bare
    // window named by the id, with null for the other arguments.
    explicit LockDialog(std::string id) : id_(std::move(id)) { SetWindowData(new Data(), 0); }
    struct Data : IGUIWindowData {};
    bool CreateWindow() override { return InitWindow(id_.c_str(), nullptr, nullptr, nullptr); }

private:
    std::string id_;
};

class ListDialogLock : public testing::HeadlessGuiTest {
protected:
    ListDialogLock() : HeadlessGuiTest("list_dialog_lock") {}
    // Runs n window updates by hand, as no frame loop runs in the test. The tests call it after
    // Destroy and before they read the lock count again.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->GuiRoot()->UpdateWindows(16);
    }
};

TEST_F(ListDialogLock, ThePaneHidesWhileAnyListDialogIsOpen) {
    // The GUI is still down, so the size is applied before this call returns and BuildGui already
    // finds the 480x800 layout.
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    ovix::gfx::IRenderableGroup* pane = ui::MainScreen().moveLayer;
    ASSERT_NE(nullptr, pane);
    ASSERT_EQ(1, pane->IsVisible());
    IDialogWindow* a = ShowDialog(new LockDialog("LOCK-A"));
    ASSERT_NE(nullptr, a);
    // The locks are counted, not just on or off: 1 with the first dialog, 2 with the second, then
    // 1 and 0 as they close. The pane is visible only at 0.
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    EXPECT_EQ(0, pane->IsVisible());
    IDialogWindow* b = ShowDialog(new LockDialog("LOCK-B"));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2, player->ScreensPart().InterfaceLocks());
    a->Destroy();
    Frames(2);
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    EXPECT_EQ(0, pane->IsVisible()) << "one of two closed: still hidden";
    b->Destroy();
    Frames(2);
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks());
    EXPECT_EQ(1, pane->IsVisible()) << "the last closed: shown again";
    // A release without a lock changes nothing.
    player->SetMeterHold(true);
    // The count has to stay at 0 and not drop to -1.
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks());
    EXPECT_EQ(1, pane->IsVisible());
}

// Fills the chooser with ids 0, 1 and 2, of which only 1 is selected.
class ThreeChoices : public ui::IListSelectDialog::IEventListener {
public:
    void Fill(ui::IListSelectDialog* c, int32_t&) override {
        for (int i = 0; i < 3; ++i) {
            auto e = std::make_unique<ui::IListSelectDialog::Entry>();
            e->id = i;
            e->name = "choice " + std::to_string(i);
            e->selected = i == 1;
            // Taken before the move, which leaves e null. The entry itself stays at the same
            // address, now owned by the list.
            auto* raw = e.get();
            c->Entries().push_back(std::move(e));
            c->AddEntry(raw, nullptr);
        }
    }
};

TEST_F(ListDialogLock, AChooserThroughThePlayersHostsGetsRealSwitches) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    ui::IListSelectDialog* c = ui::IListSelectDialog::Create(1, false, "LOCK-CHOOSER", nullptr);
    ASSERT_NE(nullptr, c);
    // The listener must be in place before the window is created: the three entries are expected
    // as soon as that Create returns.
    c->SetListener(new ThreeChoices());
    // The cast picks the window's Create that takes a device, not the static four-argument one
    // used above.
    ASSERT_TRUE(static_cast<IDialogWindow*>(c)->Create(DialogHost().GetDevice()));
    ASSERT_EQ(3u, c->Entries().size());
    for (const auto& e : c->Entries()) {
        ASSERT_NE(nullptr, e->switchItem) << e->id;
        // Entry 1 must read 1, entries 0 and 2 must read 0.
        EXPECT_EQ(e->selected ? 1 : 0, e->switchItem->GetValue()) << e->id;
    }
    EXPECT_EQ(1, player->ScreensPart().InterfaceLocks());
    static_cast<IDialogWindow*>(c)->Destroy();
    Frames(2);
    EXPECT_EQ(0, player->ScreensPart().InterfaceLocks());
}

}  // namespace
}  // namespace ovix::mp
