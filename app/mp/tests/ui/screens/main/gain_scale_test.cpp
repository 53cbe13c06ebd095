// The gain control's rules as tables: which slider shows for the two
// switches, each slider's marks, when a value reaches a mark, what a label
// does after a change (and forced), and the colours a lit label takes.
#include "ui/screens/main/gain_scale.h"

#include <gtest/gtest.h>

namespace ovix::mp::ui {
namespace {

// The device switch counts only while the preamp switch is off, and the volume slider is the
// fallback when both are off. The table holds all four combinations, so swapping the order of the
// two checks fails on the last row.
TEST(GainScale, ThePreampSwitchWinsThenTheDeviceVolume) {
    const struct {
        bool preamp, device;
        EGainSlider want;
    } cases[] = {
        {false, false, EGainSlider::kVolume},
        {false, true, EGainSlider::kDevice},
        {true, false, EGainSlider::kPreamp},
        {true, true, EGainSlider::kPreamp},
    };
    // EXPECT_EQ does not stop the loop, so the two streamed switches tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(VisibleGainSlider(c.preamp, c.device), c.want) << c.preamp << c.device;
}

// Each middle mark lies halfway between its ends, as (-60 + 0) / 2 = -30 for the volume. Zero is
// the top mark of the volume but the middle one of the preamp.
TEST(GainScale, EachSliderHasItsMarks) {
    const struct {
        EGainSlider slider;
        int32_t bottom, middle, top;
    } cases[] = {
        {EGainSlider::kDevice, 0, 50, 100},
        {EGainSlider::kVolume, -60, -30, 0},
        {EGainSlider::kPreamp, -30, 0, 30},
    };
    for (const auto& c : cases) {
        const SGainScale s = GainScaleOf(c.slider);
        EXPECT_EQ(s.bottom, c.bottom);
        EXPECT_EQ(s.middle, c.middle);
        EXPECT_EQ(s.top, c.top);
    }
}

TEST(GainScale, AValueReachesAMarkWithinItsHalfUnit) {
    const SGainScale volume = GainScaleOf(EGainSlider::kVolume);
    const struct {
        EGainMark mark;
        float value;
        bool reached;
    } cases[] = {
        {EGainMark::kBottom, -60.0f, true},  {EGainMark::kBottom, -59.5f, true},
        {EGainMark::kBottom, -59.51f, true}, {EGainMark::kBottom, -59.4f, false},
        {EGainMark::kBottom, -60.2f, false}, {EGainMark::kMiddle, -30.0f, true},
        {EGainMark::kMiddle, -30.5f, true},  {EGainMark::kMiddle, -29.5f, true},
        {EGainMark::kMiddle, -29.4f, false}, {EGainMark::kMiddle, -30.6f, false},
        {EGainMark::kTop, 0.0f, true},       {EGainMark::kTop, -0.5f, true},
        {EGainMark::kTop, -0.6f, false},     {EGainMark::kTop, 0.1f, false},
        {EGainMark::kTop, -6.0f, false},
    };
    // The mark is a scoped enum, which has no stream output of its own, hence the cast.
    for (const auto& c : cases)
        EXPECT_EQ(GainMarkReached(volume, c.mark, c.value), c.reached)
            << static_cast<int>(c.mark) << " " << c.value;
}

// Unforced, only crossing the edge of the mark's range counts: from 0 to -0.2 both values reach
// the top mark, so the label is kept. Forced, the old value is ignored and the label is set even
// when nothing moved, as in the row from 0 to 0.
TEST(GainScale, ALabelLightsOnReachingItsMarkAndGoesBackOnLeavingIt) {
    const SGainScale volume = GainScaleOf(EGainSlider::kVolume);
    const struct {
        bool force;
        float newValue, oldValue;
        EGainMarkChange want;  // of the top mark (0 dB)
    } cases[] = {
        {false, 0.0f, -6.0f, EGainMarkChange::kLit},
        {false, -6.0f, 0.0f, EGainMarkChange::kNormal},
        {false, -0.2f, 0.0f, EGainMarkChange::kKeep},
        {false, -6.0f, -12.0f, EGainMarkChange::kKeep},
        {true, 0.0f, 0.0f, EGainMarkChange::kLit},
        {true, -6.0f, -6.0f, EGainMarkChange::kNormal},
        {true, -6.0f, 0.0f, EGainMarkChange::kNormal},
    };
    // The new value goes before the old one; swapped, the first two rows would trade their
    // results.
    for (const auto& c : cases)
        EXPECT_EQ(GainMarkChangeOf(volume, EGainMark::kTop, c.force, c.newValue, c.oldValue),
                  c.want)
            << c.force << " " << c.newValue << " " << c.oldValue;
}

TEST(GainScale, LitLabelsAreWhiteButTheTopWhichTakesTheLevelColourOrDarkRedAtZeroDb) {
    // Differs from both fixed colours in the table, so a match shows that the caller's level
    // colour was passed through.
    constexpr uint32_t kLevel = 0x123456;
    const struct {
        EGainSlider slider;
        EGainMark mark;
        uint32_t want;
    } cases[] = {
        {EGainSlider::kVolume, EGainMark::kBottom, 0xFFFFFF},
        {EGainSlider::kVolume, EGainMark::kMiddle, 0xFFFFFF},
        {EGainSlider::kVolume, EGainMark::kTop, 0x9A0033},  // RGB (154, 0, 51)
        {EGainSlider::kPreamp, EGainMark::kTop, kLevel},
        {EGainSlider::kDevice, EGainMark::kTop, kLevel},
        {EGainSlider::kDevice, EGainMark::kBottom, 0xFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LitGainMarkColour(GainScaleOf(c.slider), c.mark, kLevel), c.want)
            << static_cast<int>(c.slider) << " " << static_cast<int>(c.mark);
}

// 0.506 gives 50.6 and so 51, which cutting off would miss; 0.994 gives 99.4 and stays 99, which
// rounding up would miss. The comparison is exact, so the result must be a whole number although
// it is checked against a float.
TEST(GainScale, TheDeviceVolumeCountsInRoundedPercent) {
    const struct {
        float level, percent;
    } cases[] = {{0.0f, 0}, {0.33f, 33}, {0.506f, 51}, {0.994f, 99}, {1.0f, 100}};
    for (const auto& c : cases) EXPECT_EQ(DeviceVolumePercent(c.level), c.percent) << c.level;
}

}  // namespace
}  // namespace ovix::mp::ui
