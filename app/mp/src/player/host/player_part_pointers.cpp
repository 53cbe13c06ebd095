// The one player as each part up to the host sees it, and the start's part
// the player holds: made here, where the whole object is seen, so that the
// rooms below, and the areas above that act on one part, ask for their part
// without the whole player's header.
#include "player/core/player_instance.h"
#include "player/host/player_object.h"
#include "player/start/start_part_pointer.h"
#include "player/tasks/task_types.h"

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

// The layers beside the tower, for the task bodies they define: the player
// a body runs on is always the whole object.
template <class Part>
Part& BesidePartOf(CPlayerState& player) {
    return static_cast<CPlayer&>(player);
}

template CPlayerHost& BesidePartOf<CPlayerHost>(CPlayerState& player);
template CPlayerDsp& BesidePartOf<CPlayerDsp>(CPlayerState& player);
template CPlayerPanels& BesidePartOf<CPlayerPanels>(CPlayerState& player);

}  // namespace ovix::mp

namespace ovix::mp::start {

CStartPart* GetStartPart() {
    CPlayer* player = GetPlayer();
    return player != nullptr ? &player->StartPart() : nullptr;
}

}  // namespace ovix::mp::start
