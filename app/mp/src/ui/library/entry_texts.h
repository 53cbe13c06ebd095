// The texts the library's management dialogs show of an entry: its length
// and the name part of its path. The group's and the song's dialogs show
// them the same way, so they are written once.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ovix::mp::entrytext {

// "M:SS", or "H:MM:SS" from an hour on, of milliseconds; a negative length
// shows as 0.
inline std::string DurationText(int64_t ms) {
    if (ms < 0) ms = 0;
    const int64_t s = ms / 1000;
    char text[40];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return text;
}

// The text after the last '/' or '\', the whole path without one.
inline std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace ovix::mp::entrytext
