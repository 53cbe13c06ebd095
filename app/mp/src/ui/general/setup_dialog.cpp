/*
 * Gives set-up dialogs the player, or null when none exists or shutdown has begun.
 */
#include "ui/general/setup_dialog.h"

#include "player/core/process_services.h"
#include "player/player.h"

namespace ovix::mp::general {

CPlayer* SetupPlayer() {
    CPlayer* player = GetPlayer();
    return player != nullptr && !util::IsShuttingDown() ? player : nullptr;
}

}  // namespace ovix::mp::general
