#include "player/core/store_link.h"

#include "player/core/core_part.h"
#include "player/core/player_instance.h"

namespace ovix::mp::platform {

void OpenStoreLink() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || player->storeUrl.empty()) return;
    player->OpenExternalUrl(player->storeUrl.c_str());
}

}  // namespace ovix::mp::platform
