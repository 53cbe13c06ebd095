// Time texts, slider scales and the system texts.
#include "util/time/time_text.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cmath>
#include <ctime>

namespace ovix::mp::util {
namespace {

// Pins the exact output of the time formatters, the duration parser, the weekday index, the slider
// scales, the system texts and the list comparison. The expected values are literals except where
// the result depends on the day or the machine; there the test works out its own answer with
// localtime_r or uname. The two slider functions are also run against each other, so a change to
// one curve needs the matching change in its inverse.
TEST(TimeTexts, Formats) {
    std::string s;
    FormatTimeMs(3723004, s);
    EXPECT_EQ(s, "01:02:03.004");
    FormatTimeMs(62500, s);
    EXPECT_EQ(s, "01:02.500");
    FormatTimeMsLong(62500, s);
    EXPECT_EQ(s, "00:01:02.500");
    FormatTimeHms(3723999, s);
    EXPECT_EQ(s, "01:02:03");
}

TEST(TimeTexts, ParseDuration) {
    struct Case {
        const char* text;
        bool ok;
        int32_t h, m, s, ms;
    };
    const Case cases[] = {
        {"1:02:03.5", true, 1, 2, 3, 500},
        {"0:00:07.25", true, 0, 0, 7, 250},
        {"0:00:07.125", true, 0, 0, 7, 125},
        {"10:00:00", true, 10, 0, 0, 0},
        {"02:03", false, 0, 0, 0, 0},
        {"1:2:3:4", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that a failed parse leaves the caller's hours alone.
        STimeFormat t{-1, -1, -1, -1};
        EXPECT_EQ(ParseDurationText(c.text, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t.hours, c.h);
            EXPECT_EQ(t.minutes, c.m);
            EXPECT_EQ(t.seconds, c.s);
            EXPECT_EQ(t.milliseconds, c.ms) << c.text;
            EXPECT_EQ(((t.hours * 60 + t.minutes) * 60 + t.seconds) * 1000 + t.milliseconds,
                      ((c.h * 60 + c.m) * 60 + c.s) * 1000 + c.ms);
        } else {
            EXPECT_EQ(t.hours, -1);  // untouched
        }
    }
}

TEST(TimeTexts, Weekday) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from Sunday as 0, while the index counts from Monday: Sunday becomes 6 and
    // Monday 0.
    const int expected = local.tm_wday == 0 ? 6 : local.tm_wday - 1;
    EXPECT_EQ(GetWeekdayIndex(), expected);
}

TEST(SliderScale, LinearAndLogarithmic) {
    EXPECT_EQ(SliderPosToValue(0, 20, 20000, 100, 1000), 0.0);
    EXPECT_EQ(SliderPosToValue(100, 20, 20000, 100, 1000), 20000.0);
    // The middle of a logarithmic scale is the geometric mean: sqrt(20 * 20000) is about 632.46.
    EXPECT_NEAR(SliderPosToValue(50, 20, 20000, 100, 1000), 632.46, 0.01);
    EXPECT_EQ(SliderPosToValue(50, 0, 10, 100, 100), 5.0);
    EXPECT_NEAR(SliderPosToValue(50, 0, 10000, 100, 1000), 100.0, 1e-9);  // base 1 for min 0
    EXPECT_EQ(SliderValueToPos(20, 20000, 100, 632.46, 1000), 50);
    EXPECT_EQ(SliderValueToPos(20, 20000, 100, 30000, 1000), 100);
    EXPECT_EQ(SliderValueToPos(0, 10, 100, 5.0, 100), 50);
    EXPECT_EQ(SliderValueToPos(0, 10, 100, -0.05, 100), -1);  // half away from zero
    // Starts at 1 because position 0 gives 0.0 rather than the minimum of 20.
    for (int pos = 1; pos <= 100; ++pos) {
        EXPECT_EQ(
            SliderValueToPos(20, 20000, 100, SliderPosToValue(pos, 20, 20000, 100, 1000), 1000),
            pos);
    }
}

TEST(SystemTexts, DescriptionVersionAndFingerprint) {
    std::string processor, unit;
    GetSystemDescription(processor, unit);
    struct utsname u {};
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(processor.rfind(u.machine, 0), 0u) << processor;
    EXPECT_NE(processor.find(" | (64-bit) [#"), std::string::npos) << processor;
    EXPECT_FALSE(unit.empty());
    EXPECT_STREQ(GetVersionText(), "1.10.1-linux");
    const std::string& id = GetDeviceFingerprint();
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Comparing addresses shows that repeated calls return the same string object.
    EXPECT_EQ(&GetDeviceFingerprint(), &id);
}

TEST(Lists, SharedItems) {
    EXPECT_TRUE(ListsShareItem("zh_CHT,zh_HK,zh_MO,zh_TW,zh_SG,zh_TR", "en,zh_TW"));
    EXPECT_FALSE(ListsShareItem("zh_CHT,zh_HK", "zh_hk"));
    EXPECT_FALSE(ListsShareItem("a", nullptr));
}

}  // namespace
}  // namespace ovix::mp::util
