// Single-line text labels: fitting with three full stops, right-to-left text,
// references versus copies, text size and scale, cloning, and the scrolling
// label's timing on the frame clock. A font of fixed advances (10 units per
// character) makes the widths exact; FreeSans checks the measured width.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gfx/image/rtl_text.h"
#include "gfx_fixture.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "text_fixture.h"

namespace ovix::gfx {
namespace {

using testing::FixedFont;
using testing::Text;
using testing::W;

class GfxTextLabelTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        font = new FixedFont();
        label = new CGUITextLabel();
        label->SetFont(font);
        font->prepared = 0;
    }
    void TearDown() override {
        label->Release();
        font->Release();
        GfxModuleTest::TearDown();
    }
    std::u16string Shown() { return Text(label->ShownText(), label->ShownLength()); }

    FixedFont* font = nullptr;
    CGUITextLabel* label = nullptr;
};

TEST_F(GfxTextLabelTest, FittingCutsBeforeTheOverflowingCharacter) {
    struct Case {
        std::u16string text;
        uint32_t maxWidth;
        bool fits;
        std::u16string shown;
    } cases[] = {
        {u"abc", 100, true, u"abc"},
        // limit 75 - 30 = 45: the fifth character (k = 4) overflows.
        {u"abcdefgh", 75, false, u"abc..."},
        {u"abcdefgh", 0, true, u"abcdefgh"},
        // The first character already overflows: only the stops.
        {u"abcdefgh", 35, false, u"..."},
        {u"abcdefgh", 41, false, u"..."},
        {u"ab", 50, true, u"ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fits, label->SetText(W(c.text), 0, c.maxWidth)) << c.maxWidth;
        EXPECT_EQ(c.shown, Shown()) << c.maxWidth;
        EXPECT_TRUE(label->OwnsText());
    }
}

TEST_F(GfxTextLabelTest, GlyphsArePreparedOnlyWithoutAWidth) {
    EXPECT_TRUE(label->SetText(W(u"abc"), 0, 100));
    EXPECT_EQ(0, font->prepared);
    EXPECT_TRUE(label->SetText(W(u"abc"), 0, 0));
    EXPECT_EQ(1, font->prepared);
}

TEST_F(GfxTextLabelTest, EightBitTextIsConvertedAndFitted) {
    EXPECT_FALSE(label->SetTextA("abcdefgh", 0, 35));
    EXPECT_EQ(u"...", Shown());
    EXPECT_TRUE(label->SetTextA("gr\xc3\xbc\xc3\x9f", 0, 0));
    EXPECT_EQ(u"gr\u00fc\u00df", Shown());
    EXPECT_TRUE(label->SetTextA(nullptr, 0, 0));
    EXPECT_EQ(0u, label->ShownLength());
}

TEST_F(GfxTextLabelTest, HebrewKeepsTheEndOfTheReorderedText) {
    const std::u16string hebrew = u"\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5\u05d6\u05d7";
    std::u16string display = hebrew;
    ShapeAndReorderText(reinterpret_cast<unsigned short*>(display.data()),
                        static_cast<uint32_t>(display.size()));
    EXPECT_FALSE(label->SetText(W(hebrew), 0, 75));
    EXPECT_EQ(u"..." + display.substr(display.size() - 3), Shown());
    EXPECT_TRUE(label->SetText(W(hebrew), 0, 0));
    EXPECT_EQ(display, Shown());
}

TEST_F(GfxTextLabelTest, MyanmarReordersOnlyOnTheFastPath) {
    // Myanmar first, Hebrew after: the fast path treats it as right to left.
    const std::u16string text = u"\u1000 \u05d0\u05d1";
    std::u16string display = text;
    ShapeAndReorderText(reinterpret_cast<unsigned short*>(display.data()),
                        static_cast<uint32_t>(display.size()));
    ASSERT_NE(text, display);
    EXPECT_TRUE(label->SetTextFast(W(text), 0, 0, 0));
    EXPECT_EQ(display, Shown());
    EXPECT_TRUE(label->SetText(W(text), 0, 0));
    EXPECT_EQ(text, Shown());
}

TEST_F(GfxTextLabelTest, FastTextThatFitsIsAReference) {
    std::u16string buffer = u"abcd";
    EXPECT_TRUE(label->SetTextFast(W(buffer), 0, 100, 0));
    EXPECT_EQ(W(buffer), label->ShownText());
    EXPECT_FALSE(label->OwnsText());
    buffer[0] = u'z';
    EXPECT_EQ(u"zbcd", Shown()) << "changing the caller's buffer changes what is shown";
    // Too wide: a fitted copy.
    EXPECT_FALSE(label->SetTextFast(W(buffer), 0, 60, 0));
    EXPECT_EQ(u"zb...", Shown());
    EXPECT_TRUE(label->OwnsText());
}

TEST_F(GfxTextLabelTest, FastTextReadsAtMostTheGivenLength) {
    // Six characters would overflow 75 (limit 45); the three given fit.
    const std::u16string buffer = u"abcdef";
    EXPECT_TRUE(label->SetTextFast(W(buffer), 3, 75, 0));
    EXPECT_EQ(u"abc", Shown());
    EXPECT_FALSE(label->OwnsText());
    // A terminator before the length ends the text there.
    const unsigned short early[] = {'a', 'b', 0, 'x', 'y', 'z', 'w', 0};
    EXPECT_TRUE(label->SetTextFast(early, 7, 75, 0));
    EXPECT_EQ(2u, label->ShownLength());
    // Too wide within the length: the fitted copy takes only that length.
    EXPECT_FALSE(label->SetTextFast(W(buffer), 5, 75, 0));
    EXPECT_EQ(u"abc...", Shown());
}

TEST_F(GfxTextLabelTest, WithoutAFontTheSettersFailAndChangeNothing) {
    auto* bare = new CGUITextLabel();
    EXPECT_FALSE(bare->SetText(W(u"abc"), 0, 0));
    EXPECT_FALSE(bare->SetTextFast(W(u"abc"), 0, 0, 0));
    EXPECT_FALSE(bare->SetTextA("abc", 0, 0));
    EXPECT_EQ(0u, bare->ShownLength());
    const std::u16string ref = u"xy";
    bare->SetTextRefW(W(ref), 0, 1);
    EXPECT_EQ(2u, bare->ShownLength()) << "a reference is stored without a font";
    EXPECT_EQ(0.0f, bare->GetTextWidth());
    bare->Release();
}

TEST_F(GfxTextLabelTest, WidthFollowsTextSizeScaleAndCache) {
    label->SetText(W(u"abcd"), 0, 0);
    EXPECT_FLOAT_EQ(40, label->GetTextWidth());
    const float size[2] = {20, 20};
    label->SetTextSize(size);
    EXPECT_FLOAT_EQ(80, label->GetTextWidth()) << "recomputed after SetTextSize";
    const vec3 half = {0.5f, 1, 1};
    label->SetScale(&half);
    EXPECT_FLOAT_EQ(40, label->GetTextWidth());
    label->SetTextScale(1);
    EXPECT_FLOAT_EQ(20, label->GetTextWidth());
    label->ScaleByCount(2);  // 2 of 4 characters
    EXPECT_FLOAT_EQ(10, label->GetTextWidth());
}

// A label's box is its text's (width by the text's height, from its origin),
// so a layout that centres a label by its box centres the text: after every
// way of setting text, after the text's size or scale changes, and empty
// without text. A box the caller sets holds until the text changes.
TEST_F(GfxTextLabelTest, TheBoxFollowsTheText) {
    const std::u16string ref = u"abcdef";
    const float size[2] = {20, 16};
    const vec3 half = {0.5f, 1, 1};
    struct Step {
        const char* what;
        std::function<void()> run;
        float width, height;
    } steps[] = {
        {"SetText", [&] { label->SetText(W(u"abcd"), 0, 0); }, 40, 10},
        {"cut to a width", [&] { label->SetText(W(u"abcdefgh"), 0, 75); }, 60, 10},
        {"SetTextA", [&] { label->SetTextA("ab", 0, 0); }, 20, 10},
        {"SetTextRefW", [&] { label->SetTextRefW(W(ref), 0, 0); }, 60, 10},
        {"SetTextFast", [&] { label->SetTextFast(W(u"abc"), 0, 100, 0); }, 30, 10},
        {"SetTextRef", [&] { label->SetTextRef("abcde", 0, 0); }, 50, 10},
        {"SetTextSize", [&] { label->SetTextSize(size); }, 100, 16},
        {"SetScale", [&] { label->SetScale(&half); }, 50, 16},
        {"ClearText", [&] { label->ClearText(); }, 0, 0},
    };
    for (const Step& s : steps) {
        s.run();
        EXPECT_FLOAT_EQ(0, label->boundingBox[0]) << s.what;
        EXPECT_FLOAT_EQ(0, label->boundingBox[1]) << s.what;
        EXPECT_FLOAT_EQ(s.width, label->GetWidth()) << s.what;
        EXPECT_FLOAT_EQ(s.height, label->GetHeight()) << s.what;
    }

    // Centred in a 200-wide box by its own width: the text's middle on 100.
    label->SetText(W(u"abcdefgh"), 0, 0);
    const float x = (200 - label->GetWidth()) / 2;
    EXPECT_FLOAT_EQ(100, x + label->GetTextWidth() / 2);

    label->SetBoxes(0, 0, 120, 22);
    EXPECT_FLOAT_EQ(120, label->GetWidth()) << "the caller's box";
    label->SetText(W(u"ab"), 0, 0);
    EXPECT_FLOAT_EQ(20, label->GetWidth()) << "the new text's";
}

TEST_F(GfxTextLabelTest, CopyTextCopiesOwnTextAndSharesReferences) {
    auto* other = new CGUITextLabel();
    other->SetFont(font);
    label->SetText(W(u"own"), 0, 0);
    other->CopyText(label);
    EXPECT_TRUE(other->OwnsText());
    EXPECT_NE(label->ShownText(), other->ShownText());
    const std::u16string ref = u"shared";
    label->SetTextRefW(W(ref), 0, 0);
    other->CopyText(label);
    EXPECT_EQ(W(ref), other->ShownText());
    other->CopyText(nullptr);
    EXPECT_EQ(0u, other->ShownLength());
    other->Release();
}

TEST_F(GfxTextLabelTest, CloneKeepsFontSlantTextSizeAndPositionButNotMaterialOrScale) {
    label->SetText(W(u"clone"), 0, 0);
    label->SetSlant(3);
    const float size[2] = {20, 30};
    label->SetTextSize(size);
    const vec3 at = {5, 6, 0}, big = {2, 2, 1};
    label->SetPosition(&at);
    label->SetScale(&big);
    SMaterial m = {};
    m.flags = MATERIAL_COLOUR;
    label->SetMaterial(&m);
    auto* c = dynamic_cast<CGUITextLabel*>(label->Clone());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(font, c->GetFont());
    EXPECT_EQ(u"clone", Text(c->ShownText(), c->ShownLength()));
    EXPECT_FLOAT_EQ(30, c->GetTextSize()[1]);
    EXPECT_FLOAT_EQ(5, c->GetPosition()->x);
    EXPECT_FLOAT_EQ(1, c->GetScale()->x);
    EXPECT_EQ(0u, c->GetMaterial()->flags);
    EXPECT_FLOAT_EQ(100, c->GetTextWidth()) << "5 characters at twice the size";
    c->Release();
}

TEST_F(GfxTextLabelTest, LabelsAnswerTheItemOperationsAsFaceless) {
    EXPECT_EQ(7u, label->SetFace(0, nullptr));
    EXPECT_EQ(7u, label->SetStateBits(1, 0));
    EXPECT_EQ(7u, label->SetCaption(nullptr));
    label->SetRange(1, 5);
    EXPECT_EQ(0, label->GetValue());
    EXPECT_EQ(nullptr, label->GetOverlayGroup());
    EXPECT_EQ(KIND_TEXT_LABEL, label->GetKind());
}

TEST_F(GfxTextLabelTest, MeasuredWidthMatchesTheFontsAdvances) {
    CGUIFont* sans = testing::MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, sans);
    label->SetFont(sans);
    const std::u16string text = u"Measured width";
    label->SetText(W(text), 0, 0);
    float sum = 0;
    for (char16_t c : text) sum += sans->GetAdvance(c);
    EXPECT_FLOAT_EQ(sum, label->GetTextWidth());
    sans->Release();
}

// ---- scrolling -----------------------------------------------------------------------------

TEST_F(GfxTextLabelTest, ScrollingHoldsEachEndThenStepsEveryHalfSecond) {
    auto* gui = new CGUIManager();
    auto* s = new CGUIScrollingTextLabel();
    s->SetFont(font);
    Module().frameTime = 1000;
    // 12 characters (120 units) in 100: the rest fits once 2 are scrolled off.
    const std::u16string text = u"abcdefghijkl";
    s->SetScrollingText(gui, W(text), 0, 100);
    std::vector<uint32_t> cursor;                 // the cursor after each 500 ms firing
    for (int frame = 1; frame <= 100; ++frame) {  // 50 ms frames
        Module().frameTime = 1000 + frame * 50;
        gui->UpdateWindows(50);
        if (frame % 10 == 0) cursor.push_back(s->Cursor());
    }
    // Firings at 1500 .. 6000: steps only more than 2000 ms after a turn.
    const std::vector<uint32_t> expected = {0, 0, 0, 0, 1, 2, 2, 2, 2, 2};
    EXPECT_EQ(expected, cursor);
    for (int frame = 101; frame <= 200; ++frame) {
        Module().frameTime = 1000 + frame * 50;
        gui->UpdateWindows(50);
        if (frame % 10 == 0) cursor.push_back(s->Cursor());
    }
    // Turned at 4500 (the rest fitted); held until more than 2000 ms later
    // (7000), back one per firing to the start (7500), held again, forwards.
    EXPECT_EQ(2u, cursor[10]);
    EXPECT_EQ(1u, cursor[11]);
    EXPECT_EQ(0u, cursor[12]);
    EXPECT_EQ(0u, cursor[16]);
    EXPECT_EQ(1u, cursor[17]);
    // A text that fits leaves the task list.
    s->SetScrollingText(gui, W(u"ab"), 0, 100);
    EXPECT_EQ(8u, gui->RemoveTask(s));
    s->Release();
    gui->Release();
}

}  // namespace
}  // namespace ovix::gfx
