// The track info bar on a real GUI manager: it slides in from above at its
// starting speed, stays without a touch, slides out and closes on OnBack,
// turns back on a touch, centres its lines and its notice, and hands a tap
// and a long press to the player.
#include "ui/widgets/panels/track_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Opens the info bar on a host that supplies its layer and texts and counts what comes back:
// layout requests, subscriptions, taps and long presses. Tests step frames to move the slides and
// ask the host's slot whether the bar still exists, because the widget's pointer is dead once the
// framework has deleted it. Texts are set on the host first and reach the labels when the matching
// handler runs.
struct BarHost : public testing::FakeHost {
    std::string GetTitleLine() override { return title; }
    std::string GetSecondLine(bool alternate) override { return alternate ? "B - A" : "A - B"; }
    std::u16string GetNoticeText() override { return notice; }
    bool IsNoticeShown() override { return noticeShown; }
    ovix::gfx::IRenderableGroup* GetDisplayLayer(bool) override { return layer; }
    void ShowBrowserAtCurrent() override { ++browser; }
    void ShowSongManagement() override { ++management; }
    // Keeps the event type and drops the callback, so no event arrives by itself; the tests call
    // the bar's static handlers instead.
    void Subscribe(void* listener, const char* type, EventCallback cb) override {
        subscriptions.push_back(type);
        (void)listener, (void)cb;
    }
    void UnsubscribeAll(void*) override { ++unsubscribed; }
    void RequestLayout() override { ++layouts; }

    std::string title = "Song";
    std::u16string notice;
    bool noticeShown = false;
    ovix::gfx::IRenderableGroup* layer = nullptr;
    int browser = 0, management = 0, unsubscribed = 0, layouts = 0;
    std::vector<std::string> subscriptions;
};

class TrackInfoBar : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The layer is in place before the host is registered, so a bar can find it from the
        // start.
        bar.layer = Parent(480, 800);
        SetWidgetHost(&bar);
        StartClock(100000);
    }
    // The test does not delete the bar made here; it has to close or destroy it and then run
    // frames.
    TrackInfoWidget* Open(bool touched = false) { return Created(new TrackInfoWidget(touched)); }
    static float RootY(TrackInfoWidget* w) { return w->GetWindow()->GetRoot()->GetPosition()->y; }

    BarHost bar;
};

TEST_F(TrackInfoBar, SlidesInAtItsStartingSpeedAndStaysWithoutATouch) {
    TrackInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, bar.GetTrackInfoBar());
    // Compares the whole list, so a missing, double or reordered subscription fails.
    EXPECT_EQ((std::vector<std::string>{"DEVENT_TYPE__UI_SUSPENDED", "DEVENT_TYPE__UPDATE_TAGS",
                                        "DEVENT_TYPE__PROGRESS_NOTICE"}),
              bar.subscriptions);
    EXPECT_EQ(1, bar.layouts);
    EXPECT_EQ(60, w->Height()) << "32 x 1 + 28";
    // Minus its own height of 60, which puts the bar fully outside; the slide ends at 0.
    EXPECT_FLOAT_EQ(-60, RootY(w)) << "out of view";
    EXPECT_FLOAT_EQ(0.25f, w->Speed()) << "the first slide-in";
    EXPECT_TRUE(w->IsShowing());
    // Ends after 2000 frames, 32 seconds of clock, if the slide never finishes.
    for (int i = 0; i < 2000 && w->IsShowing(); ++i) Frame(16);
    EXPECT_FALSE(w->IsShowing());
    EXPECT_FLOAT_EQ(0, RootY(w));
    // A hundred frames of one second each, 100 seconds without a touch.
    for (int i = 0; i < 100; ++i) Frame(1000);
    EXPECT_TRUE(w->IsOpen()) << "nothing hides the bar by itself";
    EXPECT_FALSE(w->IsHiding());
    w->Destroy();
    // The slot and the subscriptions are looked at after this frame, as the bar's removal needs
    // one to run.
    Frame(16);
    EXPECT_EQ(nullptr, bar.GetTrackInfoBar());
    EXPECT_EQ(1, bar.unsubscribed);
}

TEST_F(TrackInfoBar, AHiddenBarClosesAndATouchTurnsItBack) {
    TrackInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    for (int i = 0; i < 2000 && w->IsShowing(); ++i) Frame(16);
    w->OnBack(true);
    EXPECT_TRUE(w->IsHiding());
    // OnBack only starts the slide; the bar holds a frame request while it moves.
    EXPECT_TRUE(w->HoldsFrameRequest());
    Frame(16);
    // Stops here if the bar has not moved yet, as the touch below would have nothing to turn back.
    ASSERT_LT(RootY(w), 0);
    // A touch while it slides out brings it back, at 0.5.
    gfx::SGUIEvent touch = {};
    touch.flags = gfx::GUIEVENT_PRESS;
    touch.time = now;
    // Code 0: the touch turns the bar round but is not taken from whatever lies beneath the
    // handler.
    EXPECT_EQ(0u, TrackInfoWidget::OnWindowTouch(&touch, w->GetWindow()->GetRoot()).code);
    EXPECT_FALSE(w->IsHiding());
    EXPECT_FLOAT_EQ(0.5f, w->Speed());
    for (int i = 0; i < 2000 && w->IsShowing(); ++i) Frame(16);
    EXPECT_FLOAT_EQ(0, RootY(w));
    EXPECT_FALSE(w->HoldsFrameRequest()) << "the slide ended";

    w->OnBack(true);
    // The bar lives while the host still points at it; the framework deletes
    // it once its window closed.
    for (int i = 0; i < 2000 && bar.GetTrackInfoBar() != nullptr; ++i) {
        // Read before Frame, which may delete the bar; the loop's condition then asks the host
        // before w is used again.
        EXPECT_TRUE(w->IsHiding());
        Frame(16);
    }
    // Closed: the framework deleted it.
    EXPECT_EQ(nullptr, bar.GetTrackInfoBar());
}

TEST_F(TrackInfoBar, LinesAndNoticeAreCentred) {
    TrackInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    TrackInfo& block = w->Block();
    ASSERT_NE(nullptr, block.TitleLabel());
    const float across = WidthInUnits(block.Group());
    // Compares the label's left edge with half the space its text leaves: 40 units of text in a
    // group of 200 should start at 80. One unit of difference is allowed for rounding.
    auto centred = [across](gfx::IGUITextLabel* label) {
        const float width = label->boundingBox[2] - label->boundingBox[0];
        return std::fabs(label->GetPosition()->x - (across - width) / 2) < 1.0f;
    };
    EXPECT_EQ(u"Song", TextOf(block.TitleLabel()));
    EXPECT_TRUE(centred(block.TitleLabel()));
    EXPECT_TRUE(centred(block.SubtitleLabel()));

    bar.notice = u"Loading";
    bar.noticeShown = true;
    // Called as the event would call it, with the bar as listener and no event data.
    TrackInfoWidget::OnProgressNotice(w, nullptr);
    EXPECT_TRUE(block.NoticeLabel()->IsVisible());
    EXPECT_FALSE(block.TitleLabel()->IsVisible());
    EXPECT_TRUE(centred(block.NoticeLabel()));
    // The text stays behind; clearing the flag is enough to bring both lines back.
    bar.noticeShown = false;
    TrackInfoWidget::OnProgressNotice(w, nullptr);
    EXPECT_TRUE(block.TitleLabel()->IsVisible());
    EXPECT_TRUE(block.SubtitleLabel()->IsVisible());
    EXPECT_FALSE(block.NoticeLabel()->IsVisible());

    bar.title = "Next song";
    // The longer title has another width, so the handler must place the label again and not just
    // change its text.
    TrackInfoWidget::OnTagsUpdated(w, nullptr);
    EXPECT_EQ(u"Next song", TextOf(block.TitleLabel()));
    EXPECT_TRUE(centred(block.TitleLabel()));
    w->Destroy();
    Frame(16);
}

TEST_F(TrackInfoBar, ATapOpensTheLibraryAndALongPressTheTracksDialog) {
    TrackInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IGUIButton* area = w->Block().Area();
    ASSERT_NE(nullptr, area);
    // The tap callback is called directly, which keeps the hold time out of this half of the test.
    TrackInfoWidget::OnInfoTap(0, area);
    EXPECT_EQ(1, bar.browser);
    EXPECT_EQ(0, bar.management);
    // A press that lasted the area's hold time is a long press.
    TouchButton(area, 1100);
    EXPECT_EQ(1, bar.management);
    w->Destroy();
    Frame(16);
}

}  // namespace
}  // namespace ovix::mp::ui
