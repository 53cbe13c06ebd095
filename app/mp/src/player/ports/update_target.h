// What the player's frame calls on the objects registered with it.
//
// Per-frame targets (list rollers, the fast-scroll widget) get every frame's
// delta while the interface is up; one registered with its wanted interval
// also holds a frame-interval request meanwhile. Second-tick objects (engine
// device objects, such as the USB driver's) get one tick a second and are
// released at shut-down.
//
// Threads: called on the player's main thread under the global player lock.
// The player does not own a per-frame target; its owner removes it before
// deleting it.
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

class ISecondTickObject {
public:
    virtual void OnSecondTick() = 0;
    // Gives the player's reference back; the object may go away.
    virtual void Release() = 0;

protected:
    ~ISecondTickObject() = default;
};

}  // namespace ovix::mp
