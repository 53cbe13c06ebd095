// Case mapping against the Unicode character database, white space, trimming, splitting,
// case-insensitive equality, prefix and suffix tests, and text lengths.

#include "oxalib/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/fstring.h"

namespace {

using u16 = unsigned short;

// Unicode data as Debian's unicode-data package installs it (a newer edition than the one
// the tables follow; the test keeps only what 4.1 had).
const char* const kUnicodeDir = "/usr/share/unicode";

std::vector<std::vector<std::string>> read_records(const std::string& name) {
    std::ifstream in(std::string(kUnicodeDir) + "/" + name);
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, ';')) {
            const auto a = f.find_first_not_of(' ');
            const auto b = f.find_last_not_of(' ');
            fields.push_back(a == std::string::npos ? "" : f.substr(a, b - a + 1));
        }
        out.push_back(fields);
    }
    return out;
}

std::uint32_t hex(const std::string& s) {
    return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

struct UnicodeReference {
    std::vector<int> age = std::vector<int>(0x110000, 9999);  // major * 100 + minor
    std::map<std::uint32_t, std::uint32_t> fold_c;
    std::map<std::uint32_t, std::uint32_t> fold_s;
    std::map<std::uint32_t, std::uint32_t> upper;  // simple uppercase

    bool in_4_1(std::uint32_t c) const { return c < age.size() && age[c] <= 401; }

    // Read once for the whole test program.
    static const UnicodeReference& get() {
        static const UnicodeReference r = load();
        return r;
    }

    static UnicodeReference load() {
        UnicodeReference r;
        for (const auto& f : read_records("DerivedAge.txt")) {
            const auto dots = f[0].find("..");
            const std::uint32_t lo = hex(f[0].substr(0, dots));
            const std::uint32_t hi = dots == std::string::npos ? lo : hex(f[0].substr(dots + 2));
            const int major = std::atoi(f[1].c_str());
            const int minor = std::atoi(f[1].substr(f[1].find('.') + 1).c_str());
            for (std::uint32_t c = lo; c <= hi; ++c) r.age[c] = major * 100 + minor;
        }
        for (const auto& f : read_records("CaseFolding.txt")) {
            if (f[1] == "C") r.fold_c[hex(f[0])] = hex(f[2]);
            if (f[1] == "S") r.fold_s[hex(f[0])] = hex(f[2]);
        }
        for (const auto& f : read_records("UnicodeData.txt")) {
            if (f.size() > 12 && !f[12].empty()) r.upper[hex(f[0])] = hex(f[12]);
        }
        return r;
    }
};

// Identity for every code point, except where `pairs` says otherwise.
std::vector<std::uint32_t> dense(const std::map<std::uint32_t, std::uint32_t>& pairs) {
    std::vector<std::uint32_t> out(0x110000);
    for (std::uint32_t cp = 0; cp < out.size(); ++cp) out[cp] = cp;
    for (const auto& [from, to] : pairs) out[from] = to;
    return out;
}

// Every code point: the status-C folding of the characters that 4.1 had (both ends of the
// pair in 4.1) plus the Greek pairs of status S; the one status-C mapping that changed since
// 4.1 is U+0241, which folded to U+0294 before U+0242 was added.
TEST(CaseMapping, LowerMatchesUnicode41Folding) {
    const UnicodeReference& u = UnicodeReference::get();
    ASSERT_GT(u.fold_c.size(), 1000u) << "unicode-data is not installed";
    std::map<std::uint32_t, std::uint32_t> expected;
    for (const auto& [c, l] : u.fold_c) {
        if (u.in_4_1(c) && u.in_4_1(l)) expected[c] = l;
    }
    EXPECT_EQ(u.fold_c.at(0x0241), 0x0242u);  // the later mapping, replaced here
    expected[0x0241] = 0x0294;
    EXPECT_EQ(expected.size(), 878u);
    std::size_t greek = 0;
    for (const auto& [c, l] : u.fold_s) {
        if (u.in_4_1(c)) {
            expected[c] = l;
            ++greek;
        }
    }
    EXPECT_EQ(greek, 27u);
    const std::vector<std::uint32_t> want = dense(expected);
    std::size_t wrong = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto got =
            static_cast<std::uint32_t>(oxa::strings::char_to_lower(static_cast<std::int32_t>(cp)));
        if (got != want[cp] && wrong++ < 10) {
            ADD_FAILURE() << std::hex << "U+" << cp << " gives " << got << ", expected "
                          << want[cp];
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The capital of every folded letter is its simple uppercase mapping in the Unicode data
// (which drops the 21 capitals whose letter has a capital of its own, such as U+212A KELVIN
// SIGN for "k"); U+0294 maps back to U+0241 as in 4.1.
TEST(CaseMapping, UpperMatchesUnicodeData) {
    const UnicodeReference& u = UnicodeReference::get();
    ASSERT_GT(u.upper.size(), 1000u) << "unicode-data is not installed";
    std::map<std::uint32_t, std::uint32_t> expected;
    for (const auto& [c, l] : u.fold_c) {
        if (u.in_4_1(c) && u.in_4_1(l)) expected[l] = u.upper.at(l);
    }
    expected[0x0294] = 0x0241;
    for (const auto& [c, l] : u.fold_s) {
        if (u.in_4_1(c)) expected[l] = u.upper.at(l);
    }
    EXPECT_EQ(expected.size(), 857u + 27u);
    const std::vector<std::uint32_t> want = dense(expected);
    std::size_t wrong = 0;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto got =
            static_cast<std::uint32_t>(oxa::strings::char_to_upper(static_cast<std::int32_t>(cp)));
        if (got != want[cp] && wrong++ < 10) {
            ADD_FAILURE() << std::hex << "U+" << cp << " gives " << got << ", expected "
                          << want[cp];
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(CaseMapping, NamedCases) {
    EXPECT_EQ(oxa::strings::char_to_lower(0x41), 0x61);
    EXPECT_EQ(oxa::strings::char_to_lower(0x130), 0x130);
    EXPECT_EQ(oxa::strings::char_to_lower(0x1F88), 0x1F80);
    EXPECT_EQ(oxa::strings::char_to_lower(0xB5), 0x3BC);
    EXPECT_EQ(oxa::strings::char_to_lower(0x10427), 0x1044F);
    EXPECT_EQ(oxa::strings::char_to_upper(0x3BC), 0x39C);
    EXPECT_EQ(oxa::strings::char_to_upper(0x1F80), 0x1F88);
    EXPECT_EQ(oxa::strings::char_to_upper(0x73), 0x53);
    EXPECT_EQ(oxa::strings::char_to_upper(0x6B), 0x4B);
    EXPECT_EQ(oxa::strings::char_to_lower(-5), -5);
    EXPECT_EQ(oxa::strings::char_to_upper(INT32_MIN), INT32_MIN);
}

TEST(WhiteSpace, Predicate) {
    std::vector<std::int32_t> spaces = {9,      10,     11,     12,     13,     32,     160,
                                        0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (std::int32_t c = 0x2000; c <= 0x200F; ++c) spaces.push_back(c);
    for (std::int32_t c = -2; c < 0x11000; ++c) {
        const bool expected = std::find(spaces.begin(), spaces.end(), c) != spaces.end();
        ASSERT_EQ(oxa::strings::is_space(c), expected) << std::hex << c;
    }
    EXPECT_FALSE(oxa::strings::is_space(0x85));
}

TEST(WhiteSpace, Trim) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b \t\r\n", "a b"}, {"\v\fx", "x"}, {"x", "x"}, {"   ", ""}, {"", ""},
        {"\xA0x", "\xA0x"},  // 8-bit text: no-break space bytes stay
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(oxa::strings::trim(s), c.out);
        oxa::strings::fstring<char> f;
        f.assign(c.in, std::strlen(c.in));
        f.trim();
        EXPECT_EQ(std::string(f.c_str()), c.out);
        if (*c.out == 0 && *c.in != 0) {
            EXPECT_EQ(f.data, nullptr);  // white space only: freed
            EXPECT_EQ(f.size, 0u);
        } else if (*c.in != 0) {
            EXPECT_EQ(f.size, std::strlen(c.out) + 1);
        }
    }
    // 16-bit text uses the whole white-space set.
    oxa::strings::fstring<u16> w;
    const u16 text[] = {0x00A0, 0x3000, 'x', 0x2009, 'y', 0xFEFF, 0x200B};
    w.assign(text, 7);
    w.trim();
    ASSERT_EQ(w.length(), 3u);
    EXPECT_EQ(w.data[0], 'x');
    EXPECT_EQ(w.data[1], 0x2009);
    EXPECT_EQ(w.data[2], 'y');
    const u16 blank[] = {' '};
    w.assign(blank, 1);
    w.trim();
    EXPECT_EQ(w.data, nullptr);
}

TEST(TextHelpers, Split) {
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"", {}},
        {"abc", {"abc"}},
        {",", {""}},
        {",,", {"", ""}},
        {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out = {"stale"};
        EXPECT_EQ(oxa::strings::split(c.text, ',', out), c.pieces) << c.text;
    }
}

std::vector<std::string> SplitRanges(const char* text) {
    std::vector<std::pair<const char*, const char*>> ranges;
    oxa::strings::split_to_ranges(text, ' ', ranges);
    std::vector<std::string> out;
    for (const auto& r : ranges) out.emplace_back(r.first, r.second);
    return out;
}

TEST(TextHelpers, SplitToRangesPointsIntoTheText) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitRanges("a bc d"), (V{"a", "bc", "d"}));
    EXPECT_EQ(SplitRanges("a  b"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitRanges("a "), (V{"a"}));
    EXPECT_EQ(SplitRanges(" a"), (V{"", "a"}));
    EXPECT_EQ(SplitRanges(""), V{});
    EXPECT_EQ(SplitRanges(nullptr), V{});

    const unsigned short wide[] = {'1', ' ', ' ', '2', ' ', 0};
    std::vector<std::pair<const unsigned short*, const unsigned short*>> ranges;
    oxa::strings::split_to_ranges(wide, static_cast<unsigned short>(' '), ranges);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].first, wide);
    EXPECT_EQ(ranges[1].first, ranges[1].second);
    EXPECT_EQ(ranges[2].first, wide + 3);
    EXPECT_EQ(ranges[2].second, wide + 4);
}

TEST(TextHelpers, CaseInsensitiveEquality) {
    EXPECT_TRUE(oxa::strings::equal_no_case_n("SSE4.2", "sse4.2", 6));
    EXPECT_FALSE(oxa::strings::equal_no_case_n("SSE4.2", "sse4.2x", 0));
    EXPECT_TRUE(oxa::strings::equal_no_case_n("abc", "ABD", 2));
    EXPECT_FALSE(oxa::strings::equal_no_case_n("abc", "ABD", 3));
    EXPECT_TRUE(oxa::strings::equal_no_case_n("ab", "AB", 10));  // both end together
    EXPECT_FALSE(oxa::strings::equal_no_case_n("ab", "ABC", 10));
    EXPECT_FALSE(oxa::strings::equal_no_case_n("ab", nullptr, 2));
    const std::string s = "same";
    EXPECT_TRUE(oxa::strings::equal_no_case_n(s, s.c_str(), 0));
    EXPECT_FALSE(oxa::strings::equal_no_case_n("\xC3\x84", "\xC3\xA4", 2));  // bytes never fold

    EXPECT_TRUE(oxa::strings::equals_nocase(nullptr, nullptr));
    EXPECT_FALSE(oxa::strings::equals_nocase(nullptr, "x"));
    EXPECT_FALSE(oxa::strings::equals_nocase("x", nullptr));
    EXPECT_TRUE(oxa::strings::equals_nocase("Hello World", "hELLO wORLD"));
    EXPECT_FALSE(oxa::strings::equals_nocase("Hello", "Hello!"));
    EXPECT_FALSE(oxa::strings::equals_nocase("[", "{"));  // only letters fold
}

struct AffixCase {
    const char* text;
    const char* affix;
    bool starts;  // starts_with_nocase
    bool ends;    // ends_with_nocase
};

TEST(TextHelpers, PrefixAndSuffixIgnoringAsciiCase) {
    const AffixCase cases[] = {
        {"HTTP://host/x.MP3", "http://", true, false},
        {"Cover.JPG", ".jpg", false, true},
        {"libPlugin_x.so", "LIBPLUGIN", true, false},
        {"abc", "", true, true},  // an empty affix is in every text
        {"", "", true, true},
        {"ab", "abc", false, false},  // longer than the text
        {"abc", "abc", true, true},
        {"[x]", "{X}", false, false},                // only letters fold
        {"\xC3\x84rger", "\xC3\xA4", false, false},  // UTF-8 bytes never fold
        {"caf\xC3\x89", "\xC3\xA9", false, false},
    };
    for (const AffixCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(oxa::strings::starts_with_nocase(c.text, c.affix), c.starts);
        EXPECT_EQ(oxa::strings::ends_with_nocase(c.text, c.affix), c.ends);
    }
    // A zero byte inside the views is a character like any other.
    EXPECT_TRUE(
        oxa::strings::starts_with_nocase(std::string_view("A\0b", 3), std::string_view("a\0B", 3)));
    EXPECT_FALSE(oxa::strings::ends_with_nocase(std::string_view("x\0", 2), "x"));
}

// Every pair of bytes against the C library's tolower in the "C" locale, which folds ASCII
// letters only.
TEST(TextHelpers, AsciiFoldingMatchesTolower) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string ta(1, static_cast<char>(a)), tb(1, static_cast<char>(b));
            const bool want = std::tolower(a) == std::tolower(b);
            ASSERT_EQ(oxa::strings::starts_with_nocase(ta, tb), want) << a << " " << b;
            ASSERT_EQ(oxa::strings::ends_with_nocase("x" + ta, tb), want) << a << " " << b;
        }
    }
}

// Every pair of Latin-1 bytes against the Unicode case folding: two bytes match when their
// characters fold to the same one.
TEST(TextHelpers, Latin1FoldingMatchesUnicode) {
    const UnicodeReference& u = UnicodeReference::get();
    ASSERT_GT(u.fold_c.size(), 1000u) << "unicode-data is not installed";
    auto fold = [&](std::uint32_t c) {
        const auto it = u.fold_c.find(c);
        return it == u.fold_c.end() ? c : it->second;
    };
    std::size_t pairs = 0;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::string ta(1, static_cast<char>(a)), tb(1, static_cast<char>(b));
            const bool want = fold(a) == fold(b);
            pairs += want && a != b;
            ASSERT_EQ(oxa::strings::starts_with_nocase_latin1(ta + "x", tb), want) << a << " " << b;
            ASSERT_EQ(oxa::strings::ends_with_nocase_latin1("x" + ta, tb), want) << a << " " << b;
        }
    }
    EXPECT_EQ(pairs, 2u * (26 + 30));  // ASCII letters, then U+00C0-U+00DE less U+00D7
    EXPECT_TRUE(oxa::strings::ends_with_nocase_latin1("Caf\xC9", "\xE9"));
    EXPECT_TRUE(oxa::strings::ends_with_nocase_latin1("Sans Bold", ""));
    EXPECT_FALSE(oxa::strings::ends_with_nocase_latin1("Sans", "DejaVu Sans"));
    EXPECT_TRUE(oxa::strings::starts_with_nocase_latin1("/M\xDCsik/a", "/m\xFCsik"));
    EXPECT_FALSE(oxa::strings::starts_with_nocase_latin1("/m", "/m\xFCsik"));
}

// Every UTF-16 unit against each ASCII letter: a match exactly when the unit's character
// folds to that letter in the Unicode case folding of the characters 4.1 had (which brings in
// U+017F LONG S and U+212A KELVIN SIGN).
TEST(TextHelpers, Utf16PrefixFoldsEveryCharacter) {
    const UnicodeReference& u = UnicodeReference::get();
    ASSERT_GT(u.fold_c.size(), 1000u) << "unicode-data is not installed";
    std::size_t beyond_ascii = 0;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const auto it = u.fold_c.find(unit);
        const std::uint32_t folded = it != u.fold_c.end() && u.in_4_1(unit) ? it->second : unit;
        const u16 text[] = {static_cast<u16>(unit)};
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            const char capital = static_cast<char>(letter - 32);
            const bool want = folded == static_cast<std::uint32_t>(letter);
            beyond_ascii += want && unit >= 0x80;
            ASSERT_EQ(
                oxa::strings::starts_with_nocase_utf16(text, 1, std::string_view(&capital, 1)),
                want)
                << std::hex << unit << " " << letter;
        }
    }
    EXPECT_EQ(beyond_ascii, 2u);
    const u16 kelvin[] = {0x212A, 'E', 'Y', 'S'};
    EXPECT_TRUE(oxa::strings::starts_with_nocase_utf16(kelvin, 4, "key"));
    EXPECT_FALSE(oxa::strings::starts_with_nocase_utf16(kelvin, 2, "key"));  // shorter
    EXPECT_TRUE(oxa::strings::starts_with_nocase_utf16(nullptr, 0, ""));
}

// Word-at-a-time lengths against the standard ones, at every alignment and length near a
// word boundary, with bytes that look like zeros to a careless bit trick.
TEST(TextHelpers, Lengths) {
    std::mt19937 rng(9);
    alignas(16) char bytes[96];
    alignas(16) u16 units[96];
    alignas(16) std::uint32_t words[96];
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t n = 0; n < 40; ++n) {
            for (std::size_t i = 0; i < 96; ++i) {
                bytes[i] = static_cast<char>(rng() % 2 ? 0x80 + rng() % 128 : 1 + rng() % 255);
                units[i] =
                    static_cast<u16>(rng() % 2 ? 0x8000 + rng() % 0x8000 : 1 + rng() % 0xFFFF);
                words[i] = rng() % 2 ? 0x80000000u + rng() % 0x7FFFFFFFu : 1 + rng() % 0xFFFFFFFEu;
            }
            bytes[start + n] = 0;
            units[start + n] = 0;
            words[start + n] = 0;
            EXPECT_EQ(oxa::strings::length(bytes + start), std::strlen(bytes + start));
            EXPECT_EQ(oxa::strings::length_u16(units + start),
                      std::char_traits<char16_t>::length(
                          reinterpret_cast<const char16_t*>(units + start)));
            EXPECT_EQ(oxa::strings::length_u32(words + start), n);
        }
    }
    EXPECT_EQ(oxa::strings::length(""), 0u);
}

}  // namespace
