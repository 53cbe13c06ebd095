// What the player is playing, as slots 12, 14 and 15 tell it, kept for the
// desktop's media-player interface, and the rules that interface answers by:
// the position between reports, seeks, the volume a client writes and the
// addresses it may open.
//
// Threads: the slots may come from the core's background updater as well as
// from the main thread; every change and every read takes the record's lock.
// The publish that follows a change runs on the main thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "player/ports/app_entry.h"

namespace ovix::mp::host {

// A copy of the record at one moment.
struct SNowPlayingView {
    bool has_track = false;  // a record with a track id (not -1) has come
    int64_t track = -1;
    bool playing = false;
    std::string title;
    std::string album;  // empty: unknown ("-/-")
    std::string artist;
    std::string composer;
    std::string genre;
    int32_t number = 0;  // both 0 unless both are known
    int32_t count = 0;
    int64_t elapsed_ms = 0;     // at elapsed_at_ms
    int64_t elapsed_at_ms = 0;  // monotonic ms of the last position report
    int64_t length_ms = 0;      // elapsed + remaining of the last record
    double rate = 1.0;
    std::string art_url;  // file:// address of the copy of the picture; empty: none

    // The same track and tags, length and picture.
    bool SameMetadata(const SNowPlayingView& other) const;
};

class CNowPlaying {
public:
    // Slot 12: every record gives the texts, times and play state; a new
    // track also its id and the rate back to 1. Answers true: the publish is
    // due.
    bool OnInfo(const SNowPlayingInfo& info, int64_t now_ms);
    // Slot 14: a forced position (the core moved it: a seek) is kept and
    // marks the move for the publish; an ordinary one only keeps the position
    // the extrapolation starts from. True when the publish is due.
    bool OnPosition(int64_t elapsed_ms, bool forced, float rate, int64_t now_ms);
    // Slot 15's picture, as the address of its copy (empty: none). True when
    // it changed.
    bool SetArtUrl(const std::string& url);

    SNowPlayingView Snapshot() const;
    // True once after a forced position.
    bool TakeSeeked();

private:
    mutable std::mutex mutex_;
    SNowPlayingView view_;
    bool seeked_ = false;
};

// The position at `now_ms`: the last report moved on by the time since at
// the rate while playing, kept within 0 and the length (when known).
int64_t NowPlayingPositionMs(const SNowPlayingView& view, int64_t now_ms);

// The track id a client sees: "/org/kestrovpx/track/N", or the interface's
// "no track" path.
std::string MprisTrackPath(const SNowPlayingView& view);

// What a relative seek of `offset_us` from `position_us` does: a move to the
// position (in ms) within the track, or, past its end, the next track.
struct SSeekTarget {
    bool next = false;
    int64_t position_ms = 0;
};
SSeekTarget MprisSeekTarget(int64_t position_us, int64_t offset_us, int64_t length_us);

// SetPosition: the target in ms when `track_path` names the current track
// and 0 <= position_us <= the length; none otherwise (a stale track id or a
// position out of the track is ignored).
std::optional<int64_t> MprisSetPositionTarget(const SNowPlayingView& view,
                                              std::string_view track_path, int64_t position_us);

// A client's volume: kept within 0 and 1; none for a value that is no number.
std::optional<double> MprisVolume(double value);

// OpenUri: http and https addresses and file:// addresses whose path is
// absolute and holds no ".." part go to the player, mailto addresses to the
// mail opener; anything else is refused.
enum class EUriRoute { kRefused, kPlayer, kMailOpener };
EUriRoute MprisUriRoute(std::string_view uri);

}  // namespace ovix::mp::host
