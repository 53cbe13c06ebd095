// UTF-8, UTF-16 and the legacy code pages against glibc's iconv.

#include "oxalib/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "oxalib/fstring.h"

namespace {

using oxa::strings::fstring;
using u16string = std::basic_string<unsigned short>;

// One iconv conversion descriptor.
class iconv_converter {
public:
    // iconv_open takes the target encoding first and the source second. A failed open leaves the
    // value -1 in cd_, so callers test ok() before the first conversion.
    iconv_converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~iconv_converter() {
        // A failed open left nothing to close, and -1 is not a descriptor that iconv_close
        // accepts.
        if (ok()) iconv_close(cd_);
    }
    // A copy would hold the same descriptor, and the two destructors would close it twice.
    iconv_converter(const iconv_converter&) = delete;
    iconv_converter& operator=(const iconv_converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The converted bytes, or false when the input has an invalid or incomplete sequence.
    bool convert(const std::string& in, std::string* out) {
        // Puts the descriptor back in its initial state, so that a character held back by an
        // earlier conversion cannot leak into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv wants a pointer to non-const char and moves it along as it reads, hence the
        // writable copy.
        std::vector<char> src(in.begin(), in.end());
        // Four bytes out for each byte in covers the conversions used here: one ASCII byte becomes
        // two bytes of UTF-16, and a two-byte unit at most three bytes of UTF-8. The extra 16
        // leave room for what the flush adds.
        std::vector<char> dst(in.size() * 4 + 16);
        char* ip = src.data();
        size_t il = src.size();
        char* op = dst.data();
        size_t ol = dst.size();
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
        // Pages that combine characters hold the last one back until the flush.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
        // Both iconv calls advanced op, so the text runs from the start of dst up to op.
        out->assign(dst.data(), op);
        return true;
    }

private:
    iconv_t cd_;
};

// Joins little-endian byte pairs into units: 3C D8 gives 0x3C | 0xD8 << 8 = 0xD83C. The casts to
// unsigned char matter because a negative char such as 0xD8 would otherwise fill the upper bits
// with ones.
u16string units_of(const std::string& utf16le) {
    u16string u;
    // Testing i + 1 leaves out an odd last byte and also copes with an empty string, where size()
    // - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2)
        u.push_back(static_cast<unsigned short>(static_cast<unsigned char>(utf16le[i]) |
                                                (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
    return u;
}

std::string bytes_of(const u16string& units) {
    std::string s;
    for (unsigned short u : units) {
        // Low byte first, the inverse of units_of: 0xD83C becomes 3C D8.
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

u16string utf16_text_of(const fstring<unsigned short>& s) {
    // The explicit length keeps zero units inside the text; random_utf16 can produce U+0000.
    return u16string(s.c_str(), s.length());
}

u16string decode(std::int32_t page, const std::string& bytes) {
    // The page is a setting outside the string, so it has to be chosen before assign_codepage
    // reads it. Afterwards it is set to 3 whatever it was before, and the tests rely on that as
    // their resting value.
    oxa::strings::set_codepage(page);
    fstring<unsigned short> s;
    s.assign_codepage(bytes.data(), bytes.size());
    oxa::strings::set_codepage(3);
    return utf16_text_of(s);
}

// Random code points across all planes (no surrogates), as UTF-16.
u16string random_utf16(std::mt19937& gen, int n) {
    // The result has n code points but between n and 2n units, since those above U+FFFF take two.
    u16string u;
    for (int i = 0; i < n; ++i) {
        std::uint32_t cp;
        // The four cases are the code points that need one, two, three and four bytes in UTF-8, so
        // each length turns up equally often. A plain random code point would rarely be a short
        // one.
        switch (gen() % 4) {
            case 0:
                cp = gen() % 0x80;
                break;
            case 1:
                cp = 0x80 + gen() % (0x800 - 0x80);
                break;
            case 2:
                cp = 0x800 + gen() % (0x10000 - 0x800);
                break;
            default:
                cp = 0x10000 + gen() % 0x100000;
                break;
        }
        // Moves the surrogate range down onto ordinary characters, 0xD800 to 0xC800 and 0xDFFF to
        // 0xCFFF, which still take three bytes in UTF-8.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x1000;
        if (cp > 0xFFFF) {
            // For U+1F3B5, 0xF3B5 >> 10 is 0x3C, which gives the high surrogate 0xD83C; the low
            // ten bits, 0x3B5, give 0xDFB5. The low half needs no subtraction because 0x10000 has
            // none of those bits set.
            u.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
            u.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            u.push_back(static_cast<unsigned short>(cp));
        }
    }
    return u;
}

TEST(Utf, RoundTripsAgainstIconv) {
    iconv_converter to8("UTF-8", "UTF-16LE"), to16("UTF-16LE", "UTF-8");
    ASSERT_TRUE(to8.ok() && to16.ok());
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 gen(5);
    for (int round = 0; round < 300; ++round) {
        const u16string units = random_utf16(gen, 1 + round % 40);
        std::string utf8, utf16le;
        ASSERT_TRUE(to8.convert(bytes_of(units), &utf8));
        ASSERT_TRUE(to16.convert(utf8, &utf16le));
        // Checks the reference against itself first: a failure here points at iconv or the helpers
        // above, not at fstring.
        ASSERT_EQ(units_of(utf16le), units);

        fstring<char> s8;
        s8.assign_utf16(units.data(), units.size());
        EXPECT_EQ(std::string(s8.c_str(), s8.length()), utf8);
        // size counts the terminator as well, unlike length().
        EXPECT_EQ(s8.size, utf8.size() + 1);

        fstring<unsigned short> s16;
        EXPECT_TRUE(s16.assign_utf8(utf8.data(), utf8.size()));
        EXPECT_EQ(utf16_text_of(s16), units);

        // Valid UTF-8 decodes as such whatever the code page.
        EXPECT_EQ(decode(13, utf8), units);

        fstring<char> appended;
        appended.assign("ab", 2);
        appended.append_utf16(units.data(), units.size());
        EXPECT_EQ(std::string(appended.c_str(), appended.length()), "ab" + utf8);
    }
}

TEST(Utf, InvalidInputEmptiesTheString) {
    iconv_converter to16("UTF-16LE", "UTF-8");
    const std::string bad_utf8[] = {
        "\x80",              // lone trail byte
        "a\xC3",             // truncated
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate code point
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xFF",
    };
    for (const std::string& bad : bad_utf8) {
        std::string ignored;
        // Confirms that the reference rejects the bytes too, so the list holds no case that is in
        // fact valid.
        EXPECT_FALSE(to16.convert(bad, &ignored)) << "iconv accepts the case";
        fstring<unsigned short> s;
        const unsigned short xy[] = {'x', 'y'};
        // The string starts out filled, so the null data and zero size below show that a failed
        // assignment also discards the old text.
        s.assign(xy, 2);
        EXPECT_FALSE(s.assign_utf8(bad.data(), bad.size()));
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.size, 0u);
    }
    fstring<unsigned short> s;
    EXPECT_FALSE(s.assign_utf8(nullptr, 3));
    EXPECT_FALSE(s.assign_utf8("", 0));

    // In order: a high surrogate at the end, a low one with no high before it, a high one followed
    // by a letter, and a pair in the wrong order.
    const u16string bad_utf16[] = {{0xD800}, {0x41, 0xDC00}, {0xD83C, 0x41}, {0xDFB5, 0xD83C}};
    for (const u16string& bad : bad_utf16) {
        fstring<char> t;
        t.assign("keep", 4);
        t.append_utf16(bad.data(), bad.size());
        EXPECT_EQ(std::string(t.c_str()), "keep");  // nothing appended
        t.assign_utf16(bad.data(), bad.size());
        EXPECT_EQ(t.data, nullptr);
        EXPECT_EQ(t.size, 0u);
    }
}

TEST(Utf, AstralCharactersBecomeSurrogatePairs) {
    fstring<unsigned short> s;
    EXPECT_TRUE(s.assign_utf8("\xF0\x9F\x8E\xB5", 4));
    EXPECT_EQ(utf16_text_of(s), (u16string{0xD83C, 0xDFB5}));
    // length() counts units, not characters: two characters of two units each.
    EXPECT_TRUE(s.assign_utf8("\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5", 8));
    EXPECT_EQ(s.length(), 4u);
}

TEST(Codepage, SingleBytePagesMatchIconvAndKeepUndefinedBytes) {
    // The index is the page number passed to decode, so the order of the names must not change:
    // page 0 is CP874 and page 3 is CP1252.
    const char* names[] = {"CP874",  "CP1250", "CP1251", "CP1252", "CP1253",
                           "CP1254", "CP1255", "CP1256", "CP1257", "CP1258"};
    for (int page = 0; page < 10; ++page) {
        iconv_converter conv("UTF-16LE", names[page]);
        ASSERT_TRUE(conv.ok()) << names[page];
        int defined = 0;
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string byte(1, static_cast<char>(b));
            // One byte from 0x80 up is not valid UTF-8 by itself, so the page decides the result.
            const u16string ours = decode(page, byte);
            ASSERT_EQ(ours.size(), 1u);
            std::string ref;
            if (conv.convert(byte, &ref)) {
                ++defined;
                EXPECT_EQ(ours, units_of(ref)) << names[page] << " byte " << b;
            } else {
                // Where iconv has no character, the byte value itself is expected as the unit.
                EXPECT_EQ(ours[0], b) << names[page] << " byte " << b;
            }
        }
        // Guards the loop itself: if iconv refused nearly all of the 128 bytes, hardly any would
        // have been compared with it.
        EXPECT_GT(defined, 96) << names[page];
    }
    // ASCII, control bytes included, passes through.
    EXPECT_EQ(decode(3, "a\n\x7f\xE9"), (u16string{'a', '\n', 0x7F, 0xE9}));
    // The same byte on two pages shows that the setting takes effect.
    EXPECT_EQ(decode(2, "\xE9"), u16string{0x0439});
    EXPECT_EQ(decode(3, "\xE9"), u16string{0x00E9});
    EXPECT_EQ(decode(2, "\xC3\xA9"), u16string{0x00E9});  // valid UTF-8 wins
}

// The byte ranges include both ends. Leads are listed in several ranges to leave out the rows
// between them.
struct double_byte_case {
    std::int32_t page;
    const char* iconv_name;
    std::vector<std::pair<int, int>> leads;
    std::vector<std::pair<int, int>> trails;
};

TEST(Codepage, DoubleBytePagesMatchIconv) {
    const double_byte_case cases[] = {
        {11, "EUC-KR", {{0xA1, 0xAC}, {0xB0, 0xC8}, {0xCA, 0xFD}}, {{0xA1, 0xFE}}},
        {12, "EUC-JP", {{0xA1, 0xA8}, {0xB0, 0xF4}}, {{0xA1, 0xFE}}},
        {13, "BIG5", {{0xA1, 0xC7}, {0xC9, 0xF9}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
        {14, "EUC-CN", {{0xA1, 0xA9}, {0xB0, 0xF7}}, {{0xA1, 0xFE}}},
    };
    for (const auto& c : cases) {
        iconv_converter conv("UTF-16LE", c.iconv_name);
        ASSERT_TRUE(conv.ok());
        int compared = 0;
        for (auto [lead_lo, lead_hi] : c.leads) {
            for (int lead = lead_lo; lead <= lead_hi; ++lead) {
                for (auto [trail_lo, trail_hi] : c.trails) {
                    for (int trail = trail_lo; trail <= trail_hi; ++trail) {
                        const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                        // A final 0xFF keeps even pairs that happen to be UTF-8 on the code page.
                        const u16string ours = decode(c.page, pair + "\xFF");
                        std::string ref;
                        // Cells that iconv does not define are left out of the comparison, so
                        // nothing is claimed here about what they decode to.
                        if (!conv.convert(pair, &ref)) continue;
                        const u16string theirs = units_of(ref);
                        if (theirs.size() != 1 || (theirs[0] >= 0xE000 && theirs[0] <= 0xF8FF))
                            continue;  // not one standard character
                        ++compared;
                        // The second unit comes from the added 0xFF, so the pair itself must yield
                        // exactly one.
                        ASSERT_EQ(ours, (u16string{theirs[0], 0xFFFD}))
                            << c.iconv_name << " " << std::hex << lead << " " << trail;
                    }
                }
            }
        }
        EXPECT_GT(compared, 6800) << c.iconv_name;  // JIS X 0208 has the fewest: 6879
    }
}

// Number of cells that decode to a character, over leads [lo, hi] and EUC trails.
int euc_defined(std::int32_t page, int lo, int hi) {
    int n = 0;
    for (int lead = lo; lead <= hi; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const u16string u = decode(
                page, std::string{static_cast<char>(lead), static_cast<char>(trail), '\xFF'});
            // A cell counts when it gives one character plus the U+FFFD of the added 0xFF. An
            // undefined cell shows U+FFFD in first place or another length.
            n += u.size() == 2 && u[0] != 0xFFFD;
        }
    return n;
}

TEST(Codepage, TablesHoldTheStandardsCharacterRows) {
    // A row has 94 trails, 0xA1 to 0xFE. The 25 rows here are full, 25 * 94 = 2350, as are the 52
    // of the next line, 52 * 94 = 4888.
    EXPECT_EQ(euc_defined(11, 0xB0, 0xC8), 2350);  // KS X 1001 Hangul
    EXPECT_EQ(euc_defined(11, 0xCA, 0xFD), 4888);  // KS X 1001 Hanja
    // 72 rows would hold 6768 cells; five are empty.
    EXPECT_EQ(euc_defined(14, 0xB0, 0xF7), 6763);  // GB 2312 Hanzi (row 0xD7 ends early)
    EXPECT_EQ(euc_defined(12, 0xB0, 0xF4), 6355);  // JIS X 0208 kanji, both levels
    int big5_level2 = 0;
    for (int lead = 0xC9; lead <= 0xF9; ++lead)
        for (int trail : {0x40, 0x7E, 0xA1, 0xD5, 0xFE}) {
            if (lead == 0xF9 && trail > 0xD5) continue;
            const u16string u =
                decode(13, std::string{static_cast<char>(lead), static_cast<char>(trail), '\xFF'});
            big5_level2 += u.size() == 2 && u[0] != 0xFFFD;
        }
    EXPECT_EQ(big5_level2, 49 * 5 - 1);  // every sampled cell of the second level is used
}

TEST(Codepage, DoubleByteRules) {
    // These pairs begin with a byte that cannot start a UTF-8 sequence, so they reach the page
    // without an added 0xFF.
    EXPECT_EQ(decode(14, "\xB0\xA1"), u16string{0x554A});
    EXPECT_EQ(decode(11, "\xB0\xA1"), u16string{0xAC00});
    EXPECT_EQ(decode(12, "\xB0\xA1"), u16string{0x4E9C});
    EXPECT_EQ(decode(13, "\xA4\x40"), u16string{0x4E00});
    // Control bytes become "?" in double-byte pages, other ASCII passes.
    EXPECT_EQ(decode(11, "a\n\x7f\xFF"), (u16string{'a', '?', '?', 0xFFFD}));
    // A lead byte at the very end is dropped.
    EXPECT_EQ(decode(14, "a\xFF\xB0"), (u16string{'a', 0xFFFD}));
    // A lead with a trail outside the cell range gives U+FFFD and the trail decodes on its own;
    // so does a high byte that is no lead.
    EXPECT_EQ(decode(14,
                     "\xB0"
                     "A"
                     "\xFF"),
              (u16string{0xFFFD, 'A', 0xFFFD}));
    EXPECT_EQ(decode(11, "\xB0\x5B\xFF"), (u16string{0xFFFD, 0x5B, 0xFFFD}));
    // 0x3F lies one below 0x40, the lowest trail of this page.
    EXPECT_EQ(decode(13, "\xA4\x3F\xFF"), (u16string{0xFFFD, '?', 0xFFFD}));
    EXPECT_EQ(decode(13, "\x80\xFF"), (u16string{0xFFFD, 0xFFFD}));
    // No code page, or an unknown one: nothing.
    for (std::int32_t page : {10, 15, -1}) {
        oxa::strings::set_codepage(page);
        fstring<unsigned short> s;
        s.assign_codepage("\xE9\xFF", 2);
        EXPECT_TRUE(s.empty()) << page;
    }
    oxa::strings::set_codepage(3);
    EXPECT_EQ(oxa::strings::get_codepage(), 3);
}

TEST(Codepage, EmptyAndNullTexts) {
    fstring<unsigned short> s;
    s.assign_codepage("", 0);
    EXPECT_NE(s.data, nullptr);  // an empty text keeps a one-unit buffer
    EXPECT_EQ(s.size, 1u);
    // The buffer from the empty text is still there, so this also shows that a null text releases
    // it, whatever length is given.
    s.assign_codepage(nullptr, 5);
    EXPECT_EQ(s.data, nullptr);
    fstring<char> t;
    t.assign_utf16(nullptr, 3);
    EXPECT_EQ(t.data, nullptr);
}

}  // namespace
