// Text conversion against glibc's iconv, case mapping and the natural order.
#include "util/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

std::u16string Units(const WString& s) { return std::u16string(s.data, s.data + s.length()); }

// iconv's answer for UTF-8 to UTF-16LE; false when iconv refuses the input.
bool IconvUtf8To16(const std::string& in, std::u16string& out) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char> buffer(in.size() * 4 + 8);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.assign(reinterpret_cast<const char16_t*>(buffer.data()), (buffer.size() - dst_left) / 2);
    return true;
}

std::string RandomUtf8(std::mt19937& rng, size_t code_points) {
    static const std::vector<std::pair<uint32_t, uint32_t>> kRanges = {
        {0x20, 0x7E}, {0xA0, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    std::string out;
    for (size_t i = 0; i < code_points; ++i) {
        const auto& r = kRanges[rng() % kRanges.size()];
        const uint32_t c = r.first + rng() % (r.second - r.first + 1);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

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

TEST(TextConversion, LongAsciiTextUsesTheHeapAndAppends) {
    const std::string text(3000, 'x');
    WString wide = WideFromUtf8("ab");
    Utf8AppendToWide(wide, text.data(), text.size());
    EXPECT_EQ(wide.length(), 3002u);
    EXPECT_EQ(wide.data[2999], 'x');
}

TEST(TextConversion, InvalidInputChangesNothing) {
    std::string long_bad(2999, 'a');  // invalid past the stack buffer
    long_bad.push_back('\x80');
    const std::string bads[] = {"ab\xC3", "\xFF", long_bad, "\xED\xA0\x80"};
    for (const std::string& bad : bads) {
        std::u16string ref;
        EXPECT_FALSE(IconvUtf8To16(bad, ref));  // iconv refuses the same bytes
        WString wide = WideFromUtf8("keep");
        Utf8AppendToWide(wide, bad.data(), bad.size());
        EXPECT_EQ(Units(wide), u"keep");
    }
    std::string out = "keep";
    const unsigned short lone[] = {'a', 0xD800, 'b'};
    Utf16ToUtf8(out, lone, 3);
    EXPECT_EQ(out, "keep");
    const unsigned short low_first[] = {0xDC00, 0xD800};
    Utf16ToUtf8(out, low_first, 2);
    EXPECT_EQ(out, "keep");
}

TEST(TextConversion, SupplementaryPlaneBecomesASurrogatePair) {
    WString wide = WideFromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(wide.length(), 2u);
    EXPECT_EQ(wide.data[0], 0xD83D);
    EXPECT_EQ(wide.data[1], 0xDE00);
}

TEST(TextConversion, StrCopyKeepsFifteenCharacters) {
    char field[16];
    std::fill(std::begin(field), std::end(field), 'z');
    ovix::mp::StrCopy(field, "abcdefghijklmnopqrst");
    EXPECT_STREQ(field, "abcdefghijklmno");
    ovix::mp::StrCopy(field, nullptr);
    EXPECT_STREQ(field, "abcdefghijklmno");
}

TEST(CaseMapping, LowerCaseWithFinalSigma) {
    struct Case {
        const char* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {"ΟΔΟΣ ΟΔΟΣ", u"οδος οδος"},
        {"ΣΑ", u"σα"},
        {"AbC Ωmega ÀÉ", u"abc ωmega àé"},
        {"ΣΣ", u"σς"},
    };
    for (const auto& c : cases) {
        WString w = WideFromUtf8(c.in);
        MakeLowerWide(w);
        EXPECT_EQ(Units(w), std::u16string(c.out)) << c.in;
    }
}

TEST(CaseMapping, UnicodeSpaces) {
    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0xA0u, 0x1680u, 0x2000u, 0x200Fu, 0x2028u, 0x2029u,
                       0x202Fu, 0x205Fu, 0x3000u, 0xFEFFu}) {
        EXPECT_TRUE(IsUnicodeSpace(c)) << c;
    }
    for (uint32_t c : {0x08u, 0x0Eu, 0x21u, 0x85u, 0x2010u, 0x3001u}) {
        EXPECT_FALSE(IsUnicodeSpace(c)) << c;
    }
}

TEST(Splitting, PartsAndTrim) {
    struct Case {
        std::string in;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"", {}},      {",", {""}},       {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}}, {",a", {"", "a"}}, {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out{"stale"};
        SplitString(c.in, ',', out);
        EXPECT_EQ(out, c.parts) << c.in;
        std::list<std::string> list{"stale"};
        ovix::sfx::util::SplitToList(c.in, ',', list);
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.parts);
    }
    const std::pair<std::string, std::string> trims[] = {{"/", ""}, {"//", "/"}, {"abc//", "abc"},
                                                         {"", ""},  {"xx", "x"}, {"x", "x"}};
    for (auto [in, out] : trims) {
        std::string s = in;
        TrimRight(s, in == "x" ? 'y' : (in == "xx" ? 'x' : '/'));
        EXPECT_EQ(s, out) << in;
    }
}

TEST(NoCaseTests, SuffixAndWordInFileName) {
    EXPECT_TRUE(EndsWithNoCase("Cover.JPG", ".jpg"));
    EXPECT_FALSE(EndsWithNoCase("Cover.JPG", ""));
    EXPECT_FALSE(EndsWithNoCase("a", "ba"));
    EXPECT_TRUE(EndsWithNoCase("x.FLAC", "flacx", 4));  // only the first 4 of the suffix
    const std::string a = "/music/FFront.png";
    EXPECT_EQ(FindWordInFileName(a.c_str(), a.size(), "front", '/'), 12);
    const std::string b = "/front/x.png";
    EXPECT_EQ(FindWordInFileName(b.c_str(), b.size(), "front", '/'), -1);
}

class ArticleOption : public IPlayerContext {
public:
    bool ignore = false;
    bool GetOption(EPlayerOption option) override {
        return option == EPlayerOption::IgnoreArticles && ignore;
    }
};

TEST(SortLetter, LeadingArticles) {
    ArticleOption player;
    SetPlayerContext(&player);
    EXPECT_EQ(GetSortLetter(WideFromUtf8("The Beatles")), 'T');
    EXPECT_EQ(GetSortLetter(WString()), 0);
    player.ignore = true;
    const std::pair<const char*, char> cases[] = {
        {"The Beatles", 'B'}, {"A la carte", 'c'}, {"the ", 't'}, {"an Ode", 'O'},
        {"Eine Kleine", 'K'}, {"Les Mis", 'M'},    {"a ", 'a'},   {"Abba", 'A'},
    };
    for (auto [title, letter] : cases) {
        EXPECT_EQ(GetSortLetter(WideFromUtf8(title)), letter) << title;
    }
    SetPlayerContext(nullptr);
}

TEST(NaturalOrder, Examples) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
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
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.expected);
    }
}

// Sorting relies on a strict weak ordering: irreflexive, antisymmetric,
// transitive, with a transitive equivalence.
TEST(NaturalOrder, IsAStrictWeakOrderingOverRandomNames) {
    std::mt19937 rng(11);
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
            for (const auto& c : names) {
                const int ab = cmp(a, b);
                const int bc = cmp(b, c);
                if (ab < 0 && bc < 0) {
                    ASSERT_LT(cmp(a, c), 0) << a << " < " << b << " < " << c;
                }
                if (ab == 0 && bc == 0) {
                    ASSERT_EQ(cmp(a, c), 0) << a << " = " << b << " = " << c;
                }
                if (ab == 0 && bc < 0) {
                    ASSERT_LT(cmp(a, c), 0) << a << " = " << b << " < " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ovix::mp::util
