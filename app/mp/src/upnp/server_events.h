// What the control point tells the player about media servers: a server
// that came or went (its library sources follow it) and a server whose
// content changed (its sources are refreshed). The player installs the
// handlers at start; without them the notes go nowhere.
//
// Threads: the handlers are called on libupnp's worker threads and must only
// post work; installing happens on the main thread before the control point
// starts.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::upnp {

struct SServerEventHooks {
    // An accepted server (device kind 2) or renderer (3) appeared or
    // disappeared.
    void (*presence)(const std::string& udn, int32_t kind, bool appeared) = nullptr;
    // A server's SystemUpdateID changed; the key is the CRC-64 of its UDN.
    void (*content_changed)(uint64_t key) = nullptr;
};

void SetServerEventHooks(const SServerEventHooks& hooks);
void NotifyServerPresence(const std::string& udn, int32_t kind, bool appeared);
void NotifyServerContentChanged(uint64_t key);

}  // namespace ovix::mp::upnp
