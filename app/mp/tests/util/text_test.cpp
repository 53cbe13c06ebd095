// Text conversion against glibc's iconv, case mapping and the natural order.
#include "util/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

// Copies by length, not up to a terminator, so a zero unit inside the text would survive into the
// compared string.
std::u16string Units(const WString& s) { return std::u16string(s.data, s.data + s.length()); }

// iconv's answer for the encoding `from` to UTF-16LE; false when iconv
// refuses the encoding or the input.
bool IconvTo16(const char* from, const std::string& in, std::u16string& out) {
    // iconv_open names the target first. The little-endian name is spelled out so that no
    // byte-order mark is written ahead of the text; the result is later read as native 16-bit
    // units, so the comparison presumes a little-endian host.
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // For the encodings used here one input byte yields at most two output bytes, so this buffer
    // can't run out and -1 from iconv means bad input, not lack of room. The extra 8 keep the
    // buffer non-empty for an empty text.
    std::vector<char> buffer(in.size() * 4 + 8);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    // iconv moves both pointers and lowers both counts as it goes, so what was written is the
    // buffer size less dst_left. A sequence cut off at the end of the input also gives -1, which
    // the test of invalid input needs for "ab\xC3".
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Closed before the result is looked at, so the descriptor is released on the failing path
    // too.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.assign(reinterpret_cast<const char16_t*>(buffer.data()), (buffer.size() - dst_left) / 2);
    return true;
}

bool IconvUtf8To16(const std::string& in, std::u16string& out) {
    return IconvTo16("UTF-8", in, out);
}

// Picks a range first and a code point inside it second. Drawing evenly over all code points would
// give almost only four-byte sequences; this way each length comes up often. The ranges leave out
// the surrogates D800 to DFFF, which iconv would refuse, and the zero byte, which would end a C
// string.
std::string RandomUtf8(std::mt19937& rng, size_t code_points) {
    static const std::vector<std::pair<uint32_t, uint32_t>> kRanges = {
        {0x20, 0x7E}, {0xA0, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    std::string out;
    for (size_t i = 0; i < code_points; ++i) {
        const auto& r = kRanges[rng() % kRanges.size()];
        // The + 1 makes the upper bound reachable: 0x20 to 0x7E gives 95 values, so the remainder
        // is 0 to 94.
        const uint32_t c = r.first + rng() % (r.second - r.first + 1);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits. U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits. U+1F600 gives F0, 9F, 98, 80, the bytes that
            // the surrogate pair test spells out by hand.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The way out is held against iconv and the way back against the source text. The round trip alone
// would not do, since two errors that mirror each other would cancel out. The fixed seed makes a
// failure repeatable.
TEST(TextConversion, Utf8ToUtf16AgreesWithIconv) {
    std::mt19937 rng(7);
    for (size_t n : {1u, 5u, 100u, 700u, 1500u}) {  // 1500 code points pass the stack buffer
        const std::string text = RandomUtf8(rng, n);
        std::u16string expected;
        ASSERT_TRUE(IconvUtf8To16(text, expected));
        WString wide;
        Utf8AppendToWide(wide, text.data(), text.size());
        EXPECT_EQ(Units(wide), expected) << n;
        // And back.
        std::string back;
        Utf16ToUtf8(back, wide.data, wide.length());
        EXPECT_EQ(back, text);
    }
}

// The standard strings' forms (a text entry's units, a title's) and bytes
// taken one unit each, against iconv's UTF-8 and ISO-8859-1 decoders.
TEST(TextConversion, StandardStringFormsAndLatin1BytesAgreeWithIconv) {
    std::mt19937 rng(11);
    // Length 0 covers the empty text in both directions.
    for (size_t n : {0u, 1u, 40u, 900u}) {
        const std::string text = RandomUtf8(rng, n);
        std::u16string expected;
        ASSERT_TRUE(IconvUtf8To16(text, expected));
        EXPECT_EQ(ToUtf16(text), expected) << n;
        EXPECT_EQ(ToUtf8(std::u16string_view(expected)), text) << n;
    }
    std::string bytes;
    // Starts at 1 because the bytes are handed over as a C string, which a zero byte would end.
    // Bytes 80 to FF must come out as the units U+0080 to U+00FF, not as parts of UTF-8 sequences.
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    std::u16string latin1;
    ASSERT_TRUE(IconvTo16("ISO-8859-1", bytes, latin1));
    EXPECT_EQ(Utf16OfLatin1(bytes.c_str()), latin1);
    // The prefix shows that the bytes are added behind what the string already holds.
    WString appended = WideFromUtf8("x");
    AppendLatin1(appended, bytes.c_str());
    EXPECT_EQ(Units(appended), u"x" + latin1);
    EXPECT_EQ(Utf16OfLatin1(nullptr), u"");
}

TEST(TextConversion, LongAsciiTextUsesTheHeapAndAppends) {
    const std::string text(3000, 'x');
    WString wide = WideFromUtf8("ab");
    Utf8AppendToWide(wide, text.data(), text.size());
    // 2 units already there plus 3000 appended. Index 2999 lies well inside the appended part.
    EXPECT_EQ(wide.length(), 3002u);
    EXPECT_EQ(wide.data[2999], 'x');
}

TEST(TextConversion, InvalidInputChangesNothing) {
    // Only the last of the 3000 bytes is bad, a continuation byte with no lead. A converter that
    // appended as it decoded would already have put 2999 letters behind "keep" by then.
    std::string long_bad(2999, 'a');  // invalid past the stack buffer
    long_bad.push_back('\x80');
    // In turn: a two-byte lead with nothing after it, a byte that UTF-8 never uses, the long text,
    // and the surrogate U+D800 written as three bytes.
    const std::string bads[] = {"ab\xC3", "\xFF", long_bad, "\xED\xA0\x80"};
    for (const std::string& bad : bads) {
        std::u16string ref;
        EXPECT_FALSE(IconvUtf8To16(bad, ref));  // iconv refuses the same bytes
        WString wide = WideFromUtf8("keep");
        Utf8AppendToWide(wide, bad.data(), bad.size());
        EXPECT_EQ(Units(wide), u"keep");
    }
    std::string out = "keep";
    // The other direction holds to the same rule: a high surrogate followed by a letter, then a
    // pair in the wrong order, each leave the output as it was, including the valid 'a' ahead of
    // the fault.
    const unsigned short lone[] = {'a', 0xD800, 'b'};
    Utf16ToUtf8(out, lone, 3);
    EXPECT_EQ(out, "keep");
    const unsigned short low_first[] = {0xDC00, 0xD800};
    Utf16ToUtf8(out, low_first, 2);
    EXPECT_EQ(out, "keep");
}

TEST(TextConversion, SupplementaryPlaneBecomesASurrogatePair) {
    WString wide = WideFromUtf8("\xF0\x9F\x98\x80");
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, are added to D800 and its lower ten,
    // 0x200, to DC00.
    ASSERT_EQ(wide.length(), 2u);
    EXPECT_EQ(wide.data[0], 0xD83D);
    EXPECT_EQ(wide.data[1], 0xDE00);
}

TEST(TextConversion, StrCopyKeepsFifteenCharacters) {
    char field[16];
    // Filled with a letter so that the array holds no zero of its own; the terminator that
    // EXPECT_STREQ finds must have been written by StrCopy.
    std::fill(std::begin(field), std::end(field), 'z');
    // 20 letters into 16 chars: 15 are kept and the last place takes the terminator. The null
    // source that follows must leave the field as it is, not empty it.
    ovix::mp::StrCopy(field, "abcdefghijklmnopqrst");
    EXPECT_STREQ(field, "abcdefghijklmno");
    ovix::mp::StrCopy(field, nullptr);
    EXPECT_STREQ(field, "abcdefghijklmno");
}

// A text and what a case mapping makes of it, in UTF-16 units.
struct SMapped {
    const char* in;
    const char16_t* out;
};

// The mapping works in place on the string it is given, so each case gets a fresh one. Taking the
// function as a pointer lets the lower and upper case tests share the loop.
void ExpectMapped(void (*map)(WString&), std::initializer_list<SMapped> cases) {
    for (const SMapped& c : cases) {
        WString w = WideFromUtf8(c.in);
        map(w);
        EXPECT_EQ(Units(w), std::u16string(c.out)) << c.in;
    }
}

// A capital sigma becomes ς at the end of a word and σ elsewhere, so the mapping has to look at
// its neighbours. "ΣΣ" shows both in one word, and the two-word case shows that a space ends a
// word as the end of the text does.
TEST(CaseMapping, LowerCaseWithFinalSigma) {
    ExpectMapped(MakeLowerWide, {
                                    {"ΟΔΟΣ ΟΔΟΣ", u"οδος οδος"},
                                    {"ΣΑ", u"σα"},
                                    {"AbC Ωmega ÀÉ", u"abc ωmega àé"},
                                    {"ΣΣ", u"σς"},
                                });
}

TEST(CaseMapping, UpperCaseWithTheFinalSigma) {
    ExpectMapped(MakeUpperWide,
                 {
                     {"settings 1/2", u"SETTINGS 1/2"},
                     {"", u""},
                     {"λόγος", u"ΛΌΓΟΣ"},  // final sigma
                     {"σς σ", u"ΣΣ Σ"},
                     {"éàüñ", u"ÉÀÜÑ"},
                     {"привет", u"ПРИВЕТ"},
                     {"straße", u"STRAßE"},              // no single-letter capital: kept
                     {"a\U0001D41Ab", u"A\U0001D41AB"},  // a surrogate pair is left alone
                     {"日本", u"日本"},
                 });
}

TEST(CaseMapping, UnicodeSpaces) {
    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0xA0u, 0x1680u, 0x2000u, 0x200Fu, 0x2028u, 0x2029u,
                       0x202Fu, 0x205Fu, 0x3000u, 0xFEFFu}) {
        EXPECT_TRUE(IsUnicodeSpace(c)) << c;
    }
    // Mostly the direct neighbours of accepted values: 08 and 0E enclose tab to carriage return,
    // 21 follows the space, 2010 follows 200F and 3001 follows 3000. U+0085 is refused although
    // Unicode counts it as white space.
    for (uint32_t c : {0x08u, 0x0Eu, 0x21u, 0x85u, 0x2010u, 0x3001u}) {
        EXPECT_FALSE(IsUnicodeSpace(c)) << c;
    }
}

TEST(Splitting, PartsAndTrim) {
    struct Case {
        std::string in;
        std::vector<std::string> parts;
    };
    // A delimiter closes the part before it, and nothing after the last one adds no part: "a,"
    // gives one part, "," one empty part, ",a" two. In the last case the zero byte ends the text,
    // so the "c" behind it is not seen.
    const Case cases[] = {
        {"", {}},      {",", {""}},       {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}}, {",a", {"", "a"}}, {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    for (const auto& c : cases) {
        // Filled beforehand because the splitters must replace what the container holds; for the
        // empty input the result has to be an empty container, not "stale".
        std::vector<std::string> out{"stale"};
        SplitString(c.in, ',', out);
        EXPECT_EQ(out, c.parts) << c.in;
        std::list<std::string> list{"stale"};
        ovix::sfx::util::SplitToList(c.in, ',', list);
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.parts);
    }
    // "abc//" loses both slashes, but a text made up of the trimmed character alone behaves
    // differently: "//" keeps one, while a single "/" is emptied.
    const std::pair<std::string, std::string> trims[] = {{"/", ""}, {"//", "/"}, {"abc//", "abc"},
                                                         {"", ""},  {"xx", "x"}, {"x", "x"}};
    for (auto [in, out] : trims) {
        std::string s = in;
        // The character depends on the case: "xx" is trimmed of 'x', "x" of 'y' so that nothing
        // matches, and the others of '/'.
        TrimRight(s, in == "x" ? 'y' : (in == "xx" ? 'x' : '/'));
        EXPECT_EQ(s, out) << in;
    }
}

TEST(TextTrimTests, AsciiSpaceTrimLeavesOtherBytes) {
    // As Python's str.strip(" \t\r\n") gives them.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" \t audio/mpeg \r\n", "audio/mpeg"},
        {"\r\n\t ", ""},
        {"", ""},
        {"a b", "a b"},
        {"\va\f", "\va\f"},
        {"\xA0x\xA0", "\xA0x\xA0"},
        {std::string_view(" \0 ", 3), std::string_view("\0", 1)},
    };
    // The set is just space, tab, carriage return and line feed. Vertical tab, form feed and the
    // byte A0 stay, and so does a zero byte, which is why that case carries explicit lengths:
    // three bytes in, the middle one out.
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimAsciiSpace(in), out) << in;
}

TEST(NoCaseTests, SuffixAndWordInFileName) {
    EXPECT_TRUE(EndsWithNoCase("Cover.JPG", ".jpg"));
    // An empty suffix counts as no match, and so does a suffix longer than the text.
    EXPECT_FALSE(EndsWithNoCase("Cover.JPG", ""));
    EXPECT_FALSE(EndsWithNoCase("a", "ba"));
    EXPECT_TRUE(EndsWithNoCase("x.FLAC", "flacx", 4));  // only the first 4 of the suffix
    const std::string a = "/music/FFront.png";
    // The answer is the index of the word's last letter: "Front" covers 8 to 12. The doubled F
    // makes the search begin a match at 7, fail on the next letter and still find the word that
    // starts at 8.
    EXPECT_EQ(FindWordInFileName(a.c_str(), a.size(), "front", '/'), 12);
    const std::string b = "/front/x.png";
    // The word stands only in a directory name here, before the last separator, so it is not
    // found.
    EXPECT_EQ(FindWordInFileName(b.c_str(), b.size(), "front", '/'), -1);
}

TEST(NoCaseTests, EqualityFoldsAsciiLettersOnly) {
    struct SCase {
        std::string_view a, b;
        bool equal;
    };
    // '[' and '{' differ only in bit 0x20, as do '@' and '`' and the bytes C9 and E9, so folding
    // by setting that bit without checking for a letter would wrongly make them equal. The
    // zero-byte cases show that the length counts, not a terminator.
    const SCase cases[] = {
        {"Type", "type", true},
        {"DIR", "dir", true},
        {"", "", true},
        {"file", "files", false},
        {"files", "file", false},
        {"[", "{", false},
        {"@", "`", false},
        {"\xC9t\xC9", "\xE9t\xE9", false},
        {"\xC3\x89", "\xC3\xA9", false},
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
        {std::string_view("a\0b", 3), "a", false},
    };
    for (const SCase& c : cases) {
        // Tried both ways round so that a shorter text on either side is covered.
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// A player context that says yes to one option only, and only while `ignore` is set. The test
// flips the field between calls, so the sort letter must come from the option's value at the time
// of the call.
class ArticleOption : public IPlayerContext {
public:
    bool ignore = false;
    bool GetOption(EPlayerOption option) override {
        return option == EPlayerOption::IgnoreArticles && ignore;
    }
};

TEST(SortLetter, LeadingArticles) {
    ArticleOption player;
    // The context is a local object, so it is taken out again at the end of the test, before the
    // object is destroyed. The checks between are EXPECT, not ASSERT, so that a failed one doesn't
    // return early and skip the reset.
    SetPlayerContext(&player);
    EXPECT_EQ(GetSortLetter(WideFromUtf8("The Beatles")), 'T');
    EXPECT_EQ(GetSortLetter(WString()), 0);
    player.ignore = true;
    // "A la carte" gives 'c' because articles are dropped one after another. "the " and "a " keep
    // their own first letter, as nothing would remain after the article. The letter's case is left
    // as written: 'c' but 'O'.
    const std::pair<const char*, char> cases[] = {
        {"The Beatles", 'B'}, {"A la carte", 'c'}, {"the ", 't'}, {"an Ode", 'O'},
        {"Eine Kleine", 'K'}, {"Les Mis", 'M'},    {"a ", 'a'},   {"Abba", 'A'},
    };
    for (auto [title, letter] : cases) {
        EXPECT_EQ(GetSortLetter(WideFromUtf8(title)), letter) << title;
    }
    SetPlayerContext(nullptr);
}

// Every 16-bit unit, and units past it whose low byte is a digit, against
// the standard library's reading of a single hex character.
TEST(HexDigits, ValuesAgreeWithFromChars) {
    for (uint32_t unit = 0; unit <= 0x1FFFF; ++unit) {
        int expected = -1;
        // The guard keeps the reference honest: cast to char, unit 0x131 would turn into '1' and
        // from_chars would accept it.
        if (unit < 0x80) {
            const char c = static_cast<char>(unit);
            int value = 0;
            const auto [end, error] = std::from_chars(&c, &c + 1, value, 16);
            // Counts as a digit only if the single character was consumed as well as accepted.
            if (error == std::errc() && end == &c + 1) expected = value;
        }
        ASSERT_EQ(HexDigitValue(unit), expected) << "unit 0x" << std::hex << unit;
        ASSERT_EQ(IsHexDigit(unit), expected >= 0) << "unit 0x" << std::hex << unit;
    }
}

TEST(NaturalOrder, Examples) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs compare as numbers, so 2 comes before 10, yet "x01" and "x1" are not equal: the
    // leading zero sorts first. Case and spaces don't count. Null is less than the empty text, not
    // equal to it.
    const Case cases[] = {
        {"a2", "a10", -1},
        {"x01", "x1", -1},
        {"Track 9", "track9", 0},
        {"abc", "abd", -1},
        {"é", "b", -1},
        {"file10", "file9", 1},
        {"  a", "a", 0},
        {nullptr, "", -1},
        {nullptr, nullptr, 0},
        {"", nullptr, 1},
        {"a", "A", 0},
        {"01", "010", -1},
        {"track 2", "track 10", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareNatural(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        // Swapping the arguments must negate the result, which also pins it to exactly -1, 0 or 1.
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.expected);
    }
}

// Sorting relies on a strict weak ordering: irreflexive, antisymmetric,
// transitive, with a transitive equivalence.
TEST(NaturalOrder, IsAStrictWeakOrderingOverRandomNames) {
    std::mt19937 rng(11);
    // The pieces are few and clash on purpose: both cases of b, a space that the order ignores,
    // and numbers with and without leading zeros. Names of one to five pieces thus often compare
    // equal, which the checks on equivalence need.
    const std::vector<std::string> pieces = {"a",   "B", "b", "0",        "1", "2", "9", "10",
                                             "007", " ", "x", "\xC3\xA9", "-", "_", "Z"};
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        std::string n;
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < len; ++k) n += pieces[rng() % pieces.size()];
        names.push_back(n);
    }
    auto cmp = [](const std::string& a, const std::string& b) {
        return CompareNatural(a.c_str(), b.c_str());
    };
    for (const auto& a : names) {
        ASSERT_EQ(cmp(a, a), 0) << a;
        for (const auto& b : names) {
            ASSERT_EQ(cmp(a, b), -cmp(b, a)) << a << " / " << b;
            // 150 names make 3,375,000 triples. The ASSERT forms stop at the first violation,
            // where EXPECT could print one message for each of them.
            for (const auto& c : names) {
                const int ab = cmp(a, b);
                const int bc = cmp(b, c);
                if (ab < 0 && bc < 0) {
                    ASSERT_LT(cmp(a, c), 0) << a << " < " << b << " < " << c;
                }
                if (ab == 0 && bc == 0) {
                    ASSERT_EQ(cmp(a, c), 0) << a << " = " << b << " = " << c;
                }
                // Texts that compare equal must also stand in the same place relative to others.
                // "b" and "B" are equal, so whatever sorts after one has to sort after the other,
                // or a sort's result would depend on the input order.
                if (ab == 0 && bc < 0) {
                    ASSERT_LT(cmp(a, c), 0) << a << " = " << b << " < " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ovix::mp::util

namespace ovix::mp::util {
namespace {

using U16 = std::basic_string<unsigned short>;

// char16_t and unsigned short are distinct types even at equal size, so the units are copied one
// by one instead of assigning the string.
U16 U16Of(const std::u16string& s) { return U16(s.begin(), s.end()); }

TEST(StdConversion, Utf8ToUtf16AgreesWithIconv) {
    std::mt19937 rng(23);
    for (size_t n : {1u, 9u, 300u, 2500u}) {
        const std::string text = RandomUtf8(rng, n);
        std::u16string expected;
        ASSERT_TRUE(IconvUtf8To16(text, expected));
        // Filled beforehand because these functions assign: the old content has to be gone, unlike
        // with Utf8AppendToWide, which adds to it.
        U16 out = U16Of(u"stale");
        EXPECT_TRUE(AssignBytesAsUtf16(text.data(), static_cast<unsigned>(text.size()), out));
        EXPECT_EQ(out, U16Of(expected)) << n;
        // On valid UTF-8 the form that can fall back to a legacy code page must give the same
        // units as the strict one.
        U16 lenient;
        AssignUtf8AsUtf16(lenient, text.data(), text.size());
        EXPECT_EQ(lenient, out);
        std::string back = "stale";
        AssignUtf16AsUtf8(back, out.data(), static_cast<int>(out.size()));
        EXPECT_EQ(back, text);
    }
}

// Cases of Markus Kuhn's UTF-8 decoder test: the first and last sequences of
// each length, a cut one, stray and lone bytes, overlong forms, surrogates
// and the first value past U+10FFFF.
TEST(Utf8Sequence, LengthOfTheValidSequenceAtAByte) {
    // A length of 0 means that no valid sequence starts at that index. That holds inside a good
    // sequence too: the euro sign's bytes give 3 at its first byte and 0 at its second. Index 2 of
    // "ab" is the end of the text and gives 0 as well.
    const struct {
        std::string text;
        size_t at, length;
    } cases[] = {
        {"A", 0, 1},
        {std::string(1, '\0'), 0, 1},
        {"\x7F", 0, 1},
        {"\xC2\x80", 0, 2},
        {"\xDF\xBF", 0, 2},
        {"\xE0\xA0\x80", 0, 3},
        {"\xEF\xBF\xBF", 0, 3},
        {"\xF0\x90\x80\x80", 0, 4},
        {"\xF4\x8F\xBF\xBF", 0, 4},
        {"a\xE2\x82\xAC", 1, 3},
        {"\xE2\x82", 0, 0},
        {"\xE2\x82\xAC", 1, 0},
        {"\x80", 0, 0},
        {"\xC3\x28", 0, 0},
        {"\xFE", 0, 0},
        {"\xFF", 0, 0},
        {"\xF8\x88\x80\x80\x80", 0, 0},
        {"\xC0\xAF", 0, 0},
        {"\xE0\x80\xAF", 0, 0},
        {"\xF0\x80\x80\xAF", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xED\xA0\x80", 0, 0},
        {"\xED\xBF\xBF", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
        {"ab", 2, 0},
    };
    // The message gives the case's index, found by pointer difference, because many of the texts
    // are not printable.
    for (const auto& c : cases)
        EXPECT_EQ(c.length, Utf8SequenceAt(c.text, c.at)) << "case " << &c - cases;
}

TEST(StdConversion, EdgeCases) {
    U16 out;
    // The literal is split because "\x80b" would be read as one longer hex escape. The 6 bytes are
    // a letter, a four-byte sequence and a letter, which make four units.
    EXPECT_TRUE(
        AssignBytesAsUtf16("a\xF0\x9F\x98\x80"
                           "b",
                           6, out));
    EXPECT_EQ(out, (U16{0x61, 0xD83D, 0xDE00, 0x62}));
    // Empty, truncated, overlong, surrogate and beyond U+10FFFF: nothing.
    const std::string bads[] = {"", "ab\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const std::string& bad : bads) {
        // A refused input empties the output here, where the appending functions leave theirs
        // untouched. The empty text counts as refused too, so false doesn't by itself mean
        // malformed bytes.
        out = U16Of(u"stale");
        EXPECT_FALSE(AssignBytesAsUtf16(bad.data(), static_cast<unsigned>(bad.size()), out));
        EXPECT_TRUE(out.empty());
    }
    out = U16Of(u"stale");
    EXPECT_FALSE(AssignBytesAsUtf16(nullptr, 3, out));
    EXPECT_TRUE(out.empty());

    std::string bytes = "stale";
    const unsigned short e_acute[] = {0xE9};
    AssignUtf16AsUtf8(bytes, e_acute, 1);
    EXPECT_EQ(bytes, "\xC3\xA9");
    // The three ways a surrogate can stand alone: a low one without a high one before it, a high
    // one at the end, and a high one followed by a letter. Each empties the output, dropping the
    // valid letters too.
    for (const U16& bad : {U16{'a', 0xDC00, 'b'}, U16{'a', 0xD800}, U16{0xD800, 'x'}}) {
        bytes = "stale";
        AssignUtf16AsUtf8(bytes, bad.data(), static_cast<int>(bad.size()));
        EXPECT_TRUE(bytes.empty());
    }
    bytes = "stale";
    // With a count of 0 the pointer is valid but nothing is to be read; the old text must still
    // go.
    AssignUtf16AsUtf8(bytes, e_acute, 0);
    EXPECT_TRUE(bytes.empty());
}

// Bytes that are not UTF-8 decode through the current legacy code page:
// Windows-1252 by default, as iconv decodes it.
TEST(StdConversion, LegacyBytesDecodeAsWindows1252) {
    std::string bytes;
    // The bytes run in rising order, so 80 follows 7F without a lead byte and the text as a whole
    // can't be UTF-8. That is what sends it down the legacy path. The five skipped values have no
    // character in this code page, and iconv would refuse the whole input over them.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;  // undefined
        bytes += static_cast<char>(b);
    }
    std::u16string units;
    ASSERT_TRUE(IconvTo16("WINDOWS-1252", bytes, units));
    const U16 expected(reinterpret_cast<const unsigned short*>(units.data()), units.size());
    U16 out;
    AssignUtf8AsUtf16(out, bytes.data(), bytes.size());
    EXPECT_EQ(out, expected);
    // A single-byte code page gives one unit for each byte, so the result never has more units
    // than the input has bytes.
    EXPECT_LE(out.size(), bytes.size());
}

// Two UTF-16 texts (null for none) and their order, -1, 0 or 1.
struct SOrdered {
    const char16_t* a;
    const char16_t* b;
    int expected;
};

// Each pair ordered by `compare` both ways round.
void ExpectOrdered(int (*compare)(const unsigned short*, const unsigned short*),
                   std::initializer_list<SOrdered> cases) {
    for (const SOrdered& c : cases) {
        // The cast keeps a null pointer null, so the null cases reach the comparison as they are.
        const auto* a = reinterpret_cast<const unsigned short*>(c.a);
        const auto* b = reinterpret_cast<const unsigned short*>(c.b);
        EXPECT_EQ(compare(a, b), c.expected);
        EXPECT_EQ(compare(b, a), -c.expected);
    }
}

TEST(NaturalOrderW, Examples) {
    // "[" before "a" shows that letters are folded to lower case: it is 5B, below 'a' at 61 but
    // above 'A' at 41. "007" before "07" shows that an extra leading zero sorts first.
    ExpectOrdered(CompareNaturalW, {
                                       {u"track 9", u"track 10", -1},
                                       {u"Abc", u"abd", -1},
                                       {u"a b", u"ab", 0},
                                       {u"007", u"07", -1},
                                       {u"ab", u"abc", -1},
                                       {nullptr, u"", -1},
                                       {nullptr, nullptr, 0},
                                       {u"x2y", u"x2z", -1},
                                       {u"ÀB", u"àb", 0},
                                       {u"Ωmega", u"ωmega", 0},
                                       {u"[", u"a", -1},
                                       {u"~", u"é", -1},
                                       {u"file10", u"file9", 1},
                                       {u"ЖУК", u"жук", 0},
                                       {u"a", u"\U0001F600", -1},
                                   });
}

// The folded order: the same folding, but spaces and digits count as they are.
TEST(FoldedOrderW, Examples) {
    // The two cases that part from the natural order: a space, 20, is less than 'b', and '1' is
    // less than '9' whatever digits follow, so "file10" comes before "file9".
    ExpectOrdered(CompareFoldedW, {
                                      {u"Abc", u"abd", -1},
                                      {u"ÀB", u"àb", 0},
                                      {u"a b", u"ab", -1},
                                      {u"file10", u"file9", -1},
                                      {u"ab", u"abc", -1},
                                      {u"", u"a", -1},
                                      {nullptr, u"", -1},
                                      {nullptr, nullptr, 0},
                                      {u"ЖУК", u"жук", 0},
                                  });
}

// Every letter of the Latin, Greek and Cyrillic blocks that Unicode 3.2 had,
// with a one-letter lower case that 3.2 had too, sorts equal to it.
TEST(NaturalOrderW, FoldsAsUnicodeLowerCase) {
    std::string pairs;
    ASSERT_TRUE(kestrov::testing::RunPythonCapture(
        {"-c",
         "import unicodedata as u\n"
         "old=u.ucd_3_2_0\n"
         "for c in range(0xC0,0x500):\n"
         "  s=chr(c); l=s.lower()\n"
         "  if l!=s and len(l)==1 and old.category(s)!='Cn' and old.category(l)!='Cn':\n"
         "    print(c, ord(l))\n"},
        pairs));
    std::istringstream lines(pairs);
    unsigned upper = 0;
    unsigned lower = 0;
    int count = 0;
    while (lines >> upper >> lower) {
        // The leading 'x' puts the letter under test in second place, and the zero ends the text
        // for the comparison, which takes no length.
        const unsigned short a[] = {'x', static_cast<unsigned short>(upper), 0};
        const unsigned short b[] = {'x', static_cast<unsigned short>(lower), 0};
        EXPECT_EQ(CompareNaturalW(a, b), 0) << std::hex << upper;
        ++count;
    }
    // Guards against passing on an empty or short list, in which case the loop would have checked
    // next to nothing.
    EXPECT_GT(count, 300);
}

// The key comes back as a u16string so that its compare() can order keys unit by unit as unsigned
// values, a key that is a prefix of another coming first.
std::u16string NaturalKey(const std::u16string& text) {
    std::vector<unsigned short> key;
    AppendNaturalKeyW(reinterpret_cast<const unsigned short*>(text.c_str()), key);
    return std::u16string(key.begin(), key.end());
}

// compare() may return any positive or negative number, while the comparison's results are -1, 0
// and 1.
int Sign(int v) { return (v > 0) - (v < 0); }

// Every pair of the texts orders by its keys as CompareNaturalW orders it.
void ExpectKeysOrderAsTheComparison(const std::vector<std::u16string>& texts) {
    // Keys are built once for each text, not for each pair: 1500 texts already make over 1.1
    // million pairs.
    std::vector<std::u16string> keys;
    for (const std::u16string& t : texts) keys.push_back(NaturalKey(t));
    int wrong = 0;
    for (std::size_t i = 0; i < texts.size() && wrong < 5; ++i) {
        const auto* a = reinterpret_cast<const unsigned short*>(texts[i].c_str());
        // Each text with itself too: two equal digit runs of 98,304 digits
        // once took the comparison tens of seconds.
        for (std::size_t j = i; j < texts.size(); ++j) {
            const auto* b = reinterpret_cast<const unsigned short*>(texts[j].c_str());
            const int expected = CompareNaturalW(a, b);
            // `wrong` rises only on a mismatch, as && stops before the increment otherwise. Five
            // failures are printed at most, and the outer loop ends once that many are found.
            if (Sign(keys[i].compare(keys[j])) != expected && wrong++ < 5) {
                ADD_FAILURE() << "keys of texts " << i << " and " << j << " (lengths "
                              << texts[i].size() << ", " << texts[j].size()
                              << ") order unlike the comparison's " << expected;
            }
        }
    }
}

// The natural order's quirks: leading zeros digit by digit, numbers beyond
// 64 bits, runs longer than one length unit holds, spaces that only split
// runs, digits of other scripts as letters, empty texts.
TEST(NaturalKeyW, OrdersTheQuirksAsTheComparison) {
    // No order is written down here; the comparison itself is the reference. 18446744073709551615
    // is the largest 64-bit value and the next text is one more. "/" and ":" are the units on
    // either side of the digits, where a key's marker for a number could collide with them.
    std::vector<std::u16string> texts = {
        u"",
        u" ",
        u"  ",
        u"track 9",
        u"track 10",
        u"track09",
        u"track 009",
        u"Track 9 ",
        u"007",
        u"07",
        u"0",
        u"00",
        u"0 0",
        u"1 2",
        u"12",
        u"1 20",
        u"a b",
        u"ab",
        u"x2y",
        u"x2z",
        u"x02y",
        u"18446744073709551615",
        u"18446744073709551616",
        u"99999999999999999999",
        u"100000000000000000000",
        u"0000000000000000000000001",
        u"\u0661",
        u"\u0660\u0661",
        u"\uFF11\uFF10",
        u"1",
        u"/",
        u":",
        u"\x01",
        u"ÀB",
        u"àb",
        u"Ωmega",
        u"ωmega",
        u"\u212Aey",
        u"key",
        u"\u0130x",
        u"ix",
        u"[",
        u"~",
        u"é",
        u"\U0001F600",
        u"\uFFFF",
        u"a1b2c3",
        u"a1b2c03",
        u"a 1 b",
    };
    // One below 0xFFFF, that value, one above it, and 98,304. Runs of ones and nines of equal
    // length differ only in the digits, while the third text adds a leading zero to a run of that
    // length.
    for (const std::size_t length : {0xFFFEu, 0xFFFFu, 0x10000u, 0x18000u}) {
        texts.push_back(std::u16string(length, u'1'));
        texts.push_back(std::u16string(length, u'9'));
        texts.push_back(u"0" + std::u16string(length, u'1'));
    }
    ExpectKeysOrderAsTheComparison(texts);
}

// Thousands of short random texts from an alphabet that meets every rule.
TEST(NaturalKeyW, OrdersRandomTextsAsTheComparison) {
    static const char16_t* const kParts[] = {
        u"0",    u"1", u"9", u"5",      u" ",      u"a",          u"A",      u"b",
        u"é",    u"É", u"k", u"\u212A", u"\u0130", u"i",          u"\u0660", u"\uFF11",
        u"\x01", u"/", u":", u"00",     u"007",    u"\U0001F600",
    };
    // A number beyond 64 bits.
    const std::u16string long_run = u"123456789012345678901";
    std::mt19937 rng(5);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 1500; ++i) {
        std::u16string t;
        const int parts = static_cast<int>(rng() % 7);
        for (int p = 0; p < parts; ++p) {
            // One index more than the table has: with 22 parts, 22 stands for the long number. The
            // part count may be 0, so empty texts occur as well.
            const std::size_t part = rng() % (std::size(kParts) + 1);
            t += part < std::size(kParts) ? std::u16string(kParts[part]) : long_run;
        }
        texts.push_back(std::move(t));
    }
    ExpectKeysOrderAsTheComparison(texts);
}

// Each unit alone, and beside digit runs: no folded unit falls among the
// digits, none folds to the key's end or past 16 bits. The texts sorted by
// the comparison, each neighbour pair checked (both orders are total).
TEST(NaturalKeyW, OrdersEveryUnitAsTheComparison) {
    std::vector<std::u16string> texts = {u"0", u"00", u"01", u"1", u"5", u"9", u"10", u"99"};
    // Starts at 1 because a zero unit would end the text. Lone surrogates are included. Together
    // with the digit texts that makes 65,543 texts, or some two billion pairs, hence the check of
    // neighbours only.
    for (unsigned u = 1; u <= 0xFFFF; ++u) texts.push_back(std::u16string(1, char16_t(u)));
    const auto less = [](const std::u16string& a, const std::u16string& b) {
        return CompareNaturalW(reinterpret_cast<const unsigned short*>(a.c_str()),
                               reinterpret_cast<const unsigned short*>(b.c_str())) < 0;
    };
    std::stable_sort(texts.begin(), texts.end(), less);
    int wrong = 0;
    for (std::size_t i = 0; i + 1 < texts.size() && wrong < 5; ++i) {
        // After the sort the left text is never greater than the right one, so "not less" can only
        // mean equal.
        const int expected = less(texts[i], texts[i + 1]) ? -1 : 0;
        const int got = Sign(NaturalKey(texts[i]).compare(NaturalKey(texts[i + 1])));
        if (got != expected) {
            ++wrong;
            ADD_FAILURE() << std::hex << "units " << unsigned(texts[i][0]) << " and "
                          << unsigned(texts[i + 1][0]) << ": key order " << got;
        }
    }
}

TEST(Articles, SkipLeadingArticle) {
    // An article counts only when a space follows, so "Them" and "Ab" stay whole, and only when
    // something remains after it, so "The" and "An " do too. Skipping repeats: "A The Who" loses
    // two articles and gives "Who".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"The Beatles", u"Beatles"},
        {u"Die Toten Hosen", u"Toten Hosen"},
        {u"A Day", u"Day"},
        {u"An ", u"An "},
        {u"The", u"The"},
        {u"Eine kleine", u"kleine"},
        {u"A The Who", u"Who"},
        {u"a la carte", u"carte"},
        {u"THE END", u"END"},
        {u"Them", u"Them"},
        {u"Le ", u"Le "},
        {u"Les X", u"X"},
        {u"Eine ", u"Eine "},
        {u"A ", u"A "},
        {u"Ab", u"Ab"},
    };
    for (auto [in, out] : cases) {
        const std::u16string text(in);
        const auto* units = reinterpret_cast<const unsigned short*>(text.data());
        // The result points into `text` itself, so the string has to outlive it. The comparison
        // below reads from there up to the string's own terminator.
        const unsigned short* rest = SkipLeadingArticle(units, static_cast<unsigned>(text.size()));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rest)), out)
            << std::string(text.begin(), text.end());
    }
}

// Against Python's Unicode database: the separators (Zs, Zl, Zp), the
// controls tab to carriage return, and the format characters the player trims
// as well (zero-width space, joiners, direction marks, the byte-order mark).
TEST(CaseMapping, UnicodeSpacesMatchUnicodedata) {
    std::string listed;
    ASSERT_TRUE(kestrov::testing::RunPythonCapture(
        {"-c",
         "import unicodedata as u\n"
         "for c in range(0x110000):\n"
         "  if u.category(chr(c)) in ('Zs','Zl','Zp') or 9<=c<=13 or 0x200B<=c<=0x200F or "
         "c==0xFEFF:\n"
         "    print(c)\n"},
        listed));
    // One flag for each code point, so the loop below catches values accepted wrongly as well as
    // values refused wrongly.
    std::vector<bool> expected(0x110000, false);
    std::istringstream lines(listed);
    for (unsigned c = 0; lines >> c;) expected[c] = true;
    for (uint32_t c = 0; c < 0x110000; ++c) ASSERT_EQ(IsUnicodeSpace(c), expected[c]) << c;
    // A value beyond the last code point must be answered with false.
    EXPECT_FALSE(IsUnicodeSpace(0xFFFFFFFFu));
}

// RFC 3629's encodings; an unpaired surrogate reads as U+FFFD (EF BF BD),
// the text around it kept.
TEST(Utf16Lossy, PairsJoinAndLoneSurrogatesBecomeTheReplacement) {
    const struct {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{u'a', 0xD800, u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {{u'a', 0xDC00}, "a\xEF\xBF\xBD"},
        {{0xDC00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"", ""},
    };
    // Unlike Utf16ToUtf8, these functions never give up on a text: the reversed pair gives two
    // replacements, six bytes, one for each half.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8OfUtf16Lossy(c.units), c.utf8);
        std::vector<uint8_t> le;
        // Splits each unit low byte first, so 20AC becomes AC 20. The byte-based function is then
        // given the number of units, not of bytes; for the empty case that is 0, and the pointer
        // may be null.
        for (char16_t u : c.units) {
            le.push_back(static_cast<uint8_t>(u & 0xFF));
            le.push_back(static_cast<uint8_t>(u >> 8));
        }
        EXPECT_EQ(Utf8OfUtf16LeLossy(le.data(), c.units.size()), c.utf8);
    }
}

}  // namespace
}  // namespace ovix::mp::util
