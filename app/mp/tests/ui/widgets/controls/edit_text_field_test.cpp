// The text entry: how a text is cut into its eight rows (limits, a character
// too wide for a row, surrogate pairs kept whole), and the entry on a real GUI
// manager with a player stand-in that re-sends every keyboard text as the
// player does: what it shows, masking, accepting by done, by a line feed and
// by a tap outside, clear, undo and paste, the idle close without a result,
// the keyboard and the player's slot.
#include "ui/widgets/controls/edit_text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Every code unit 10 wide, "W" 1000.
float TenEach(const char16_t* text, size_t count, void*) {
    float w = 0;
    for (size_t i = 0; i < count; ++i) w += text[i] == u'W' ? 1000 : 10;
    return w;
}

std::vector<std::u16string> Rows(const std::u16string& text, float limit) {
    std::vector<std::u16string> out;
    for (const STextRow& r : WrapTextRows(text, 8, limit, &TenEach, nullptr))
        out.push_back(text.substr(r.start, r.count));
    return out;
}

TEST(EditTextRows, WrapsWholeCharactersIntoEightRows) {
    const std::u16string smile = u"\U0001F600";  // one character, two units
    struct Case {
        const char* what;
        std::u16string text;
        float limit;
        std::vector<std::u16string> rows;
    } cases[] = {
        {"short", u"abc", 100, {u"abc"}},
        // Ten characters make 100: the tenth would reach the limit.
        {"wrapped", u"abcdefghijklmnopqrstuvwxy", 100, {u"abcdefghi", u"jklmnopqr", u"stuvwxy"}},
        {"exact", u"abcdefghi", 100, {u"abcdefghi"}},
        {"too wide", u"aWb", 100, {u"a", u"", u"", u"", u"", u"", u"", u""}},
        // Pairs are not split: 4 units fit below 50, the fifth unit's pair not.
        {"pairs", smile + smile + smile, 50, {smile + smile, smile}},
        {"empty", u"", 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, Rows(c.text, c.limit)) << c.what;
    // Longer than eight rows: the rows stop, the text is not touched.
    const std::u16string long_text(200, u'x');
    const std::vector<std::u16string> rows = Rows(long_text, 100);
    ASSERT_EQ(8u, rows.size());
    for (const auto& row : rows) EXPECT_EQ(9u, row.size());
}

// The player as the entry meets it: a keyboard text that is re-sent to the
// open entry, and a pasteboard.
struct EntryHost : testing::FakeHost {
    void SetKeyboardText(const char16_t* text) override {
        FakeHost::SetKeyboardText(text);
        IDialogWindow* entry = GetTextEntry();
        if (entry != nullptr && entry->GetWindow() != nullptr) {
            const gfx::SGUIWindowParams p = {0, 0, 0};
            entry->GetWindow()->PostEvent(2, &p);
        }
    }
    std::string GetPasteboardText() override { return pasteboard; }
    std::string pasteboard;
};

std::vector<std::u16string> g_results;
void OnResult(const char16_t* text, void*) { g_results.push_back(text); }

class EditTextFieldTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&entry);
        g_results.clear();
        const uint8_t grey[4] = {64, 64, 64, 255};
        for (const char* name :
             {"button_sq_off.png", "button_sq_on.png", "button_sq_sel.png", "button_undo_off.png",
              "button_undo_sel.png", "button_paste_off.png", "button_paste_sel.png",
              "button_done_off.png", "button_done_sel.png"})
            testing::WriteFlatPng(folder + "/" + name, 96, 96, grey);
        StartClock(100000);
    }
    EditTextFieldDialog* Open(const char16_t* text, int32_t mode = 0, bool masked = false) {
        auto* d = Created(new EditTextFieldDialog(text, mode));
        if (d == nullptr) return nullptr;
        d->SetResultCallback(&OnResult, this);
        d->SetMasked(masked);
        Frame(16);  // the layout's re-sent text arrives
        return d;
    }
    void Type(const std::u16string& text) {
        entry.SetKeyboardText(text.c_str());
        Frame(16);
    }
    void Press(EditTextFieldDialog* d, int32_t which) {
        gfx::IGUIButton* b = d->Button(which);
        ASSERT_NE(nullptr, b);
        // The button's press as the toolkit delivers it: its value, then its
        // callback.
        static constexpr gfx::GUIValueCallback kPress[] = {
            &EditTextFieldDialog::OnPaste, &EditTextFieldDialog::OnUndo,
            &EditTextFieldDialog::OnClear, &EditTextFieldDialog::OnDone};
        b->SetValue(1, 0);
        kPress[which](1, b);
        EXPECT_EQ(0, b->GetValue()) << "the button lets go of its pressed look";
        Frame(16);
    }
    // What the rows show, up to the last visible one.
    std::vector<std::u16string> Shown(EditTextFieldDialog* d) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < EditTextFieldDialog::kRows; ++i)
            if (d->RowLabel(i) != nullptr && d->RowLabel(i)->IsVisible())
                out.push_back(TextOf(d->RowLabel(i)));
        return out;
    }
    EntryHost entry;
};

TEST_F(EditTextFieldTest, OpensOnItsTextWithTheKeyboard) {
    EditTextFieldDialog* d = Open(u"hello", 1);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->GetWindow(), gui->FindWindow("EDIT-TF-SETUP"));
    EXPECT_EQ(d, entry.GetTextEntry());
    ASSERT_FALSE(entry.keyboards.empty());
    EXPECT_EQ(2, entry.keyboards[0].owner);
    EXPECT_EQ(1, entry.keyboards[0].mode) << "the caller's keyboard mode, passed on";
    EXPECT_TRUE(entry.keyboards[0].show);
    EXPECT_EQ(std::vector<std::u16string>{u"hello"}, Shown(d));
    EXPECT_EQ(u"hello", d->UndoText());
    EXPECT_EQ(40, d->RowHeight());
    d->Destroy();
    Frame(16);
    EXPECT_EQ(nullptr, entry.GetTextEntry());
    EXPECT_FALSE(entry.keyboards.back().show) << "the keyboard goes down with the entry";
    EXPECT_TRUE(g_results.empty()) << "closed without accepting: no result";
}

TEST_F(EditTextFieldTest, WhatTheRowsShow) {
    const std::u16string long_text(500, u'x');  // 45 to a row at 480 units
    struct Case {
        const char* what;
        std::u16string typed;
        bool masked;
        std::vector<std::u16string> shown;
    } cases[] = {
        {"empty", u"", false, {u"?"}},
        {"plain", u"caf\u00E9", false, {u"caf\u00E9"}},
        {"masked", u"p\u00E9\U0001F600", true, {u"***"}},
        {"eight rows", long_text, false, std::vector<std::u16string>(8, std::u16string(45, u'x'))},
    };
    for (const Case& c : cases) {
        EditTextFieldDialog* d = Open(u"", 0, c.masked);
        ASSERT_NE(nullptr, d) << c.what;
        Type(c.typed);
        EXPECT_EQ(c.shown, Shown(d)) << c.what;
        EXPECT_EQ(c.typed, d->Text()) << c.what << ": the text is kept whole";
        // The buttons sit under the last row.
        const float last = d->RowBack(static_cast<int32_t>(c.shown.size()) - 1)->position.y;
        for (int32_t b = 0; b < 4; ++b) EXPECT_LT(d->Button(b)->position.y, last) << c.what;
        Press(d, 3);  // done
        EXPECT_EQ(std::vector<std::u16string>{c.typed}, g_results) << c.what;
        g_results.clear();
    }
}

TEST_F(EditTextFieldTest, WaysToAccept) {
    enum { kDone, kLineFeed, kOutside } const ways[] = {kDone, kLineFeed, kOutside};
    for (auto way : ways) {
        EditTextFieldDialog* d = Open(u"12");
        ASSERT_NE(nullptr, d);
        Type(way == kLineFeed ? u"345\n" : u"345");
        if (way == kDone) Press(d, 3);
        if (way == kOutside) {
            gfx::SGUIEvent press = {};
            press.flags = gfx::GUIEVENT_PRESS;
            EditTextFieldDialog::OnOutsideTouch(&press, d->GetWindow()->GetRoot());
            Frame(16);
        }
        Frame(16);
        EXPECT_EQ(std::vector<std::u16string>{u"345"}, g_results) << way << ": once, no line feed";
        EXPECT_EQ(nullptr, entry.GetTextEntry()) << way;
        g_results.clear();
    }
}

TEST_F(EditTextFieldTest, ClearUndoAndPaste) {
    EditTextFieldDialog* d = Open(u"first");
    ASSERT_NE(nullptr, d);
    Type(u"second");
    Press(d, 2);  // clear
    EXPECT_EQ(u"", d->Text());
    EXPECT_EQ(std::vector<std::u16string>{u"?"}, Shown(d));
    Press(d, 1);  // undo: the text the entry opened with
    EXPECT_EQ(u"first", d->Text());
    entry.pasteboard = "pasted \xE2\x9C\x93";
    Press(d, 0);
    EXPECT_EQ(u"pasted \u2713", d->Text()) << "the whole text replaced";
    entry.pasteboard = "bad \xC3";  // not UTF-8: nothing pasted, nothing lost
    Press(d, 0);
    EXPECT_EQ(u"pasted \u2713", d->Text());
    entry.pasteboard.clear();
    Press(d, 0);
    EXPECT_EQ(u"pasted \u2713", d->Text());
    EXPECT_GE(entry.haptics, 5);
    // A row's tap toggles the keyboard.
    gfx::SGUIEvent press = {};
    press.flags = gfx::GUIEVENT_PRESS;
    EditTextFieldDialog::OnRowTouch(&press, d->RowBack(0));
    EXPECT_EQ(1, entry.toggles);
    d->Destroy();
    Frame(16);
    EXPECT_TRUE(g_results.empty());
}

TEST_F(EditTextFieldTest, IdleEntryClosesWithoutResult) {
    EditTextFieldDialog* d = Open(u"kept");
    ASSERT_NE(nullptr, d);
    Type(u"typed");
    for (uint32_t t = 0; t < 29900; t += 100) Frame(100);
    EXPECT_EQ(d, entry.GetTextEntry()) << "still open just before 30 s";
    Type(u"more");  // keyboard input restarts the idle clock
    for (uint32_t t = 0; t < 29900; t += 100) Frame(100);
    EXPECT_EQ(d, entry.GetTextEntry());
    for (int i = 0; i < 5; ++i) Frame(100);
    EXPECT_EQ(nullptr, entry.GetTextEntry()) << "closed after 30 s without input";
    EXPECT_TRUE(g_results.empty()) << "timed out: no result";
}

}  // namespace
}  // namespace ovix::mp::ui
