/*
 * Reads colon-separated numbers from typed text and prints times back with leading zeros, keeping
 * no state between calls.
 */
#include "ui/timers/time_entry.h"

#include <cstdio>

#include "util/time/time_text.h"

namespace ovix::mp::general {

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
        // Stops at the first unreadable number: "5:" answers 1 and leaves out[1] alone, so callers
        // zero `out` beforehand.
        if (!util::ScanSaturatedInt(text, at, value)) break;
        out[read++] = value;
    }
    return read;
}

// Two digits are the least width, not the most: 125 and 7 give "125:07".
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
