// What the player does in the background (scans, analysis, serving, a
// remote console, a track being opened) as a set of flags, and the text the
// platform's now-playing display shows for it while there is no track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ovix::mp::activity {

// The activity flags.
inline constexpr uint32_t kAnalysis = 1;       // loudness or tempo analysis queued or running
inline constexpr uint32_t kSources = 2;        // a library scan or a source job
inline constexpr uint32_t kBusy = 4;           // a track change runs
inline constexpr uint32_t kFtp = 8;            // the built-in FTP server runs
inline constexpr uint32_t kMediaDevices = 16;  // the own UPnP renderer or server is registered
inline constexpr uint32_t kConsole = 32;       // the remote console is connected

struct SActivityText {
    uint32_t flags = 0;
    bool service = false;    // the background service option shows
    bool wakeAlarm = false;  // a wake alarm is set, at hour:minute (local time)
    int hour = 0;
    int minute = 0;
    bool renderer = false;  // the media renderer option
    bool server = false;    // the media server option
};

// The activity text: its parts in order, joined by ", "; "-/-" when there is
// nothing. `localised` gives a key's text.
std::string BuildActivityText(const SActivityText& in,
                              const std::function<std::string(const char*)>& localised);

}  // namespace ovix::mp::activity
