// The argument layouts of the playback's tasks the core posts and the
// playback runs, after the body in the payload (task_types.h holds the sizes
// and rules): the engine restart's value, the volume slider's step, the
// equaliser band's gain.
#pragma once

#include <cstdint>

namespace ovix::mp {

// Task 59: the engine restart's value.
struct SRestartArgs {
    uint8_t value;
};

// Task 112: the volume in percent, and whether the platform set it.
struct SVolumeArgs {
    int32_t percent;
    uint8_t fromPlatform;
};

// Task 113: an equaliser band and its gain (dB).
struct SBandGainArgs {
    int32_t band;
    float gainDb;
};

}  // namespace ovix::mp
