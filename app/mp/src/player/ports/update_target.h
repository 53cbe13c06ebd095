// What the player's frame calls on the objects registered with it: the
// per-frame targets (util/update_target.h, which the dialogs and widgets
// share) and the second-tick objects (engine device objects, such as the USB
// driver's), which get one tick a second and are released at shut-down.
//
// Threads: called on the player's main thread under the global player lock.
#pragma once

#include "util/update_target.h"

namespace ovix::mp {

class ISecondTickObject {
public:
    virtual void OnSecondTick() = 0;
    // Gives the player's reference back; the object may go away.
    virtual void Release() = 0;

protected:
    ~ISecondTickObject() = default;
};

}  // namespace ovix::mp
