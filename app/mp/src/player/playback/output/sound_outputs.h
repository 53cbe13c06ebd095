// A sound's list of output buses as the engine hands it out and takes it
// back: at most 64 buses, the unused slots null. The player appends the
// current output's buses to it when it attaches a sound (AttachSoundToOutputs).
//
// Threads: a list is a plain value used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>

namespace ovix::mp {

inline constexpr uint32_t kMaxSoundOutputs = 64;

struct SSoundOutputList {
    std::array<void*, kMaxSoundOutputs> buses{};
    uint32_t count = 0;
};

// Appends the bus; false, changing nothing, when the list is full or its
// next slot is already taken.
bool AppendOutputBus(SSoundOutputList& list, void* bus);

}  // namespace ovix::mp
