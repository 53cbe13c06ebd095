// The top control strip: its slide (opening, hiding, the close for good and
// a close that arrives while it still slides in), the handle, the column
// count, the value texts and the swipe codes as rules alone; then the strip
// on a real GUI manager: the items it shows for the configured list, the
// page buttons, the fixed buttons' requests, the item taps, and the slide in
// the wide layout against the portrait one, where it never goes away.
#include "ui/widgets/panels/top_ctrls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// ---- The rules alone ----

// Runs 16 ms ticks until the step reports `until` (or 400 ticks pass);
// answers the number of ticks, -1 when it never came.
int RunStripUntil(STopStrip& s, float& y, STopStrip::EStep until, float layoutHeight = 800,
                  float panel = 74) {
    for (int i = 1; i <= 400; ++i)
        if (s.Step(y, 16, layoutHeight, panel, 1000 + 16 * i) == until) return i;
    return -1;
}

TEST(TopStripSlide, OpensHidesAndClosesForGood) {
    // From above the screen the strip slides down to its open place.
    STopStrip s;
    float y = 825;
    ASSERT_GT(RunStripUntil(s, y, STopStrip::EStep::kOpened), 0);
    EXPECT_FLOAT_EQ(726, y);
    EXPECT_FALSE(s.opening);
    EXPECT_FALSE(s.IsRetracted());
    EXPECT_EQ(STopStrip::EStep::kIdle, s.Step(y, 16, 800, 74, 5000)) << "at rest nothing moves";

    // Closing: up to two units below the top edge, hidden there.
    s.mayHide = true;
    s.Close();
    EXPECT_GE(s.speed, 3.0f);
    EXPECT_TRUE(s.IsRetracted()) << "retracted as soon as it goes";
    ASSERT_GT(RunStripUntil(s, y, STopStrip::EStep::kHidden), 0);
    EXPECT_FLOAT_EQ(798, y);
    EXPECT_TRUE(s.hidden);
    EXPECT_FALSE(s.closing);
    EXPECT_TRUE(s.IsRetracted());

    // Open again from hidden, then a close for good while it slides down:
    // the slide turns and ends above the screen.
    s.Open(6000);
    EXPECT_TRUE(s.hidden) << "hidden until it arrives";
    s.Step(y, 16, 800, 74, 6016);
    s.Step(y, 16, 800, 74, 6032);
    const float turned = y;
    s.RequestClose();
    ASSERT_GT(RunStripUntil(s, y, STopStrip::EStep::kClosedForGood), 0);
    EXPECT_FLOAT_EQ(800, y);
    EXPECT_LT(turned, 800);
}

TEST(TopStripSlide, ACloseDuringTheSlideInEndsItWhereItStands) {
    struct Case {
        const char* name;
        float closeAt;  // the y the close arrives at (the strip slides down to 726)
    } const cases[] = {
        // Above the turn point: the strip goes on down to 7 below the edge,
        // then up.
        {"above the turn point", 797},
        // Below it: the slide in cannot go on; the closing takes over at
        // once instead of the strip stopping where it is.
        {"below the turn point", 760},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        STopStrip s;
        s.mayHide = true;
        float y = 825;
        int guard = 0;
        while (y > c.closeAt && guard++ < 400) s.Step(y, 16, 800, 74, 1000);
        ASSERT_LT(guard, 400);
        const float at = y;
        s.Close();
        ASSERT_TRUE(s.opening);
        float lowest = y;
        STopStrip::EStep step = STopStrip::EStep::kMoving;
        for (int i = 0; i < 400 && step != STopStrip::EStep::kHidden; ++i) {
            const float before = y;
            step = s.Step(y, 16, 800, 74, 2000 + 16 * i);
            lowest = std::min(lowest, y);
            ASSERT_TRUE(step != STopStrip::EStep::kIdle) << "the strip never stalls";
            if (before < 793) {
                EXPECT_GT(y, before) << "below the turn point it only rises";
            }
        }
        EXPECT_EQ(STopStrip::EStep::kHidden, step);
        EXPECT_FLOAT_EQ(798, y);
        EXPECT_TRUE(s.hidden);
        EXPECT_FALSE(s.opening);
        EXPECT_GE(lowest, std::min(at, 793.0f)) << "never below the turn point or its start";
    }
}

TEST(TopStripSlide, StayOpenRuleAndTheHandle) {
    struct Case {
        int32_t page;
        bool overlaps, spectrum, open;
    } const cases[] = {
        {0, true, true, true},   {1, false, false, true},  {1, true, false, false},
        {1, false, true, false}, {2, false, false, false}, {-1, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.open, TopStripShouldBeOpen(c.page, c.overlaps, c.spectrum))
            << c.page << c.overlaps << c.spectrum;

    // Without may-hide (portrait) a strip that should not be open stays.
    STopStrip fixed;
    fixed.opening = false;
    EXPECT_FALSE(fixed.ApplyStayOpen(false, 10));
    EXPECT_FALSE(fixed.closing);
    EXPECT_TRUE(fixed.ApplyStayOpen(true, 10));
    EXPECT_TRUE(fixed.opening);
    // And its handle folds away for good.
    fixed.handleScale = 0.02f;
    EXPECT_TRUE(fixed.StepHandle(false));
    EXPECT_FALSE(fixed.StepHandle(false));
    EXPECT_FLOAT_EQ(0, fixed.handleScale);

    // A strip that may hide shows its handle, growing to full size.
    STopStrip wide;
    wide.mayHide = true;
    wide.handleScale = 0;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(wide.StepHandle(false));
    EXPECT_FLOAT_EQ(1, wide.handleScale);
    // Back open on the first page it folds away again.
    int ticks = 0;
    while (wide.StepHandle(true) && ticks < 200) ++ticks;
    EXPECT_GT(ticks, 50);
    EXPECT_LT(ticks, 80);

    // OnBack(false) takes a close for good back, and only that.
    STopStrip s;
    EXPECT_FALSE(s.CancelCloseRequest(5));
    s.RequestClose();
    EXPECT_TRUE(s.CancelCloseRequest(6));
    EXPECT_FALSE(s.closeRequested);
    EXPECT_TRUE(s.opening);
    EXPECT_FLOAT_EQ(0.5f, s.speed);
}

TEST(TopStripRules, ColumnsTextsCategoriesAndSwipes) {
    struct Columns {
        int32_t available, width;
        float scale;
        int32_t columns;
    } const columns[] = {
        {0, 480, 1, 3},                    // the three fixed buttons side by side
        {4, 480, 1, 7},   {6, 480, 1, 7},  // more items than room: seven
        {10, 800, 1, 11}, {10, 480, 2, 13}, {2, 800, 1, 5}, {-3, 480, 1, 3},
    };
    for (const Columns& c : columns)
        EXPECT_EQ(c.columns, TopCtrlColumns(c.available, c.width, c.scale))
            << c.available << " on " << c.width << " x" << c.scale;

    struct Alarm {
        bool set;
        int32_t seconds;
        bool hours24;
        const char* text;
    } const alarms[] = {
        {true, 30 * 60, false, "12:30 AM"},   {true, 12 * 3600 + 5 * 60, false, "12:05 PM"},
        {true, 13 * 3600, false, "01:00 PM"}, {true, 9 * 3600 + 7 * 60, false, "09:07 AM"},
        {true, 13 * 3600, true, "13:00"},     {true, 0, true, "00:00"},
        {false, 13 * 3600, true, "-"},
    };
    for (const Alarm& a : alarms)
        EXPECT_EQ(a.text, TopCtrlAlarmText(a.set, a.seconds, a.hours24)) << a.seconds;
    EXPECT_EQ("-", TopCtrlMinutesText(true, -1));
    EXPECT_EQ("-", TopCtrlMinutesText(false, 12));
    EXPECT_EQ("0", TopCtrlMinutesText(true, 0));
    EXPECT_EQ("45", TopCtrlMinutesText(true, 45));

    const std::array<int32_t, 14> index = {0, 1, 2, 3, 4, 8, 8, 9, 10, 7, 5, 6, 12, 11};
    for (uint32_t kind = 15; kind <= 28; ++kind)
        EXPECT_EQ(index[kind - 15], TopCtrlCategoryIndex(kind)) << kind;
    for (uint32_t kind : {0u, 1u, 9u, 14u, 29u}) EXPECT_EQ(-1, TopCtrlCategoryIndex(kind)) << kind;

    struct Swipe {
        const char* name;
        std::vector<std::array<int32_t, 3>> samples;  // time, x, y
        int32_t code;
    } const swipes[] = {
        {"one sample", {{0, 10, 10}}, 0},
        {"up and far", {{0, 10, 10}, {50, 10, 40}}, 9 + 16},
        {"down and far", {{0, 10, 40}, {50, 10, 10}}, 6 + 16},
        {"down a little", {{0, 10, 12}, {50, 11, 10}}, 6},
        {"sideways", {{0, 10, 10}, {50, 40, 10}}, 16},
        {"later samples replace the second", {{0, 10, 10}, {40, 10, 30}, {80, 10, 0}}, 6 + 16},
        {"a pause starts a new gesture", {{0, 10, 10}, {2000, 10, 40}}, 0},
    };
    for (const Swipe& s : swipes) {
        STopSwipe tracker;
        int32_t code = -1;
        for (const auto& sample : s.samples)
            code = tracker.Add(static_cast<uint64_t>(sample[0]), sample[1], sample[2]);
        EXPECT_EQ(s.code, code) << s.name;
    }
}

// ---- The strip on a GUI manager ----

struct TopStripHost : ITopCtrlHost {
    STopCtrlFacts GetTopCtrlFacts() override { return facts; }
    void OnTopControlsChanged(bool destroyed) override { ++(destroyed ? destroyedCount : made); }
    void OnTopControlsHidden() override { ++hidden; }
    void ShowScreenPage(int32_t page) override { pages.push_back(page); }
    void SnapToFirstPage() override { pages.push_back(0); }
    void BringUpPlayControls() override { ++playControls; }
    void OnTopCtrlItem(uint32_t kind, bool longPress, bool pressedOn) override {
        items.push_back({static_cast<int32_t>(kind), longPress ? 1 : 0, pressedOn ? 1 : 0});
    }
    STopCtrlFacts facts;
    int made = 0, destroyedCount = 0, hidden = 0, playControls = 0;
    std::vector<int32_t> pages;
    std::vector<std::array<int32_t, 3>> items;
};

struct TopCommandHost : testing::FakeHost {
    void QueueCommand(int32_t id, int32_t a, int32_t b) override { commands.push_back({id, a, b}); }
    gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        return std::string(name) == "Lyr[TOP-HOOK]" ? hook : nullptr;
    }
    std::vector<std::array<int32_t, 3>> commands;
    gfx::IRenderableGroup* hook = nullptr;
};

class TopCtrlTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t white[4] = {255, 255, 255, 255};
        for (const char* name :
             {"back_topctrl.png", "button_flat_ctrl.png", "button_flat_rnow.png",
              "button_flat_db.png", "button_flat_settings.png", "button_flat_toolbar.png",
              "icon_timer.png", "icon_timer_wake.png", "icon_output_to.png", "icon_addqueue.png",
              "icon_search.png", "icon_eq_preset.png", "icon_album.png", "icon_artist.png",
              "icon_folder.png", "icon_queue.png"})
            testing::WriteFlatPng(folder + "/" + name, 64, 64, white);
        StartClock(100000);
        commands.hook = Parent(480, 800);
        SetWidgetHost(&commands);
        SetTopCtrlHost(&strip);
    }
    void TearDown() override {
        SetTopCtrlHost(nullptr);
        SetWidgetHost(&host);
        SetTestScreen(480, 800);
        WidgetTest::TearDown();
    }
    TopCtrlWidget* Open() { return Created(new TopCtrlWidget(1)); }
    void FramesUntilIdle(TopCtrlWidget* w) {
        for (int i = 0; i < 300; ++i) {
            const STopStrip& s = w->Strip();
            if (!s.opening && !s.closing && !s.closeRequested) return;
            Frame(16);
        }
    }
    void Tap(gfx::IGUIButton* button, uint32_t holdMs) {
        TouchButton(button, holdMs, TopCtrlWidget::kLongPressMs);
    }
    void Post(TopCtrlWidget* w, uint32_t code, uint64_t value) {
        const gfx::SGUIWindowParams p = {code, value, 0};
        w->GetWindow()->PostEvent(2, &p);
        Frame(16);
    }
    static float RootY(TopCtrlWidget* w) { return w->GetWindow()->GetRoot()->GetPosition()->y; }
    static std::vector<uint32_t> Kinds(TopCtrlWidget* w) {
        std::vector<uint32_t> out;
        for (const TopCtrlWidget::SItem& item : w->Items()) out.push_back(item.kind);
        return out;
    }

    TopStripHost strip;
    TopCommandHost commands;
};

TEST_F(TopCtrlTest, TheItemRowTakesWhatFitsBetweenTheFixedButtons) {
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<uint32_t> configured;
        int32_t columns;
        std::vector<uint32_t> shown;
    } const cases[] = {
        {"nothing configured", 480, 800, {}, 3, {}},
        {"a few", 480, 800, {9, 1, 18}, 6, {9, 1, 18}},
        {"more than room", 480, 800, {9, 1, 2, 5, 6, 11, 18, 26}, 7, {9, 1, 2, 5}},
        {"the wide layout has room for more",
         800,
         480,
         {9, 1, 2, 5, 6, 11, 18, 26},
         11,
         {9, 1, 2, 5, 6, 11, 18, 26}},
        // A kind outside the vocabulary draws nothing and takes no place.
        {"an unknown kind", 480, 800, {40, 9}, 5, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTestScreen(c.width, c.height);
        strip.facts.items = c.configured;
        TopCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.columns, w->Columns());
        EXPECT_EQ(c.shown, Kinds(w));
        EXPECT_EQ(74, w->PanelHeight());
        // Controls, settings and library keep the outer columns; the items sit
        // in between, left to right.
        float last = w->ControlsButton()->position.x;
        for (const TopCtrlWidget::SItem& item : w->Items()) {
            EXPECT_GT(item.button->position.x, last);
            last = item.button->position.x;
        }
        EXPECT_GT(w->SettingsButton()->position.x, last);
        EXPECT_GT(w->LibraryButton()->position.x, w->SettingsButton()->position.x);
        w->Destroy();
        Frame(16);
    }
}

TEST_F(TopCtrlTest, ButtonsAskThePlayerAndPageButtonsFollowThePage) {
    strip.facts.items = {9, 1, 18, 5};
    strip.facts.page = 0;
    TopCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, strip.made);
    EXPECT_EQ(w, strip.GetTopControls());
    // Page 0: both page buttons lead away; no backdrop.
    EXPECT_TRUE(w->ControlsButton()->IsVisible());
    EXPECT_FALSE(w->ControlsNowButton()->IsVisible());
    EXPECT_TRUE(w->LibraryButton()->IsVisible());
    EXPECT_FALSE(w->LibraryNowButton()->IsVisible());
    EXPECT_FALSE(w->PageBackdrop()->IsVisible());
    Tap(w->ControlsButton(), 100);
    Tap(w->LibraryButton(), 100);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), strip.pages);
    // On the library page its button turns into the way back, over the backdrop.
    strip.facts.page = 2;
    Post(w, TopCtrlWidget::kEventPageButtons, 0);
    EXPECT_FALSE(w->LibraryButton()->IsVisible());
    EXPECT_TRUE(w->LibraryNowButton()->IsVisible());
    EXPECT_TRUE(w->PageBackdrop()->IsVisible());
    Tap(w->LibraryNowButton(), 100);
    EXPECT_EQ(0, strip.pages.back()) << "back to the first page";
    strip.facts.page = 1;
    Post(w, TopCtrlWidget::kEventPageButtons, 0);
    EXPECT_TRUE(w->ControlsNowButton()->IsVisible());
    EXPECT_FALSE(w->ControlsButton()->IsVisible());
    EXPECT_FALSE(w->PageBackdrop()->IsVisible());

    // Settings is player command 27; every press gives haptic feedback.
    const int haptics = commands.haptics;
    Tap(w->SettingsButton(), 100);
    EXPECT_EQ((std::vector<std::array<int32_t, 3>>{{27, 0, 0}}), commands.commands);
    EXPECT_EQ(haptics + 1, commands.haptics);

    // Item taps: the kind, and the long press only where the kind has one.
    Tap(w->FindItem(9)->button, 100);
    Tap(w->FindItem(1)->button, 1000);
    Tap(w->FindItem(18)->button, 1000);
    ASSERT_EQ(3u, strip.items.size());
    EXPECT_EQ(9, strip.items[0][0]);
    EXPECT_EQ(0, strip.items[0][1]);
    EXPECT_EQ(1, strip.items[1][0]);
    EXPECT_EQ(1, strip.items[1][1]) << "the sleep timer's long press";
    EXPECT_EQ(18, strip.items[2][0]);
    EXPECT_EQ(0, strip.items[2][1]) << "a shortcut has no long press of its own";
    // The output item takes its press back: the device event shows the state.
    const int32_t before = w->FindItem(5)->button->GetValue();
    Tap(w->FindItem(5)->button, 100);
    EXPECT_EQ(before, w->FindItem(5)->button->GetValue());
    EXPECT_EQ(5, strip.items.back()[0]);
    w->Destroy();
    Frame(16);
    EXPECT_EQ(1, strip.destroyedCount);
    EXPECT_EQ(nullptr, strip.GetTopControls());
}

TEST_F(TopCtrlTest, ValueLabelsShowTheTimers) {
    strip.facts.items = {1, 2, 9};
    strip.facts.sleepTimerOn = true;
    strip.facts.sleepMinutesLeft = 42;
    strip.facts.wakeAlarmSet = true;
    strip.facts.wakeAlarmSeconds = 13 * 3600 + 5 * 60;
    strip.facts.clock24h = false;
    TopCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    TopCtrlWidget::SItem* sleep = w->FindItem(1);
    TopCtrlWidget::SItem* wake = w->FindItem(2);
    ASSERT_NE(nullptr, sleep->label);
    ASSERT_NE(nullptr, wake->label);
    EXPECT_EQ(nullptr, w->FindItem(9)->label);
    EXPECT_EQ(u"42", TextOf(sleep->label));
    EXPECT_EQ(u"01:05 PM", TextOf(wake->label));
    EXPECT_EQ("FreeSansBold10", FontOf(sleep->label));
    EXPECT_TRUE(sleep->label->IsVisible());
    EXPECT_EQ(1, sleep->button->GetValue());
    // Under its button: 15 units below the button's origin, its text's
    // middle on the button's (to the unit the placement truncates to).
    EXPECT_FLOAT_EQ(sleep->button->position.y - 15, sleep->label->position.y);
    for (TopCtrlWidget::SItem* item : {sleep, wake}) {
        const float text = item->label->GetTextWidth() / ScaleX();
        ASSERT_GT(text, 10);
        EXPECT_NEAR(std::trunc(item->button->position.x) + WidthInUnits(item->button) / 2,
                    item->label->position.x + text / 2, 1.0f);
    }
    // The timer's end: button off, label gone; -1 toggles the button.
    Post(w, TopCtrlWidget::kEventSleepTimer, 0);
    EXPECT_EQ(0, sleep->button->GetValue());
    EXPECT_FALSE(sleep->label->IsVisible());
    Post(w, TopCtrlWidget::kEventSleepTimer, static_cast<uint64_t>(-1));
    EXPECT_EQ(1, sleep->button->GetValue());
    // Items on and off by kind.
    Post(w, TopCtrlWidget::kEventItemOff, 2);
    EXPECT_EQ(0, wake->button->GetValue());
    EXPECT_FALSE(wake->label->IsVisible());
    Post(w, TopCtrlWidget::kEventItemOn, 2);
    EXPECT_EQ(1, wake->button->GetValue());
    // A rebuild takes the new list.
    strip.facts.items = {9};
    Post(w, TopCtrlWidget::kEventRebuild, 0);
    EXPECT_EQ((std::vector<uint32_t>{9}), Kinds(w));
    EXPECT_EQ(4, w->Columns());
    w->Destroy();
    Frame(16);
}

TEST_F(TopCtrlTest, WideLayoutSlidesAwayAndComesBackByTheHandle) {
    SetTestScreen(800, 480);
    strip.facts.page = 0;
    TopCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->Strip().mayHide);
    EXPECT_FLOAT_EQ(480 + 25, RootY(w)) << "it starts above the screen";
    EXPECT_FALSE(w->HandleButton()->IsVisible()) << "folded on the first page";
    FramesUntilIdle(w);
    EXPECT_FLOAT_EQ(480 - 74, RootY(w));
    EXPECT_FALSE(w->IsRetracted());
    // The library page: the strip goes up, hidden two units below the top.
    strip.facts.page = 2;
    Post(w, TopCtrlWidget::kEventPageButtons, 0);
    EXPECT_TRUE(w->IsRetracted());
    FramesUntilIdle(w);
    EXPECT_FLOAT_EQ(480 - 2, RootY(w));
    EXPECT_TRUE(w->Strip().hidden);
    EXPECT_EQ(1, strip.hidden);
    // The slide is over before the handle is whole: the fast frames go on
    // until it is (the player's idle pace would leave it half way), and stop
    // then.
    EXPECT_LT(w->HandleButton()->GetScale()->y, 1);
    EXPECT_EQ(1, commands.held);
    for (int i = 0; i < 80; ++i) Frame(16);
    EXPECT_TRUE(w->HandleButton()->IsVisible());
    EXPECT_FLOAT_EQ(1, w->HandleButton()->GetScale()->y);
    EXPECT_EQ(0, commands.held);
    // The handle brings it back (no play controls off the first page).
    Tap(w->HandleButton(), 100);
    EXPECT_TRUE(w->Strip().opening);
    FramesUntilIdle(w);
    EXPECT_FLOAT_EQ(480 - 74, RootY(w));
    EXPECT_EQ(0, strip.playControls);
    // The player's retract event closes it; the open event brings it back.
    Post(w, TopCtrlWidget::kEventOpenClose, 1);
    FramesUntilIdle(w);
    EXPECT_TRUE(w->Strip().hidden);
    Post(w, TopCtrlWidget::kEventOpenClose, 0);
    FramesUntilIdle(w);
    EXPECT_FLOAT_EQ(480 - 74, RootY(w));
    // Closed for good: it slides off the screen and the dialog goes.
    w->OnBack(true);
    for (int i = 0; i < 200 && strip.destroyedCount == 0; ++i) Frame(16);
    EXPECT_EQ(1, strip.destroyedCount);
    EXPECT_EQ(nullptr, strip.GetTopControls());
}

TEST_F(TopCtrlTest, PortraitStripNeverSlidesAway) {
    strip.facts.page = 1;
    TopCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(w->Strip().mayHide);
    FramesUntilIdle(w);
    EXPECT_FLOAT_EQ(800 - 74, RootY(w));
    // Neither the page rule, the player's retract event nor the handle
    // moves it; the handle stays folded and swipes are not taken.
    strip.facts.page = 2;
    Post(w, TopCtrlWidget::kEventPageButtons, 0);
    Post(w, TopCtrlWidget::kEventOpenClose, 1);
    for (int i = 0; i < 100; ++i) Frame(16);
    EXPECT_FLOAT_EQ(800 - 74, RootY(w));
    EXPECT_FALSE(w->IsRetracted());
    EXPECT_FALSE(w->HandleButton()->IsVisible());
    w->Destroy();
    Frame(16);
}

}  // namespace
}  // namespace ovix::mp::ui
