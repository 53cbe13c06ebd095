#include "util/time/time_text.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <vector>

#include "oxalib/fstring.h"
#include "oxalib/os.h"
#include "oxalib/oxacrypt/digests.h"
#include "oxalib/text.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

std::string Format(const char* fmt, int a, int b, int c, int d = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d);
    return buffer;
}

}  // namespace

SLocalTime LocalTimeAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    SLocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.weekday = local.tm_wday;
    t.yearDay = local.tm_yday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

STimeFormat SplitMs(int64_t ms, uint32_t option) {
    STimeFormat t{};
    t.hours = static_cast<int32_t>(ms / 3600000);
    t.minutes = static_cast<int32_t>(ms / 60000 - (ms / 3600000) * 60);
    t.seconds = static_cast<int32_t>(ms / 1000 - (ms / 60000) * 60);
    t.milliseconds = static_cast<int32_t>(ms - (ms / 1000) * 1000);
    return t;
}

void FormatTimeMs(int64_t ms, std::string& out) {
    const STimeFormat t = SplitMs(ms);
    out = t.hours != 0
              ? Format("%02d:%02d:%02d.%03d", t.hours, t.minutes, t.seconds, t.milliseconds)
              : Format("%02d:%02d.%03d", t.minutes, t.seconds, t.milliseconds);
}

void FormatTimeMsLong(int64_t ms, std::string& out) {
    const STimeFormat t = SplitMs(ms);
    out = Format("%02d:%02d:%02d.%03d", t.hours, t.minutes, t.seconds, t.milliseconds);
}

void FormatTimeHms(int64_t ms, std::string& out, uint32_t option) {
    const STimeFormat t = SplitMs(ms, option);
    out = Format("%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
}

bool ParseDurationText(const char* text, STimeFormat& out) {
    if (text == nullptr) return false;
    std::vector<std::string> parts;
    SplitString(text, ':', parts);
    if (parts.size() != 3) return false;
    STimeFormat t{};
    t.hours = static_cast<int32_t>(oxa::strings::to_uint32(parts[0].c_str()));
    t.minutes = static_cast<int32_t>(oxa::strings::to_uint32(parts[1].c_str()));
    t.seconds = static_cast<int32_t>(oxa::strings::to_uint32(parts[2].c_str()));
    const char* point = std::strchr(text, '.');
    if (point != nullptr) {
        const char* digits = point + 1;
        std::size_t n = 0;
        while (digits[n] >= '0' && digits[n] <= '9') ++n;
        int32_t fraction = static_cast<int32_t>(oxa::strings::to_uint32(digits));
        if (n == 1) fraction *= 100;
        if (n == 2) fraction *= 10;
        t.milliseconds = fraction;
    }
    out = t;
    return true;
}

bool ScanSaturatedInt(const std::string& text, std::size_t& at, int64_t& out) {
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    std::size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the limit the rest of the digits are only taken, as the
        // library's conversion takes them.
        if (magnitude <= -kLow) magnitude = magnitude * 10 + (text[i] - '0');
    }
    out = negative ? std::max(-magnitude, kLow) : std::min(magnitude, kHigh);
    at = i;
    return true;
}

int GetWeekdayIndex() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_wday + 6) % 7;
}

double SliderPosToValue(double position, double min, double max, double steps, double threshold) {
    if (position == 0.0) return 0.0;
    if (max <= threshold) return (max - min) * position / steps + min;
    if (position >= steps) return max;
    const double base = std::fabs(min) <= 1e-8 ? 1.0 : min;
    return base * std::pow(max / base, position / steps);
}

int SliderValueToPos(double min, double max, double steps, double value, double threshold) {
    if (max <= threshold) return static_cast<int>(std::round((value - min) * steps / (max - min)));
    if (value >= max) return static_cast<int>(std::round(steps));
    const double base = std::fabs(min) <= 1e-8 ? 1.0 : min;
    return static_cast<int>(std::round(steps * std::log(value / base) / std::log(max / base)));
}

void GetSystemDescription(std::string& processor, std::string& vector_unit) {
    using namespace oxa::os;
    // The phone names its ARM generation; elsewhere the machine name of uname.
    if (has_cpu_feature(cpu_armv7)) {
        processor = "ARMv7";
    } else if (has_cpu_feature(cpu_armv8)) {
        processor = "ARMv8";
    } else {
        struct utsname u {};
        processor = ::uname(&u) == 0 ? u.machine : "unknown";
    }
    const char* unit = nullptr;
    if (has_cpu_feature(cpu_neon64)) {
        unit = "NEON64";
    } else if (has_cpu_feature(cpu_vfpv3)) {
        unit = "VFPv3";
    } else if (has_cpu_feature(cpu_vfpv3d16)) {
        unit = "VFPv3D16";
    } else if (has_cpu_feature(cpu_avx2)) {
        unit = "AVX2";
    } else if (has_cpu_feature(cpu_avx)) {
        unit = "AVX";
    } else if (has_cpu_feature(cpu_sse42)) {
        unit = "SSE4.2";
    } else if (has_cpu_feature(cpu_sse2)) {
        unit = "SSE2";
    }
    if (unit != nullptr) {
        processor += " + ";
        processor += unit;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, " | (%d-bit) [#%d]", static_cast<int>(sizeof(void*) * 8),
                  static_cast<int>(cpu_count()));
    processor += tail;
    vector_unit = unit != nullptr ? unit : "none";
}

const char* GetVersionText() {
    static const std::string text = std::string("1") + "." + "10" + "." + "1" + "-linux";
    return text.c_str();
}

const std::string& GetDeviceFingerprint() {
    static std::once_flag once;
    static std::string fingerprint;
    std::call_once(once, [] {
        oxacrypt::SHA1 sha;
        auto text = [&](const char* t) { sha.update(t, static_cast<uint32_t>(std::strlen(t))); };
        auto number = [&](uint64_t v, int bytes) {
            uint8_t le[8];
            for (int i = 0; i < bytes; ++i) le[i] = static_cast<uint8_t>(v >> (8 * i));
            sha.update(le, static_cast<uint32_t>(bytes));
        };
        struct utsname u {};
        if (::uname(&u) == 0) {
            text(u.sysname);
            text(u.machine);
            text(u.nodename);
        }
        oxa::os::cpu_info cpu;
        oxa::os::query_cpu_info(&cpu);
        number(cpu.flags, 4);
        text(cpu.vendor.c_str());
        text(cpu.model.c_str());
        number(oxa::os::cpu_count(), 4);
        number(oxa::os::physical_memory(), 8);
        // "/private/var" is the phone's data volume; where it does not exist
        // its figures are 0.
        number(oxa::os::disk_total_size("/") + oxa::os::disk_total_size("/private/var"), 8);
        number(oxa::os::disk_fs_id("/") ^ oxa::os::disk_fs_id("/private/var"), 8);
        uint8_t digest[20];
        sha.finalize(digest);
        static const char kHex[] = "0123456789ABCDEF";
        for (uint8_t b : digest) {
            fingerprint.push_back(kHex[b >> 4]);
            fingerprint.push_back(kHex[b & 15]);
        }
    });
    return fingerprint;
}

bool ListsShareItem(const std::string& list, const char* other) {
    if (other == nullptr) return false;
    std::vector<std::string> a;
    std::vector<std::string> b;
    SplitString(list, ',', a);
    SplitString(other, ',', b);
    for (const auto& x : a) {
        for (const auto& y : b) {
            if (x == y) return true;
        }
    }
    return false;
}

}  // namespace ovix::mp::util
