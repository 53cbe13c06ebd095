// The theme store on real files: the built-in look, the default theme file
// written when none exists (read back with xmllint), the file's edge cases,
// a save and load of every slot, a save cut short by a file-size limit, the
// installation of the shipped themes, renaming, and corrupted files.
#include "uikit/theme_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fs/sources_host.h"
#include "fuzz_noise.h"
#include "kestrov/testing.h"
#include "logged_lines.h"
#include "util/files/file_replace.h"

namespace ovix::mp {
namespace {

namespace stdfs = std::filesystem;
using kestrov::testing::TempDir;

// The store asks this host for its two folders. The paths are plain members, so a test can
// redirect the store midway, for instance to the shipped themes or to no data folder at all.
class FolderHost final : public fs::ISourcesHost {
public:
    std::string GetProductDataFolder() override { return data; }
    std::string GetMediaFolder() override { return media; }
    std::string data;
    std::string media;
};

std::string Text(const std::string& path) {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Reads one value with xmllint, so what the store writes is judged by another parser than its own.
// The trailing newline of the tool's output is cut off to allow plain comparison. A failed run is
// recorded with its expression, but the test goes on.
std::string Xpath(const std::string& path, const std::string& expression) {
    std::string out;
    EXPECT_TRUE(kestrov::testing::RunCapture({"xmllint", "--xpath", expression, path}, out))
        << expression;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The children are inserted as they stand, so they must be whole elements with their own line
// ends. The fixed name "T" differs from the built-in "Default", which lets a test see that the
// file was really read.
std::string Theme(int version, const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<theme name=\"T\" version=\"" +
           std::to_string(version) + "\" timestamp=\"1\">\n" + children + "</theme>\n";
}

void ExpectRgba(const float* actual, const float* expected, float tolerance,
                const std::string& what) {
    // A tolerance of 0 demands equal values; the channel index in the message tells which of red,
    // green, blue and alpha was off.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " " << i;
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename());
    // A directory iterator gives names in no fixed order, so they are sorted before a test
    // compares the list.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own pair of temporary folders and registers a host that points at them. The
// registration is a plain pointer to a member of the fixture, so TearDown must withdraw it before
// the fixture is destroyed.
class ThemeStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.ok());
        ASSERT_TRUE(media.ok());
        host.data = data.path();
        host.media = media.path();
        fs::SetSourcesHost(&host);
    }
    void TearDown() override { fs::SetSourcesHost(nullptr); }
    void Write(const std::string& name, const std::string& text) {
        // As every writer of the folder does, after the background writer.
        util::WaitForBackgroundReplacements();
        // A failed assertion leaves only this helper, not the calling test, which carries on with
        // the failure recorded.
        ASSERT_TRUE(kestrov::testing::WriteFile(data.File(name), text));
    }

    TempDir data{"theme-data"};
    TempDir media{"theme-media"};
    FolderHost host;
};

// The built-in look as the default theme describes it (bytes ÷ 255).
TEST(ThemeDefaults, TableAndSlotsHoldTheBuiltInLook) {
    const CUITheme t;
    const float b = 1.0f / 255;
    // The line and surface colours have a blue of 1.0144, so a channel in memory may exceed 1. The
    // expected values carry four decimals, hence the tolerance of 5e-5 below.
    const struct {
        uint32_t entry;
        float rgba[4];
    } table[] = {
        {kThemeDspLine, {0.4725f, 0.4189f, 1.0144f, 1}},
        {kThemeDspSurface, {0.4725f, 0.4189f, 1.0144f, 0.4f}},
        {kThemeTextSoft, {218 * b, 222 * b, 243 * b, 0.6f}},
        {kThemeAccentSoft, {115 * b, 136 * b, 215 * b, 0.4f}},
        {kThemeDspBackground, {115 * b, 136 * b, 215 * b, 0.1f}},
        {kThemeNowText, {218 * b, 222 * b, 243 * b, 1}},
        {kThemeNowTextBg, {0, 0, 0, 0.2f}},
        {kThemeNowFormat, {179 * b, 189 * b, 234 * b, 1}},
        {kThemeButtonFg, {218 * b, 222 * b, 243 * b, 1}},  // stars, plot lock, spectrum toggles
        {kThemeButtonBg, {1, 1, 1, 1}},                    // the fast-scroll knob
        {kThemeWindowBg, {0, 0, 0, 0}},                    // plot boxes
    };
    for (const auto& row : table) {
        ExpectRgba(t.colourTable[row.entry], row.rgba, 5e-5f, "entry " + std::to_string(row.entry));
        // The second table must hold the same look as the first, so both are checked row by row.
        ExpectRgba(t.defaultTable[row.entry], row.rgba, 5e-5f,
                   "default " + std::to_string(row.entry));
    }
    // Entries the theme never names stay zero.
    const float zero[4] = {0, 0, 0, 0};
    for (uint32_t e : {3u, 5u, 7u, 11u, 13u, 15u, 17u})
        ExpectRgba(t.colourTable[e], zero, 0, "odd");

    // These colours are packed as 0xRRGGBB without alpha: 0xDADEF3 is 218, 222, 243, the same text
    // colour the table above holds as fractions.
    const struct {
        uint32_t value;
        uint32_t expected;
    } words[] = {{t.textColour, 0xDADEF3},     {t.accentColour, 0x7388D7},
                 {t.alertColour, 0xCD0122},    {t.label1Colour, 0x9B9AA0},
                 {t.label2Colour, 0xB3BDEA},   {t.buttonLabelColour, 0xB3BDEA},
                 {t.buttonLedColour, 0xDF0000}};
    for (const auto& w : words) EXPECT_EQ(w.value, w.expected);

    const struct {
        const float* value;
        float rgba[4];
        const char* what;
    } vectors[] = {
        {t.widgetButtonFg, {218 * b, 222 * b, 243 * b, 1}, "widget_button_fg"},
        {t.widgetLabel, {218 * b, 222 * b, 243 * b, 1}, "widget_label"},
        {t.widgetLabelBg, {0, 0, 0, 0.4f}, "widget_label_bg"},
        {t.widgetBg, {0, 0, 0, 0.25f}, "widget_bg"},
        {t.labelBg, {0, 0, 0, 0.6f}, "label_bg"},
        {t.sliderProgress, {237 * b, 239 * b, 250 * b, 0.95f}, "progress"},
        {t.spectrumMain, {218 * b, 222 * b, 243 * b, 1}, "bar_main"},
        {t.spectrumTop, {205 * b, 1 * b, 34 * b, 1}, "bar_top"},
        {t.spectrumBottom, {115 * b, 136 * b, 215 * b, 1}, "bar_bottom"},
        {t.listDefault, {0, 0, 0, 0.8f}, "list default"},
        {t.listSelected, {115 * b, 136 * b, 215 * b, 0.4f}, "list select"},
        {t.sliderDefault, {96 * b, 121 * b, 159 * b, 0.8f}, "slider default"},
        {t.sliderSelected, {122 * b, 145 * b, 175 * b, 0.8f}, "slider select"},
        {t.iconGroup, {218 * b, 222 * b, 243 * b, 0.8f}, "icon group"},
        {t.iconItem, {115 * b, 136 * b, 215 * b, 0.5f}, "icon item"},
        {t.rating[0], {0, 0, 0, 0.5f}, "rating 0"},
        {t.rating[1], {1, 0, 0, 0.5f}, "rating 1"},
        {t.rating[2], {1, 1, 0, 0.5f}, "rating 2"},
        {t.rating[3], {1, 0, 1, 0.5f}, "rating 3"},
        {t.rating[4], {0, 1, 1, 0.5f}, "rating 4"},
        {t.rating[5], {0, 1, 0, 0.5f}, "rating 5"},
    };
    for (const auto& v : vectors) ExpectRgba(v.value, v.rgba, 1e-6f, v.what);
    EXPECT_EQ(t.ThemeFile(), "theme.xml");
    EXPECT_EQ(t.themeName, "Default");
}

// No theme file anywhere: the defaults stay and become "theme.xml", which
// xmllint reads as a version-5 theme holding the built-in values.
TEST_F(ThemeStore, WithoutAFileTheDefaultsAreWrittenAsTheDefaultTheme) {
    CUITheme t;
    // False means that no theme was read, even though this same call has the default file written.
    EXPECT_FALSE(t.Load());
    // The default file is the background writer's; a reader waits for it.
    util::WaitForBackgroundReplacements();
    const std::string path = data.File("theme.xml");
    // The file must be well formed before its values are worth asking for; a parse error would
    // otherwise show up as a row of confusing mismatches.
    ASSERT_TRUE(kestrov::testing::Run({"xmllint", "--noout", path}));
    // Channels are rounded and limited to a byte when written: 0.4725 x 255 = 120.5 gives 78,
    // 0.4189 x 255 = 106.8 gives 6B, and the blue of 1.0144 ends at FF. Alphas carry three
    // decimals, the font scale two. In XPath the string of a missing attribute is empty, so an
    // element left out fails its comparison.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"string(/theme/@version)", "5"},
        {"string(/theme/@name)", "Default"},
        {"string(/theme/font[@id='default']/@scale)", "1.00"},
        {"string(/theme/dsp_graph[@id='line']/@rgb)", "786BFF"},
        {"string(/theme/dsp_graph[@id='surface']/@a)", "0.400"},
        {"string(/theme/dsp_graph[@id='bg']/@rgb)", "7388D7"},
        {"string(/theme/dsp_graph[@id='bg']/@a)", "0.100"},
        {"string(/theme/pnow[@id='text']/@rgb)", "DADEF3"},
        {"string(/theme/pnow[@id='text_bg']/@a)", "0.200"},
        {"string(/theme/pnow[@id='format']/@rgb)", "B3BDEA"},
        {"string(/theme/color[@id='window_bg']/@a)", "0.000"},
        {"string(/theme/color[@id='button_fg']/@rgb)", "DADEF3"},
        {"string(/theme/color[@id='button_bg']/@rgb)", "FFFFFF"},
        {"string(/theme/color[@id='common_d']/@rgb)", "DADEF3"},
        {"string(/theme/color[@id='common_s']/@rgb)", "7388D7"},
        {"string(/theme/color[@id='common_a']/@rgb)", "CD0122"},
        {"string(/theme/color[@id='label_1']/@rgb)", "9B9AA0"},
        {"string(/theme/color[@id='label_2']/@a)", "1.000"},
        {"string(/theme/color[@id='button_led']/@rgb)", "DF0000"},
        {"string(/theme/color[@id='widget_bg']/@a)", "0.250"},
        {"string(/theme/slider[@id='progress']/@rgb)", "EDEFFA"},
        {"string(/theme/slider[@id='progress']/@a)", "0.950"},
        {"string(/theme/slider[@id='default']/@rgb)", "60799F"},
        {"string(/theme/spectrum[@id='bar_top']/@rgb)", "CD0122"},
        {"string(/theme/list[@id='default']/@a)", "0.800"},
        {"string(/theme/rating[@id='0']/@rgb)", "000000"},
        {"string(/theme/rating[@id='5']/@rgb)", "00FF00"},
        {"count(/theme/rating)", "6"},
        {"count(/theme/eq_band)", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Xpath(path, c.expression), c.expected) << c.expression;

    // Only the default theme is made; another missing name stays missing.
    CUITheme other;
    // With false the name is only selected, so the Load below is the first attempt to read this
    // file.
    other.SetThemeFile("theme_mine.xml", false);
    EXPECT_FALSE(other.Load());
    EXPECT_FALSE(stdfs::exists(data.File("theme_mine.xml")));
}

// A theme file is laid over the built-in look, so a file with a single element must change that
// one entry and nothing else in the table.
TEST_F(ThemeStore, AFileNamingOnlyTheButtonForegroundChangesEntryTwelve) {
    const std::string text = Theme(5, "\t<color id=\"button_fg\" rgb=\"102030\" a=\"0.5\" />\n");
    Write("theme.xml", text);
    CUITheme t;
    ASSERT_TRUE(t.Load());
    const CUITheme defaults;
    for (uint32_t e = 0; e < kThemeTableSize; ++e) {
        if (e == kThemeButtonFg) continue;
        ExpectRgba(t.colourTable[e], defaults.colourTable[e], 1e-6f, "entry " + std::to_string(e));
    }
    // The bytes of 102030 are 16, 32 and 48, each divided by 255; the alpha is taken from its own
    // attribute.
    const float expected[4] = {16.0f / 255, 32.0f / 255, 48.0f / 255, 0.5f};
    ExpectRgba(t.colourTable[kThemeButtonFg], expected, 1e-6f, "button_fg");
    EXPECT_EQ(t.themeName, "T");
    // A version-5 file is not written again.
    EXPECT_EQ(Text(data.File("theme.xml")), text);
}

// The upgrade steps add up: a version-1 file passes through all of them, a version-4 file only
// through the last. Several elements below carry values that an upgrade must override, so a
// skipped step shows as the file's own colour coming through.
TEST_F(ThemeStore, OlderVersionsTakeTheColoursLaterVersionsAdded) {
    const std::string children =
        "\t<color id=\"common_d\" rgb=\"112233\" />\n"
        "\t<color id=\"common_s\" rgb=\"445566\" a=\"0.3\" />\n"
        "\t<color id=\"common_a\" rgb=\"778899\" />\n"
        "\t<color id=\"label_2\" rgb=\"ABCDEF\" />\n"
        "\t<color id=\"button_fg\" rgb=\"FFFFFF\" a=\"1\" />\n"
        "\t<spectrum id=\"bar_main\" rgb=\"010101\" a=\"0.2\" />\n"
        "\t<spectrum id=\"bar_top\" rgb=\"020202\" a=\"0.2\" />\n"
        "\t<dsp_graph id=\"bg\" rgb=\"000000\" a=\"0.05\" />\n";
    const float b = 1.0f / 255;
    // The three common colours of the file, as the upgrades copy them into other slots. Their
    // alpha is 1 although common_s states 0.3, because a packed colour keeps no alpha.
    const float d[4] = {0x11 * b, 0x22 * b, 0x33 * b, 1};
    const float s[4] = {0x44 * b, 0x55 * b, 0x66 * b, 1};
    const float a[4] = {0x77 * b, 0x88 * b, 0x99 * b, 1};
    const float white[4] = {1, 1, 1, 1};
    const float builtIn[4] = {218 * b, 222 * b, 243 * b, 1};
    for (int version : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(version);
        // The file is written afresh in each round, since loading the previous version may have
        // rewritten it.
        Write("theme.xml", Theme(version, children));
        CUITheme t;
        ASSERT_TRUE(t.Load());
        // Below version 2 the bars take the common colours: main from common_d, top from common_a,
        // bottom from common_s. The file's own 010101 and 020202 are dropped.
        if (version < 2) {
            ExpectRgba(t.spectrumMain, d, 1e-6f, "bar_main");
            ExpectRgba(t.spectrumTop, a, 1e-6f, "bar_top");
            ExpectRgba(t.spectrumBottom, s, 1e-6f, "bar_bottom");
        } else {
            // From version 2 on the file's own bar stands, recognised here by its alpha of 0.2.
            EXPECT_NEAR(t.spectrumMain[3], 0.2f, 1e-6f);
        }
        // Up to version 2 the white button foreground in the file gives way to the built-in
        // colour; from version 3 on white is kept.
        ExpectRgba(t.colourTable[kThemeButtonFg], version <= 2 ? builtIn : white, 1e-6f, "fg");
        // Up to version 3 the icon group takes the rgb of common_d with an alpha of 0.8.
        if (version <= 3) {
            const float group[4] = {d[0], d[1], d[2], 0.8f};
            ExpectRgba(t.iconGroup, group, 1e-6f, "icon group");
        }
        if (version <= 4) {
            // The widget foreground is a copy of the button foreground after that entry has had
            // its own upgrade. For versions 1 and 2 the copy must therefore be the built-in
            // colour; copying first would bring over the file's white.
            ExpectRgba(t.widgetButtonFg, t.colourTable[kThemeButtonFg], 0, "widget fg");
            ExpectRgba(t.colourTable[kThemeNowText], d, 1e-6f, "pnow text");
            const float format[4] = {0xAB * b, 0xCD * b, 0xEF * b, 1};
            ExpectRgba(t.colourTable[kThemeNowFormat], format, 1e-6f, "pnow format");
        }
        // The file asks for an alpha of 0.05, which counts only from version 5 on; older files end
        // up with 0.1.
        EXPECT_FLOAT_EQ(t.colourTable[kThemeDspBackground][3], version <= 4 ? 0.1f : 0.05f);
        // Derived at every version; the "a" of a packed colour is ignored.
        const float soft[4] = {s[0], s[1], s[2], 0.4f};
        ExpectRgba(t.colourTable[kThemeAccentSoft], soft, 1e-6f, "derived");
        const std::string path = data.File("theme.xml");
        // Version 6 is in this loop too: a file with a higher number is also written back as 5.
        EXPECT_EQ(Xpath(path, "string(/theme/@version)"), "5");
        if (version == 5) {
            // At exactly version 5 the text must be unchanged to the byte, so loading did not
            // rewrite it.
            EXPECT_EQ(Text(path), Theme(5, children));
        }
    }
}

TEST_F(ThemeStore, MalformedAndOutOfRangeElements) {
    // Good and bad elements share one file, because a bad element must cost only itself: the load
    // still succeeds and its neighbours are still applied.
    Write("theme.xml",
          Theme(5,
                // No hexadecimal digit first: no colour, the default stays.
                "\t<color id=\"label_1\" rgb=\"#123456\" />\n"
                "\t<color id=\"label_bg\" rgb=\"red\" a=\"0.5\" />\n"
                "\t<spectrum id=\"bar_main\" rgb=\"\" a=\"0.5\" />\n"
                "\t<color id=\"label_2\" rgb=\"12zz\" />\n"          // read up to the "z"
                "\t<color id=\"common_a\" />\n"                      // no rgb: ignored
                "\t<color rgb=\"123456\" />\n"                       // no id: ignored
                "\t<rating id=\"9\" rgb=\"0A0B0C\" a=\"0.25\" />\n"  // goes to 5
                "\t<rating id=\"-1\" rgb=\"FFFFFF\" />\n"            // ignored
                "\t<rating id=\"x\" rgb=\"FFFFFF\" />\n"             // ignored
                "\t<eq_band id=\"70\" line_rgb=\"FF0000\" area_rgb=\"00FF00\" />\n"
                "\t<eq_band id=\"3\" line_rgb=\"FF0000\" />\n"  // no area: ignored
                "\t<panel id=\"top\" rgb=\"102030\" a=\"0.7\" />\n"
                "\t<panel id=\"bottom\" rgb=\"405060\" a=\"0.3\" />\n"  // the colour read last
                "\t<panel id=\"metadata_pn_bg\" rgb=\"010203\" a=\"0.6\" />\n"
                "\t<font id=\"default\" />\n"  // scale required
                "\t<slider id=\"progress\" rgb=\"FFFFFF\" scale_h=\"1.5\" />\n"
                "\t<unknown id=\"x\" rgb=\"FFFFFF\" />\n"));
    CUITheme t;
    ASSERT_TRUE(t.Load());
    const CUITheme defaults;
    const float b = 1.0f / 255;
    EXPECT_EQ(t.label1Colour, defaults.label1Colour);
    ExpectRgba(t.labelBg, defaults.labelBg, 0, "label_bg");
    ExpectRgba(t.spectrumMain, defaults.spectrumMain, 0, "bar_main");
    // Reading stops at the first character that is no hexadecimal digit, and the digits so far are
    // the number: "12zz" becomes 0x000012, a dark blue, and not 0x120000.
    EXPECT_EQ(t.label2Colour, 0x12u);
    EXPECT_EQ(t.alertColour, defaults.alertColour);
    // Rating 9 is brought down to the last slot, 5. The bytes of 0A0B0C are 10, 11 and 12.
    const float five[4] = {10 * b, 11 * b, 12 * b, 0.25f};
    ExpectRgba(t.rating[5], five, 1e-6f, "rating 5");
    for (int i = 0; i < 5; ++i) ExpectRgba(t.rating[i], defaults.rating[i], 0, "rating");
    // Band 70 is brought down to 59, while band 3 is dropped because it names no area colour, so
    // one entry remains.
    ASSERT_EQ(t.eqBandColours.size(), 1u);
    ASSERT_EQ(t.eqBandColours.count(59), 1u);
    // The element gives no alphas, so the line falls back to 0.9 and the area to 0.08.
    const float line[4] = {1, 0, 0, 0.9f};
    const float area[4] = {0, 1, 0, 0.08f};
    ExpectRgba(t.eqBandColours[59].line, line, 1e-6f, "line");
    ExpectRgba(t.eqBandColours[59].area, area, 1e-6f, "area");
    // Top and bottom panel share one colour but have separate alphas. The bottom element comes
    // last in the file, so its 405060 wins, while the top keeps its own 0.7.
    const float panel[3] = {0x40 * b, 0x50 * b, 0x60 * b};
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t.panelColour[i], panel[i]);
    EXPECT_FLOAT_EQ(t.panelAlphaTop, 0.7f);
    EXPECT_FLOAT_EQ(t.panelAlphaBottom, 0.3f);
    // This panel id does not touch the shared panel colour; it fills the table entry behind the
    // now-playing text.
    const float metadata[4] = {1 * b, 2 * b, 3 * b, 0.6f};
    ExpectRgba(t.colourTable[kThemeNowTextBg], metadata, 1e-6f, "metadata_pn_bg");
    EXPECT_FLOAT_EQ(t.fontScale, 1.0f);
    EXPECT_FLOAT_EQ(t.progressScale, 1.5f);
}

TEST_F(ThemeStore, SelectingTheCurrentThemeDoesNothingAndFolderNamesAreRefused) {
    Write("theme.xml", Theme(5, "\t<color id=\"common_d\" rgb=\"010203\" />\n"));
    CUITheme t;
    ASSERT_TRUE(t.Load());
    // The file is changed behind the store's back, so a second read would be visible as 0x040506
    // in the text colour.
    Write("theme.xml", Theme(5, "\t<color id=\"common_d\" rgb=\"040506\" />\n"));
    t.SetThemeFile("theme.xml", true);  // already current: not read again
    EXPECT_EQ(t.textColour, 0x010203u);

    // A refused name must leave the current one in place, whether it climbs out of the folder, is
    // absolute, is empty or names a directory.
    for (const char* bad : {"../theme.xml", "/tmp/theme.xml", "", ".", ".."}) {
        t.SetThemeFile(bad, true);
        EXPECT_EQ(t.ThemeFile(), "theme.xml") << bad;
    }
    Write("theme_b.xml", Theme(5, "\t<color id=\"common_d\" rgb=\"070809\" />\n"));
    // With false only the name changes and the colours of the earlier theme stay. That makes
    // theme.xml a different theme again, so the next call does read it and finds the 0x040506
    // written above.
    t.SetThemeFile("theme_b.xml", false);
    EXPECT_EQ(t.textColour, 0x010203u);
    t.SetThemeFile("theme.xml", true);
    EXPECT_EQ(t.textColour, 0x040506u);
}

// Every slot saved and loaded back within one step of 1/255 (alphas within
// the three decimals they are written with), rating 0 among them.
TEST_F(ThemeStore, SaveAndLoadKeepEverySlot) {
    // The fixed seed makes a failing run repeatable with the same colours.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> byte(0, 255);
    // The added 0.0013 is about a third of a 1/255 step, so the values lie between the bytes the
    // file can hold and the round trip really has to round. It can push a channel past 1, which
    // fill cuts off.
    auto channel = [&] { return static_cast<float>(byte(random)) / 255.0f + 0.0013f; };
    auto fill = [&](float c[4]) {
        for (int i = 0; i < 3; ++i) c[i] = std::min(channel(), 1.0f);
        // Dividing by 256 keeps the alpha below 1 and gives fractions that three decimals cannot
        // hold exactly, so the alpha rounding is exercised as well.
        c[3] = static_cast<float>(byte(random)) / 256.0f;
    };
    CUITheme t;
    // The ampersand and the quotes must be escaped in an XML attribute; written raw, they would
    // make the file unreadable.
    t.themeName = "Round & \"trip\"";
    // The pointers lead into t itself, which lets one loop fill the slots and another find the
    // same members in the loaded store. Derived entries such as the soft accent are left out,
    // because a load works them out from the colour words and would overwrite random values.
    std::vector<float*> slots = {
        t.labelBg,        t.widgetButtonFg, t.widgetLabel,    t.widgetLabelBg, t.widgetBg,
        t.sliderDefault,  t.sliderSelected, t.sliderProgress, t.spectrumMain,  t.spectrumTop,
        t.spectrumBottom, t.iconGroup,      t.iconItem,       t.listDefault,   t.listSelected};
    for (auto& r : t.rating) slots.push_back(r);
    for (uint32_t e :
         {kThemeDspLine, kThemeDspSurface, kThemeDspBackground, kThemeNowText, kThemeNowTextBg,
          kThemeNowFormat, kThemeButtonFg, kThemeButtonBg, kThemeWindowBg})
        slots.push_back(t.colourTable[e]);
    for (float* s : slots) fill(s);
    uint32_t* words[] = {&t.textColour,   &t.accentColour,      &t.alertColour,    &t.label1Colour,
                         &t.label2Colour, &t.buttonLabelColour, &t.buttonLedColour};
    // The words are cut to 24 bits, which is all that six hexadecimal digits can carry.
    for (uint32_t* w : words) *w = static_cast<uint32_t>(random()) & 0xFFFFFF;
    // The panel colour has three channels and its alphas live elsewhere, so a four-channel scratch
    // array takes the fill and only the first three values are copied.
    float panel[4];
    fill(panel);
    std::copy(panel, panel + 3, t.panelColour);
    t.panelAlphaTop = 0.25f;
    t.panelAlphaBottom = 0.75f;
    t.fontScale = 1.25f;
    t.progressScale = 0.5f;
    // Band 59 is the highest index a load keeps, so an index moved or cut at that end would show.
    for (int32_t band : {0, 17, 59}) {
        SEqBandColours c;
        fill(c.line);
        fill(c.area);
        t.eqBandColours[band] = c;
    }
    ASSERT_TRUE(t.Save());
    const std::string path = data.File("theme.xml");
    EXPECT_EQ(Xpath(path, "count(/theme/rating[@id='0'])"), "1");

    CUITheme back;
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.themeName, t.themeName);
    const float tolerance = 1.0f / 255;
    // The same member of the loaded store.
    const auto same = [&](const auto* p) {
        const auto bytes = reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(&t);
        return reinterpret_cast<decltype(p)>(reinterpret_cast<const char*>(&back) + bytes);
    };
    // Used only in failure messages, to tell which slot was wrong by its distance in floats from
    // labelBg.
    const auto offset = [&](const float* p) { return p - &t.labelBg[0]; };
    for (float* s : slots) {
        const float* loaded = same(s);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(loaded[i], s[i], tolerance) << offset(s);
        // Half of the last written decimal: an alpha rounded to three decimals is off by at most
        // 0.0005.
        EXPECT_NEAR(loaded[3], s[3], 0.0005f) << offset(s);
    }
    for (size_t i = 0; i < std::size(words); ++i) {
        // Packed colours are written digit for digit, so unlike the float slots they must come
        // back exactly.
        EXPECT_EQ(*same(words[i]), *words[i]) << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.panelColour[i], t.panelColour[i], tolerance);
    EXPECT_FLOAT_EQ(back.panelAlphaTop, 0.25f);
    EXPECT_FLOAT_EQ(back.panelAlphaBottom, 0.75f);
    EXPECT_FLOAT_EQ(back.fontScale, 1.25f);
    EXPECT_FLOAT_EQ(back.progressScale, 0.5f);
    ASSERT_EQ(back.eqBandColours.size(), 3u);
    for (const auto& [band, c] : t.eqBandColours) {
        ExpectRgba(back.eqBandColours[band].line, c.line, tolerance, "line");
        ExpectRgba(back.eqBandColours[band].area, c.area, tolerance, "area");
    }
    // The derived entries follow the loaded colour words.
    float soft[4];
    // The expected value is built from the accent word of the saved store, so it matches only if
    // the load derives the entry after reading the words.
    UnpackColour(t.accentColour, 0.4f, soft);
    ExpectRgba(back.GridColour(), soft, 1e-6f, "grid");
}

TEST_F(ThemeStore, RatingZeroSurvivesARoundTrip) {
    CUITheme t;
    // These channels fall on whole bytes: 0.2 x 255 = 51 = 33 hexadecimal, 0.4 gives 66 and 0.6
    // gives 99, so the text in the file can be compared exactly.
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::copy(colour, colour + 4, t.rating[0]);
    ASSERT_TRUE(t.Save());
    const std::string path = data.File("theme.xml");
    EXPECT_EQ(Xpath(path, "string(/theme/rating[@id='0']/@rgb)"), "336699");
    EXPECT_EQ(Xpath(path, "string(/theme/rating[@id='0']/@a)"), "0.800");
    CUITheme back;
    ASSERT_TRUE(back.Load());
    ExpectRgba(back.rating[0], colour, 1.0f / 255, "rating 0");
}

// A save that hits the file-size limit answers false; the old theme stays
// byte for byte, and no partial file is left beside it.
TEST_F(ThemeStore, ASaveCutShortLeavesTheOldFile) {
    const std::string old = Theme(5, "\t<color id=\"common_d\" rgb=\"010203\" />\n");
    Write("theme.xml", old);
    // The old theme has to fit under the limit of 512 bytes, while a full save with all its slots
    // does not; only the new file may run into it.
    ASSERT_LT(old.size(), 512u);
    // The limit is set in a child process because it holds for the whole process and would also
    // stop the later save in this test.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // instead, which Save can report as false.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        // Code 3 keeps a failed setup apart from the two answers of the save.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        CUITheme t;
        t.themeName = "Changed";
        // The expected failure becomes exit code 0. Leaving through _exit skips the exit handlers
        // and the output buffers inherited from the parent, which would otherwise run or be
        // printed twice.
        _exit(t.Save() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must answer false";
    EXPECT_EQ(Text(data.File("theme.xml")), old);
    // The listing would also show a temporary file left behind by the interrupted save.
    EXPECT_EQ(Files(data.path()), std::vector<std::string>{"theme.xml"});

    // Without the limit the same save replaces it, keeping its permissions.
    ASSERT_EQ(chmod(data.File("theme.xml").c_str(), 0640), 0);
    CUITheme t;
    t.themeName = "Changed";
    ASSERT_TRUE(t.Save());
    EXPECT_EQ(Xpath(data.File("theme.xml"), "string(/theme/@name)"), "Changed");
    // The mode set above is 0640: read and write for the owner, read for the group. A replacement
    // created with default permissions would usually differ.
    EXPECT_EQ(stdfs::status(data.File("theme.xml")).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    EXPECT_EQ(Files(data.path()), std::vector<std::string>{"theme.xml"});
}

// What the user must be told of a theme that cannot be read as written: the
// file, which value was no colour, and a name that is no file of the folder.
TEST_F(ThemeStore, AMissingThemeAndAValueThatIsNoColourAreLogged) {
    CUITheme t;
    const std::vector<std::string> logged = test_support::LoggedDuring([&] {
        t.SetThemeFile("theme_gone.xml", true);
        Write("theme_mine.xml", Theme(5, "\t<color id=\"common_s\" rgb=\"#1E90FF\" />\n"));
        t.SetThemeFile("theme_mine.xml", true);
        t.SetThemeFile("../theme_mine.xml", true);
    });
    EXPECT_EQ(t.ThemeFile(), "theme_mine.xml");
    EXPECT_EQ(t.accentColour, CUITheme::kDefaultAccentColour);
    // The whole list is compared, so each of the three selections must log one line, in this
    // order, and nothing else may be logged.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "theme theme_gone.xml not found or no theme, the built-in look used",
                          "theme theme_mine.xml: color \"common_s\" rgb=\"#1E90FF\" is no "
                          "colour, the default kept",
                          "theme file name \"../theme_mine.xml\" refused: not a file of the "
                          "folder"}));
}

TEST_F(ThemeStore, NoDataFolderWritesNothing) {
    host.data.clear();
    CUITheme t;
    EXPECT_FALSE(t.Save());
    EXPECT_FALSE(t.Load());
    // Neither call may fall back to writing into the media folder, although Load normally creates
    // the default file when it finds none.
    EXPECT_TRUE(Files(media.path()).empty());
}

TEST_F(ThemeStore, ShippedThemesLoadFromTheMediaFolder) {
    // The data folder stays empty, so the shipped themes can only come from the media folder.
    host.media = KESTROV_MEDIA_DIR;
    for (const char* name : {"theme_grey.xml", "theme_light.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(kestrov::testing::Run({"xmllint", "--noout", host.media + "/" + name}));
        CUITheme t;
        t.SetThemeFile(name, true);
        EXPECT_EQ(t.ThemeFile(), name);
        // A failed load would leave the built-in name and text colour in place, so both must
        // differ to show that the file was applied.
        EXPECT_NE(t.themeName, "Default");
        EXPECT_NE(t.textColour, CUITheme::kDefaultTextColour);
        // Version 5 already: nothing is written.
        EXPECT_TRUE(Files(data.path()).empty());
    }
}

// The copies in the data folder: made when missing, kept when the user
// changed them or the data version is above 8, replaced when they are an
// unchanged shipped version.
TEST_F(ThemeStore, InstallingTheBuiltInThemes) {
    const std::string shipped = KESTROV_MEDIA_DIR;
    // Plays the part of a newer shipped theme. It differs from the real shipped files, so a
    // replaced copy can be told from a kept one.
    const std::string current = Theme(5, "\t<color id=\"common_d\" rgb=\"0F0F0F\" />\n");
    const struct {
        const char* target;  // what the data folder holds first: "" none
        int32_t version;
        bool replaced;
    } cases[] = {
        {"", 0, true},         {"shipped", 0, true}, {"shipped", 8, true},
        {"shipped", 9, false}, {"edited", 0, false}, {"edited", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.version));
        for (const char* name : {"theme_grey.xml", "theme_light.xml"}) {
            // Each case starts without a copy in the data folder; removing a file that does not
            // exist is no error here.
            stdfs::remove(data.File(name));
            ASSERT_TRUE(kestrov::testing::WriteFile(media.File(name), current));
            // Read from the real media folder, because the test's own now holds the newer text
            // under the same name.
            const std::string original = Text(shipped + "/" + name);
            if (std::string(c.target) == "shipped") Write(name, original);
            // The added XML comment changes no colour, yet the copy must count as edited by the
            // user.
            if (std::string(c.target) == "edited") Write(name, original + "<!-- mine -->\n");
        }
        // Taken before the installation, as the expected text for the cases in which the copy must
        // be kept.
        std::vector<std::string> before;
        for (const char* name : {"theme_grey.xml", "theme_light.xml"})
            before.push_back(Text(data.File(name)));
        CUITheme t;
        t.InstallBuiltInThemes(c.version);
        int i = 0;
        for (const char* name : {"theme_grey.xml", "theme_light.xml"}) {
            EXPECT_EQ(Text(data.File(name)), c.replaced ? current : before[i]) << name;
            ++i;
        }
    }
}

TEST_F(ThemeStore, RenamingWritesTheUsersCopy) {
    host.media = KESTROV_MEDIA_DIR;
    CUITheme t;
    // The data folder is empty at first, so the theme is read from the media folder and the
    // renamed copy is written to the data folder.
    EXPECT_TRUE(t.RenameThemeFile("My grey", data.path(), "theme_grey.xml"));
    const std::string path = data.File("theme_grey.xml");
    ASSERT_TRUE(kestrov::testing::Run({"xmllint", "--noout", path}));
    EXPECT_EQ(Xpath(path, "string(/theme/@name)"), "My grey");
    // Renaming must carry over the rest of the theme; an equal number of colour elements shows
    // that none were lost.
    EXPECT_EQ(Xpath(path, "count(/theme/color)"),
              Xpath(host.media + "/theme_grey.xml", "count(/theme/color)"));
    EXPECT_EQ(Text(path).rfind("<?xml", 0), 0u);
    // A second declaration after the first would make the file malformed, so the search starts
    // just past the beginning of the first one.
    EXPECT_EQ(Text(path).find("<?xml", 1), std::string::npos);
    // Neither a theme found in no folder nor a name that leads out of the folder can be renamed.
    EXPECT_FALSE(t.RenameThemeFile("x", data.path(), "theme_none.xml"));
    EXPECT_FALSE(t.RenameThemeFile("x", data.path(), "../theme_grey.xml"));
}

// Corrupted copies of a shipped theme (bytes changed, cut, attribute values
// replaced by noise) load or are refused, never crash, and leave finite
// colours with alphas in 0..1. Fixed seed.
TEST_F(ThemeStore, CorruptedFilesLoadOrAreRefused) {
    const std::string shipped = Text(std::string(KESTROV_MEDIA_DIR) + "/theme_light.xml");
    // The size is used as a divisor below, so an empty text must stop the test here.
    ASSERT_FALSE(shipped.empty());
    std::mt19937 random(35);
    for (int round = 0; round < 300; ++round) {
        std::string text = shipped;
        // The 300 rounds are split evenly between three kinds of damage: eight random bytes, a cut
        // at a random length that may be 0, and noise inside attribute values.
        switch (round % 3) {
            case 0:
                for (int i = 0; i < 8; ++i)
                    text[random() % text.size()] = static_cast<char>(random());
                break;
            case 1:
                text.resize(random() % text.size());
                break;
            default:
                for (size_t at = text.find("=\""); at != std::string::npos;
                     at = text.find("=\"", at + 2)) {
                    // Roughly a quarter of the attributes are hit, so most of the theme still
                    // reads and damaged values are met next to good ones.
                    if (random() % 4 != 0) continue;
                    const size_t end = text.find('"', at + 2);
                    if (end == std::string::npos) break;
                    std::string noise = util::testing::Noise(random, 12);
                    // These three characters would end the value or break the markup. Replaced,
                    // they let the noise get past the XML parser to the code that reads colours,
                    // numbers and ids.
                    for (char& c : noise) c = (c == '"' || c == '<' || c == '&') ? 'x' : c;
                    text.replace(at + 2, end - at - 2, noise);
                }
                break;
        }
        Write("theme.xml", text);
        CUITheme t;
        // The answer is ignored, since a damaged file may be loaded or refused; what counts is the
        // state of the store afterwards.
        t.Load();
        std::vector<const float*> colours = {t.sliderProgress, t.spectrumMain, t.labelBg,
                                             t.widgetBg,       t.iconGroup,    t.listSelected};
        for (const auto& e : t.colourTable) colours.push_back(e);
        for (const auto& r : t.rating) colours.push_back(r);
        for (const auto& [band, c] : t.eqBandColours) {
            // Noise in an id must not create a band beyond the last one.
            EXPECT_LE(band, kThemeLastEqBand);
            colours.push_back(c.line);
            colours.push_back(c.area);
        }
        for (const float* c : colours) {
            // Channels need only be finite, since even the built-in look has one above 1; the
            // alphas are held to 0..1.
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(std::isfinite(c[i])) << round;
            ASSERT_GE(c[3], 0.0f) << round;
            ASSERT_LE(c[3], 1.0f) << round;
        }
        // A scale of zero or below must not be taken from the file, nor one that is infinite or
        // not a number.
        ASSERT_TRUE(std::isfinite(t.fontScale) && t.fontScale > 0) << round;
        ASSERT_TRUE(std::isfinite(t.progressScale) && t.progressScale > 0) << round;
    }
}

}  // namespace
}  // namespace ovix::mp
