// The player's operations defined in player/start/ (the core's start and stop, the start's folders
// and services, the asset stamp, the start-up pass and the refresh after it): the start stands on
// the core, whose entry points, lock and services it wires up, and on the lists, whose sources and
// list references it reads. Each part of the player derives from the one below it (here
// CPlayerLists) and reaches the parts above it through Self().
#pragma once

#include "player/lists/lists_part.h"

namespace ovix::mp {

class CPlayerStart : public CPlayerLists {
public:
    // The start-up pass: after the engine start and after a restore with
    // (false, false), on the first frame with (true, false); answers true.
    bool RunStartupPass(bool interfacePass, bool keepTimers);
    // Timers, widgets and the output state after the interface pass.
    void RefreshAfterStartup();
    // The interface defaults of a library whose settings predate them
    // (marks SETTING__MISC), and the orientation mask handed to the
    // platform when it changed.
    void ApplyFirstRunDefaults();
    void UpdateRotationMask();
};

}  // namespace ovix::mp
