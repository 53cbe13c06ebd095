// The one player as each part below the host sees it: made here, where the
// whole object is seen, so that the rooms below ask for their part without
// the whole player's header.
#include "player/core/player_instance.h"
#include "player/host/player_object.h"

namespace ovix::mp {

template <class Part>
Part* GetPlayerPart() {
    return GetPlayer();
}

template CPlayerTasks* GetPlayerPart<CPlayerTasks>();
template CPlayerCore* GetPlayerPart<CPlayerCore>();
template CPlayerStart* GetPlayerPart<CPlayerStart>();
template CPlayerLists* GetPlayerPart<CPlayerLists>();
template CPlayerDsp* GetPlayerPart<CPlayerDsp>();
template CPlayerPlayback* GetPlayerPart<CPlayerPlayback>();

}  // namespace ovix::mp
