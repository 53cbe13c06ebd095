// Format, unit and parameter labels with the English words of the language
// table.
#include "util/units/unit_labels.h"

#include <gtest/gtest.h>

#include <map>

#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

// Checks the text that users see for formats, units, filters, colours and tempos. The fixture sets
// this provider before a test and removes it after, so the label functions take their words,
// folders and theme colour from here. Unknown keys come back unchanged, so a raw key in a result
// points to a word missing from the map. Some functions append to their target and others replace
// it; the tests clear the target only before the appending ones, and that difference is part of
// what they check.
class English : public ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        static const std::map<std::string, std::string> kWords = {
            {"LBL__GAIN", "Gain"},          {"LBL__DESC_FREQ", "Frequency"},
            {"LBL__FILTER", "Filter"},      {"LBL__RATIO", "Ratio"},
            {"LBL__ERROR", "Error"},        {"LBL__ZERO_PATH", "no folders"},
            {"LBL__DSP_FILTER_PQ", "Peak"}, {"LBL__TIME", "Time"}};
        const auto it = kWords.find(key);
        return it != kWords.end() ? it->second : key;
    }
    bool GetTopLevelFolders(uint32_t source, std::vector<std::string>& out) override {
        // Only source 3 has folders; the others take the failure path that GetSourcePathsText
        // turns into an error text.
        if (source != 3) return false;
        out = {"/music", "/more music"};
        return true;
    }
    uint32_t GetThemeTextColour() override { return colour; }
    // Open to change, so that a test can switch the theme colour halfway through.
    uint32_t colour = 0xDADEF3;
};

// GoogleTest builds a new fixture for each test, so a changed colour does not reach the next one.
// TearDown runs while the provider still exists, so the global pointer does not outlive it.
class UnitLabels : public ::testing::Test {
protected:
    void SetUp() override { SetTextProvider(&texts); }
    void TearDown() override { SetTextProvider(nullptr); }
    English texts;
};

std::string U8(const WString& w) { return ToUtf8(w); }

TEST_F(UnitLabels, FormatsAndBadges) {
    EXPECT_STREQ(GetFormatExtension("FMT<speex>"), "spx");
    EXPECT_EQ(GetFormatExtension("FMT<ape>"), nullptr);
    EXPECT_STREQ(GetFormatDisplayName("FMT<vorbis>"), "OGG Vorbis");
    // The number is the rate divided by 44100: 11289600 / 44100 = 256.
    EXPECT_STREQ(GetDsdRateName(11289600), "DSD256");
    EXPECT_EQ(GetDsdRateName(44100), nullptr);
    char badge[16] = "FLAC";
    // The badge is added after " / " when the buffer already holds text, and without it when the
    // buffer is empty.
    AppendFormatBadge("FMT<flac>", 44100, false, badge);
    EXPECT_STREQ(badge, "FLAC / FLAC");
    char dop[16] = "";
    AppendFormatBadge("FMT<dop>", 5644800, false, dop);
    EXPECT_STREQ(dop, "DSD128");
    char dsd[16] = "";
    AppendFormatBadge("FMT<dsd>", 2822400, false, dsd);
    EXPECT_STREQ(dsd, "DPCM64");
    char mqa[16] = "x";
    // The flag takes priority over the format: MQA is added and FLAC is not.
    AppendFormatBadge("FMT<flac>", 44100, true, mqa);
    EXPECT_STREQ(mqa, "x / MQA");
    char longer[16] = "FLAC / FLAC";
    AppendFormatBadge("FMT<wavpack>", 44100, false, longer);
    // 11 characters plus the separator make 14, which leaves room for one letter before the
    // terminator in the 16-byte buffer.
    EXPECT_STREQ(longer, "FLAC / FLAC / W");  // cut to 15 characters
    char plain[16] = "";
    AppendFormatBadge("raw", 0, false, plain);
    EXPECT_STREQ(plain, "raw");
    char none[16] = "keep";
    AppendFormatBadge(nullptr, 0, false, none);
    EXPECT_STREQ(none, "keep");
}

TEST_F(UnitLabels, NumbersWithUnits) {
    WString out;
    // The unit is chosen before rounding, so 999999 stays in kHz and shows as 1000. One decimal is
    // kept unless it is zero: 1960 rounds to 2.0 and shows as 2.
    const std::pair<uint32_t, const char*> rates[] = {{999, "999 Hz"},      {1960, "2 kHz"},
                                                      {44100, "44.1 kHz"},  {48000, "48 kHz"},
                                                      {2822400, "2.8 MHz"}, {999999, "1000 kHz"}};
    for (auto [rate, text] : rates) {
        FormatFrequency(rate, out);
        EXPECT_EQ(U8(out), text) << rate;
    }
    // Steps of 1024 with two decimals, dropped when both are zero after rounding: 1034 / 1024 is
    // 1.01, but 1029 / 1024 rounds to 1.00 and shows as 1.
    const std::pair<uint32_t, const char*> sizes[] = {
        {500, "500 KB"},          {1536, "1.50 MB"},
        {2047, "2 MB"},           {1048576, "1 GB"},
        {1024 + 10, "1.01 MB"},   {1024 + 5, "1 MB"},
        {1024 + 1000, "1.98 MB"}, {1048576 + 512 * 1024, "1.50 GB"}};
    for (auto [kb, text] : sizes) {
        FormatSizeKb(kb, out);
        EXPECT_EQ(U8(out), text) << kb;
    }
    FormatBitrate(320, out);
    EXPECT_EQ(U8(out), "320 Kbps");
    FormatBitrate(1411, out);
    EXPECT_EQ(U8(out), "1.4 Mbps");
    FormatBitDepth(0, 24, out);
    EXPECT_EQ(U8(out), "24-bit");
    FormatBitDepth(2, 32, out);
    EXPECT_EQ(U8(out), "32-bit fp");
    // An unknown sample kind must empty the target, which still holds the text of the previous
    // call.
    FormatBitDepth(5, 32, out);
    EXPECT_EQ(U8(out), "");
    EXPECT_EQ(FormatChannelConfig(2, true), "S");
    EXPECT_EQ(FormatChannelConfig(2, false), "STEREO");
    EXPECT_EQ(FormatChannelConfig(10, false), "9.1");
    EXPECT_EQ(FormatChannelConfig(0, true), "-");
}

TEST_F(UnitLabels, ParameterLabels) {
    WString out;
    // A refused unit must also add nothing: the target is not cleared before the next check, which
    // expects "Kbps" alone.
    EXPECT_FALSE(AppendUnitSuffix(out, 11));
    EXPECT_FALSE(AppendUnitSuffix(out, 15));
    EXPECT_TRUE(AppendUnitSuffix(out, 14));
    EXPECT_EQ(U8(out), "Kbps");
    out = WString();
    GetParamLabelWithUnit(out, 1);
    EXPECT_EQ(U8(out), "Gain (dB)");
    out = WString();
    GetParamLabelWithUnit(out, 11);
    EXPECT_EQ(U8(out), "Ratio (>=)");
    out = WString();
    GetParamLabel(out, 9);
    EXPECT_EQ(U8(out), "");
    FormatKeyAndUnit("LBL__TIME", 4, out);
    EXPECT_EQ(U8(out), "Time, ms");
    // The target still holds "Time, ms" here, so this function replaces the text where
    // GetParamLabel needs an empty target.
    FormatKeyAndLabel("LBL__FILTER", 0, out);
    EXPECT_EQ(U8(out), "Filter, Frequency (Hz)");
    FormatFilterLabel(0, out);
    EXPECT_EQ(U8(out), "Filter: -/-");
    FormatFilterFreqLabel(11, out);
    EXPECT_EQ(U8(out), "Filter: Peak, Frequency (Hz)");
}

TEST_F(UnitLabels, EqBandText) {
    std::string out;
    // The second value picks the name of the third: 0 is Q, 1 is BW, 2 is S. The frequency drops
    // trailing zeros, while the other numbers keep two decimals.
    FormatEqBandText({1000.5f, 0, 0.71f, -3.0f}, out, false);
    EXPECT_EQ(out, "1000.5 Hz, Q: 0.71, Gain: -3.00 dB");
    FormatEqBandText({60.0f, 1, 1.0f, 2.5f}, out, true);
    EXPECT_EQ(out, "60 Hz, BW: 1.00, Gain: 2.50 dB, S: -48 dB");
    FormatEqBandText({31.25f, 2, 0.5f, 0.0f}, out, false);
    EXPECT_EQ(out, "31.25 Hz, S: 0.50, Gain: 0.00 dB");
}

TEST_F(UnitLabels, ColourTags) {
    WString text = WideFromUtf8("a");
    const float red[4] = {1, 0, 0, 1};
    AppendColourTag(text, red);
    EXPECT_EQ(U8(text), "a|c|FF0000FF|e|");
    Utf8AppendToWide(text, "b|c|12", 6);
    WString out;
    EXPECT_EQ(U8(StripColourTags(out, text)), "ab|c|12");  // a cut tag stays
    // With the default theme colour the tags stay; with white, set below, they are removed.
    EXPECT_EQ(U8(StripColourTagsForTheme(out, text)), "a|c|FF0000FF|e|b|c|12");
    texts.colour = 0xFFFFFF;
    EXPECT_EQ(U8(StripColourTagsForTheme(out, text)), "ab|c|12");
    // Components are limited to 1 before scaling, so 2.0 gives FF. 0.5 * 255 = 127.5 rounds up to
    // 128, which is 80 in hex.
    const float over[4] = {2.0f, 0.5f, 0.0f, 0.0f};
    WString t2;
    AppendColourTag(t2, over);
    EXPECT_EQ(U8(t2), "|c|FF800000|e|");
}

TEST_F(UnitLabels, SourcePathsGroupActionsAndTempo) {
    WString out;
    EXPECT_TRUE(GetSourcePathsText(3, false, out));
    EXPECT_EQ(U8(out), "/music; /more music");
    EXPECT_FALSE(GetSourcePathsText(4, false, out));
    EXPECT_EQ(U8(out), "Error: no folders");
    // With the flag set, a source without folders counts as success and gives an empty text
    // instead of the error.
    EXPECT_TRUE(GetSourcePathsText(4, true, out));
    EXPECT_EQ(U8(out), "");
    EXPECT_TRUE(IsGroupActionAllowed(13, 20));
    EXPECT_FALSE(IsGroupActionAllowed(3, 6));
    EXPECT_TRUE(IsGroupActionAllowed(9, 6));
    EXPECT_FALSE(IsGroupActionAllowed(9, 7));
    EXPECT_FALSE(IsGroupActionAllowed(6, 20));
    EXPECT_STREQ(GetTempoName(175), "Vivace");
    EXPECT_STREQ(GetTempoName(177), "Presto");
    EXPECT_STREQ(GetTempoName(0), "Larghissimo");
    // A tempo beyond the table gives null, so callers must check before printing it.
    EXPECT_EQ(GetTempoName(1001), nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
