// The wake timer dialog's arithmetic: the time of day wrapped by whole days
// (any 64-bit value, by arithmetic), the clock texts of both clock modes,
// the typed time read as the C library's sscanf reads "%d:%d%c%c" (checked
// against it wherever sscanf's result is defined) and saturating where it is
// not, the clamps of the play time and the volume, and the slider maps; the
// window data's refresh brings every value into range before it is shown.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp {
namespace {

using WakeMath = WakeTimerDialog;
constexpr int64_t kDay = 86400;

TEST(WakeTimerArithmetic, TimesOfDayWrapByWholeDaysIntoZeroTo86400) {
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    const std::vector<int64_t> times = {
        0,   1,     86399,     kDay,     kDay + 1,        2 * kDay,
        -1,  -kDay, -kDay - 1, -5,       1000000000000LL, -1000000000000LL,
        big, small, big - 1,   small + 1};
    for (int64_t t : times) {
        const int64_t w = WakeMath::WrapTimeOfDay(t);
        EXPECT_GE(w, 0) << t;
        EXPECT_LE(w, kDay) << t;
        // A whole number of days away, in arithmetic that cannot overflow.
        EXPECT_EQ((static_cast<__int128>(t) - w) % kDay, 0) << t;
        // Zero only from zero and below; a day's worth above zero is 24:00.
        if (t > 0) {
            EXPECT_GT(w, 0) << t;
        }
        if (t < 0) {
            EXPECT_LT(w, kDay) << t;
        }
    }
    EXPECT_EQ(WakeMath::WrapTimeOfDay(-kDay), 0);
    EXPECT_EQ(WakeMath::WrapTimeOfDay(2 * kDay), kDay);
}

TEST(WakeTimerArithmetic, ClockTextsOfBothModes) {
    const struct {
        int64_t time;
        const char* h24;
        const char* h12;
        const char* suffix;
    } cases[] = {
        {0, "00:00", "12:00", "AM"},
        {23 * 3600, "23:00", "11:00", "PM"},
        // 23:00 plus an hour, and one more.
        {24 * 3600, "24:00", "12:00", "AM"},
        {25 * 3600, "01:00", "01:00", "AM"},
        // 00:00 less a minute or an hour.
        {-60, "23:59", "11:59", "PM"},
        {-3600, "23:00", "11:00", "PM"},
        {12 * 3600 + 15 * 60, "12:15", "12:15", "PM"},
        {11 * 3600 + 59 * 60 + 59, "11:59", "11:59", "AM"},
        {19 * 3600 + 30 * 60, "19:30", "07:30", "PM"},
    };
    for (const auto& c : cases) {
        const WakeMath::SClockText h24 = WakeMath::ClockTextOf(c.time, false);
        EXPECT_EQ(h24.time, c.h24) << c.time;
        EXPECT_EQ(h24.suffix, "") << c.time;
        EXPECT_EQ(h24.edit, c.h24) << c.time;
        const WakeMath::SClockText h12 = WakeMath::ClockTextOf(c.time, true);
        EXPECT_EQ(h12.time, c.h12) << c.time;
        EXPECT_EQ(h12.suffix, c.suffix) << c.time;
        EXPECT_EQ(h12.edit, std::string(c.h12) + c.suffix) << c.time;
    }
}

// What the typed time is with the C library's own scan, where its result is
// defined (no number beyond int).
int64_t ScanfTime(const std::string& text, bool twelve_hour) {
    int hours = 0, minutes = 0;
    char a = 0, b = 0;
    const int n = twelve_hour ? std::sscanf(text.c_str(), "%d:%d%c%c", &hours, &minutes, &a, &b)
                              : std::sscanf(text.c_str(), "%d:%d", &hours, &minutes);
    int64_t h = n >= 1 ? hours : 0;
    const int64_t m = n >= 2 ? minutes : 0;
    if (twelve_hour && n == 4) {
        const int x = std::tolower(static_cast<unsigned char>(a));
        const int y = std::tolower(static_cast<unsigned char>(b));
        if (x == 'p' && y == 'm' && h <= 11) h += 12;
        if (x == 'a' && y == 'm' && h == 12) h = 0;
    }
    return (h * 3600000 + m * 60000) / 1000;
}

TEST(WakeTimerArithmetic, TypedTimesReadAsScanfReadsThem) {
    const char* texts[] = {
        "7:30pm",  "12:15am", "12:15PM",      "7:30",           "25:99",        "1:2:3:4",
        "",        "abc",     " 7: 30pm",     "7 :30",          "-1:30",        "+7:+05",
        "11:59Pm", "12:00aM", "-3:00pm",      "7:30 pm",        "7:30p",        "7:",
        ":30",     "23:59xx", "2147483647:0", "-2147483648:00", "0:-2147483648"};
    for (const char* t : texts) {
        for (bool twelve : {false, true}) {
            EXPECT_EQ(WakeMath::ParseTypedTime(t, twelve), ScanfTime(t, twelve))
                << '"' << t << '"' << (twelve ? " 12-hour" : " 24-hour");
        }
    }
    // Typed times as a listener writes them (evening, just past midnight, noon,
    // a morning without its half of the day, an hour past 24), shown after the
    // refresh's wrap.
    EXPECT_EQ(WakeMath::ClockTextOf(WakeMath::ParseTypedTime("7:30pm", true), false).time, "19:30");
    EXPECT_EQ(WakeMath::ClockTextOf(WakeMath::ParseTypedTime("12:15am", true), false).time,
              "00:15");
    EXPECT_EQ(WakeMath::ClockTextOf(WakeMath::ParseTypedTime("12:15PM", true), false).time,
              "12:15");
    EXPECT_EQ(WakeMath::ClockTextOf(WakeMath::ParseTypedTime("7:30", true), false).time, "07:30");
    EXPECT_EQ(WakeMath::ParseTypedTime("25:99", false), 95940);
    EXPECT_EQ(WakeMath::ClockTextOf(WakeMath::ParseTypedTime("25:99", false), false).time, "02:39");
}

TEST(WakeTimerArithmetic, NumbersBeyondIntSaturateAndStillWrap) {
    const int64_t top = std::numeric_limits<int32_t>::max();
    const int64_t bottom = std::numeric_limits<int32_t>::min();
    const std::string digits(4096, '9');
    const struct {
        std::string text;
        int64_t hours, minutes;
    } cases[] = {
        {"99999999999:99", top, 99},       {"-99999999999:00", bottom, 0},
        {"5:99999999999", 5, top},         {digits, top, 0},
        {digits + ":" + digits, top, top}, {"-" + digits + ":-" + digits, bottom, bottom},
    };
    for (const auto& c : cases) {
        for (bool twelve : {false, true}) {
            const int64_t t = WakeMath::ParseTypedTime(c.text, twelve);
            EXPECT_EQ(t, c.hours * 3600 + c.minutes * 60) << c.text.substr(0, 20);
            const int64_t w = WakeMath::WrapTimeOfDay(t);
            EXPECT_GE(w, 0);
            EXPECT_LE(w, kDay);
        }
    }
}

TEST(WakeTimerArithmetic, PlayTimeAndVolumeClamp) {
    const struct {
        int64_t in, out;
    } durations[] = {{-1, -1},
                     {-2, -1},
                     {std::numeric_limits<int64_t>::min(), -1},
                     {0, 1},
                     {1, 1},
                     {2, 2},
                     {60, 60},
                     {4294967295LL, 4294967295LL},
                     {4294967296LL, 4294967295LL},
                     {std::numeric_limits<int64_t>::max(), 4294967295LL}};
    for (const auto& d : durations) EXPECT_EQ(WakeMath::ClampDuration(d.in), d.out) << d.in;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        bool linear;
        float out;
    } gains[] = {{5, false, 0},
                 {-61, false, -60},
                 {-6, false, -6},
                 {0, true, 0.01f},
                 {2, true, 1},
                 {0.5f, true, 0.5f},
                 {inf, true, 1},
                 {-inf, false, -60},
                 {nan, true, 0.01f},
                 {nan, false, -60},
                 {std::numeric_limits<float>::max(), false, 0}};
    for (const auto& g : gains) EXPECT_FLOAT_EQ(WakeMath::ClampGain(g.in, g.linear), g.out) << g.in;
}

TEST(WakeTimerArithmetic, SliderMaps) {
    // The left end is no automatic stop; its value shows as position 0.
    EXPECT_EQ(WakeMath::DurationOfPosition(0), -1);
    EXPECT_EQ(WakeMath::DurationOfPosition(10000), 60);
    EXPECT_EQ(WakeMath::DurationSliderPosition(-1), 0);
    EXPECT_EQ(WakeMath::DurationSliderPosition(60), 10000);
    EXPECT_EQ(WakeMath::DurationSliderPosition(4294967295LL), 10000) << "held at the right end";
    for (int32_t p = 0; p <= 10000; p += 7) {
        const int64_t d = WakeMath::DurationOfPosition(p);
        EXPECT_GE(d, -1);
        EXPECT_LE(d, 60);
    }
    // Each whole value comes back from its position.
    for (int64_t d = -1; d <= 60; ++d)
        EXPECT_EQ(WakeMath::DurationOfPosition(WakeMath::DurationSliderPosition(d)), d) << d;
    EXPECT_EQ(WakeMath::GainSliderPosition(0, false), 10000);
    EXPECT_EQ(WakeMath::GainSliderPosition(-60, false), 0);
    EXPECT_EQ(WakeMath::GainSliderPosition(1, true), 10000);
    EXPECT_EQ(WakeMath::GainSliderPosition(0.01f, true), 0);
    EXPECT_EQ(WakeMath::GainSliderPosition(std::numeric_limits<float>::quiet_NaN(), true), 0);
    EXPECT_NEAR(WakeMath::GainOfPosition(WakeMath::GainSliderPosition(-6, false), false), -6, 0.01);
    EXPECT_NEAR(WakeMath::GainOfPosition(WakeMath::GainSliderPosition(0.5f, true), true), 0.5,
                0.001);
}

// A dialog that records what the window data shows.
class ShownValues final : public IDialogWindow, public WakeMath::IView {
public:
    void ShowWakeValues(const WakeMath::CWindowData& data, const WakeMath::SClockText& clock,
                        bool move_sliders) override {
        shown.push_back(clock.edit + (move_sliders ? " full" : ""));
        duration = data.duration;
        gain = data.gain;
    }
    std::vector<std::string> shown;
    int64_t duration = 0;
    float gain = 0;
};

TEST(WakeTimerArithmetic, TheRefreshBringsEveryValueIntoRangeBeforeItShows) {
    ShownValues dialog;
    auto* data = new WakeMath::CWindowData();
    data->startSeconds = -5;
    data->duration = 0;
    data->gain = 5;
    data->Refresh(&dialog);
    EXPECT_EQ(data->startSeconds, kDay - 5);
    EXPECT_EQ(data->duration, 1);
    EXPECT_FLOAT_EQ(data->gain, 0);
    data->startSeconds = 1000000000000LL;
    data->twelveHour = 1;
    data->duration = -7;
    data->RefreshAll(&dialog);
    EXPECT_GE(data->startSeconds, 0);
    EXPECT_LE(data->startSeconds, kDay);
    EXPECT_EQ(dialog.duration, -1);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0], "23:59");
    EXPECT_EQ(dialog.shown[1], WakeMath::ClockTextOf(data->startSeconds, true).edit + " full");
    data->Refresh(nullptr);  // nothing shows it: the values still come into range
    data->Release();
}

}  // namespace
}  // namespace ovix::mp
