// The locale flags and the legacy code page: the flags each locale text sets,
// the code page each language's text picks, and 8-bit texts of those
// languages decoded in the picked page exactly as libc's iconv decodes them
// from the legacy encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "oxalib/encoding.h"
#include "oxalib/fstring.h"
#include "player/player.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

class LocaleFlags : public ::testing::Test {
protected:
    void SetUp() override { saved_ = oxa::strings::get_codepage(); }
    void TearDown() override { oxa::strings::set_codepage(saved_); }

private:
    int32_t saved_ = 0;
};

TEST_F(LocaleFlags, TheCodePageFollowsTheDeviceLocaleAndAKnownInterfaceLanguage) {
    const struct {
        const char* device;
        const char* ui;  // null: none chosen
        int32_t page;
    } cases[] = {
        {"ru_RU", nullptr, 2},
        {"pl_PL", nullptr, 1},
        {"el_GR", nullptr, 4},
        {"ja_JP", nullptr, 12},
        {"zh_TW", nullptr, 13},
        {"zh_CN", nullptr, 14},
        {"sr", nullptr, 2},
        {"sr_RS", nullptr, 3},
        {"SR", nullptr, 2},
        {"en_US", nullptr, 3},
        {"xx", nullptr, 3},
        {"", nullptr, 3},
        {"uk_UA", nullptr, 2},
        {"cs_CZ", nullptr, 1},
        {"de_DE", nullptr, 3},
        {"tr_TR", nullptr, 5},
        {"he_IL", nullptr, 6},
        {"AR_EG", nullptr, 7},
        {"lt_LT", nullptr, 8},
        {"vi_VN", nullptr, 9},
        {"ko_KR", nullptr, 11},
        // An interface language no row takes leaves the device's page.
        {"ru_RU", "en", 2},
        {"en_US", "en_GB", 3},
        // One that a row takes sets its own.
        {"ru_RU", "pl_PL", 1},
        // Simplified Chinese texts on a Traditional Chinese device: Big5.
        {"zh_TW", "zh_CN", 13},
        {"en_US", "zh_CN", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + (c.ui != nullptr ? c.ui : "-"));
        CPlayer p;
        oxa::strings::set_codepage(0);
        p.SetLanguage(c.device, false);
        if (c.ui != nullptr) p.SetLanguage(c.ui, true);
        EXPECT_EQ(oxa::strings::get_codepage(), c.page);
    }
}

TEST_F(LocaleFlags, LayoutAndTextFlags) {
    const struct {
        const char* ui;
        const char* device;
        bool thai, rtl, chinese, traditional, japanese, french;
    } cases[] = {
        {"th_TH", "en_US", true, false, false, false, false, false},
        {"th_th", "en_US", false, false, false, false, false, false},
        {"ar_AE", "en_US", false, true, false, false, false, false},
        {"AR_eg", "en_US", false, true, false, false, false, false},
        {"ar", "en_US", false, false, false, false, false, false},
        {"zh_CN", "zh_TW", false, false, true, true, false, false},
        {"zh_HK", "en_US", false, false, true, true, false, false},
        {"zh_CN", "en_US", false, false, true, false, false, false},
        {"ja_JP", "en_US", false, false, false, false, true, false},
        {"fr_FR", "en_US", false, false, false, false, false, true},
        // The unit words follow the device when the language is not French.
        {"en_GB", "fr_CA", false, false, false, false, false, true},
        {"de_DE", "en_US", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ui) + " / " + c.device);
        CPlayer p;
        p.SetLanguage(c.device, false);
        p.SetLanguage(c.ui, true);
        EXPECT_EQ(p.ThaiLayout(), c.thai);
        EXPECT_EQ(p.RightToLeftLayout(), c.rtl);
        EXPECT_EQ(p.ChineseLanguage(), c.chinese);
        EXPECT_EQ(p.JapaneseLanguage(), c.japanese);
        EXPECT_EQ(p.FrenchUnits(), c.french);
        // The fonts take the Traditional Chinese faces on the same rule.
        EXPECT_EQ(p.PreferTraditionalChinese(), c.traditional);
    }
}

TEST_F(LocaleFlags, TheFontFlagsFollowTheLanguageCode) {
    const struct {
        const char* code;
        bool traditional, japanese;
    } cases[] = {
        {"zh_TW", true, false},  {"zh_CHT", true, false},  {"zh_HK", true, false},
        {"zh_MO", true, false},  {"zh_SG", true, false},   {"zh_TR", true, false},
        {"zh_CN", false, false}, {"zh_TWN", false, false}, {"zh", false, false},
        {"ja", false, true},     {"ja_JP", false, true},   {"jp_JP", false, false},
        {"JA_JP", false, false}, {"", false, false},       {nullptr, false, false},
    };
    CPlayer player;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code != nullptr ? c.code : "(null)");
        // Both faces first before (a Traditional Chinese device, Japanese texts).
        player.SetLanguage("zh_TW", false);
        player.SetLanguage("ja_JP", true);
        ASSERT_TRUE(player.PreferTraditionalChinese() && player.PreferJapanese());
        player.SetLanguageFlags(c.code);
        EXPECT_EQ(c.traditional, player.PreferTraditionalChinese());
        EXPECT_EQ(c.japanese, player.PreferJapanese());
    }
}

// A start locale of traditional Chinese keeps those faces first whatever
// language the texts are in; the texts' own language decides otherwise.
TEST_F(LocaleFlags, TheStartLocaleKeepsTraditionalChineseFirst) {
    const struct {
        const char* start;
        const char* texts;
        bool traditional;
    } cases[] = {
        {"zh_HK", "en_US", true},  {"zh_TW", "zh_CN", true},  {"en_US", "zh_TW", true},
        {"zh_CN", "en_US", false}, {"en_US", "en_US", false},
    };
    for (const auto& c : cases) {
        CPlayer player;
        player.StartValues().startLocale = c.start;
        player.SetLanguage(c.texts, true);
        EXPECT_EQ(player.PreferTraditionalChinese(), c.traditional) << c.start << " " << c.texts;
    }
}

// Text of each language in its legacy encoding, decoded in the page the
// device locale picks, against iconv's decoding of the same bytes.
TEST_F(LocaleFlags, LegacyTextsDecodeAsIconvDecodesThem) {
    kt::TempDir dir("locale_flags");
    ASSERT_TRUE(dir.ok());
    const struct {
        const char* locale;
        const char* encoding;
        const char* text;
    } cases[] = {
        {"ru_RU", "CP1251", "Звёзды над рекой"},  {"sr", "CP1251", "Љубав и ђурђевак"},
        {"pl_PL", "CP1250", "Zażółć gęślą jaźń"}, {"el_GR", "CP1253", "Καλημέρα κόσμε"},
        {"ja_JP", "EUC-JP", "東京の夜空"},        {"zh_TW", "BIG5", "臺北的夜晚"},
        {"zh_CN", "GB2312", "北京的早晨"},        {"sr_RS", "CP1252", "Café Überlingen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string utf8 = dir.path() + "/utf8.txt", legacy = dir.path() + "/legacy.bin";
        {
            FILE* f = std::fopen(utf8.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(c.text, f);
            std::fclose(f);
        }
        kt::Command to_legacy;
        to_legacy.argv = {"iconv", "-f", "UTF-8", "-t", c.encoding, utf8};
        to_legacy.stdout_file = legacy;
        ASSERT_TRUE(kt::RunAll({to_legacy}, 1));
        kt::Bytes bytes;
        ASSERT_TRUE(kt::RunCapture({"cat", legacy}, bytes));
        std::string reference;
        ASSERT_TRUE(kt::RunCapture({"iconv", "-f", c.encoding, "-t", "UTF-8", legacy}, reference));
        ASSERT_FALSE(reference.empty());

        CPlayer p;
        p.SetLanguage(c.locale, false);
        p.SetLanguage("en_US", true);
        oxa::strings::fstring<unsigned short> wide;
        wide.assign_codepage(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_EQ(util::ToUtf8(wide), reference);
    }
}

}  // namespace
}  // namespace ovix::mp
