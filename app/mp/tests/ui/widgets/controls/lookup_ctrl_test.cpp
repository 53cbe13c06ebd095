// The lookup bar on a real GUI manager: its size and place by layout, the
// keyboard it raises and lowers, the text it shows and hands to its owner,
// its "next" and "cancel" buttons, the slide in, the slide out after 30 s
// without use, and bringing a slide-out back.
#include "ui/widgets/controls/lookup_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// A plain function pointer serves as the callback, so the texts it gets are kept at file level.
// SetUp empties the list before a test, and the table-driven tests empty it again per case, so a
// comparison sees one case's calls.
std::vector<std::string> g_texts;
void OnText(const char* text, void* user) { g_texts.push_back(text); }

// Tests open a bar through Open(), drive it with posted events or direct handler calls, and
// advance it with Frame(); `host` records what the bar asked of the player.
class LookupCtrlTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_texts.clear();
        StartClock(100000);
    }
    // The arguments are in another order than the constructor's: `next` comes first here, but the
    // widget takes `touched` before `next`. Both are bool, so a swap would compile unnoticed.
    LookupCtrlWidget* Open(bool next = true, bool touched = true) {
        const SLookupCallback cb = {&OnText, this};
        return Created(new LookupCtrlWidget(Parent(800, 800), cb, touched, next));
    }
    // One frame of `ms`: the windows get their tick and posted events.
    void Post(LookupCtrlWidget* w, uint32_t code) {
        // The event carries a code and no text. It is queued for the window, so a test has to run
        // a Frame() before looking at the result.
        const gfx::SGUIWindowParams p = {code, 0, 0};
        w->GetWindow()->PostEvent(2, &p);
    }
    // Walks the client layer's own children with the group's First/Next cursor and returns the
    // first that is a button, or null if there is none. Buttons inside nested groups are not
    // found.
    gfx::IGUIButton* Button(LookupCtrlWidget* w) {
        for (uint32_t more = w->GetClientLayer()->First(); more != 0;
             more = w->GetClientLayer()->Next())
            if (auto* b = dynamic_cast<gfx::IGUIButton*>(w->GetClientLayer()->Current())) return b;
        return nullptr;
    }
};

TEST_F(LookupCtrlTest, SizeAndPlaceFollowTheLayout) {
    struct Case {
        int32_t w, h;
        bool fixed;
        int32_t width, x, y;
        float target;
    } cases[] = {
        {480, 800, false, 480, 480, 730, 0},    // normal: the full row, at the bottom
        {800, 480, false, 330, 800, 410, 470},  // wide: the short bar at the right
        {600, 600, false, 480, 480, 5, 0},      // compact: at the top
        {480, 800, true, 480, 480, 5, 0},
    };
    for (const Case& c : cases) {
        // The screen has to be set before the widget is built, because the sizes and places
        // checked below are read straight after construction, with no window shown.
        SetTestScreen(c.w, c.h, c.fixed);
        LookupCtrlWidget w(nullptr, {}, false, true);
        EXPECT_EQ(c.width, w.Width()) << c.w << "x" << c.h;
        EXPECT_EQ(70, w.Height());
        EXPECT_EQ(c.width - 60, w.TextWidth());
        EXPECT_EQ(c.x, w.Position()[0]) << c.w << "x" << c.h;
        EXPECT_EQ(c.y, w.Position()[1]) << c.w << "x" << c.h;
        // In the wide case the bar starts at x 800, the screen's right edge, and aims for 800 -
        // 330 = 470, so its right end finishes flush with the screen. Its y is 480 - 70 = 410.
        EXPECT_FLOAT_EQ(c.target, w.TargetX());
        EXPECT_TRUE(w.IsSlidingIn());
    }
}

TEST_F(LookupCtrlTest, OpeningRaisesTheKeyboardAndHoldsTheSlot) {
    LookupCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w->GetWindow(), gui->FindWindow("LOOKUP-CTRL"));
    EXPECT_EQ(w, host.GetLookupWidget());
    ASSERT_EQ(1u, host.keyboards.size());
    EXPECT_EQ(1, host.keyboards[0].owner);
    EXPECT_EQ(0, host.keyboards[0].mode);
    EXPECT_TRUE(host.keyboards[0].show);
    EXPECT_EQ(1, host.searchResets);
    EXPECT_TRUE(w->HoldsFrameRequest()) << "10 ms frames while it slides in";
    EXPECT_EQ(u"?", TextOf(w->TextLabel()));
    // One frame has passed at most since opening, so this destroys the bar in mid-slide. The frame
    // request it held must still be given back, which the final check of `held` covers.
    w->Destroy();
    Frame(10);
    EXPECT_EQ(nullptr, host.GetLookupWidget());
    ASSERT_EQ(2u, host.keyboards.size());
    EXPECT_FALSE(host.keyboards[1].show) << "the keyboard goes down with the bar";
    EXPECT_EQ(1, host.keyboards[1].owner);
    EXPECT_EQ(0, host.held);
}

TEST_F(LookupCtrlTest, TypedTextIsShownAndHandedOn) {
    struct Case {
        std::u16string typed;
        std::u16string shown;
        // UTF-8, while the keyboard and the label use UTF-16: U+00E9 is handed on as the two bytes
        // C3 A9.
        std::string handed;
    } cases[] = {
        {u"", u"?", ""},  // empty: "?" and the callback with an empty text
        {u"abc", u"abc", "abc"},
        {u"\u00E9t\u00E9", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
    };
    LookupCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    for (const Case& c : cases) {
        g_texts.clear();
        // Set before the event is posted, since the bar fetches the text from the host when it
        // handles the event.
        host.keyboardText = c.typed;
        Post(w, LookupCtrlWidget::kEventText);
        Frame(10);
        EXPECT_EQ(c.shown, TextOf(w->TextLabel()));
        EXPECT_EQ(std::vector<std::string>{c.handed}, g_texts);
    }
    w->Destroy();
    Frame(10);
}

TEST_F(LookupCtrlTest, NextAndCancelButtons) {
    struct Case {
        bool next;
        std::u16string typed;
        std::vector<std::string> handed;
        int textSets;
    } cases[] = {
        {true, u"", {}, 0},  // next with an empty text calls nothing
        {true, u"ab", {"ab"}, 0},
        {false, u"ab", {}, 1},  // cancel empties the keyboard text
    };
    for (const Case& c : cases) {
        g_texts.clear();
        host.textSets = 0;
        host.haptics = 0;
        host.keyboardText = c.typed;
        LookupCtrlWidget* w = Open(c.next);
        ASSERT_NE(nullptr, w);
        gfx::IGUIButton* b = Button(w);
        ASSERT_NE(nullptr, b);
        // The handler is called directly, so the button is first put into its pressed value by
        // hand; otherwise the check for 0 afterwards would prove nothing.
        b->SetValue(1, 1);
        (c.next ? LookupCtrlWidget::OnNext : LookupCtrlWidget::OnCancel)(1, b);
        EXPECT_EQ(0, b->GetValue()) << "the button goes back to 0";
        EXPECT_EQ(c.handed, g_texts);
        EXPECT_EQ(c.textSets, host.textSets);
        if (!c.next) {
            EXPECT_EQ(u"", host.keyboardText);
        }
        EXPECT_EQ(1, host.haptics);
        w->Destroy();
        Frame(10);
    }
}

TEST_F(LookupCtrlTest, SlidesInThenOutAfterThirtyIdleSeconds) {
    LookupCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IRenderableGroup* root = w->GetWindow()->GetRoot();
    EXPECT_FLOAT_EQ(480, root->GetPosition()->x) << "starts just right of the page";
    float last = 480;
    int frames = 0;
    // The frame limit keeps a bar that never arrives from hanging the test. Arrival is expected in
    // under 60 frames of 16 ms, which is less than 960 ms.
    while (w->IsSlidingIn() && frames < 500) {
        Frame(16);
        EXPECT_LE(root->GetPosition()->x, last);
        last = root->GetPosition()->x;
        ++frames;
    }
    EXPECT_FALSE(w->IsSlidingIn());
    EXPECT_FLOAT_EQ(0, root->GetPosition()->x);
    EXPECT_FALSE(w->HoldsFrameRequest()) << "no fast frames while it stands";
    EXPECT_LT(frames, 60);
    // The idle time counts from this clock and not from the end of the slide, so the next frame's
    // length is worked out to land exactly 29 s after it. The 1500 ms frame then reaches 30.5 s,
    // past the limit.
    const uint64_t idle = w->IdleClock();
    // Standing still: nothing until 30 s have passed.
    Frame(static_cast<uint32_t>(idle + 29000 - now));
    EXPECT_FALSE(w->IsSlidingOut());
    Frame(1500);
    EXPECT_TRUE(w->IsSlidingOut()) << "30 s without use";
    EXPECT_GE(w->Speed(), 3) << "a slide-out starts at least at speed 3";
    int out_frames = 0;
    // The bar closes itself during this loop, so the window is looked up by name and `w` is not
    // touched again.
    while (gui->FindWindow("LOOKUP-CTRL") != nullptr && out_frames < 500) {
        Frame(16);
        ++out_frames;
    }
    EXPECT_EQ(nullptr, gui->FindWindow("LOOKUP-CTRL")) << "closed at x = width";
    EXPECT_EQ(nullptr, host.GetLookupWidget());
    ASSERT_FALSE(host.keyboards.empty());
    EXPECT_FALSE(host.keyboards.back().show) << "and the keyboard went down";
    EXPECT_EQ(0, host.held);
}

TEST_F(LookupCtrlTest, BackAndTouchesDuringASlideOut) {
    struct Case {
        const char* name;
        int action;  // 0 OnBack(false), 1 a touch on the root, 2 a press on the backdrop
        // How often the host is asked to toggle: just the backdrop press does so, once, besides
        // bringing the bar back.
        int toggles;
    } cases[] = {{"back", 0, 0}, {"root touch", 1, 0}, {"backdrop press", 2, 1}};
    for (const Case& c : cases) {
        host.toggles = 0;
        LookupCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        // The return value is true even though nothing changes, so it can't be used to tell
        // whether a slide-out was turned round.
        EXPECT_TRUE(w->OnBack(false));
        EXPECT_TRUE(w->IsSlidingIn()) << "false without a slide-out changes nothing";
        EXPECT_FALSE(w->IsSlidingOut());
        // Halfway in, then asked out: it turns back towards the right edge.
        while (w->GetWindow()->GetRoot()->GetPosition()->x > 240) Frame(16);
        EXPECT_TRUE(w->OnBack(true));
        EXPECT_TRUE(w->IsSlidingOut());
        const float before = w->GetWindow()->GetRoot()->GetPosition()->x;
        Frame(16);
        EXPECT_GT(w->GetWindow()->GetRoot()->GetPosition()->x, before);
        gfx::SGUIEvent e = {};
        e.flags = gfx::GUIEVENT_PRESS;
        // The bar's idle clock is expected to equal `now` after each of the three actions, so the
        // event must carry the current time.
        e.time = now;
        gfx::IRenderableGroup* root = w->GetWindow()->GetRoot();
        if (c.action == 0) {
            w->OnBack(false);
        } else if (c.action == 1) {
            EXPECT_EQ(1u, LookupCtrlWidget::OnRootTouch(&e, root).code) << "handled";
        } else {
            // The backdrop is recognised by its event callback among the root's children. The loop
            // stops at the first match.
            gfx::IRenderable* back = nullptr;
            for (uint32_t more = root->First(); more != 0 && back == nullptr; more = root->Next())
                if (root->Current()->eventCallback == &LookupCtrlWidget::OnBackTouch)
                    back = root->Current();
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(0u, LookupCtrlWidget::OnBackTouch(&e, back).code) << "passed on";
        }
        EXPECT_FALSE(w->IsSlidingOut()) << c.name;
        EXPECT_TRUE(w->IsSlidingIn()) << c.name;
        // Turning back restarts the slide at speed 0.5 instead of keeping the speed of the
        // slide-out.
        EXPECT_FLOAT_EQ(0.5f, w->Speed()) << c.name;
        EXPECT_EQ(now, w->IdleClock()) << c.name;
        EXPECT_EQ(c.toggles, host.toggles) << c.name;
        w->Destroy();
        Frame(10);
    }
}

TEST_F(LookupCtrlTest, TheBarDrawsOverThePage) {
    SetTestScreen(256, 256, true);  // compact: at y 5, the full row
    LookupCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    // Puts the bar at its resting place at once, so the frame can be drawn without running the
    // slide.
    w->GetWindow()->GetRoot()->SetX(0);
    const gfxt::Pixels px = Draw();
    const std::string png = gfxt::SaveFrame(px);
    // "common_s" at 0.2 over "window_bg" black at 0.9, on the black clear.
    const uint8_t bar[3] = {23, 27, 43};
    // The bar covers y 5 to 75 and the sample takes rows 10 to 70, 256 x 60 = 15360 pixels. More
    // than 8000 must match, which leaves room for the label and the button.
    EXPECT_GT(gfxt::CountNear(px, 0, 10, 256, 70, bar, 6), 200 * 40) << png;
    const uint8_t black[3] = {0, 0, 0};
    // Rows 100 to 200 lie below the bar, so all 25600 pixels must have stayed black.
    EXPECT_EQ(256 * 100, gfxt::CountNear(px, 0, 100, 256, 200, black, 2)) << png;
    std::printf("lookup frame: %s\n", png.c_str());
    w->Destroy();
    Frame(10);
}

}  // namespace
}  // namespace ovix::mp::ui
