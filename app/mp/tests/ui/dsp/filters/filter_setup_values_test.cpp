// The filter set-up's arithmetic: the slider mappings at their ends and on
// the logarithmic curve, the plot's even gain bounds, the neutral values of
// a double press, typed frequencies, and the width conversions against the
// cookbook relations they stand on (1/Q = 2 sinh(ln 2 / 2 * BW) and
// 1/Q^2 = (A + 1/A)(1/S - 1) + 2, A = 10^(gain / 40)), with the widths no
// relation can give falling back to the new kind's neutral width.
#include "ui/dsp/filters/filter_setup_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovix::mp::filtersetup {
namespace {

constexpr float kQMin = 0.01f, kQMax = 5.0f;

double ShelfA(double gain_db) { return std::pow(10.0, gain_db / 40.0); }

TEST(FilterSetupValues, FrequencySliderEndsAndCurve) {
    const float top = TopFrequency(44100);
    EXPECT_FLOAT_EQ(22049.0f, top);
    struct Case {
        int32_t position;
        bool logarithmic;
    } cases[] = {{0, true},    {1, true},     {2500, true}, {5000, true},  {7777, true},
                 {9999, true}, {10000, true}, {0, false},   {5000, false}, {10000, false}};
    for (const Case& c : cases) {
        const double a = c.position / 10000.0;
        // The closed forms: 0.45 (top / 0.45)^a on the logarithmic scale, a
        // straight line from 0.45 Hz to the top on the linear one.
        double expected = c.logarithmic ? 0.45 * std::pow(top / 0.45, a) : (top - 0.45) * a + 0.45;
        if (c.logarithmic && c.position == 10000) expected = top;
        expected = std::max(1.0, std::round(expected));
        const float got = FrequencyOfPosition(c.position, top, c.logarithmic);
        EXPECT_NEAR(expected, got, 1.0) << c.position << (c.logarithmic ? " log" : " linear");
        EXPECT_EQ(got, std::round(got)) << "whole hertz";
    }
    EXPECT_EQ(1.0f, FrequencyOfPosition(0, top, true)) << "the lowest frequency is 1 Hz";
    EXPECT_EQ(top, FrequencyOfPosition(10000, top, true));
    EXPECT_EQ(top, FrequencyOfPosition(10000, top, false));
    // A zoom to 1000 Hz: the slider's top is 999 Hz.
    EXPECT_EQ(999.0f, FrequencyOfPosition(10000, TopFrequency(2000), true));
}

TEST(FilterSetupValues, FrequencyToPosition) {
    const float top = TopFrequency(44100);
    struct Case {
        float frequency;
        bool logarithmic;
        int32_t position;
    } cases[] = {
        {top, true, 10000}, {30000.0f, true, 10000},  // above the top: the slider's end
        {1.0f, true, 0},    {0.0f, true, 0},
        {-5.0f, true, 0},   {std::numeric_limits<float>::quiet_NaN(), true, 0},
        {0.0f, false, 0},   {30000.0f, false, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.position, PositionOfFrequency(c.frequency, top, c.logarithmic)) << c.frequency;
    // Between the ends: ln(f) / ln(top) and f / (top - 1).
    for (float f : {20.0f, 440.0f, 1000.0f, 15000.0f}) {
        EXPECT_EQ(std::lround(std::log(f) / std::log(top) * 10000),
                  PositionOfFrequency(f, top, true));
        EXPECT_EQ(std::lround(f / (top - 1.0) * 10000), PositionOfFrequency(f, top, false));
    }
}

TEST(FilterSetupValues, AFrequencyThatRoundsToTheStoredOneIsNoChange) {
    EXPECT_FALSE(FrequencyDiffers(1000.0f, 1000.0f));
    EXPECT_TRUE(FrequencyDiffers(1000.0f, 1001.0f));
    EXPECT_FALSE(FrequencyDiffers(0.0f, 0.0f));
    EXPECT_TRUE(FrequencyDiffers(0.0f, 1.0f));
}

TEST(FilterSetupValues, WidthAndGainSliders) {
    // A bandwidth covers 0.01 to 20 octaves whatever the width range.
    const SSpan bw = WidthSpan(kWidthBandwidth, kQMin, kQMax);
    EXPECT_FLOAT_EQ(0.01f, bw.minimum);
    EXPECT_FLOAT_EQ(20.0f, bw.maximum);
    for (uint32_t kind : {kWidthQ, kWidthSlope, 3u}) {
        const SSpan s = WidthSpan(kind, kQMin, kQMax);
        EXPECT_FLOAT_EQ(kQMin, s.minimum);
        EXPECT_FLOAT_EQ(kQMax, s.maximum);
    }
    struct Case {
        SSpan span;
        int32_t position;
        float value;
    } cases[] = {{{-12, 12}, 0, -12},      {{-12, 12}, 10000, 12},  {{-12, 12}, 5000, 0},
                 {{0.01f, 20}, 10000, 20}, {{0.01f, 20}, 0, 0.01f}, {{-17, 1}, 2500, -12.5f},
                 {{0.01f, 5}, 20000, 5},   {{0.01f, 5}, -3, 0.01f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, ValueOfPosition(c.position, c.span), 1e-5) << c.position;
    EXPECT_EQ(5000, PositionOfValue(0.0f, {-12, 12}));
    EXPECT_EQ(10000, PositionOfValue(40.0f, {-12, 12})) << "a typed gain past the end";
    EXPECT_EQ(0, PositionOfValue(-40.0f, {-12, 12}));
    EXPECT_EQ(0, PositionOfValue(std::numeric_limits<float>::quiet_NaN(), {-12, 12}));
    EXPECT_EQ(10000, PositionOfValue(std::numeric_limits<float>::infinity(), {-12, 12}));
}

TEST(FilterSetupValues, DoublePressNeutralValues) {
    EXPECT_EQ(0.0f, NeutralGain(-12, 12));
    EXPECT_EQ(3.0f, NeutralGain(3, 6)) << "0 outside the range: the nearer end";
    EXPECT_EQ(-5.0f, NeutralGain(-17, -5));
    EXPECT_FLOAT_EQ(kNeutralQ, NeutralWidth(kWidthQ, kQMin, kQMax));
    EXPECT_FLOAT_EQ(1.0f, NeutralWidth(kWidthBandwidth, kQMin, kQMax));
    EXPECT_FLOAT_EQ(1.0f, NeutralWidth(kWidthSlope, kQMin, kQMax));
    EXPECT_FLOAT_EQ(1.0f, NeutralWidth(kWidthQ, 1.0f, 5.0f)) << "limited to the span";
    EXPECT_FLOAT_EQ(0.5f, NeutralWidth(kWidthSlope, 0.01f, 0.5f));
    EXPECT_FLOAT_EQ(1.0f, NeutralWidth(kWidthBandwidth, 2.0f, 5.0f))
        << "a bandwidth's span is 0.01 to 20 octaves";
}

TEST(FilterSetupValues, TypedFrequencies) {
    struct Case {
        float typed, kept;
    } cases[] = {{0.0f, 1.0f},
                 {-0.0f, 1.0f},
                 {-5.0f, 1.0f},
                 {0.5f, 0.5f},
                 {1000.0f, 1000.0f},
                 {30000.0f, 30000.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                 {-std::numeric_limits<float>::infinity(), 1.0f}};
    for (const Case& c : cases) EXPECT_EQ(c.kept, TypedFrequency(c.typed)) << c.typed;
}

TEST(FilterSetupValues, PlotGainBounds) {
    struct Case {
        uint32_t kind, widthKind;
        float minimum, maximum;
        int32_t lower, upper, divisions;
    } cases[] = {
        {12, kWidthQ, -12, 12, -14, 14, 14},  // a shelf in Q widens by 2 dB
        {13, kWidthQ, -12, 12, -14, 14, 14},
        {12, kWidthSlope, -12, 12, -12, 12, 12},  // measured in slope: not widened
        {11, kWidthBandwidth, -12, 12, -12, 12, 12},
        {11, kWidthQ, -13, 13, -14, 14, 14},  // odd bounds made even outwards
        {11, kWidthQ, -3, 3, -4, 4, 8},
        {1, kWidthQ, -17, 1, -18, 2, 10},
        {11, kWidthQ, 1, 5, 0, 6, 6},
    };
    for (const Case& c : cases) {
        const SGainBounds b = PlotGainBounds(c.kind, c.widthKind, c.minimum, c.maximum);
        EXPECT_EQ(c.lower, b.lower) << c.kind << " " << c.minimum;
        EXPECT_EQ(c.upper, b.upper) << c.kind << " " << c.maximum;
        EXPECT_EQ(c.divisions, b.divisions) << c.kind;
    }
}

// 1/Q from a bandwidth in octaves, the cookbook's relation.
double InverseQOfBandwidth(double bw) { return 2.0 * std::sinh(std::log(2.0) / 2.0 * bw); }
// 1/Q^2 from a shelf slope at a gain.
double InverseQSquaredOfSlope(double s, double gain_db) {
    const double a = ShelfA(gain_db);
    return (a + 1.0 / a) * (1.0 / s - 1.0) + 2.0;
}

TEST(FilterSetupValues, WidthConversionsFollowTheCookbookRelations) {
    for (float q : {0.1f, 0.5f, kNeutralQ, 1.0f, 1.41f, 4.0f, 10.0f}) {
        const float bw = ConvertWidth(kWidthQ, kWidthBandwidth, q, 0, kQMin, kQMax);
        EXPECT_NEAR(1.0 / q, InverseQOfBandwidth(bw), 1e-4 / q) << "Q " << q;
        const float back = ConvertWidth(kWidthBandwidth, kWidthQ, bw, 0, kQMin, kQMax);
        EXPECT_NEAR(q, back, 1e-4 * q) << "Q " << q << " there and back";
    }
    for (float bw : {0.1f, 0.5f, 1.0f, 1.9f, 3.0f, 8.0f}) {
        const float q = ConvertWidth(kWidthBandwidth, kWidthQ, bw, 0, kQMin, kQMax);
        EXPECT_NEAR(InverseQOfBandwidth(bw), 1.0 / q, 1e-4 * InverseQOfBandwidth(bw))
            << "BW " << bw;
    }
    struct Shelf {
        float q, gain;
    } shelves[] = {{kNeutralQ, 0}, {kNeutralQ, 6}, {0.5f, 12}, {0.9f, -6}, {1.2f, 3}, {0.6f, 15}};
    for (const Shelf& c : shelves) {
        const float s = ConvertWidth(kWidthQ, kWidthSlope, c.q, c.gain, kQMin, kQMax);
        ASSERT_GT(s, 0.0f) << c.q << " " << c.gain;
        EXPECT_NEAR(1.0 / (c.q * c.q), InverseQSquaredOfSlope(s, c.gain), 1e-4 / (c.q * c.q))
            << "Q " << c.q << " at " << c.gain << " dB";
        const float back = ConvertWidth(kWidthSlope, kWidthQ, s, c.gain, kQMin, kQMax);
        EXPECT_NEAR(c.q, back, 1e-4 * c.q);
    }
    // The worked examples: 1 octave is Q sqrt(2); Q 1/sqrt(2) at 0 dB is slope 1.
    EXPECT_NEAR(std::sqrt(2.0), ConvertWidth(kWidthBandwidth, kWidthQ, 1.0f, 0, kQMin, kQMax),
                1e-5);
    EXPECT_NEAR(1.0, ConvertWidth(kWidthQ, kWidthSlope, kNeutralQ, 0, kQMin, kQMax), 1e-6);
    EXPECT_NEAR(1.9, ConvertWidth(kWidthQ, kWidthBandwidth, kNeutralQ, 0, kQMin, kQMax), 0.005);
}

TEST(FilterSetupValues, WidthsNoRelationGivesBecomeTheNeutralWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint32_t from, to;
        float width, gain;
        float rangeMin, rangeMax;
        float expected;
    } cases[] = {
        // Slope 5 at 15 dB lies past the relation's root: no real Q.
        {kWidthSlope, kWidthQ, 5.0f, 15.0f, kQMin, kQMax, kNeutralQ},
        {kWidthSlope, kWidthQ, 0.0f, 0.0f, kQMin, kQMax, kNeutralQ},
        {kWidthQ, kWidthBandwidth, 0.0f, 0.0f, kQMin, kQMax, 1.0f},
        {kWidthQ, kWidthSlope, 0.0f, 6.0f, kQMin, kQMax, 1.0f},
        {kWidthBandwidth, kWidthQ, 0.0f, 0.0f, kQMin, kQMax, kNeutralQ},
        {kWidthQ, kWidthBandwidth, nan, 0.0f, kQMin, kQMax, 1.0f},
        {kWidthBandwidth, kWidthQ, inf, 0.0f, kQMin, kQMax, kNeutralQ},
        {kWidthSlope, kWidthQ, -1.0f, 0.0f, kQMin, kQMax, kNeutralQ},
        // The neutral width within the new kind's span.
        {kWidthSlope, kWidthQ, 5.0f, 15.0f, 1.0f, 5.0f, 1.0f},
        {kWidthQ, kWidthSlope, 0.0f, 6.0f, 0.01f, 0.5f, 0.5f},
        {kWidthQ, kWidthBandwidth, 0.0f, 0.0f, 2.0f, 5.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const float got = ConvertWidth(c.from, c.to, c.width, c.gain, c.rangeMin, c.rangeMax);
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_FLOAT_EQ(c.expected, got) << c.from << "->" << c.to << " " << c.width;
    }
    // Between bandwidth and slope, and for other kinds, the number stays.
    EXPECT_EQ(2.5f, ConvertWidth(kWidthBandwidth, kWidthSlope, 2.5f, 6, kQMin, kQMax));
    EXPECT_EQ(2.5f, ConvertWidth(kWidthSlope, kWidthBandwidth, 2.5f, 6, kQMin, kQMax));
    EXPECT_EQ(2.5f, ConvertWidth(3, kWidthQ, 2.5f, 6, kQMin, kQMax));
    EXPECT_EQ(2.5f, ConvertWidth(kWidthQ, kWidthQ, 2.5f, 6, kQMin, kQMax));
}

}  // namespace
}  // namespace ovix::mp::filtersetup
