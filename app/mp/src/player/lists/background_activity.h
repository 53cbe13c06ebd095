// The text the platform's now-playing display shows for what the player does
// in the background (the flags of state/activity_flags.h) while there is no
// track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/state/activity_flags.h"

namespace ovix::mp::activity {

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
