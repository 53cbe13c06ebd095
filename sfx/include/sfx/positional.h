// Placing voices in space: the positional face of a sound, the system's one
// listener, and the panning table each master mix builds for its speakers.
//
// Vectors are three 32-bit floats (x, y, z); an orientation is six (front x,
// y, z, up x, y, z). The directivity block is eight floats: inner angle, outer
// angle (radians, 0 to 2 pi), inner gain, outer gain (0 to 2), inner and outer
// high-frequency gain and two further values (0 to 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class ISystem;

// 2 pi as the 32-bit float that limits angles.
inline constexpr float kTwoPiF = 6.2831855f;

// The default directivity block: no directivity at all.
inline constexpr float kDefaultDirectivity[8] = {kTwoPiF, kTwoPiF, 1.0f, 1.0f,
                                                 0.0f,    0.0f,    1.0f, 1.0f};

// The positional operations of a sound and of the listener. Every operation
// answers 0 unless it returns a value; a null group in the combined
// operations is left alone.
class IPositional {
public:
    virtual ~IPositional() = default;
    virtual uint32_t SetPosition(const float* position) = 0;
    virtual uint32_t GetPosition(float* position) = 0;
    // Taken only together with a changed position.
    virtual uint32_t SetVelocity(const float* velocity) = 0;
    virtual uint32_t GetVelocity(float* velocity) = 0;
    // Null selects the default orientation of the system's coordinate convention.
    virtual uint32_t SetOrientation(const float* orientation) = 0;
    virtual uint32_t GetOrientation(float* orientation) = 0;
    // Null selects the default block.
    virtual uint32_t SetDirectivity(const float* directivity) = 0;
    virtual uint32_t GetDirectivity(float* directivity) = 0;
    virtual uint32_t SetPositional(const float* position, const float* velocity,
                                   const float* orientation, const float* directivity) = 0;
    virtual uint32_t GetPositional(float* position, float* velocity, float* orientation,
                                   float* directivity) = 0;
};

// The system's listener: created and owned by the system object. Its values
// are guarded by its own lock; its gain by a spin flag so that the render
// thread reads it without that lock. Any thread.
class IListener : public IPositional {
public:
    // The system object the listener belongs to (no lock).
    virtual ISystem* GetSystem() = 0;
    // The master mixes multiply their output gain by it on every pass.
    virtual uint32_t SetGain(float gain) = 0;
    virtual float GetGain() = 0;
};

// The panning table of one master mix: a ring of up to 8 speakers and, for
// 2048 directions around the listener, the gain of each speaker index 0 to 10
// (the low-frequency speaker, index 3, is never on the ring). Built once when
// the master mix opens (BuildPanTable); read without a lock afterwards.
struct SPanTable {
    static constexpr uint32_t kDirections = 2048;
    static constexpr uint32_t kSpeakers = 11;

    uint32_t ringSpeakers[8];  // speaker index of each ring position, increasing azimuth
    float ringAzimuths[8];     // radians, 0 straight ahead, positive to the right
    float gains[kDirections][kSpeakers];
    uint32_t ringSize;
    uint32_t channelMask;  // the mask the table was built for
    float speedOfSound;
    float reservedFactor;      // not used
    float dopplerSpeedFactor;  // the Doppler step uses speed of sound x this
};
static_assert(offsetof(SPanTable, ringAzimuths) == 32);
static_assert(offsetof(SPanTable, gains) == 64);
static_assert(offsetof(SPanTable, ringSize) == 64 + 2048 * 11 * 4);
static_assert(offsetof(SPanTable, dopplerSpeedFactor) == 64 + 2048 * 11 * 4 + 16);
static_assert(sizeof(SPanTable) == 64 + 2048 * 11 * 4 + 20);

// Fills `table` with its start values: ring speakers all ones, ring size 0,
// speed of sound 343.5, both factors 1.0, everything else 0.
void InitPanTable(SPanTable* table);

struct SSpeakerLayout;

// Chooses the speaker ring for `channel_mask` (an explicit layout of the same
// mask with 1 to 8 pairs wins; then the built-in ring of the mask; then the
// ring of its speaker count) and fills the gain table. 0, or 3 for a mask of
// 0, with 12 or more bits, or without a ring. `layout` azimuths are radians.
// Allocates nothing; any thread, on a table no one reads yet.
uint32_t BuildPanTable(SPanTable* table, uint32_t channel_mask, const SSpeakerLayout* layout,
                       float speed_of_sound);

}  // namespace ovix::OVIX_SFX_NS
