// The data text's cutting and escaping on its own: empty pieces, second
// colons, pieces without colon, and exactly three sequences turned back.
#include "settings/data_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovix::mp::settings {
namespace {

std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> out;
    SettingItemReader reader(text);
    SSettingItem item;
    while (reader.Next(item)) out.push_back(std::string(item.key) + "=" + item.Value());
    return out;
}

TEST(SettingDataText, CutsLikeTheTextWithoutEmptyPieces) {
    EXPECT_EQ(Items(";;A:1;;B:2:3;C;D:;"), (std::vector<std::string>{"A=1", "B=2", "C=", "D="}));
    EXPECT_EQ(Items("A:1;B:2"), (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_TRUE(Items("").empty());
}

TEST(SettingDataText, EscapesAndTurnsBackExactlyThreeSequences) {
    struct Case {
        const char* plain;
        const char* stored;
    } cases[] = {{"a:b", "a%3Ab"}, {"a;b", "a%3Bb"}, {"100%", "100%25"},
                 {"%3A", "%253A"}, {"it's", "it's"}, {"", ""}};
    for (const Case& c : cases) {
        std::string stored;
        AppendEscapedSettingText(stored, c.plain);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(UnescapeSettingText(stored), c.plain);
    }
    EXPECT_EQ(UnescapeSettingText("%3a%3b%41%2"), "%3a%3b%41%2");
}

TEST(SettingDataText, ScalarsAndIndexedKeys) {
    EXPECT_FALSE(ReadSettingBool(""));
    EXPECT_TRUE(ReadSettingBool("YES"));
    EXPECT_EQ(ReadSettingInt32(""), 0);
    EXPECT_EQ(ReadSettingInt32("0x10"), 16);
    EXPECT_EQ(ReadSettingFloat(""), 0.0f);
    std::string_view name;
    uint32_t index = 9;
    SplitIndexedKey("Frequency_12", name, index);
    EXPECT_EQ(name, "Frequency");
    EXPECT_EQ(index, 12u);
    SplitIndexedKey("Gain", name, index);
    EXPECT_EQ(index, 0u);
}

}  // namespace
}  // namespace ovix::mp::settings
