// The record the player attaches to every engine sound it creates, as the
// sound's user data: the path or URL the sound was made from and whether the
// per-sound settings were applied to it (a preloaded sound must not be set up
// twice).
//
// Ownership: the sound owns the record from SetUserData on and ends it with
// Destroy when the sound goes or the data is replaced. Threads: written on the
// thread that creates the sound before the sound is shared, then read and
// flagged on the main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "player/state/player_state.h"

namespace ovix::mp {

struct CPlayerState::SSoundObjInfo final : ovix::IDestroyable,
                                           oxa::memory::class_linker,
                                           oxa::noncopyable {
    explicit SSoundObjInfo(std::string path) : source(std::move(path)) {}
    ~SSoundObjInfo() override = default;
    void Destroy() override { delete this; }

    std::string source;
    uint8_t settingsApplied = 0;
};

}  // namespace ovix::mp
