// Multi-line labels: line breaking at hard breaks and word boundaries, tags,
// the line limit, the height, alignment and right-to-left layout, with a font
// of fixed advances (10 units per character, text size 10).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "text_fixture.h"

namespace ovix::gfx {
namespace {

using testing::FixedFont;
using testing::Text;
using testing::W;

class GfxMultiTextLabelTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        font = new FixedFont();
        label = new CGUIMultiTextLabel();
        label->SetFont(font);
    }
    void TearDown() override {
        label->Release();
        font->Release();
        GfxModuleTest::TearDown();
    }
    std::vector<std::u16string> Lines() {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < label->GetLineCount(); ++i) {
            CGUITextLabel* l = label->Line(static_cast<uint32_t>(i));
            out.push_back(l != nullptr ? Text(l->ShownText(), l->ShownLength()) : u"<none>");
        }
        return out;
    }
    std::vector<std::u16string> Layout(const std::u16string& text, float width,
                                       bool anywhere = false) {
        label->SetWidth(width);
        label->SetBreakAnywhere(anywhere ? 1 : 0);
        label->SetText(W(text), 0);
        return Lines();
    }

    FixedFont* font = nullptr;
    CGUIMultiTextLabel* label = nullptr;
};

using V = std::vector<std::u16string>;

TEST_F(GfxMultiTextLabelTest, BreaksAtWordBoundaries) {
    struct Case {
        std::u16string text;
        float width;
        bool anywhere;
        V lines;
    } cases[] = {
        // Overflow inside the third word: the space between shows on neither.
        {u"aaa bbb ccc", 95, false, {u"aaa bbb", u"ccc"}},
        // No break opportunity: one character before the overflow.
        {u"abcdefghij", 45, false, {u"abc", u"def", u"ghij"}},
        {u"abcdefghij", 45, true, {u"abc", u"def", u"ghij"}},
        // A full stop inside a number is no break; followed by a space it is.
        {u"ab 1.5cd", 65, false, {u"ab", u"1.5cd"}},
        {u"ab. cdefg", 65, false, {u"ab.", u"cdefg"}},
        // Punctuation and signs break after themselves.
        {u"abc,defgh", 65, false, {u"abc,", u"defgh"}},
        {u"ab-cdefgh", 65, false, {u"ab-", u"cdefgh"}},
        // A left square bracket stays with a following plus sign.
        {u"ab [+cdef", 75, false, {u"ab", u"[+cdef"}},
        // Ideographs break anywhere.
        {u"\u4e00\u4e01\u4e02\u4e03\u4e04", 35, false, {u"\u4e00\u4e01", u"\u4e02\u4e03\u4e04"}},
        // Hard breaks; CR LF is one break; a trailing line feed adds nothing;
        // two in a row give a line showing one space.
        {u"ab\ncd\r\nef\n", 100, false, {u"ab", u"cd", u"ef"}},
        {u"ab\n\ncd", 100, false, {u"ab", u" ", u"cd"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lines, Layout(c.text, c.width, c.anywhere))
            << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(GfxMultiTextLabelTest, ACharacterWiderThanTheLineStillMakesProgress) {
    // 5 units: no character fits; each line takes one instead of ending
    // before its first character (which made up to 128 empty lines).
    EXPECT_EQ((V{u"a", u"b", u"c"}), Layout(u"abc", 5));
    EXPECT_EQ((V{u"a", u"b", u"c"}), Layout(u"abc", 5, true));
    EXPECT_EQ((V{u"a", u"b", u"c"}), Layout(u"abc", 15)) << "only one character fits";
    const std::u16string hebrew = u"\u05d0\u05d1\u05d2";
    EXPECT_EQ(3, static_cast<int>(Layout(hebrew, 5).size()));
}

TEST_F(GfxMultiTextLabelTest, ColourTagsColourTheLinesThatFollow) {
    label->SetWidth(200);
    label->SetText(W(u"one\ntwo\n|c|FF000080|e|three\nfour"), 0);
    ASSERT_EQ((V{u"one", u"two", u"three", u"four"}), Lines());
    EXPECT_EQ(0u, label->Line(1)->GetMaterial()->flags & MATERIAL_COLOUR);
    for (uint32_t i : {2u, 3u}) {
        const SMaterial* m = label->Line(i)->GetMaterial();
        EXPECT_TRUE(m->flags & MATERIAL_COLOUR);
        EXPECT_FLOAT_EQ(1, m->colour[0]);
        EXPECT_FLOAT_EQ(0, m->colour[1]);
        EXPECT_FLOAT_EQ(128 / 255.0f, m->colour[3]);
    }
    // A size tag sets the size of the lines after it; an invalid tag is text.
    label->SetText(W(u"a\n|s|14|e|b\n|s|zz|e|"), 0);
    ASSERT_EQ(3, label->GetLineCount());
    EXPECT_FLOAT_EQ(20, label->Line(1)->GetTextSize()[0]);
    EXPECT_EQ(u"|s|zz|e|", Text(label->Line(2)->ShownText(), label->Line(2)->ShownLength()));
}

// A tag after text on a line (a notice's "File:" and its path in two
// colours) begins a new line in its colour; the text before it keeps its
// own, whole. The tag's length was skipped from the line's start instead
// ("FF|e|/music/a.bak"), and the line took the tag's colour.
TEST_F(GfxMultiTextLabelTest, ATagAfterTextBeginsANewLine) {
    const float grey = 0x9B / 255.0f, light = 0xDA / 255.0f;
    label->SetWidth(400);
    label->SetText(W(u"|c|9B9AA0FF|e|File: |c|DADEF3FF|e|/music/a.bak\nnext |s|14|e|big"), 0);
    ASSERT_EQ((V{u"File:", u"/music/a.bak", u"next", u"big"}), Lines());
    EXPECT_FLOAT_EQ(grey, label->Line(0)->GetMaterial()->colour[0]);
    for (uint32_t i : {1u, 2u, 3u})
        EXPECT_FLOAT_EQ(light, label->Line(i)->GetMaterial()->colour[0]) << i;
    EXPECT_FLOAT_EQ(10, label->Line(2)->GetTextSize()[0]);
    EXPECT_FLOAT_EQ(20, label->Line(3)->GetTextSize()[0]);
    // Right to left the same: the first word grey, the second light.
    label->SetText(W(u"|c|9B9AA0FF|e|\u05d0\u05d1 |c|DADEF3FF|e|\u05d2\u05d3"), 0);
    ASSERT_EQ(2, label->GetLineCount());
    EXPECT_FLOAT_EQ(grey, label->Line(0)->GetMaterial()->colour[0]);
    EXPECT_FLOAT_EQ(light, label->Line(1)->GetMaterial()->colour[0]);
    EXPECT_EQ(u"\u05d3\u05d2", Lines()[1]);
}

TEST_F(GfxMultiTextLabelTest, LineLimitAndHeight) {
    std::u16string many;
    for (int i = 0; i < 130; ++i) many += u"x\n";
    label->SetWidth(100);
    label->SetText(W(many), 0);
    EXPECT_EQ(128, label->GetLineCount());
    label->SetMaxLines(2);
    EXPECT_EQ(2, label->GetLineCount());
    label->SetMaxLines(-1);
    EXPECT_EQ(2, label->GetLineCount()) << "a negative limit is ignored";
    label->SetMaxLines(128);
    const float size[2] = {20, 20};
    label->SetTextSize(size);
    label->SetLineSpacing(4);
    EXPECT_FLOAT_EQ(4 * 2 + 20 * 3, label->SetText(W(u"a\nb\nc"), 0));
    EXPECT_FLOAT_EQ(68, label->GetHeight());
    EXPECT_FLOAT_EQ(20, label->ClearText()) << "no lines: the height of one";
    EXPECT_EQ(0, label->GetLineCount());
}

TEST_F(GfxMultiTextLabelTest, LinesArePlacedDownwardsAndAligned) {
    label->SetWidth(100);
    label->SetLineSpacing(2);
    label->SetText(W(u"ab\ncdef"), 0);
    EXPECT_FLOAT_EQ(-10, label->Line(0)->GetPosition()->y);
    EXPECT_FLOAT_EQ(-22, label->Line(1)->GetPosition()->y);
    EXPECT_FLOAT_EQ(0, label->Line(1)->GetPosition()->x);
    label->SetAlignment(2);
    EXPECT_FLOAT_EQ(60, label->Line(1)->GetPosition()->x);
    label->SetAlignment(4);
    EXPECT_FLOAT_EQ(30, label->Line(1)->GetPosition()->x);
}

// Each line's box covers its own text from its position up: its width the
// characters' advances, its height the line's text size (a size tag's own).
TEST_F(GfxMultiTextLabelTest, EachLinesBoxCoversItsText) {
    label->SetWidth(100);
    label->SetText(W(u"ab\ncdef\n|s|14|e|xyz"), 0);
    ASSERT_EQ(3, label->GetLineCount());
    const float boxes[3][4] = {{0, 0, 20, 10}, {0, 0, 40, 10}, {0, 0, 60, 20}};
    for (uint32_t i = 0; i < 3; ++i) {
        const CGUITextLabel* l = label->Line(i);
        ASSERT_NE(nullptr, l) << i;
        EXPECT_EQ(std::vector<float>(boxes[i], boxes[i] + 4),
                  std::vector<float>(l->boundingBox, l->boundingBox + 4))
            << i;
    }
}

TEST_F(GfxMultiTextLabelTest, RightToLeftIsRightAlignedUntilChanged) {
    label->SetWidth(100);
    label->SetText(W(u"\u0627\u0644\u0639\u0631\u0628\u064a\u0629"), 0);
    ASSERT_EQ(1, label->GetLineCount());
    CGUITextLabel* l = label->Line(0);
    EXPECT_TRUE(l->OwnsText()) << "right-to-left lines carry copies";
    EXPECT_FLOAT_EQ(100 - l->GetTextWidth(), l->GetPosition()->x);
    label->SetAlignment(1);
    EXPECT_FLOAT_EQ(0, label->Line(0)->GetPosition()->x);
}

TEST_F(GfxMultiTextLabelTest, RightToLeftWrapsFromTheRightEnd) {
    // Two Hebrew words; the line holds the rightmost part in display order.
    const std::u16string text = u"\u05d0\u05d1\u05d2 \u05d3\u05d4\u05d5";
    label->SetWidth(45);
    label->SetText(W(text), 0);
    const V lines = Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(3u, lines[0].size());
    EXPECT_EQ(3u, lines[1].size());
    EXPECT_EQ(u'\u05d0', lines[0][2]) << "the first word, reversed, is the first line";
}

TEST_F(GfxMultiTextLabelTest, TextSizeAndSlantChangeLinesInPlace) {
    label->SetWidth(100);
    label->SetText(W(u"abc def"), 0);
    CGUITextLabel* before = label->Line(0);
    const float size[2] = {30, 30};
    label->SetTextSize(size);
    label->SetSlant(2);
    EXPECT_EQ(before, label->Line(0)) << "no new layout";
    EXPECT_FLOAT_EQ(30, label->Line(0)->GetTextSize()[0]);
}

TEST_F(GfxMultiTextLabelTest, CloneLaysOutTheSameText) {
    label->SetWidth(45);
    label->SetText(W(u"abcdefghij"), 0);
    auto* c = dynamic_cast<CGUIMultiTextLabel*>(label->Clone());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(3, c->GetLineCount());
    EXPECT_FLOAT_EQ(45, c->GetWidth());
    c->Release();
}

TEST_F(GfxMultiTextLabelTest, NoFontOrWidthGivesNoLines) {
    auto* bare = new CGUIMultiTextLabel();
    bare->SetWidth(100);
    bare->SetText(W(u"abc"), 0);
    EXPECT_EQ(0, bare->GetLineCount());
    bare->Release();
    label->SetWidth(0);
    label->SetText(W(u"abc"), 0);
    EXPECT_EQ(0, label->GetLineCount());
    label->SetWidth(-5);
    EXPECT_FLOAT_EQ(0, label->GetWidth());
    EXPECT_EQ(15u, static_cast<uint32_t>(label->GetKind()));
}

}  // namespace
}  // namespace ovix::gfx
