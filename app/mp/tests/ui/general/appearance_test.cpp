// The appearance values without the interface: the colour grid's cells (the
// frame's cell for red, white and black, a hue of each sixth of the circle), the four sliders' maps
// at their ends and middle, typed numbers (clamped into the slider's range; a text that gives no
// finite number keeps the value), and Done's comparison over a theme store: nothing written without
// an edit, only what was edited otherwise, a packed element's opacity lost, Undo's defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/appearance/appearance_values.h"
#include "ui/appearance/colour_picker.h"
#include "ui/general/interface_dialog.h"
#include "uikit/theme_store.h"

namespace ovix::mp::general {
namespace {

int32_t CellIndex(const std::vector<uint32_t>& cells, uint32_t rgb) {
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == rgb) return static_cast<int32_t>(i);
    return -1;
}

TEST(AppearanceGrid, CellsOfTheEdgeColours) {
    constexpr int32_t kRows = 45;
    const std::vector<uint32_t> cells = ui::ColourGridCells(kRows);
    ASSERT_EQ(cells.size(), static_cast<size_t>(40 * kRows));
    // Last match wins in the grid: red sits first in the last row, white
    // last in the grey row, black first.
    int32_t red = -1;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == 0xFF0000) red = static_cast<int32_t>(i);
    EXPECT_EQ(red, 40 * (kRows - 1));
    EXPECT_EQ(CellIndex(cells, 0xFFFFFF), 39);
    EXPECT_EQ(CellIndex(cells, 0x000000), 0);
    // The last row's pure hues, 9 degrees apart.
    const size_t last = 40 * (kRows - 1);
    EXPECT_EQ(cells[last], 0xFF0000u);
    EXPECT_EQ(cells[last + 20], 0x00FFFFu);  // 180 degrees
    // One row or none: only the grey ramp.
    EXPECT_EQ(ui::ColourGridCells(1).size(), 40u);
    EXPECT_EQ(ui::ColourGridCells(0).size(), 40u);
}

// A hue of each sixth of the circle, in the brightest row and the darkest
// one, whose saturation falls with the value. The references are Python's
// colorsys.hsv_to_rgb(j * 9 / 360, v, v) times 255.
TEST(AppearanceGrid, CellsOfEachSixthOfTheHues) {
    constexpr int32_t kRows = 45;
    const std::vector<uint32_t> cells = ui::ColourGridCells(kRows);
    ASSERT_EQ(cells.size(), static_cast<size_t>(40 * kRows));
    struct SCase {
        int32_t hue;  // the column, 9 degrees each
        size_t row;   // the first cell of the row
        float rgb[3];
    };
    const SCase cases[] = {
        {3, 1760, {255.00f, 114.75f, 0.00f}},  {3, 40, {77.00f, 64.21f, 53.75f}},
        {11, 1760, {89.25f, 255.00f, 0.00f}},  {11, 40, {61.88f, 77.00f, 53.75f}},
        {16, 1760, {0.00f, 255.00f, 102.00f}}, {16, 40, {53.75f, 77.00f, 63.05f}},
        {23, 1760, {0.00f, 140.25f, 255.00f}}, {23, 40, {53.75f, 66.53f, 77.00f}},
        {31, 1760, {165.75f, 0.00f, 255.00f}}, {31, 40, {68.86f, 53.75f, 77.00f}},
        {36, 1760, {255.00f, 0.00f, 153.00f}}, {36, 40, {77.00f, 53.75f, 67.70f}},
    };
    for (const SCase& c : cases) {
        const uint32_t cell = cells[c.row + static_cast<size_t>(c.hue)];
        for (int i = 0; i < 3; ++i) {
            const auto byte = static_cast<float>((cell >> (16 - 8 * i)) & 0xFF);
            EXPECT_NEAR(byte, c.rgb[i], 0.51f) << "hue " << c.hue << " row " << c.row;
        }
    }
}

TEST(AppearanceSliders, MapsAtEndsAndMiddle) {
    struct SCase {
        int32_t position, font, bar;
        float opacity;
    };
    const SCase cases[] = {{0, 50, 100, 0.0f}, {5000, 95, 175, 0.5f}, {10000, 140, 250, 1.0f}};
    for (const SCase& c : cases) {
        EXPECT_EQ(FontSizeOfPosition(c.position), c.font) << c.position;
        EXPECT_EQ(BarHeightOfPosition(c.position), c.bar) << c.position;
        EXPECT_FLOAT_EQ(OpacityOfPosition(c.position), c.opacity) << c.position;
        EXPECT_EQ(PositionOfFontSize(c.font), c.position) << c.font;
        EXPECT_EQ(PositionOfBarHeight(c.bar), c.position) << c.bar;
        EXPECT_EQ(PositionOfOpacity(c.opacity), c.position) << c.opacity;
    }
    // Values beyond the ranges put the slider at its ends, never past them.
    EXPECT_EQ(PositionOfFontSize(100000), kSliderPositions);
    EXPECT_EQ(PositionOfFontSize(-5), 0);
    EXPECT_EQ(PositionOfOpacity(NAN), 0);
    EXPECT_EQ(PositionOfOpacity(1e30f), kSliderPositions);
    // The vibration slider: 10 to 250 ms.
    EXPECT_EQ(VibrationOfPosition(0), 10);
    EXPECT_EQ(VibrationOfPosition(10000), 250);
    EXPECT_EQ(PositionOfVibration(5), 0);
    EXPECT_EQ(PositionOfVibration(400), 10000);
}

TEST(AppearanceTyped, ClampsOrKeepsTheOldValue) {
    struct SPercent {
        const char* text;
        int32_t font, bar;
    };
    const SPercent percents[] = {
        {"120", 120, 120},        {"0", 50, 100},    {"-5", 50, 100},  {"100000", 140, 250},
        {"1e40", 140, 250},       {" 77 ", 77, 100}, {"abc", 88, 166}, {"", 88, 166},
        {"nan", 88, 166},         {"inf", 88, 166},  {"12x", 88, 166}, {"99999999999", 140, 250},
        {"-2147483648", 50, 100},
    };
    for (const SPercent& c : percents) {
        EXPECT_EQ(TypedPercent(c.text, 88, kFontSizeMin, kFontSizeMax), c.font) << c.text;
        EXPECT_EQ(TypedPercent(c.text, 166, kBarHeightMin, kBarHeightMax), c.bar) << c.text;
    }
    struct SOpacity {
        const char* text;
        float value;
    };
    const SOpacity opacities[] = {{"0.5", 0.5f}, {"nan", 0.25f}, {"inf", 0.25f},
                                  {"-1", 0.0f},  {"1e40", 1.0f}, {"2.5", 1.0f},
                                  {"zz", 0.25f}, {"", 0.25f},    {"-", 0.25f}};
    for (const SOpacity& c : opacities)
        EXPECT_FLOAT_EQ(TypedOpacity(c.text, 0.25f), c.value) << c.text;
    // Past the double's range a number saturates.
    const std::string digits(4096, '9');
    EXPECT_EQ(TypedPercent(digits, 88, kFontSizeMin, kFontSizeMax), 140);
    EXPECT_EQ(TypedPercent("-" + digits, 88, kFontSizeMin, kFontSizeMax), 50);
    EXPECT_FLOAT_EQ(TypedOpacity("1e400", 0.25f), 1.0f);
    EXPECT_FLOAT_EQ(TypedOpacity("1e-400", 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(TypedOpacity("0.000" + digits + "e-99999999999999", 0.25f), 0.0f);
}

TEST(AppearanceColours, BytesAndPacking) {
    const float half[4] = {0.5f, 1.5f, -0.2f, 1};
    EXPECT_EQ(ChannelByte(0.5f), 128);  // 127.5 away from zero
    EXPECT_EQ(ChannelByte(2.0f), 255);
    EXPECT_EQ(ChannelByte(NAN), 0);
    EXPECT_EQ(PackColour(half), 0x80FF00u);
}

class AppearanceApply : public ::testing::Test {
protected:
    CUITheme theme;
};

TEST_F(AppearanceApply, DoneWithoutAnEditChangesNothing) {
    // Values no per cent gives exactly stay as they were.
    theme.fontScale = 1.157f;
    theme.progressScale = 1.33f;
    theme.panelAlphaTop = 0.123f;
    SAppearanceFields f;
    LoadAppearance(theme, f);
    EXPECT_EQ(f.fontSize, 116);
    EXPECT_EQ(f.barHeight, 133);
    EXPECT_FALSE(ApplyAppearance(f, theme, nullptr));
    EXPECT_FLOAT_EQ(theme.fontScale, 1.157f);
    EXPECT_FLOAT_EQ(theme.progressScale, 1.33f);
}

TEST_F(AppearanceApply, EditsReachTheThemeAndPackedOpacityIsLost) {
    SAppearanceFields f;
    LoadAppearance(theme, f);
    f.fontSize = 120;
    f.topOpacity = 0.5f;
    float* l = f.colours[kLookForegroundL][0];
    l[0] = 0, l[1] = 1, l[2] = 0, l[3] = 0.3f;
    EXPECT_TRUE(ApplyAppearance(f, theme, nullptr));
    EXPECT_EQ(theme.textColour, 0x00FF00u);
    EXPECT_FLOAT_EQ(theme.fontScale, 1.2f);
    EXPECT_FLOAT_EQ(theme.panelAlphaTop, 0.5f);
    EXPECT_FLOAT_EQ(theme.panelAlphaBottom, CUITheme::kDefaultPanelAlpha);
    SAppearanceFields again;
    LoadAppearance(theme, again);
    EXPECT_FLOAT_EQ(again.colours[kLookForegroundL][0][3], 1.0f);
    EXPECT_FALSE(ApplyAppearance(again, theme, nullptr));
}

TEST_F(AppearanceApply, UndoGivesTheDefaults) {
    theme.textColour = 0x123456;
    theme.colourTable[kThemeWindowBg][0] = 0.9f;
    theme.panelColour[0] = 1;
    SAppearanceFields f;
    LoadAppearance(theme, f);
    ResetAppearance(f);
    EXPECT_TRUE(ApplyAppearance(f, theme, nullptr));
    EXPECT_EQ(theme.textColour, 0xDADEF3u);
    EXPECT_EQ(theme.accentColour, 0x7388D7u);
    EXPECT_EQ(theme.buttonLedColour, 0xDF0000u);
    EXPECT_FLOAT_EQ(theme.colourTable[kThemeWindowBg][0], theme.defaultTable[kThemeWindowBg][0]);
    EXPECT_FLOAT_EQ(theme.panelColour[0], 0.4f);
    EXPECT_FLOAT_EQ(theme.panelAlphaTop, 0.7f);
    EXPECT_FLOAT_EQ(theme.panelAlphaBottom, 0.7f);
    EXPECT_FLOAT_EQ(theme.fontScale, 1.0f);
    EXPECT_FLOAT_EQ(theme.labelBg[3], 0.6f);
    EXPECT_FLOAT_EQ(theme.sliderProgress[3], 0.95f);
    // The panel's default is grey at the top panel's opacity.
    EXPECT_FLOAT_EQ(f.colours[kLookPanel][1][0], 0.4f);
}

TEST(InterfaceOptions, RangesAndDefaults) {
    SInterfaceOptions o;
    o.activeFrameRate = 125;  // an 8 ms interval
    o.vibrationMs = 5;
    o.listDamping = NAN;
    o.artPulsation = 2;
    o.fastSeekTime = -1;
    ClampInterfaceOptions(o);
    EXPECT_EQ(o.activeFrameRate, 100);
    EXPECT_EQ(o.vibrationMs, 10);
    EXPECT_FLOAT_EQ(o.listDamping, 0);
    EXPECT_FLOAT_EQ(o.artPulsation, 0.97f);
    EXPECT_EQ(o.fastSeekTime, 0);
    o.vibrationMs = 400;
    ClampInterfaceOptions(o);
    EXPECT_EQ(o.vibrationMs, 250);
    ResetInterfaceOptions(o);
    EXPECT_EQ(o.activeFrameRate, 62);
    EXPECT_EQ(o.trackTapPlays, 1);
    EXPECT_EQ(o.clockWakeLock, 1);
    EXPECT_EQ(o.vibrationMs, 50);
}

}  // namespace
}  // namespace ovix::mp::general
