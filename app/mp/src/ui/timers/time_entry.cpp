#include "ui/timers/time_entry.h"

#include <cstdio>
#include <limits>

namespace ovix::mp::general {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" from `at`: false when no digit follows the blanks and the sign.
bool ScanSaturatedNumber(const std::string& text, std::size_t& at, int64_t& out) {
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    std::size_t i = at;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the range the number stays at its end; the digits are still
        // taken, as the library's conversion takes them.
        if (value <= kHigh + 1) value = value * 10 + (text[i] - '0');
    }
    if (negative)
        out = value > -kLow ? kLow : -value;
    else
        out = value > kHigh ? kHigh : value;
    at = i;
    return true;
}

}  // namespace

int32_t ScanColonNumbers(const std::string& text, int64_t* out, int32_t count) {
    if (out == nullptr || count <= 0) return 0;
    if (count > 3) count = 3;
    std::size_t at = 0;
    int32_t read = 0;
    while (read < count) {
        if (read > 0) {
            if (at >= text.size() || text[at] != ':') break;
            ++at;
        }
        int64_t value = 0;
        if (!ScanSaturatedNumber(text, at, value)) break;
        out[read++] = value;
    }
    return read;
}

std::string TwoPartTime(int64_t first, int64_t second) {
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(first),
                  static_cast<long long>(second));
    return text;
}

std::string ThreePartTime(int64_t first, int64_t second, int64_t third) {
    char text[96];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(first),
                  static_cast<long long>(second), static_cast<long long>(third));
    return text;
}

}  // namespace ovix::mp::general
