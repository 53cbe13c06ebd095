// What the playback last gave the displays, kept so that it gives it once:
// the program's default album art asked for while no interface is up (the
// platform's lock screen keeps it from then on). The playback part holds
// them (playback_part_data.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <utility>

namespace ovix::mp::playback {

class CDisplayMarks {
public:
    // The default art is asked for while no interface is up: true the first
    // time only.
    bool AskDefaultArtOnce() { return !std::exchange(defaultArtAsked_, true); }
    bool DefaultArtAsked() const { return defaultArtAsked_; }

private:
    bool defaultArtAsked_ = false;
};

}  // namespace ovix::mp::playback
