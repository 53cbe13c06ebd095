// The wait strip and the USB DAC mode dialog on a real GUI manager: the
// strip's one instance and its running bar, its slot cleared when it goes,
// also after the host is gone; the DAC dialog's text, and its exit run once
// whether it is closed by its button or by the player, and not at all when
// the dialog stack keeps its data for a rebuild.
#include "ui/widgets/panels/wait_dac.h"

#include <gtest/gtest.h>

#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct DacHost : public testing::FakeHost {
    // The player's exit: once per set flag.
    void EndDacMode() override {
        ++exits;
        if (!flag) return;
        flag = false;
        ++usbOpens;
        gfx::IGUIWindow* w = gui != nullptr ? gui->FindWindow(DacModeWidget::kWindowId) : nullptr;
        IDialogWindow* d = IDialogWindow::FromObject(w);
        if (d != nullptr && w->IsClosing() == 0) d->OnBack(true);
    }
    gfx::IRenderableGroup* GetMainScreenLayer(const char*) override { return layer; }
    gfx::IGUIManager* gui = nullptr;
    gfx::IRenderableGroup* layer = nullptr;
    bool flag = true;
    int exits = 0, usbOpens = 0;
};

class SmallWindows : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        dac.gui = gui;
        dac.layer = Parent(480, 800);
        SetWidgetHost(&dac);
        StartClock(100000);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame(16);
    }

    DacHost dac;
};

TEST_F(SmallWindows, OneWaitStripRunsUntilThePlayerClosesIt) {
    IDialogWindow* w = WaitWidget::Show();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, dac.GetWaitWidget());
    EXPECT_EQ(w, WaitWidget::Show()) << "a second request makes no second strip";
    EXPECT_STREQ("WAIT-SLIDER", w->GetWindow()->GetName());
    EXPECT_NE(nullptr, w->GetWindow()->GetRoot()->FindByName("NPROGRESS"));
    EXPECT_EQ(dac.layer, w->GetWindow()->GetRoot()->GetParent());
    Frames(3);
    w->OnBack(true);
    Frames(3);
    EXPECT_EQ(nullptr, dac.GetWaitWidget());

    // The strip goes after the player: the default host answers then.
    w = WaitWidget::Show();
    ASSERT_NE(nullptr, w);
    SetWidgetHost(nullptr);
    w->Close(true);
    Frames(3);
    SetWidgetHost(&dac);
    EXPECT_EQ(w, dac.GetWaitWidget()) << "the gone host's slot is not touched";
    dac.SetWaitWidget(nullptr);
}

TEST_F(SmallWindows, TheDacDialogEndsTheModeOnceHoweverItCloses) {
    struct Case {
        const char* how;
        bool byPlayer;
    } const cases[] = {{"its cancel button", false}, {"the player", true}};
    for (const Case& c : cases) {
        dac.flag = true;
        dac.usbOpens = 0;
        IDialogWindow* d = DacModeWidget::Show();
        ASSERT_NE(nullptr, d) << c.how;
        auto* dialog = dynamic_cast<DacModeWidget*>(d);
        ASSERT_NE(nullptr, dialog->Label());
        EXPECT_EQ(u"USB DAC", TextOf(dialog->Label()));
        EXPECT_NE(nullptr, gui->FindWindow(DacModeWidget::kWindowId));
        if (c.byPlayer)
            dac.EndDacMode();  // the player's exit closes the dialog
        else
            d->Close(true);
        Frames(5);
        EXPECT_EQ(nullptr, gui->FindWindow(DacModeWidget::kWindowId)) << c.how;
        EXPECT_FALSE(dac.flag);
        EXPECT_EQ(1, dac.usbOpens) << c.how << ": the USB output opens once";
    }
}

TEST_F(SmallWindows, ADacDialogMadeAgainFromItsDataKeepsTheMode) {
    dac.flag = true;
    // The stack's factory with the data it kept: the new dialog takes a
    // reference, so the old one's going ends nothing.
    IDialogWindow* first = DacModeWidget::Show();
    ASSERT_NE(nullptr, first);
    IGUIWindowData* data = first->GetWindowData();
    data->AddRef();
    first->Close(true);
    Frames(5);
    EXPECT_TRUE(dac.flag) << "the data lives on";
    IDialogWindow* again = ShowDialog(DacModeWidget::FromWindowData(data));
    data->Release();
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(dac.flag);
    again->Close(true);
    Frames(5);
    EXPECT_FALSE(dac.flag);
    EXPECT_EQ(1, dac.usbOpens);
}

}  // namespace
}  // namespace ovix::mp::ui
