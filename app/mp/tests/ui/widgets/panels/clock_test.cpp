// The standby clock: the hands' and the month hand's angles over a table of
// times (the calendar checked against the standard library's own), the
// weekday key, and the widget on a real GUI manager at a fixed time: its
// dial, its date text, the sleep icon's blink, the tap that closes it and
// brings the normal interface back, the wake-lock request.
#include "ui/widgets/panels/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
namespace chr = std::chrono;

// Seconds since the epoch of a UTC date and time, by the standard library.
std::time_t UtcTime(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    // sys_days counts whole days on the UTC calendar, so the process's time zone has no part in
    // this value.
    const chr::sys_days day = chr::year{y} / chr::month{m} / chr::day{d};
    // The seconds term is the finest unit in the sum, so count() gives seconds whatever hours and
    // minutes were added.
    return static_cast<std::time_t>(
        (day.time_since_epoch() + chr::hours{hh} + chr::minutes{mm} + chr::seconds{ss}).count());
}

// The zone scope is a member, so it is in force before the test body starts and until the fixture
// object goes. The tests compare local time with dates built in UTC, and both agree only while the
// local zone is UTC.
class UtcZone : public ::testing::Test {
private:
    kestrov::testing::TimeZoneScope zone_{"UTC"};
};

// Angles fall as time goes on. The hour hand stands at 723 - 30 * h - m / 2 and the minute hand at
// 361.8 - 6 * m - s / 10, both with whole-number division. At 9:15:30 that is 723 - 270 - 7 = 446
// and 361.8 - 90 - 3 = 268.8; exact division would give 445.5 for the hour. The second hand and
// its tail lose 6 degrees a second from 360.8 and 190, so at 59 seconds the tail is at 190 - 354 =
// -164.
TEST(ClockDial, HandRotationsFollowTheTimeOfDay) {
    struct Case {
        int h, m, s;
        float hour, minute, second, tail;
    } const cases[] = {
        {12, 0, 0, 363, 361.8f, 360.8f, 190},
        {0, 0, 0, 723, 361.8f, 360.8f, 190},   // the same place as 12:00
        {3, 0, 0, 633, 361.8f, 360.8f, 190},   // a quarter turn clockwise
        {6, 30, 0, 528, 181.8f, 360.8f, 190},  // 180 + 15 degrees for the hour
        {9, 15, 30, 446, 268.8f, 180.8f, 10},
        {23, 59, 59, 4, 2.8f, 6.8f, -164},
    };
    // The expected values are not brought into one turn: 12:00 gives 363 and 0:00 gives 723, so a
    // change that wraps the angles fails here even though the hands would look the same.
    for (const Case& c : cases) {
        const SClockHands h = ClockHandRotations(c.h, c.m, c.s);
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
        EXPECT_NEAR(c.hour, h.hour, 1e-3);
        EXPECT_NEAR(c.minute, h.minute, 1e-3);
        EXPECT_NEAR(c.second, h.second, 1e-3);
        EXPECT_NEAR(c.tail, h.tail, 1e-3);
    }
}

// The years cover the century rule both ways: 1900 and 2100 have a 28-day February, 2000 and 2400
// a 29-day one. The other years are ordinary leap and common ones.
TEST(ClockDial, MonthLengthsAreTheCalendarsOwn) {
    for (int y : {1900, 1996, 2000, 2023, 2024, 2100, 2400})
        for (unsigned m = 1; m <= 12; ++m) {
            const chr::year_month_day_last last{chr::year{y} / chr::month{m} / chr::last};
            EXPECT_EQ(static_cast<int32_t>(static_cast<unsigned>(last.day())),
                      DaysInMonth(y, static_cast<int32_t>(m)))
                << y << "-" << m;
        }
    // A month outside 1 to 12 has the length 0, which a caller must not divide by.
    EXPECT_EQ(0, DaysInMonth(2024, 0));
    EXPECT_EQ(0, DaysInMonth(2024, 13));
}

// The angle is 363 - 30 * (m + d / length of the month). The last day of a month therefore lands
// on a full step: 31 January gives 363 - 30 * 2 = 303. The length depends on the year, so 28
// February reaches 273 in 2023 but stays about one degree short of it in 2024.
TEST(ClockDial, TheMonthHandMovesThroughEachMonthByTheDay) {
    struct Case {
        int y, m, d;
        float rotation;
    } const cases[] = {
        {2026, 1, 31, 303},                          // the whole of January
        {2024, 2, 29, 273},                          // the last day of a leap February
        {2023, 2, 28, 273},                          // and of a common one
        {2024, 2, 28, 363 - 30 * (2 + 28.0f / 29)},  // the same day of the leap year is earlier
        {2026, 12, 31, 363 - 30 * 13},
        {2026, 7, 15, 363 - 30 * (7 + 15.0f / 31)},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.rotation, MonthHandRotation(c.y, c.m, c.d))
            << c.y << "-" << c.m << "-" << c.d;
}

// Two numberings meet here: SClockTime::weekday counts from 0 for Sunday, while the label key
// counts from 0 for Monday. 21 December 2026 is a Monday and the 27th a Sunday, so the loop meets
// each weekday once, including the step where Sunday's 0 becomes key 6.
TEST_F(UtcZone, LocalTimeAndWeekdayKeysMatchTheCalendar) {
    // A week of days: the key index runs 0 Monday to 6 Sunday.
    for (unsigned d = 21; d <= 27; ++d) {
        const std::time_t t = UtcTime(2026, 12, d, 13, 4, 5);
        const SClockTime c = LocalClockTime(t);
        const chr::weekday wd{chr::sys_days{chr::year{2026} / 12 / d}};
        EXPECT_EQ(static_cast<int32_t>(wd.c_encoding()), c.weekday) << d;
        EXPECT_EQ(static_cast<int32_t>(wd.iso_encoding()) - 1, WeekdayKeyIndex(c.weekday)) << d;
        EXPECT_EQ(2026, c.year);
        EXPECT_EQ(12, c.month);
        EXPECT_EQ(static_cast<int32_t>(d), c.day);
        EXPECT_EQ(13, c.hour);
        EXPECT_EQ(4, c.minute);
        EXPECT_EQ(5, c.second);
    }
    EXPECT_EQ(6, WeekdayKeyIndex(0)) << "Sunday";
    EXPECT_EQ(0, WeekdayKeyIndex(1)) << "Monday";
}

// Stands in for the player: the widget's questions are answered from plain fields and its requests
// are recorded in lists and counters. A request does not change the matching answer, so
// SetUiVisibility() leaves what GetUiVisibility() returns alone.
struct ClockHost : public testing::FakeHost {
    int32_t GetUiVisibility() override { return visibility; }
    void SetUiVisibility(int32_t state) override { visibilitySets.push_back(state); }
    bool HasSleepTimer() override { return sleepTimer; }
    bool HasWakeAlarm() override { return wakeAlarm; }
    void OpenSleepTimerDialog() override { ++sleepDialogs; }
    void OpenWakeTimerDialog() override { ++wakeDialogs; }
    void CancelWakeAlarm() override { ++alarmCancels; }
    bool ClockWakeLockOption() override { return wakeLockOption; }
    void SetClockWakeLock(bool on) override { wakeLocks.push_back(on); }
    void ShowSideBorders(bool shown) override { borders.push_back(shown); }
    ovix::gfx::IRenderableGroup* GetMainScreenLayer(const char*) override { return layer; }
    // Callbacks are stored in the order of subscription and the tests call them by index, so with
    // the order checked below, callbacks[0] is the wake timer's and callbacks[1] the sleep
    // timer's.
    void Subscribe(void* listener, const char* type, EventCallback cb) override {
        subscriptions.push_back(type);
        callbacks.push_back(cb);
        (void)listener;
    }
    void UnsubscribeAll(void*) override { ++unsubscribed; }

    int32_t visibility = 0;
    bool sleepTimer = false, wakeAlarm = false, wakeLockOption = false;
    int sleepDialogs = 0, wakeDialogs = 0, alarmCancels = 0, unsubscribed = 0;
    std::vector<int32_t> visibilitySets;
    std::vector<bool> wakeLocks, borders;
    std::vector<std::string> subscriptions;
    std::vector<EventCallback> callbacks;
    ovix::gfx::IRenderableGroup* layer = nullptr;
};

// Two clocks run side by side: the frame clock that Frame() moves on, and the wall time, which
// changes only when a test sets it. That lets a test draw many frames inside one displayed second.
class ClockScreen : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The zone must be in place before a widget turns the wall time into local time, and
        // TearDown() drops it last.
        zone_.emplace("UTC");
        clock.layer = Parent(480, 800);
        SetWidgetHost(&clock);
        wall = UtcTime(2026, 12, 27, 10, 9, 30);  // a Sunday
        ClockWidget::SetTimeSource([]() -> std::time_t { return wall; });
        StartClock(100000);
    }
    void TearDown() override {
        // The time source and the host go back to null before the base class tears down, so
        // neither the lambda nor the fixture's host stays installed for a later test.
        ClockWidget::SetTimeSource(nullptr);
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
        zone_.reset();
    }
    ClockWidget* Open() { return Created(new ClockWidget()); }
    static float RotationOf(gfx::ISmoothLine* line) { return line->GetRotation()->z; }

    ClockHost clock;
    std::optional<kestrov::testing::TimeZoneScope> zone_;
    // Static, because the time source is a lambda without captures and can only read a variable
    // with static storage.
    static inline std::time_t wall = 0;
};

TEST_F(ClockScreen, ShowsTheFixedTimeAndFollowsTheSeconds) {
    ClockWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, clock.GetClockWidget());
    EXPECT_STREQ("CLOCK-WDGT", w->GetWindow()->GetName());
    EXPECT_STREQ("Lyr[CLOCK-MECH]", w->Face()->GetName());
    EXPECT_STREQ("Lyr[MONTHS-MECH]", w->MonthDial()->GetName());
    EXPECT_EQ((std::vector<std::string>{"DEVENT_TYPE__TIMER_WAKE", "DEVENT_TYPE__TIMER_SLEEP"}),
              clock.subscriptions);
    // 60 ticks, four hands and the centre disc, and the month dial and date
    // box inside the face.
    int lines = 0;
    gfx::IRenderableGroup* face = w->Face();
    // The group keeps the position of the walk itself, so nothing else may step through the face
    // during the loop. The cast picks out the lines: 60 ticks and 4 hands make the 64 expected.
    for (uint32_t more = face->First(); more != 0; more = face->Next())
        if (dynamic_cast<gfx::ISmoothLine*>(face->Current()) != nullptr) ++lines;
    EXPECT_EQ(64, lines);
    const SClockHands h = ClockHandRotations(10, 9, 30);
    // At 10:09:30 the hour hand is at 723 - 300 - 4 = 419 and the minute hand at 361.8 - 54 - 3 =
    // 304.8.
    EXPECT_FLOAT_EQ(h.hour, RotationOf(w->HourHand()));
    EXPECT_FLOAT_EQ(h.minute, RotationOf(w->MinuteHand()));
    EXPECT_FLOAT_EQ(h.second, RotationOf(w->SecondHand()));
    EXPECT_FLOAT_EQ(h.tail, RotationOf(w->SecondTail()));
    // The 27th of 31 days leaves 4 / 31 of December to go, so the hand is that part of 30 degrees
    // before the year's last position, 363 - 390.
    EXPECT_FLOAT_EQ(363 - 30 * 13 + 30 * (4.0f / 31), RotationOf(w->MonthHand()));
    EXPECT_EQ(u"LBL__WDAY_6  27", TextOf(w->DateLabel())) << "Sunday, the 27th";
    // Centred in the portrait layout, the face on the screen's middle.
    EXPECT_FLOAT_EQ(0, w->Face()->GetPosition()->x);
    // The screen is 800 high and 480 wide; half of the difference is 160.
    EXPECT_FLOAT_EQ(160, w->Face()->GetPosition()->y);
    EXPECT_EQ((std::vector<bool>{false}), clock.borders) << "the side strips go";
    EXPECT_FALSE(w->SleepButton()->visible) << "no sleep timer";

    wall += 1;
    Frame(16);
    EXPECT_FLOAT_EQ(ClockHandRotations(10, 9, 31).second, RotationOf(w->SecondHand()));
    // Midnight turns the day: the date and the month hand follow.
    wall = UtcTime(2027, 1, 1, 0, 0, 0);
    Frame(16);
    EXPECT_EQ(u"LBL__WDAY_4  1", TextOf(w->DateLabel())) << "a Friday";
    // One day into January: 363 - 30 - 30 / 31, about 332.03.
    EXPECT_FLOAT_EQ(363 - 30 * (1 + 1.0f / 31), RotationOf(w->MonthHand()));
    EXPECT_FLOAT_EQ(723, RotationOf(w->HourHand()));
    w->Destroy();
    Frame(16);
    EXPECT_EQ(nullptr, clock.GetClockWidget());
    EXPECT_EQ(1, clock.unsubscribed);
    EXPECT_EQ((std::vector<bool>{false, true}), clock.borders) << "and come back";
    EXPECT_TRUE(clock.visibilitySets.empty()) << "not closed by a tap";
}

// State 1 is the normal interface. From 0 or 2 the tap asks for 1; when the state is 1 already,
// nothing is requested.
TEST_F(ClockScreen, ATapClosesItAndBringsTheNormalInterfaceBack) {
    struct Case {
        int32_t visibility;
        std::vector<int32_t> sets;
    } const cases[] = {{0, {1}}, {2, {1}}, {1, {}}};
    for (const Case& c : cases) {
        clock.visibility = c.visibility;
        clock.visibilitySets.clear();
        // The host serves all three cases, so the count is compared with its value before this
        // one.
        const int haptics = clock.haptics;
        ClockWidget* w = Open();
        ASSERT_NE(nullptr, w);
        gfx::SGUIEvent touch = {};
        touch.time = now;
        EXPECT_EQ(1u, ClockWidget::OnWindowTouch(&touch, w->GetWindow()->GetRoot()).code)
            << "a touch without a press is still taken";
        EXPECT_EQ(haptics, clock.haptics);
        touch.flags = gfx::GUIEVENT_PRESS;
        ClockWidget::OnWindowTouch(&touch, w->GetWindow()->GetRoot());
        EXPECT_EQ(haptics + 1, clock.haptics);
        // Closing may take some frames. The limit of ten keeps a widget that stays open from
        // hanging the test; the check after the loop then fails.
        for (int i = 0; i < 10 && clock.GetClockWidget() != nullptr; ++i) Frame(16);
        EXPECT_EQ(nullptr, clock.GetClockWidget()) << "closed";
        EXPECT_EQ(c.sets, clock.visibilitySets) << c.visibility;
    }
}

// The icon flips when the wall second changes, not on every frame. It starts at 1, so the recorded
// values are 1, 0, 1, 0, and the flip at the end of the fourth round leaves it at 1. The normal
// value 0 sent afterwards is thus a real change.
TEST_F(ClockScreen, ASleepValueOfMinusOneBlinksTheIconOncePerSecond) {
    clock.sleepTimer = true;
    ClockWidget* w = Open();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(w->SleepButton()->visible);
    EXPECT_EQ(1, w->SleepButton()->GetValue());
    const IWidgetHost::SBusArgument blink = {0, -1};
    clock.callbacks[1](w, &blink);
    EXPECT_TRUE(w->Blinking());
    std::vector<int32_t> states;
    for (int s = 0; s < 4; ++s) {
        // Several frames within one second change nothing.
        Frame(16);
        Frame(16);
        states.push_back(w->SleepButton()->GetValue());
        wall += 1;
        Frame(16);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0}), states);
    // A normal value ends the blink and sets the state; only 1 shows it.
    const IWidgetHost::SBusArgument off = {0, 0};
    clock.callbacks[1](w, &off);
    EXPECT_FALSE(w->Blinking());
    EXPECT_EQ(0, w->SleepButton()->GetValue());
    EXPECT_FALSE(w->SleepButton()->visible);
    // Were the blink still running, this new second would turn the 0 back into 1.
    wall += 1;
    Frame(16);
    EXPECT_EQ(0, w->SleepButton()->GetValue()) << "no more blinking";
    const IWidgetHost::SBusArgument wake = {0, 1};
    clock.callbacks[0](w, &wake);
    EXPECT_EQ(1, w->WakeButton()->GetValue());
    w->Destroy();
    Frame(16);
}

// One button has two meanings: a wake press opens the dialog while no alarm is set and cancels the
// alarm when there is one. The wake lock is requested at opening and given up at closing, and only
// the two calls {true, false} are accepted.
TEST_F(ClockScreen, TheButtonsOpenTheTimersAndTheWakeLockFollowsTheOption) {
    clock.wakeLockOption = true;
    ClockWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->HoldsWakeLock());
    EXPECT_EQ((std::vector<bool>{true}), clock.wakeLocks);
    ClockWidget::OnSleepPress(0, w->SleepButton());
    EXPECT_EQ(1, clock.sleepDialogs);
    ClockWidget::OnWakePress(0, w->WakeButton());
    EXPECT_EQ(1, clock.wakeDialogs) << "no alarm: the dialog opens";
    clock.wakeAlarm = true;
    ClockWidget::OnWakePress(0, w->WakeButton());
    EXPECT_EQ(1, clock.wakeDialogs);
    EXPECT_EQ(1, clock.alarmCancels) << "an alarm set: it is cancelled";
    // User event 0 closes the clock as a tap does.
    const gfx::SGUIWindowParams p = {ClockWidget::kEventClose, 0, 0};
    w->GetWindow()->PostEvent(2, &p);
    // The event is posted to the window, so the close is awaited over the following frames.
    for (int i = 0; i < 10 && clock.GetClockWidget() != nullptr; ++i) Frame(16);
    EXPECT_EQ(nullptr, clock.GetClockWidget());
    EXPECT_EQ((std::vector<bool>{true, false}), clock.wakeLocks) << "the request dropped";
    EXPECT_EQ((std::vector<int32_t>{1}), clock.visibilitySets);
}

}  // namespace
}  // namespace ovix::mp::ui
