// Arabic shaping against the letter-form table, and bidirectional reordering against fribidi
// (GNU FriBidi's command line tool) on lines where the reduced classes agree with UAX #9.

#include "gfx/image/rtl_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::gfx {
namespace {

namespace kt = kestrov::testing;
using Text = std::vector<unsigned short>;

// Checks Arabic shaping, bidirectional reordering and the class lookup on short UTF-16 texts. The
// functions work in place, so each literal is first copied into a mutable buffer by T, then run
// through shaped or shaped_and_reordered and compared unit by unit. Hand-written tables cover
// letter forms and simple orders, a long text is compared with its own lines done one at a time,
// and the last test compares with fribidi, which has to be installed for it to pass. Results are
// turned into hex for readable failures and into UTF-8 for the external tool.
Text T(std::u16string_view s) { return Text(s.begin(), s.end()); }

// The buffer keeps its length: where lam and alef merge into one ligature, the alef's unit becomes
// a space, so nothing has to be moved or cut off.
Text shaped(std::u16string_view s) {
    Text t = T(s);
    ShapeArabicText(t.data(), static_cast<uint32_t>(t.size()));
    return t;
}

// Takes plain letters in logical order. ShapeAndReorderText does the shaping itself, so callers
// pass T(...) and not the result of shaped.
Text shaped_and_reordered(Text t) {
    ShapeAndReorderText(t.data(), static_cast<uint32_t>(t.size()));
    return t;
}

// Encodes each unit by itself and does not combine surrogate pairs, which is enough here because
// the texts stay below U+10000. U+05D0 takes the two-byte branch and gives D7 90; U+FEFB takes the
// three-byte branch and gives EF BB BB.
std::string utf8(const Text& t) {
    std::string out;
    for (unsigned short c : t) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A mismatch then prints as numbers such as "5d0 5d1 " instead of glyphs, which a terminal may
// reorder or join by its own rules.
std::string hex(const Text& t) {
    std::ostringstream s;
    s << std::hex;
    for (unsigned short c : t) s << c << ' ';
    return s.str();
}

// ---- shaping ---------------------------------------------------------------------------------

TEST(GfxImageShapeArabicText, FormsByPosition) {
    // The expected texts are still in logical order, as shaping moves nothing. Note how the two
    // fatha rows differ: between lam and alef the mark is looked past and stays in its place
    // behind the ligature, while between beh and teh it leaves the beh initial but makes the teh
    // isolated.
    const struct {
        std::u16string_view in;
        std::u16string_view out;
        const char* what;
    } cases[] = {
        {u"\u0644\u0627", u"\uFEFB ", "lam alef: isolated ligature, the alef becomes a space"},
        {u"\u0628\u0644\u0627", u"\uFE91\uFEFC ", "after a joining letter: the final ligature"},
        {u"\u062F\u0644\u0627", u"\uFEA9\uFEFB ", "after a letter that does not join on: isolated"},
        {u"\u0644\u064E\u0627", u"\uFEFB\u064E ", "a fatha between lam and alef still ligates"},
        {u"\u0644\u0623", u"\uFEF7 ", "lam with hamza-above alef"},
        {u"\u0644\u0625", u"\uFEF9 ", "lam with hamza-below alef"},
        {u"\u0644\u0622", u"\uFEF5 ", "lam with madda alef"},
        {u"\u0628\u062A\u062B", u"\uFE91\uFE98\uFE9A", "initial, medial, final"},
        {u"\u0628\u0627\u0628", u"\uFE91\uFE8E\uFE8F", "after an alef a letter starts again"},
        {u"\u0628", u"\uFE8F", "a letter alone is isolated"},
        {u"\u0627", u"\u0627", "alef alone keeps its letter"},
        {u"\u0628\u064E\u062A", u"\uFE91\u064E\uFE95",
         "after a mark a letter has nothing before it"},
        {u"\u0628 \u062A", u"\uFE8F \uFE95", "a space ends the run"},
        {u"\u0633\u0644\u0627\u0645", u"\uFEB3\uFEFC \uFEE1", "salam"},
        {u"abc 123", u"abc 123", "nothing Arabic: unchanged"},
        {u"\uFE91\u0628", u"\uFE91\uFE8F", "presentation forms have no entry and do not join"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(shaped(c.in)), hex(T(c.out))) << c.what;
}

TEST(GfxImageShapeArabicText, EveryTableLetterBetweenTwoBehs) {
    // beh X beh: X is medial when it follows a joining beh; the last beh is final only when X
    // joins on.
    const struct {
        // U+06E4 is a combining mark: it is expected back unchanged, and like the fatha above it
        // cuts the last beh off from the first.
        unsigned short letter, medial;
        bool joins;
    } letters[] = {{0x0626, 0xFE8C, true},  {0x0627, 0xFE8E, false}, {0x0644, 0xFEE0, true},
                   {0x0648, 0xFEEE, false}, {0x064A, 0xFEF4, true},  {0x06C1, 0xFBA9, true},
                   {0x0671, 0xFB51, false}, {0x06E4, 0x06E4, false}};
    for (const auto& l : letters) {
        const Text out =
            shaped(std::u16string{u'\u0628', static_cast<char16_t>(l.letter), u'\u0628'});
        EXPECT_EQ(out[1], l.medial) << std::hex << l.letter;
        // With lam in the middle the last beh is the final form U+FE90; with alef, which does not
        // join on, it is the isolated form U+FE8F.
        EXPECT_EQ(out[2], l.joins ? 0xFE90 : 0xFE8F) << std::hex << l.letter;
    }
}

// ---- reordering: the toolkit's own examples -------------------------------------------------

TEST(GfxImageShapeAndReorderText, Examples) {
    // Expected texts are in visual order, leftmost unit first. In the bracket row, plain reversal
    // of alef ( bet ) would give ) bet ( alef; mirroring each bracket then turns that into ( bet )
    // alef.
    const struct {
        std::u16string_view in;
        std::u16string_view out;
        const char* what;
    } cases[] = {
        {u"abc \u05D0\u05D1\u05D2 def", u"abc \u05D2\u05D1\u05D0 def",
         "a Hebrew word between Latin words"},
        {u"\u05D0(\u05D1)", u"(\u05D1)\u05D0", "brackets on a right-to-left level are mirrored"},
        {u"\u05D0 \u2190 \u05D1", u"\u05D1 \u2192 \u05D0", "arrows too"},
        {u"abc 123, def.", u"abc 123, def.", "only Latin letters and digits: unchanged"},
        {u"\u05D0\u05D1 12 \u05D2", u"\u05D2 12 \u05D1\u05D0", "numbers keep their order"},
        // The line feed is a neutral of its line (on the right-to-left level it ends up first);
        // each line is reordered by itself.
        {u"\u05D0\n\u05D1\u05D2", u"\n\u05D0\u05D2\u05D1", "lines end after a line feed"},
        {u"\u0644\u0627", u" \uFEFB", "shaped, then reordered"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(shaped_and_reordered(T(c.in))), hex(T(c.out))) << c.what;
}

TEST(GfxImageShapeAndReorderText, NothingForEmptyText) {
    // A zero in the first unit makes the text count as empty even though the length says 3, so the
    // Hebrew letters behind it must keep their order.
    Text t = {0, 0x05D0, 0x05D1};
    ShapeAndReorderText(t.data(), 3);
    EXPECT_EQ(t, (Text{0, 0x05D0, 0x05D1}));
    Text u = T(u"\u05D0\u05D1");
    ShapeAndReorderText(u.data(), 0);
    EXPECT_EQ(u, T(u"\u05D0\u05D1"));
    // False is expected both for a length of 0, whatever the buffer holds, and for a line that is
    // Latin only.
    EXPECT_FALSE(ReorderBidiText(u.data(), 0));
    Text latin = T(u"plain");
    EXPECT_FALSE(ReorderBidiText(latin.data(), 5));
}

TEST(GfxImageShapeAndReorderText, LongTextsGiveTheResultOfShortOnes) {
    // More than 64 units take allocated work arrays; line by line the result is the same.
    const std::u16string line = u"ab \u05D0\u05D1\u05D2 (12) \u0628\u0644\u0627 cd, \u05D3.\n";
    std::u16string many;
    Text expected;
    // One line has 23 units and so stays under the limit when done alone; nine of them make 207
    // and go over it. Each line carries its own line feed, so the separate results can be appended
    // as they are.
    for (int i = 0; i < 9; ++i) {
        many += line;
        const Text one = shaped_and_reordered(T(line));
        expected.insert(expected.end(), one.begin(), one.end());
    }
    ASSERT_GT(many.size(), 64u);
    EXPECT_EQ(hex(shaped_and_reordered(T(many))), hex(expected));
}

TEST(GfxImageBidiClassOf, ReducedClasses) {
    // The classes are coarser than the Unicode ones: the Arabic digit U+0661 shares class 5 with
    // the Arabic letters, and the accented U+00E9 shares class 0 with the space and the bracket
    // instead of class 1 with 'a'.
    const struct {
        unsigned short c;
        int cls;
    } cases[] = {{'a', 1},    {'Z', 1},    {0x05D0, 2}, {0xFB1D, 2}, {0x0627, 5},
                 {0x0661, 5}, {0xFEFB, 5}, {0x0750, 5}, {0x08A0, 5}, {'5', 4},
                 {'%', 8},    {'/', 8},    {'^', 8},    {',', 7},    {':', 7},
                 {' ', 0},    {'(', 0},    {0x00E9, 0}, {0xFEFD, 0}};
    for (const auto& c : cases) EXPECT_EQ(BidiClassOf(c.c), c.cls) << std::hex << c.c;
}

// ---- reordering against fribidi -------------------------------------------------------------

TEST(GfxImageShapeAndReorderText, AgainstFribidi) {
    // Lines of letters, Hebrew, Arabic, European digits, ',' '.' ':' '+' '-', spaces and
    // brackets whose pairing does not change the result: the classes agree with UAX #9 there.
    const std::u16string_view lines[] = {
        u"abc \u05D0\u05D1\u05D2 def",
        u"\u05D0\u05D1\u05D2 abc \u05D3\u05D4",
        u"\u05E9\u05DC\u05D5\u05DD world",
        u"hello \u05E2\u05D5\u05DC\u05DD 123 end",
        u"\u05D0 123 \u05D1",
        u"\u05D0\u05D1 1.5 \u05D2",
        u"\u05D0 12:30, \u05D1",
        u"\u05D0 1+2-3 \u05D1",
        u"\u05D0 -5 \u05D1",
        u"abc 1,000.50 \u05D0\u05D1",
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 abc",
        // (no alef left unjoined: fribidi's own shaping, always on, would change it)
        u"\u0639\u0631\u0628\u064A\u0629 123 \u0643\u062A\u0627\u0628",
        u"text \u0633\u0644\u0627\u0645 text",
        u"\u0645\u0631\u062D\u0628\u0627 12 34",
        u"\u05D0\u05D1\u05D2 (\u05D3\u05D4) \u05D5",
        u"\u05D0 [abc] \u05D1",
        u"(\u05D0\u05D1)",
        u"a (b \u05D0) c",
        u"\u05D0. \u05D1, \u05D2:",
        u"1 \u05D0 2 \u05D1 3",
        u"\u05D0\u05D1 abc def \u05D2\u05D3 ghi",
        u"abc, \u05D0\u05D1\u05D2, \u05D3\u05D4\u05D5.",
        u"\u05D0 x1 2y \u05D1",
        u"\u0628\u0628 1.2.3 \u0628",
        u"12 \u05D0\u05D1",
        u"  \u05D0  ",
    };
    kt::TempDir dir;
    std::string input;
    std::vector<Text> ours;
    for (const auto& l : lines) {
        // fribidi gets text that is already shaped but not reordered. Both sides thus hold the
        // same ligatures and the same spaces left by merged alefs, and only the order is compared.
        input += utf8(shaped(l)) + "\n";
        ours.push_back(shaped_and_reordered(T(l)));
    }
    ASSERT_TRUE(kt::WriteFile(dir.File("in.txt"), input));
    std::string output;
    // The options keep fribidi from padding right-to-left lines and from wrapping long ones, so
    // that output line i belongs to input line i.
    ASSERT_TRUE(kt::RunCapture(
        {"fribidi", "--nopad", "--nobreak", "--charset", "UTF-8", dir.File("in.txt")}, output));
    std::istringstream in(output);
    std::string line;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Stops at the first absent line, as the comparisons after it would only repeat the same
        // failure.
        ASSERT_TRUE(std::getline(in, line)) << i;
        EXPECT_EQ(utf8(ours[i]), line) << "line " << i << ": " << utf8(shaped(lines[i]));
    }
}

}  // namespace
}  // namespace ovix::gfx
