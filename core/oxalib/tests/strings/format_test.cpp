// The formatting engine: where its rules agree with printf, against snprintf; where they
// differ, against the engine's own rules.

#include "oxalib/format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/fstring.h"

namespace {

std::string F(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buffer[4096];
    const int n = oxa::strings::vformat(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    EXPECT_GE(n, 0) << fmt;
    return std::string(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
}

std::string printf_ref(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buffer[4096];
    const int n = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::size_t length_of(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::size_t n = oxa::strings::vformat_length(fmt, args);
    va_end(args);
    return n;
}

int vformat_into(char* buffer, std::size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = oxa::strings::vformat(buffer, size, fmt, args);
    va_end(args);
    return n;
}

std::string random_flags(std::mt19937& rng) {
    std::string flags;
    for (char c : std::string("-+ #0")) {
        if (rng() % 4 == 0) flags += c;
    }
    return flags;
}

// Integer conversions with random flags, widths, precisions and length classes agree with
// snprintf, except for a precision of 0 with the value 0 (the engine still writes "0").
TEST(FormatEngine, IntegersAgreeWithPrintf) {
    std::mt19937 rng(1);
    std::mt19937_64 values(2);
    const char conversions[] = "diuxXo";
    for (int i = 0; i < 40000; ++i) {
        std::string fmt = "<%" + random_flags(rng);
        if (rng() % 2) fmt += std::to_string(rng() % 25);
        int precision = -1;
        if (rng() % 2) {
            precision = static_cast<int>(rng() % 25);
            fmt += "." + std::to_string(precision);
        }
        const int length = static_cast<int>(rng() % 4);
        fmt += length == 1 ? "h" : length == 2 ? "l" : length == 3 ? "ll" : "";
        fmt += conversions[rng() % 6];
        fmt += ">";
        std::uint64_t v = values() >> (values() % 64);
        if (rng() % 16 == 0) v = 0;
        if (v == 0 && precision == 0) continue;
        if (length >= 2) {
            EXPECT_EQ(F(fmt.c_str(), v), printf_ref(fmt.c_str(), v)) << fmt << " " << v;
        } else {
            const auto narrow = static_cast<unsigned>(v);
            EXPECT_EQ(F(fmt.c_str(), narrow), printf_ref(fmt.c_str(), narrow)) << fmt << " " << v;
        }
    }
    // The widest values and the 64-bit length classes of the engine.
    EXPECT_EQ(F("%lld|%llu|%qd|%I64d|%I64x", LLONG_MIN, ULLONG_MAX, LLONG_MAX, -1ll, ~0ull),
              "-9223372036854775808|18446744073709551615|9223372036854775807|-1|ffffffffffffffff");
    EXPECT_EQ(F("%hd|%hu|%hx", 70000, -1, 0x12345), "4464|65535|2345");
}

// C's length classes of sizes, differences, the widest integers and chars are read as their
// types, as snprintf reads them: they were written after their "%", and the arguments after
// them read one place off (a text after a size read the size as its address).
TEST(FormatEngine, SizeClassesAgreeWithPrintf) {
    const std::size_t size = 70000;
    const std::ptrdiff_t diff = -5;
    const std::intmax_t widest = INTMAX_MIN;
    const char* const fmts[] = {"%zu|%s",   "%zx|%s", "%8zd|%s", "%td|%s",
                                "%-6tx|%s", "%jd|%s", "%ju|%s"};
    for (const char* f : fmts) {
        SCOPED_TRACE(f);
        if (std::strstr(f, "z") != nullptr) {
            EXPECT_EQ(F(f, size, "after"), printf_ref(f, size, "after"));
            EXPECT_EQ(F(f, SIZE_MAX, "after"), printf_ref(f, SIZE_MAX, "after"));
        } else if (std::strstr(f, "t") != nullptr) {
            EXPECT_EQ(F(f, diff, "after"), printf_ref(f, diff, "after"));
        } else {
            EXPECT_EQ(F(f, widest, "after"), printf_ref(f, widest, "after"));
        }
    }
    EXPECT_EQ(F("%hhd|%hhu|%hhx|%s", 300, -1, 0x1ff, "after"),
              printf_ref("%hhd|%hhu|%hhx|%s", 300, -1, 0x1ff, "after"));
    std::size_t count = 0;
    signed char small = 0;
    EXPECT_EQ(F("abcd%zn%hhn", &count, &small), "abcd");
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(small, 4);
}

// Text of s and c with widths, precisions and "-" agrees with snprintf.
TEST(FormatEngine, TextAgreesWithPrintf) {
    const char* texts[] = {"", "a", "hello", "a longer text of words"};
    const char* fmts[] = {"[%s]",     "[%10s]",  "[%-10s]", "[%.3s]", "[%8.2s]",
                          "[%-8.0s]", "[%.30s]", "[%c]",    "[%5c]",  "[%-3c]"};
    for (const char* f : fmts) {
        for (const char* t : texts) {
            if (std::strstr(f, "c]")) {
                EXPECT_EQ(F(f, t[0] ? t[0] : 'z'), printf_ref(f, t[0] ? t[0] : 'z')) << f;
            } else {
                EXPECT_EQ(F(f, t), printf_ref(f, t)) << f << " " << t;
            }
        }
    }
    // A precision bounds the read: the text need not be terminated.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(F("%.3s|%.2s", unterminated, unterminated), "xyz|xy");
}

// Whether the digit beyond `keep` significant decimal digits of n / 10^k is an exact tie.
bool is_tie(std::uint64_t n, int keep_after_point, int k) {
    if (keep_after_point >= k) return false;
    std::uint64_t scale = 1;
    for (int i = 0; i < k - keep_after_point; ++i) scale *= 10;
    return n % scale == scale / 2;
}

// f and e agree with snprintf on values of a few decimal digits when the rounding is not an
// exact tie (the engine rounds ties up on its digit string; printf rounds the binary value).
TEST(FormatEngine, FloatsAgreeWithPrintfAwayFromTies) {
    std::mt19937 rng(4);
    std::mt19937_64 values(5);
    for (int i = 0; i < 40000; ++i) {
        const int k = static_cast<int>(rng() % 7);
        const std::uint64_t n = values() % 1000000000ull;
        double v = static_cast<double>(n);
        for (int j = 0; j < k; ++j) v /= 10;
        // Recompute from text so that v is the double nearest to n / 10^k.
        char exact[64];
        std::snprintf(exact, sizeof(exact), "%" PRIu64 "e-%d", n, k);
        v = std::strtod(exact, nullptr);
        const bool negative = n != 0 && (rng() & 1);
        if (negative) v = -v;

        const bool fixed = rng() & 1;
        const int precision = static_cast<int>(rng() % 9);
        std::string fmt = "<%" + random_flags(rng);
        if (rng() % 2) fmt += std::to_string(rng() % 20);
        const bool given = rng() % 4 != 0;
        if (given) fmt += "." + std::to_string(precision);
        const char conversion = fixed ? 'f' : (rng() & 1 ? 'e' : 'E');
        fmt += conversion;
        fmt += ">";
        const int p = given ? precision : 6;
        if (fixed) {
            if (is_tie(n, p, k)) continue;
        } else {
            // Significant digits of n: the tie test on n without its trailing zeros.
            std::uint64_t m = n;
            int kk = 0;
            while (m >= 10 && m % 10 == 0) m /= 10;
            for (std::uint64_t t = m; t >= 10; t /= 10) ++kk;  // digits after the first
            if (m != 0 && is_tie(m, p, kk)) continue;
        }
        EXPECT_EQ(F(fmt.c_str(), v), printf_ref(fmt.c_str(), v)) << fmt << " " << exact;
    }
}

// The rules where the engine is not printf.
TEST(FormatEngine, OwnRules) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        // Examples of the engine's behaviour.
        {F("%02d", 5), "05"},
        {F("%.2d", 5), "05"},
        {F("%02X", 10), "0A"},
        {F("%016llX", 1ll), "0000000000000001"},
        {F("%14lld", -5ll), "            -5"},
        {F("%+02.02f", 1.5), "+1.50"},
        {F("%.*f", 1, 2.25), "2.3"},
        {F("%s", static_cast<const char*>(nullptr)), "(null)"},
        {F("%.3s", static_cast<const char*>(nullptr)), "(null)"},
        {F("%k|%y", 1), "%k|%y"},
        {F("%5k"), "   %k"},
        {F("[%5%|%-3%]"), "[    %|%  ]"},  // "%" is padded like text (printf ignores widths)
        // Half up on the digit string (printf gives 0.12, 2, 1.2e-01).
        {F("%.2f", 0.125), "0.13"},
        {F("%.0f", 2.5), "3"},
        {F("%.1e", 0.125), "1.3e-01"},
        {F("%.0f", 0.5), "1"},
        // Carries out of the first digit.
        {F("%.2f", 9.999), "10.00"},
        {F("%.0f", 9.5), "10"},
        {F("%.1e", 9.96), "1.0e+01"},
        {F("%.3f", 0.0006), "0.001"},
        {F("%.3f", 0.00004), "0.000"},
        // A minimum digit count is kept even for zero; precisions stop at 511.
        {F("%.0d|%.0x", 0, 0u), "0|0"},
        {F("%5.0d", 0), "    0"},
        // "*" widths and precisions.
        {F("[%*d]", -4, 7), "[7   ]"},
        {F("[%*d]", 4, 7), "[   7]"},
        {F("%.*f", -3, 2.5), "3"},
        // Length classes: I not followed by 64 is the conversion character.
        {F("%I6d"), "%I6d"},
        {F("%I32d"), "%I32d"},
        // Only values not >= 0 carry a minus.
        {F("%f", -0.0), "0.000000"},
        // A directive cut by the end of the format writes nothing.
        {F("abc%"), "abc"},
        {F("abc%-08"), "abc"},
        // g: significant digits without trailing zeros, form chosen by the point position.
        {F("%g", 100000.0), "1e+5"},
        {F("%g", 123456.0), "123456"},
        {F("%g", 1234567.0), "1234570"},
        {F("%g", 123456789.0), "123457000"},
        {F("%g", 0.0001), "0.0001"},
        {F("%g", 0.00001), "1e-5"},
        {F("%g", 0.5), "0.5"},
        {F("%g", 2.0), "2"},
        {F("%#g", 2.0), "2."},
        {F("%.1g", 2.5), "3"},
        {F("%.0g", 0.25), "0.3"},
        {F("%G", 1.5e-10), "1.5E-10"},
        {F("%g", 1e10), "1e+10"},
        {F("%#g", 1e10), "1.e+10"},
        {F("%g", -2.5e-7), "-2.5e-7"},
        {F("%+g", 0.0), "+0"},
        {F("%8.3g|%-8g|%08g", 3.14159, 2.5, -1.5), "    3.14|2.5     |-00001.5"},
        // Zero in exponent form has the exponent 0.
        {F("%e|%.0e|%#.0e", 0.0, 0.0, 0.0), "0.000000e+00|0e+00|0.e+00"},
        // Words for values that are not finite.
        {F("%f|%e|%G|%5f|%05f", INFINITY, -INFINITY, NAN, NAN, INFINITY),
         "inf|-inf|NAN|  nan|  inf"},
        // Long fixed texts: digits beyond those generated are zeros.
        {F("%.3f", 1e20), "100000000000000000000.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    EXPECT_EQ(F("%.600d", 1), std::string(510, '0') + "1");
    EXPECT_EQ(F("%.100f", 0.5), "0." + std::string("5") + std::string(99, '0'));

    // %p: exactly 16 lower-case digits without a prefix, padded with blanks.
    int object = 0;
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%016" PRIxPTR,
                  reinterpret_cast<std::uintptr_t>(&object));
    EXPECT_EQ(F("%p", static_cast<void*>(&object)), expected);
    EXPECT_EQ(F("%p", nullptr), "0000000000000000");
    EXPECT_EQ(F("%20p|%-18p|%020p", nullptr, nullptr, nullptr),
              "    0000000000000000|0000000000000000  |    0000000000000000");
}

TEST(FormatEngine, StoresCountWithN) {
    int as_int = -1;
    short as_short = -1;
    long long as_wide = -1;
    EXPECT_EQ(F("abc%nde%hnf%lln", &as_int, &as_short, &as_wide), "abcdef");
    EXPECT_EQ(as_int, 3);
    EXPECT_EQ(as_short, 5);
    EXPECT_EQ(as_wide, 6);
}

TEST(FormatFrontEnds, VformatBounds) {
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(vformat_into(buffer, 0, "abcdef"), 0);
    EXPECT_EQ(buffer[0], '#');  // untouched
    EXPECT_EQ(vformat_into(buffer, 4, "%s", "abcdef"), -1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(vformat_into(buffer, 6, "abcdef"), 6);  // exactly size: cut, result size
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(vformat_into(buffer, 7, "abc%d", 123), 6);
    EXPECT_STREQ(buffer, "abc123");
    EXPECT_EQ(vformat_into(buffer, 1, "xyz"), -1);
    EXPECT_STREQ(buffer, "");
    // Counting goes on past the end of the range.
    EXPECT_EQ(length_of("%s-%05d-%.3f", "text", 42, 1.5), 16u);
    EXPECT_EQ(length_of("%1000d", 1), 1000u);
    EXPECT_EQ(length_of(""), 0u);
}

TEST(FormatFrontEnds, FixedBuffers) {
    char small[32];
    std::memset(small, '#', sizeof(small));
    const std::string forty(40, 'x');
    oxa::strings::format_fixed32(small, "%s", forty.c_str());
    EXPECT_EQ(std::string(small), std::string(30, 'x'));
    oxa::strings::format_fixed32(small, "%s", std::string(31, 'y').c_str());
    EXPECT_EQ(std::string(small), std::string(30, 'y'));
    oxa::strings::format_fixed32(small, "%s", std::string(30, 'z').c_str());
    EXPECT_EQ(std::string(small), std::string(30, 'z'));
    oxa::strings::format_fixed32(small, "net:udp_basic-%d", 3);
    EXPECT_STREQ(small, "net:udp_basic-3");
    oxa::strings::format_fixed32(small, "%s", "");
    EXPECT_STREQ(small, "");

    char big[256];
    const std::string many(300, 'q');
    EXPECT_EQ(oxa::strings::format_fixed256(big, "%s", many.c_str()), big);
    EXPECT_EQ(std::string(big), std::string(254, 'q'));
    oxa::strings::format_fixed256(big, "%d-%s", 12, "ab");
    EXPECT_STREQ(big, "12-ab");
}

TEST(FormatFrontEnds, StringsWholeText) {
    std::string s = "old";
    oxa::strings::format(s, "[%02d.%02d.%02d]", 1, 2, 3);
    EXPECT_EQ(s, "[01.02.03]");
    // Long texts take the heap path and come back whole.
    const std::string long_text(5000, 'w');
    oxa::strings::format(s, "<%s|%d>", long_text.c_str(), 77);
    EXPECT_EQ(s, "<" + long_text + "|77>");
    oxa::strings::format(s, "%2046d", 1);  // the last length that fits on the stack
    EXPECT_EQ(s.size(), 2046u);
    oxa::strings::format(s, "%2047d", 1);
    EXPECT_EQ(s, std::string(2046, ' ') + "1");
    // Arguments may point into the output string.
    s = "self";
    oxa::strings::format(s, "%s+%s", s.c_str(), s.c_str());
    EXPECT_EQ(s, "self+self");

    oxa::strings::fstring<char> f;
    f.format("%s=%u", "key", 5u);
    EXPECT_EQ(std::string(f.c_str()), "key=5");
    EXPECT_EQ(f.size, 6u);
    f.format("%s%s", f.c_str(), long_text.c_str());
    EXPECT_EQ(std::string(f.c_str()), "key=5" + long_text);
    f.format("%s", "");
    EXPECT_NE(f.data, nullptr);
    EXPECT_EQ(f.size, 1u);
}

// The engine keeps no state: many threads format at once and each gets its own text.
TEST(FormatFrontEnds, ConcurrentFormatting) {
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            std::string s;
            for (int i = 0; i < 5000; ++i) {
                oxa::strings::format(s, "t%d:%05d:%.2f:%s", t, i, i * 0.5, "x");
                char expected[64];
                std::snprintf(expected, sizeof(expected), "t%d:%05d:%.2f:%s", t, i, i * 0.5, "x");
                if (s != expected) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
