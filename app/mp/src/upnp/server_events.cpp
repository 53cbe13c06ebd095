/*
 * Keeps each handler in its own atomic pointer, so a notification loads it once, tests that copy
 * and calls it on the notifier's own thread; a null pointer makes the notification do nothing.
 */
#include "upnp/server_events.h"

#include <atomic>

namespace ovix::mp::upnp {

namespace {

std::atomic<void (*)(const std::string&, int32_t, bool)> g_presence{nullptr};
std::atomic<void (*)(uint64_t)> g_content_changed{nullptr};

}  // namespace

void SetServerEventHooks(const SServerEventHooks& hooks) {
    g_presence = hooks.presence;
    g_content_changed = hooks.content_changed;
}

void NotifyServerPresence(const std::string& udn, int32_t kind, bool appeared) {
    if (auto* handler = g_presence.load()) handler(udn, kind, appeared);
}

void NotifyServerContentChanged(uint64_t key) {
    if (auto* handler = g_content_changed.load()) handler(key);
}

}  // namespace ovix::mp::upnp
