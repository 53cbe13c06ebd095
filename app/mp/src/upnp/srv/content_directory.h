// What the own media server's ContentDirectory asks of the player: the walk
// of its library for one Browse answer. The service knows no library; the
// player lends the walk when it installs its hooks.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::upnp::srv {

class CContentTree;

struct SContentHooks {
    // Fills the answer from the library (main thread, under the player's
    // lock the walk takes itself). Without it every Browse lists nothing.
    void (*fill)(CContentTree& tree) = nullptr;
};
void SetContentHooks(const SContentHooks& hooks);

// A Browse number argument: decimal, or hexadecimal after "0x", "#" or "$";
// empty is 0. False for anything else or above 32 bits.
bool ParseBrowseNumber(const std::string& text, uint32_t& out);

}  // namespace ovix::mp::upnp::srv
