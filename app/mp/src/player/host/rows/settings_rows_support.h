// Small helpers the player's settings rows share: the player a writer or
// parser works on, list cutting, and the read rules every row applies.
//
// Threads: main thread under the global player lock.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/host/player_object.h"
#include "settings/data_text.h"

namespace ovix::mp::rows {

// Cuts at every separator; middle pieces may be empty, a separator at the
// very end adds none, an empty text gives no piece.
inline std::vector<std::string> SplitText(std::string_view text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Rows may come from a restored archive or a damaged file: a float that is
// not finite takes the key's start value instead.
inline float FiniteOr(float value, float start) { return std::isfinite(value) ? value : start; }

// The float of a stored value, 0.0 when empty, the start value when not finite.
inline float ReadFloat(const std::string& value, float start) {
    return value.empty() ? 0.0f : FiniteOr(settings::ReadSettingFloat(value), start);
}

}  // namespace ovix::mp::rows
