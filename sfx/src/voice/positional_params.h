// The positional record of a positional sound and the software sound's
// positional state.
//
// The record belongs to the voice (CSource frees it); it is read and written
// under the voice lock only: by the sound's positional setters and by the
// positional update on the system's task thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"
#include "sfx/positional.h"
#include "sfx/voice.h"

namespace ovix::OVIX_SFX_NS {

// Change flags of SPositionalParams::changeFlags.
inline constexpr uint32_t kPosChangePosition = 0x1;
inline constexpr uint32_t kPosChangeVelocity = 0x2;
inline constexpr uint32_t kPosChangeOrientation = 0x4;
inline constexpr uint32_t kPosChangeDirectivity = 0x8;
inline constexpr uint32_t kPosChangeDistanceRange = 0x10;
inline constexpr uint32_t kPosChangeRolloff = 0x20;
inline constexpr uint32_t kPosChangeAbsorption = 0x40;
inline constexpr uint32_t kPosChangeAll = 127;

// Distance models (system set-up).
enum : uint32_t {
    kDistanceInverse = 0,
    kDistanceInverseClamped = 1,
    kDistanceLinear = 2,
    kDistanceLinearClamped = 3,
    kDistanceExponential = 4,
    kDistanceExponentialClamped = 5,
};

struct SPositionalParams {
    float front[3];
    float up[3];  // not used by the computation
    float position[3];
    float velocity[3];
    float directivity[8];
    // Set by no operation; every update limits them.
    float reserved0;
    float reserved1;
    uint32_t reserved2;
    float reserved3;
    float dopplerFactor;     // the system's, copied by every update
    uint32_t distanceModel;  // the system's, copied by every update
    float minDistance;
    float maxDistance;
    float rolloff;
    float reserved4;  // 1.0, not used
    uint8_t headRelative;
    float airAbsorption;
    uint8_t directGainsOverride;
    float directGain;
    float filterGain;
    uint32_t changeFlags;  // kPosChange*
    uint32_t listenerCountSeen;
};
static_assert(sizeof(SPositionalParams) == 148);
static_assert(offsetof(SPositionalParams, position) == 24);
static_assert(offsetof(SPositionalParams, directivity) == 48);
static_assert(offsetof(SPositionalParams, dopplerFactor) == 96);
static_assert(offsetof(SPositionalParams, headRelative) == 120);
static_assert(offsetof(SPositionalParams, airAbsorption) == 124);
static_assert(offsetof(SPositionalParams, changeFlags) == 140);

// A record with the defaults of a newly positional sound (before the
// sound's own set-up: orientation 0, distance range 1 to largest float).
SPositionalParams DefaultPositionalParams();

class CSourceOutputMatrix;

// The software sound's positional state (one per positional sound).
struct SPositionalState {
    CSourceOutputMatrix** matrices;  // the matrices the current update writes
    uint32_t matrixCount;
    float highFrequencyGain;  // linear, last update (only with open flag 5)
    float reserved0;
    float reserved1;
    float rateFactor;  // Doppler factor; the render pass multiplies the pitch by it
    float coneAngle;   // the sound's off-axis angle to the listener, radians
    float distance;    // effective distance of the last update
    float sourceSpeed;
    float listenerSpeed;
    SFilterParams filter;  // occlusion low-pass; width receives the HF gain in dB
};

SPositionalState DefaultPositionalState();

}  // namespace ovix::OVIX_SFX_NS
