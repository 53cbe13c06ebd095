#include "player/core/store_link.h"

#include "player/player.h"

namespace ovix::mp::platform {

void OpenStoreLink() {
    CPlayer* player = GetPlayer();
    if (player == nullptr || player->storeUrl.empty()) return;
    player->OpenExternalUrl(player->storeUrl.c_str());
}

}  // namespace ovix::mp::platform
