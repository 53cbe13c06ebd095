/*
 * Opens the store address that the core part holds, when the player's StoreLinkTask runs.
 */
#include "player/core/store_link.h"

#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/player_instance.h"

namespace ovix::mp::platform {

void OpenStoreLink() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    // The null test stays first, because the address is read through the player.
    if (player == nullptr || player->CorePart().StoreUrl().empty()) return;
    player->OpenExternalUrl(player->CorePart().StoreUrl().c_str());
}

}  // namespace ovix::mp::platform
