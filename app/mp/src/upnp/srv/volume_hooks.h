// What the renderer's RenderingControl asks of the player: its volume (a
// fraction, read on the main thread), its mute switch (a single byte, read
// on any thread), a queued player command, and the watch on its volume
// event, which calls NoteVolumeChanged on the main thread. Without a hook
// the service keeps its stored values and queues nothing.
#pragma once

#include <cstdint>

namespace ovix::mp::upnp::srv {

struct SVolumeHooks {
    float (*volume)() = nullptr;
    bool (*muted)() = nullptr;
    void (*queue_command)(int32_t command, int32_t first, int32_t second) = nullptr;
    void (*watch_volume)() = nullptr;
};
void SetVolumeHooks(const SVolumeHooks& hooks);
const SVolumeHooks& GetVolumeHooks();

// The player's volume changed to `fraction`: the running renderer's RenderingControl
// reports it at the next event pass.
void NoteVolumeChanged(float fraction);

}  // namespace ovix::mp::upnp::srv
