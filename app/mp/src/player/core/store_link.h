// The operation that opens the product's store page.
#pragma once

namespace ovix::mp::platform {

// Hands the player's store page address to CPlayer::OpenExternalUrl; nothing
// without a player or with an empty address. Main thread, under the player
// lock.
void OpenStoreLink();

}  // namespace ovix::mp::platform
