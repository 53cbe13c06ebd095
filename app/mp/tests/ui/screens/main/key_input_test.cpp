// Key input on a player without a screen: the seek row of hotkeys, the text
// entry that takes the characters first (backspace on an empty entry, Enter
// and Escape finishing it, a number entry dropping the letters it refuses),
// what a suspended interface still takes (the mute key alone), the layout
// tests the panels decide by, and the notices' answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/process_services.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/state/keyboard_state.h"
#include "ui/screens/main/layout_tests.h"

namespace ovix::mp {
namespace {

class KeyInput : public ::testing::Test {
protected:
    CPlayer player_;
};

TEST_F(KeyInput, TheSeekRowSetsThePendingPosition) {
    const std::string row = "qwertyuiop";
    for (size_t i = 0; i < row.size(); ++i) {
        for (const int32_t c : {static_cast<int32_t>(row[i]), static_cast<int32_t>(row[i]) - 32}) {
            player_.PlaybackPart().Seek().position = -1;
            player_.PlaybackPart().Seek().pending = false;
            EXPECT_TRUE(player_.OnKeyboardChar(c)) << char(c);
            EXPECT_EQ(static_cast<int32_t>(i) * 1000, player_.PlaybackPart().Seek().position)
                << char(c);
            EXPECT_TRUE(player_.PlaybackPart().Seek().pending) << char(c);
        }
    }
    // Keys without a meaning leave the position alone.
    for (const int32_t c :
         {int32_t{'a'}, int32_t{'z'}, int32_t{'1'}, int32_t{'['}, int32_t{'{'}, 127, 5}) {
        player_.PlaybackPart().Seek().position = -1;
        player_.PlaybackPart().Seek().pending = false;
        EXPECT_FALSE(player_.OnKeyboardChar(c)) << c;
        EXPECT_EQ(-1, player_.PlaybackPart().Seek().position) << c;
        EXPECT_FALSE(player_.PlaybackPart().Seek().pending) << c;
    }
}

TEST_F(KeyInput, AnOpenTextEntryTakesTheCharactersFirst) {
    player_.ShowKeyboard(kKeyboardForDialog, 0, u"", true);
    // Backspace on the empty entry changes nothing.
    EXPECT_TRUE(player_.OnKeyboardChar('\b'));
    EXPECT_EQ(u"", player_.ScreensPart().Keyboard().text);
    for (const int32_t c : {int32_t{'w'}, int32_t{'q'}, int32_t{' '}})
        EXPECT_TRUE(player_.OnKeyboardChar(c));
    EXPECT_EQ(u"wq ", player_.ScreensPart().Keyboard().text);
    EXPECT_EQ(-1, player_.PlaybackPart().Seek().position) << "no hotkey while the entry is open";
    EXPECT_TRUE(player_.OnKeyboardChar('\b'));
    EXPECT_EQ(u"wq", player_.ScreensPart().Keyboard().text);
    // Escape finishes the entry like Enter.
    EXPECT_TRUE(player_.OnKeyboardChar(27));
    EXPECT_FALSE(player_.ScreensPart().Keyboard().visible);
    // Then the keys are hotkeys again.
    EXPECT_TRUE(player_.OnKeyboardChar('w'));
    EXPECT_EQ(1000, player_.PlaybackPart().Seek().position);
}

TEST_F(KeyInput, ANumberEntryDropsTheLettersItRefuses) {
    player_.ShowKeyboard(kKeyboardForDialog, static_cast<int32_t>(kKeyboardNumeric), u"", true);
    // Letters that are hotkeys behind the entry: the seek row's w and q, the
    // next track's n, the settings' m; then the characters a number takes.
    for (const int32_t c : {int32_t{'w'}, int32_t{'n'}, int32_t{'Q'}, int32_t{'m'}, int32_t{'-'},
                            int32_t{'6'}, int32_t{'.'}, int32_t{'5'}})
        EXPECT_TRUE(player_.OnKeyboardChar(c)) << char(c);
    EXPECT_EQ(u"-6.5", player_.ScreensPart().Keyboard().text);
    EXPECT_TRUE(player_.ScreensPart().Keyboard().visible);
    EXPECT_EQ(-1, player_.PlaybackPart().Seek().position) << "no hotkey while the entry is open";
    EXPECT_FALSE(player_.PlaybackPart().Seek().pending);
    EXPECT_TRUE(player_.OnKeyboardChar('\n'));
    EXPECT_FALSE(player_.ScreensPart().Keyboard().visible);
    // Closed, the entry leaves the letters to the hotkeys again.
    EXPECT_TRUE(player_.OnKeyboardChar('w'));
    EXPECT_EQ(1000, player_.PlaybackPart().Seek().position);
}

TEST_F(KeyInput, ASuspendedInterfaceTakesTheMuteKeyAlone) {
    player_.SetInterfaceSuspended(true);
    EXPECT_FALSE(player_.OnKeyboardChar('w'));
    EXPECT_EQ(-1, player_.PlaybackPart().Seek().position);
    for (const int32_t key : {0, 18, 33, 37, 38, 170, 12345})
        EXPECT_FALSE(player_.OnRemoteKey(key));
    // Escape answers true but does nothing while suspended.
    EXPECT_TRUE(player_.OnEscapeKey());
    const bool muted = player_.Muted();
    EXPECT_TRUE(player_.OnRemoteKey(173));
    EXPECT_NE(muted, player_.Muted()) << "the mute key toggles";
    EXPECT_TRUE(player_.OnRemoteKey(173));
    EXPECT_EQ(muted, player_.Muted());
    player_.SetInterfaceSuspended(false);
    EXPECT_FALSE(player_.OnRemoteKey(12345)) << "an unknown key";
}

TEST(LayoutTests, WideSquareAndNearSquareViews) {
    struct Case {
        int32_t w, h;
        bool wide, square, nearSquare, restricted;
    } const cases[] = {
        {480, 800, false, false, false, false}, {800, 480, true, false, false, true},
        {600, 600, false, true, false, true},   {601, 600, true, false, true, false},
        {600, 601, false, false, true, false},  {0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const SLayoutTests t = LayoutTestsOf(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(c.wide, t.wide);
        EXPECT_EQ(c.square, t.square);
        EXPECT_EQ(c.nearSquare, t.nearSquare);
        EXPECT_FALSE(t.fixed);
        EXPECT_EQ(c.restricted, t.Restricted());
    }
}

TEST(NoticeAnswers, EachNoticeClearsItsOwnBitOnly) {
    struct Case {
        const char* key;
        bool accepted;
        uint32_t cleared;  // the notice bits the answer clears
        bool saved;        // the notice row marked for saving
    } const cases[] = {
        {"HIRES", true, 0x01, true},
        {"HIRES_USB", false, 0x02, true},
        {"HIRES_DAP", true, 0x04, true},
        {"HIRES_EXL", true, 0x08, true},
        {"PRIV_POLICY", true, 0x20, true},
        {"HIRES_dap", true, 0, false},
        {"HIRES_DAP ", true, 0, false},
        {"NEWS", true, 0, false},
        {"", true, 0, false},
    };
    constexpr uint32_t kRowBit = 1u << 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CPlayer player;
        player.OnNoticeClosed(c.key, c.accepted);
        EXPECT_EQ(0xFFFFFFFFu & ~c.cleared, player.PendingNotices());
        EXPECT_EQ(c.saved, (player.DirtyAreas() & kRowBit) != 0);
    }
    // No key, or a suspended interface: nothing changes.
    CPlayer player;
    player.OnNoticeClosed(nullptr, true);
    player.SetInterfaceSuspended(true);
    player.OnNoticeClosed("HIRES", true);
    EXPECT_EQ(0xFFFFFFFFu, player.PendingNotices());
    EXPECT_EQ(0u, player.DirtyAreas() & kRowBit);
}

TEST(NoticeAnswers, ADeclinedPrivacyNoticeEndsTheApplication) {
    CPlayer player;
    EXPECT_FALSE(APP_IsShuttingDown());
    player.OnNoticeClosed("PRIV_POLICY", false);
    EXPECT_TRUE(util::IsShuttingDown());
    // The host asks the core between its frames and ends the program.
    EXPECT_TRUE(APP_IsShuttingDown());
    EXPECT_EQ(0xFFFFFFFFu, player.PendingNotices()) << "the notice stays pending";
    // Once shutting down, no answer counts.
    player.OnNoticeClosed("HIRES", true);
    EXPECT_EQ(0xFFFFFFFFu, player.PendingNotices());
    util::ClearShuttingDown();
}

TEST(TopCtrlList, ANewListIsKeptAndMarkedForSaving) {
    CPlayer player;
    // Ids outside the vocabulary are dropped; the order stays the user's.
    player.ResetTopCtrlList({9, 0, 1, 29, 18, -4, 26});
    EXPECT_EQ((std::vector<int32_t>{9, 1, 18, 26}), player.RowValues().panelTopControls);
    EXPECT_NE(0u, player.DirtyAreas() & (1u << 22)) << "the interface row is saved";
    player.ResetTopCtrlList({});
    EXPECT_TRUE(player.RowValues().panelTopControls.empty());
}

}  // namespace
}  // namespace ovix::mp
