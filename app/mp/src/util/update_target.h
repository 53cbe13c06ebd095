// An object the player's frame updates: list rollers, the fast-scroll widget,
// the album art's frame steps. A per-frame target gets every frame's delta
// while the interface is up; one registered with its wanted interval also
// holds a frame-interval request meanwhile. The dialogs and widgets register
// theirs through their host, the screens theirs through the player's port:
// both put the target itself on the one list.
//
// Threads: called on the player's main thread under the global player lock.
// The player does not own a target; its owner removes it before deleting it.
// A target may leave the list from inside its own update.
#pragma once

#include <cstdint>

namespace ovix::mp {

class IUpdateTarget {
public:
    virtual ~IUpdateTarget() = default;
    // Called once per frame with the milliseconds since the previous frame.
    virtual void Update(uint32_t deltaMs) = 0;

    // Set while the target is on the player's list.
    bool registered = false;
    // The interval the target wants while it moves, and the handle of its
    // request while it holds one.
    int32_t wantedFrameIntervalMs = 10;
    uint64_t frameIntervalHandle = 0;
};

}  // namespace ovix::mp
