// Time texts and their parsing, slider scales, and the texts that describe the
// device and the build.
//
// Threads: stateless (the fingerprint is computed once, under a lock); any
// thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ovix::mp::util {

// Milliseconds split into clock parts; the layout of the engine's own record,
// so that the engine's conversion and this one can be compared field by field.
struct STimeFormat {
    int32_t milliseconds;
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
};

// A point in time in the process's local time zone, in its calendar parts.
struct SLocalTime {
    int32_t year = 0;     // four digits
    int32_t month = 0;    // 1 to 12
    int32_t day = 0;      // of the month, 1 to 31
    int32_t weekday = 0;  // 0 Sunday
    int32_t yearDay = 0;  // 0 the first of January
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};
SLocalTime LocalTimeAt(std::time_t when);

// Splits milliseconds into hours, minutes, seconds and milliseconds, as the
// engine's own conversion does (the track texts' tests hold the two together).
STimeFormat SplitMs(int64_t ms, uint32_t option = 0);
// "hh:mm:ss.mmm" when there are hours, else "mm:ss.mmm".
void FormatTimeMs(int64_t ms, std::string& out);
// Always "hh:mm:ss.mmm".
void FormatTimeMsLong(int64_t ms, std::string& out);
// "hh:mm:ss".
void FormatTimeHms(int64_t ms, std::string& out, uint32_t option = 0);
// "h:m:s" with an optional fraction after the first '.'; exactly three parts,
// else false and `out` untouched.
bool ParseDurationText(const char* text, STimeFormat& out);
// One number from `at` as the C library's "%d" reads it (blanks, a sign,
// digits), but saturated at the 32-bit range instead of overflowing, so that
// any run of digits reads and sums of the results stay within 64 bits; `at`
// moves past it. False, `at` unmoved, when no digit follows the blanks and
// the sign.
bool ScanSaturatedInt(const std::string& text, std::size_t& at, int64_t& out);
// Today's local weekday: Monday 0 ... Sunday 6.
int GetWeekdayIndex();

// Slider position to value: linear up to `threshold`, logarithmic above.
double SliderPosToValue(double position, double min, double max, double steps, double threshold);
// The inverse, rounded half away from zero.
int SliderValueToPos(double min, double max, double steps, double value, double threshold);

// The processor line ("x86_64 + AVX2 | (64-bit) [#8]") and the vector unit.
void GetSystemDescription(std::string& processor, std::string& vector_unit);
// The program version text.
const char* GetVersionText();
// 40 upper-case hex digits: the SHA-1 of the system's uname texts, processor
// features and count, memory size and file-system figures; cached.
const std::string& GetDeviceFingerprint();

// True when an item of the comma-separated `list` equals one of `other`.
bool ListsShareItem(const std::string& list, const char* other);

}  // namespace ovix::mp::util
