// Owned strings, number readers and number texts.

#include "oxalib/fstring.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "oxalib/format.h"
#include "oxalib/memory.h"

namespace {

using oxa::strings::fstring;
using u16 = unsigned short;

std::string text_of(const fstring<char>& s) { return std::string(s.c_str(), s.length()); }

std::u16string text_of(const fstring<u16>& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.c_str()), s.length());
}

std::vector<u16> wide(const char* ascii) {
    std::vector<u16> out;
    for (; *ascii; ++ascii) out.push_back(static_cast<unsigned char>(*ascii));
    out.push_back(0);
    return out;
}

// Every string operation keeps: data null exactly when size is 0, else terminated at size - 1.
template <typename T>
void expect_invariants(const fstring<T>& s) {
    EXPECT_EQ(s.data == nullptr, s.size == 0);
    if (s.data) {
        EXPECT_EQ(s.data[s.size - 1], 0);
    }
}

// ---- buffer management -----------------------------------------------------------------------

TEST(FString, AssignNullEmptyAndText) {
    fstring<char> s;
    s.assign("hello", 5);
    EXPECT_EQ(text_of(s), "hello");
    EXPECT_EQ(s.size, 6u);
    s.assign("", 0);  // empty non-null: one-unit buffer
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.size, 1u);
    s.assign("abc", 3);
    s.assign(static_cast<const char*>(nullptr), 0);  // null: no buffer
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size, 0u);
    expect_invariants(s);
}

TEST(FString, RangeAssign) {
    const char text[] = "abcdef";
    fstring<char> s;
    s.assign(text + 1, text + 4);
    EXPECT_EQ(text_of(s), "bcd");
    s.assign(text + 2, text + 2);  // empty range frees
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size, 0u);
    // A range starting inside the string and ending beyond it is cut at the string's end.
    s.assign("0123456789", 10);
    s.assign(s.data + 7, s.data + 50);
    EXPECT_EQ(text_of(s), "789");
    EXPECT_EQ(s.size, 4u);
}

TEST(FString, SelfReference) {
    fstring<char> s;
    s.assign("abcdef", 6);
    char* before = s.data;
    s.assign(s.data, s.length());  // its own content: nothing changes
    EXPECT_EQ(s.data, before);
    EXPECT_EQ(text_of(s), "abcdef");

    s.assign(s.data + 2, 3);  // a later part moves down, the buffer shrinks to fit
    EXPECT_EQ(text_of(s), "cde");
    EXPECT_EQ(s.size, 4u);

    s.append(s.data, s.length());  // appending a part of itself appends a copy
    EXPECT_EQ(text_of(s), "cdecde");
    s.append(s.data + 4, 2);
    EXPECT_EQ(text_of(s), "cdecdede");
    // A length running past the own text is cut at the terminator.
    s.append(s.data + 6, 100);
    EXPECT_EQ(text_of(s), "cdecdedede");
    s.assign(s.data + 8, 100);
    EXPECT_EQ(text_of(s), "de");
    expect_invariants(s);
}

TEST(FString, AppendAndResize) {
    fstring<char> s;
    s.append("ab", 2).append(nullptr, 3).append("cd", 0).append("xyz", 3);
    EXPECT_EQ(text_of(s), "abxyz");
    EXPECT_EQ(s.size, 6u);

    s.resize(2);
    EXPECT_EQ(text_of(s), "ab");
    EXPECT_EQ(s.size, 3u);
    s.resize(5);  // grows with zeros, terminator at the new end
    EXPECT_EQ(s.size, 6u);
    EXPECT_EQ(std::memcmp(s.data, "ab\0\0\0", 6), 0);

    fstring<u16> w;
    const auto hi = wide("hi");
    w.assign(hi.data(), 2);
    w.resize(4, u16{'!'});
    EXPECT_EQ(text_of(w), u"hi!!");
    w.resize(1);
    EXPECT_EQ(text_of(w), u"h");
    expect_invariants(w);
}

TEST(FString, CopyAndMove) {
    fstring<char> a;
    a.assign("text", 4);
    fstring<char> b(a);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(text_of(b), "text");
    fstring<char> c(std::move(a));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(text_of(c), "text");
    b = c;
    c = std::move(b);
    EXPECT_EQ(text_of(c), "text");
}

// A buffer that cannot be had leaves the string empty; nothing is reported. (The allocator
// refuses blocks above 2 GiB without touching memory; texts above 2^32 - 2 units cannot be
// held at all.)
TEST(FString, FailedAllocationEmptiesTheString) {
    fstring<char> s;
    s.assign("content", 7);
    s.resize(std::size_t{3} << 30);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size, 0u);

    fstring<u16> w;
    const auto t = wide("content");
    w.assign(t.data(), 7);
    w.resize(std::size_t{0x7FFFFFFF}, u16{'x'});
    EXPECT_EQ(w.data, nullptr);
    EXPECT_EQ(w.size, 0u);

    s.assign("content", 7);
    s.resize(fstring<char>::max_length + 1);
    EXPECT_EQ(s.data, nullptr);

    s.assign("content", 7);
    s.format("%2147483647d", 1);  // the scratch buffer for the long text is refused
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size, 0u);
    std::string out = "content";
    oxa::strings::format(out, "%2147483647d", 1);
    EXPECT_TRUE(out.empty());
}

// 16-bit buffers come from the aligned allocator with 16-byte alignment.
TEST(FString, WideBufferAlignment) {
    fstring<u16> w;
    const auto t = wide("0123456789abcdefghij");
    for (std::size_t n = 1; n < 20; ++n) {
        w.assign(t.data(), n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.data) % 16, 0u);
        EXPECT_EQ(oxa::memory::aligned_size(w.data, 16), (n + 1) * 2);
    }
}

// Strings made on one thread are changed and freed on others.
TEST(FString, BuffersMoveBetweenThreads) {
    constexpr int kStrings = 200;
    std::vector<fstring<char>> made(kStrings);
    std::thread maker([&] {
        for (int i = 0; i < kStrings; ++i) made[i].append_int32(i);
    });
    maker.join();
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&, t] {
            for (int i = t; i < kStrings; i += 4) {
                made[i].append("-x", 2);
                EXPECT_EQ(text_of(made[i]), std::to_string(i) + "-x");
                made[i].assign(static_cast<const char*>(nullptr), 0);
            }
        });
    }
    for (auto& u : users) u.join();
}

// ---- text to number --------------------------------------------------------------------------

struct IntCase {
    const char* text;
    long long expected;
};

TEST(NumberReaders, RadixPrefixedInt32) {
    const IntCase cases[] = {
        {"  -42abc", -42},
        {"#ff", 255},
        {"$FF", 255},
        {"0X1f", 31},
        {" 0x10", 0},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"-0x10", 0},
        {"+7", 7},
        {"\t5", 0},
        {"", 0},
        {"#", 0},
        {"0x", 0},
        {"#123456789", -1},
        {"-", 0},
        {"12 34", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oxa::strings::to_int32(c.text), c.expected) << c.text;
        const auto w = wide(c.text);
        EXPECT_EQ(oxa::strings::to_int32_u16(w.data()), c.expected) << c.text;
    }
    EXPECT_EQ(oxa::strings::to_int32(nullptr), 0);
    EXPECT_EQ(oxa::strings::to_int32_u16(nullptr), 0);
}

TEST(NumberReaders, RadixPrefixedUnsignedAndWide) {
    struct U {
        const char* text;
        std::uint32_t u32;
        std::uint64_t u64;
        std::int64_t i64;
    };
    const U cases[] = {
        {"-1", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, -1},
        {"-99999999999", 1u, static_cast<std::uint64_t>(-99999999999ll), -99999999999ll},
        {"99999999999", 0xFFFFFFFFu, 99999999999ull, 99999999999ll},
        {"0x123456789", 0xFFFFFFFFu, 0x123456789ull, 0x123456789ll},
        {"-4294967295", 1u, static_cast<std::uint64_t>(-4294967295ll), -4294967295ll},
        {"18446744073709551615", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, INT64_MAX},
        {"-99999999999999999999", 1u, 1ull, INT64_MIN},
        {"$FFFFFFFFFFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, -1},
        {"#10000000000000000", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, -1},
    };
    for (const auto& c : cases) {
        const auto w = wide(c.text);
        EXPECT_EQ(oxa::strings::to_uint32(c.text), c.u32) << c.text;
        EXPECT_EQ(oxa::strings::to_uint64(c.text), c.u64) << c.text;
        EXPECT_EQ(oxa::strings::to_int64(c.text), c.i64) << c.text;
        EXPECT_EQ(oxa::strings::to_uint32_u16(w.data()), c.u32) << c.text;
        EXPECT_EQ(oxa::strings::to_uint64_u16(w.data()), c.u64) << c.text;
        EXPECT_EQ(oxa::strings::to_int64_u16(w.data()), c.i64) << c.text;
    }
}

// Within range, the decimal and hexadecimal readers agree with the C library's strtoll and
// strtoull on texts of blanks, an optional sign and digits.
TEST(NumberReaders, AgreeWithStrtolInRange) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t raw = rng() >> (rng() % 64);
        const bool negative = rng() & 1;
        char text[64];
        std::snprintf(text, sizeof(text), "%.*s%s%" PRIu64 "%s", static_cast<int>(rng() % 3), "   ",
                      negative ? "-" : (rng() & 1 ? "+" : ""), raw, rng() & 1 ? "z9" : "");
        const long long ref64 = std::strtoll(text, nullptr, 10);
        const bool in64 = negative ? raw <= 0x8000000000000000ull : raw < 0x7FFFFFFFFFFFFFFFull;
        if (in64) {
            EXPECT_EQ(oxa::strings::dec_to_int64(text), ref64) << text;
        }
        const bool in32 = negative ? raw <= 0x80000000ull : raw < 0x7FFFFFFFull;
        if (in32) {
            EXPECT_EQ(oxa::strings::dec_to_int32(text), ref64) << text;
        }
        if (!negative && raw <= 0xFFFFFFFFull) {
            EXPECT_EQ(oxa::strings::dec_to_uint32(text), std::strtoull(text, nullptr, 10)) << text;
        }
        if (!negative) {
            EXPECT_EQ(oxa::strings::dec_to_uint64(text), std::strtoull(text, nullptr, 10)) << text;
        }
        const auto w = wide(text);
        if (in64) {
            EXPECT_EQ(oxa::strings::dec_to_int64_u16(w.data()), ref64) << text;
        }
        if (in32) {
            EXPECT_EQ(oxa::strings::dec_to_int32_u16(w.data()), ref64) << text;
        }

        char hex[32];
        std::snprintf(hex, sizeof(hex), rng() & 1 ? "%" PRIx64 "g" : "%" PRIX64, raw);
        EXPECT_EQ(oxa::strings::hex_to_uint64(hex), std::strtoull(hex, nullptr, 16)) << hex;
        const auto wh = wide(hex);
        EXPECT_EQ(oxa::strings::hex_to_uint64_u16(wh.data()), std::strtoull(hex, nullptr, 16));
        if (raw <= 0xFFFFFFFFull) {
            EXPECT_EQ(oxa::strings::hex_to_uint32(hex), std::strtoull(hex, nullptr, 16)) << hex;
            EXPECT_EQ(oxa::strings::hex_to_uint32_u16(wh.data()), std::strtoull(hex, nullptr, 16));
        } else {
            EXPECT_EQ(oxa::strings::hex_to_uint32(hex), 0xFFFFFFFFu) << hex;
        }
    }
}

TEST(NumberReaders, DecimalSaturationAndHexLimits) {
    EXPECT_EQ(oxa::strings::dec_to_uint32("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(oxa::strings::dec_to_uint32("-99999999999"), 1u);
    EXPECT_EQ(oxa::strings::dec_to_uint32("4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(oxa::strings::dec_to_int32("2147483647"), INT32_MAX);
    EXPECT_EQ(oxa::strings::dec_to_int32("-2147483647"), -INT32_MAX);
    EXPECT_EQ(oxa::strings::dec_to_int64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(oxa::strings::dec_to_int64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(oxa::strings::dec_to_int64("-9223372036854775807"), -INT64_MAX);
    EXPECT_EQ(oxa::strings::dec_to_uint64("18446744073709551616"), UINT64_MAX);
    EXPECT_EQ(oxa::strings::dec_to_int32("  +"), 0);
    EXPECT_EQ(oxa::strings::dec_to_int32(nullptr), 0);
    // Leading zeros are not significant; a ninth significant digit overflows.
    EXPECT_EQ(oxa::strings::hex_to_uint32("00000000FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(oxa::strings::hex_to_uint32("000000012345678"), 0x12345678u);
    EXPECT_EQ(oxa::strings::hex_to_uint32("123456789"), 0xFFFFFFFFu);
    EXPECT_EQ(oxa::strings::hex_to_uint64("12345678123456789"), UINT64_MAX);
    EXPECT_EQ(oxa::strings::hex_to_uint32(" 1"), 0u);
    EXPECT_EQ(oxa::strings::hex_to_uint32("0x1"), 0u);
}

TEST(NumberReaders, Booleans) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"0xyz", false}, {"1abc", true}, {"YES", true},   {"yes ", false},  {"True", true},
        {"tru", false},  {"", false},    {"no", false},   {"true1", false}, {"2", false},
        {"yEs", true},   {"truE", true}, {" yes", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oxa::strings::to_bool(c.text), c.expected) << c.text;
        const auto w = wide(c.text);
        EXPECT_EQ(oxa::strings::to_bool_u16(w.data()), c.expected) << c.text;
    }
    EXPECT_FALSE(oxa::strings::to_bool(nullptr));
    EXPECT_FALSE(oxa::strings::to_bool_u16(nullptr));
    // 16-bit text folds through the case table: U+017F (long s) folds to "s".
    const u16 long_s[] = {'y', 'e', 0x017F, 0};
    EXPECT_TRUE(oxa::strings::to_bool_u16(long_s));
    // 8-bit text folds ASCII only.
    EXPECT_FALSE(oxa::strings::to_bool("ye\xC5\xBF"));
}

TEST(NumberReaders, FloatRules) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"3,5", 3.5},    {"-1.5e-2", -0.015}, {"1.5e+2", 1.5}, {"2e3", 2.0},   {"  .5", 0.5},
        {"+2.25", 2.25}, {"abc", 0.0},        {"-", 0.0},      {"1.5E2", 150}, {"12.5x", 12.5},
        {"\t1", 0.0},    {"7.", 7.0},         {"1.25e", 1.25},
    };
    for (const auto& c : cases) {
        const auto expected = static_cast<float>(c.expected);
        EXPECT_FLOAT_EQ(oxa::strings::to_float(c.text), expected) << c.text;
        const auto w = wide(c.text);
        EXPECT_FLOAT_EQ(oxa::strings::to_float_u16(w.data()), expected) << c.text;
        EXPECT_DOUBLE_EQ(oxa::strings::to_double_u16(w.data()), c.expected) << c.text;
    }
    EXPECT_EQ(oxa::strings::to_float(nullptr), 0.0f);
    EXPECT_EQ(oxa::strings::to_double_u16(nullptr), 0.0);
}

// Plain decimal texts read within a few units in the last place of the C library's strtof and
// strtod (the readers scale by powers of ten instead of rounding exactly).
TEST(NumberReaders, FloatsAgreeWithStrtod) {
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        const unsigned whole = rng() % 1000000;
        const int fraction_digits = static_cast<int>(rng() % 7);
        const unsigned fraction = rng() % 1000000;
        std::snprintf(text, sizeof(text), "%s%u.%0*u", rng() & 1 ? "-" : "", whole, fraction_digits,
                      fraction % (fraction_digits ? 1000000u : 1u));
        if (fraction_digits == 0) text[std::strlen(text) - 1] = 0;  // "12." keeps the point
        EXPECT_FLOAT_EQ(oxa::strings::to_float(text), std::strtof(text, nullptr)) << text;
        const auto w = wide(text);
        EXPECT_FLOAT_EQ(oxa::strings::to_float_u16(w.data()), std::strtof(text, nullptr)) << text;
        EXPECT_DOUBLE_EQ(oxa::strings::to_double_u16(w.data()), std::strtod(text, nullptr)) << text;
    }
    // Exponents (after a point) against strtod.
    const char* exps[] = {"1.0e10", "2.5e-3", "-7.125E5", "3.0e-30", "9.75e20"};
    for (const char* t : exps) {
        EXPECT_FLOAT_EQ(oxa::strings::to_float(t), std::strtof(t, nullptr)) << t;
        const auto w = wide(t);
        EXPECT_DOUBLE_EQ(oxa::strings::to_double_u16(w.data()), std::strtod(t, nullptr)) << t;
    }
}

TEST(NumberReaders, Guid) {
    const oxa::os::guid g = oxa::strings::to_guid("00112233-4455-6677-8899-aAbBcCdDeEfF");
    EXPECT_EQ(g.data1, 0x00112233u);
    EXPECT_EQ(g.data2, 0x4455u);
    EXPECT_EQ(g.data3, 0x6677u);
    const std::uint8_t data4[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(g.data4, data4, 8), 0);
    // In memory: data1 to data3 little-endian, then data4 (the "bytes_le" form of a UUID).
    const std::uint8_t bytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(&g, bytes, 16), 0);

    const std::uint8_t zero[16] = {};
    for (const char* bad :
         {"00112233-4455-6677-8899-aabbccddeef", "00112233-4455-6677-8899-aabbccddeeff0", "",
          static_cast<const char*>(nullptr)}) {
        const oxa::os::guid z = oxa::strings::to_guid(bad);
        EXPECT_EQ(std::memcmp(&z, zero, 16), 0);
    }
}

// ---- number to text --------------------------------------------------------------------------

TEST(NumberText, FloatTextRules) {
    char buffer[128];
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.5f, "0.500000"},    {12.25f, "12.25000"}, {1234567.0f, "1234567."},
        {-0.75f, "-0.750000"}, {0.0f, "0.000000"},   {12345678.0f, "12345679."},
        {100.0f, "100.0000"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(oxa::strings::float_to_text(c.value, buffer), std::strlen(c.text));
        EXPECT_STREQ(buffer, c.text);
        unsigned short w[128];
        const std::size_t n = oxa::strings::float_to_text_u16(c.value, w);
        EXPECT_EQ(std::string(w, w + n), c.text);
        EXPECT_EQ(w[n], 0);
    }
    EXPECT_EQ(oxa::strings::double_to_text(-3.0, buffer), 17u);
    EXPECT_STREQ(buffer, "-3.00000000000000");
    oxa::strings::double_to_text(123456789012345.0, buffer);
    EXPECT_STREQ(buffer, "123456789012345.");
    // Never past the buffer, whatever the value.
    for (double v : {1e200, -1e300, 1e127, 1e126}) {
        EXPECT_LE(oxa::strings::double_to_text(v, buffer), 127u);
        EXPECT_LE(std::strlen(buffer), 127u);
    }
}

// For values whose binary fraction is short, truncating the exact decimal expansion (which
// printf writes with enough digits) gives the float text.
TEST(NumberText, FloatTextMatchesTruncatedExpansion) {
    std::mt19937 rng(3);
    char buffer[128];
    char reference[128];
    for (int i = 0; i < 5000; ++i) {
        const int whole_digits_max = static_cast<int>(rng() % 6);  // up to 99999
        int limit = 1;
        for (int k = 0; k < whole_digits_max; ++k) limit *= 10;
        const float v = static_cast<float>(static_cast<int>(rng() % limit)) +
                        static_cast<float>(rng() % 1024) / 1024.0f;
        const float value = rng() & 1 ? -v : v;
        oxa::strings::float_to_text(value, buffer);
        std::snprintf(reference, sizeof(reference), "%.20f", static_cast<double>(value));
        // Integer digits of the value, then 7 - n fraction digits (6 after a zero part).
        const char* point = std::strchr(reference, '.');
        const std::size_t sign = value < 0 || (value == 0 && std::signbit(value)) ? 1 : 0;
        const std::size_t n = static_cast<std::size_t>(point - reference) - sign;
        const std::size_t keep = point - reference + 1 + (n >= 7 ? 0 : 7 - n);
        reference[keep] = 0;
        if (value == 0) continue;  // -0.0 writes no sign: checked in the rules test
        EXPECT_STREQ(buffer, reference) << value;
    }
}

// From 4 up (below 1e6 for floats, 1e14 for doubles) the integer digits come out exact and
// every multiplication by ten of the fraction is exact, so the text is the truncated exact
// expansion for any value there.
TEST(NumberText, FloatTextOfFullFractions) {
    std::mt19937_64 rng(8);
    char buffer[128];
    char reference[128];
    auto truncated = [&](double v, int width) {
        std::snprintf(reference, sizeof(reference), "%.60f", v);
        const char* point = std::strchr(reference, '.');
        const int n = static_cast<int>(point - reference);
        reference[n + 1 + (n >= width ? 0 : width - n)] = 0;
        return std::string(reference);
    };
    for (int i = 0; i < 20000; ++i) {
        const double d = 4.0 + std::ldexp(static_cast<double>(rng() >> 11), -53) *
                                   std::pow(10.0, static_cast<double>(rng() % 14));
        if (d >= 1e14) continue;
        oxa::strings::double_to_text(d, buffer);
        EXPECT_EQ(std::string(buffer), truncated(d, 15)) << d;
        const float f =
            static_cast<float>(4.0 + std::ldexp(static_cast<double>(rng() >> 40), -24) *
                                         std::pow(10.0, static_cast<double>(rng() % 6)));
        if (f >= 1e6f) continue;
        oxa::strings::float_to_text(f, buffer);
        EXPECT_EQ(std::string(buffer), truncated(f, 7)) << f;
    }
}

TEST(NumberText, AppendsToStdString) {
    std::string s;
    oxa::strings::append_int64(s, INT64_MIN);
    EXPECT_EQ(s, "-9223372036854775808");
    s.clear();
    oxa::strings::append_hex8(s, 10);
    oxa::strings::append_hex32(s, 0xBEEF);
    oxa::strings::append_hex64(s, 0x0123456789ABCDEFull);
    EXPECT_EQ(s, "0A0000BEEF0123456789ABCDEF");
    s.clear();
    oxa::strings::append_uint16(s, 65535);
    oxa::strings::append_int32(s, -7);
    oxa::strings::append_uint32(s, 4294967295u);
    oxa::strings::append_uint64(s, UINT64_MAX);
    oxa::strings::append_bool(s, true);
    oxa::strings::append_bool(s, false);
    EXPECT_EQ(s,
              "65535-7429496729518446744073709551615"
              "10");
    s.clear();
    oxa::strings::append_float(s, 1e-8f);  // within epsilon: zero, untrimmed
    EXPECT_EQ(s, "0.000000");
}

// Decimal appends against std::to_string over random values of every width.
TEST(NumberText, DecimalAppendsAgreeWithToString) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t raw = rng() >> (rng() % 64);
        const auto s64 = static_cast<std::int64_t>((rng() & 1) ? 0 - raw : raw);
        fstring<char> f;
        std::string s;
        f.append_int64(s64);
        oxa::strings::append_int64(s, s64);
        EXPECT_EQ(text_of(f), std::to_string(s64));
        EXPECT_EQ(s, std::to_string(s64));
        f.assign("", 0);
        f.append_uint64(raw);
        EXPECT_EQ(text_of(f), std::to_string(raw));
        fstring<u16> w;
        w.append_int32(static_cast<std::int32_t>(s64));
        const std::string ref = std::to_string(static_cast<std::int32_t>(s64));
        EXPECT_EQ(std::string(w.c_str(), w.c_str() + w.length()), ref);
    }
}

TEST(NumberText, FStringAppends) {
    fstring<char> s;
    s.append_uint8(255).append_uint16(7).append_int32(INT32_MIN).append_uint32(0).append_bool(true);
    EXPECT_EQ(text_of(s), "2557-214748364801");
    s.assign("", 0);
    s.append_int64(INT64_MIN);
    EXPECT_EQ(text_of(s), "-9223372036854775808");

    const struct {
        float value;
        const char* trimmed;
    } trims[] = {
        {12.25f, "12.25"}, {5.0f, "5"},       {0.0f, "0"},   {1234567.0f, "1234567"},
        {-0.5f, "-0.5"},   {1e-8f, "0"},      {-1e-8f, "0"}, {100.0f, "100"},
        {-2.0f, "-2"},     {0.125f, "0.125"},
    };
    for (const auto& c : trims) {
        fstring<char> t;
        t.append_float_trimmed(c.value);
        EXPECT_EQ(text_of(t), c.trimmed) << c.value;
    }
    fstring<char> d;
    d.append_double_trimmed(2.5).append(" ", 1).append_double_trimmed(1e-17);
    d.append(" ", 1).append_double(0.25).append(" ", 1).append_float(0.5f);
    EXPECT_EQ(text_of(d), "2.5 0 0.25000000000000 0.500000");

    fstring<u16> w;
    w.append_uint16(42).append_uint32(7).append_int64(-3).append_hex32(0xABCDEF).append_float(0.5f);
    EXPECT_EQ(text_of(w), u"427-300ABCDEF0.500000");
}

}  // namespace

namespace {

// ow_string keys a hash map through its lookup3 hash (Bob Jenkins' published value for this
// text with seed 0 is 0x17770551).
TEST(OwString, HashMapKey) {
    using key = oxa::strings::ow_string<char>;
    EXPECT_EQ(key::_hash_func{}(key("Four score and seven years ago")), 0x17770551u);
    std::unordered_map<key, int, key::_hash_func> map;
    map[key("alpha")] = 1;
    map[std::string("beta")] = 2;
    EXPECT_EQ(map.at(key("alpha")), 1);
    EXPECT_EQ(map.at(key("beta")), 2);
    oxa::strings::ow_string<unsigned short> wide_text(3, u16{'w'});
    EXPECT_EQ(wide_text.size(), 3u);
}

}  // namespace
