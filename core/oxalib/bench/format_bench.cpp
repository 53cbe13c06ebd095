// The formatting engine against the C library's snprintf on typical formats, and the number
// texts against std::to_chars.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "oxalib/format.h"
#include "oxalib/fstring.h"

namespace {

// Runs the same format strings through the engine and the C library, then compares number-to-text
// conversions with std::to_chars. The two variadic wrappers share one signature, so either can be
// the template argument of a benchmark body, and both sides pay for the same va_list handling.
// Most bodies vary a value from one iteration to the next, while buffers and sample values are
// prepared outside the loops where possible. The number benchmarks draw on a table of integers or
// on a walk over floating-point values.
int engine(char* buffer, std::size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = oxa::strings::vformat(buffer, size, fmt, args);
    va_end(args);
    return n;
}

int libc(char* buffer, std::size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, size, fmt, args);
    va_end(args);
    return n;
}

using Formatter = int (*)(char*, std::size_t, const char*, ...);

template <Formatter kFormat>
void BM_Integers(benchmark::State& state) {
    char buffer[256];
    int i = 0;
    for (auto _ : state) {
        // Each argument's type has to match its conversion, since a variadic call does not convert
        // it: 4000000000u + i stays unsigned for %u, and the ll suffix makes the last one long
        // long for %lld.
        benchmark::DoNotOptimize(kFormat(buffer, sizeof(buffer), "%d %u %lld", i, 4000000000u + i,
                                         -1234567890123ll - i));
        // DoNotOptimize covers only the returned length. The clobber makes the compiler treat the
        // characters in the buffer as read, so their stores cannot be dropped.
        benchmark::ClobberMemory();
        ++i;
    }
}

template <Formatter kFormat>
void BM_Texts(benchmark::State& state) {
    char buffer[256];
    const char* name = "oxalcp:log";
    const char* value = "a medium length value of text";
    for (auto _ : state) {
        benchmark::DoNotOptimize(kFormat(buffer, sizeof(buffer), "key=%s value=%s", name, value));
        benchmark::ClobberMemory();
    }
}

template <Formatter kFormat>
void BM_Floats(benchmark::State& state) {
    char buffer[256];
    double v = 3.25;
    for (auto _ : state) {
        // The first round formats 3.25, 24.375 and -3.25. The step 0.125 is a power of two, so v
        // advances without rounding error, and many values have a third fraction digit that %.2f
        // cannot show.
        benchmark::DoNotOptimize(kFormat(buffer, sizeof(buffer), "%.2f %f %.3f", v, v * 7.5, -v));
        benchmark::ClobberMemory();
        v += 0.125;
    }
}

template <Formatter kFormat>
void BM_Widths(benchmark::State& state) {
    char buffer[256];
    unsigned i = 0;
    for (auto _ : state) {
        // For i = 0 the C library gives "00000000|left        |    0|0123456789ABCDEF". The mask
        // keeps the third number at 1023 or less, so its five-column field is always padded.
        benchmark::DoNotOptimize(kFormat(buffer, sizeof(buffer), "%08X|%-12s|%5d|%016llX", i,
                                         "left", i & 1023, 0x0123456789ABCDEFull + i));
        benchmark::ClobberMemory();
        ++i;
    }
}

// A log line head as the logger writes it.
template <Formatter kFormat>
void BM_LogLine(benchmark::State& state) {
    char buffer[256];
    int s = 0;
    for (auto _ : state) {
        // The precision .2 sets a minimum of two digits, so 7 seconds print as 07. The first line
        // reads "[12:34:00] I <net>| connection accepted".
        benchmark::DoNotOptimize(kFormat(buffer, sizeof(buffer), "[%.2d:%.2d:%.2d] %c <%s>| %s", 12,
                                         34, s % 60, 'I', "net", "connection accepted"));
        benchmark::ClobberMemory();
        ++s;
    }
}

// Both sides of a pair share a name prefix, so a benchmark filter such as format/integers selects
// them together.
BENCHMARK_TEMPLATE(BM_Integers, engine)->Name("format/integers/engine");
BENCHMARK_TEMPLATE(BM_Integers, libc)->Name("format/integers/snprintf");
BENCHMARK_TEMPLATE(BM_Texts, engine)->Name("format/texts/engine");
BENCHMARK_TEMPLATE(BM_Texts, libc)->Name("format/texts/snprintf");
BENCHMARK_TEMPLATE(BM_Floats, engine)->Name("format/floats/engine");
BENCHMARK_TEMPLATE(BM_Floats, libc)->Name("format/floats/snprintf");
BENCHMARK_TEMPLATE(BM_Widths, engine)->Name("format/widths/engine");
BENCHMARK_TEMPLATE(BM_Widths, libc)->Name("format/widths/snprintf");
BENCHMARK_TEMPLATE(BM_LogLine, engine)->Name("format/log_line/engine");
BENCHMARK_TEMPLATE(BM_LogLine, libc)->Name("format/log_line/snprintf");

// Formatting into a std::string: the front end against snprintf into a buffer and an assign.
void BM_StringFrontEnd(benchmark::State& state) {
    std::string out;
    int i = 0;
    for (auto _ : state) {
        oxa::strings::format(out, "item %d of %s", i++, "list");
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_StringSnprintf(benchmark::State& state) {
    std::string out;
    int i = 0;
    for (auto _ : state) {
        char buffer[256];
        const int n = std::snprintf(buffer, sizeof(buffer), "item %d of %s", i++, "list");
        // snprintf returns the length without the terminator, so assign need not search for it.
        // The longest text, with an 11-character number, has 24 characters, so n stays below the
        // buffer size.
        out.assign(buffer, static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StringFrontEnd)->Name("format/std_string/engine");
BENCHMARK(BM_StringSnprintf)->Name("format/std_string/snprintf");

// ---- number texts ----------------------------------------------------------------------------

std::vector<std::int64_t> sample_integers() {
    std::vector<std::int64_t> v;
    // The xorshift steps below map 0 to 0, so the starting value must not be zero.
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 1024; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // A shift of 0 to 59 bits spreads the magnitudes, so the table mixes short and long
        // numbers instead of nearly all having 18 or more digits.
        const std::uint64_t m = x >> (x % 60);
        // Negating in unsigned arithmetic avoids signed overflow. With m = 5 and an odd x, 0 - m
        // is 2^64 - 5, which converts to -5.
        v.push_back(static_cast<std::int64_t>((x & 1) ? 0 - m : m));
    }
    return v;
}

void BM_AppendInt64(benchmark::State& state) {
    const auto values = sample_integers();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        // The mask works as a modulo only because the table has 1024 entries, a power of two;
        // change both together.
        oxa::strings::append_int64(out, values[i++ & 1023]);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_ToCharsInt64(benchmark::State& state) {
    const auto values = sample_integers();
    std::string out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        char buffer[32];
        // The longest int64 text is 20 characters, sign included, so 32 are enough. to_chars
        // writes no terminator; r.ptr marks the end of the text.
        const auto r = std::to_chars(buffer, buffer + sizeof(buffer), values[i++ & 1023]);
        out.append(buffer, r.ptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AppendInt64)->Name("number_text/int64/append");
BENCHMARK(BM_ToCharsInt64)->Name("number_text/int64/to_chars");

// Float text with six fraction digits (the engine's float text truncates, to_chars rounds).
// Every iteration converts the next value of a walk over 0.37 + 1.25 k below 100000 with
// convert(value, buffer of kTextBuffer chars).
constexpr std::size_t kTextBuffer = 128;
// T sets the precision of the walk as well as the conversion, and a callable passed as its own
// type can be inlined into the loop.
template <typename T, typename Convert>
void run_float_text(benchmark::State& state, Convert convert) {
    char buffer[kTextBuffer];
    T v = static_cast<T>(0.37);
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(v, buffer));
        benchmark::ClobberMemory();
        v += static_cast<T>(1.25);
        // In double the walk runs 0.37, 1.62, 2.87 and so on up to about 99999.12, some 80000
        // values, then restarts. The limit keeps the integer part to five digits.
        if (v > static_cast<T>(100000)) v = static_cast<T>(0.37);
    }
}
void BM_FloatToText(benchmark::State& state) {
    // float_to_text receives no size, so kTextBuffer must be large enough for whatever it writes.
    run_float_text<float>(
        state, [](float v, char* buffer) { return oxa::strings::float_to_text(v, buffer); });
}
void BM_ToCharsFloat(benchmark::State& state) {
    run_float_text<float>(state, [](float v, char* buffer) {
        return std::to_chars(buffer, buffer + kTextBuffer, v, std::chars_format::fixed, 6).ptr;
    });
}
BENCHMARK(BM_FloatToText)->Name("number_text/float/float_to_text");
BENCHMARK(BM_ToCharsFloat)->Name("number_text/float/to_chars_fixed6");

void BM_DoubleToText(benchmark::State& state) {
    run_float_text<double>(
        state, [](double v, char* buffer) { return oxa::strings::double_to_text(v, buffer); });
}
void BM_ToCharsDouble(benchmark::State& state) {
    // Asks for 14 fraction digits where the float version asks for 6. The longest text is then 5 +
    // 1 + 14 = 20 characters, well within the buffer.
    run_float_text<double>(state, [](double v, char* buffer) {
        return std::to_chars(buffer, buffer + kTextBuffer, v, std::chars_format::fixed, 14).ptr;
    });
}
BENCHMARK(BM_DoubleToText)->Name("number_text/double/double_to_text");
BENCHMARK(BM_ToCharsDouble)->Name("number_text/double/to_chars_fixed14");

}  // namespace
