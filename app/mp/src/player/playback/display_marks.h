// What the playback last gave the displays, kept so that it gives it once:
// the program's default album art asked for while no interface is up (the
// platform's lock screen keeps it from then on), and the analyser's displays
// cleared once their data stopped (until data comes again). The playback part
// holds them (playback_part_data.h).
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

    // The analyser has data for the displays: they are to be cleared again
    // once it stops.
    void NoteAnalyserData() { analyserCleared_ = false; }
    // The analyser has none: true when the displays are to be cleared now
    // (the first time since its data stopped).
    bool ClearAnalyserOnce() { return !std::exchange(analyserCleared_, true); }

private:
    bool defaultArtAsked_ = false;
    bool analyserCleared_ = false;
};

}  // namespace ovix::mp::playback
