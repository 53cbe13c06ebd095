// The one player as each part up to the host sees it, the host's layer as a
// task body of its own reaches it from the tower's base, and the start's part
// the player holds: made here, where the whole object is seen, so that the
// rooms below, and the areas above that act on one part, ask for their part
// without the whole player's header.
#include "player/core/player_instance.h"
#include "player/host/player_object.h"
#include "player/start/start_part_pointer.h"

namespace ovix::mp {

template <class Part>
Part* GetPlayerPart() {
    return GetPlayer();
}

template <class Part>
Part* GetRunningPlayerPart() {
    return GetRunningPlayer();
}

template CPlayerTasks* GetPlayerPart<CPlayerTasks>();
template CPlayerCore* GetPlayerPart<CPlayerCore>();
template CPlayerLists* GetPlayerPart<CPlayerLists>();
template CPlayerDsp* GetPlayerPart<CPlayerDsp>();
template CPlayerPlayback* GetPlayerPart<CPlayerPlayback>();
template CPlayerHost* GetPlayerPart<CPlayerHost>();
template CPlayerScreens* GetPlayerPart<CPlayerScreens>();
template CPlayerPanels* GetPlayerPart<CPlayerPanels>();
template CPlayerInterface* GetPlayerPart<CPlayerInterface>();
// The whole object too, for code generic over the part it reaches.
template CPlayer* GetPlayerPart<CPlayer>();

template CPlayerTasks* GetRunningPlayerPart<CPlayerTasks>();
template CPlayerCore* GetRunningPlayerPart<CPlayerCore>();
template CPlayerLists* GetRunningPlayerPart<CPlayerLists>();
template CPlayerDsp* GetRunningPlayerPart<CPlayerDsp>();
template CPlayerPlayback* GetRunningPlayerPart<CPlayerPlayback>();
template CPlayerHost* GetRunningPlayerPart<CPlayerHost>();
template CPlayerScreens* GetRunningPlayerPart<CPlayerScreens>();
template CPlayerPanels* GetRunningPlayerPart<CPlayerPanels>();
template CPlayerInterface* GetRunningPlayerPart<CPlayerInterface>();
template CPlayer* GetRunningPlayerPart<CPlayer>();

CPlayerHost& TaskPartOf(CPlayerState& player, CPlayerHost*) { return player.PlayerHost(); }

}  // namespace ovix::mp

namespace ovix::mp::start {

CStartPart* GetStartPart() {
    CPlayer* player = GetPlayer();
    return player != nullptr ? &player->StartPart() : nullptr;
}

}  // namespace ovix::mp::start
