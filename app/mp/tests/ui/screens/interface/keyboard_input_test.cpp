// The player's keyboard block: what the numeric keyboard accepts, a hide from
// the wrong text, BackSpace over a surrogate pair, Return in each mode, and
// what the platform is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "ui/screens/interface/interface_entry_calls.h"

namespace ovix::mp {
namespace {

// The list is static because the callback is a plain function with no pointer to the fixture. It
// outlives each test, so SetUp clears it.
std::vector<std::string>& PlatformCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// An entry reads show, kind, text: showing "ab" gives "1 0 ab", and a hide with empty text gives
// "0 0 " with its last blank. The text must not be null, as it is appended to a string.
void OnKeyboard(int32_t show, int32_t kind, const char* text) {
    PlatformCalls().push_back(std::to_string(show) + " " + std::to_string(kind) + " " + text);
}

class KeyboardBlock : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformCalls().clear();
        APP_SetPlatformCallback(kCallbackShowKeyboard,
                                reinterpret_cast<PlatformCallback>(&OnKeyboard));
    }
    // This runs before player_ is destroyed, so nothing the player does while going away reaches
    // the list.
    void TearDown() override { APP_SetPlatformCallback(kCallbackShowKeyboard, nullptr); }

    CPlayer player_;
};

TEST_F(KeyboardBlock, TheNumericKeyboardTakesDigitsAndSignsOnly) {
    // 0xE000 and 0xF8FF are the two ends of Unicode's private use area, and both are refused.
    // 0xD83D is the first half of a surrogate pair and must be taken, since such a character needs
    // two units.
    const struct {
        uint32_t type;
        char16_t unit;
        bool accepted;
    } cases[] = {
        {kKeyboardNumeric, u'7', true},
        {kKeyboardNumeric, u'+', true},
        {kKeyboardNumeric, u'\r', true},
        {kKeyboardNumeric, u'.', true},
        {kKeyboardNumeric, u'a', false},
        {kKeyboardNumeric, u' ', false},
        {kKeyboardNumeric, 0xE000, false},
        {0, u'a', true},
        {0, 0xF8FF, false},
        {0, 0xD83D, true},
    };
    for (const auto& c : cases) {
        // Showing with an empty text drops what the row before left, so the size below is 1 or 0.
        player_.ShowKeyboard(kKeyboardForDialog, static_cast<int32_t>(c.type), u"", true);
        EXPECT_EQ(KeyboardChar(player_, c.unit), c.accepted) << c.type << " " << int(c.unit);
        EXPECT_EQ(player_.ScreensPart().Keyboard().text.size(), c.accepted ? 1u : 0u);
    }
    player_.ShowKeyboard(kKeyboardForDialog, 0, u"", false);
    EXPECT_FALSE(KeyboardChar(player_, u'a'));  // hidden
}

TEST_F(KeyboardBlock, OnlyTheTextThatAskedHidesTheKeyboard) {
    player_.ShowKeyboard(kKeyboardForDialog, 0, u"ab", true);
    // A hide from the other mode changes nothing and is not passed on, which is why the platform
    // list below holds a single hide.
    player_.ShowKeyboard(kKeyboardForFilterBar, 0, nullptr, false);
    EXPECT_TRUE(player_.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player_.ScreensPart().Keyboard().mode, kKeyboardForDialog);
    player_.ShowKeyboard(kKeyboardForDialog, 0, nullptr, false);
    EXPECT_FALSE(player_.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player_.ScreensPart().Keyboard().mode, 0u);
    EXPECT_EQ(PlatformCalls(), (std::vector<std::string>{"1 0 ab", "0 0 "}));
}

TEST_F(KeyboardBlock, BackspaceRemovesAWholeCharacter) {
    // U+1F600 is the two units D83D DE00, so the second row goes from three units to one.
    const struct {
        std::u16string text;
        std::u16string after;
    } cases[] = {
        {u"ab", u"a"},
        {u"a\U0001F600", u"a"},  // both halves of the pair
        {u"\U0001F600", u""},
        {std::u16string(u"a") + char16_t(0xDE00), u"a"},  // a lone half is one unit
        {u"", u""},
    };
    for (const auto& c : cases) {
        player_.ShowKeyboard(kKeyboardForDialog, 0, c.text.c_str(), true);
        // The answer does not tell whether something was removed: an empty text on a visible
        // keyboard gives true as well.
        EXPECT_TRUE(player_.KeyboardBackspace());
        EXPECT_TRUE(player_.ScreensPart().Keyboard().text == c.after);
    }
    player_.ShowKeyboard(kKeyboardForDialog, 0, u"", false);
    EXPECT_FALSE(player_.KeyboardBackspace());
}

TEST_F(KeyboardBlock, ReturnEndsInputInEitherMode) {
    player_.ShowKeyboard(kKeyboardForDialog, 0, u"ab", true);
    // In the dialog's mode Return adds a newline, in the filter bar's it empties the text. Both
    // hide the keyboard, and the platform is told the text as it then stands.
    KeyboardEnter(player_);
    EXPECT_TRUE(player_.ScreensPart().Keyboard().text == u"ab\n");
    EXPECT_FALSE(player_.ScreensPart().Keyboard().visible);
    player_.ShowKeyboard(kKeyboardForFilterBar, 0, u"cd", true);
    KeyboardEnter(player_);
    EXPECT_TRUE(player_.ScreensPart().Keyboard().text.empty());
    EXPECT_FALSE(player_.ScreensPart().Keyboard().visible);
    EXPECT_EQ(PlatformCalls(), (std::vector<std::string>{"1 0 ab", "0 0 ab\n", "1 0 cd", "0 0 "}));
    player_.SetKeyboardText(u"xyz");
    EXPECT_TRUE(player_.ScreensPart().Keyboard().text == u"xyz");
    // The text set while the keyboard was hidden is kept, and the toggle shows the keyboard with
    // it.
    player_.ToggleKeyboard();
    EXPECT_TRUE(player_.ScreensPart().Keyboard().visible);
    EXPECT_EQ(PlatformCalls().back(), "1 0 xyz");
}

}  // namespace
}  // namespace ovix::mp
