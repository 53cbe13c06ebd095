// The data text's cutting and escaping on its own: empty pieces, second
// colons, pieces without colon, and exactly three sequences turned back.
#include "settings/data_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// A float is written cut off to seven digits; read back as the nearest float
// it could lie just below its text and come out one digit lower at the next
// save. Ten rounds of writing and reading keep the text and the value, from
// a value the program set and from a text a row already holds.
std::string WrittenFloat(float value) {
    SettingTextWriter writer;
    writer.AddFloat("Level", value);
    std::string stored;
    EXPECT_TRUE(FindSettingValue(writer.Text(), "Level", stored));
    return stored;
}

void ExpectTenRoundsKeep(float start) {
    const std::string first = WrittenFloat(start);
    float value = ReadSettingFloat(first);
    for (int round = 1; round < 10; ++round) {
        const std::string stored = WrittenFloat(value);
        EXPECT_EQ(stored, first) << "round " << round;
        value = ReadSettingFloat(stored);
    }
    EXPECT_EQ(value, ReadSettingFloat(first));
    EXPECT_NEAR(value, start, 1e-6 * (1.0 + std::fabs(start)));
}

TEST(SettingDataText, FloatSurvivesTenSaveAndLoadRounds) {
    for (const float value : {0.08f, 0.35f, 1e-3f, 123.456f, -0.7f, 0.1f, 2.2f}) {
        SCOPED_TRACE(value);
        ExpectTenRoundsKeep(value);
    }
    // The writer puts no exponent, so a stored row holds 1e-3 as "0.001".
    for (const char* text : {"0.08", "0.35", "0.001", "123.456", "-0.7"}) {
        SCOPED_TRACE(text);
        const float value = ReadSettingFloat(text);
        EXPECT_NEAR(value, std::strtod(text, nullptr), 1e-6 * (1.0 + std::fabs(value)));
        ExpectTenRoundsKeep(value);
    }
}

}  // namespace
}  // namespace ovix::mp::settings
