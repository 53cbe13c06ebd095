// Small steps the player's task bodies share: reading and writing the
// arguments that follow a payload's body or owned members, and the engine
// sound behind the current handle.
//
// Threads: the argument steps on any thread that holds the task; the others
// on the main thread.
#pragma once

#include <cstring>
#include <string>

#include "db/db.h"
#include "player/ports/player_hosts.h"
#include "player/state/player_state.h"
#include "player/tasks/task_types.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::task_bodies {

template <uint32_t Type, class Args>
Args ReadArgs(const STaskPayload<Type>* payload) {
    static_assert(sizeof(Args) <= sizeof(payload->args));
    Args args{};
    std::memcpy(&args, payload->args, sizeof args);
    return args;
}

template <uint32_t Type, class Args>
void WriteArgs(STaskPayload<Type>* payload, const Args& args) {
    static_assert(sizeof(Args) <= sizeof(payload->args));
    std::memcpy(payload->args, &args, sizeof args);
}

// The engine sound of the current handle; null without one or for a stale
// handle.
inline ovix::sfx::ISound* CurrentSoundObject(const CPlayerState& player) {
    if (player.CurrentSound() == 0) return nullptr;
    return ovix::sfx::mini::System::Instance().SoundFromHandle(player.CurrentSound());
}

}  // namespace ovix::mp::task_bodies
