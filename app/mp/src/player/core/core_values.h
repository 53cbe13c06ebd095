// The core part's values its callers above use: one of the player's interval
// timers and how many there are (the core part holds the table,
// core/core_part_data.h, and state/frame_timers.h names each timer by its
// use), the answers of the idle poll it keeps, the audio session's record
// and where the built-in FTP server serves; the store page's default.
#pragma once

#include <cstdint>

namespace ovix::mp::core {

// One interval timer (ms): period 0 means disarmed.
struct SIntervalTimer {
    int32_t period = 0;
    int32_t elapsed = 0;
};

inline constexpr int kTimerCount = 12;

// The playback-state poll's answers the part keeps: nothing plays (0 while
// something does), and none taken yet.
inline constexpr uint8_t kPollIdle = 1;
inline constexpr uint8_t kIdlePollUnknown = 255;

// The platform's audio session: its state (1 active, 2 lowered, 0 lost),
// when it last became active (the services' clock, ms) and whether playback
// resumes once it is active again.
struct SAudioSession {
    int32_t state = 1;
    int64_t activeSince = 0;
    bool resumePlaying = false;
};

// Where the built-in FTP server serves: an IPv4 or IPv6 address as its 16
// bytes, and the port; all zero while it serves nowhere.
struct SFtpServerPlace {
    uint8_t address[16] = {};
    uint16_t port = 0;
};

// The product's store page until the product sets its own.
inline constexpr char kDefaultStoreUrl[] = "https://store.kestrov.example/kestrovpx";

}  // namespace ovix::mp::core
