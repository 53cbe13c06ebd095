// What the player's frame calls on the objects registered with it: per-frame
// listeners (list rollers, scroll widgets) get every frame's delta while the
// interface is up; second-tick objects (engine device objects) get one tick a
// second.
//
// Threads: called on the player's main thread under the global player lock.
// The player does not own a registered object; its owner removes it before
// deleting it.
#pragma once

#include <cstdint>

namespace ovix::mp {

class IUpdateTarget {
public:
    virtual ~IUpdateTarget() = default;
    virtual void OnFrameTick(uint32_t deltaMs) = 0;
    virtual void OnSecondTick() {}
};

}  // namespace ovix::mp
