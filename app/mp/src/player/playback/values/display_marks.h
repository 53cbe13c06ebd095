// What the playback last gave the displays, kept so that it gives it once:
// the program's default album art asked for while no interface is up (the
// platform's lock screen keeps it from then on), the analyser's displays
// cleared once their data stopped (until data comes again), and the browser's
// category a play opened while the interface was away, to show when it comes
// back. The playback part holds them (playback_part_data.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <optional>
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

    // A play opened while the interface was away names the category to show
    // when it comes back (the last one named wins); the browser showed one,
    // and none waits any more.
    void AwaitCategory(int32_t category) { awaitedCategory_ = category; }
    void ForgetAwaitedCategory() { awaitedCategory_.reset(); }
    std::optional<int32_t> AwaitedCategory() const { return awaitedCategory_; }

private:
    bool defaultArtAsked_ = false;
    bool analyserCleared_ = false;
    std::optional<int32_t> awaitedCategory_;
};

}  // namespace ovix::mp::playback
