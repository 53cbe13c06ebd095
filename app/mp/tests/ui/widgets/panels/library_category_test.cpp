// The library category strip on a real GUI manager: one row per enabled
// category in the player's order (a table of visibilities), the category
// button's state while it lives, the toggle, the slide in from the left and
// the idle close, and a row's tap and long press, each closing the strip.
#include "ui/widgets/panels/library_category.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Holds the player's side of the strip: the order and visibility it reads, and a record of what it
// asks for. The order leaves out 2, 7 and 10 to 12, so these get no row even when marked as shown.
struct CategoryStripHost : public testing::FakeHost {
    std::vector<int32_t> GetLibraryCategoryOrder() override { return order; }
    // A category past the 13 entries of the table counts as hidden, which keeps it from reading
    // beyond the end.
    bool IsLibraryCategoryShown(int32_t c) override { return c < 13 && shown[c]; }
    bool InsertIntoLibraryPage(gfx::IRenderableGroup* layer) override {
        // Add() returns 0 on success, turned into true here; without a page the insertion fails.
        return page != nullptr && page->Add(layer, 0) == 0;
    }
    void SetCategoryButtonState(int32_t state) override { buttonStates.push_back(state); }
    void SwitchBrowserCategory(int32_t c) override { switched.push_back(c); }
    bool ShowTopManagement(int32_t c) override {
        managed.push_back(c);
        return true;
    }

    std::vector<int32_t> order = {0, 1, 3, 4, 8, 9, 5, 6};
    bool shown[13] = {true, true, true, true, true, true, true, true, true, true, true, true, true};
    gfx::IRenderableGroup* page = nullptr;
    std::vector<int32_t> buttonStates, switched, managed;
};

class LibraryStrip : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t grey[4] = {80, 80, 80, 255};
        testing::WriteFlatPng(folder + "/back_gainctrl.png", 96, 320, grey);
        strip.page = Parent(480, 800);
        SetWidgetHost(&strip);
        StartClock(100000);
    }
    void TearDown() override {
        // A test that stopped early may leave a strip open. It is closed, and given a frame, while
        // the host is still installed.
        if (IDialogWindow* open = strip.GetLibraryCategoryWidget()) {
            open->Close(true);
            Frame(16);
        }
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
    }
    LibraryCategoryWidget* Open() {
        return dynamic_cast<LibraryCategoryWidget*>(LibraryCategoryWidget::Show());
    }
    bool Gone() { return strip.GetLibraryCategoryWidget() == nullptr; }
    // Only waits, up to 500 frames; the caller has to start the close first.
    void CloseAll() {
        for (int i = 0; i < 500 && !Gone(); ++i) Frame(16);
    }
    // Sorted, so tests compare which categories have rows and not the order in which Rows() yields
    // them.
    static std::vector<int32_t> Categories(LibraryCategoryWidget* w) {
        std::vector<int32_t> out;
        for (const auto& [row, category] : w->Rows()) out.push_back(category);
        std::sort(out.begin(), out.end());
        return out;
    }
    static float X(LibraryCategoryWidget* w) { return w->GetWindow()->GetRoot()->GetPosition()->x; }

    CategoryStripHost strip;
};

// A row needs both a place in the order and a visible category. Hiding 1 and 9 takes the eight
// rows down to six, and with everything hidden the strip still opens, just empty.
TEST_F(LibraryStrip, OneRowPerEnabledCategory) {
    struct Case {
        const char* what;
        std::vector<int32_t> hidden;
        std::vector<int32_t> rows;
    } const cases[] = {
        {"all shown", {}, {0, 1, 3, 4, 5, 6, 8, 9}},
        {"artists and years hidden", {1, 9}, {0, 3, 4, 5, 6, 8}},
        {"every category hidden", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
    };
    for (const Case& c : cases) {
        // The cases share one host, so the flags and the recorded button states are reset before
        // each.
        for (bool& s : strip.shown) s = true;
        for (int32_t h : c.hidden) strip.shown[h] = false;
        strip.buttonStates.clear();
        LibraryCategoryWidget* w = Open();
        ASSERT_NE(nullptr, w) << c.what;
        EXPECT_EQ(c.rows, Categories(w)) << c.what;
        EXPECT_EQ(std::vector<int32_t>{1}, strip.buttonStates) << "the button shows the strip";
        // With a strip open, Toggle() starts the slide out instead of opening a second one. State
        // 0 must have followed state 1 by the time the strip is gone.
        LibraryCategoryWidget::Toggle();
        EXPECT_TRUE(w->Closing()) << "the button closes an open strip";
        CloseAll();
        ASSERT_TRUE(Gone());
        EXPECT_EQ((std::vector<int32_t>{1, 0}), strip.buttonStates) << c.what;
    }
}

TEST_F(LibraryStrip, SlidesInFromTheLeftAndClosesWhenIdle) {
    LibraryCategoryWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_STREQ("LIB-CAT", w->GetWindow()->GetName());
    EXPECT_EQ(strip.page, w->GetWindow()->GetRoot()->GetParent());
    EXPECT_FLOAT_EQ(-100, X(w)) << "left of the page";
    for (int i = 0; i < 500 && w->Opening(); ++i) Frame(16);
    EXPECT_FLOAT_EQ(0, X(w));
    // The idle time counts from the arrival, not from the opening. The loop stops with the clock
    // still short of the limit, and the two frames after it carry the clock past it, so the strip
    // is checked on both sides.
    const uint64_t arrived = now;
    while (now + 16 < arrived + LibraryCategoryWidget::kIdleMs) Frame(16);
    EXPECT_FALSE(w->Closing());
    Frame(16);
    Frame(16);
    EXPECT_TRUE(w->Closing());
    // A touch while it slides out brings it back.
    gfx::SGUIEvent touch = {};
    touch.flags = gfx::GUIEVENT_PRESS;
    touch.time = now;
    LibraryCategoryWidget::OnWindowTouch(&touch, w->GetWindow()->GetRoot());
    EXPECT_FALSE(w->Closing());
    EXPECT_TRUE(w->Opening());
    // The strip is on its way in again; OnBack(true) sends it out without waiting for the idle
    // time.
    w->OnBack(true);
    CloseAll();
    EXPECT_TRUE(Gone());
}

// The strip slides by its own ticks, which no animator counts: it says it
// slides from its opening until it stands at its place, and again while it
// goes out, so that a picture is not taken on the way.
TEST_F(LibraryStrip, SaysItSlidesUntilItStandsAtItsPlaceAndWhileItGoes) {
    LibraryCategoryWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->Sliding()) << "opened left of its place";
    int frames = 0;
    // The check comes before each frame, so every position left of 0 is covered, the starting one
    // included. The frame count afterwards makes sure the strip did not simply jump into place.
    for (; frames < 500 && X(w) < 0; ++frames) {
        EXPECT_TRUE(w->Sliding()) << "at x " << X(w);
        Frame(16);
    }
    EXPECT_FLOAT_EQ(0, X(w));
    EXPECT_GT(frames, 1) << "a slide of more than one frame";
    EXPECT_FALSE(w->Sliding()) << "at its place";
    Frame(16);
    EXPECT_FALSE(w->Sliding());
    w->OnBack(true);
    // True at once, before any frame has moved the strip.
    EXPECT_TRUE(w->Sliding()) << "going out";
    Frame(16);
    EXPECT_TRUE(w->Sliding());
    CloseAll();
    EXPECT_TRUE(Gone());
}

TEST_F(LibraryStrip, ATapSwitchesTheBrowserAndALongPressManagesEachClosingTheStrip) {
    LibraryCategoryWidget* w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IRenderable* albums = nullptr;
    // Rows() pairs each row with its category, so the button is found by its number and not by its
    // position in the strip.
    for (const auto& [row, category] : w->Rows())
        if (category == 3) albums = row;
    ASSERT_NE(nullptr, albums);
    LibraryCategoryWidget::OnRowClick(0, albums);
    EXPECT_EQ(std::vector<int32_t>{3}, strip.switched);
    EXPECT_TRUE(strip.managed.empty());
    EXPECT_TRUE(w->Closing());
    EXPECT_EQ(1, strip.haptics);
    CloseAll();

    // The first strip is gone, so w must be taken anew; its rows are new objects as well.
    w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IGUIButton* genres = nullptr;
    for (const auto& [row, category] : w->Rows())
        if (category == 4) genres = dynamic_cast<gfx::IGUIButton*>(row);
    ASSERT_NE(nullptr, genres);
    // Holding for 1100 makes this a long press: 4 is added to the managed list, while the switched
    // list keeps only the 3 from the tap before.
    TouchButton(genres, 1100);
    EXPECT_EQ(std::vector<int32_t>{4}, strip.managed);
    EXPECT_EQ(std::vector<int32_t>{3}, strip.switched) << "a long press switches nothing";
    EXPECT_TRUE(w->Closing());
    CloseAll();
    // Two strips were inserted into the page during this test, and a closed one must take its
    // layer out again.
    EXPECT_EQ(0u, strip.page->GetCount()) << "the strip's layer left the page";
}

}  // namespace
}  // namespace ovix::mp::ui
