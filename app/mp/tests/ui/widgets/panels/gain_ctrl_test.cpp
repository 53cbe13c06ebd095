// The gain panel on a real GUI manager: where it stands for each page and
// layout, the volume layer it borrows in its global-volume display and gives
// back, its slide in from the right, the five idle seconds, the keep-open
// flag, an outside touch, a touch on the panel that turns a slide-out back,
// and the player's open operation on an open panel.
#include "ui/widgets/panels/gain_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct GainHost : public testing::FakeHost {
    gfx::IRenderableGroup* GetVolumeLayer() override { return volume; }
    gfx::IRenderableGroup* GetVolumeLayerHolder() override { return holder; }
    void SetVolumeLayerMode(bool preamp, bool global) override {
        modes.push_back({preamp, global});
    }
    void RestoreVolumeLayer() override { ++restores; }
    bool IsMainScreenHidden() override { return hidden; }
    int32_t GetScreenPage() override { return page; }
    bool HasOpenDialogs() override { return dialogs; }
    float GetTopControlsHeight() override { return topHeight; }
    int32_t GetBaseFrameInterval() override { return 16; }
    bool IsUiSuspended() override { return suspended; }
    gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        asked.push_back(name);
        return hook;
    }

    gfx::IRenderableGroup* volume = nullptr;
    gfx::IRenderableGroup* holder = nullptr;
    gfx::IRenderableGroup* hook = nullptr;
    std::vector<std::pair<bool, bool>> modes;
    std::vector<std::string> asked;
    int restores = 0;
    bool hidden = false, dialogs = false, suspended = false;
    int32_t page = 0;
    float topHeight = 0;
};

class GainPanel : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t grey[4] = {80, 80, 80, 255};
        testing::WriteFlatPng(folder + "/back_gainctrl.png", 96, 320, grey);
        gain.hook = Parent(480, 800);
        gain.holder = Parent(480, 800);
        gain.volume = new gfx::CRenderableGroup();
        gain.volume->SetName("Lyr[VOLUME]");
        const gfx::vec3 at = {12, 123, 0};
        gain.volume->SetPosition(&at);
        gain.holder->Add(gain.volume, 0);
        SetWidgetHost(&gain);
        StartClock(100000);
    }
    GainCtrlWidget* Open(bool touched = false) {
        return dynamic_cast<GainCtrlWidget*>(GainCtrlWidget::Show(touched));
    }
    static float X(GainCtrlWidget* w) { return w->GetClientLayer()->GetPosition()->x; }
    // Frames until the slide-in ends; false when it does not within 10 s.
    bool SlideIn(GainCtrlWidget* w) {
        for (int i = 0; i < 1000 && w->SlidingIn(); ++i) Frame(10);
        return !w->SlidingIn();
    }
    bool Gone() { return gain.GetGainWidget() == nullptr; }

    GainHost gain;
};

TEST_F(GainPanel, StandsWhereThePageAndTheWidgetsAroundItLeaveRoom) {
    // 340 units high (10 + 330 at scale 1) on a 480 x 800 screen.
    struct Case {
        const char* what;
        bool hidden;
        int32_t page;
        float topHeight;
        float y;
    } const cases[] = {
        {"first page, nothing around", false, 0, 0, (800 - 340) * 0.5f + 10},
        {"first page under the top controls", false, 0, 100, (700 - 340) * 0.5f + 10},
        {"second page: at the volume layer", false, 1, 100, 123},
        {"third page: centred", false, 2, 100, (800 - 340) * 0.5f + 10},
        {"main screen hidden: centred", true, 1, 100, (800 - 340) * 0.5f + 10},
    };
    for (const Case& c : cases) {
        gain.hidden = c.hidden, gain.page = c.page, gain.topHeight = c.topHeight;
        GainCtrlWidget w(nullptr, false);
        EXPECT_EQ(340, w.PanelHeight()) << c.what;
        EXPECT_FLOAT_EQ(600, w.HiddenX()) << c.what;
        EXPECT_FLOAT_EQ(c.y, w.PanelY()) << c.what;
    }
}

TEST_F(GainPanel, BorrowsTheVolumeLayerSlidesInAndGoesAfterFiveIdleSeconds) {
    GainCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, gain.GetGainWidget());
    EXPECT_EQ(std::vector<std::string>{"Lyr[VTOP-HOOK]"}, gain.asked);
    EXPECT_STREQ("GAIN-CTRL", w->GetWindow()->GetName());
    EXPECT_FLOAT_EQ(600, X(w)) << "starts just outside the right edge";
    // The layer moved into the panel at its origin, in the global display.
    EXPECT_EQ(gain.volume, w->Borrowed());
    EXPECT_EQ(w->GetClientLayer(), gain.volume->GetParent());
    EXPECT_FLOAT_EQ(0, gain.volume->GetPosition()->y);
    EXPECT_EQ((std::vector<std::pair<bool, bool>>{{false, true}}), gain.modes);
    EXPECT_EQ(10, gain.requests.back()) << "10 ms frames while it slides";

    ASSERT_TRUE(SlideIn(w));
    EXPECT_FLOAT_EQ(360, X(w)) << "480 - 120";
    EXPECT_EQ(16, gain.requests.back()) << "the base interval once in place";
    const uint64_t arrived = now;
    EXPECT_EQ(arrived, w->IdleClock());
    // Nothing happens up to five seconds after the last use.
    while (now + 10 <= arrived + GainCtrlWidget::kIdleMs) Frame(10);
    EXPECT_FALSE(w->SlidingOut());
    Frame(10);
    Frame(10);
    EXPECT_TRUE(w->SlidingOut());
    EXPECT_GE(w->Speed(), 3.0f);
    for (int i = 0; i < 1000 && !Gone(); ++i) Frame(10);
    ASSERT_TRUE(Gone());
    // The layer is back where it was, in its own group, in its normal display.
    EXPECT_EQ(gain.holder, gain.volume->GetParent());
    EXPECT_FLOAT_EQ(12, gain.volume->GetPosition()->x);
    EXPECT_FLOAT_EQ(123, gain.volume->GetPosition()->y);
    EXPECT_EQ(1, gain.restores);
    EXPECT_EQ(0, gain.held) << "no frame request left behind";
}

TEST_F(GainPanel, KeepOpenTouchesAndTheOpenOperation) {
    GainCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(SlideIn(w));
    gfx::SGUIEvent press = {};
    press.flags = gfx::GUIEVENT_PRESS;
    press.time = now;
    gfx::IRenderableGroup* root = w->GetWindow()->GetRoot();

    // Kept open: neither the idle time nor an outside touch hide it.
    w->SetKeepOpen(true);
    for (int i = 0; i < 700; ++i) Frame(10);
    EXPECT_EQ(0u, GainCtrlWidget::OnOutsideTouch(&press, root).code) << "passed on";
    EXPECT_FALSE(w->SlidingOut());
    w->SetKeepOpen(false);

    // An outside release does nothing, a press starts the slide-out.
    gfx::SGUIEvent release = press;
    release.flags = 0;
    GainCtrlWidget::OnOutsideTouch(&release, root);
    EXPECT_FALSE(w->SlidingOut());
    GainCtrlWidget::OnOutsideTouch(&press, root);
    EXPECT_TRUE(w->SlidingOut());
    Frame(10);
    EXPECT_GT(X(w), 360);
    // A touch on the panel turns it back in at the slide-in speed.
    press.time = now;
    EXPECT_EQ(1u, GainCtrlWidget::OnPanelTouch(&press, w->GetBackdrop()).code);
    EXPECT_FALSE(w->SlidingOut());
    EXPECT_TRUE(w->SlidingIn());
    EXPECT_FLOAT_EQ(0.5f, w->Speed());
    EXPECT_EQ(now, w->IdleClock());
    ASSERT_TRUE(SlideIn(w));

    // The open operation on a panel sliding out: the same panel comes back.
    w->OnBack(true);
    Frame(10);
    EXPECT_EQ(w, Open(true));
    EXPECT_FALSE(w->SlidingOut());
    ASSERT_TRUE(SlideIn(w));
    // A gain change restarts the idle clock.
    for (int i = 0; i < 400; ++i) Frame(10);
    GainCtrlWidget::NoteGainChange();
    Frame(10);
    EXPECT_EQ(now, w->IdleClock());
    for (int i = 0; i < 300; ++i) Frame(10);
    EXPECT_FALSE(w->SlidingOut()) << "7 s after opening, 3 s after the change";
    // A change that came as the stay ended is taken after the tick that began the slide
    // out: the panel comes back in all the same.
    w->OnBack(true);
    Frame(10);
    ASSERT_TRUE(w->SlidingOut());
    GainCtrlWidget::NoteGainChange();
    Frame(10);
    EXPECT_FALSE(w->SlidingOut());
    EXPECT_TRUE(w->SlidingIn());
    EXPECT_EQ(now, w->IdleClock());
    ASSERT_TRUE(SlideIn(w));
    // OnBack(false) on a panel not sliding out changes nothing.
    const uint64_t idle = w->IdleClock();
    w->OnBack(false);
    EXPECT_EQ(idle, w->IdleClock());
    w->OnBack(true);
    for (int i = 0; i < 1000 && !Gone(); ++i) Frame(10);
    EXPECT_TRUE(Gone());
}

TEST_F(GainPanel, NothingOpensWhileTheInterfaceIsSuspended) {
    gain.suspended = true;
    EXPECT_EQ(nullptr, GainCtrlWidget::Show(true));
    EXPECT_TRUE(Gone());
    EXPECT_EQ(gain.holder, gain.volume->GetParent());
}

TEST_F(GainPanel, WithoutAVolumeLayerThePanelStillWorks) {
    gain.volume = nullptr;
    GainCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, w->Borrowed());
    ASSERT_TRUE(SlideIn(w));
    w->OnBack(true);
    for (int i = 0; i < 1000 && !Gone(); ++i) Frame(10);
    EXPECT_TRUE(Gone());
    EXPECT_EQ(0, gain.restores) << "nothing was borrowed";
}

}  // namespace
}  // namespace ovix::mp::ui
