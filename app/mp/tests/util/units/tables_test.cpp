// The list-kind, speaker-setup and output tables and their lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "util/player_context.h"
#include "util/tables/library_tables.h"
#include "util/units/output_names.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp::util {
namespace {

// Checks the lookup tables against literals and, where a table has an inverse, by going there and
// back. Indices just past the end are tried too, because the functions answer them differently:
// some with null, some with 0 or a dash, some with a default entry. Text lookups go through a
// provider set with SetTextProvider, and notifications through one set with SetPlayerContext. Both
// are held as pointers to objects local to a test, so a test must reset them to null before it
// ends. This provider returns unknown keys unchanged, which lets a test see which key was asked
// for.
class Localised : public ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        const std::string k = key;
        if (k == "LBL__PLL_ALBUMS") return "Albums";
        if (k == "LBL__HW_DIGITAL") return "Digital";
        if (k == "LBL__DSP_FILTER_LP") return "Low-pass";
        return k;
    }
    std::vector<std::string> notified;
};

// Records the keys in call order, so a test can check both what was notified and how often.
class Notified : public IPlayerContext {
public:
    void NotifySettingChanged(const char* key) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

TEST(LibraryTables, CategoriesAndListKindsTranslate) {
    for (uint32_t c = 0; c < kBrowseCategoryCount; ++c) {
        const uint32_t kind = BrowseCategoryToListKind(c);
        // Holds only in this direction. Several list kinds share category 5, as the checks on 15,
        // 1 and 27 below show, so going from kind to category and back can end at another kind.
        EXPECT_EQ(ListKindToBrowseCategory(kind), c) << c;
        EXPECT_NE(GetBrowseCategoryToken(c), nullptr);
        EXPECT_NE(std::strstr(GetBrowseCategoryIcon(c).file, ".png"), nullptr);
    }
    EXPECT_STREQ(GetBrowseCategoryToken(11), "TEMPO");
    EXPECT_STREQ(GetBrowseCategoryIcon(11).file, "icon_cat_tempo.png");
    // 13 is the first index past the table. The token and the icon file are null there, while the
    // list kind is 0, so callers need a different check for each.
    EXPECT_EQ(GetBrowseCategoryToken(13), nullptr);
    EXPECT_EQ(GetBrowseCategoryIcon(13).file, nullptr);
    EXPECT_EQ(BrowseCategoryToListKind(13), 0u);
    EXPECT_EQ(ListKindToBrowseCategory(15), 5u);
    EXPECT_EQ(ListKindToBrowseCategory(1), 5u);
    EXPECT_EQ(ListKindToBrowseCategory(27), 5u);
    EXPECT_EQ(ListKindToBrowseCategory(16), 8u);
    EXPECT_EQ(GetListKindTitleKey(15), nullptr);
    EXPECT_STREQ(GetListKindDescKey(3), "LBL__DESC_GENRE");
    EXPECT_STREQ(GetListKindTitleKey(26), "LBL__PLL_MOST_PLAYED");
    Localised texts;
    SetTextProvider(&texts);
    EXPECT_EQ(ToUtf8(GetBrowseCategoryText(3)), "Albums");
    EXPECT_EQ(ToUtf8(GetBrowseCategoryText(13)), "-");
    EXPECT_EQ(ToUtf8(GetListKindText(17)), "-");
    SetTextProvider(nullptr);
}

TEST(LibraryTables, SortModesAndLoopImages) {
    EXPECT_EQ(ParseSortMode("title"), 0u);
    EXPECT_EQ(ParseSortMode(nullptr), 0u);
    // Each key must parse back to its own mode, so a key renamed on one side only, or used twice,
    // fails here.
    for (uint32_t m = 0; m <= 13; ++m) EXPECT_EQ(ParseSortMode(GetSortModeKey(m)), m);
    EXPECT_STREQ(GetSortModeKey(14), "DEFAULT");
    // Both arguments count: with 6 first, a second argument of 5 gives mode 13, but 4 gives mode
    // 0.
    EXPECT_EQ(GetDefaultSortMode(6, 5), 13u);
    EXPECT_EQ(GetDefaultSortMode(6, 4), 0u);
    EXPECT_EQ(GetDefaultSortMode(5, 9), 10u);
    EXPECT_EQ(GetDefaultSortMode(16, 1), 12u);
    EXPECT_EQ(GetDefaultSortMode(11, 0), 4u);
    EXPECT_EQ(GetDefaultSortMode(11, 1), 0u);
    EXPECT_EQ(GetDefaultSortMode(14, 0), 9u);
    EXPECT_EQ(GetDefaultSortMode(3, 0), 0u);
    auto ab = GetLoopModeImages(3);
    EXPECT_STREQ(ab.first, "button_flat_loop_ab.png");
    EXPECT_STREQ(ab.second, "button_flat_loop_ab_begin.png");
    // Either pointer of the pair can be null: mode 0 has no second image and mode 7 no first, so
    // test each before use.
    EXPECT_EQ(GetLoopModeImages(0).second, nullptr);
    EXPECT_EQ(GetLoopModeImages(7).first, nullptr);
}

TEST(LibraryTables, OfferedEffectsAndTopViewItems) {
    // Effect types: the pitch shifter and the crossover only are left out.
    for (uint32_t type = 0; type < 40; ++type)
        EXPECT_EQ(type != 9 && type != 16, IsEffectTypeAvailable(type)) << type;
    // Top-view items by their category tokens: what a fresh TOP list shows,
    // and what its chooser lists.
    struct Case {
        const char* token;
        bool shown, offered;
    } cases[] = {
        {"PLIST", true, true},  {"ARTIST", false, true},  {"COMPOSER", false, false},
        {"ALBUM", false, true}, {"GENRE", false, true},   {"SONG", true, true},
        {"QUEUE", true, true},  {"RADIO", false, false},  {"FOLDER", true, true},
        {"YEAR", false, true},  {"RATING", false, false}, {"TEMPO", false, false},
        {"SOURCE", true, true},
    };
    uint32_t hidden = 0;
    for (uint32_t item = 0; item < kBrowseCategoryCount; ++item) {
        const Case& c = cases[item];
        // The rows are matched to items by position, so their order must follow the category
        // numbers. The token check stops the test when a row is out of place.
        ASSERT_STREQ(c.token, GetBrowseCategoryToken(item));
        EXPECT_EQ(c.shown, IsTopViewShownByDefault(item)) << c.token;
        EXPECT_EQ(c.offered, IsTopViewOffered(item)) << c.token;
        if (!IsTopViewShownByDefault(item)) hidden |= 1u << item;
    }
    // Bits 1, 2, 3, 4, 7, 9, 10 and 11 are set: 2 + 4 + 8 + 16 + 128 + 512 + 1024 + 2048 = 3742.
    EXPECT_EQ(3742u, hidden);
    EXPECT_FALSE(IsTopViewShownByDefault(13));
    EXPECT_FALSE(IsTopViewShownByDefault(0xFFFFFFFFu));
    // Item 13 is not shown but still counts as offered, so this function cannot serve as a range
    // check.
    EXPECT_TRUE(IsTopViewOffered(13));
}

TEST(SpeakerSetups, LookupsByNameAndMask) {
    EXPECT_EQ(GetSpeakerSetupCount(), 17u);
    // The lookups are compared by address: they must return the table's own entry. Entry 0 also
    // answers a null name, so that lookup still yields an entry, whereas an index past the end
    // gives null.
    EXPECT_EQ(FindSpeakerSetupByName("spkr_setup__51"), GetSpeakerSetup(0));
    EXPECT_EQ(FindSpeakerSetupByName(nullptr), GetSpeakerSetup(0));
    EXPECT_EQ(FindSpeakerSetupByName("SPKR_SETUP__71_X-WAY"), GetSpeakerSetup(16));
    EXPECT_EQ(FindSpeakerSetupByMask(0x3F), GetSpeakerSetup(7));
    EXPECT_EQ(FindSpeakerSetupByMask(0xFF), GetSpeakerSetup(11));
    EXPECT_EQ(FindSpeakerSetupByMask(0x7), GetSpeakerSetup(0));
    EXPECT_EQ(GetSpeakerSetup(17), nullptr);
    for (uint32_t i = 0; i <= 12; ++i) {
        EXPECT_EQ(FindSpeakerSetupByMask(GetSpeakerSetup(i)->mask), GetSpeakerSetup(i));
        // The names match the mask's channel count.
        std::vector<std::string> names{"stale"};
        if (i == 0) {
            EXPECT_FALSE(GetSpeakerNames(0, names));
            EXPECT_EQ(names.size(), 1u);
            continue;
        }
        ASSERT_TRUE(GetSpeakerNames(GetSpeakerSetup(i)->mask, names));
        EXPECT_EQ(names.size(),
                  static_cast<size_t>(__builtin_popcountll(GetSpeakerSetup(i)->mask)));
    }
    std::vector<std::string> names;
    // 0x60F has bits 0 to 3, 9 and 10 set, and the names come out in rising bit order.
    ASSERT_TRUE(GetSpeakerNames(0x60F, names));
    EXPECT_EQ(names, (std::vector<std::string>{"L", "R", "fC", "LFE", "sL", "sR"}));
    // A crossover channel number is not its bit number: channel 6 is bit 9. Channel 11 has no bit
    // and gives -1, which must not be used as a shift; the mask lookup gives 0 for it.
    EXPECT_EQ(GetCrossoverChannelBit(6), 9);
    EXPECT_EQ(GetCrossoverChannelBit(10), 14);
    EXPECT_EQ(GetCrossoverChannelBit(11), -1);
    EXPECT_EQ(GetCrossoverChannelMask(9), 1ull << 12);
    EXPECT_EQ(GetCrossoverChannelMask(11), 0u);
}

TEST(OutputNames, RouteMasksAndTokens) {
    // 0x5 combines 0x1 and 0x4, and 0x1 decides. 0x4 alone is kind 0. Kind 6 has neither a token
    // nor a proper label, as the checks below show.
    EXPECT_EQ(RouteMaskToOutputKind(0x5), 1u);
    EXPECT_EQ(RouteMaskToOutputKind(0x2), 6u);
    EXPECT_EQ(RouteMaskToOutputKind(0x4), 0u);
    EXPECT_EQ(RouteMaskToOutputKind(0x40), 5u);
    // Bit n of the result stands for kind n. 0x2 adds nothing, so all seven route bits give only
    // six kind bits, 0x3F.
    EXPECT_EQ(RouteMaskToOutputKindMask(0x7F), 0x3Fu);
    EXPECT_EQ(RouteMaskToOutputKindMask(0x4), 0x1u);
    EXPECT_EQ(RouteMaskToOutputKindMask(0x1), 0x2u);
    EXPECT_EQ(RouteMaskToOutputKindMask(0x20), 0x10u);
    EXPECT_EQ(RouteMaskToOutputKindMask(0x2), 0u);
    EXPECT_EQ(ParseOutputKindToken("hdmi"), 3u);
    // An unmatched or null token gives 0, which is also a valid kind, so a result of 0 does not
    // prove that the token was known.
    EXPECT_EQ(ParseOutputKindToken("USB"), 0u);
    EXPECT_EQ(ParseOutputKindToken(nullptr), 0u);
    for (uint32_t k = 0; k <= 5; ++k) {
        EXPECT_EQ(ParseOutputKindToken(GetOutputKindToken(k)), k);
    }
    EXPECT_EQ(GetOutputKindToken(6), nullptr);
    Localised texts;
    SetTextProvider(&texts);
    // Only the first word is translated; the part after the colon is fixed.
    EXPECT_EQ(ToUtf8(GetOutputKindLabel(4)), "Digital: USB");
    EXPECT_EQ(ToUtf8(GetOutputKindLabel(0)), "LBL__HW_SPEAKER");
    EXPECT_EQ(ToUtf8(GetOutputKindLabel(6)), "-/-");
    EXPECT_EQ(ToUtf8(GetFilterTypeText(1)), "Low-pass");
    EXPECT_EQ(ToUtf8(GetFilterTypeText(11)), "LBL__DSP_FILTER_PQ");
    EXPECT_EQ(ToUtf8(GetFilterTypeText(0)), "-/-");
    SetTextProvider(nullptr);
    // The flag picks between the playback and the recording class for the same driver number.
    EXPECT_STREQ(GetDriverApiName(12, true), "AudioTrack");
    EXPECT_STREQ(GetDriverApiName(12, false), "AudioRecord");
    EXPECT_STREQ(GetDriverApiName(10, true), "Advanced Linux Sound Architecture");
    EXPECT_STREQ(GetDriverApiName(20, true), "Unknown");
    EXPECT_STREQ(GetDriverApiName(0, true), "Unknown");
    EXPECT_STREQ(GetFilterParamName(1), "BW");
    EXPECT_STREQ(GetFilterParamName(2), "S");
    EXPECT_STREQ(GetFilterParamName(7), "Q");
}

TEST(OutputNames, DeviceNames) {
    // A known code in braces becomes a word in parentheses, and the next part follows it without
    // braces. Codes are case-sensitive. An unknown one such as {Q} leaves the whole name
    // unchanged, including the part after it.
    const std::pair<const char*, const char*> cases[] = {
        {"Speaker {S}", "Speaker (Speaker)"},
        {"TV {H}", "TV (HDMI)"},
        {"  Head  {WS}", "Head (Wired Headset)"},
        {"Plain", "Plain"},
        {"USB DAC {S}{Left}", "USB DAC (Speaker) Left"},
        {"USB DAC {Q}{Left}", "USB DAC {Q}{Left}"},
        {"A {B}{C}}}{Z}", "A (Bluetooth A2DP) C"},  // further parts are dropped
        {"A {s}", "A {s}"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(FormatOutputDeviceName(in), out) << in;
    EXPECT_EQ(FormatDeviceNameTag("USB DAC {S}{Left}"), "USB DAC {S}{Left}");
    EXPECT_TRUE(EndsWith("abc", "bc"));
    // An empty suffix does not match, unlike with the standard library's ends_with. A suffix
    // longer than the text must fail before any offset is worked out from the lengths.
    EXPECT_FALSE(EndsWith("abc", ""));
    EXPECT_FALSE(EndsWith("abc", nullptr));
    EXPECT_FALSE(EndsWith("bc", "abc"));
}

TEST(OutputNames, RatesColoursAndNotice) {
    // The old entry must be gone afterwards, so the list is replaced and not added to. The limit
    // is inclusive: 192000 is listed, and 44099 falls just below the lowest rate.
    std::vector<uint32_t> rates{1};
    ListSampleRatesUpTo(rates, 192000);
    EXPECT_EQ(rates, (std::vector<uint32_t>{44100, 48000, 88200, 96000, 176400, 192000}));
    ListSampleRatesUpTo(rates, 44099);
    EXPECT_TRUE(rates.empty());
    ListSampleRatesUpTo(rates, 0xFFFFFFFF);
    EXPECT_EQ(rates.size(), 14u);
    auto red = HueToRgb(0, 6);
    EXPECT_EQ((std::array<float, 4>{red[0], red[1], red[2], red[3]}),
              (std::array<float, 4>{1, 0, 0, 0.9f}));
    EXPECT_FLOAT_EQ(red[7], 0.08f / 6);
    // The hue is the index's share of a full turn: 3 of 6 is 180 degrees, cyan. An index of -1
    // wraps to 300 degrees, magenta, but 14 of 6 is not wrapped and gives black.
    auto cyan = HueToRgb(3, 6);
    EXPECT_EQ((std::array<float, 3>{cyan[0], cyan[1], cyan[2]}), (std::array<float, 3>{0, 1, 1}));
    auto wrap = HueToRgb(-1, 6);
    EXPECT_EQ((std::array<float, 3>{wrap[0], wrap[1], wrap[2]}), (std::array<float, 3>{1, 0, 1}));
    auto outside = HueToRgb(14, 6);
    EXPECT_EQ((std::array<float, 3>{outside[0], outside[1], outside[2]}),
              (std::array<float, 3>{0, 0, 0}));
    Notified player;
    SetPlayerContext(&player);
    NotifyAudioSessionChanged();
    EXPECT_EQ(player.keys, (std::vector<std::string>{"AudioSession"}));
    SetPlayerContext(nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
