// The end-of-track rules of the player, as plain functions of the facts they
// read, so that the transport, the track change and the callbacks decide
// alike (and tests can walk their tables).
#pragma once

#include <cstdint>

#include "player/state/loop_types.h"
#include "playlists/list_kinds.h"

namespace ovix::mp::rules {

struct SLoopFacts {
    bool loopOn = false;  // the loop switch ("PbMode")
    int32_t mode = kLoopList;
    bool hasList = false;
    uint32_t listKind = 0;
    uint32_t entryCount = 0;
};

// The track repeats itself: loop switch on, not the renderer's list, and mode
// Track, or mode List with a list of exactly one entry that is not a dynamic
// queue, or no list at all.
inline bool RepeatsTrack(const SLoopFacts& f) {
    if (!f.loopOn) return false;
    if (!f.hasList) return f.mode == kLoopList || f.mode == kLoopTrack;
    if (f.listKind == kListRenderer) return false;
    return f.mode == kLoopTrack ||
           (f.mode == kLoopList && f.entryCount == 1 && f.listKind != kListQueue);
}

// The player stays on the track when it ends (Single, SingleNext). Like the
// repeat, these modes only count while the loop switch is on: with the switch
// off every mode moves on as the list does, so the engine's gapless link (made
// whenever the next track is preloaded) and the player's choice never differ.
// The renderer's list is a control point's queue, as for the repeat: a hold
// there kept its next URI from ever following.
inline bool HoldsTrack(const SLoopFacts& f) {
    if (f.hasList && f.listKind == kListRenderer) return false;
    return f.loopOn && (f.mode == kLoopSingle || f.mode == kLoopSingleNext);
}

// What follows the end (or stop) of the current track.
enum class EEndAction {
    kUserStop,  // stopped by the user: nothing moves
    kReplay,    // the same entry again (explicit next, or a repeat)
    kStay,      // nothing moves (a stream ended, a hold mode, a capture runs)
    kMoveOn,    // to the next (or previous) entry
};

struct SEndFacts {
    bool stoppedByUser = false;
    bool explicitNext = false;
    bool repeat = false;
    bool streamEnded = false;
    bool hold = false;
    bool captureRuns = false;
};

inline EEndAction DecideEnd(const SEndFacts& f) {
    if (f.stoppedByUser) return EEndAction::kUserStop;
    if (f.explicitNext || f.repeat) return EEndAction::kReplay;
    if (f.streamEnded || f.hold || f.captureRuns) return EEndAction::kStay;
    return EEndAction::kMoveOn;
}

// When moving on found no entry.
enum class EListEndAction {
    kStopRewind,     // stop and rewind the current sound
    kNeighbourList,  // continue into the category's neighbour list
    kBackToFirst,    // cursor to the first entry, changed to without playing
};

inline EListEndAction DecideListEnd(bool loopOn, int32_t mode, bool plistOnceRewind) {
    if (loopOn && mode == kLoopSequential) return EListEndAction::kNeighbourList;
    if (loopOn && mode == kLoopListOnce && plistOnceRewind) return EListEndAction::kBackToFirst;
    return EListEndAction::kStopRewind;
}

}  // namespace ovix::mp::rules
