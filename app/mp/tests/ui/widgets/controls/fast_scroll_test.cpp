// The fast-scroll slider over a list view of its own: slider values to top
// entries and back, the slide in, the fading track and the slide out, the
// letter display's time-out, and a disable that hides it at once.
#include "ui/widgets/controls/fast_scroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct StripHost : public testing::FakeHost {
    void ShowLetterStrip(bool shown) override { strip.push_back(shown); }
    char16_t GetEntryLetter(ListView*, int32_t index) override {
        return static_cast<char16_t>(u'A' + index % 26);
    }
    ListView* GetBrowserListView() override { return browserView; }
    std::vector<bool> strip;
    ListView* browserView = nullptr;
};

class FastScroll : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&strips);
        StartClock(100000);
        parent = Parent(480, 800);
    }
    void TearDown() override {
        widget.reset();
        view.reset();
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
    }
    // A list view of `count` rows of 80 units, four shown.
    void MakeList(int32_t count) {
        view = std::make_unique<ListView>();
        ASSERT_TRUE(view->Create(parent, nullptr, 4, 0, 0));
        for (int32_t i = 0; i < count; ++i) {
            auto* e = new ListView::ListEntry();
            e->rowLayer = new gfx::CRenderableGroup();
            e->rowLayer->SetBoxes(0, 0, 470, 80);
            view->AddEntry(e);
        }
    }
    void MakeWidget(bool letters, bool own_view = true) {
        widget = std::make_unique<FastScrollWidget>();
        ASSERT_TRUE(widget->Create(device, parent, &view->GetRoller(), letters));
        if (own_view) widget->SetListView(view.get());
    }
    int32_t Slots() const { return view->GetRowSlots() + view->GetExtraRows() + 1; }
    void Frame(uint32_t ms) {
        now += ms;
        device->Frame();
        widget->Update(ms);
    }

    StripHost strips;
    gfx::IRenderableGroup* parent = nullptr;
    std::unique_ptr<ListView> view;
    std::unique_ptr<FastScrollWidget> widget;
};

TEST_F(FastScroll, SliderValuesPickTheTopEntry) {
    MakeList(101);
    MakeWidget(false);
    struct SCase {
        int32_t value;
        int32_t top;
    };
    const SCase cases[] = {
        {FastScrollWidget::kRange, 0},  // the top of the slider: the first entry
        {0, 101 - 2},                   // the bottom: count - 2, before the view's clamp
        {5000000, 50 - Slots()},        // halfway: 50, less a screen of rows
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.value);
        FastScrollWidget::OnSliderValue(c.value, widget->Slider());
        const int32_t full = 101 - view->Columns() * Slots();
        EXPECT_EQ(std::min(c.top, full), view->GetTopIndex());
        EXPECT_TRUE(widget->IsEnabled()) << "a drag enables the widget";
        EXPECT_TRUE(widget->IsShown());
    }
}

TEST_F(FastScroll, TheTopIndexMovesTheSliderWithoutADrag) {
    MakeList(101);
    MakeWidget(false);
    const int32_t max = 101 - Slots();
    struct SCase {
        int32_t top;
        int32_t value;
    };
    for (const SCase& c :
         {SCase{0, FastScrollWidget::kRange}, SCase{max, 0}, SCase{max + 5, 0},
          SCase{max / 2, static_cast<int32_t>(std::llround((max - max / 2) * 1e7 / max))}}) {
        SCOPED_TRACE(c.top);
        widget->SetTopIndex(c.top);
        EXPECT_EQ(c.value, widget->Slider()->GetValue());
    }
}

TEST_F(FastScroll, SlidesInFadesAndSlidesOut) {
    MakeList(60);
    MakeWidget(false);
    EXPECT_FALSE(widget->IsShown());
    EXPECT_FLOAT_EQ(static_cast<float>(widget->HiddenX()), widget->Layer()->GetPosition()->x);
    widget->SetVisible(true, true);
    EXPECT_TRUE(widget->IsShown());
    EXPECT_TRUE(widget->IsSlidingIn());
    const auto shown_x = static_cast<float>(widget->HiddenX() - widget->SliderWidth());
    for (int i = 0; i < 200 && widget->IsSlidingIn(); ++i) Frame(16);
    ASSERT_FALSE(widget->IsSlidingIn());
    EXPECT_FLOAT_EQ(shown_x, widget->Layer()->GetPosition()->x);
    EXPECT_FALSE(strips.strip.empty());
    EXPECT_FALSE(strips.strip.back()) << "the letter strip hides while the slider shows";

    // Idle: 0.5 x 1.2 at first, 0.5 x 0.2 just before 3 s, then out at 0.
    Frame(0);
    EXPECT_NEAR(0.6f, widget->TrackAlphaNow(), 1e-6);
    Frame(2999);
    EXPECT_NEAR(0.5f * (1.2f - 2999.0f / 3000), widget->TrackAlphaNow(), 1e-6);
    EXPECT_FALSE(widget->IsSlidingOut());
    Frame(1);
    EXPECT_TRUE(widget->IsSlidingOut());
    EXPECT_FLOAT_EQ(0.0f, widget->TrackAlphaNow());
    for (int i = 0; i < 400 && widget->IsSlidingOut(); ++i) Frame(16);
    EXPECT_FALSE(widget->IsShown());
    EXPECT_FLOAT_EQ(static_cast<float>(widget->HiddenX()), widget->Layer()->GetPosition()->x);
    EXPECT_TRUE(strips.strip.back()) << "the strip comes back";
}

TEST_F(FastScroll, ADragKeepsItAndTheLetterDisplayTimesOut) {
    MakeList(60);
    strips.browserView = view.get();
    MakeWidget(true, false);
    FastScrollWidget::OnSliderValue(FastScrollWidget::kRange, widget->Slider());
    ASSERT_NE(nullptr, widget->LetterDisplay());
    EXPECT_TRUE(widget->LetterDisplay()->IsVisible()) << "the browser's entry 0: A";
    EXPECT_EQ(u"A", TextOf(widget->LetterLabel()));
    EXPECT_EQ(FastScrollWidget::kLetterMs, widget->LetterTimeout());
    Frame(1999);
    EXPECT_TRUE(widget->LetterDisplay()->IsVisible());
    Frame(1);
    EXPECT_FALSE(widget->LetterDisplay()->IsVisible()) << "2000 ms after the letter";

    // Held, it does not fade.
    FastScrollWidget::OnSliderState(4, 0, 0, widget->Slider());
    EXPECT_TRUE(widget->IsHeld());
    for (int i = 0; i < 10; ++i) Frame(1000);
    EXPECT_FALSE(widget->IsSlidingOut());
    FastScrollWidget::OnSliderState(0, 4, 0, widget->Slider());
    EXPECT_FALSE(widget->IsHeld());
}

TEST_F(FastScroll, DisablingItWhileItSlidesInHidesItAtOnce) {
    MakeList(60);
    MakeWidget(false);
    widget->SetVisible(true, true);
    Frame(16);
    ASSERT_TRUE(widget->IsSlidingIn());
    strips.strip.clear();
    widget->SetVisible(false, false);
    EXPECT_FALSE(widget->IsShown());
    EXPECT_FLOAT_EQ(static_cast<float>(widget->HiddenX()), widget->Layer()->GetPosition()->x);
    EXPECT_EQ(std::vector<bool>{true}, strips.strip) << "the letter strip shows again";
}

TEST_F(FastScroll, AListDialogsSliderFollowsItsViewWhileItLives) {
    MakeList(60);
    SListDialogMakers::IFastScroll* slider = MakeListFastScroll(device, parent, view.get());
    ASSERT_NE(nullptr, slider);
    EXPECT_NE(nullptr, view->indexListener);
    EXPECT_FALSE(slider->IsShown());
    slider->Show(true);
    EXPECT_TRUE(slider->IsShown());
    // The view tells it the top index: the slider moves.
    view->indexListener->SetTopIndex(30);
    delete slider;
    EXPECT_EQ(nullptr, view->indexListener) << "the view no longer points at it";
    EXPECT_EQ(nullptr, MakeListFastScroll(device, parent, nullptr));
}

// The page the slider hangs on may go before the slider or after it (a
// failed screen build lets the page go first; a new layout deletes the old
// slider with its page still up): either way the layer goes once, a slider
// that goes first takes its layer off the page, and a page that goes first
// leaves the slider its layer until the slider goes.
TEST_F(FastScroll, ItsLayerGoesOnceWhicheverOfItAndItsPageGoesFirst) {
    MakeList(30);
    for (const bool page_first : {false, true}) {
        SCOPED_TRACE(page_first ? "the page goes first" : "the slider goes first");
        auto* page = new gfx::CRenderableGroup();
        page->SetBoxes(0, 0, 480, 800);
        widget = std::make_unique<FastScrollWidget>();
        ASSERT_TRUE(widget->Create(device, page, &view->GetRoller(), true));
        ASSERT_EQ(1u, page->GetCount());
        if (page_first) {
            EXPECT_EQ(0u, page->Release());
            EXPECT_EQ(nullptr, widget->Layer()->GetParent());
            widget->Hide();
            EXPECT_FALSE(widget->IsShown());
            widget.reset();
        } else {
            widget.reset();
            EXPECT_EQ(0u, page->GetCount()) << "the layer left the page with the slider";
            EXPECT_EQ(0u, page->Release());
        }
    }
}

}  // namespace
}  // namespace ovix::mp::ui
