// The keyboard's text-input model: each row is a short run of edits on a
// fresh model and the commands the core receives, with the local text and
// the caret after them.
#include "linux/text_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ovix::mp::host {
namespace {

using Model = CKeyboardTextModel;

// Records what the model sends through its hooks, as text that a test can compare. The hooks
// capture `this` and point into the recorder, so it must outlive every model built from them.
struct SRecorder {
    std::vector<std::string> commands;
    // Shared by the models built from one recorder's hooks: it reads 2 with two alive and 0 once
    // both are gone.
    std::atomic<int32_t> views{0};
    int hides = 0;
    std::string background;

    SKeyboardHooks Hooks() {
        SKeyboardHooks hooks;
        hooks.send = [this](int32_t id, int32_t flags, int32_t a, int64_t b) {
            // A command reads "id/flags:a". For id 15, `b` is a pointer to UTF-8 text, copied here
            // during the call; for other ids `b` is left out of the record.
            std::string line =
                std::to_string(id) + "/" + std::to_string(flags) + ":" + std::to_string(a);
            if (id == 15) line += " \"" + std::string(reinterpret_cast<const char*>(b)) + "\"";
            commands.push_back(line);
        };
        // The setting's name is ignored: whatever is asked for, the answer is the background held
        // at the time of the call.
        hooks.setting = [this](const char*) { return background; };
        hooks.hide = [this] { ++hides; };
        hooks.views = &views;
        return hooks;
    }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

TEST(KeyboardTextModel, EditsSendTheirCommands) {
    // In UTF-16 this is the pair 0xD83D 0xDE00, the 55357 and 56832 in the rows below, and in
    // UTF-8 it takes four bytes.
    const std::u16string kSmile = u"\U0001F600";  // outside the basic plane
    // In the expected commands 14 carries one UTF-16 unit, 15 the whole text after its length in
    // UTF-8 bytes, and 16 a backspace. Carets count UTF-16 units.
    const struct {
        const char* name;
        const char* initial;
        std::function<void(Model&)> edit;
        const char* commands;
        std::u16string text;
        int64_t caret;
    } cases[] = {
        {"a space alone", "", [](Model& m) { m.InsertText(u" "); }, "14/1:32", u" ", 1},
        {"a leading space is dropped", "", [](Model& m) { m.InsertText(u" x"); }, "14/1:120", u" x",
         2},
        {"inner spaces are sent", "", [](Model& m) { m.InsertText(u"x y"); },
         "14/1:120 14/1:32 14/1:121", u"x y", 3},
        {"two spaces send nothing", "", [](Model& m) { m.InsertText(u"  "); }, "", u"  ", 2},
        {"a pair is two units", "", [&](Model& m) { m.InsertText(kSmile); },
         "14/1:55357 14/1:56832", kSmile, 2},
        {"backspace at 0 still tells the core", "", [](Model& m) { m.DeleteBackward(); }, "16/1:-1",
         u"", 0},
        {"backspace over a pair removes it whole", "a",
         [&](Model& m) {
             // The pair goes in as two commands but comes out with a single 16, leaving the caret
             // at 1.
             m.InsertText(kSmile);
             m.DeleteBackward();
         },
         "14/1:55357 14/1:56832 16/1:-1", u"a", 1},
        {"backspace after a lone low half removes one unit", "",
         [](Model& m) {
             // A lone half has no UTF-8 form, so it is sent as the three bytes of U+FFFD: 1 + 3 =
             // 4. The unit before it is no high half, so backspace must leave the "a".
             m.InsertText(u"a");
             m.ReplaceRange({1, 0}, std::u16string(1, char16_t(0xDE00)));
             m.DeleteBackward();
         },
         "14/1:97 15/5:4 \"a\xEF\xBF\xBD\" 16/1:-1", u"a", 1},
        {"backspace deletes the selection", "abcd",
         [](Model& m) {
             // A range is a start and a length: {1, 2} covers "bc".
             m.SetSelection({1, 2});
             m.DeleteBackward();
         },
         "16/1:-1", u"ad", 1},
        {"return is a line feed", "ab", [](Model& m) { m.OnReturn(); }, "14/1:10", u"ab\n", 3},
        {"marked text over a selection sends the whole text", "abcd",
         [](Model& m) {
             // The caret inside the marked text counts from its start: 1 + 1 = 2. The expected
             // literal is split before "d" because a hex escape would otherwise take that letter
             // as another digit.
             m.SetSelection({1, 2});
             m.SetMarkedText(u"\u00e9", {1, 0});
         },
         "15/5:4 \"a\xC3\xA9"
         "d\"",
         u"a\u00e9d", 2},
        {"committing marked text replaces it", "x",
         [](Model& m) {
             // A new composition replaces the one before it, so "ni" does not stay in the text.
             // The commit then sends just the character, 0x4F60 = 20320.
             m.OnTextEditing("ni", 2, 0);
             m.OnTextEditing("\xE4\xBD\xA0", 1, 0);
             m.OnTextInput("\xE4\xBD\xA0");
         },
         "15/5:3 \"xni\" 15/5:4 \"x\xE4\xBD\xA0\" 14/1:20320", u"x\u4f60", 2},
        {"backspace in marked text removes the marked part", "x",
         [](Model& m) {
             // The marked "ab" goes as a whole, with one 16 for both letters.
             m.OnTextEditing("ab", 2, 0);
             m.DeleteBackward();
         },
         "15/5:3 \"xab\" 16/1:-1", u"x", 1},
        {"an emptied composition clears the marked part", "x",
         [](Model& m) {
             m.OnTextEditing("ab", 2, 0);
             m.OnTextEditing("", 0, 0);
         },
         "15/5:3 \"xab\" 15/5:1 \"x\"", u"x", 1},
        {"a composition's cursor counts characters", "",
         [&](Model& m) { m.OnTextEditing("\xF0\x9F\x98\x80z", 1, 0); },
         "15/5:5 \"\xF0\x9F\x98\x80z\"", kSmile + u"z", 2},
        {"a replaced range before the caret moves it", "abc",
         [](Model& m) {
             // The caret starts at the end, 3, and moves by the change in length: 3 - 1 + 2 = 4.
             m.ReplaceRange({0, 1}, u"XY");
         },
         "15/5:4 \"XYbc\"", u"XYbc", 4},
        {"a replaced range after the caret leaves it", "abc",
         [](Model& m) {
             m.SetSelection({1, 0});
             m.ReplaceRange({2, 1}, u"XY");
         },
         "15/5:4 \"abXY\"", u"abXY", 1},
        {"invalid UTF-8 typed becomes U+FFFD", "", [](Model& m) { m.OnTextInput("\xFF"); },
         "14/1:65533", u"\uFFFD", 1},
    };
    for (const auto& c : cases) {
        SRecorder recorder;
        // Declared after the recorder, so it is destroyed first, while its hooks still point at a
        // live object.
        Model model(0, c.initial, recorder.Hooks());
        c.edit(model);
        // Compared while the model is alive, so the 13 sent on closing is in no row.
        EXPECT_EQ(Joined(recorder.commands), c.commands) << c.name;
        EXPECT_TRUE(model.Text() == c.text) << c.name;
        EXPECT_EQ(model.Selection(), (STextRange{c.caret, 0})) << c.name;
        // A row that sends nothing, such as the two spaces, makes no claim about the store.
        if (!recorder.commands.empty()) {
            EXPECT_TRUE(model.Store() == model.Text()) << c.name;
        }
    }
}

TEST(KeyboardTextModel, PositionsRangesAndTraits) {
    SRecorder recorder;
    Model model(0, "ab", recorder.Hooks());
    EXPECT_EQ(model.Selection(), (STextRange{2, 0}));
    EXPECT_TRUE(model.HasText());
    EXPECT_EQ(model.EndOfDocument(), 2);
    EXPECT_FALSE(model.MarkedRange().has_value());
    // The ends may come in either order: the smaller is the start, and the length is 5 - 2 = 3.
    EXPECT_EQ(Model::RangeBetween(5, 2), (STextRange{2, 3}));
    EXPECT_EQ(Model::RangeBetween(2, 5), (STextRange{2, 3}));
    // An offset that leaves the text gives no position, while the moves by direction below stop at
    // the edge.
    EXPECT_FALSE(model.PositionFrom(0, -1).has_value());
    EXPECT_FALSE(model.PositionFrom(2, 1).has_value());
    EXPECT_EQ(model.PositionFrom(1, 1).value_or(-1), 2);
    EXPECT_EQ(model.PositionFrom(0, ETextDirection::kLeft, 1), 0);
    EXPECT_EQ(model.PositionFrom(2, ETextDirection::kRight, 1), 2);
    EXPECT_EQ(model.PositionFrom(1, ETextDirection::kUp, 1), 1);
    // The range runs past the end and is cut to what the text holds.
    EXPECT_TRUE(model.TextInRange({1, 5}) == u"b");

    const struct {
        int32_t type;
        int32_t keyboard;
        int32_t return_key;
    } traits[] = {{1, kKeyboardNumbersAndPunctuation, kReturnKeyDone},
                  {2, kKeyboardWebAddress, kReturnKeyDone},
                  {0, kKeyboardDefault, kReturnKeyDefault},
                  {3, kKeyboardDefault, kReturnKeyDefault}};
    for (const auto& t : traits) {
        // Built with null text and default hooks, so reading these traits must not need a
        // callback.
        Model typed(t.type, nullptr, {});
        EXPECT_EQ(typed.KeyboardType(), t.keyboard) << t.type;
        EXPECT_EQ(typed.ReturnKeyType(), t.return_key) << t.type;
    }
    // The same colour counts as light with "|0.51" and as dark without it, so the colour alone
    // does not decide.
    const struct {
        const char* background;
        int32_t appearance;
    } looks[] = {{"FF202020|0.5", kAppearanceDark},
                 {"FFE0E0E0|0.51", kAppearanceLight},
                 {"FFE0E0E0", kAppearanceDark},
                 {"", kAppearanceDark}};
    for (const auto& l : looks) {
        // The model already exists, so the new value is seen because the appearance asks the
        // setting again on each call.
        recorder.background = l.background;
        EXPECT_EQ(model.KeyboardAppearance(), l.appearance) << l.background;
    }
}

TEST(KeyboardTextModel, TheLastModelToGoClosesTheKeyboardOnce) {
    SRecorder recorder;
    {
        Model first(0, nullptr, recorder.Hooks());
        {
            // The inner scope ends this model while the first still lives, which must send
            // nothing.
            Model second(0, nullptr, recorder.Hooks());
            EXPECT_EQ(recorder.views.load(), 2);
        }
        EXPECT_TRUE(recorder.commands.empty());
        first.CancelAndClose();
        EXPECT_FALSE(first.Store().has_value());
    }
    // Checked after the first model is destroyed, so closing it and then destroying it must
    // together give one command and one hide.
    EXPECT_EQ(Joined(recorder.commands), "13/1:0");
    EXPECT_EQ(recorder.hides, 1);
    EXPECT_EQ(recorder.views.load(), 0);
}

}  // namespace
}  // namespace ovix::mp::host
